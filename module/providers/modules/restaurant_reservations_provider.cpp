#include "providers/modules/restaurant_reservations_provider.hpp"

#include "providers/auth_provider.hpp"
#include "providers/modules/restaurant_providers.hpp"

const state::FutureProvider<std::vector<TableReservation>> restaurantReservationsProvider{
    [](state::Ref ref) -> async::Task<std::vector<TableReservation>> {
      ref.watch(tenantEpochProvider);
      auto repository = ref.read(restaurantRepositoryProvider);
      co_return co_await repository->getReservations();
    },
    {.name = "restaurantReservations"}};
