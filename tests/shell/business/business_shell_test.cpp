// The workspace shell around routed pages, with the real session restored from a fake keyring and a
// scripted server.
#include "app/shell/business_shell.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "data/models/navigation/business_home.hpp"
#include "app/shell/navigation_components.hpp"
#include "core/theme/app_theme.hpp"
#include "core/services/app_lifecycle.hpp"
#include "providers/auth_provider.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/tenant_config_provider.hpp"
#include "providers/theme_provider.hpp"
#include "screens/auth/session_screens.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "services/services_fixture.hpp"
#include "support/session_fixtures.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;

// Fixture for the tests below. A test fills the keyring with storeSession(), scripts the server
// through `http`, and then calls show(), which builds the router and waits until the stored user
// is logged in. The order matters: show() restores whatever the keyring holds at that moment, and
// the shell sends its first requests while show() is still pumping, so an answer scripted later
// would miss them.
class BusinessShellTest : public ::testing::Test {
 protected:
  // The members are already built when this body runs, so the services can take the tester's loop,
  // the keyring and the folder. They get a pointer to `networkAvailable`, not a copy of its value.
  BusinessShellTest() {
    http = startScreenServices(tester.loop(), keyring, folder, &networkAvailable);
  }
  // The empty box takes the routed tree down first, while the router and the services it uses
  // still exist. The services then end on the tester's loop, before the folder and the loop are
  // destroyed as members.
  ~BusinessShellTest() override {
    tester.pumpView(ui::Box{});
    endScreenServices(tester.loop(), folder);
  }

  static json tenantJson(std::int64_t id, const std::string& name) {
    return {{"id", id}, {"name", name}, {"business_name", name + " Ltd"}, {"schema_name", name},
            {"email", name + "@example.com"}, {"primary_vertical_key", "retail"}, {"access_kinds", {"staff"}}};
  }

  // Acme where the user is a customer with the customer portal and no staff access.
  static json portalOnlyTenant() {
    // Keeps Acme's id 3 and replaces the staff access of the usual tenant. A test must pass this
    // as `current` to storeSession(), which then puts it both in the business list and in the
    // current-tenant entry.
    json portal = tenantJson(3, "acme");
    portal["access_kinds"] = {"customer"};
    portal["has_customer_portal"] = true;
    portal["access_metadata_available"] = true;
    return portal;
  }

  // The signed-in user in `current` (Acme by default), with Acme and Beta in the business list.
  void storeSession(std::vector<std::string> codenames, bool staff = true, bool superuser = false,
                    std::optional<json> current = std::nullopt) {
    // The shared entries go in first, so that the tenant entries written below win where both set
    // the same key. Calling this again in one test overwrites the same keys, which is how a loop
    // starts its next case from Acme after a switch to Beta.
    for (const auto& [key, value] : testsupport::storedBusinessSession(codenames, staff, superuser)) {
      keyring.entries[key] = value;
    }
    // The same object feeds the list, the current tenant and the schema name, so the three entries
    // cannot disagree about which business is current.
    const json tenant = current.value_or(tenantJson(3, "acme"));
    keyring.entries["user_tenants"] = json::array({tenant, tenantJson(4, "beta")}).dump();
    keyring.entries["current_tenant"] = tenant.dump();
    keyring.entries["tenant_schema"] = tenant["schema_name"].get<std::string>();
  }

  // The server lets the user into Beta with `codenames`.
  void answerSwitchToBeta(std::vector<std::string> codenames) {
    // Script this before the card is tapped or Enter is pressed. The reply comes 200 ms late, so
    // the switch is still under way when the key or tap returns, and a test has to pump until the
    // location or the session changes instead of checking at once. An empty `codenames` gives a
    // member with no permissions in Beta.
    http->on(net::Method::post, "/api/auth/switch-tenant/")
        .reply(200, {{"access", "access-2"}, {"refresh", "refresh-2"}, {"tenant", tenantJson(4, "beta")},
                     {"permissions", {{"permissions", codenames}, {"groups", json::array()}}}})
        .after(std::chrono::milliseconds(200));
  }

