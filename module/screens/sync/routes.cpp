// The sync issues page.

#include "screens/shared/route_table.hpp"
#include "screens/sync/sync_issues_screen.hpp"

namespace pos_routes {

// Puts the sync issues page at /sync-issues under the business shell, drawn by SyncIssuesScreen of
// the sync module.
const RouteRegistration kSyncRoutes{RouteShell::business, [](RouteTable& table) {
  table.page(101, "/sync-issues", "sync-issues", screen<SyncIssuesScreen>(ScreenModule::sync));
}};

}  // namespace pos_routes
