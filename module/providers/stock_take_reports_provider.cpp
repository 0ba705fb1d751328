/*
 * Fetches the two reports from the warehouse repository and passes on the JSON as it came. Both
 * watch the tenant epoch before their await, so a business switch reads the report again, and a
 * failure is left to the provider.
 */
#include "providers/stock_take_reports_provider.hpp"

#include "providers/auth_provider.hpp"
#include "providers/stock_takes_provider.hpp"

const state::FutureProviderFamily<nlohmann::json, std::int64_t> stockTakeReportProvider{
    [](state::Ref ref, std::int64_t id) -> async::Task<nlohmann::json> {
      ref.watch(tenantEpochProvider);
      auto repository = ref.watch(warehouseRepositoryProvider);
      nlohmann::json report = co_await repository->stockTakeReport(id);
      co_return report;
    },
    {.name = "stockTakeReport", .autoDispose = true}};

const state::FutureProviderFamily<nlohmann::json, StockVarianceQuery> stockVariancesProvider{
    [](state::Ref ref, StockVarianceQuery query) -> async::Task<nlohmann::json> {
      ref.watch(tenantEpochProvider);
      auto repository = ref.read(warehouseRepositoryProvider);
      // The end goes before the start here, against the field order of StockVarianceQuery, where
      // both have the same type.
      nlohmann::json answer = co_await repository->stockVariances(query.end, query.start, query.warehouseId);
      co_return answer;
    },
    {.name = "stockVariances", .autoDispose = true}};
