// The shell's pieces on the headless tester, given what the shell would hand them.
#include <gtest/gtest.h>

#include "data/models/navigation/business_home.hpp"
#include "app/shell/navigation_drawer.hpp"
#include "app/shell/navigation_groups.hpp"
#include "app/shell/no_workspace_access_page.hpp"
#include "app/shell/workspace_top_bar.hpp"
#include "screens/shared/widgets/profile_avatar.hpp"
#include "providers/notification_providers.hpp"
#include "data/models/auth/user.hpp"
#include "data/models/tenant/tenant.hpp"
#include "screens/portals/portal_shell.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"

namespace {

namespace find = ui::testing::find;

// The permissions are optional and empty at first, so a value has to be put in before the flag can
// be set through it.
User superuser() {
  User user;
  user.name = "Ana Banda";
  user.email = "ana@example.com";
  user.tenantPermissions = TenantPermissions{};
  user.tenantPermissions->isSuperuser = true;
  return user;
}

// Covers the fallback for the name first, then the page in its idle and its refreshing state. The
// counters are declared before the tester, so they outlive the callbacks that refer to them.
TEST(NoWorkspaceAccessPage, NamesTheBusinessAndTheAccountAndBlocksASecondRefresh) {
  Tenant unnamed;
  unnamed.name = "  ";
  // A name of nothing but blanks counts as no name, just like a missing tenant; other names are
  // trimmed.
  EXPECT_EQ(NoWorkspaceAccessPage::businessNameOf(&unnamed), "this business");
  EXPECT_EQ(NoWorkspaceAccessPage::businessNameOf(nullptr), "this business");
  unnamed.name = " Acme ";
  EXPECT_EQ(NoWorkspaceAccessPage::businessNameOf(&unnamed), "Acme");

  int refreshes = 0;
  int switches = 0;
  ui::testing::Tester t;
  t.pumpView(NoWorkspaceAccessPage{.businessName = "Acme", .onRefresh = [&] { ++refreshes; },
                                   .onSwitchBusiness = [&] { ++switches; }});
  EXPECT_TRUE(t.exists(find::textContaining("Your account is linked to Acme, but")));
  EXPECT_FALSE(t.exists(find::text("ana@example.com")));
  t.tap(find::text("Refresh access"));
  EXPECT_EQ(refreshes, 1);

  // The same page again, now with an email and a refresh under way. The callback is still
  // supplied, so it is the refreshing flag that has to stop the tap.
  t.pumpView(NoWorkspaceAccessPage{.businessName = "Acme", .email = "ana@example.com", .refreshing = true,
                                   .onRefresh = [&] { ++refreshes; }, .onSwitchBusiness = [&] { ++switches; }});
  EXPECT_TRUE(t.exists(find::text("ana@example.com")));
  EXPECT_TRUE(t.exists(find::text("Refreshing...")));
  t.tap(find::text("Refreshing..."));
  t.tap(find::text("Switch business"));
  // Still 1 from the first page: the tap on "Refreshing..." did nothing, while switching business
  // stayed possible.
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(switches, 1);
}

TEST(WorkspaceTopBar, ModesFollowThePathAndTheBellCapsItsCount) {
  // The numbers are positions among the mode pills, and -1 selects none of them. Deeper paths keep
  // their mode, as "/pos/terminal/3" does, but "/pos/terminalx" merely starts with the same
  // letters and selects nothing.
  const std::pair<const char*, int> modes[]{{"/pos/cart", 0},
                                            {"/pos/terminal/3", 0},
                                            {"/pos/session/held-orders", 1},
                                            {"/pos/session/history/4/orders", 2},
                                            {"/pos/session/cash-movements", -1},
                                            {"/pos/terminalx", -1}};
  for (const auto& [path, mode] : modes) EXPECT_EQ(shell::selectedModeForPath(path), mode) << path;

  Tenant acme;
  acme.id = 3;
  acme.businessName = "Acme Ltd";
  std::string went;
  ui::testing::Tester t({1280, 720});
  // The unread count is overridden in the provider scope, so the bell needs no service behind it.
  // Ten is the smallest count that turns into "9+"; the narrow bar below uses 9, the largest shown
  // as it is.
  t.pumpView(ui::providerScope(shell::WorkspaceTopBar{.path = "/products/list", .tenant = &acme, .onRefresh = [] {},
                                                       .onMode = [&](std::string_view to) { went = to; }},
                               {notificationUnreadCountProvider.overrideWithValue(10)}));
  t.pump();
  EXPECT_TRUE(t.exists(find::text("Acme Ltd")));
  EXPECT_TRUE(t.exists(find::text("9+")));
  EXPECT_TRUE(t.exists(find::tooltip("Refresh business data")));
  EXPECT_FALSE(t.exists(find::tooltip("Open menu")));
  // Tapping a pill hands its route to onMode. The callback stores it in a string of its own, so
  // the check does not depend on how long the view it received lives.
  t.tap(find::text("History"));
  EXPECT_EQ(went, "/pos/session/history");

  // Below desktop width: a menu button, no name chip and no pills; without a business no refresh.
  t.pumpView(ui::Box{.key = "narrow",
                     .child = ui::providerScope(shell::WorkspaceTopBar{.compact = true, .onOpenMenu = [] {}},
                                                {notificationUnreadCountProvider.overrideWithValue(9)})});
  t.pump();
  EXPECT_TRUE(t.exists(find::tooltip("Open menu")));
  EXPECT_FALSE(t.exists(find::text("Retail")));
  EXPECT_FALSE(t.exists(find::tooltip("Refresh business data")));
  EXPECT_TRUE(t.exists(find::text("9")));
}

// Tests the choice of the open group as a plain function, then the drawn drawer with its search.
TEST(AppNavigationDrawer, OpensOnTheActiveGroupAndSearchesModules) {
  const User boss = superuser();
  Tenant tenant;
  tenant.id = 1;
  const auto groups = shell::filterGroups(&boss, std::nullopt, &tenant, false, {});
  // A path below an entry opens the group of that entry. A path of no entry falls back to the
  // first group, here "pos", and an empty list opens nothing.
  EXPECT_EQ(shell::AppNavigationDrawer::initialExpandedIds(groups, "/warehouse/transfers/2"),
            std::set<std::string>{"inventory"});
  EXPECT_EQ(shell::AppNavigationDrawer::initialExpandedIds(groups, "/nowhere"), std::set<std::string>{"pos"});
  EXPECT_TRUE(shell::AppNavigationDrawer::initialExpandedIds({}, "/nowhere").empty());

  ui::testing::Tester t({800, 900});
  // The drawer gets a path that no group claims, so it starts with the first group open and the
  // rest closed. The user is passed by pointer and has to outlive the view.
  t.pumpView(ui::view<shell::AppNavigationDrawer>({.groups = groups,
                                                   .path = "/nowhere",
                                                   .user = &boss,
                                                   .businessName = std::nullopt,
                                                   .counts = {},
                                                   .quickActions = shell::resolveQuickActions(&boss, std::nullopt),
                                                   .offersSettings = false}));
  EXPECT_TRUE(t.exists(find::text("Business owner")));
  EXPECT_TRUE(t.exists(find::text("QUICK LINKS")));
  EXPECT_TRUE(t.exists(find::text("Shop Setup")));       // the first group is open
  EXPECT_FALSE(t.exists(find::text("Product Catalog")));  // the others are not
  EXPECT_FALSE(t.exists(find::text("Settings")));

  // Inventory was closed a moment ago, yet its matching item appears: a search shows hits without
  // the user opening their group. The quick links give way while a query is entered.
  t.enterText(find::hint("Search modules..."), "catalog");
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Product Catalog")));
  EXPECT_FALSE(t.exists(find::text("QUICK LINKS")));
  t.enterText(find::hint("Search modules..."), "zzz");
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("No matching modules")));
}

