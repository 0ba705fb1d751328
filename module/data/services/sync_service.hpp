#pragma once
// The one service that moves queued offline writes to the server and server data into the local store,
// and carries the change notices that make states reload.
//
//  - Push pass (`syncPendingActions`): the outbox of the offline store, then the sync queue of the local
//    database, each oldest first, one pass at a time; a call during a pass asks for exactly one more.
//  - Download (`syncDataFromServer`): one at a time, at most every 900 seconds unless forced; calls during
//    a download queue one more (forced when any of them asked for it) and wait for both.
//  - Scheduling (`startSync`, `stopSync`): a 120-second push timer, a push and a download on reconnection,
//    the server's event stream, and a first round at every start. `stopSync` raises the generation: every
//    pass remembers the generation it started under and stops at its next check when it changed, so a
//    request already sent completes and nothing further is sent or stored for the old generation.
//  - Lost answers: while syncing runs and the device stays connected, a pass in which a replay's answer
//    never came (the server may hold the write) is followed by another one soon, which sends again under
//    their same keys only the writes whose answers were lost: 5 seconds later, then twice as long each time
//    up to 60 seconds; back to 5 after a pass without a lost answer, once the device goes offline, and at
//    every start and stop. Every other write keeps to the ordinary passes and their count of attempts.
//  - A pass in which no write was taken, refused or failed (nothing waited, or every answer was lost or
//    the server could not be reached) signals nothing on `outboxSynced`: the lists have nothing new to read.
//  - Change notices (`notifyDataChanged`, `changesFor`): one in-memory stream of `RealtimeEvent`s.
//
//   co_await SyncService::instance().init();
//   SyncService::instance().startSync();
//   auto sub = SyncService::instance().changesFor("order invoice payment").listen(reload);

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/loop.hpp"
#include "async/stream.hpp"
#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/offline/sync_issue.hpp"
#include "data/services/api_response.hpp"
#include "data/services/api_service.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/realtime_service.hpp"
#include "data/services/sync_registry.hpp"

// The queued sales and drawer entries of one cash session that have not reached the server.
struct UnresolvedSessionActions {
  std::int64_t failed = 0;
  std::int64_t pending = 0;
  bool operator==(const UnresolvedSessionActions&) const = default;
};

class SyncService {
 public:
  static constexpr std::int64_t kMaxAttempts = 5;
  static constexpr async::Duration kPushInterval = std::chrono::seconds(120);
  static constexpr async::Duration kPullSpacing = std::chrono::seconds(900);
  // The pause before the pass that follows one whose replay's answer was lost, and its longest.
  static constexpr async::Duration kFirstLostAnswerRetry = std::chrono::seconds(5);
  static constexpr async::Duration kLongestLostAnswerRetry = std::chrono::seconds(60);
  static constexpr async::Duration kStockQuiet = std::chrono::milliseconds(600);
  // Up to this many changed stock lines are re-read by their ids; more re-read the whole stock list.
  static constexpr std::size_t kStockIdsPerRequest = 40;
  static constexpr const char* kStockItemsPath = "/api/warehouse/stock-items/";

  static SyncService& instance();
  // Replaces the instance (tests): a fresh service, or the one given.
  static void reset(std::shared_ptr<SyncService> replacement = nullptr);

  SyncService();
  virtual ~SyncService();
  SyncService(const SyncService&) = delete;
  SyncService& operator=(const SyncService&) = delete;

  // Initialises the offline store, purges orphaned offline placeholders (a failure is ignored) and
  // publishes the snapshot with the current online state. Does not start syncing.
  async::Task<void> init();

  // Starts or restarts syncing; returns at once.
  virtual void startSync();
  // Stops syncing; passes under way stop at their next check. Returns at once.
  virtual void stopSync();
  // One push pass, or one more after the running pass. Completes when its own pass ended, at once when a
  // pass was running, and after publishing the snapshot when offline. Fails only when a step outside the
  // handling of single items fails.
  virtual async::Task<void> syncPendingActions();
  // One download, or one more after the running download (waited for). Never fails: failures become
  // download problems.
  virtual async::Task<void> syncDataFromServer(bool force = false);

