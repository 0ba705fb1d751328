#pragma once
// The read the offline prefetch makes while "construction" is switched on: the open projects, as the
// projects list first asks for them, so that the list has a saved copy before the connection goes.
// Registered with `OfflinePrefetch` at start-up.

#include <set>
#include <string>

#include "data/services/offline_prefetch.hpp"

void addConstructionPrefetchJobs(const std::set<std::string>& moduleKeys, OfflinePrefetch::Jobs& jobs);
