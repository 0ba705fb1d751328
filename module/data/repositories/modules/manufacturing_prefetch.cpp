/*
 * Ties the factory reads to the offline prefetch: a static initialiser hands over the function
 * below, which adds its jobs only when the module key is present.
 */
#include "data/repositories/modules/manufacturing_prefetch.hpp"

#include <memory>

#include "data/repositories/modules/manufacturing_repository.hpp"

void addManufacturingPrefetchJobs(const std::set<std::string>& moduleKeys, OfflinePrefetch::Jobs& jobs) {
  if (!moduleKeys.contains("manufacturing")) return;
  // The jobs outlast this call, so they share ownership of one repository.
  auto factory = std::make_shared<ManufacturingRepository>();
  jobs.push_back([factory]() -> async::Task<void> { co_await factory->workOrders(); });
  jobs.push_back([factory]() -> async::Task<void> { co_await factory->overview(); });
  jobs.push_back([factory]() -> async::Task<void> { co_await factory->workers(); });
}

namespace {

const bool kManufacturingPrefetchRegistered = [] {
  OfflinePrefetch::instance().registerJobs(addManufacturingPrefetchJobs);
  return true;
}();

}  // namespace
