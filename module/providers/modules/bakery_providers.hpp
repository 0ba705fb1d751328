#pragma once
// The bakery repository and its two lists, each loaded while a tab shows it and dropped after.

#include <memory>
#include <vector>

#include "data/repositories/modules/bakery_repository.hpp"
#include "state/provider.hpp"

extern const state::Provider<std::shared_ptr<BakeryRepository>> bakeryRepositoryProvider;
extern const state::FutureProvider<std::vector<BakeryRecipe>> bakeryRecipesProvider;
extern const state::FutureProvider<std::vector<bakery::ProductionBatch>> bakeryBatchesProvider;
