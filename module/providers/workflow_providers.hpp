#pragma once
// The workflow state of the current business. Built anew for every business (the tenant epoch).

#include <memory>

#include "core/utils/json.hpp"
#include "data/repositories/workflow_repository.hpp"
#include "providers/auth_provider.hpp"
#include "state/provider.hpp"

inline const state::Provider workflowRepositoryProvider{
    [](state::Ref&) { return std::make_shared<WorkflowRepository>(); }, {.name = "workflowRepository"}};

// The summary counts object of the business's workflow instances.
inline const state::FutureProvider workflowSummaryProvider{
    [](state::Ref ref) -> async::Task<nlohmann::json> {
      ref.watch(tenantEpochProvider);
      auto repository = ref.read(workflowRepositoryProvider);
      co_return co_await repository->summary();
    },
    {.name = "workflowSummary"}};

// A page of the business's workflow instances as the server's maps, such as the one instance of a stock
// adjustment waiting for approval (type "stock_adjustment", model "stockadjustment", page 1 of size 1).
inline const state::FutureProviderFamily<std::vector<nlohmann::json>, WorkflowInstanceQuery> workflowInstancesProvider{
    [](state::Ref ref, WorkflowInstanceQuery query) -> async::Task<std::vector<nlohmann::json>> {
      ref.watch(tenantEpochProvider);
      auto repository = ref.read(workflowRepositoryProvider);
      co_return co_await repository->instances(std::move(query));
    },
    {.name = "workflowInstances"}};
