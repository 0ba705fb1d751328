/*
 * Adds the hotel's reads to the offline prefetch as coroutine jobs, provided the module keys
 * contain "hospitality"; static initialisation hands the function to `OfflinePrefetch`.
 */
#include "data/repositories/modules/hospitality_prefetch.hpp"

#include <memory>
#include <set>
#include <string>

#include "data/repositories/modules/hospitality_repository.hpp"

void addHospitalityPrefetchJobs(const std::set<std::string>& moduleKeys, OfflinePrefetch::Jobs& jobs) {
  if (!moduleKeys.contains("hospitality")) return;
  // Each job holds this pointer, so the repository lives until the last job is gone. Captures live
  // in the closure, which must outlive its coroutine.
  auto hotel = std::make_shared<HospitalityRepository>();
  jobs.push_back([hotel]() -> async::Task<void> { co_await hotel->overview(); });
  for (const char* view : {"arrivals", "departures", "in_house"}) {
    jobs.push_back([hotel, view]() -> async::Task<void> { co_await hotel->stays(view); });
  }
  jobs.push_back([hotel]() -> async::Task<void> { co_await hotel->rooms(); });
  jobs.push_back([hotel]() -> async::Task<void> { co_await hotel->roomTypes(); });
  jobs.push_back([hotel]() -> async::Task<void> { co_await hotel->floors(); });
}

namespace {

const bool kHospitalityPrefetchRegistered = [] {
  OfflinePrefetch::instance().registerJobs(addHospitalityPrefetchJobs);
  return true;
}();

}  // namespace