TEST(ProfileAvatar, InitialsAreTheFirstLettersOfTheFirstTwoWords) {
  // Missing, empty and blank names all give "U". Tabs and repeated blanks separate words like a
  // single blank, and a third word is ignored. The accented names check that whole characters are
  // taken and put in upper case, not single bytes.
  const std::pair<std::optional<std::string_view>, std::string_view> cases[]{
      {std::nullopt, "U"},      {"", "U"},          {"   ", "U"},        {"  ann  ", "A"},
      {"ann banda", "AB"},      {"Ann\tM.  Banda", "AM"}, {"ann mary banda", "AM"}, {"élise ørsted", "ÉØ"},
  };
  for (const auto& [name, initials] : cases) EXPECT_EQ(ProfileAvatar::initialsOf(name), initials) << name.value_or("(none)");

  // A photo that cannot be shown leaves the initials tile.
  ui::testing::Tester t;
  t.pumpView(ProfileAvatar{.name = "Ann Banda", .imageUrl = "/no/such/photo.png", .size = 40});
  EXPECT_TRUE(t.exists(find::text("AB")));
  t.pumpView(ProfileAvatar{.name = "Ann Banda", .imageUrl = "  ", .size = 40});
  EXPECT_TRUE(t.exists(find::text("AB")));
}

// Keeps order and duplicates, which matters because "Invoices" appears once for each portal when a
// business has both.
std::vector<std::string> labelsOf(const std::vector<PortalDestination>& destinations) {
  std::vector<std::string> labels;
  for (const auto& destination : destinations) labels.push_back(destination.label);
  return labels;
}

