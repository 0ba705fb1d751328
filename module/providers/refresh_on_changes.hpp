#pragma once
// Reloads a provider after change notices of the entity types it shows.
//
//   inline const state::FutureProvider lowStockReportProvider{[](state::Ref ref) -> async::Task<Lines> {
//     ref.watch(tenantEpochProvider);
//     refreshOnChanges(ref, "stock product warehouse stock_movement");
//     ...
//   }};

#include <string>

#include "state/provider.hpp"

// From this build on, the first notice of one of the blank-separated `types` (or of "*") starts a
// 400-millisecond window; notices within it are merged, and at its end the provider is invalidated once.
// The listening ends when the provider rebuilds or is disposed.
void refreshOnChanges(const state::Ref& ref, std::string types);
