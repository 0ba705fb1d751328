#include "providers/modules/bakery_providers.hpp"

#include "providers/auth_provider.hpp"

const state::Provider<std::shared_ptr<BakeryRepository>> bakeryRepositoryProvider{
    [](state::Ref&) { return std::make_shared<BakeryRepository>(); }, {.name = "bakeryRepository"}};

const state::FutureProvider<std::vector<BakeryRecipe>> bakeryRecipesProvider{
    [](state::Ref ref) -> async::Task<std::vector<BakeryRecipe>> {
      ref.watch(tenantEpochProvider);
      auto repository = ref.read(bakeryRepositoryProvider);
      co_return co_await repository->getRecipes();
    },
    {.name = "bakeryRecipes", .autoDispose = true}};

const state::FutureProvider<std::vector<bakery::ProductionBatch>> bakeryBatchesProvider{
    [](state::Ref ref) -> async::Task<std::vector<bakery::ProductionBatch>> {
      ref.watch(tenantEpochProvider);
      auto repository = ref.read(bakeryRepositoryProvider);
      co_return co_await repository->getBatches();
    },
    {.name = "bakeryBatches", .autoDispose = true}};
