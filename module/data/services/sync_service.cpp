/*
 * Keeps the local store and the server in step while the app runs. Timers, connectivity changes
 * and realtime events start coroutines that push pending writes, download datasets or re-read
 * single stock lines, and listeners then hear through changes_ that data moved. A round pushes
 * before it downloads. Because these coroutines wait often, they compare generation_ with the
 * value they started from, and stopSync raises it to turn work still under way into a no-op.
 * Downloads and stock refreshes each run one at a time, and requests made meanwhile are gathered
 * for a following run.
 */
#include "data/services/sync_service.hpp"

#include "data/services/sync_registry.hpp"

#include <algorithm>
#include <string_view>

#include "async/log.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/database/daos/sync_dao.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/storage_service.hpp"
#include "data/services/sync_pull.hpp"

namespace {

using json = nlohmann::json;

// Returned by reference so that instance() can fill the slot lazily and reset() can swap its
// content.
std::shared_ptr<SyncService>& syncServiceSlot() {
  static std::shared_ptr<SyncService> service;
  return service;
}

// Splits at single blanks: "stock sales" finds a blank at 5, stores "stock", moves start to 6,
// finds no further blank and stores the rest, "sales". Two blanks in a row add an empty word.
std::set<std::string, std::less<>> wordsOf(std::string_view types) {
  std::set<std::string, std::less<>> words;
  std::size_t start = 0;
  while (true) {
    const std::size_t blank = types.find(' ', start);
    words.emplace(types.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start));
    if (blank == std::string_view::npos) break;
    start = blank + 1;
  }
  return words;
}

}  // namespace

SyncService& SyncService::instance() {
  auto& service = syncServiceSlot();
  if (!service) service = std::make_shared<SyncService>();
  return *service;
}

// A null replacement puts a fresh service in the slot. A reference taken from instance() earlier
// stays valid only while someone else still owns the old service, so look it up again after a
// reset.
void SyncService::reset(std::shared_ptr<SyncService> replacement) {
  syncServiceSlot() = replacement ? std::move(replacement) : std::make_shared<SyncService>();
}

SyncService::SyncService() = default;
SyncService::~SyncService() = default;

// The offline store must be ready before the snapshot is refreshed, so its failure ends init. A
// failed purge is merely logged, and the snapshot is still refreshed.
async::Task<void> SyncService::init() {
  co_await OfflineStoreService::instance().init();
  try {
    co_await LocalDbService::instance().area<LocalSalesDocuments>().purgeOrphanOfflinePlaceholders();
  } catch (const std::exception& error) {
    async::logDebug("The purge of offline placeholders failed: {}", error.what());
  }
  co_await refreshSnapshot(ConnectivityService::instance().isConnected());
}

async::Task<void> SyncService::refreshSnapshot(std::optional<bool> isOnline, std::optional<bool> isSyncing) {
  // The service is looked up at each step: nothing is held across a wait.
  const std::uint64_t countedAt = OfflineStoreService::instance().queueCountTicket();
  // The ticket above is drawn before this wait, so it predates any queue change that happens while
  // the rows are counted.
  const SessionQueueCounts queue = co_await LocalDbService::instance().area<LocalSyncQueue>().countSyncQueue();
  const OfflineStoreService::SnapshotUpdate update{.extraPendingCount = queue.pending,
                                                   .extraFailedCount = queue.failed,
                                                   .isOnline = isOnline,
                                                   .isSyncing = isSyncing,
                                                   .queueCountedAt = countedAt};
  co_await OfflineStoreService::instance().refreshSnapshot(update);
}

// Adds up two separate stores: 1 failed and 2 pending in the sync queue plus 0 failed and 3
// pending in the outbox give 1 failed and 5 pending. The counts are read one after the other, not
// in a single transaction.
async::Task<UnresolvedSessionActions> SyncService::unresolvedSessionActions(std::int64_t sessionId) {
  // Only the session fields are read, in SQL: the close guard runs over thousands of waiting rows.
  const SessionQueueCounts queue = co_await LocalDbService::instance().area<LocalSyncQueue>().countSessionSyncRows(sessionId);
  const SessionQueueCounts outbox = co_await OfflineStoreService::instance().countSessionWrites(sessionId);
  co_return UnresolvedSessionActions{.failed = queue.failed + outbox.failed, .pending = queue.pending + outbox.pending};
}

