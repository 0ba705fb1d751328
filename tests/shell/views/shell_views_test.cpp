// The shell's pieces on the headless tester, given what the shell would hand them.
#include <gtest/gtest.h>

#include "data/models/navigation/business_home.hpp"
#include "app/shell/navigation_drawer.hpp"
#include "app/shell/navigation_groups.hpp"
#include "app/shell/no_workspace_access_page.hpp"
#include "app/shell/workspace_brand.hpp"
#include "app/shell/workspace_top_bar.hpp"
#include "screens/shared/widgets/profile_avatar.hpp"
#include "providers/auth_provider.hpp"
#include "providers/notification_providers.hpp"
#include "providers/tenant_config_provider.hpp"
#include "data/models/auth/user.hpp"
#include "data/models/tenant/tenant.hpp"
#include "screens/portals/portal_shell.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"
#include "ui/images.hpp"

namespace {

namespace find = ui::testing::find;

// The permissions are optional on the user, so they are given a value before the flag is set
// through the arrow. The drawer test and the staff case of the portal test both use this user.
User superuser() {
  User user;
  user.name = "Ana Banda";
  user.email = "ana@example.com";
  user.tenantPermissions = TenantPermissions{};
  user.tenantPermissions->isSuperuser = true;
  return user;
}

TEST(NoWorkspaceAccessPage, NamesTheBusinessAndTheAccountAndBlocksASecondRefresh) {
  // A name is trimmed before it is judged: two spaces trim to nothing and fall back to "this
  // business", the same answer as for a null tenant, while " Acme " becomes "Acme".
  Tenant unnamed;
  unnamed.name = "  ";
  EXPECT_EQ(NoWorkspaceAccessPage::businessNameOf(&unnamed), "this business");
  EXPECT_EQ(NoWorkspaceAccessPage::businessNameOf(nullptr), "this business");
  unnamed.name = " Acme ";
  EXPECT_EQ(NoWorkspaceAccessPage::businessNameOf(&unnamed), "Acme");

  // The counters are declared before the tester because the page's callbacks hold references to
  // them, and locals are destroyed in reverse order.
  int refreshes = 0;
  int switches = 0;
  ui::testing::Tester t;
  t.pumpView(NoWorkspaceAccessPage{.businessName = "Acme", .onRefresh = [&] { ++refreshes; },
                                   .onSwitchBusiness = [&] { ++switches; }});
  EXPECT_TRUE(t.exists(find::textContaining("Your account is linked to Acme, but")));
  // No email was passed in this first round, so the account line must be missing. The second round
  // passes one and expects it.
  EXPECT_FALSE(t.exists(find::text("ana@example.com")));
  t.tap(find::text("Refresh access"));
  EXPECT_EQ(refreshes, 1);

  // The same page again, now in the middle of a refresh. The button changes its label and stops
  // reacting: the tap on "Refreshing..." must leave the counter at 1 from the first round.
  // Switching the business stays possible meanwhile, so that counter does rise.
  t.pumpView(NoWorkspaceAccessPage{.businessName = "Acme", .email = "ana@example.com", .refreshing = true,
                                   .onRefresh = [&] { ++refreshes; }, .onSwitchBusiness = [&] { ++switches; }});
  EXPECT_TRUE(t.exists(find::text("ana@example.com")));
  EXPECT_TRUE(t.exists(find::text("Refreshing...")));
  t.tap(find::text("Refreshing..."));
  t.tap(find::text("Switch business"));
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(switches, 1);
}

TEST(WorkspaceTopBar, ModesFollowThePathAndTheBellCapsItsCount) {
  // The number is the index of the selected mode, and -1 means that none is selected. Deeper paths
  // count for their mode, as "/pos/session/history/4/orders" gives 2, but a match must end at a
  // segment boundary: "/pos/terminal/3" gives 0 and "/pos/terminalx" gives -1.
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
  // The callback receives a string view, so its text is copied into an owned string that can still
  // be compared after the tap has returned.
  std::string went;
  ui::testing::Tester t({1280, 720});
  // The bar keeps a bare pointer to the tenant, so acme has to live as long as the pumped view.
  // The unread count comes from a provider, which is overridden with 10 here, the first value that
  // no longer fits in one digit.
  t.pumpView(ui::providerScope(shell::WorkspaceTopBar{.path = "/products/list", .tenant = &acme, .onRefresh = [] {},
                                                       .onMode = [&](std::string_view to) { went = to; }},
                               {notificationUnreadCountProvider.overrideWithValue(10)}));
  t.pump();
  EXPECT_TRUE(t.exists(find::text("Acme Ltd")));
  EXPECT_TRUE(t.exists(find::text("9+")));
  EXPECT_TRUE(t.exists(find::tooltip("Refresh business data")));
  EXPECT_FALSE(t.exists(find::tooltip("Open menu")));
  // The pill reports a path instead of an index. It is the history path, which the table above
  // maps back to mode 2 when something follows it.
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
  // Nine is the last count written out. Together with the 10 above, which shows "9+", this fixes
  // both sides of the cap.
  EXPECT_TRUE(t.exists(find::text("9")));
}

TEST(WorkspaceBrand, TheLogoComesFromTheBrandingFirstThenTheBusiness) {
  // Both fields are optional, so a case can tell an absent address (nullopt) from a blank one ("
  // ").
  auto branding = [](std::optional<std::string> logoUrl, std::optional<std::string> logo) {
    TenantBranding b;
    b.logoUrl = std::move(logoUrl);
    b.logo = std::move(logo);
    return b;
  };
  // The padding is deliberate: the expected result is "/media/acme.png", so the chosen address is
  // returned trimmed.
  Tenant withLogo;
  withLogo.logo = " /media/acme.png ";
  Tenant without;
  const TenantBranding both = branding("https://cdn/a.png", "/media/b.png");
  const TenantBranding blankAddress = branding("  ", "/media/b.png");
  const TenantBranding none = branding(std::nullopt, std::nullopt);
  // The rows take away one source after another. The branding's logoUrl wins, a blank one gives
  // way to the branding's logo, then comes the business's own logo, and at last no address.
  // Pointers are used so that a missing branding (nullptr) can be tried next to one with empty
  // fields; with the same tenant both lead to the tenant's logo.
  const struct {
    const TenantBranding* branding;
    const Tenant* tenant;
    std::optional<std::string> logo;
  } cases[]{
      {&both, &withLogo, "https://cdn/a.png"},
      {&blankAddress, &withLogo, "/media/b.png"},
      {&none, &withLogo, "/media/acme.png"},
      {nullptr, &withLogo, "/media/acme.png"},
      {&none, &without, std::nullopt},
      {nullptr, nullptr, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::workspaceLogoAddress(c.branding, c.tenant), c.logo);
}

// Three downloads with different ends go through the same bar: one that succeeds, one held open by
// the test and one that fails. The business name stands in whenever there is no picture to show.
TEST(WorkspaceBrand, DesktopBarShowsTheLogoAloneAndTheNameWhileItLoadsOrFails) {
  // The smallest PNG the headless backend reads.
  const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                      0,    0,   0,   3,   0,    0,    0,    2,    8, 6, 0, 0, 0};
  // Holds the slow download open until the test completes it by hand, so the loading state can be
  // checked without relying on timing.
  auto pending = std::make_shared<async::Completer<std::vector<std::uint8_t>>>();
  // The image cache is one shared instance, so it is emptied first; a picture left from elsewhere
  // could otherwise answer without the fetcher being asked.
  ui::ImageCache::instance().clear();
  // The end of the address decides the outcome. The address is taken by value so that the
  // coroutine's frame owns it across the suspension. The fetcher refers to the local png and
  // pending, which is why it is taken out again at the end of the test.
  ui::ImageCache::instance().setFetcher([&](std::string url) -> async::Task<std::vector<std::uint8_t>> {
    if (url.ends_with("broken.png")) throw std::runtime_error("404");
    if (url.ends_with("slow.png")) co_return co_await pending->task();
    co_return png;
  });
  Tenant acme;
  acme.id = 3;
  acme.businessName = "Acme Ltd";
  // Builds the whole bar for one logo address. The branding is copied into the override, so the
  // local one may go out of scope, while the tenant is also passed by pointer and must outlive the
  // view.
  auto bar = [&](const char* logo) {
    TenantBranding branding;
    branding.logoUrl = logo;
    return ui::providerScope(shell::WorkspaceTopBar{.path = "/pos/terminal", .tenant = &acme},
                             {notificationUnreadCountProvider.overrideWithValue(0),
                              currentTenantProvider.overrideWithValue(std::optional<Tenant>(acme)),
                              currentTenantBrandingProvider.overrideWithValue(std::optional<TenantBranding>(branding))});
  };
  ui::testing::Tester t({1280, 720});

  // Downloads and decoding are the image workers': the bar shows the logo once they answered.
  auto settle = [&] {
    // The order matters: the first settling mounts the bar and starts its image request, the wait
    // lets the cache finish its work, and the second settling rebuilds the bar with the result.
    t.pumpAndSettle();
    t.loop().await(ui::ImageCache::instance().whenIdle());
    t.pumpAndSettle();
  };
  // A different key for each bar makes the framework build a new one with its own provider scope,
  // instead of updating the bar before it.
  t.pumpView(ui::Box{.key = "ready", .child = bar("https://cdn/acme.png")});
  settle();
  EXPECT_TRUE(t.exists(find::type<ui::Image>()));
  EXPECT_FALSE(t.exists(find::text("Acme Ltd")));
  // The extra parentheses are needed because the preprocessor would otherwise take the comma
  // inside the braces as one between macro arguments.
  EXPECT_EQ(t.one(find::key("workspace-logo")).laidOutSize(), (ui::Size{140, 42}));

  t.pumpView(ui::Box{.key = "slow", .child = bar("https://cdn/slow.png")});
  // A single frame instead of settle(), which would wait for the cache to become idle while this
  // download is still held open.
  t.pump();
  EXPECT_TRUE(t.exists(find::text("Acme Ltd")));
  // Hands the bytes to the waiting fetcher. From here the cache can become idle, so settle() may
  // be used, and the logo takes the place of the name.
  pending->complete(png);
  settle();
  EXPECT_FALSE(t.exists(find::text("Acme Ltd")));

  t.pumpView(ui::Box{.key = "broken", .child = bar("https://cdn/broken.png")});
  settle();
  EXPECT_TRUE(t.exists(find::text("Acme Ltd")));
  EXPECT_FALSE(t.exists(find::type<ui::Image>()));
  // Leaves the shared cache as later tests need it: without these pictures, and without a fetcher
  // that refers to this test's locals.
  ui::ImageCache::instance().clear();
  ui::ImageCache::instance().setFetcher({});
}

TEST(AppNavigationDrawer, OpensOnTheActiveGroupAndSearchesModules) {
  const User boss = superuser();
  Tenant tenant;
  tenant.id = 1;
  // The same groups feed the static checks and the drawer itself, so what the first part says
  // about open groups also holds for the view below.
  const auto groups = shell::filterGroups(&boss, std::nullopt, &tenant, false, {});
  // The group is found through its entries, not through its id: "/warehouse/transfers/2" opens
  // "inventory", though that word is not in the path.
  EXPECT_EQ(shell::AppNavigationDrawer::initialExpandedIds(groups, "/warehouse/transfers/2"),
            std::set<std::string>{"inventory"});
  // A path that belongs to no group opens the first one, here "pos". Without groups there is
  // nothing to fall back on and the set stays empty.
  EXPECT_EQ(shell::AppNavigationDrawer::initialExpandedIds(groups, "/nowhere"), std::set<std::string>{"pos"});
  EXPECT_TRUE(shell::AppNavigationDrawer::initialExpandedIds({}, "/nowhere").empty());

  ui::testing::Tester t({800, 900});
  t.pumpView(ui::providerScope(
      ui::view<shell::AppNavigationDrawer>({.groups = groups,
                                            .path = "/nowhere",
                                            .user = &boss,
                                            .businessName = "Acme Ltd",
                                            .counts = {},
                                            .quickActions = shell::resolveQuickActions(&boss, std::nullopt),
                                            .offersSettings = false}),
      {currentTenantProvider.overrideWithValue(std::optional<Tenant>(tenant)),
       currentTenantBrandingProvider.overrideWithValue(std::optional<TenantBranding>())}));
  // No logo: the product logo with the name chip heads the drawer.
  EXPECT_TRUE(t.exists(find::text("Acme Ltd").inside(find::key("business-name-chip"))));
  EXPECT_TRUE(t.exists(find::text("Business owner")));
  EXPECT_TRUE(t.exists(find::text("QUICK LINKS")));
  // The drawer was given "/nowhere", so the fallback checked above decides what is open.
  EXPECT_TRUE(t.exists(find::text("Shop Setup")));       // the first group is open
  EXPECT_FALSE(t.exists(find::text("Product Catalog")));  // the others are not
  // Follows from offersSettings being false.
  EXPECT_FALSE(t.exists(find::text("Settings")));

  // The search ignores case and looks into closed groups: "catalog" brings up "Product Catalog",
  // which was hidden a moment ago. The quick links give way to the results.
  t.enterText(find::hint("Search modules..."), "catalog");
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Product Catalog")));
  EXPECT_FALSE(t.exists(find::text("QUICK LINKS")));
  t.enterText(find::hint("Search modules..."), "zzz");
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("No matching modules")));
}

