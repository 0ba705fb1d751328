/*
 * Defines the display's station choice, its tickets and the station list. Control runs from the
 * filter to the tickets: setting a mode's station runs that mode's ticket read again with the new
 * id, while the other mode keeps its own.
 */
#include "providers/modules/kitchen_display_providers.hpp"

#include "providers/auth_provider.hpp"
#include "providers/modules/restaurant_providers.hpp"
#include "providers/refresh_on_changes.hpp"

const state::StateProviderFamily<std::optional<std::int64_t>, bool> _stationFilterProvider{
    [](state::Ref& ref, bool) {
      // Station ids belong to one business, so a switch must drop the choice or the next tickets
      // would be asked for with a foreign id.
      ref.watch(tenantEpochProvider);
      return std::optional<std::int64_t>();
    },
    {.name = "kitchenStationFilter"}};

const state::FutureProviderFamily<std::vector<nlohmann::json>, bool> _ticketsProvider{
    [](state::Ref ref, bool isBar) -> async::Task<std::vector<nlohmann::json>> {
      const std::optional<std::int64_t> station = ref.watch(_stationFilterProvider(isBar));
      // A business switch reloads even when the station stays "all".
      ref.watch(tenantEpochProvider);
      refreshOnChanges(ref, "kitchen_order");
      // Read, not watched: a repository made anew does not by itself reload the tickets.
      auto repository = ref.read(restaurantServiceRepositoryProvider);
      co_return co_await repository->kitchenTickets(isBar ? "bar" : "kitchen", station);
    },
    {.name = "kitchenTickets", .autoDispose = true}};

const state::FutureProvider<std::vector<KitchenStationInfo>> kitchenStationsProvider{
    [](state::Ref ref) -> async::Task<std::vector<KitchenStationInfo>> {
      auto repository = ref.watch(restaurantServiceRepositoryProvider);
      co_return co_await repository->stations();
    },
    {.name = "kitchenStations", .autoDispose = true}};
