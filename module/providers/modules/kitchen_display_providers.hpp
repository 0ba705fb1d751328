#pragma once
// What the kitchen display watches: the open tickets of the kitchen or the bar (`_ticketsProvider`, one
// per mode, keyed by the bar flag), the station each mode shows (`_stationFilterProvider`), and the
// business's stations (`kitchenStationsProvider`).
//
// The tickets load again on a business switch, when the mode's station changes, after "kitchen_order"
// change notices and when invalidated; they go when nothing watches them. The station chosen stays while
// the display is closed and goes back to all stations on a business switch or sign-out. The stations load
// again whenever the service repository is made anew (a business switch, an outbox sync) and when
// invalidated.
//
//   const auto& tickets = watch(_ticketsProvider(isBar));
//   read(_stationFilterProvider(isBar).notifier()).setState(stationId);

#include <cstdint>
#include <optional>
#include <vector>

#include "core/utils/json.hpp"
#include "data/models/restaurant/kitchen_station.hpp"
#include "state/provider.hpp"

// Keyed by the bar flag: the selected station's id, none for all stations.
extern const state::StateProviderFamily<std::optional<std::int64_t>, bool> _stationFilterProvider;
// Keyed by the bar flag: the tickets of the "bar" or the "kitchen" area at the selected station.
extern const state::FutureProviderFamily<std::vector<nlohmann::json>, bool> _ticketsProvider;
extern const state::FutureProvider<std::vector<KitchenStationInfo>> kitchenStationsProvider;
