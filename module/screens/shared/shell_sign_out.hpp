#pragma once
// The sign-out a shell's button, menu entry or drawer action runs: the session ends (`AuthNotifier::logout`),
// then the sign-in page shows — unless the shell is gone or someone has gone on to another sign-in page
// (registration, say) while the sign-out finished; the session's own redirect has usually shown it already.
//
//   async::Task<void> Shell::signOut() { co_await signOutToSignIn(read(authProvider.notifier()), lifetime(), router); }

#include <functional>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "ui/router_view.hpp"

class AuthNotifier;

// `router` is asked for the router only after the sign-out, and only while `alive` holds.
async::Task<void> signOutToSignIn(AuthNotifier& auth, async::LifetimeToken alive, std::function<ui::AppRouter*()> router);
