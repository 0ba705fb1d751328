#include "providers/refresh_on_changes.hpp"

#include <memory>

#include "async/coordination.hpp"
#include "data/services/sync_service.hpp"

namespace {

constexpr auto kMergeWindow = std::chrono::milliseconds(400);

struct ChangeListening {
  async::Subscription notices;
  async::BurstMerger merger{kMergeWindow};
};

}  // namespace

void refreshOnChanges(const state::Ref& ref, std::string types) {
  if (!ref.mounted()) return;
  auto listening = std::make_shared<ChangeListening>();
  ChangeListening* raw = listening.get();
  raw->notices = SyncService::instance().changesFor(std::move(types)).listen([raw, ref](const RealtimeEvent&) {
    raw->merger.call([ref] {
      if (ref.mounted()) ref.invalidateSelf();
    });
  });
  // The disposer owns the listening; ending it cancels both the subscription and a pending window.
  ref.onDispose([listening] {
    listening->notices.cancel();
    listening->merger.cancel();
  });
}
