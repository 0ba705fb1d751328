#pragma once
// What the processing pages watch of the warehouse repository.
//
// The saved processes: read once when first watched and dropped when nothing watches it; the form
// invalidates it after it has started a run. While it loads or after it failed there is no value, which the
// form takes as no saved processes.
//
// The runs: the offline copy first when it holds any run, then the server's list; the server's failure
// ends the provider in that error only when the copy held none. Dropped when nothing watches it, so every
// visit reads again; a page reloads it by invalidating it.
//
//   const auto& processes = watch(savedProcessesProvider);  // AsyncValue<std::vector<SavedProcess>>
//   const auto& runs = watch(processingRunsProvider);       // AsyncValue<std::vector<ProcessingRun>>

#include <vector>

#include "data/models/warehouse/processing_run.hpp"
#include "state/provider.hpp"

extern const state::FutureProvider<std::vector<SavedProcess>> savedProcessesProvider;
extern const state::StreamProvider<std::vector<ProcessingRun>> processingRunsProvider;