// Any run of spaces or tabs separates words, and words after the second are ignored: "Ann\tM.
// Banda" gives "AM". A missing, empty or blank name gives "U". The accented case needs whole
// characters to be cut out and put in upper case, since each of those letters takes more than one
// byte in UTF-8.
TEST(ProfileAvatar, InitialsAreTheFirstLettersOfTheFirstTwoWords) {
  const std::pair<std::optional<std::string_view>, std::string_view> cases[]{
      {std::nullopt, "U"},      {"", "U"},          {"   ", "U"},        {"  ann  ", "A"},
      {"ann banda", "AB"},      {"Ann\tM.  Banda", "AM"}, {"ann mary banda", "AM"}, {"élise ørsted", "ÉØ"},
  };
  for (const auto& [name, initials] : cases) EXPECT_EQ(ProfileAvatar::initialsOf(name), initials) << name.value_or("(none)");

  // A photo that cannot be shown leaves the initials tile.
  ui::testing::Tester t;
  t.pumpView(ProfileAvatar{.name = "Ann Banda", .imageUrl = "/no/such/photo.png", .size = 40});
  EXPECT_TRUE(t.exists(find::text("AB")));
  // A blank address ends at the same initials as one that cannot be loaded.
  t.pumpView(ProfileAvatar{.name = "Ann Banda", .imageUrl = "  ", .size = 40});
  EXPECT_TRUE(t.exists(find::text("AB")));
}

