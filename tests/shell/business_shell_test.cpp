// The workspace shell around routed pages, with the real session restored from a fake keyring and a
// scripted server.
#include "app/shell/business_shell.hpp"

#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "providers/auth_provider.hpp"
#include "services/services_fixture.hpp"
#include "support/session_fixtures.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"
#include "ui/router_view.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;

class BusinessShellTest : public ::testing::Test {
 protected:
  BusinessShellTest() {
    http = startScreenServices(tester.loop(), keyring, folder, &networkAvailable);
  }
  ~BusinessShellTest() override {
    tester.pumpView(ui::Box{});
    endScreenServices(tester.loop(), folder);
  }

  void storeSession(std::vector<std::string> codenames, bool staff = true, bool superuser = false) {
    for (const auto& [key, value] : testsupport::storedBusinessSession(codenames, staff, superuser)) {
      keyring.entries[key] = value;
    }
  }

  void show(const std::string& location, ui::Size window) {
    using Route = router::Route<ui::Node>;
    auto page = [](const router::RouteState& state) { return ui::Node(ui::Text{.text = "page " + state.path}); };
    router::RouterConfig<ui::Node> config{
        .routes = {Route{.shell = businessShellFrame([this]() -> ui::AppRouter& { return *appRouter; }),
                         .routes = {Route{.path = "/pos/terminal", .builder = page},
                                    Route{.path = "/pos/session/held-orders", .builder = page},
                                    Route{.path = "/workspace/no-access", .builder = page},
                                    Route{.path = "/workflows", .builder = page},
                                    Route{.path = "/products/low-stock", .builder = page},
                                    Route{.path = "/business/switch", .builder = page}}},
                   Route{.path = "/auth/login", .builder = page}},
        .initialLocation = location,
        .errorBuilder = page};
    appRouter = std::make_unique<ui::AppRouter>(std::move(config));
    appRouter->start(location);
    tester.setWindowSize(window);
    tester.pumpView(ui::providerScope(ui::routerView(*appRouter)));
    // The stored session is restored as the root view does at start-up.
    auto& auth = ui::containerOf(tester.one(find::type<ui::RouterView>())).read(authProvider.notifier());
    async::spawn(auth.loadStoredAuth(), "restoring the stored session");
    pumpUntil([this] { return !session().isLoading && session().isLoggedIn; });
    pumpFor(std::chrono::milliseconds(500));
  }

  // Pumps frames for `duration` (the session's timers keep running, so the tree never settles).
  void pumpFor(async::Duration duration) {
    for (async::Duration passed{}; passed < duration; passed += std::chrono::milliseconds(16)) {
      tester.pump(std::chrono::milliseconds(16));
    }
  }
  void pumpUntil(const std::function<bool()>& done) {
    for (int step = 0; step < 500 && !done(); ++step) {
      tester.pump(std::chrono::milliseconds(16));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  AuthState session() { return ui::containerOf(tester.one(find::type<ui::RouterView>())).read(authProvider); }

  ui::testing::Tester tester{{1280, 900}};
  TempFolder folder;
  FakeKeyring keyring;
  bool networkAvailable = true;
  std::shared_ptr<net::FakeTransport> http;
  std::unique_ptr<ui::AppRouter> appRouter;
};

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

TEST_F(BusinessShellTest, AMemberWithoutAnyGroupGetsTheNoAccessPageButCanSwitchBusiness) {
  storeSession({}, false);
  show("/pos/terminal", {1280, 800});
  EXPECT_TRUE(tester.exists(find::text("No access assigned")));
  EXPECT_TRUE(tester.exists(find::text("ann@example.com")));
  EXPECT_FALSE(tester.exists(find::text("page /pos/terminal")));
  tester.tap(find::text("Switch business"));
  pumpFor(std::chrono::milliseconds(500));
  EXPECT_EQ(appRouter->location(), "/business/switch");
  EXPECT_TRUE(tester.exists(find::text("page /business/switch")));
}

TEST_F(BusinessShellTest, TheWorkflowInboxCountsOpenApprovals) {
  http->on(net::Method::get, "/api/workflows/instances/summary/").reply(200, json{{"open_count", 3}});
  storeSession({"view_workflow"});
  show("/workflows", {1280, 800});
  EXPECT_TRUE(tester.exists(find::text("Workflow Inbox")));
  EXPECT_TRUE(tester.exists(find::text("3")));
}

TEST_F(BusinessShellTest, BellAndStripShowTheUnreadAndLowStockCountsOfTheirProviders) {
  http->on(net::Method::get, "/api/notifications/notifications/", {{"is_read", "false"}, {"page_size", "1"}})
      .reply(200, json{{"count", 12}});
  json lines = json::array();
  for (int id = 1; id <= 10; ++id) lines.push_back(json{{"id", id}, {"product_id", id}});
  http->on(net::Method::get, "/api/warehouse/stock-items/low_stock_report/").reply(200, lines);
  // Every read of the shell is answered: an unanswered one would mark the device offline.
  for (const char* path : {"/api/tenant-config/business-modules/active/", "/api/tenant-config/business-modules/",
                           "/api/tenant-config/branding/1/", "/api/workflows/instances/summary/"}) {
    http->on(net::Method::get, path).reply(404, json::object());
  }
  ConnectivityService::instance().markReachable();
  storeSession({"view_inventory"});
  show("/products/low-stock", {1000, 800});
  // The low-stock lines look at the local database (on its worker) before they ask the server.
  pumpUntil([this] { return tester.count(find::text("9+")) == 2; });
  EXPECT_TRUE(tester.exists(find::text("Low Stock").inside(find::key("workspace-strip"))));
  EXPECT_TRUE(tester.exists(find::text("9+").inside(find::key("workspace-strip"))));
  EXPECT_EQ(tester.count(find::text("9+")), 2u);  // the strip's chip and the bell
  EXPECT_TRUE(tester.exists(find::text("page /products/low-stock")));
  EXPECT_FALSE(tester.exists(find::key("offline-data-banner")));
}

}  // namespace
