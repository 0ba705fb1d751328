#pragma once
// What the restaurant and bar set-up lists watch: the dining areas and the modifier groups, in the server's
// order. Both load again whenever the service repository is made anew and when invalidated, and go when
// nothing watches them.
//
//   const auto& areas = watch(diningAreasProvider);

#include <vector>

#include "data/models/restaurant/named_place.hpp"
#include "data/models/restaurant/service_check.hpp"
#include "state/provider.hpp"

extern const state::FutureProvider<std::vector<NamedPlace>> diningAreasProvider;
extern const state::FutureProvider<std::vector<ModifierGroupInfo>> modifierGroupsProvider;
