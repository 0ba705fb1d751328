/*
 * Fans server events and local change notices out to listeners through one broadcast, `changes_`.
 * After `startSync`, the realtime service's events and its documents-changed signal feed it until
 * `stopSync`; `notifyDataChanged` feeds it directly. `changesFor` narrows it to the types a
 * listener names, while failed actions are handed to the offline store.
 */
#include "data/services/sync_control.hpp"

#include <set>
#include <string_view>

#include "data/services/offline_store_service.hpp"

namespace {

std::shared_ptr<SyncControl>& slot() {
  static std::shared_ptr<SyncControl> control;
  return control;
}

// Splits at each single blank: "a b" gives {a, b}, while "a  b" or an empty text also gives the
// empty word, which matches an event with an empty type.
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

SyncControl& SyncControl::instance() {
  if (!slot()) slot() = std::make_shared<SyncControl>();
  return *slot();
}

// Releases the slot's hold on the previous control, so a reference taken earlier from `instance`
// may dangle unless another owner keeps it alive.
void SyncControl::install(std::shared_ptr<SyncControl> control) { slot() = std::move(control); }

SyncControl::~SyncControl() = default;

void SyncControl::startSync() {
  auto& realtime = RealtimeService::instance();
  // Both listeners are attached before `start`, so nothing announced while starting is missed.
  serverEvents_ = realtime.events().listen([this](const RealtimeEvent& event) { changes_.announce(event); });
  reconnections_ = realtime.documentsChanged().listen([this](const async::Unit&) { notifyDataChanged(); });
  realtime.start();
}

void SyncControl::stopSync() {
  serverEvents_.cancel();
  reconnections_.cancel();
  RealtimeService::instance().stop();
}

async::Task<void> SyncControl::syncPendingActions() { co_return; }

async::Task<void> SyncControl::syncDataFromServer(bool) { co_return; }

async::Task<void> SyncControl::retryFailedActions() { co_await OfflineStoreService::instance().retryFailedOutbox(); }

async::Task<void> SyncControl::clearFailedActions() { co_await OfflineStoreService::instance().clearFailedOutbox(); }

void SyncControl::notifyDataChanged(std::string type) { changes_.announce(RealtimeEvent{std::move(type), {}, {}}); }

async::Stream<RealtimeEvent> SyncControl::changesFor(std::string types) {
  auto words = std::make_shared<const std::set<std::string, std::less<>>>(wordsOf(types));
  auto source = std::make_shared<async::Broadcast<RealtimeEvent>>(changes_);
  return async::Stream<RealtimeEvent>([source, words](async::StreamHandlers<RealtimeEvent> handlers) {
    return source->listen([words, onData = std::move(handlers.onData)](const RealtimeEvent& event) {
      // An event of type "*" passes whatever words were asked for.
      if (event.type == "*" || words->contains(event.type)) onData(event);
    });
  });
}
