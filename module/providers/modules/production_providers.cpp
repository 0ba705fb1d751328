/*
 * Wires the production repository to the providers that the menus, the editors and the till watch.
 * Some come from the `tenantRead` templates, which are given a repository method; the others are
 * coroutines written out here. Those fetch the shared repository with `read` and await one of its
 * calls. The dish availability also arms a timer that invalidates its own provider.
 */
#include "providers/modules/production_providers.hpp"

#include "async/loop.hpp"
#include "providers/auth_provider.hpp"
#include "providers/tenant_read.hpp"

const state::Provider<std::shared_ptr<ProductionRepository>> productionRepositoryProvider{
    [](state::Ref&) { return std::make_shared<ProductionRepository>(); }, {.name = "productionRepository"}};

decltype(menuRecipesProvider) menuRecipesProvider =
    tenantRead<productionRepositoryProvider, &ProductionRepository::getMenuRecipes>(
        {.name = "menuRecipes", .autoDispose = true});

const state::FutureProvider<std::vector<Recipe>> recipesProvider{
    [](state::Ref ref) -> async::Task<std::vector<Recipe>> {
      // The epoch's value is not used: watching it is what makes the recipes load again when it
      // changes.
      ref.watch(tenantEpochProvider);
      auto repository = ref.read(productionRepositoryProvider);
      co_return co_await repository->_getRecipes(false);
    },
    {.name = "recipes"}};

decltype(recipeDetailsProvider) recipeDetailsProvider =
    tenantReadOf<productionRepositoryProvider, &ProductionRepository::getRecipe>(
        {.name = "recipeDetails", .autoDispose = true});

decltype(recipeBatchesProvider) recipeBatchesProvider =
    tenantReadOf<productionRepositoryProvider, &ProductionRepository::getBatches>({.name = "recipeBatches"});

const state::FutureProvider<DishAvailabilityMap> dishAvailabilityProvider{
    [](state::Ref ref) -> async::Task<DishAvailabilityMap> {
      ref.watch(tenantEpochProvider);
      // The next load follows 45 seconds after this one began, whether it succeeds or fails.
      async::TimerHandle refresh = async::Loop::current().startTimer(kDishAvailabilityRefresh, [ref] {
        // The provider may be gone by the time the timer fires, so it is asked first.
        if (ref.mounted()) ref.invalidateSelf();
      });
      // Without this, the timer of a load replaced early, by a business switch for instance, would
      // still fire and reload its successor too soon.
      ref.onDispose([refresh]() mutable { refresh.cancel(); });
      auto repository = ref.read(productionRepositoryProvider);
      DishAvailabilityMap dishes;
      try {
        // `std::move` is only a cast, so `dish.product` can still be read as the key before the
        // record moves into the map.
        for (auto& dish : co_await repository->dishAvailability()) dishes[dish.product] = std::move(dish);
      } catch (const std::exception&) {
        // The menus then limit no dish until the next load.
        dishes.clear();
      }
      co_return dishes;
    },
    {.name = "dishAvailability"}};

const state::FutureProvider<std::vector<MainMeal>> mainsProvider{
    [](state::Ref ref) -> async::Task<std::vector<MainMeal>> {
      auto repository = ref.read(productionRepositoryProvider);
      co_return co_await repository->mains();
    },
    {.name = "mains", .autoDispose = true}};
