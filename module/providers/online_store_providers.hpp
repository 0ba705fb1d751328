#pragma once
// The online shop's repository, the website's open and closed orders, and the count of orders to fulfil
// that labels the sales list's online view. The order lists follow nothing: the online orders screen
// reloads them (its poll, its refresh, a stage change), and they go when nothing watches them.

#include <cstdint>
#include <memory>
#include <vector>

#include "data/repositories/modules/online_store_repository.hpp"
#include "providers/auth_provider.hpp"
#include "state/provider.hpp"

inline const state::Provider onlineStoreRepositoryProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      return std::make_shared<OnlineStoreRepository>();
    },
    {.name = "onlineStoreRepository"}};

// The open (true) or closed (false) online orders.
inline const state::FutureProviderFamily<std::vector<OnlineStoreRepository::Map>, bool> _onlineOrdersProvider{
    [](state::Ref ref, bool open) -> async::Task<std::vector<OnlineStoreRepository::Map>> {
      auto repository = ref.read(onlineStoreRepositoryProvider);
      co_return co_await repository->orders(open);
    },
    {.name = "onlineOrders", .autoDispose = true}};

inline const state::FutureProvider onlineOrdersToFulfilProvider{
    [](state::Ref ref) -> async::Task<int> {
      auto open = ref.watch(_onlineOrdersProvider(true).future());
      const auto orders = co_await std::move(open);
      co_return static_cast<int>(orders.size());
    },
    {.name = "onlineOrdersToFulfil", .autoDispose = true}};
