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
    {.name = "purchasesDashboardSnapshot"}};

decltype(topSuppliersProvider) topSuppliersProvider =
    tenantRead<purchasesRepositoryProvider, &PurchasesRepository::getTopSuppliers>({.name = "topSuppliers"});

decltype(overduePurchaseOrdersProvider) overduePurchaseOrdersProvider =
    tenantRead<purchasesRepositoryProvider, &PurchasesRepository::getOverduePurchaseOrders>(
        {.name = "overduePurchaseOrders"});

decltype(overdueSupplierInvoicesProvider) overdueSupplierInvoicesProvider =
    tenantRead<purchasesRepositoryProvider, &PurchasesRepository::getOverdueSupplierInvoices>(
        {.name = "overdueSupplierInvoices"});
