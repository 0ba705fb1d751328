#include "screens/shared/shell_sign_out.hpp"

#include <string>

#include "providers/auth_provider.hpp"

async::Task<void> signOutToSignIn(AuthNotifier& auth, async::LifetimeToken alive, std::function<ui::AppRouter*()> router) {
  co_await auth.logout();
  if (!alive || !router) co_return;
  ui::AppRouter* shown = router();
  if (shown && !shown->location().starts_with("/auth/")) shown->go("/auth/login");
}
