#pragma once
// The dashboards' low-stock list. The catalogue keeps a list of its own (`lowStockProductsProvider` of
// product_providers.hpp): every operation that changes stock refreshes both through
// `invalidateLowStockLists`.

#include <memory>
#include <vector>

#include "data/models/catalogue/product.hpp"
#include "data/repositories/dashboard_repository.hpp"
#include "state/provider.hpp"

inline const state::Provider dashboardRepositoryProvider{
    [](state::Ref&) { return std::make_shared<DashboardRepository>(); }, {.name = "dashboardRepository"}};

namespace dashboard {
// Never fails: an empty list when even the device's copy cannot be read. Recomputed for another business
// and on change notices of orders, invoices, payments, stock, products, expenses and till sessions.
extern const state::FutureProvider<std::vector<Product>> lowStockProductsProvider;
}  // namespace dashboard

// Refreshes the catalogue's and the dashboards' low-stock lists, and the inventory reports once per burst
// (`invalidateStockReports`).
void invalidateLowStockLists(state::Container& container);