  // Starts the app at `location` in a window of the given size and returns with the session
  // restored. It may be called again in one test, but the old tree has to be replaced by an empty
  // box first, because the assignment to `appRouter` destroys the router that tree was built on.
  void show(const std::string& location, ui::Size window) {
    using Route = router::Route<ui::Node>;
    auto page = [](const router::RouteState& state) { return ui::Node(ui::Text{.text = "page " + state.path}); };
    // An industry module's page in its page kit, with the navigation pills between the module's pages.
    auto sitePage = [](const router::RouteState&) {
      // The entry at index 1 is Projects, matching the route this page is registered under.
      // "Billing" is the label to watch: the page offers it here and the shell offers it for the
      // same module, so a count of that text shows whether both are drawn.
      return ui::Node(ModulePageScaffold{
          .selectedIndex = 1,
          .navItems = {{.label = "Dashboard", .route = "/verticals/construction/dashboard", .icon = "dashboard"},
                       {.label = "Projects", .route = "/verticals/construction/projects", .icon = "foundation"},
                       {.label = "Billing", .route = "/verticals/construction/certificates", .icon = "request_quote"}},
          .title = "Site projects",
          .body = ui::Text{.text = "site body"}});
    };
    // The shell gets a function returning the router, not the router itself: `appRouter` is
    // assigned only after this configuration is complete, and the function looks it up at the time
    // of the call. Login lies outside the shell route, so it is shown without the frame.
    router::RouterConfig<ui::Node> config{
        .routes = {Route{.shell = businessShellFrame([this]() -> ui::AppRouter& { return *appRouter; }),
                         .routes = {Route{.path = "/pos/terminal", .builder = page},
                                    Route{.path = "/pos/session/held-orders", .builder = page},
                                    Route{.path = "/workspace/no-access", .builder = page},
                                    Route{.path = "/workflows", .builder = page},
                                    Route{.path = "/me", .builder = page},
                                    Route{.path = "/products/low-stock", .builder = page},
                                    Route{.path = "/business/switch",
                                          .builder = [](const router::RouteState&) {
                                            return buildSessionScreen(
                                                {.module = ScreenModule::session, .screen = "BusinessSwitcherScreen"});
                                          }},
                                    Route{.path = "/customer-portal", .builder = page},
                                    Route{.path = "/verticals/construction/projects", .builder = sitePage},
                                    Route{.path = "/shared/profile", .builder = page}}},
                   Route{.path = "/auth/login", .builder = page}},
        .initialLocation = location,
        .errorBuilder = page};
    appRouter = std::make_unique<ui::AppRouter>(std::move(config));
    appRouter->start(location);
    tester.setWindowSize(window);
    // A new provider scope is made on each call, so state held in providers does not carry over
    // from an earlier show() in the same test. What does carry over is the keyring, the folder and
    // the services set up by the constructor.
    ui::Node root = ui::providerScope(ui::routerView(*appRouter));
    if (theme) root = ui::ThemeScope{.theme = *theme, .child = std::move(root)};
    tester.pumpView(std::move(root));
    // The stored session is restored as the root view does at start-up.
    auto& auth = ui::containerOf(tester.one(find::type<ui::RouterView>())).read(authProvider.notifier());
    // The restore runs as a task on the loop, so nothing is logged in yet when this line returns.
    // The wait below checks both flags, since a session that has finished loading may still be
    // signed out.
    async::spawn(auth.loadStoredAuth(), "restoring the stored session");
    tester.pumpUntil([this] { return !session().isLoading && session().isLoggedIn; });
    // Gives the shell about half a second of frames after login, for its first requests to be
    // answered and for the groups and counts to be drawn.
    pumpFor(std::chrono::milliseconds(500));
  }

  // Pumps frames for `duration` (the session's timers keep running, so the tree never settles).
  void pumpFor(async::Duration duration) {
    // The time is rounded up to whole frames: 300 ms takes 19 steps of 16 ms, which is 304 ms, and
    // 500 ms takes 32 steps, which is 512 ms.
    for (async::Duration passed{}; passed < duration; passed += std::chrono::milliseconds(16)) {
      tester.pump(std::chrono::milliseconds(16));
    }
  }
  // Works at desktop width in the back-office frame, where the menu's tooltip is "Account"; the
  // portal frame's is "Account menu". The pauses let the menu and then the sheet come up before
  // the next tap or check. The route stays the same, since the switcher opens as a sheet over the
  // page.
  void openSwitcherFromAccountMenu() {
    tester.tap(find::tooltip("Account"));
    pumpFor(std::chrono::milliseconds(300));
    tester.tap(find::text("Switch Business"));
    pumpFor(std::chrono::milliseconds(300));
  }
  // Returns a copy of the state as it is now, so a value kept in a local does not follow a later
  // switch. It needs a RouterView in the tree and cannot be called after the empty box has been
  // pumped.
  AuthState session() { return ui::containerOf(tester.one(find::type<ui::RouterView>())).read(authProvider); }

  // Declared first and therefore destroyed last: the router, the transport and the keyring go
  // while the loop still exists.
  ui::testing::Tester tester{{1280, 900}};
  TempFolder folder;
  FakeKeyring keyring;
  bool networkAvailable = true;
  std::shared_ptr<net::FakeTransport> http;
  std::unique_ptr<ui::AppRouter> appRouter;
  // Read by show() while it builds the root, so set it before that call. Left empty, no ThemeScope
  // is added and the tree uses its default theme.
  std::optional<ui::Theme> theme;
};

