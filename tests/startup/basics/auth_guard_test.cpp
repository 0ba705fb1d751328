/*
 * Pins where AuthGuard::redirect sends a navigation, given the path, a snapshot of the session
 * and, for portal previews, the query parameters. An answer of nullopt lets the navigation go on;
 * a text is the address to go to instead. Each test starts from a Session that is signed in as
 * staff with one chosen business, changes only what matters and asks for a decision. The tests
 * move from session state through business choice and portals to permissions on single routes.
 */
#include "app/routes/guards/auth_guard.hpp"

#include <gtest/gtest.h>

#include <map>

#include "data/models/navigation/business_home.hpp"
#include "data/models/auth/user.hpp"
#include "data/models/tenant/tenant.hpp"

namespace {

// The permission record is present even when the list is empty, so userWith({}) is a user known to
// have no rights, which differs from one whose tenantPermissions is unset.
User userWith(std::vector<std::string> codenames, bool businessSuperuser = false) {
  User user;
  user.id = 7;
  user.email = "ana@example.com";
  user.tenantPermissions = TenantPermissions{.isSuperuser = businessSuperuser, .groups = {}, .permissions = std::move(codenames)};
  return user;
}

// Access data is marked as available and names staff access, so a portal-only customer has to
// overwrite accessKinds as well as set portalTypes.
Tenant business(std::string schema = "shop_one") {
  Tenant tenant;
  tenant.id = 3;
  tenant.schemaName = std::move(schema);
  tenant.accessMetadataAvailable = true;
  tenant.accessKinds = {"staff"};
  return tenant;
}

// Tests set these with designated initializers, which must follow the order of declaration.
struct Session {
  bool signingOut = false, loading = false, loggedIn = true;
  std::optional<User> user = userWith({"view_inventory", "view_product", "add_order", "open_session"});
  std::optional<std::vector<Tenant>> tenants = std::vector<Tenant>{business()};
  std::optional<Tenant> tenant = business();

