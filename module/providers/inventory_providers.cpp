#include "providers/inventory_providers.hpp"

#include "data/services/local_db_service.hpp"
#include "data/local/stock/local_stock.hpp"
#include "providers/auth_provider.hpp"
#include "providers/refresh_on_changes.hpp"

const state::FutureProvider<std::vector<nlohmann::json>> lowStockReportProvider{
    [](state::Ref ref) -> async::Task<std::vector<nlohmann::json>> {
      ref.watch(tenantEpochProvider);
      ref.watch(currentSchemaProvider);  // a restored session opens its business without a new epoch
      refreshOnChanges(ref, "stock product warehouse stock_movement");
      auto repository = ref.read(warehouseRepositoryProvider);
      auto computed = co_await repository->getCachedLowStockLines();
      const auto cached = co_await LocalDbService::instance().area<LocalStock>().getStockItemMaps();
      if (!cached.empty()) co_return computed;
      if (co_await repository->isOnline()) co_return co_await repository->getLowStockReport();
      co_return std::vector<nlohmann::json>{};
    },
    {.name = "lowStockReport"}};