// Pins the breakpoint from both sides: 1200 still has the sidebar, and 1199, one less, has the
// menu button and the strip instead. The resize happens on a live shell, so the switch of layout
// is tested without a new start.
TEST_F(BusinessShellTest, DesktopWidthShowsTheSidebarAndNarrowerTheDrawer) {
  storeSession({"open_session", "view_heldorder"});
  show("/pos/terminal", {1200, 800});
  EXPECT_TRUE(tester.exists(find::text("page /pos/terminal")));
  EXPECT_TRUE(tester.exists(find::key("workspace-sidebar")));
  EXPECT_TRUE(tester.exists(find::text("POINT OF SALE")));
  EXPECT_TRUE(tester.exists(find::text("Held Orders")));
  EXPECT_FALSE(tester.exists(find::tooltip("Open menu")));

  tester.tap(find::text("Held Orders"));
  pumpFor(std::chrono::milliseconds(500));
  EXPECT_EQ(appRouter->location(), "/pos/session/held-orders");

  tester.setWindowSize({1199, 800});
  pumpFor(std::chrono::milliseconds(500));
  EXPECT_FALSE(tester.exists(find::key("workspace-sidebar")));
  EXPECT_TRUE(tester.exists(find::tooltip("Open menu")));
  EXPECT_TRUE(tester.exists(find::key("workspace-strip")));
}

// With no codenames and no staff flag no group is left to show, so the shell puts its own page in
// place of the requested one. The switcher route must still open, or such a user could not get to
// another business.
TEST_F(BusinessShellTest, AMemberWithoutAnyGroupGetsTheNoAccessPageButCanSwitchBusiness) {
  storeSession({}, false);
  show("/pos/terminal", {1280, 800});
  EXPECT_TRUE(tester.exists(find::text("No access assigned")));
  EXPECT_TRUE(tester.exists(find::text("ann@example.com")));
  EXPECT_FALSE(tester.exists(find::text("page /pos/terminal")));
  // Text is matched with its capitals: "Switch business" is the button on the no-access page, and
  // "Switch Business" below is the heading of the switcher page.
  tester.tap(find::text("Switch business"));
  pumpFor(std::chrono::milliseconds(500));
  EXPECT_EQ(appRouter->location(), "/business/switch");
  EXPECT_TRUE(tester.exists(find::text("Switch Business")));
}

TEST_F(BusinessShellTest, TheSwitcherPageClosesToTheHomeRoute) {
  storeSession({"open_session", "view_posdashboard"});
  show("/business/switch", {1280, 800});
  EXPECT_TRUE(tester.exists(find::text("2 businesses")));
  tester.tap(find::tooltip("Close"));
  pumpFor(std::chrono::milliseconds(300));
  // The expected route is computed from the restored tenant and user instead of being written out,
  // so the test follows the home rules. The copy keeps both objects alive for the pointers passed
  // to routeForTenantAccess(). The second check rules out that the page simply stayed open.
  const AuthState now = session();
  EXPECT_EQ(appRouter->location(), BusinessHome::routeForTenantAccess(&*now.currentTenant, &*now.user));
  EXPECT_NE(appRouter->location(), "/business/switch");
}

TEST_F(BusinessShellTest, TabReachesASidebarItemInLayoutOrderAndEnterOpensIt) {
  storeSession({"open_session", "view_heldorder"});
  show("/pos/terminal", {1280, 800});
  // Copies: the shell builds its groups again as the focus moves.
  const auto& shown = tester.view<BusinessShell>();
  const shell::NavGroup group = shown.visibleGroups().at(shown.selection().desktopIndex);
  std::optional<shell::NavItem> target;
  // The loop does not stop at the first match, so the target is the group's last item other than
  // the page already open. Skipping that page matters because opening it again would leave the
  // location unchanged and prove nothing about Enter.
  for (const auto& item : group.items) {
    if (item.route != "/pos/terminal") target = item;
  }
  ASSERT_TRUE(target);
  const ui::testing::Finder inSidebar = find::key("workspace-sidebar");
  const ui::Rect sidebar = tester.rectOf(inSidebar);
  // The tile, not a quick link or a strip chip of the same name.
  const ui::Rect tile = tester.findAll(find::key(std::string(target->route)).inside(inSidebar)).at(0)->globalRect();
  // Judges focus by place: the centre of the focused element must lie in the area. With nothing
  // focused the result is false, so the loop below can begin before the first Tab.
  auto at = [](const ui::FocusNode* node, const ui::Rect& area) {
    return node && node->element() && area.contains(node->element()->globalRect().center());
  };
  // The keyboard alone: the group's header comes before its items, and the ring follows the focus.
  std::vector<std::string> seen;
  // Stops as soon as the tile has the focus, and gives up after 80 Tabs so that a tile the
  // keyboard cannot reach fails the test instead of hanging it. Stops outside the sidebar are
  // passed over without being recorded.
  for (int step = 0; step < 80 && !at(tester.focused(), tile); ++step) {
    tester.sendKey(ui::keys::tab);
    pumpFor(std::chrono::milliseconds(32));
    if (at(tester.focused(), sidebar)) seen.push_back(tester.focused()->debugLabel());
  }
  ASSERT_TRUE(at(tester.focused(), tile)) << tester.dump();
  // The tile lies inside the sidebar, so the Tab that reached it was also the last one recorded.
  // That makes the order check below simple: a header found in the list was reached on the way to
  // the target.
  ASSERT_EQ(seen.back(), target->label);
  const auto header = std::find(seen.begin(), seen.end(), std::string(group.label));
  EXPECT_NE(header, seen.end());
  EXPECT_TRUE(tester.focused()->element()->showsRing());

  tester.sendKey(ui::keys::enter);
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(appRouter->location(), std::string(target->route));
}

