#pragma once
// The purchases dashboard's snapshot and its three single lists, each computed from the purchase cache
// when first read. The snapshot is dropped with its page and built again each time the page is shown; the
// lists are kept until the business changes or a refresh invalidates them.
//
//   const auto& snapshot = ref.watch(purchasesDashboardSnapshotProvider);

#include <vector>

#include "data/repositories/modules/purchases_dashboard.hpp"
#include "state/provider.hpp"

extern const state::FutureProvider<PurchasesDashboardSnapshot> purchasesDashboardSnapshotProvider;
extern const state::FutureProvider<std::vector<nlohmann::json>> topSuppliersProvider;
extern const state::FutureProvider<std::vector<PurchaseOrder>> overduePurchaseOrdersProvider;
extern const state::FutureProvider<std::vector<SupplierInvoice>> overdueSupplierInvoicesProvider;
