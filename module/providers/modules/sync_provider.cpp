/*
 * Turns the offline store, connectivity and sync services into providers. The snapshot and the
 * manual mode go through `currentThenChanges`, which puts the present value ahead of the service's
 * broadcast, while the synced event is forwarded with nothing before it. The issue list hangs on
 * the snapshot provider and is rebuilt by it.
 */
#include "providers/modules/sync_provider.hpp"

#include "data/services/connectivity_service.hpp"
#include "data/services/sync_service.hpp"

namespace {

// A stream of `first`, then of every announcement of `changes` until the listener cancels.
template <typename T>
async::Stream<T> currentThenChanges(T first, async::Broadcast<T> changes) {
  return async::Stream<T>([first = std::move(first), changes](async::StreamHandlers<T> handlers) mutable {
    auto controller = std::make_shared<async::StreamController<T>>();
    // Added before the subscription to `changes` is made, so the current value comes ahead of any
    // announcement.
    controller->add(first);
    auto forwarding = std::make_shared<async::Subscription>(
        changes.listen([weak = std::weak_ptr(controller)](const T& value) {
          if (auto alive = weak.lock()) alive->add(value);
        }));
    controller->onCancel([forwarding] { forwarding->cancel(); });
    // The done handler captures `controller` as well, since the forwarding callback's weak pointer
    // does not keep it alive.
    return controller->stream().listen(std::move(handlers.onData), std::move(handlers.onError),
                                       [controller, onDone = std::move(handlers.onDone)] {
                                         if (onDone) onDone();
                                       });
  });
}

}  // namespace

const state::StreamProvider<OfflineSyncSnapshot> offlineSyncSnapshotProvider{
    [](state::Ref) {
      auto& store = OfflineStoreService::instance();
      return currentThenChanges(store.snapshot(), store.snapshots());
    },
    {.name = "offlineSyncSnapshot"}};

const state::StreamProvider<bool> manualOfflineModeProvider{
    [](state::Ref) {
      auto& connectivity = ConnectivityService::instance();
      return currentThenChanges(connectivity.manualOfflineMode(), connectivity.onManualModeChange());
    },
    {.name = "manualOfflineMode"}};

const state::StreamProvider<async::Unit> offlineSyncedProvider{
    [](state::Ref) {
      async::Broadcast<async::Unit> synced = SyncService::instance().outboxSynced();
      return async::Stream<async::Unit>([synced](async::StreamHandlers<async::Unit> handlers) mutable {
        return synced.listen([onData = std::move(handlers.onData)](const async::Unit& event) { onData(event); });
      });
    },
    {.name = "offlineSynced"}};

const state::FutureProvider<std::vector<SyncIssue>> syncIssuesProvider{
    [](state::Ref ref) -> async::Task<std::vector<SyncIssue>> {
      // The snapshot's value is not used; the watch is there only to run this read again.
      ref.watch(offlineSyncSnapshotProvider);
      co_return co_await SyncService::instance().listSyncIssues();
    },
    {.name = "syncIssues", .autoDispose = true}};
