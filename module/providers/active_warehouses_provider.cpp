#include "providers/active_warehouses_provider.hpp"

#include "providers/auth_provider.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/refresh_on_changes.hpp"

const state::FutureProvider<std::vector<WarehouseListItem>> activeWarehousesProvider{
    [](state::Ref ref) -> async::Task<std::vector<WarehouseListItem>> {
      ref.watch(tenantEpochProvider);
      ref.watch(currentSchemaProvider);  // a restored session opens its business without a new epoch
      refreshOnChanges(ref, "warehouse");
      auto repository = ref.read(warehouseRepositoryProvider);
      co_return co_await repository->getActiveWarehouses();
    },
    {.name = "activeWarehouses"}};