TEST_F(BusinessShellTest, TheSwitcherCardOfAnotherBusinessSwitchesWithEnter) {
  storeSession({"open_session", "view_posdashboard"});
  show("/pos/terminal", {1280, 800});
  openSwitcherFromAccountMenu();
  ASSERT_TRUE(tester.exists(find::text("2 businesses")));
  answerSwitchToBeta({"view_posdashboard"});
  // Tab stays in the sheet; the current business is no stop.
  for (int step = 0; step < 10 && !(tester.focused() && tester.focused()->debugLabel() == "beta Ltd"); ++step) {
    tester.sendKey(ui::keys::tab);
    pumpFor(std::chrono::milliseconds(32));
    ASSERT_NE(tester.focused() ? tester.focused()->debugLabel() : std::string(), "acme Ltd");
  }
  ASSERT_TRUE(tester.focused());
  ASSERT_EQ(tester.focused()->debugLabel(), "beta Ltd");
  tester.sendKey(ui::keys::enter);
  // The switch is answered after 200 ms, and leaving the start page is the sign that it is done.
  // The session is read after that, when it must hold Beta, id 4.
  tester.pumpUntil([&] { return appRouter->location() != "/pos/terminal"; });
  ASSERT_TRUE(session().currentTenant);
  EXPECT_EQ(session().currentTenant->id, 4);
}

TEST_F(BusinessShellTest, TheWorkflowInboxCountsOpenApprovals) {
  // Scripted before show(), because the shell asks for the summary during start-up. The number on
  // the item comes from `open_count`, and the check looks for a text that is exactly "3".
  http->on(net::Method::get, "/api/workflows/instances/summary/").reply(200, json{{"open_count", 3}});
  storeSession({"view_workflow"});
  show("/workflows", {1280, 800});
  EXPECT_TRUE(tester.exists(find::text("Workflow Inbox")));
  EXPECT_TRUE(tester.exists(find::text("3")));
}

TEST_F(BusinessShellTest, BellAndStripShowTheUnreadAndLowStockCountsOfTheirProviders) {
  // The answer belongs to the query for unread notifications with a page size of 1, so the bell
  // has to use the total in `count`, 12, and not the number of rows sent. Above nine it reads
  // "9+".
  http->on(net::Method::get, "/api/notifications/notifications/", {{"is_read", "false"}, {"page_size", "1"}})
      .reply(200, json{{"count", 12}});
  json lines = json::array();
  // Ten lines are the smallest number that no longer fits one digit, so the strip's chip has to
  // read "9+" as well.
  for (int id = 1; id <= 10; ++id) lines.push_back(json{{"id", id}, {"product_id", id}});
  http->on(net::Method::get, "/api/warehouse/stock-items/low_stock_report/").reply(200, lines);
  // Every read of the shell and of the session's first download is answered: an unanswered one would mark
  // the device offline, and the low-stock lines would then come from the device, which holds none.
  for (const char* path : {"/api/tenant-config/business-modules/active/", "/api/tenant-config/business-modules/",
                           "/api/tenant-config/branding/1/", "/api/workflows/instances/summary/",
                           "/api/tenant-config/integrations/", "/api/tenant-config/config/1/",
                           "/api/tenant-config/tax-rates/", "/api/warehouse/warehouses/", "/api/warehouse/stock-items/"}) {
    // A 404 is still an answer from the server, so it leaves the device online while giving the
    // shell no data from these paths.
    http->on(net::Method::get, path).reply(404, json::object());
  }
  ConnectivityService::instance().markReachable();
  storeSession({"view_inventory"});
  show("/products/low-stock", {1000, 800});
  // The session's first download ends with a change notice that reloads the counts: the strip is looked
  // at once the download has asked for the stock lines and ended, and the low-stock lines it reloaded have
  // come, not in a frame before.
  const auto settled = [this] {
    // The order of these conditions matters. Before the download has begun pullRunning() is false
    // too, so the request for the stock lines has to be seen first; only then does "not running"
    // mean that the download has ended.
    return !http->requestsTo("/api/warehouse/stock-items/").empty() && !SyncService::instance().pullRunning() &&
           !ui::containerOf(tester.one(find::type<ui::RouterView>())).read(lowStockSummaryProvider).isLoading();
  };
  ASSERT_TRUE(tester.pumpUntil([&] { return settled() && tester.count(find::text("9+")) == 2; })) << tester.dump();
  EXPECT_TRUE(tester.exists(find::text("Low Stock").inside(find::key("workspace-strip"))));
  EXPECT_TRUE(tester.exists(find::text("9+").inside(find::key("workspace-strip"))));
  EXPECT_EQ(tester.count(find::text("9+")), 2u);  // the strip's chip and the bell
  EXPECT_TRUE(tester.exists(find::text("page /products/low-stock")));
  // Without the offline banner the counts above are known to be from the server's answers and not
  // from a device that took itself for offline.
  EXPECT_FALSE(tester.exists(find::key("offline-data-banner")));
}

