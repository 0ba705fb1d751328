// The system overview, access control and audit, and the notifications.

#include "screens/platform/platform_activity_screen.hpp"
#include "screens/shared/route_table.hpp"
#include "screens/system/access_control_screen.hpp"
#include "screens/system/audit_logs_screen.hpp"
#include "screens/system/low_stock_alerts_screen.hpp"
#include "screens/system/notification_preferences_screen.hpp"
#include "screens/system/notifications_list_screen.hpp"
#include "screens/system/system_overview_screen.hpp"

namespace pos_routes {

namespace {

// Four of these paths lead to one screen and differ only in the tab they pass, so a change to the
// tab order of access control has to be carried over to the numbers here.
void addSystemRoutes(RouteTable& table) {
  // Gives back a function that holds its own copy of the tab number, so it still works when it is
  // called after this function has returned. For example access(2) describes the access control
  // screen with tab 2, whatever the state.
  auto access = [](int tab) -> Describe {
    return [tab](const State&) { return screen<AccessControlScreen>(M::accessControl, {arg("tab", tab)}); };
  };
  table.page(58, "/system/overview", "system-overview", screen<SystemOverviewScreen>(M::settings));
  table.page(59, "/system/access-control", "system-access-control", access(0));
  table.page(60, "/system/users", "system-users", access(1));
  table.page(61, "/system/groups", "system-groups", access(2));
  table.page(62, "/system/permissions", "system-permissions", access(3));
  table.page(63, "/system/audit", "system-audit", screen<AuditLogsScreen>(M::accessControl));
  // A staff member is added by inviting a user in access control.
  table.page(118, "/staff/create", "staff-create", [](const State&) {
    // The same tab number as "/system/users", so both paths open access control at the same place.
    return screen<AccessControlScreen>(M::accessControl, {arg("tab", 1)});
  });
}

void addNotificationsAndWorkflowsRoutes(RouteTable& table) {
  // The announcements stack on the notifications list: back from them returns to the list.
  table.add(142, Route{.path = "/notifications/all",
                       .name = "notifications",
                       .builder = table.builderFor("notifications", [](const State&) {
                         return screen<NotificationsListScreen>(M::accessControl);
                       }),
                       .routes = {Route{.path = "announcements",
                                        .builder = table.builderFor("/notifications/all/announcements", [](const State&) {
                                          // The child path has no leading slash: "announcements"
                                          // under "/notifications/all" gives the full path that is
                                          // passed to builderFor, so the two texts must change
                                          // together.
                                          return screen<PlatformActivityScreen>(M::platform, {arg("mode", "businessAnnouncements")});
                                        })}}});
  table.page(143, "/notifications/preferences", "notification-preferences",
             screen<NotificationPreferencesScreen>(M::accessControl));
  table.page(144, "/notifications/low-stock", "notification-low-stock", screen<LowStockAlertsScreen>(M::accessControl));
}

// Being constants at namespace scope, these two are constructed during static initialization, in
// the order written, and hand their functions over for the business shell.
const RouteRegistration kSystemRoutes{RouteShell::business, addSystemRoutes};
const RouteRegistration kNotificationsAndWorkflowsRoutes{RouteShell::business, addNotificationsAndWorkflowsRoutes};

}  // namespace

}  // namespace pos_routes
