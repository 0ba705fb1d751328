#pragma once
// The reads the offline prefetch makes while "manufacturing" is switched on: the open work orders, the
// factory's dashboard figures and the workers, so that the factory pages have saved copies before the
// connection goes. Registered with `OfflinePrefetch` at start-up.

#include <set>
#include <string>

#include "data/services/offline_prefetch.hpp"

void addManufacturingPrefetchJobs(const std::set<std::string>& moduleKeys, OfflinePrefetch::Jobs& jobs);
