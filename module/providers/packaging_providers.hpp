#pragma once
// The packaging history of the current business: the saved runs (those waiting on the device first) at
// once when there are any, then the server's first page; an error only when nothing was saved. Let go
// when no screen watches it, so that every visit reads again.
//
//   const auto& runs = watch(packagingRunsProvider);

#include "data/models/warehouse/packaging_run.hpp"
#include "state/provider.hpp"

extern const state::StreamProvider<PackagingRunList> packagingRunsProvider;
