#pragma once
// The revenue authority's stock reporting of the current business: the repository (made anew for every
// business), the reports of one status ("" for all), the counts of waiting and refused reports, the
// authority's informal suppliers and the business's fiscal sites. The reads are released when nobody
// watches them.

#include <memory>
#include <string>
#include <vector>

#include "data/repositories/mra_stock_repository.hpp"
#include "providers/auth_provider.hpp"
#include "state/provider.hpp"

inline const state::Provider mraStockRepositoryProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      return std::make_shared<MraStockRepository>();
    },
    {.name = "mraStockRepository"}};

inline const state::FutureProviderFamily<std::vector<MraStockReport>, std::string> mraStockReportsProvider{
    [](state::Ref ref, std::string status) -> async::Task<std::vector<MraStockReport>> {
      auto repository = ref.watch(mraStockRepositoryProvider);
      std::optional<std::string> filter;
      if (!status.empty()) filter = status;
      co_return co_await repository->reports(std::move(filter));
    },
    {.name = "mraStockReports", .autoDispose = true}};

inline const state::FutureProvider mraStockSummaryProvider{
    [](state::Ref ref) -> async::Task<MraStockSummary> {
      auto repository = ref.watch(mraStockRepositoryProvider);
      co_return co_await repository->summary();
    },
    {.name = "mraStockSummary", .autoDispose = true}};

inline const state::FutureProvider mraSuppliersProvider{
    [](state::Ref ref) -> async::Task<std::vector<MraSupplier>> {
      auto repository = ref.watch(mraStockRepositoryProvider);
      co_return co_await repository->suppliers();
    },
    {.name = "mraSuppliers", .autoDispose = true}};

inline const state::FutureProvider mraSitesProvider{
    [](state::Ref ref) -> async::Task<std::vector<MraSite>> {
      auto repository = ref.watch(mraStockRepositoryProvider);
      co_return co_await repository->sites();
    },
    {.name = "mraSites", .autoDispose = true}};