// An industry module's pages are shown once: at a compact width by the shell's strip alone, not again by
// the page's pills under its heading; at desktop width by the sidebar, as before.
TEST_F(BusinessShellTest, AnIndustryModulesPagesAreShownOnceAtEveryWidth) {
  // The module has to be switched on by the server for its pages to appear in the shell. The
  // answer arrives during start-up, which is why the test waits for "Billing" in the strip before
  // it counts anything.
  http->on(net::Method::get, "/api/tenant-config/business-modules/active/")
      .reply(200, json::array({{{"id", 1}, {"key", "construction"}, {"name", "Construction"}, {"is_enabled", true}, {"is_active", true}}}));
  storeSession({"view_project", "view_certificate"});
  show("/verticals/construction/projects", {420, 800});
  ASSERT_TRUE(tester.pumpUntil([&] { return tester.exists(find::text("Billing").inside(find::key("workspace-strip"))); }))
      << tester.dump();
  EXPECT_TRUE(tester.exists(find::text("site body")));
  // One match in the whole tree, and the wait above found one in the strip, so the page itself
  // draws none. The check for the bar's type covers pills that would carry other labels.
  EXPECT_EQ(tester.count(find::text("Billing")), 1u);
  EXPECT_FALSE(tester.exists(find::type<ModuleNavigationBar>()));

  tester.setWindowSize({1280, 800});
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_TRUE(tester.exists(find::key("workspace-sidebar")));
  EXPECT_FALSE(tester.exists(find::key("workspace-strip")));
  EXPECT_FALSE(tester.exists(find::type<ModuleNavigationBar>()));
  EXPECT_TRUE(tester.exists(find::text("site body")));
}

TEST_F(BusinessShellTest, SwitchingBusinessFromTheAccountMenuLandsOnTheNewHomeRoute) {
  storeSession({"open_session", "view_posdashboard"});
  show("/pos/terminal", {1280, 800});
  openSwitcherFromAccountMenu();
  EXPECT_TRUE(tester.exists(find::text("2 businesses")));
  EXPECT_TRUE(tester.exists(find::text("Current").inside(find::key("switch-business-3"))));
  EXPECT_TRUE(tester.exists(find::text("beta@example.com")));

  // The sheet is already open here; the answer only has to be in place before the tap on Beta.
  // Both cards are tapped, and the single request counted below shows that the tap on Acme, the
  // current business, sent nothing.
  answerSwitchToBeta({"view_posdashboard"});
  tester.tap(find::key("switch-business-3"));  // the current business does not switch
  tester.tap(find::key("switch-business-4"));
  tester.pumpUntil([&] { return appRouter->location() != "/pos/terminal"; });
  EXPECT_EQ(http->requestsTo("/api/auth/switch-tenant/").size(), 1u);
  const AuthState now = session();
  ASSERT_TRUE(now.currentTenant);
  EXPECT_EQ(now.currentTenant->id, 4);
  EXPECT_EQ(appRouter->location(), BusinessHome::routeForTenantAccess(&*now.currentTenant, &*now.user));
  EXPECT_TRUE(tester.exists(find::text("Switched to beta Ltd")));
  EXPECT_FALSE(tester.exists(find::text("2 businesses")));  // the sheet closed
}

