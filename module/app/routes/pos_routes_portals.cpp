// The customer and supplier portals (in the business shell) and the platform console (its own shell).

#include "app/routes/pos_route_table.hpp"

namespace pos_routes {

using route_params::pathNumber;
using M = ScreenModule;

namespace {

// One portal screen serves every route of its portal: it picks the section from the current path.
ScreenRequest customerPortal(const State& s) {
  // The id is worked out from the state handed in, so the route table stores this function rather
  // than a finished request.
  return screen(M::portals, "CustomerPortalScreen", {arg("customerId", PosRoutes::customerPortalId(s))});
}
ScreenRequest supplierPortal(const State& s) {
  return screen(M::portals, "SupplierPortalScreen", {arg("supplierId", PosRoutes::supplierPortalId(s))});
}

}  // namespace

void addPortalRoutes(RouteTable& table) {
  table.page(23, "/customer-portal", "customer-portal", customerPortal);
  int no = 24;
  // Numbers follow the order of the list: purchases takes 24 and profile takes 28. Inserting or
  // moving a section renumbers those after it, and a sixth one would take 29, which addCustomers
  // gives to customer-create.
  for (const char* section : {"purchases", "invoices", "quotations", "loyalty", "profile"}) {
    table.page(no++, "/customer-portal/" + std::string(section), "customer-portal-" + std::string(section), customerPortal);
  }
  table.page(88, "/supplier-portal", "supplier-portal", supplierPortal);
  table.page(89, "/supplier-portal/orders", "supplier-portal-orders", supplierPortal);
  table.page(90, "/supplier-portal/rfqs", "supplier-portal-rfqs", supplierPortal);
  table.page(91, "/supplier-portal/rfqs/:rfqId", "supplier-portal-rfq-detail", [](const State& s) {
    const auto id = pathNumber(s, "rfqId");
    // A request id that does not read, as in /supplier-portal/rfqs/abc, shows the portal screen
    // instead of a detail page without a record.
    return id ? screen(M::portals, "SupplierRfqDetailScreen", {arg("rfqId", *id)}) : supplierPortal(s);
  });
  no = 92;
  // Here catalog takes 92 and profile 95, again by position in the list.
  for (const char* section : {"catalog", "invoices", "performance", "profile"}) {
    table.page(no++, "/supplier-portal/" + std::string(section), "supplier-portal-" + std::string(section), supplierPortal);
  }
}

// Route numbers start again at 1 here, so they overlap those of addWorkspaceRoutes.
void addPlatformRoutes(RouteTable& table) {
  // Both helpers are factories: management("tenants") yields the description of one page, with
  // "tenants" passed as the screen's page argument. Several paths can so share one screen and
  // differ only in that value.
  auto management = byArgument<const char*>(M::platform, "PlatformManagementScreen", "page");
  auto activity = byArgument<const char*>(M::platform, "PlatformActivityScreen", "mode");
  table.page(1, "/system/platform", "platform-management", management("overview"));
  table.page(2, "/system/platform/tenants", "platform-tenants", management("tenants"));
  table.page(3, "/system/platform/tenants/:tenantId", "platform-tenant-details", [](const State& s) {
    // The tenant id is passed on as the path gives it, without the pathNumber check and fallback
    // used for request ids.
    return screen(M::platform, "PlatformTenantDetailScreen", {arg("tenantId", s.param("tenantId"))});
  });
  table.page(4, "/system/platform/users", "platform-users", management("users"));
  table.page(5, "/system/platform/payment-methods", "platform-payment-methods",
             screen(M::platform, "PlatformPaymentMethodsScreen"));
  // The path ending in /new also fits the :methodId pattern of the next route, so the literal
  // route is added first.
  table.page(6, "/system/platform/payment-methods/new", "platform-payment-method-new",
             newRecordForm(M::platform, "PlatformPaymentMethodScreen", "methodId"));
  // An identifier that does not read opens the form for a new method.
  table.page(7, "/system/platform/payment-methods/:methodId", "platform-payment-method-details", [](const State& s) {
    return screen(M::platform, "PlatformPaymentMethodScreen", {arg("methodId", pathNumber(s, "methodId"))});
  });
  table.page(8, "/system/platform/announcements", "", activity("announcements"));
  // The mode need not match the path: analytics opens the mode "insights".
  table.page(9, "/system/platform/analytics", "", activity("insights"));
  table.page(10, "/system/platform/audit", "", activity("audit"));
  table.page(11, "/system/platform/notifications", "platform-notifications",
             screen(M::platform, "PlatformNotificationsScreen"));
  table.page(12, "/system/platform/follow-ups", "platform-follow-ups", screen(M::platform, "PlatformFollowUpsScreen"));
  table.page(13, "/system/platform/merchant-payments", "platform-merchant-payments",
             screen(M::platform, "PlatformMerchantPaymentsScreen"));
  table.page(14, "/system/platform/more", "platform-more", screen(M::platform, "PlatformMoreScreen"));
}

}  // namespace pos_routes
