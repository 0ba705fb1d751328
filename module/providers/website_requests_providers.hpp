#pragma once
// The website requests of the business (all of them, and those of one module key), read again on every
// business switch and whenever a request's status changes.

#include <memory>
#include <string>
#include <vector>

#include "data/repositories/modules/website_requests_repository.hpp"
#include "providers/auth_provider.hpp"
#include "state/provider.hpp"

inline const state::Provider websiteRequestsRepositoryProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      return std::make_shared<WebsiteRequestsRepository>();
    },
    {.name = "websiteRequestsRepository"}};

inline const state::FutureProvider websiteRequestsProvider{
    [](state::Ref ref) -> async::Task<std::vector<WebsiteRequestsRepository::Request>> {
      auto repository = ref.watch(websiteRequestsRepositoryProvider);
      co_return co_await repository->all();
    },
    {.name = "websiteRequests", .autoDispose = true}};

inline const state::FutureProviderFamily<std::vector<WebsiteRequestsRepository::Request>, std::string>
    moduleWebsiteRequestsProvider{
        [](state::Ref ref, std::string module) -> async::Task<std::vector<WebsiteRequestsRepository::Request>> {
          auto repository = ref.watch(websiteRequestsRepositoryProvider);
          co_return co_await repository->all(std::move(module));
        },
        {.name = "moduleWebsiteRequests", .autoDispose = true}};