  // Every failed item of both queues back to waiting, then a push pass when online (waited for).
  virtual async::Task<void> retryFailedActions();
  // Deletes every failed item of both queues, and the stored offline sale (with its placeholder order) of
  // every failed queued sale; their recorded refusals stay. Each removed item's discard handler runs.
  virtual async::Task<void> clearFailedActions();

  // The queued writes of the current business that have not reached the server (sync_issues.cpp): failed
  // ones first, then newest first. Retry puts one back to waiting (and pushes when online); discard
  // deletes it, and for a queued sale its stored offline sale and placeholder order too, then runs the
  // discard handler of its entity type.
  virtual async::Task<std::vector<SyncIssue>> listSyncIssues();
  virtual async::Task<void> retryIssue(SyncIssue issue);
  virtual async::Task<void> discardIssue(SyncIssue issue);

  const OfflineSyncSnapshot& snapshot() const { return OfflineStoreService::instance().snapshot(); }
  async::Broadcast<OfflineSyncSnapshot>& snapshots() { return OfflineStoreService::instance().snapshots(); }
  // A signal at the end of every push pass that ran to its end and settled a write of either queue (outbox
  // mutations or sync-queue rows): taken by the server, refused, or failed with one more attempt counted.
  async::Broadcast<async::Unit>& outboxSynced() { return outboxSynced_; }
  // Product identifiers whose stock lines were just rewritten locally.
  async::Broadcast<std::set<std::int64_t>>& stockChangedProducts() { return stockChangedProducts_; }
  // The problems of the last finished download, and their changes.
  const std::vector<std::string>& pullProblems() const { return pullProblems_; }
  virtual std::size_t pullProblemCount() const { return pullProblems_.size(); }
  async::Broadcast<std::vector<std::string>>& pullProblemChanges() { return pullProblemChanges_; }

  // Re-reads every stock line of the products (ids above 0) and writes them locally; announces "stock".
  // Never fails.
  async::Task<void> refreshStockForProducts(std::vector<std::int64_t> productIds);

  // The queued sales and cash movements of the session that wait or failed; an item without a readable
  // session identifier counts for every session. Read failures reach the caller.
  async::Task<UnresolvedSessionActions> unresolvedSessionActions(std::int64_t sessionId);

  // Announces a change of one entity type ("*": every type); delivered after the caller's step returns.
  void notifyDataChanged(std::string type = "*");
  // The notices whose type is "*" or one of the blank-separated words of `types`.
  async::Stream<RealtimeEvent> changesFor(std::string types);
  async::Broadcast<RealtimeEvent>& changes() { return changes_; }

  std::uint64_t generation() const { return generation_; }
  bool pushRunning() const { return pushRunning_; }
  // Whether a pass is due soon because the last one lost a replay's answer.
  bool lostAnswerRetryDue() const { return lostAnswerRetry_.active(); }
  bool pullRunning() const { return pullRunning_; }

 protected:
  // Follow-up of an accepted sync-queue row, before the row is deleted: brings the local copy in line
  // with the server's answer through the replay handler registered for the row's entity type
  // (sync_registry.hpp). A failure keeps the row queued (it is sent again with the same key).
  virtual async::Task<void> afterLocalSyncSuccess(nlohmann::json row, ApiResponse answer);
  // The datasets of one started download: every dataset registered with the sync registry, in its order.
  // `generation` is the one the download started under; the body stops writing when it changes and notes
  // a failing dataset with `notePullProblem`.
  virtual async::Task<void> pullDatasets(std::uint64_t generation);
  // Re-reads the given stock lines from the server and writes them locally (`generation` as above).
  virtual async::Task<void> refreshStockLines(std::vector<std::int64_t> ids, std::uint64_t generation);

  // Records a download problem of the running download: the label, ": " and the failure's message.
  void notePullProblem(const std::string& label, const std::exception_ptr& failure);
  // Counts the sync queue and publishes the offline snapshot; a state given as none stays as it was.
  async::Task<void> refreshSnapshot(std::optional<bool> isOnline, std::optional<bool> isSyncing = std::nullopt);