// Beta answers with an empty permission list, so the switch itself succeeds but leaves no page to
// land on. The user is sent to the no-access page, the sheet closes, and no success message is
// shown.
TEST_F(BusinessShellTest, ABusinessWithoutWorkspaceAccessLeadsToTheNoAccessPage) {
  storeSession({"open_session"});
  show("/pos/terminal", {1280, 800});
  openSwitcherFromAccountMenu();
  answerSwitchToBeta({});
  tester.tap(find::key("switch-business-4"));
  tester.pumpUntil([&] { return appRouter->location() != "/pos/terminal"; });
  EXPECT_EQ(appRouter->location(), "/workspace/no-access");
  EXPECT_FALSE(tester.exists(find::textContaining("Switched to")));
  EXPECT_FALSE(tester.exists(find::text("2 businesses")));
}

TEST_F(BusinessShellTest, ARefusedSwitchFromTheDrawerKeepsTheSheetWithTheMessage) {
  storeSession({"open_session"});
  // A width of 1000 is below the sidebar's 1200, so the switcher is opened from the drawer here.
  // The drawer's entry is spelled "Switch business", unlike the account menu's.
  show("/pos/terminal", {1000, 800});
  tester.tap(find::tooltip("Open menu"));
  pumpFor(std::chrono::milliseconds(400));
  tester.tap(find::text("Switch business"));
  pumpFor(std::chrono::milliseconds(400));
  ASSERT_TRUE(tester.exists(find::text("2 businesses")));

  http->on(net::Method::post, "/api/auth/switch-tenant/").reply(403, {{"detail", "No access to this business."}});
  tester.tap(find::key("switch-business-4"));
  pumpFor(std::chrono::milliseconds(500));
  // The sheet shows its own sentence with the business's name, not the `detail` text the server
  // sent. The tenant stays 3 and the route stays put, so a refused switch leaves the session as it
  // was.
  EXPECT_TRUE(tester.exists(find::text("Failed to switch to beta Ltd. Please try again.")));
  EXPECT_EQ(session().currentTenant->id, 3);
  EXPECT_EQ(appRouter->location(), "/pos/terminal");
  tester.tap(find::key("switcher-error-close"));
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_FALSE(tester.exists(find::textContaining("Failed to switch")));
  // Closing the message removes the message alone: the cards are still there, and the user can try
  // again.
  EXPECT_TRUE(tester.exists(find::key("switch-business-4")));
}

// The "Switch business" page is left once the switch is made: the new business's home shows, and says
// which business it is, from the portal's frame and from the back office's no-access page alike.
TEST_F(BusinessShellTest, ASwitchMadeOnTheSwitcherPageLandsOnTheNewBusinesssHomeAndSaysSo) {
  const struct {
    const char* name;
    bool portal;
  } cases[]{{"the portal's account menu", true}, {"the no-access page", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.portal) {
      // This case opens the switcher page directly. The portal sidebar around it shows that the
      // frame follows the user's access, not the route, since "/business/switch" sits under the
      // same shell for both cases.
      storeSession({}, false, false, portalOnlyTenant());
      show("/business/switch", {1280, 800});
      ASSERT_TRUE(tester.exists(find::key("portal-sidebar")));
    } else {
      storeSession({}, false);
      show("/pos/terminal", {1280, 800});
      ASSERT_TRUE(tester.exists(find::text("No access assigned")));
      tester.tap(find::text("Switch business"));
      pumpFor(std::chrono::milliseconds(500));
      ASSERT_EQ(appRouter->location(), "/business/switch");
    }
    ASSERT_TRUE(tester.exists(find::key("switch-business-4"))) << tester.dump();

    answerSwitchToBeta({"view_posdashboard"});
    tester.tap(find::key("switch-business-4"));
    // Two separate waits: the session changes to Beta first, and the page may be left some frames
    // after that. Waiting for the tenant alone could read the location too early.
    ASSERT_TRUE(tester.pumpUntil([&] { return session().currentTenant && session().currentTenant->id == 4; }));
    tester.pumpUntil([&] { return appRouter->location() != "/business/switch"; });
    pumpFor(std::chrono::milliseconds(300));
    const AuthState now = session();
    ASSERT_TRUE(now.currentTenant && now.user);
    EXPECT_EQ(appRouter->location(), BusinessHome::routeForTenantAccess(&*now.currentTenant, &*now.user));
    EXPECT_NE(appRouter->location(), "/business/switch");
    EXPECT_FALSE(tester.exists(find::key("switch-business-4")));
    // The count is exact, so a message shown twice, once by the page that is closing and once by
    // the new home, would fail here.
    EXPECT_EQ(tester.findAll(find::text("Switched to beta Ltd")).size(), 1u) << tester.dump();
    // Removes this case's tree before the next round calls show(), which replaces the router.
    tester.pumpView(ui::Box{});
  }
}

