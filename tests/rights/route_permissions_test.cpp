/*
 * Pins which paths open for which permission codenames, as tables of path, granted codenames and
 * expected answer. `expectRoutes` builds a user from each row and asks `hasPermissionForRoute` on
 * behalf of one staff business, optionally with a set of active module keys. The last tests
 * replace that user with a business superuser and with none at all. Order matters in the rules
 * under test: an earlier, narrower row hides a later, wider one.
 */
#include "data/models/navigation/route_permissions.hpp"

#include <gtest/gtest.h>

#include "rights_fixtures.hpp"

namespace {

using namespace rights_test;
using route_permissions::canAccessVertical;
using route_permissions::hasPermissionForRoute;

// `granted` only refers to its codenames, so a case must be used within the call that spells it
// out, not stored for later.
struct RouteCase {
  const char* path;
  std::initializer_list<std::string_view> granted;
  bool opens;
};

// Leaving out `modules` means no key set is known, which is not the same as passing an empty one.
void expectRoutes(std::initializer_list<RouteCase> cases, const Keys& modules = std::nullopt) {
  const Tenant tenant = staffBusiness();
  for (const auto& c : cases) {
    const User user = userWith(c.granted);
    // The message names only the first codename of a row, so look at the table when a row grants
    // two.
    EXPECT_EQ(hasPermissionForRoute(c.path, &tenant, &user, modules), c.opens)
        << c.path << " with " << (c.granted.size() ? *c.granted.begin() : "no codename");
  }
}

TEST(RoutePermissions, TheFirstMatchingRowDecides) {
  // The narrower path decides alone: `view_businessdocument` opens the document list but not the
  // designer, which has its own codename. Likewise the low-stock page needs a right although the
  // plain notifications page is open. A codename that sounds right may still be refused, as
  // `manage_settings` is for the settings.
  expectRoutes({
      {"/pos/reports/daily", {"view_possession"}, true},
      {"/pos/reports/daily", {"view_reports"}, false},  // row 13, never row 14
      {"/reports/sales", {"view_reports"}, true},
      {"/documents/designer", {"change_tenantbranding"}, true},
      {"/documents/designer", {"view_businessdocument"}, false},
      {"/documents/list", {"view_businessdocument"}, true},
      {"/notifications/low-stock", {}, false},
      {"/notifications/low-stock", {"view_lowstockalert"}, true},
      {"/notifications/low-stock", {"manage_stock"}, true},
      {"/notifications", {}, true},
      {"/system/audit", {"view_auditlog"}, false},  // business superuser only
      {"/system/platform", {"view_auditlog"}, true},
      {"/system/platform/tenants", {}, false},
      {"/admin/users", {"manage_admin"}, false},
      {"/admin/other", {"manage_admin"}, true},
      {"/settings/general", {"manage_settings"}, false},
  });
}

TEST(RoutePermissions, PointOfSaleRows) {
  // `/pos/session` itself is open while the pages below it that have a row are not. Rights don't
  // carry over between those pages either: `open_session` doesn't allow closing, which takes
  // `change_possession`.
  expectRoutes({
      {"/pos/dashboard", {"view_pos_dashboard"}, true},
      {"/pos/dashboard/x", {}, true},  // only the exact path is tested
      {"/pos/setup", {"manage_settings"}, false},
      {"/pos/terminal", {"edit_order"}, true},
      {"/pos/checkout", {"view_possession"}, false},
      {"/pos/session/open", {"add_possession"}, true},
      {"/pos/session/close", {"open_session"}, false},
      {"/pos/session/close", {"change_possession"}, true},
      {"/pos/session/held-orders", {"view_heldorder"}, true},
      {"/pos/session/cash-movements", {}, false},
      {"/pos/session/z-report", {"view_cashreconciliation"}, true},
      {"/pos/session/history", {"view_possession"}, true},
      {"/pos/session", {}, true},  // not named: open
      {"/sessions/1", {}, true},
  });
}

TEST(RoutePermissions, BackOfficeRows) {
  // Holding one codename out of a row's group is enough, even one for another action:
  // `add_product` opens the stock page. Paths without a row, such as `/unknown/page`, are open to
  // everyone, so a new page stays unprotected until it gets a row.
  expectRoutes({
      {"/warehouse/stock", {"add_product"}, true},
      {"/products/list", {}, false},
      {"/sales/orders", {"change_promotion"}, true},
      {"/customers/list", {"view_customer"}, true},
      {"/discounts", {"view_stockitem"}, false},
      {"/services/dashboard", {"bill_service_record"}, true},
      {"/purchases/payments", {"view_purchasepayment"}, true},
      {"/accounting/journal", {"view_journalentry"}, false},
      {"/expenses", {"approve_expense"}, true},
      {"/assets", {"change_asset"}, true},
      {"/workflows", {"approve_workflow"}, true},
      {"/staff/list", {"manage_staff"}, true},
      {"/staff/list", {"view_expense"}, false},
      {"/workspace/no-access", {}, true},
      {"/shared/profile", {}, true},
      {"/business/switch", {}, true},
      {"/unknown/page", {}, true},
  });
}

TEST(RoutePermissions, IndustryModulePaths) {
  // The segment after `/verticals/` selects the codenames, so `view_diningtable` opens the
  // restaurant but not the bar. Creation pages need two rights at once: `stays/new` wants
  // `view_stay` and `add_stay`, while `stays/12` is content with the first. An unlisted
  // hospitality page falls back to the general hospitality rights.
  expectRoutes({
      {"/verticals/restaurant/tables", {"view_diningtable"}, true},
      {"/verticals/bar/tabs", {"view_diningtable"}, false},
      {"/verticals/pharmacy/batches", {"view_drugbatch"}, true},
      {"/verticals/agribusiness/farmers", {"view_commoditysale"}, true},
      {"/verticals/logistics", {"view_vehicle"}, true},
      {"/verticals/retail/dashboard", {"view_vehicle"}, false},
      {"/verticals/Hotel/dashboard", {"view_stay"}, false},
      {"/verticals/", {}, true},
      {"/verticals/hospitality/front-desk", {"view_stay"}, true},
      {"/verticals/hospitality/reservations", {"view_room"}, false},
      {"/verticals/hospitality/stays/new", {"view_stay"}, false},
      {"/verticals/hospitality/stays/new", {"view_stay", "add_stay"}, true},
      {"/verticals/hospitality/stays/12", {"view_stay"}, true},
      {"/verticals/hospitality/rooms", {"view_room"}, true},
      {"/verticals/hospitality/events/new", {"add_event"}, false},
      {"/verticals/hospitality/events/new", {"view_event", "add_event"}, true},
      {"/verticals/hospitality/events", {"view_event"}, true},
      {"/verticals/hospitality/configuration", {"view_stay"}, false},
      {"/verticals/hospitality/configuration", {"change_hospitalitysettings"}, true},
      {"/verticals/hospitality/other", {"view_event"}, true},
      {"/verticals/hospitality/", {"view_room"}, true},
      {"/verticals/hospitality", {"view_room"}, true},
      {"/verticals/hospitality", {"view_servicecheck"}, false},
  });
}

TEST(RoutePermissions, HospitalityDashboardCountsSwitchedOnRestaurantOrBar) {
  const char* dashboard = "/verticals/hospitality/dashboard";
  // Without a key set, restaurant and bar rights don't count towards the dashboard. With
  // "restaurant" on, `view_diningtable` opens it; with only "bar" on, it doesn't, though
  // `view_kitchenorder` does. The last call shows that a set naming neither adds nothing.
  expectRoutes({{dashboard, {"view_stay"}, true}, {dashboard, {"view_servicecheck"}, false}});
  expectRoutes({{dashboard, {"view_servicecheck"}, true}, {dashboard, {"view_diningtable"}, true}},
               keys({"restaurant"}));
  expectRoutes({{dashboard, {"view_kitchenorder"}, true}, {dashboard, {"view_diningtable"}, false}}, keys({"bar"}));
  expectRoutes({{dashboard, {"view_servicecheck"}, false}}, keys({"pos", "hospitality"}));
}

TEST(RoutePermissions, TheBusinessSuperuserPassesEveryCodenameRow) {
  const Tenant tenant = staffBusiness();
  // Holds no codenames at all, so each path that opens below does so through the superuser flag
  // alone.
  const User superuser = businessSuperuser();
  for (const char* path : {"/pos/setup", "/system/audit", "/settings", "/reports", "/purchases", "/staff/create",
                           "/verticals/pharmacy/dashboard", "/verticals/hospitality/stays/new",
                           "/verticals/hospitality/dashboard", "/system/platform"}) {
    EXPECT_TRUE(hasPermissionForRoute(path, &tenant, &superuser, std::nullopt)) << path;
  }
  for (const auto& home : {"hospitality", "restaurant", "bar", "manufacturing", "construction", "salon", "pharmacy",
                           "bakery", "agribusiness", "health", "logistics"}) {
    EXPECT_TRUE(canAccessVertical(&superuser, home)) << home;
  }
  // The flag doesn't help with a name that is no known vertical: it is refused both directly and
  // through its path.
  EXPECT_FALSE(canAccessVertical(&superuser, "Hotel"));
  EXPECT_FALSE(hasPermissionForRoute("/verticals/Hotel/dashboard", &tenant, &superuser, std::nullopt));
  // The customer portal needs the business's portal, not rights.
  EXPECT_FALSE(hasPermissionForRoute("/customer-portal", &tenant, &superuser, std::nullopt));
}

TEST(RoutePermissions, WithoutUserOnlyOpenRowsAndPortalsDecide) {
  Tenant tenant = staffBusiness();
  // Gives the business a supplier portal only, so the supplier path opens without a user and the
  // customer path stays shut.
  tenant.portalTypes = {"supplier"};
  const struct {
    const char* path;
    bool opens;
  } cases[] = {
      {"/notifications", true},       {"/workspace/no-access", true}, {"/verticals/", true},
      {"/unknown", true},             {"/supplier-portal/bills", true}, {"/customer-portal", false},
      {"/pos/setup", false},          {"/products/list", false},      {"/verticals/bar", false},
  };
  // A null user must be accepted by the check and treated as holding no rights: open rows still
  // pass and codename rows refuse.
  for (const auto& c : cases) EXPECT_EQ(hasPermissionForRoute(c.path, &tenant, nullptr, std::nullopt), c.opens) << c.path;
  EXPECT_FALSE(canAccessVertical(nullptr, "bar"));
}

}  // namespace