// Both stores are reset before the snapshot, so it counts the revived rows. Offline, nothing is
// pushed here; the rows wait for the reconnection round or a later tick of the push timer.
async::Task<void> SyncService::retryFailedActions() {
  co_await OfflineStoreService::instance().retryFailedOutbox();
  co_await LocalDbService::instance().area<LocalSyncQueue>().retryFailedSyncItems();
  co_await refreshSnapshot(std::nullopt);
  if (ConnectivityService::instance().isConnected()) co_await syncPendingActions();
}

async::Task<void> SyncService::clearFailedActions() {
  // Has to come first: the calls below delete the failed rows, and the discard handlers need to
  // know what was removed.
  auto removed = co_await failedWrites();
  co_await OfflineStoreService::instance().clearFailedOutbox();
  const std::size_t salesRemoved = co_await discardFailedOfflineSales();
  co_await LocalDbService::instance().area<LocalSyncQueue>().clearFailedSyncItems();
  // Runs once the rows are gone and before the snapshot, so the counts published next already
  // include whatever the handlers change.
  co_await runDiscardHandlers(std::move(removed));
  co_await refreshSnapshot(std::nullopt);
  // The sales lists and the till's figures no longer count the removed sales.
  if (salesRemoved > 0) notifyDataChanged("*");
}

// ---- change notices ----

void SyncService::notifyDataChanged(std::string type) { changes_.announce(RealtimeEvent{std::move(type), {}, {}}); }

// The word set is shared by the stream's listeners instead of being rebuilt for each. An event of
// type "*" passes whatever words were asked for; other types must match a word exactly.
async::Stream<RealtimeEvent> SyncService::changesFor(std::string types) {
  auto words = std::make_shared<const std::set<std::string, std::less<>>>(wordsOf(types));
  auto source = std::make_shared<async::Broadcast<RealtimeEvent>>(changes_);
  return async::Stream<RealtimeEvent>([source, words](async::StreamHandlers<RealtimeEvent> handlers) {
    return source->listen([words, onData = std::move(handlers.onData)](const RealtimeEvent& event) {
      if (event.type == "*" || words->contains(event.type)) onData(event);
    });
  });
}

// ---- scheduling ----

void SyncService::startSync() {
  // Old timers and subscriptions are dropped first, so a second start does not leave two drivers
  // running side by side.
  pushTimer_.cancel();
  endLostAnswerRetry();
  connectivitySubscription_.cancel();
  reconnectionSubscription_.cancel();

  auto& realtime = RealtimeService::instance();
  reconnectionSubscription_ = realtime.documentsChanged().listen([this](const async::Unit&) { notifyDataChanged(); });
  eventSubscription_.cancel();
  eventSubscription_ = realtime.events().listen([this](const RealtimeEvent& event) { onRealtimeEvent(event); });
  // Started after both subscriptions are in place, so that no early event goes unheard.
  realtime.start();

  // The snapshot and the round are spawned separately: the online state is published without
  // waiting for the push and download to finish.
  connectivitySubscription_ = ConnectivityService::instance().onConnectionChange().listen([this](const bool& online) {
    async::spawn(refreshSnapshot(online), "sync snapshot");
    // Offline, a lost answer waits for the reconnection's pass.
    if (!online) endLostAnswerRetry();
    if (online) async::spawn(reconnectionRound(), "sync after reconnection");
  });
  // The timer keeps ticking while offline and checks the connection at each tick, so it needs no
  // restart after an outage.
  pushTimer_ = async::Loop::current().startTimer(
      kPushInterval,
      [this] {
        if (ConnectivityService::instance().isConnected()) async::spawn(syncPendingActions(), "timed push pass");
      },
      true);
  async::spawn(startupRound(), "first sync round");
}

void SyncService::stopSync() {
  reconnectionSubscription_.cancel();
  eventSubscription_.cancel();
  stockTimer_.cancel();
  pendingStockIds_.clear();
  RealtimeService::instance().stop();
  pushTimer_.cancel();
  connectivitySubscription_.cancel();
  endLostAnswerRetry();
  // Cancelling timers cannot reach coroutines that are already waiting. The raised number makes
  // them leave at their next check.
  ++generation_;
  // Without this, the spacing rule could hold back the first unforced download after a restart.
  lastPullAt_.reset();
}