TEST_F(BusinessShellTest, PortalPagesGetThePortalFrameWideAndNarrow) {
  storeSession({}, false, false, portalOnlyTenant());
  show("/customer-portal", {1280, 800});
  EXPECT_TRUE(tester.exists(find::text("page /customer-portal")));
  EXPECT_TRUE(tester.exists(find::key("portal-sidebar")));
  EXPECT_TRUE(tester.exists(find::text("Purchases")));
  EXPECT_TRUE(tester.exists(find::text("Customer").inside(find::key("portal-sidebar"))));  // the card's chip
  EXPECT_FALSE(tester.exists(find::text("Business workspace")));
  EXPECT_FALSE(tester.exists(find::key("workspace-sidebar")));

  // The account menu's "Switch business" stays inside the portal frame for a portal-only user.
  tester.tap(find::tooltip("Account menu"));
  pumpFor(std::chrono::milliseconds(300));
  // Limited to the anchored popup, so that the tap cannot land on the same words elsewhere in the
  // frame.
  tester.tap(find::text("Switch business").inside(find::type<ui::AnchoredBox>()));
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(appRouter->location(), "/business/switch");
  EXPECT_TRUE(tester.exists(find::key("portal-sidebar")));
  EXPECT_TRUE(tester.exists(find::text("Switch Business")));  // the switcher, inside the portal frame

  // The narrow layout is checked on the switcher page that is already open. At 479 the sidebar
  // gives way to the bottom bar, and its "Switch" entry keeps the switcher within reach.
  tester.setWindowSize({479, 800});
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_FALSE(tester.exists(find::key("portal-sidebar")));
  EXPECT_TRUE(tester.exists(find::key("portal-bottom-bar")));
  EXPECT_TRUE(tester.exists(find::text("Switch").inside(find::key("portal-bottom-bar"))));
  EXPECT_FALSE(tester.exists(find::text("Purchases")));  // sections are reached through the portal's own tabs
}

TEST_F(BusinessShellTest, TheSidebarFollowsItsStyleAndTheTheme) {
  storeSession({"open_session", "view_heldorder"});
  // The third case separates the two influences: the theme is light but the ground is dark, so
  // text colours taken from the theme alone would fail there.
  const struct {
    bool dark;
    SidebarBackgroundStyle style;
    ui::Color ground;
  } cases[]{
      {false, SidebarBackgroundStyle::cleanSurface, ui::Color::rgb(0xFFFFFF)},
      {true, SidebarBackgroundStyle::cleanSurface, ui::Color::rgb(0x101827)},
      {false, SidebarBackgroundStyle::deepSlate, ui::Color::rgb(0x0F172A)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(sidebarBackgroundStyleText(c.style)) + (c.dark ? " dark" : " light"));
    theme = c.dark ? AppTheme::darkThemeWithPrimary(std::nullopt) : AppTheme::lightThemeWithPrimary(std::nullopt);
    show("/pos/terminal", {1280, 800});
    // The style is set after show(), because the provider lives in the scope that show() has just
    // created. The theme goes the other way and is set before it.
    ui::containerOf(tester.one(find::type<ui::RouterView>())).read(sidebarBackgroundStyleProvider.notifier()).setStyle(c.style);
    pumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(tester.one(find::key("workspace-sidebar")).node().as<ui::Box>().color, c.ground);
    // A dark ground gets light text, whatever the theme.
    const auto& role = tester.one(find::text("Staff member").inside(find::key("workspace-sidebar"))).node().as<ui::Text>();
    // Text and ground must fall on opposite sides of estimatedDark(). For deep slate, 0x0F172A,
    // the ground is dark, so the text must not be; for white it must be.
    EXPECT_EQ(AppTheme::estimatedDark(*role.style.color), !AppTheme::estimatedDark(c.ground));
    // The open group's header is in the brand colour and still reads at 4.5:1 on the ground.
    const auto& shown = tester.view<BusinessShell>();
    const std::string open(shown.visibleGroups().at(shown.selection().desktopIndex).id);
    const auto& header = tester.one(find::type<ui::Text>().inside(find::key(shell::groupHeaderKey(open)))).node().as<ui::Text>();
    EXPECT_GE(AppTheme::contrastRatio(*header.style.color, c.ground), 4.5);
    tester.pumpView(ui::Box{});
  }
}

