#pragma once
// Marks one value of a staff page for reload and waits for its next result, for a pull-down or a refresh
// action that ends when the reload has; a failure is left for the tab to show.
//
//   return staffValueReloaded(*providers, leaveRequestsProvider);

#include <exception>

#include "async/task.hpp"
#include "state/container.hpp"

// `provider` is taken by value: a family's member (`leaveBalancesProvider(id)`) is a temporary.
template <typename P>
async::Task<void> staffValueReloaded(state::Container& providers, P provider) {
  providers.invalidate(provider);
  auto next = providers.read(provider.future());
  try {
    co_await std::move(next);
  } catch (const std::exception&) {
    // The tab shows the failure.
  }
}