// Called with the outcome of a push pass. A pass that lost no answer resets the waiting time; one
// that did arms a single retry, with pauses growing from P to 2P to 4P up to
// kLongestLostAnswerRetry. The scope holds the business epoch first and the login generation
// second.
void SyncService::followPass(bool lostAnswer, std::uint64_t generation, std::pair<std::uint64_t, std::uint64_t> scope) {
  if (!lostAnswer) {
    endLostAnswerRetry();
    return;
  }
  // Only while syncing runs (the push timer is its driver) and the server is there.
  if (!pushTimer_.active() || !ConnectivityService::instance().isConnected()) return;
  // Read before it is doubled, so the first retry waits exactly kFirstLostAnswerRetry.
  const async::Duration pause = lostAnswerPause_;
  lostAnswerPause_ = std::min<async::Duration>(pause * 2, kLongestLostAnswerRetry);
  lostAnswerRetry_ = async::Loop::current().startTimer(pause, [this, generation, scope] {
    auto& api = ApiService::instance();
    // The retry belongs to the business and login it was armed under; after a switch of either, or
    // a stop, it is dropped.
    if (generation_ != generation || api.businessEpoch() != scope.first || api.authGeneration() != scope.second) return;
    // A pass under way follows itself when it ends.
    if (pushRunning_ || !ConnectivityService::instance().isConnected()) return;
    async::spawn(pushPass(true), "push pass after a lost answer");
  });
}

// Besides cancelling the timer, it puts the pause back to its shortest value and forgets the noted
// ids, so the next lost answer starts from scratch.
void SyncService::endLostAnswerRetry() {
  lostAnswerRetry_.cancel();
  lostAnswerPause_ = kFirstLostAnswerRetry;
  lostReplays_ = {};
}

// The member pointer selects which id set of LostReplays is meant, so one method serves them all.
// The two flags describe the pass as a whole, while the sets remember single ids across passes;
// noting the same id twice changes nothing.
void SyncService::noteReplay(std::set<std::string> LostReplays::*queue, const std::string& id, bool settled) {
  if (settled) {
    passSettled_ = true;
    (lostReplays_.*queue).erase(id);
    return;
  }
  answerLost_ = true;
  (lostReplays_.*queue).insert(id);
}

// The rounds started by the drivers end early once syncing was stopped (or restarted) meanwhile.
async::Task<void> SyncService::startupRound() {
  // Remembered before the first wait and compared after each one, since stopSync may run during
  // any of them.
  const std::uint64_t generation = generation_;
  try {
    co_await LocalDbService::instance().area<LocalSalesDocuments>().purgeOrphanOfflinePlaceholders();
  } catch (const std::exception& error) {
    async::logDebug("The purge of offline placeholders failed: {}", error.what());
  }
  if (generation_ != generation) co_return;
  // Local writes go out before the download, so the server data read next can already reflect
  // them.
  co_await syncPendingActions();
  if (generation_ != generation) co_return;
  co_await syncDataFromServer(true);
}

async::Task<void> SyncService::reconnectionRound() {
  const std::uint64_t generation = generation_;
  co_await syncPendingActions();
  if (generation_ != generation) co_return;
  co_await syncDataFromServer(false);
}

// ---- download ----

async::Task<void> SyncService::syncDataFromServer(bool force) {
  // A call during a running download does not start a second one. It asks for one follow-up run
  // and waits; several such calls share that run, and it is forced if any of them was.
  if (pullRunning_) {
    pullQueued_ = true;
    pullForceQueued_ = pullForceQueued_ || force;
    if (pullCompleter_) {
      // The local copy keeps the completer alive, as the member can be replaced or cleared during
      // the wait.
      const auto running = pullCompleter_;
      co_await running->task();
    }
    co_return;
  }
  // Set before the first wait, so a call arriving while the token is read already joins this run.
  pullRunning_ = true;
  pullQueued_ = false;
  pullForceQueued_ = false;
  const auto completer = std::make_shared<async::Completer<void>>();
  pullCompleter_ = completer;
  const std::uint64_t generation = generation_;
  bool started = false;

  try {
    const auto token = co_await StorageService::getToken();
    const auto now = async::Loop::current().now();
    // Forced calls and the first one after a stop skip the spacing. Otherwise kPullSpacing must
    // have passed since the last download began, whether or not that one succeeded.
    const bool spaced = force || !lastPullAt_ || now - *lastPullAt_ >= kPullSpacing;
    if (token && !trimView(*token).empty() && ConnectivityService::instance().isConnected() && spaced) {
      lastPullAt_ = now;
      started = true;
      runningPullProblems_.clear();
      if (generation_ == generation) co_await pullDatasets(generation);
    }
  } catch (...) {
    // A failure before the download began, such as in reading the token, is not listed as a
    // download problem.
    if (started) notePullProblem("Refresh", std::current_exception());
  }

  // Must be cleared before the follow-up below. That nested call would otherwise join this run and
  // wait for a completer which only this run completes.
  pullRunning_ = false;
  const bool current = started && generation_ == generation;
  // Problems are collected apart from the published list, so readers keep the previous result
  // until the run ends, and an unchanged list is not announced again.
  if (current && runningPullProblems_ != pullProblems_) {
    pullProblems_ = runningPullProblems_;
    pullProblemChanges_.announce(pullProblems_);
  }
  const bool queued = std::exchange(pullQueued_, false);
  const bool forceQueued = std::exchange(pullForceQueued_, false);
  // Sent even if some datasets failed, because others may have been written.
  if (current) notifyDataChanged();
  if (queued) {
    try {
      co_await syncDataFromServer(forceQueued);
    } catch (...) {
      // A download notes its own failures.
    }
  }
  // A follow-up run installs its own completer, so the member is cleared only if it is still this
  // one. Completing last lets the joined callers wait for the follow-up too.
  if (pullCompleter_ == completer) pullCompleter_.reset();
  if (!completer->isCompleted()) completer->complete();
}

