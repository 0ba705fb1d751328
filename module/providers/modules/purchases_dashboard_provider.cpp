#include "providers/modules/purchases_dashboard_provider.hpp"

#include "providers/auth_provider.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "providers/tenant_read.hpp"

const state::FutureProvider<PurchasesDashboardSnapshot> purchasesDashboardSnapshotProvider{
    [](state::Ref ref) -> async::Task<PurchasesDashboardSnapshot> {
      const std::int64_t epoch = ref.watch(tenantEpochProvider);
      auto store = ref.read(purchasesRepositoryProvider);
      PurchasesDashboardSnapshot snapshot = co_await store->getDashboardSnapshot();
      snapshot.epoch = epoch;
      co_return snapshot;
    },
    // Dropped with its page, as the other dashboards' figures are: an order made, confirmed or received
    // elsewhere in the program is in the figures the next time the page is shown.
    {.name = "purchasesDashboardSnapshot", .autoDispose = true}};

decltype(topSuppliersProvider) topSuppliersProvider =
    tenantRead<purchasesRepositoryProvider, &PurchasesRepository::getTopSuppliers>({.name = "topSuppliers"});

decltype(overduePurchaseOrdersProvider) overduePurchaseOrdersProvider =
    tenantRead<purchasesRepositoryProvider, &PurchasesRepository::getOverduePurchaseOrders>(
        {.name = "overduePurchaseOrders"});

decltype(overdueSupplierInvoicesProvider) overdueSupplierInvoicesProvider =
    tenantRead<purchasesRepositoryProvider, &PurchasesRepository::getOverdueSupplierInvoices>(
        {.name = "overdueSupplierInvoices"});
