#pragma once
// The production repository and what the menu screens, the editors and the till watch of it: the recipes
// (menu summaries and full records), one recipe, a recipe's batches, the mains and the dish availability.
//
// All but the repository and the mains rebuild on every business switch and sign-out. The menu list, a
// recipe's details and the mains drop themselves when nothing watches them. The dish availability reloads
// itself 45 seconds after each load began and is an empty map whenever its load fails; nothing else
// invalidates it. The writing screens invalidate what a write changed.
//
//   const auto& dishes = watch(dishAvailabilityProvider);   // AsyncValue<DishAvailabilityMap>
//   auto production = read(productionRepositoryProvider);  // to write

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "data/models/production/production_records.hpp"
#include "data/repositories/modules/production_repository.hpp"
#include "state/provider.hpp"

using DishAvailabilityMap = std::map<std::int64_t, DishAvailability>;

inline constexpr std::chrono::seconds kDishAvailabilityRefresh{45};

// Made once, on first use, and kept.
extern const state::Provider<std::shared_ptr<ProductionRepository>> productionRepositoryProvider;

extern const state::FutureProvider<std::vector<Recipe>> menuRecipesProvider;
extern const state::FutureProvider<std::vector<Recipe>> recipesProvider;
// Keyed by the recipe's id.
extern const state::FutureProviderFamily<Recipe, std::int64_t> recipeDetailsProvider;
// Keyed by the recipe's id.
extern const state::FutureProviderFamily<std::vector<ProductionBatch>, std::int64_t> recipeBatchesProvider;
// By product id; a later record of the same product replaces an earlier one.
extern const state::FutureProvider<DishAvailabilityMap> dishAvailabilityProvider;
extern const state::FutureProvider<std::vector<MainMeal>> mainsProvider;
