#include "screens/shared/stock_figures_refresh.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "async/stream.hpp"
#include "async/task.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/sync_service.hpp"
#include "providers/auth_provider.hpp"
#include "providers/dashboard_provider.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/modules/warehouse_provider.hpp"
#include "providers/product_providers.hpp"
#include "providers/products_notifier.hpp"
#include "state/container.hpp"

void invalidateStockFigures(state::Container& container) {
  container.invalidate(lowStockReportProvider);
  container.invalidate(lowStockSummaryProvider);
  container.invalidate(lowStockProductsProvider);
  container.invalidate(dashboard::lowStockProductsProvider);
  container.invalidate(warehouseDashboardProvider);
  container.invalidate(productDashboardStatsProvider);
}

namespace {

// The open catalogue and stock-line lists read the server again, with the filters and search they show.
// The till sells from the device's copy, which learns the move from the next stock download. Lists nobody
// has opened are left alone.
async::Task<void> rereadOpenStockListsFromServer(state::Container& container) {
  std::vector<async::Task<void>> rereads;
  if (container.exists(productsProvider)) rereads.push_back(container.read(productsProvider.notifier()).refresh());
  if (container.exists(allStockItemsProvider)) rereads.push_back(container.read(allStockItemsProvider.notifier()).refresh());
  for (auto& reread : rereads) co_await std::move(reread);
}

// The stock figures and the open stock lists as the server holds them now.
void readServerStockAgain(state::Container& container) {
  invalidateStockFigures(container);
  async::spawn(rereadOpenStockListsFromServer(container), "stock lists read from the server after a stock write");
}

// Whether a stock write of the current business may still wait on the device to be sent, and the watch on
// the push passes that ends the wait: the first pass that runs while the server is reached.
struct WaitingStockWrite {
  bool waiting = false;
  async::Subscription pushed;
};

const state::Provider<std::shared_ptr<WaitingStockWrite>> waitingStockWriteProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      auto held = std::make_shared<WaitingStockWrite>();
      std::weak_ptr<WaitingStockWrite> weak = held;
      held->pushed = SyncService::instance().outboxSynced().listen([weak, ref](const async::Unit&) {
        const std::shared_ptr<WaitingStockWrite> wait = weak.lock();
        if (!wait || !wait->waiting || !ref.mounted() || !ConnectivityService::instance().isConnected()) return;
        wait->waiting = false;
        readServerStockAgain(ref.container());
      });
      ref.onDispose([weak] {
        if (const auto wait = weak.lock()) wait->pushed.cancel();
      });
      return held;
    },
    {.name = "waitingStockWrite"}};

}  // namespace

void stockWriteDone(state::Container& container, StockMovedIn where, std::optional<std::set<std::int64_t>> products) {
  if (where == StockMovedIn::device) {
    invalidateStockFigures(container);
    async::spawn(rereadOpenStockLists(container, std::move(products)), "stock lists after a stock write");
  } else {
    readServerStockAgain(container);
  }
  // The write may wait on the device (queued, or its answer lost and sent again under its key).
  stockWriteMayWait(container);
}

void stockWriteMayWait(state::Container& container) {
  // The server moves its stock only once the write reaches it, and the figures read from the server
  // meanwhile are the ones before it, so they are read once more after the next push.
  container.read(waitingStockWriteProvider)->waiting = true;
}