TEST_F(BusinessShellTest, OpeningASidebarGroupKeepsItsHeaderInView) {
  // A superuser without codenames still sees the groups, which gives a list long enough to scroll
  // in a window 600 high.
  storeSession({}, true, true);
  show("/pos/terminal", {1280, 600});
  const auto& groups = tester.view<BusinessShell>().visibleGroups();
  ASSERT_GT(groups.size(), 5u);
  // Scrolled to the end of the sidebar, the last group is opened: the long group at the top folds away,
  // and the list must not leave the new header above its top edge.
  const std::string last = std::string(groups.back().id);
  // The distance is far more than needed, to be sure of reaching the end. The offset left behind
  // is the point of the test: once the open group folds, the list is shorter and the old offset
  // could hide the header.
  tester.scroll(find::key("workspace-sidebar-groups"), {0, 5000});
  pumpFor(std::chrono::milliseconds(100));
  tester.tap(find::key(shell::groupHeaderKey(last)));
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(tester.view<BusinessShell>().selection().desktopIndex, static_cast<int>(groups.size()) - 1);
  const ui::Rect view = tester.rectOf(find::key("workspace-sidebar-groups"));
  const ui::Rect header = tester.rectOf(find::key(shell::groupHeaderKey(last)));
  // Both edges are compared, so a header that is cut off at the top or at the bottom fails as well
  // as one that is out of view.
  EXPECT_GE(header.y, view.y);
  EXPECT_LE(header.y + header.height, view.y + view.height);
}

TEST_F(BusinessShellTest, TheStripGrowsInAndFoldsAwayWithTheGroupsPages) {
  storeSession({"open_session", "view_heldorder", "view_workflow"});
  show("/pos/terminal", {1000, 800});
  auto height = [this] { return tester.findAll(find::key("workspace-strip-reveal")).front()->globalRect().height; };
  EXPECT_DOUBLE_EQ(height(), 44);
  // A group of one page has no strip: it folds over 180 ms instead of vanishing at once.
  const auto& groups = tester.view<BusinessShell>().visibleGroups();
  // Stays at -1 if no group consists of the "/me" page alone; the assertion below then stops the
  // test before -1 is used as an index.
  int single = -1;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (groups[i].items.size() == 1 && groups[i].items.front().route == "/me") single = static_cast<int>(i);
  }
  ASSERT_GE(single, 0) << "the account group has one page";
  // The shell (and its strip) stays across the move to another of its pages.
  const BusinessShell* before = &tester.view<BusinessShell>();
  appRouter->go(std::string(groups[single].items.front().route));
  // The first frame takes in the new route and starts the fold; the second moves 60 ms into its
  // 180 ms. The height must then lie strictly between 0 and 44, so neither a jump to 0 nor a strip
  // that has not moved passes.
  tester.pump(std::chrono::milliseconds(16));
  tester.pump(std::chrono::milliseconds(60));
  // The same address means the same shell object. A rebuilt shell would have a new strip with no
  // earlier height to fold from.
  EXPECT_EQ(&tester.view<BusinessShell>(), before);
  EXPECT_GT(height(), 0);
  EXPECT_LT(height(), 44);
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_DOUBLE_EQ(height(), 0);
}

TEST_F(BusinessShellTest, AnOfflineStartKeepsTheBusinessesGroupsAndBranding) {
  // Online, the server switches on the point of sale only and gives the business its colour.
  const json modules = json::array({json{{"key", "pos"}, {"name", "Point of sale"}, {"is_enabled", true}}});
  http->on(net::Method::get, "/api/tenant-config/business-modules/active/").reply(200, modules);
  http->on(net::Method::get, "/api/tenant-config/branding/1/")
      .reply(200, json{{"id", 1}, {"business_name", "Acme"}, {"color_primary", "#16A34A"}});
  storeSession({}, true, true);
  show("/pos/terminal", {1280, 800});
  auto branding = [this] {
    return ui::containerOf(tester.one(find::type<ui::RouterView>())).read(currentTenantBrandingProvider);
  };
  tester.pumpUntil([&] { return branding().has_value(); });
  ASSERT_TRUE(branding());
  std::vector<std::string> online;
  for (const auto& group : tester.view<BusinessShell>().visibleGroups()) online.emplace_back(group.id);
  ASSERT_LT(online.size(), 11u);
  // Ends the first start together with its provider scope. Without this, the second start could
  // show the groups and colour still held in memory instead of those saved on the device.
  tester.pumpView(ui::Box{});

  // The next start finds no server.
  for (const char* path : {"/api/tenant-config/business-modules/active/", "/api/tenant-config/business-modules/",
                           "/api/tenant-config/branding/1/"}) {
    // Replaces the earlier answers for these paths with connection errors. The keyring is not
    // filled again: the second show() restores the session left from the first start.
    http->on(net::Method::get, path).fail(net::FailureKind::connectionError);
  }
  show("/pos/terminal", {1280, 800});
  tester.pumpUntil([&] { return branding().has_value(); });
  ASSERT_TRUE(branding());
  EXPECT_EQ(branding()->colorPrimary, "#16A34A");
  std::vector<std::string> offline;
  for (const auto& group : tester.view<BusinessShell>().visibleGroups()) offline.emplace_back(group.id);
  // Compares the ids and their order. A start that forgot the module answer would show groups the
  // business does not have.
  EXPECT_EQ(offline, online);
}

}  // namespace
