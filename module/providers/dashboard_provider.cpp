/*
 * Loads the low-stock products for the dashboards and provides one call that invalidates both
 * low-stock lists together with the stock reports.
 */
#include "providers/dashboard_provider.hpp"

#include "async/log.hpp"
#include "providers/auth_provider.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/product_providers.hpp"
#include "providers/refresh_on_changes.hpp"

namespace dashboard {

const state::FutureProvider<std::vector<Product>> lowStockProductsProvider{
    [](state::Ref ref) -> async::Task<std::vector<Product>> {
      ref.watch(tenantEpochProvider);
      refreshOnChanges(ref, "order invoice payment stock product expense pos_session");
      auto repository = ref.read(dashboardRepositoryProvider);
      std::vector<Product> products;
      // Any exception is logged and swallowed, leaving `products` empty, so watchers receive a
      // list and not an error.
      try {
        products = co_await repository->getLowStockProducts();
      } catch (...) {
        async::logWarning("The low-stock list could not be read: {}", async::describe(std::current_exception()));
      }
      co_return products;
    },
    {.name = "dashboardLowStockProducts"}};

}  // namespace dashboard

void invalidateLowStockLists(state::Container& container) {
  container.invalidate(lowStockProductsProvider);
  // The qualifier matters: the unqualified name above is the catalogue's provider, a different
  // list.
  container.invalidate(dashboard::lowStockProductsProvider);
  invalidateStockReports(container);
}
