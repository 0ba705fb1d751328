#include "screens/shared/stock_figures_refresh.hpp"

#include "providers/dashboard_provider.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/product_providers.hpp"
#include "state/container.hpp"

void invalidateStockFigures(state::Container& container) {
  container.invalidate(lowStockReportProvider);
  container.invalidate(lowStockSummaryProvider);
  container.invalidate(lowStockProductsProvider);
  container.invalidate(dashboard::lowStockProductsProvider);
  container.invalidate(warehouseDashboardProvider);
  container.invalidate(productDashboardStatsProvider);
}
