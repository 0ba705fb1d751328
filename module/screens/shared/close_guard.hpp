#pragma once
// What must hold before a cash session is closed: no sale or drawer entry of the session still waiting
// in, or refused by, the offline queues (`pendingSyncBlocker`), and the cashier's word about carts still
// parked on the session (`confirmHeldCartsBeforeClose`).

#include <cstdint>
#include <optional>
#include <string>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "state/container.hpp"
#include "ui/ui.hpp"

// A message when the session must not be closed yet, none otherwise. Waiting entries get one push first.
async::Task<std::optional<std::string>> pendingSyncBlocker(std::int64_t sessionId);

// The dialog text for `count` held carts.
std::string heldCartsWarning(std::size_t count);

// Reloads the session's held carts; with none, true. Otherwise asks "Held orders still parked" and gives
// true only for "Close anyway". `alive` is the calling screen's lifetime: once it ended, no dialog is
// shown and the answer is true (the screen stops by itself).
async::Task<bool> confirmHeldCartsBeforeClose(ui::BuildContext& context, state::Container& providers,
                                              std::int64_t sessionId, async::LifetimeToken alive);
