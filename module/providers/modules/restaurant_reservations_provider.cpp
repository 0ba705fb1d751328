/*
 * Loads the bookings through the restaurant repository's `getReservations`, naming no change type,
 * unlike the kitchen orders' read.
 */
#include "providers/modules/restaurant_reservations_provider.hpp"

#include "providers/auth_provider.hpp"
#include "providers/modules/restaurant_providers.hpp"
#include "providers/tenant_read.hpp"

decltype(restaurantReservationsProvider) restaurantReservationsProvider =
    tenantRead<restaurantRepositoryProvider, &RestaurantRepository::getReservations>(
        {.name = "restaurantReservations"});