 private:
  void onRealtimeEvent(const RealtimeEvent& event);
  async::Task<void> writeRefreshedStockLines(std::vector<nlohmann::json> rows, std::function<bool()> current);
  void scheduleStockRefresh();
  async::Task<void> refreshChangedStockLines();
  async::Task<void> startupRound();
  async::Task<void> reconnectionRound();
  // After a pass of `generation` under the business and session stamps `scope`: a pass of the writes whose
  // answers were lost soon when it lost one (`lostAnswer`), else the pause back to its first length.
  void followPass(bool lostAnswer, std::uint64_t generation, std::pair<std::uint64_t, std::uint64_t> scope);
  void endLostAnswerRetry();

  // Removes the stored offline sale and placeholder order of every failed queued sale (sync_issues.cpp);
  // gives how many there were.
  async::Task<std::size_t> discardFailedOfflineSales();
  // The failed items of both queues as discarded writes, read before they are cleared.
  async::Task<std::vector<DiscardedWrite>> failedWrites();
  // The discard handler registered for each write's entity type (sync_registry.hpp); failures are logged.
  async::Task<void> runDiscardHandlers(std::vector<DiscardedWrite> writes);

  // The writes of each queue whose replay's answer was lost and that no pass has settled since, by id.
  struct LostReplays {
    std::set<std::string> mutations;
    std::set<std::string> rows;
  };

  // The push pass (sync_replay.cpp): of every waiting write, or of the lost replays alone (`lostOnly`).
  async::Task<void> pushPass(bool lostOnly);
  async::Task<void> runPushPass(std::uint64_t generation, std::optional<LostReplays> only);
  // Notes the end of a write's replay in this pass: taken, refused or failed (`settled`), or its answer lost.
  void noteReplay(std::set<std::string> LostReplays::*queue, const std::string& id, bool settled);
  async::Task<bool> processMutation(OfflineMutation mutation, const BusinessScope& scope);
  async::Task<ApiResponse> send(const OfflineMutation& mutation);
  async::Task<void> markFailed(const OfflineMutation& mutation, std::string reason, std::optional<int> httpStatus,
                               const BusinessScope& scope);
  static bool dependsOnUnsavedRecord(const OfflineMutation& mutation);
  async::Task<void> rewriteDependentMutations(const OfflineMutation& mutation, const nlohmann::json& body);
  static std::optional<std::int64_t> serverEntityId(const nlohmann::json& body);
  // Replays one row of the sync queue; false when the pass stops (the server cannot be reached, or the
  // business was left).
  async::Task<bool> processLocalSyncItem(nlohmann::json row, const BusinessScope& scope);
  async::Task<ApiResponse> sendLocalSyncItem(const nlohmann::json& row);
  async::Task<void> markLocalFailed(const nlohmann::json& row, std::string reason, std::optional<int> httpStatus,
                                    const BusinessScope& scope);

  // Drivers, present while syncing.
  async::ScopedTimer pushTimer_;
  async::Subscription connectivitySubscription_;
  async::Subscription reconnectionSubscription_;
  async::Subscription eventSubscription_;

  // Push pass.
  bool pushRunning_ = false;
  bool pushAgain_ = false;
  // Set by the running pass when a replay failed without an answer that may have been recorded.
  bool answerLost_ = false;
  // Set by the running pass when it settled a write.
  bool passSettled_ = false;
  LostReplays lostReplays_;
  async::ScopedTimer lostAnswerRetry_;
  async::Duration lostAnswerPause_ = kFirstLostAnswerRetry;

  // Download.
  bool pullRunning_ = false;
  bool pullQueued_ = false;
  bool pullForceQueued_ = false;
  std::shared_ptr<async::Completer<void>> pullCompleter_;
  std::optional<async::TimePoint> lastPullAt_;
  std::vector<std::string> runningPullProblems_;
  std::vector<std::string> pullProblems_;
  async::Broadcast<std::vector<std::string>> pullProblemChanges_;

  // Stock events.
  std::vector<std::int64_t> pendingStockIds_;
  async::ScopedTimer stockTimer_;
  bool stockRefreshRunning_ = false;

  std::uint64_t generation_ = 0;
  async::Broadcast<RealtimeEvent> changes_;
  async::Broadcast<std::set<std::int64_t>> stockChangedProducts_;
  async::Broadcast<async::Unit> outboxSynced_;
};
