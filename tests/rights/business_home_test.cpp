/*
 * Checks which page a user lands on after entering a business. The business type is first brought
 * to a canonical key; that key, the user's rights and the switched-on modules then decide the
 * route. Vertical dashboards, general module pages, portals and the no-access page are covered in
 * turn. A module list of nullopt means that nothing is known about the modules, which is different
 * from a list that lacks one.
 */
#include "data/models/navigation/business_home.hpp"

#include <gtest/gtest.h>

#include "rights_fixtures.hpp"

namespace {

using namespace rights_test;

// Keys are trimmed and lowercased before aliases are looked up, so " Hotel " gives "hospitality".
// A key without an alias comes back in its cleaned form, as " Retail" gives "retail", and a blank
// one gives nullopt.
TEST(BusinessHome, CanonicalVerticalKeys) {
  const struct {
    const char* key;
    std::optional<std::string> canonical;
  } cases[] = {
      {" Hotel ", "hospitality"}, {"FARM", "agribusiness"},    {"agri-business", "agribusiness"},
      {"pub", "bar"},             {"civil_works", "construction"}, {"Drug_Store", "pharmacy"},
      {"workshop", "manufacturing"}, {"bakery", "bakery"},     {" Retail", "retail"},
      {"   ", std::nullopt},      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(BusinessHome::canonicalVerticalKey(c.key), c.canonical) << c.key;
  EXPECT_EQ(BusinessHome::canonicalVerticalKey(std::optional<std::string>()), std::nullopt);

  EXPECT_TRUE(BusinessHome::isVertical("Lodge"));
  EXPECT_TRUE(BusinessHome::isVertical("logistics"));
  // A key may be canonical without being a vertical: "retail" passes through above but is not one.
  EXPECT_FALSE(BusinessHome::isVertical("retail"));
  EXPECT_FALSE(BusinessHome::isVertical(""));
}

struct HomeCase {
  const char* what;
  std::optional<std::string> primary;
  // Refers to the braced list written in the row and does not own it, so a row must not be kept
  // longer than the array it is written in.
  std::initializer_list<std::string_view> granted;
  Keys modules;
  const char* home;
};

TEST(BusinessHome, HomeRouteOfStaff) {
  // The same right leads to different pages by business: view_servicecheck opens the service page
  // in a restaurant and the tabs in a bar. With several modules a fixed order decides, not the
  // order of the list: view_recipe with bakery and restaurant goes to the restaurant kitchen. A
  // salon counts even if its module is not listed, but a hotel whose known list lacks hospitality
  // falls back to the general pages. In a hotel, view_servicecheck leads to the dashboard when the
  // restaurant is listed and to no-access when only hospitality is.
  const HomeCase cases[] = {
      {"hotel alias, hotel rights", " Hotel ", {"view_room"}, std::nullopt, "/verticals/hospitality/dashboard"},
      {"farm alias", "farm", {"view_hive"}, std::nullopt, "/verticals/agribusiness/dashboard"},
      {"retail falls to rights", "retail", {"view_customer"}, std::nullopt, "/customers/list"},
      {"waiter", "restaurant", {"view_servicecheck"}, std::nullopt, "/verticals/restaurant/service"},
      {"cook", "restaurant", {"view_kitchenorder"}, std::nullopt, "/verticals/restaurant/kitchen"},
      {"manager", "restaurant", {"view_reports", "view_servicecheck"}, std::nullopt, "/verticals/restaurant/dashboard"},
      {"bar server", "bar", {"view_servicecheck"}, std::nullopt, "/verticals/bar/tabs"},
      {"bar kitchen", "bar", {"view_kitchenorder"}, std::nullopt, "/verticals/bar/orders"},
      {"bar cashier", "bar", {"view_kitchenorder", "create_order"}, std::nullopt, "/verticals/bar/dashboard"},
      {"order: restaurant before bakery", std::nullopt, {"view_recipe"}, keys({"bakery", "restaurant"}),
       "/verticals/restaurant/kitchen"},
      {"module aliases", std::nullopt, {"view_stay", "view_servicecheck"}, keys({"pub", "hotel"}),
       "/verticals/hospitality/dashboard"},
      {"switched-on module without its rights", std::nullopt, {"view_customer"}, keys({"pharmacy"}), "/customers/list"},
      {"module keys canonicalised", std::nullopt, {"view_servicecheck"}, keys({" Bar "}), "/verticals/bar/tabs"},
      {"unswitched primary module counts", "salon", {"view_salonappointment"}, keys({"pos"}),
       "/verticals/salon/dashboard"},
      {"hotel with restaurant staff", "hotel", {"view_servicecheck"}, keys({"hospitality", "restaurant"}),
       "/verticals/hospitality/dashboard"},
      {"hotel without restaurant or bar switched on", "hotel", {"view_servicecheck"}, keys({"hospitality"}), "/workspace/no-access"},
      {"hotel switched off", "hotel", {"view_stay", "view_customer"}, keys({"pos"}), "/customers/list"},
      {"hotel without module information", "hotel", {"view_stay"}, std::nullopt, "/verticals/hospitality/dashboard"},
      {"pharmacy batches only", "pharmacy", {"view_drugbatch", "manage_stock"}, std::nullopt, "/inventory/dashboard"},
      {"pharmacy dispensing", "chemist", {"view_insurer"}, std::nullopt, "/verticals/pharmacy/dashboard"},
  };
  for (const auto& c : cases) {
    const Tenant tenant = staffBusiness(c.primary);
    const User user = userWith(c.granted);
    EXPECT_EQ(BusinessHome::routeForTenantAccess(&tenant, &user, c.modules), c.home) << c.what;
  }
}

// Rows with two rights fix which page wins: import_product with view_service goes to inventory.
// The last right can also depend on modules: view_document opens the documents when that module is
// listed or nothing is known, and the workflows when the list holds only "pos".
TEST(BusinessHome, ModuleDashboardsByRightsInOrder) {
  const struct {
    std::initializer_list<std::string_view> granted;
    Keys modules;
    const char* home;
  } cases[] = {
      {{"view_pos_dashboard", "add_order"}, std::nullopt, "/pos/dashboard"},
      {{"open_session", "manage_stock"}, std::nullopt, "/pos/terminal"},
      {{"import_product", "view_service"}, std::nullopt, "/inventory/dashboard"},
      {{"view_pharmacyservice", "view_customer"}, std::nullopt, "/services/dashboard"},
      {{"view_customer", "view_invoice"}, std::nullopt, "/customers/list"},
      {{"view_loyaltyprogram"}, std::nullopt, "/sales/dashboard"},
      {{"export_report", "view_supplier"}, std::nullopt, "/reports"},
      {{"view_goodsreceipt"}, std::nullopt, "/purchases/dashboard"},
      {{"view_purchasepayment", "view_staff"}, std::nullopt, "/staff/overview"},
      {{"add_journalentry", "view_asset"}, std::nullopt, "/accounting"},
      {{"change_asset", "add_expense"}, std::nullopt, "/assets"},
      {{"add_expense"}, std::nullopt, "/expenses"},
      {{"approve_workflow"}, std::nullopt, "/workflows"},
      {{"view_document"}, std::nullopt, "/documents"},
      {{"view_document"}, keys({"documents"}), "/documents"},
      {{"view_document"}, keys({"pos"}), "/workflows"},
      {{"manage_staff"}, std::nullopt, "/staff/overview"},
      {{"view_unrelated"}, std::nullopt, "/workspace/no-access"},
  };
  const Tenant tenant = staffBusiness();
  for (const auto& c : cases) {
    const User user = userWith(c.granted);
    // The first codename labels a failure, so each row must grant at least one right; begin() of
    // an empty list must not be read.
    EXPECT_EQ(BusinessHome::routeForTenantAccess(&tenant, &user, c.modules), c.home) << *c.granted.begin();
  }
  // A superuser passes the rights checks, so the first page in the order is the home.
  const User superuser = businessSuperuser();
  EXPECT_EQ(BusinessHome::routeForTenantAccess(&tenant, &superuser), "/pos/dashboard");
}

TEST(BusinessHome, AccessKindsAndPortals) {
  User noRights;
  noRights.tenantPermissions = TenantPermissions{};
  User customer = noRights;
  customer.role = UserRole::customer;
  User supplier = noRights;
  supplier.role = UserRole::supplier;

  Tenant portals = staffBusiness();
  // With both portals offered the customer portal wins, even for a user whose role is supplier.
  // Here the business's portal types decide and not the role, so a user without the supplier role
  // may enter the supplier portal as well.
  portals.portalTypes = {"customer", "supplier"};
  EXPECT_EQ(BusinessHome::portalRouteForTenant(&portals, &supplier), "/customer-portal");
  EXPECT_EQ(BusinessHome::routeForTenantAccess(&portals, &noRights), "/customer-portal");
  EXPECT_TRUE(BusinessHome::canAccessSupplierPortal(&portals, &noRights));

  Tenant plain = staffBusiness();  // access kind "staff" alone grants nothing
  EXPECT_FALSE(BusinessHome::hasTenantStaffWorkspaceAccess(&plain, &noRights));
  EXPECT_FALSE(BusinessHome::hasTenantWorkspaceAccess(&plain, &customer));
  EXPECT_EQ(BusinessHome::routeForTenantAccess(&plain, &noRights), "/workspace/no-access");

  Tenant unknownAccess = plain;
  // Without access metadata the portal types are not consulted and the user's role chooses the
  // portal. A role then opens its own portal and not the other, and a null business opens none.
  unknownAccess.accessMetadataAvailable = false;
  EXPECT_EQ(BusinessHome::portalRouteForTenant(&unknownAccess, &supplier), "/supplier-portal");
  EXPECT_EQ(BusinessHome::routeForTenantAccess(&unknownAccess, &customer), "/customer-portal");
  EXPECT_TRUE(BusinessHome::canAccessCustomerPortal(&unknownAccess, &customer));
  EXPECT_FALSE(BusinessHome::canAccessCustomerPortal(&unknownAccess, &supplier));
  EXPECT_FALSE(BusinessHome::canAccessCustomerPortal(nullptr, &customer));

  // Rights that open no module: no-access, even with a portal.
  const User clerk = userWith({"view_unrelated"});
  // The same business sent the user without rights to the customer portal above. Holding any
  // right, even one that opens no page, is enough to change that result.
  EXPECT_EQ(BusinessHome::routeForTenantAccess(&portals, &clerk), "/workspace/no-access");

  Tenant owned = plain;
  // Ownership gives access to the workspace by itself, so it holds even with a null user.
  owned.isOwner = true;
  EXPECT_TRUE(BusinessHome::hasTenantStaffWorkspaceAccess(&owned, nullptr));
  Tenant ownerKind = plain;
  ownerKind.accessKinds = {"owner"};
  EXPECT_TRUE(BusinessHome::hasTenantStaffWorkspaceAccess(&ownerKind, &noRights));
  Tenant superKind = plain;
  superKind.accessKinds = {"superuser"};
  EXPECT_TRUE(BusinessHome::hasTenantWorkspaceAccess(&superKind, nullptr));
  // Access and route are separate questions: the access kind admits a null user to the workspace,
  // but without a user there are no rights from which to choose a page.
  EXPECT_EQ(BusinessHome::routeForTenantAccess(&superKind, nullptr), "/workspace/no-access");

  EXPECT_EQ(BusinessHome::routeForTenantAccess(nullptr, &clerk), "/workspace/no-access");
}

}  // namespace
