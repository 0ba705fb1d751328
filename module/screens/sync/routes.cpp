// The sync issues page.

#include "screens/shared/route_table.hpp"
#include "screens/sync/sync_issues_screen.hpp"

namespace pos_routes {

namespace {

void addSyncRoutes(RouteTable& table) {
  table.page(101, "/sync-issues", "sync-issues", screen<SyncIssuesScreen>(ScreenModule::sync));
}

const RouteRegistration kSyncRoutes{RouteShell::business, addSyncRoutes};

}  // namespace

}  // namespace pos_routes
