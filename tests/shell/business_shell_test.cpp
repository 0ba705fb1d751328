// The workspace shell around routed pages, with the real session restored from a fake keyring and a
// scripted server.
#include "app/shell/business_shell.hpp"

#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "core/services/app_lifecycle.hpp"
#include "providers/auth_provider.hpp"
#include "services/services_fixture.hpp"
#include "services/sync_teardown.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"
#include "ui/router_view.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;

// Fixture that sets up the services itself and restores a session with a single stored business.
// Use storeSession() first, then script `http`, then show(): the shell reads the keyring and sends
// its requests while show() is pumping.
class BusinessShellTest : public ::testing::Test {
 protected:
  // Transport, keyring and network monitor are put in place before the services are reset and
  // storage is opened, so nothing starts on what an earlier test left. The wait for storage makes
  // it ready before a test body runs.
  BusinessShellTest() {
    http = std::make_shared<net::FakeTransport>();
    resetServerAccess(keyring, folder, http, std::make_unique<FakeNetworkMonitor>(&networkAvailable));
    AppLifecycle::reset();
    SyncService::reset();
    tester.loop().await(StorageService::init());
  }
  // The order matters. The tree goes first so that it starts no new work, the loop then drains
  // what is pending, and only after that are the services reset. The folder is a member and is
  // removed after this body, so the database can still be reset to its path here.
  ~BusinessShellTest() override {
    tester.pumpView(ui::Box{});
    tester.loop().runUntilIdle();
    // Saved reads still on the worker hand their results back before the loop goes.
    tester.loop().await(ApiReadCache::instance().whenSaved());
    // Runs a second time because the reads awaited above may have queued results on the loop after
    // the first drain.
    tester.loop().runUntilIdle();
    endSyncing(tester.loop());
    RealtimeService::reset();
    LocalDbService::reset(folder.path());
    engine::ChannelRegistry::instance().reset();
  }

  // The staff and superuser flags go into the permissions for this tenant; the user's own
  // `is_superuser` stays false whatever is passed. No business list is stored, only Acme as the
  // current tenant.
  void storeSession(std::vector<std::string> codenames, bool staff = true, bool superuser = false) {
    json user{{"id", 7}, {"email", "ann@example.com"}, {"name", "Ann Banda"}, {"is_superuser", false},
              {"tenant_permissions", {{"is_staff", staff}, {"is_superuser", superuser}, {"permissions", codenames}}}};
    json tenant{{"id", 3}, {"name", "acme"}, {"business_name", "Acme Ltd"}, {"schema_name", "acme"},
                {"primary_vertical_key", "retail"}, {"access_kinds", {"staff"}}};
    keyring.entries["auth_token"] = "access-1";
    keyring.entries["refresh_token"] = "refresh-1";
    keyring.entries["user_data"] = user.dump();
    keyring.entries["current_tenant"] = tenant.dump();
    keyring.entries["tenant_schema"] = "acme";
  }

  void show(const std::string& location, ui::Size window) {
    using Route = router::Route<ui::Node>;
    auto page = [](const router::RouteState& state) { return ui::Node(ui::Text{.text = "page " + state.path}); };
    // The shell receives a function that looks up `appRouter` when called, because the router is
    // created only after this configuration.
    router::RouterConfig<ui::Node> config{
        .routes = {Route{.shell = businessShellFrame([this]() -> ui::AppRouter& { return *appRouter; }),
                         .routes = {Route{.path = "/pos/terminal", .builder = page},
                                    Route{.path = "/pos/session/held-orders", .builder = page},
                                    Route{.path = "/workspace/no-access", .builder = page},
                                    Route{.path = "/workflows", .builder = page},
                                    Route{.path = "/business/switch", .builder = page}}},
                   Route{.path = "/auth/login", .builder = page}},
        .initialLocation = location,
        .errorBuilder = page};
    appRouter = std::make_unique<ui::AppRouter>(std::move(config));
    appRouter->start(location);
    tester.setWindowSize(window);
    tester.pumpView(ui::providerScope(ui::routerView(*appRouter)));
    // Nothing here starts the restore explicitly; the wait reads the auth provider through
    // session() until it reports a logged-in user.
    pumpUntil([this] { return !session().isLoading && session().isLoggedIn; });
    pumpFor(std::chrono::milliseconds(500));
  }

  // Pumps frames for `duration` (the session's timers keep running, so the tree never settles).
  void pumpFor(async::Duration duration) {
    for (async::Duration passed{}; passed < duration; passed += std::chrono::milliseconds(16)) {
      tester.pump(std::chrono::milliseconds(16));
    }
  }
  // Gives up after 500 steps, which is 8 seconds of frame time, and returns without reporting it,
  // so the checks that follow have to notice. The short real sleep lets worker threads finish,
  // which pumping frames alone would not wait for.
  void pumpUntil(const std::function<bool()>& done) {
    for (int step = 0; step < 500 && !done(); ++step) {
      tester.pump(std::chrono::milliseconds(16));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  AuthState session() { return ui::containerOf(tester.one(find::type<ui::RouterView>())).read(authProvider); }

  // The tester comes first so that it is destroyed last, after the router and the transport.
  ui::testing::Tester tester{{1280, 900}};
  TempFolder folder;
  FakeKeyring keyring;
  bool networkAvailable = true;
  std::shared_ptr<net::FakeTransport> http;
  std::unique_ptr<ui::AppRouter> appRouter;
};

// 1200 is the smallest width with the sidebar; at 1199 the running shell must change to the menu
// button and the strip.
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
  // The switcher route has a plain page in this fixture, so its path text shows that the shell let
  // the route through for a user without groups.
  EXPECT_TRUE(tester.exists(find::text("page /business/switch")));
}

TEST_F(BusinessShellTest, TheWorkflowInboxCountsOpenApprovals) {
  // Must be scripted before show(), since the count is requested during start-up. The item then
  // shows `open_count` as the text "3".
  http->on(net::Method::get, "/api/workflows/instances/summary/").reply(200, json{{"open_count", 3}});
  storeSession({"view_workflow"});
  show("/workflows", {1280, 800});
  EXPECT_TRUE(tester.exists(find::text("Workflow Inbox")));
  EXPECT_TRUE(tester.exists(find::text("3")));
}

}  // namespace
