#pragma once
// The reads the offline prefetch makes for the hotel while "hospitality" is switched on, so that the front
// desk has saved copies before the connection goes, as separate jobs in this order: the overview, the
// "arrivals", "departures" and "in_house" stays, the rooms, the room types and the floors. The jobs share one
// repository of their own. Registered with `OfflinePrefetch` at start-up.

#include <set>
#include <string>

#include "data/services/offline_prefetch.hpp"

void addHospitalityPrefetchJobs(const std::set<std::string>& moduleKeys, OfflinePrefetch::Jobs& jobs);
