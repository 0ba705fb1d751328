// The platform console, in a shell of its own: its routes are numbered apart from the workspace's.

#include "screens/platform/platform_activity_screen.hpp"
#include "screens/platform/platform_follow_ups_screen.hpp"
#include "screens/platform/platform_management_screen.hpp"
#include "screens/platform/platform_merchant_payments_screen.hpp"
#include "screens/platform/platform_more_screen.hpp"
#include "screens/platform/platform_notifications_screen.hpp"
#include "screens/platform/platform_payment_methods_screen.hpp"
#include "screens/platform/platform_tenant_detail_screen.hpp"
#include "screens/shared/route_table.hpp"

namespace pos_routes {

namespace {

// Management and activity are each called with one value to make a page, so several paths open the
// same screen and differ only in the "page" or "mode" argument. The numbers 1 to 14 are written by
// hand and do not repeat; a new route needs one not used here.
void addPlatformRoutes(RouteTable& table) {
  auto management = byArgument<const char*>(M::platform, screenName<PlatformManagementScreen>(), "page");
  auto activity = byArgument<const char*>(M::platform, screenName<PlatformActivityScreen>(), "mode");
  table.page(1, "/system/platform", "platform-management", management("overview"));
  table.page(2, "/system/platform/tenants", "platform-tenants", management("tenants"));
  // The tenant's id goes to the screen as the text found in the path, whereas the payment method's
  // id below is read as a number first.
  table.page(3, "/system/platform/tenants/:tenantId", "platform-tenant-details", [](const State& s) {
    return screen(M::platform, screenName<PlatformTenantDetailScreen>(), {arg("tenantId", s.param("tenantId"))});
  });
  table.page(4, "/system/platform/users", "platform-users", management("users"));
  table.page(5, "/system/platform/payment-methods", "platform-payment-methods",
             screen<PlatformPaymentMethodsScreen>(M::platform));
  // "new" would also fit the ":methodId" pattern of the next route, so the form for a new method
  // has this literal path of its own.
  table.page(6, "/system/platform/payment-methods/new", "platform-payment-method-new",
             newRecordForm(M::platform, screenName<PlatformPaymentMethodScreen>(), "methodId"));
  // An identifier that does not read opens the form for a new method.
  table.page(7, "/system/platform/payment-methods/:methodId", "platform-payment-method-details", [](const State& s) {
    return screen(M::platform, screenName<PlatformPaymentMethodScreen>(), {arg("methodId", pathNumber(s, "methodId"))});
  });
  // These three paths share one screen; the analytics path passes the mode "insights", not its own
  // last word.
  table.page(8, "/system/platform/announcements", "", activity("announcements"));
  table.page(9, "/system/platform/analytics", "", activity("insights"));
  table.page(10, "/system/platform/audit", "", activity("audit"));
  table.page(11, "/system/platform/notifications", "platform-notifications",
             screen<PlatformNotificationsScreen>(M::platform));
  table.page(12, "/system/platform/follow-ups", "platform-follow-ups", screen<PlatformFollowUpsScreen>(M::platform));
  table.page(13, "/system/platform/merchant-payments", "platform-merchant-payments",
             screen<PlatformMerchantPaymentsScreen>(M::platform));
  table.page(14, "/system/platform/more", "platform-more", screen<PlatformMoreScreen>(M::platform));
}

// Nothing calls addPlatformRoutes by name: constructing this constant hands the function over
// together with the platform shell its numbers belong to.
const RouteRegistration kPlatformRoutes{RouteShell::platform, addPlatformRoutes};

}  // namespace

}  // namespace pos_routes
