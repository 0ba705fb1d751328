#pragma once
// The sign-out a shell's button, menu entry or drawer action runs. While writes wait on the device to be
// sent (those the sync status counts), the user is asked first, since the sign-out deletes them; Cancel
// keeps everything and the session. Then the session ends (`AuthNotifier::logout`), and the sign-in page shows — unless the shell is gone or someone has gone on to another sign-in page
// (registration, say) while the sign-out finished; the session's own redirect has usually shown it already.
//
//   async::Task<void> Shell::signOut() { co_await signOutToSignIn(read(authProvider.notifier()), context(), lifetime(), router); }

#include <cstdint>
#include <functional>
#include <string>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

class AuthNotifier;

// The question's text for the writes `waiting` to be sent and those the server `refused`.
std::string waitingWritesAtSignOut(std::int64_t waiting, std::int64_t refused);

// `context` is the shell's, used for the question only; `router` is asked for the router only after the
// sign-out, and only while `alive` holds.
async::Task<void> signOutToSignIn(AuthNotifier& auth, ui::BuildContext& context, async::LifetimeToken alive,
                                  std::function<ui::AppRouter*()> router);
