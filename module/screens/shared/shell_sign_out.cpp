/*
 * Puts a question before a sign-out that would lose unsent writes, then ends the session and moves
 * to sign-in if that is still needed. The waiting and refused counts decide whether to ask at all,
 * and their split picks the wording. Each wait may outlive the shell, so `alive` is tested again
 * after it.
 */
#include "screens/shared/shell_sign_out.hpp"

#include <string>

#include "data/services/offline_store_service.hpp"
#include "providers/auth_provider.hpp"
#include "screens/shared/confirm_dialog.hpp"

// Expects at least one write in total, which the caller checks. With 2 waiting and 1 refused,
// `count` is 3, so the text reads "1 change the server refused and 2 changes waiting to sync are
// still on this device", ending in "them" and "the refused one".
std::string waitingWritesAtSignOut(std::int64_t waiting, std::int64_t refused) {
  const std::int64_t count = waiting + refused;
  const std::string them = count == 1 ? "it" : "them";
  if (refused == 0) {
    return std::to_string(count) + (count == 1 ? " change is" : " changes are") + " still waiting on this device to sync. Signing out deletes " +
           them + ". Reconnect and let sync finish before signing out.";
  }
  // A refused write is not sent again by itself: waiting for the sync does not settle it.
  std::string what = std::to_string(refused) + (refused == 1 ? " change" : " changes") + " the server refused";
  if (waiting > 0) what += " and " + std::to_string(waiting) + (waiting == 1 ? " change" : " changes") + " waiting to sync";
  return what + (count == 1 ? " is" : " are") + " still on this device. Signing out deletes " + them +
         ". Retry or discard the refused " + (refused == 1 ? "one" : "ones") + " in Sync issues before signing out.";
}

async::Task<void> signOutToSignIn(AuthNotifier& auth, ui::BuildContext& context, async::LifetimeToken alive,
                                  std::function<ui::AppRouter*()> router) {
  const OfflineSyncSnapshot& counts = OfflineStoreService::instance().snapshot();
  if (counts.pendingCount + counts.failedCount > 0) {
    std::string message = waitingWritesAtSignOut(counts.pendingCount, counts.failedCount);
    const bool signOut = co_await askToConfirm(context, "sign-out-waiting", "Changes not synced", std::move(message), "Cancel",
                                               "Sign out anyway", true);
    if (!signOut || !alive) co_return;
  }
  co_await auth.logout();
  if (!alive || !router) co_return;
  ui::AppRouter* shown = router();
  if (shown && !shown->location().starts_with("/auth/")) shown->go("/auth/login");
}
