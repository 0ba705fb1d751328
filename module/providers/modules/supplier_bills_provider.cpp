#include "providers/modules/supplier_bills_provider.hpp"

#include "providers/auth_provider.hpp"

const state::FutureProvider<std::vector<BillableDelivery>> billableDeliveriesProvider{
    [](state::Ref ref) -> async::Task<std::vector<BillableDelivery>> {
      ref.watch(tenantEpochProvider);
      auto bills = ref.read(supplierBillsRepositoryProvider);
      co_return co_await bills->getBillable();
    },
    {.name = "billableDeliveries"}};
