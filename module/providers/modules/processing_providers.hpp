#pragma once
// What the processing form watches of the warehouse repository: the saved processes. Read once when first
// watched and dropped when nothing watches it; the form invalidates it after it has started a run. While it
// loads or after it failed there is no value, which the form takes as no saved processes.
//
//   const auto& processes = watch(savedProcessesProvider);  // AsyncValue<std::vector<SavedProcess>>

#include <vector>

#include "data/models/warehouse/processing_run.hpp"
#include "state/provider.hpp"

extern const state::FutureProvider<std::vector<SavedProcess>> savedProcessesProvider;
