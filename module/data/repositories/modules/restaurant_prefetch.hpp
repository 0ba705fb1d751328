#pragma once
// The reads the offline prefetch makes for the restaurant and bar modules, so that their answers have
// saved copies before the connection goes: for either module the open checks, the service settings, the
// modifier groups and the tables; for the restaurant the dining areas and the kitchen's tickets; for the
// bar the open tabs and the bar's tickets. Registered with `OfflinePrefetch` at start-up.

#include <set>
#include <string>

#include "data/services/offline_prefetch.hpp"

void addRestaurantPrefetchJobs(const std::set<std::string>& moduleKeys, OfflinePrefetch::Jobs& jobs);
