#include "screens/shared/stock_figures_refresh.hpp"

#include <utility>
#include <vector>

#include "async/task.hpp"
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

}  // namespace

void stockWriteDone(state::Container& container, StockMovedIn where, std::optional<std::set<std::int64_t>> products) {
  invalidateStockFigures(container);
  if (where == StockMovedIn::device) {
    async::spawn(rereadOpenStockLists(container, std::move(products)), "stock lists after a stock write");
  } else {
    async::spawn(rereadOpenStockListsFromServer(container), "stock lists read from the server after a stock write");
  }
}
