#pragma once
// The restaurant's repositories and what the front of house watches of checks, tabs and the bar.
//
// The service repository (with its ticket cache) is made anew for a new business, after a sign-out and
// after every outbox sync; every provider below watches it and so loads again then. The open checks and
// tabs also load again after a burst of "service_check" change notices. The futures drop themselves when
// nothing watches them.
//
//   const auto& checks = watch(openTabsProvider);
//   auto service = read(restaurantServiceRepositoryProvider);  // to write

#include <cstdint>
#include <memory>
#include <vector>

#include "data/models/restaurant/service_check.hpp"
#include "data/repositories/modules/restaurant_repository.hpp"
#include "data/repositories/modules/restaurant_service_repository.hpp"
#include "state/provider.hpp"

// Made once, on first use, and kept.
extern const state::Provider<std::shared_ptr<RestaurantRepository>> restaurantRepositoryProvider;
extern const state::Provider<std::shared_ptr<RestaurantServiceRepository>> restaurantServiceRepositoryProvider;

// Keyed by the check's id.
extern const state::FutureProviderFamily<ServiceCheck, std::int64_t> serviceCheckProvider;
extern const state::FutureProvider<std::vector<ServiceCheck>> openChecksProvider;
extern const state::FutureProvider<std::vector<ServiceCheck>> openTabsProvider;
extern const state::FutureProvider<BarSummary> barSummaryProvider;
// The restaurant's service settings, read once per repository (so again after a business switch or a
// replayed outbox) and when invalidated; kept while nothing watches them.
extern const state::FutureProvider<ServiceSettings> serviceSettingsProvider;