  // The result points into this Session, so it must not outlive it or be used after user, tenants
  // or tenant is emptied. The tests build a new one for each call.
  GuardSession view() const {
    return {.isSigningOut = signingOut, .isLoading = loading, .isLoggedIn = loggedIn,
            .user = user ? &*user : nullptr, .tenants = tenants ? &*tenants : nullptr,
            .currentTenant = tenant ? &*tenant : nullptr};
  }
  // Computed with the app's own rule, so expectations follow the user's rights instead of
  // repeating a fixed address.
  std::string home() const { return BusinessHome::routeForTenantAccess(tenant ? &*tenant : nullptr, user ? &*user : nullptr); }
};

std::optional<std::string> decide(const Session& s, std::string_view path) { return AuthGuard::redirect(path, s.view()); }

TEST(AuthGuardTest, SessionFlagsAndVisitors) {
  // Signing out wins even though loading and loggedIn are also true. The login address then
  // carries no redirect, unlike the one a visitor gets.
  Session signingOut{.signingOut = true, .loading = true};
  EXPECT_EQ(decide(signingOut, "/auth/login"), std::nullopt);
  EXPECT_EQ(decide(signingOut, "/pos/terminal"), "/auth/login");

  // While loading, nobody is sent to the login page, although loggedIn is still false.
  Session loading{.loading = true, .loggedIn = false};
  EXPECT_EQ(decide(loading, "/pos/terminal"), std::nullopt);
  EXPECT_EQ(decide(loading, "/settings/general"), std::nullopt);

  Session visitor{.loggedIn = false, .user = std::nullopt, .tenants = std::nullopt, .tenant = std::nullopt};
  for (auto open : {"/auth/login", "/auth/register", "/auth/verify-email", "/auth/forgot-password", "/auth/reset-password"}) {
    EXPECT_EQ(decide(visitor, open), std::nullopt) << open;
  }
  // The wanted address travels as one query value, so its slashes are encoded as %2F.
  EXPECT_EQ(decide(visitor, "/pos/terminal"), "/auth/login?redirect=%2Fpos%2Fterminal");
  EXPECT_EQ(decide(visitor, "/auth/tenant-selection"), "/auth/login?redirect=%2Fauth%2Ftenant-selection");
  EXPECT_EQ(decide(visitor, "/business/create"), "/auth/login?redirect=%2Fbusiness%2Fcreate");
}

TEST(AuthGuardTest, BusinessChoiceAndPlatformAdministrator) {
  // A business exists but none is chosen: other pages lead to the choice, while choosing or
  // creating one stays possible.
  Session noBusiness;
  noBusiness.tenant = std::nullopt;
  EXPECT_EQ(decide(noBusiness, "/auth/login"), "/auth/tenant-selection");
  EXPECT_EQ(decide(noBusiness, "/pos/terminal"), "/auth/tenant-selection");
  EXPECT_EQ(decide(noBusiness, "/auth/tenant-selection"), std::nullopt);
  EXPECT_EQ(decide(noBusiness, "/business/create"), std::nullopt);

  Session none = noBusiness;
  // With nothing to choose from, even the selection page leads to creating a business. A missing
  // list is treated like an empty one below.
  none.tenants = std::vector<Tenant>{};
  EXPECT_EQ(decide(none, "/auth/login"), "/business/create");
  EXPECT_EQ(decide(none, "/pos/terminal"), "/business/create");
  EXPECT_EQ(decide(none, "/auth/tenant-selection"), "/business/create");
  none.tenants = std::nullopt;
  EXPECT_EQ(decide(none, "/inventory/dashboard"), "/business/create");

  Session signedIn;
  EXPECT_EQ(decide(signedIn, "/auth/login"), signedIn.home());
  // The selection page stays open after a choice, so the user can pick another business.
  EXPECT_EQ(decide(signedIn, "/auth/tenant-selection"), std::nullopt);

  Session admin;
  // This flag on the user marks the platform administrator; the one inside tenantPermissions
  // covers a single business only.
  admin.user->isSuperuser = true;
  admin.user->tenantPermissions.reset();
  // These schema names all count as the platform itself: blank, or public in varying case and with
  // stray spaces.
  for (auto schema : {"", "public", "Public ", " PUBLIC TENANT"}) {
    admin.tenant = business(schema);
    EXPECT_EQ(decide(admin, "/auth/login"), "/system/platform") << schema;
    EXPECT_EQ(decide(admin, "/pos/terminal"), "/system/platform") << schema;
    // Pages below the console must pass, or the redirect to it would repeat without end.
    EXPECT_EQ(decide(admin, "/system/platform/tenants"), std::nullopt) << schema;
  }
  admin.tenant = std::nullopt;
  EXPECT_EQ(decide(admin, "/settings/general"), "/system/platform");
}

TEST(AuthGuardTest, PortalOnlyAndNoAccess) {
  Session customer;
  customer.user = userWith({});
  customer.tenant = business();
  customer.tenant->portalTypes = {"customer"};
  customer.tenant->accessKinds = {"customer"};
  EXPECT_EQ(decide(customer, "/pos/terminal"), "/customer-portal");
  EXPECT_EQ(decide(customer, "/shared/profile"), std::nullopt);
  EXPECT_EQ(decide(customer, "/business/switch"), std::nullopt);
  // The no-access page is only for those who have nowhere to go; this user has a portal and is
  // taken there.
  EXPECT_EQ(decide(customer, "/workspace/no-access"), "/customer-portal");
  EXPECT_EQ(decide(customer, "/supplier-portal"), "/customer-portal");
  EXPECT_EQ(decide(customer, "/customer-portal"), std::nullopt);

  Session nobody;
  // Staff access to the business alone is not enough: without a single permission there is no page
  // to open.
  nobody.user = userWith({});
  EXPECT_EQ(decide(nobody, "/pos/terminal"), "/workspace/no-access");
  EXPECT_EQ(decide(nobody, "/inventory/dashboard"), "/workspace/no-access");
  // These stay reachable so that the user is not caught in a redirect loop and can still change
  // business.
  for (auto open : {"/workspace/no-access", "/shared/profile", "/business/switch", "/auth/tenant-selection", "/business/create"}) {
    EXPECT_EQ(decide(nobody, open), std::nullopt) << open;
  }
}

// Staff preview a customer's portal by "customer_id" only with the right to view customers; without a
// portal of their own every other customer portal address still leads home.
TEST(AuthGuardTest, CustomerPortalPreviewNeedsTheCustomerIdAndViewCustomer) {
  Session viewer;
  viewer.user = userWith({"view_customer"});
  // Has the default staff rights, which do not include view_customer, so the same preview address
  // is refused.
  Session other;
  const std::map<std::string, std::string> previewOf9{{"customer_id", "9"}};
  const std::map<std::string, std::string> byOtherKey{{"id", "9"}};
  EXPECT_EQ(AuthGuard::redirect("/customer-portal/invoices", viewer.view(), previewOf9), std::nullopt);
  EXPECT_EQ(AuthGuard::redirect("/customer-portal", viewer.view(), previewOf9), std::nullopt);
  EXPECT_EQ(AuthGuard::redirect("/customer-portal", viewer.view()), viewer.home());
  EXPECT_EQ(AuthGuard::redirect("/customer-portal", viewer.view(), byOtherKey), viewer.home());
  // The customer id opens only the customer portal, not the supplier one.
  EXPECT_EQ(AuthGuard::redirect("/supplier-portal", viewer.view(), previewOf9), viewer.home());
  EXPECT_EQ(AuthGuard::redirect("/customer-portal", other.view(), previewOf9), other.home());
}

// Likewise a supplier's portal by "supplier_id" with the right to view suppliers.
TEST(AuthGuardTest, SupplierPortalPreviewNeedsTheSupplierIdAndViewSupplier) {
  Session viewer;
  viewer.user = userWith({"view_supplier"});
  Session other;
  const std::map<std::string, std::string> previewOf9{{"supplier_id", "9"}};
  EXPECT_EQ(AuthGuard::redirect("/supplier-portal/orders", viewer.view(), previewOf9), std::nullopt);
  EXPECT_EQ(AuthGuard::redirect("/supplier-portal", viewer.view()), viewer.home());
  EXPECT_EQ(AuthGuard::redirect("/customer-portal", viewer.view(), previewOf9), viewer.home());
  EXPECT_EQ(AuthGuard::redirect("/supplier-portal", other.view(), previewOf9), other.home());
}

TEST(AuthGuardTest, RefusedRoutesLeadHome) {
  Session staff;
  const std::string home = staff.home();
  // Otherwise the refusals below could not be told apart from a user without any access.
  ASSERT_NE(home, "/workspace/no-access");
  // Home must itself be allowed, or every refusal would end in a loop.
  EXPECT_EQ(decide(staff, home), std::nullopt);
  // Refused by the permission table.
  EXPECT_EQ(decide(staff, "/accounting/journal"), home);
  // Refused by the extra rules.
  EXPECT_EQ(decide(staff, "/settings/general"), home);
  EXPECT_EQ(decide(staff, "/system/users"), home);
  EXPECT_EQ(decide(staff, "/staff/create"), home);

}

TEST(AuthGuardTest, ExtraRouteRules) {
  Session s;
  // Chosen so that many sections open while their narrower actions do not: view_staff allows the
  // list but not editing, and delete_order allows voiding but not refunds.
  s.user = userWith({"view_staff", "view_report", "view_invoice", "view_inventory", "delete_order", "view_purchaseorder"});
  const std::string home = s.home();
  struct Case {
    const char* path;
    std::optional<std::string> answer;
  };
  // A refusal leads either home or to the start of the section, depending on the rule. The export
  // rule matches its exact path only, so /reports/export is refused while /reports/export/pdf
  // passes.
  for (const Case& c : {
           Case{"/staff/list", std::nullopt},
           Case{"/staff/edit/5", home},
           Case{"/staff/create", home},
           Case{"/warehouse/stock", std::nullopt},
           Case{"/warehouse/transfers", home},
           Case{"/warehouse/warehouses/3/edit", home},
           Case{"/products/4/stock-adjustment", home},
           Case{"/reports/export", "/reports"},
           Case{"/reports/export/pdf", std::nullopt},
           Case{"/orders/void/9", std::nullopt},
           Case{"/orders/refund/9", "/orders"},
           Case{"/products/create", "/products/list"},
           Case{"/products/4/edit", "/products/list"},
           Case{"/purchases/approve/2", "/purchases"},
           Case{"/sessions/approve/1", "/sessions"},
       }) {
    EXPECT_EQ(decide(s, c.path), c.answer) << c.path;
  }

  Session owner;
  // No codenames at all: the superuser flag of the business alone opens these routes.
  owner.user = userWith({}, /*businessSuperuser=*/true);
  EXPECT_EQ(decide(owner, "/settings/general"), std::nullopt);
  EXPECT_EQ(decide(owner, "/staff/create"), std::nullopt);
  EXPECT_EQ(decide(owner, "/reports/export"), std::nullopt);
  // Below the platform console only a platform administrator passes rule 12.
  owner.user->tenantPermissions->permissions = {"view_tenantgroup"};
  EXPECT_EQ(decide(owner, "/system/platform"), "/system/overview");
  // The same user and business pass once the platform flag is set, so that flag alone decides
  // here.
  owner.user->isSuperuser = true;
  EXPECT_EQ(decide(owner, "/system/platform"), std::nullopt);
}

}  // namespace
