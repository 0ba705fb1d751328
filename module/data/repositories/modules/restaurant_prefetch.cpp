/*
 * Adds the reads that fill the offline data for the restaurant and bar modules, and registers that
 * function with the prefetcher during static initialisation. Either module brings in the shared
 * reads, then each adds its own, and with neither key present no repository is created.
 */
#include "data/repositories/modules/restaurant_prefetch.hpp"

#include <memory>

#include "data/repositories/modules/restaurant_repository.hpp"
#include "data/repositories/modules/restaurant_service_repository.hpp"

void addRestaurantPrefetchJobs(const std::set<std::string>& moduleKeys, OfflinePrefetch::Jobs& jobs) {
  const bool restaurant = moduleKeys.contains("restaurant");
  const bool bar = moduleKeys.contains("bar");
  if (!restaurant && !bar) return;
  // The jobs share ownership of these repositories, which therefore outlive this function. Each
  // job's captures live in the job object, so it must stay alive until its task finishes.
  auto service = std::make_shared<RestaurantServiceRepository>();
  auto floor = std::make_shared<RestaurantRepository>();
  jobs.push_back([service]() -> async::Task<void> { co_await service->openChecks(); });
  jobs.push_back([service]() -> async::Task<void> { co_await service->settings(); });
  jobs.push_back([service]() -> async::Task<void> { co_await service->modifierGroups(); });
  jobs.push_back([floor]() -> async::Task<void> { co_await floor->getTables(); });
  if (restaurant) {
    jobs.push_back([service]() -> async::Task<void> { co_await service->diningAreas(); });
    jobs.push_back([service]() -> async::Task<void> { co_await service->kitchenTickets("kitchen"); });
  }
  if (bar) {
    jobs.push_back([service]() -> async::Task<void> { co_await service->openChecks("tab"); });
    jobs.push_back([service]() -> async::Task<void> { co_await service->kitchenTickets("bar"); });
  }
}

namespace {

// The constant exists only so that its initialiser makes the registration call.
const bool kRestaurantPrefetchRegistered = [] {
  OfflinePrefetch::instance().registerJobs(addRestaurantPrefetchJobs);
  return true;
}();

}  // namespace