// A text of 120 characters stays whole; one of 130 is cut to 117 plus three dots, again 120. The
// label comes on top of that.
void SyncService::notePullProblem(const std::string& label, const std::exception_ptr& failure) {
  std::string text = failureText(failure);
  if (characterCount(text) > 120) text = firstCharacters(text, 117) + "...";
  runningPullProblems_.push_back(label + ": " + text);
}

async::Task<void> SyncService::pullDatasets(std::uint64_t generation) {
  // One business for the whole download: nothing lands in another business's file once it was left.
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  if (generation_ != generation || !scope.database) co_return;
  auto permissions = std::make_shared<const SyncPermissionProfile>(co_await SyncPermissionProfile::current());
  if (generation_ != generation) co_return;
  const auto datasets = SyncRegistry::instance().pullDatasets();
  for (const auto& dataset : datasets) {
    if (generation_ != generation || !scope.isCurrent()) co_return;
    // The check is handed to the dataset so it can stop between its own waits, not just between
    // datasets.
    PullPass pass{.isCurrent = [this, generation, scope] { return generation_ == generation && scope.isCurrent(); },
                  .permissions = permissions};
    try {
      co_await dataset.run(std::move(pass));
    } catch (...) {
      // After a stop the failure belongs to an abandoned run and is not recorded. Otherwise the
      // next dataset still gets its turn, unless this one is marked as ending the pass.
      if (generation_ != generation) co_return;
      notePullProblem(std::string(dataset.label), std::current_exception());
      if (dataset.failureEndsPass) co_return;
    }
  }
}

// ---- server events ----

void SyncService::onRealtimeEvent(const RealtimeEvent& event) {
  // Stock events with an id are held back and gathered: ids 7, 7, 9 become 7, 9. Listeners hear
  // "stock" once the lines are written locally. A stock event without an id is passed on directly.
  if (event.type == "stock" && event.id) {
    if (std::find(pendingStockIds_.begin(), pendingStockIds_.end(), *event.id) == pendingStockIds_.end()) {
      pendingStockIds_.push_back(*event.id);
    }
    scheduleStockRefresh();
    return;
  }
  changes_.announce(event);
}

void SyncService::scheduleStockRefresh() {
  stockTimer_ = async::Loop::current().startTimer(kStockQuiet, [this] {
    async::spawn(refreshChangedStockLines(), "stock refresh");
  });
}

async::Task<void> SyncService::refreshChangedStockLines() {
  // A timer may fire after its ids were already taken by another refresh; there is nothing to do
  // then.
  if (pendingStockIds_.empty()) co_return;
  if (stockRefreshRunning_) {
    scheduleStockRefresh();
    co_return;
  }
  // The ids stay in the list here and go along with the refresh that a later stock event
  // schedules.
  if (!ConnectivityService::instance().isConnected()) co_return;
  stockRefreshRunning_ = true;
  // Emptying the list before the wait sends ids that arrive meanwhile into the next refresh, which
  // is scheduled at the end.
  auto ids = std::exchange(pendingStockIds_, {});
  try {
    co_await refreshStockLines(std::move(ids), generation_);
  } catch (const std::exception& error) {
    async::logDebug("The stock refresh failed: {}", error.what());
  }
  stockRefreshRunning_ = false;
  if (!pendingStockIds_.empty()) scheduleStockRefresh();
}

