#pragma once
// The supplier portal's reads for the signed-in user. The supplier is found once per session and
// business (`currentSupplierLookupProvider`) and shared by the five reads; each is built anew when the
// tenant epoch moves or the signed-in user changes, and found again when the portal is refreshed.

#include <optional>
#include <vector>

#include "data/repositories/modules/purchases_dashboard.hpp"
#include "state/provider.hpp"

extern const state::FutureProvider<CurrentSupplier> currentSupplierLookupProvider;
extern const state::FutureProvider<std::optional<Supplier>> currentSupplierPortalProvider;
extern const state::FutureProvider<nlohmann::ordered_json> currentSupplierPerformanceProvider;
extern const state::FutureProvider<std::vector<SupplierInvoice>> currentSupplierInvoicesProvider;
extern const state::FutureProvider<std::vector<PurchaseOrder>> currentSupplierPurchaseOrdersProvider;
extern const state::FutureProvider<std::vector<SupplierProduct>> currentSupplierProductsProvider;
