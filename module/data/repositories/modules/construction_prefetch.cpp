/*
 * Registers, while the program starts, a job builder that reads the projects once so that a saved
 * copy exists.
 */
#include "data/repositories/modules/construction_prefetch.hpp"

#include <memory>

#include "data/repositories/modules/construction_repository.hpp"

void addConstructionPrefetchJobs(const std::set<std::string>& moduleKeys, OfflinePrefetch::Jobs& jobs) {
  if (!moduleKeys.contains("construction")) return;
  auto construction = std::make_shared<ConstructionRepository>();
  // The job shares ownership of the repository, which therefore outlives this function.
  jobs.push_back([construction]() -> async::Task<void> { co_await construction->projects(); });
}

namespace {

// The variable exists for its initialiser, which does the registering.
const bool kConstructionPrefetchRegistered = [] {
  OfflinePrefetch::instance().registerJobs(addConstructionPrefetchJobs);
  return true;
}();

}  // namespace
