#pragma once
// The current business's table bookings, in the server's order: loaded again after a business switch
// (the tenant epoch) and whenever invalidated, and kept while no screen watches them.
//
//   const auto& bookings = watch(restaurantReservationsProvider);

#include <vector>

#include "data/models/restaurant/table_reservation.hpp"
#include "state/provider.hpp"

extern const state::FutureProvider<std::vector<TableReservation>> restaurantReservationsProvider;
