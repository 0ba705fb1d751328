/*
 * Merges change notices into bursts and turns each burst into an invalidation of the provider or a
 * tick of a stream; the server's return is listened to in the same manner, without merging. Every
 * listening is handed to `ref.onDispose`, which keeps it alive and cancels it. Callbacks can come
 * late, so those that invalidate check `mounted()` first.
 */
#include "providers/refresh_on_changes.hpp"

#include <functional>
#include <memory>

#include "async/coordination.hpp"
#include "async/log.hpp"
#include "data/services/api_status.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/sync_refusals.hpp"
#include "data/services/sync_service.hpp"
#include "data/services/write_outcome.hpp"

namespace {

constexpr auto kMergeWindow = std::chrono::milliseconds(400);

// The notices of some entity types, merged: `onBurst` runs once at the end of each window.
struct MergedChanges {
  async::Subscription notices;
  async::BurstMerger merger{kMergeWindow};

  void cancel() {
    notices.cancel();
    merger.cancel();
  }
};

// The callback holds a plain pointer, since a shared one would make the subscription own itself
// and never be freed. The caller must therefore keep the result until it has called `cancel()`.
std::shared_ptr<MergedChanges> listenMerged(std::string types, std::function<void()> onBurst) {
  auto listening = std::make_shared<MergedChanges>();
  MergedChanges* raw = listening.get();
  raw->notices = SyncService::instance().changesFor(std::move(types)).listen(
      [raw, onBurst = std::move(onBurst)](const RealtimeEvent&) { raw->merger.call(onBurst); });
  return listening;
}

// Takes `ref` and `first` by value: the coroutine's frame keeps its own copies, while the callback
// that spawned it has long returned.
async::Task<void> readAgainAfter(state::Ref ref, std::function<async::Task<void>()> first) {
  try {
    co_await first();
  } catch (...) {
    async::logWarning("The read before a provider reads again failed: {}", async::describe(std::current_exception()));
  }
  // Checked again because the provider may have been disposed while `first` ran.
  if (ref.mounted()) ref.invalidateSelf();
}

}  // namespace

void refreshOnChanges(const state::Ref& ref, std::string types) {
  if (!ref.mounted()) return;
  auto listening = listenMerged(std::move(types), [ref] {
    if (ref.mounted()) ref.invalidateSelf();
  });
  // The disposer owns the listening; ending it cancels both the subscription and a pending window.
  ref.onDispose([listening] { listening->cancel(); });
}

void refreshOnChanges(const state::Ref& ref, std::string types, std::function<async::Task<void>()> first) {
  if (!ref.mounted()) return;
  auto listening = listenMerged(std::move(types), [ref, first = std::move(first)] {
    if (!ref.mounted()) return;
    async::spawn(readAgainAfter(ref, first), "a provider read again after change notices");
  });
  ref.onDispose([listening] { listening->cancel(); });
}

// The count rises before it is sent, so three notices within one window give a single 1, and the
// next burst gives 2.
const state::StreamProviderFamily<int, std::string> relatedChangesProvider{
    [](state::Ref ref, std::string types) -> async::Stream<int> {
      auto ticks = std::make_shared<async::StreamController<int>>();
      auto count = std::make_shared<int>(0);
      auto listening = listenMerged(std::move(types), [ticks, count] { ticks->add(++*count); });
      ref.onDispose([listening, ticks] {
        // Cancelled before the close, so that no pending window adds a tick to a closed
        // controller.
        listening->cancel();
        ticks->close();
      });
      return ticks->stream();
    },
    {.name = "relatedChanges"}};

void refreshOnServerReturn(const state::Ref& ref, std::function<void()> reload) {
  if (!ref.mounted()) return;
  auto listening = std::make_shared<async::Subscription>(
      ConnectivityService::instance().onConnectionChange().listen([reload = std::move(reload)](const bool& online) {
        if (online) reload();
      }));
  ref.onDispose([listening] { listening->cancel(); });
}

bool readFailedOutOfReach(const std::exception_ptr& failure) {
  if (isUnreachableFailure(failure)) return true;
  // A repository that judged the answer itself keeps only its status.
  try {
    // Rethrowing is how the type held by an exception pointer is found; anything but an
    // `AnsweredFailure` ends in false.
    if (failure) std::rethrow_exception(failure);
  } catch (const AnsweredFailure& answered) {
    return isUnreachableStatus(answered.answerStatus());
  } catch (...) {
  }
  return false;
}

// The rebuild that follows the invalidation disposes this listening; a read that fails out of
// reach again has to register a new one.
void readAgainOnServerReturnAfter(const state::Ref& ref, const std::exception_ptr& failure) {
  if (!readFailedOutOfReach(failure)) return;
  refreshOnServerReturn(ref, [ref] {
    if (ref.mounted()) ref.invalidateSelf();
  });
}