// Keeps order and duplicates, so the comparisons below check the exact sequence of the menu.
// "Invoices" does appear twice when a business has both portals.
std::vector<std::string> labelsOf(const std::vector<PortalDestination>& destinations) {
  std::vector<std::string> labels;
  for (const auto& destination : destinations) labels.push_back(destination.label);
  return labels;
}

TEST(PortalShell, DestinationsFollowThePortalsAndStaffAccess) {
  Tenant both;
  both.id = 3;
  both.portalTypes = {"customer", "supplier"};
  both.accessMetadataAvailable = true;
  User client;
  client.name = "Cara";
  // The customer entries come first, then the supplier ones, then the profile and the switcher.
  // The tenant lists no staff access, so there is no "Business workspace" entry.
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
  // The same keys go to the menu and to the expected route below, because the landing route
  // depends on them.
  const std::set<std::string> keys{"inventory"};
  const auto destinations = portalDestinations(keys, &supplier, &boss);
  EXPECT_EQ(labelsOf(destinations),
            (std::vector<std::string>{"Supplier portal", "Purchase orders", "RFQs", "Catalog", "Invoices", "Performance",
                                      "Supplier profile", "Business workspace", "My profile", "Switch business"}));
  // Index 7 is the eighth label in the list above, "Business workspace". The route is computed
  // instead of written out, so this checks that the two agree and not which page it is.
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
  // A null user is accepted; the portal entries come from the tenant.
  const auto destinations = portalDestinations(std::nullopt, &both, nullptr);
  // Collects every matching entry, so a list with one label also proves that no other entry is
  // lit. For "/supplier-portal/orders" the "Supplier portal" entry must stay dark, although its
  // path is the beginning of this one.
  auto active = [&](std::string_view path) {
    std::vector<std::string> labels;
    for (const auto& destination : destinations) {
      if (destination.isActive(path)) labels.push_back(destination.label);
    }
    return labels;
  };
  EXPECT_EQ(active("/supplier-portal/orders"), std::vector<std::string>{"Purchase orders"});
  // A detail page keeps its list entry lit.
  EXPECT_EQ(active("/supplier-portal/rfqs/12"), std::vector<std::string>{"RFQs"});
  EXPECT_EQ(active("/shared/profile"), std::vector<std::string>{"My profile"});
  // The profile entry differs from the RFQs entry: a page below it does not light it.
  EXPECT_EQ(active("/shared/profile/edit"), std::vector<std::string>{});
  EXPECT_EQ(active("/customer-portal"), std::vector<std::string>{"Customer portal"});

  // A page below a portal has its own title, which also covers its detail pages, as
  // "/supplier-portal/rfqs/12" shows. A path outside the known ones gets the general "Business
  // portal".
  const std::pair<std::string_view, std::string_view> titles[]{
      {"/supplier-portal/rfqs/12", "Supplier RFQs"}, {"/supplier-portal", "Supplier portal"},
      {"/customer-portal/loyalty", "Customer loyalty"}, {"/customer-portal", "Customer portal"},
      {"/shared/profile", "My profile"}, {"/business/switch", "Switch business"}, {"/elsewhere", "Business portal"}};
  for (const auto& [path, title] : titles) EXPECT_EQ(portalPageTitle(path), title) << path;

  // A blank name gives "P". Otherwise the name is trimmed and its first whole character is put in
  // upper case, also when it takes several bytes.
  EXPECT_EQ(portalAvatarLetter("  "), "P");
  EXPECT_EQ(portalAvatarLetter(" acme "), "A");
  EXPECT_EQ(portalAvatarLetter("ørsted"), "Ø");
}

}  // namespace
