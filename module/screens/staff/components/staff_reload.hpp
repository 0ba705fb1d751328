#pragma once
// Marks one value of a staff page for reload and waits for its next result, for a pull-down or a refresh
// action that ends when the reload has; a failure is left for the tab to show.
//
//   return staffValueReloaded(*providers, leaveRequestsProvider);

#include <exception>
#include <memory>

#include "async/task.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "state/container.hpp"
#include "ui/consumer_view.hpp"

// The provider container of a staff page, held by a write that may be answered after the page was left, so
// that the lists it changed are still read again then; none when the container is not shared (it then
// outlives its pages).
inline std::shared_ptr<state::Container> staffContainerOwner(ui::BuildContext& context) {
  const auto* scope = context.find<ui::ProviderContainerRef>();
  return scope ? scope->owner : nullptr;
}

// `provider` is taken by value: a family's member (`leaveBalancesProvider(id)`) is a temporary.
template <typename P>
async::Task<void> staffValueReloaded(state::Container& providers, P provider) {
  providers.invalidate(provider);
  // The tab shows the failure.
  co_await nextValueOf(providers, provider);
}
