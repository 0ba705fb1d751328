#include "screens/shared/shell_sign_out.hpp"

#include <string>

#include "data/services/offline_store_service.hpp"
#include "providers/auth_provider.hpp"
#include "screens/shared/confirm_dialog.hpp"

std::string waitingWritesAtSignOut(std::int64_t count) {
  return std::to_string(count) + (count == 1 ? " change is" : " changes are") +
         " still waiting on this device to sync. Signing out deletes " + (count == 1 ? "it" : "them") +
         ". Reconnect and let sync finish before signing out.";
}

async::Task<void> signOutToSignIn(AuthNotifier& auth, ui::BuildContext& context, async::LifetimeToken alive,
                                  std::function<ui::AppRouter*()> router) {
  const OfflineSyncSnapshot& counts = OfflineStoreService::instance().snapshot();
  if (const std::int64_t waiting = counts.pendingCount + counts.failedCount; waiting > 0) {
    std::string message = waitingWritesAtSignOut(waiting);
    const bool signOut = co_await askToConfirm(context, "sign-out-waiting", "Changes not synced", std::move(message), "Cancel",
                                               "Sign out anyway", true);
    if (!signOut || !alive) co_return;
  }
  co_await auth.logout();
  if (!alive || !router) co_return;
  ui::AppRouter* shown = router();
  if (shown && !shown->location().starts_with("/auth/")) shown->go("/auth/login");
}
