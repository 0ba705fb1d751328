#include "providers/modules/purchases_dashboard_provider.hpp"

#include "providers/auth_provider.hpp"
#include "providers/modules/purchases_provider.hpp"

const state::FutureProvider<PurchasesDashboardSnapshot> purchasesDashboardSnapshotProvider{
    [](state::Ref ref) -> async::Task<PurchasesDashboardSnapshot> {
      const std::int64_t epoch = ref.watch(tenantEpochProvider);
      auto store = ref.read(purchasesRepositoryProvider);
      PurchasesDashboardSnapshot snapshot = co_await store->getDashboardSnapshot();
      snapshot.epoch = epoch;
      co_return snapshot;
    },
    {.name = "purchasesDashboardSnapshot"}};

const state::FutureProvider<std::vector<nlohmann::json>> topSuppliersProvider{
    [](state::Ref ref) -> async::Task<std::vector<nlohmann::json>> {
      ref.watch(tenantEpochProvider);
      auto store = ref.read(purchasesRepositoryProvider);
      co_return co_await store->getTopSuppliers();
    },
    {.name = "topSuppliers"}};

const state::FutureProvider<std::vector<PurchaseOrder>> overduePurchaseOrdersProvider{
    [](state::Ref ref) -> async::Task<std::vector<PurchaseOrder>> {
      ref.watch(tenantEpochProvider);
      auto store = ref.read(purchasesRepositoryProvider);
      co_return co_await store->getOverduePurchaseOrders();
    },
    {.name = "overduePurchaseOrders"}};

const state::FutureProvider<std::vector<SupplierInvoice>> overdueSupplierInvoicesProvider{
    [](state::Ref ref) -> async::Task<std::vector<SupplierInvoice>> {
      ref.watch(tenantEpochProvider);
      auto store = ref.read(purchasesRepositoryProvider);
      co_return co_await store->getOverdueSupplierInvoices();
    },
    {.name = "overdueSupplierInvoices"}};