// The list is put together from parts: the customer entries, the supplier entries, the workspace
// for staff, and last the profile and the switcher. The three tenants switch these parts on and
// off.
TEST(PortalShell, DestinationsFollowThePortalsAndStaffAccess) {
  Tenant both;
  both.id = 3;
  both.portalTypes = {"customer", "supplier"};
  both.accessMetadataAvailable = true;
  User client;
  client.name = "Cara";
  EXPECT_EQ(labelsOf(portalDestinations(std::nullopt, &both, &client)),
            (std::vector<std::string>{"Customer portal", "Purchases", "Invoices", "Quotations", "Loyalty",
                                      "Customer profile", "Supplier portal", "Purchase orders", "RFQs", "Catalog",
                                      "Invoices", "Performance", "Supplier profile", "My profile", "Switch business"}));

  // A supplier who is also staff: the workspace entry leads to the business's landing route for the user and
  // the switched-on modules.
  Tenant supplier;
  supplier.id = 4;
  supplier.portalTypes = {"supplier"};
  supplier.accessKinds = {"owner", "supplier"};
  supplier.accessMetadataAvailable = true;
  const User boss = superuser();
  // The same keys go into the destinations and into the expected landing route, as a different set
  // could lead elsewhere.
  const std::set<std::string> keys{"inventory"};
  const auto destinations = portalDestinations(keys, &supplier, &boss);
  EXPECT_EQ(labelsOf(destinations),
            (std::vector<std::string>{"Supplier portal", "Purchase orders", "RFQs", "Catalog", "Invoices", "Performance",
                                      "Supplier profile", "Business workspace", "My profile", "Switch business"}));
  // Index 7 is "Business workspace", after the seven supplier entries at 0 to 6. The path is
  // compared with BusinessHome's own answer, so the test does not fix a route of its own.
  EXPECT_EQ(destinations[7].path, BusinessHome::routeForTenantAccess(&supplier, &boss, keys));

  // Nothing but the profile and the switcher without any portal or staff access.
  Tenant none;
  none.accessMetadataAvailable = true;
  EXPECT_EQ(labelsOf(portalDestinations(std::nullopt, &none, &client)),
            (std::vector<std::string>{"My profile", "Switch business"}));
}

TEST(PortalShell, ActiveEntriesTitlesAndAvatarLetters) {
  Tenant both;
  both.portalTypes = {"customer", "supplier"};
  both.accessMetadataAvailable = true;
  const auto destinations = portalDestinations(std::nullopt, &both, nullptr);
  // Collects each entry that claims the path instead of stopping at the first, so two entries lit
  // at once would fail the comparison.
  auto active = [&](std::string_view path) {
    std::vector<std::string> labels;
    for (const auto& destination : destinations) {
      if (destination.isActive(path)) labels.push_back(destination.label);
    }
    return labels;
  };
  // "/supplier-portal" is a prefix of this path too, yet the portal's home entry must not light up
  // beside the orders.
  EXPECT_EQ(active("/supplier-portal/orders"), std::vector<std::string>{"Purchase orders"});
  EXPECT_EQ(active("/supplier-portal/rfqs/12"), std::vector<std::string>{"RFQs"});
  EXPECT_EQ(active("/shared/profile"), std::vector<std::string>{"My profile"});
  // The profile entry matches its exact path alone, unlike the RFQs, which stay active for
  // "/supplier-portal/rfqs/12".
  EXPECT_EQ(active("/shared/profile/edit"), std::vector<std::string>{});
  EXPECT_EQ(active("/customer-portal"), std::vector<std::string>{"Customer portal"});

  // A detail page keeps the title of its section, a portal's bare path has the portal's title, and
  // a path outside the known ones falls back to "Business portal".
  const std::pair<std::string_view, std::string_view> titles[]{
      {"/supplier-portal/rfqs/12", "Supplier RFQs"}, {"/supplier-portal", "Supplier portal"},
      {"/customer-portal/loyalty", "Customer loyalty"}, {"/customer-portal", "Customer portal"},
      {"/shared/profile", "My profile"}, {"/business/switch", "Switch business"}, {"/elsewhere", "Business portal"}};
  for (const auto& [path, title] : titles) EXPECT_EQ(portalPageTitle(path), title) << path;

  // A blank name gives "P". Otherwise the first character after trimming is put in upper case,
  // including one of several bytes such as "ø".
  EXPECT_EQ(portalAvatarLetter("  "), "P");
  EXPECT_EQ(portalAvatarLetter(" acme "), "A");
  EXPECT_EQ(portalAvatarLetter("ørsted"), "Ø");
}

}  // namespace
