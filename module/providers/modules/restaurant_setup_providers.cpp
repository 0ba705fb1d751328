/*
 * Reads the dining areas and modifier groups straight from the service repository, without change
 * notices or a second read on the server's return, so an edit shows after an invalidation or with
 * a new repository.
 */
#include "providers/modules/restaurant_setup_providers.hpp"

#include "providers/modules/restaurant_providers.hpp"

const state::FutureProvider<std::vector<NamedPlace>> diningAreasProvider{
    [](state::Ref ref) -> async::Task<std::vector<NamedPlace>> {
      auto repository = ref.watch(restaurantServiceRepositoryProvider);
      co_return co_await repository->diningAreas();
    },
    {.name = "diningAreas", .autoDispose = true}};

const state::FutureProvider<std::vector<ModifierGroupInfo>> modifierGroupsProvider{
    [](state::Ref ref) -> async::Task<std::vector<ModifierGroupInfo>> {
      auto repository = ref.watch(restaurantServiceRepositoryProvider);
      co_return co_await repository->modifierGroups();
    },
    {.name = "modifierGroups", .autoDispose = true}};