async::Task<void> SyncService::refreshStockLines(std::vector<std::int64_t> ids, std::uint64_t generation) {
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  const auto current = [this, generation, scope] { return generation_ == generation && scope.isCurrent(); };
  std::vector<json> rows;
  // Short lists are asked for by id in one request, with 4, 8 and 15 joined as "4,8,15". Longer
  // ones read the whole stock list page by page instead.
  if (ids.size() <= kStockIdsPerRequest) {
    std::string joined;
    for (const auto id : ids) joined += (joined.empty() ? "" : ",") + std::to_string(id);
    try {
      ApiCall call;
      call.queryParameters = json{{"compact", "1"}, {"ids", joined}, {"page_size", pull::kPageSize}};
      // Other statuses come back as answers, and the check for 200 below decides whether their
      // rows count.
      call.options.acceptStatus = [](int status) { return status != 401; };
      const ApiResponse answer = co_await ApiService::instance().get(kStockItemsPath, std::move(call));
      const json body = json::parse(answer.data.dump());
      const json results = body.is_object() ? body.value("results", json()) : body;
      const std::set<std::int64_t> asked(ids.begin(), ids.end());
      if (answer.status == 200 && results.is_array()) {
        for (const auto& row : results) {
          if (!row.is_object()) continue;
          const auto id = pull::readInteger(row.value("id", json()));
          // Rows that were not asked for are dropped, even if the answer contains them.
          if (id && asked.contains(*id)) rows.push_back(row);
        }
      }
    } catch (const std::exception& error) {
      async::logDebug("The stock re-read failed: {}", error.what());
    }
  } else {
    pull::PageWriter collect = [&rows](std::vector<json> page) -> async::Task<bool> {
      for (auto& row : page) rows.push_back(std::move(row));
      co_return true;
    };
    json compact{{"compact", "1"}};
    co_await pull::fetchAllRowsChecked(kStockItemsPath, std::move(compact), collect);
  }
  if (!current() || rows.empty()) co_return;
  co_await writeRefreshedStockLines(std::move(rows), current);
}

async::Task<void> SyncService::writeRefreshedStockLines(std::vector<json> rows, std::function<bool()> current) {
  // Lines of products sold or adjusted offline and not yet sent keep their local quantities.
  const auto pending = co_await pull::PendingLocalChanges::read();
  // Say 10 pieces were in stock and 2 were sold offline: the local line shows 8 while the server
  // still reports 10. Writing the server's row would undo the sale on screen. Rows without a
  // readable product id are kept.
  std::erase_if(rows, [&pending](const json& row) {
    const auto product = json_value::foreignKey(row.value("product", row.value("product_id", json())));
    return product && pending.stockChangedProducts.contains(*product);
  });
  if (!current() || rows.empty()) co_return;
  // Gathered before the rows are moved into the insert, after which they can no longer be read.
  std::set<std::int64_t> products;
  for (const auto& row : rows) {
    if (const auto product = json_value::foreignKey(row.value("product", row.value("product_id", json())))) {
      products.insert(*product);
    }
  }
  co_await LocalDbService::instance().area<LocalStock>().insertStockItemModels(std::move(rows));
  // If the business or generation changed during the insert, no notice goes out to listeners.
  if (!current()) co_return;
  stockChangedProducts_.announce(products);
  notifyDataChanged("stock");
}

// Re-reads all stock lines of the given products. Zero, negative and repeated ids are dropped
// first, so 3, 0, 3, 5 becomes 3, 5. Failures are logged and do not reach the caller.
async::Task<void> SyncService::refreshStockForProducts(std::vector<std::int64_t> productIds) {
  std::vector<std::int64_t> ids;
  for (const auto id : productIds) {
    if (id > 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  if (ids.empty() || !ConnectivityService::instance().isConnected()) co_return;
  const std::uint64_t generation = generation_;
  try {
    const BusinessScope scope = co_await BusinessScope::captureLoaded();
    const auto current = [this, generation, scope] { return generation_ == generation && scope.isCurrent(); };
    std::vector<json> rows;
    pull::PageWriter collect = [&rows](std::vector<json> page) -> async::Task<bool> {
      for (auto& row : page) rows.push_back(std::move(row));
      co_return true;
    };
    // Rows of all products are gathered before anything is written, so an error on one product
    // leaves the local lines of all of them as they were.
    for (const auto id : ids) {
      json query{{"compact", "1"}, {"product", id}};
      co_await pull::fetchAllRowsChecked(kStockItemsPath, std::move(query), collect);
      if (!current()) co_return;
    }
    if (rows.empty()) co_return;
    co_await writeRefreshedStockLines(std::move(rows), current);
  } catch (const std::exception& error) {
    async::logDebug("The stock re-read of products failed: {}", error.what());
  }
}
