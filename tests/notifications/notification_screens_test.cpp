// The notifications list, the low-stock alerts and the notification preferences on the headless tester,
// over the real session and providers, against the loopback server.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/shell/workspace_top_bar.hpp"
#include "data/services/sync_service.hpp"
#include "providers/notification_providers.hpp"
#include "screens/system/low_stock_alerts_screen.hpp"
#include "screens/system/notification_preferences_screen.hpp"
#include "screens/system/notifications_list_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

// Gives the three screens under test their real builders, and stubs for the places they may lead
// to. A stub shows its own path, so "page /workflows/12" on the screen tells a test where
// navigation ended.
std::vector<Route> notificationRoutes() {
  auto stub = [](const router::RouteState& state) { return ui::Node(ui::Text{.text = "page " + state.path}); };
  return {Route{.path = "/notifications/all",
                .builder = [](const router::RouteState&) -> ui::Node {
                  // The list under the workspace's top bar, whose bell shows the unread count.
                  return ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                    .children = {shell::WorkspaceTopBar{.onNotifications = [] {}},
                                                 ui::Expanded{.child = ui::view<NotificationsListScreen>()}}};
                }},
          Route{.path = "/notifications/low-stock", .builder = [](const router::RouteState&) { return ui::view<LowStockAlertsScreen>(); }},
          Route{.path = "/notifications/preferences",
                .builder = [](const router::RouteState&) { return ui::view<NotificationPreferencesScreen>(); }},
          Route{.path = "/home", .builder = stub},
          Route{.path = "/workflows/:id", .builder = stub},
          Route{.path = "/expenses", .builder = stub}};
}

class NotificationScreensTest : public LoopbackScreenTest {
 protected:
  NotificationScreensTest() : LoopbackScreenTest({"notifications.view_lowstockalert"}) {}
  // Runs before the base class is torn down, so endScreen still finds the base's members alive.
  ~NotificationScreensTest() override { endScreen(); }

  // Call this after the server's answers are registered, since the screen starts loading once it
  // is shown. startRouter has to come before go, and /home lies beneath as the starting place.
  void open(const std::string& location) {
    startRouter(notificationRoutes(), "/home");
    appRouter->go(location);
  }
};

TEST_F(NotificationScreensTest, OpeningANotificationMarksItReadAndFollowsOnlyAllowedLinks) {
  // Handlers run on the server's own threads and two requests may be answered at once, hence the
  // atomic.
  std::atomic<int> unread{3};
  server.get(R"(/api/notifications/notifications/)", [&](const httplib::Request& req, httplib::Response& res) {
    // One path answers two questions. A request with page_size asks for the unread count, which
    // falls with each mark_read; one without it asks for the list, whose answer stays the same
    // throughout.
    if (req.has_param("page_size")) return answer(res, 200, {{"count", unread.load()}});
    answer(res, 200, {{"count", 3}, {"results", json::array({
        {{"id", 1}, {"title", "Approve the order"}, {"is_read", false}, {"action_url", "/workflows/12"}},
        {{"id", 2}, {"title", "Outside link"}, {"is_read", false}, {"action_url", "https://evil.example/expenses"}},
        {{"id", 3}, {"title", "Paid"}, {"is_read", false}, {"category", "payment"}},
        {{"id", 4}, {"title", "Old news"}, {"is_read", true}}})}});
  });
  server.post(R"(/api/notifications/notifications/(\d+)/mark_read/)", [&](const httplib::Request&, httplib::Response& res) {
    --unread;
    answer(res, 200, {{"ok", true}});
  });
  open("/notifications/all");
  ASSERT_TRUE(waitFor(find::text("Approve the order"))) << shownTexts();
  // The bell and the page's pill both show 3.
  ASSERT_TRUE(pumpUntil([&] { return tester.count(find::text("3")) == 2; })) << shownTexts();

  tester.tap(find::key("notification-1"));
  ASSERT_TRUE(waitFor(find::text("page /workflows/12"))) << shownTexts();
  // The page can open before the server has the request, so its arrival is waited for separately.
  ASSERT_TRUE(pumpUntil([&] { return server.requestsTo("/api/notifications/notifications/1/mark_read/").size() == 1; }));
  appRouter->pop();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("page /workflows/12")); }));
  // Bell and pill must agree again after the one notification was read: 3 - 1 = 2.
  ASSERT_TRUE(pumpUntil([&] { return tester.count(find::text("2")) == 2; })) << shownTexts();

  // A link with a host leads nowhere: the notification is marked read and the list stays.
  tester.tap(find::key("notification-2"));
  // Once both counts have dropped to 1 the tap has taken effect, so the checks below that no page
  // opened do not simply run too early.
  ASSERT_TRUE(pumpUntil([&] { return tester.count(find::text("1")) == 2; })) << shownTexts();
  EXPECT_EQ(server.requestsTo("/api/notifications/notifications/2/mark_read/").size(), 1u);
  EXPECT_FALSE(tester.exists(find::text("page /expenses")));
  EXPECT_EQ(appRouter->location(), "/notifications/all");

  // Tabs filter without loading; a read notification sends nothing when opened.
  auto listLoads = [&] {
    std::size_t loads = 0;
    // Adds 1 for a request without page_size, which is a load of the list, and 0 for one that asks
    // for the count.
    for (const auto& request : server.requestsTo("/api/notifications/notifications/")) loads += !request.param("page_size");
    return loads;
  };
  ASSERT_EQ(listLoads(), 1u);
  tester.tap(find::text("Read"));
  ASSERT_TRUE(waitFor(find::text("Old news")));
  EXPECT_FALSE(tester.exists(find::text("Paid")));
  tester.tap(find::key("notification-4"));
  // A request that is not sent leaves nothing to wait for, so a wrong one is given 100 ms to show
  // up.
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(server.requestsTo("/api/notifications/notifications/4/mark_read/").empty());
  tester.tap(find::text("Unread"));
  ASSERT_TRUE(waitFor(find::text("Paid")));
  EXPECT_FALSE(tester.exists(find::text("Old news")));
  EXPECT_EQ(listLoads(), 1u);
}

// Follows the bulk acknowledgement from the button's count to the ids sent. An alert must be both
// new and matched by the search to be included.
TEST_F(NotificationScreensTest, AckAllTakesOnlyTheNewAlertsShownAfterAConfirmation) {
  std::mutex lock;
  // The handler fills the vector on a server thread while the test polls it, so both sides take
  // the lock.
  std::vector<json> acknowledged;
  server.get(R"(/api/notifications/low-stock-alerts/)", [&](const httplib::Request&, httplib::Response& res) {
    // The answer ignores the status asked for and includes alert 14, already acknowledged. The
    // page has to leave it out itself, which is why the button says 3 and not 4.
    answer(res, 200, {{"results", json::array({
        {{"id", 11}, {"status", "new"}, {"product_name", "Rice"}, {"current_stock", 0}, {"reorder_point", 10}},
        {{"id", 12}, {"status", "new"}, {"product_name", "Rice flour"}, {"current_stock", 5}, {"reorder_point", 10}},
        {{"id", 13}, {"status", "new"}, {"product_name", "Beans"}, {"current_stock", 8}, {"reorder_point", 10}},
        {{"id", 14}, {"status", "acknowledged"}, {"product_name", "Rice cakes"}, {"current_stock", 1}}})}});
  });
  server.post(R"(/api/notifications/low-stock-alerts/acknowledge/)", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard guard(lock);
    acknowledged.push_back(json::parse(req.body));
    answer(res, 200, {{"acknowledged", 2}});
  });
  open("/notifications/low-stock");
  ASSERT_TRUE(waitFor(find::text("Ack all (3)"))) << shownTexts();
  // Against a reorder point of 10, Rice with 0 is out of stock, Rice flour with 5 is critical at
  // exactly half, and Beans with 8 is low.
  EXPECT_TRUE(tester.exists(find::text("OUT OF STOCK")));
  EXPECT_TRUE(tester.exists(find::text("CRITICAL")));
  EXPECT_TRUE(tester.exists(find::text("LOW")));
  EXPECT_EQ(server.requestsTo("/api/notifications/low-stock-alerts/").front().param("status"), "new");

  // The search ignores case and matches alerts 11, 12 and 14. As 14 is not new, the button counts
  // 2.
  tester.enterText(find::hint("Find a product"), "rice");
  ASSERT_TRUE(waitFor(find::text("Ack all (2)"))) << shownTexts();
  tester.tap(find::text("Ack all (2)"));
  ASSERT_TRUE(waitFor(find::text("Acknowledge the 2 new alerts shown?"))) << shownTexts();
  tester.tap(find::key("alerts-ack-confirm"));
  // The lock is taken afresh at each poll and released in between; held across the wait, it would
  // keep the handler from ever storing the body.
  ASSERT_TRUE(pumpUntil([&] {
    std::lock_guard guard(lock);
    return !acknowledged.empty();
  }));
  {
    std::lock_guard guard(lock);
    // Beans, id 13, is new but hidden by the search, so its id must not be sent.
    EXPECT_EQ(acknowledged.front(), (json{{"alert_ids", {11, 12}}}));
  }
  // The success reloads the tab; "All" sends no status at all.
  ASSERT_TRUE(pumpUntil([&] { return server.requestsTo("/api/notifications/low-stock-alerts/").size() == 2; }));
  tester.tap(find::text("All"));
  ASSERT_TRUE(pumpUntil([&] { return server.requestsTo("/api/notifications/low-stock-alerts/").size() == 3; }));
  EXPECT_EQ(server.requestsTo("/api/notifications/low-stock-alerts/").back().param("status"), std::nullopt);
}

TEST_F(NotificationScreensTest, AlertsReloadQuietlyOnStockNoticesAndReplaceAnError) {
  // Switched by the test while server threads read it.
  std::atomic<bool> failing{true};
  server.get(R"(/api/notifications/low-stock-alerts/)", [&](const httplib::Request&, httplib::Response& res) {
    if (failing) return answer(res, 500, {{"detail", "Alerts are down"}});
    // The list comes as a bare array here and under "results" in the test above; the page has to
    // read both forms.
    answer(res, 200, json::array({{{"id", 21}, {"status", "new"}, {"product_name", "Salt"}, {"current_stock", 3}}}));
  });
  open("/notifications/low-stock");
  ASSERT_TRUE(waitFor(find::text("Retry"))) << shownTexts();
  // The switch must come before the notice, or the reload would fetch the error again. Retry is
  // not tapped, so the notice alone has to bring the alerts in.
  failing = false;
  SyncService::instance().notifyDataChanged("product");
  ASSERT_TRUE(waitFor(find::text("Salt"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Retry")));
}

// Saving is tried twice: first with nothing loaded, when no request may go out, then after a good
// load, when the full set of switches must be sent.
TEST_F(NotificationScreensTest, AFailedPreferencesLoadShowsRetryAndNeverSavesDefaults) {
  std::atomic<bool> failing{true};
  std::mutex lock;
  std::vector<json> saved;
  server.get(R"(/api/notifications/preferences/)", [&](const httplib::Request&, httplib::Response& res) {
    if (failing) return answer(res, 500, {{"detail", "Preferences are down"}});
    // Only two of the page's switches are given, so the others take their defaults. "theme"
    // belongs to no switch and must not come back in the saved body.
    answer(res, 200, {{"email_enabled", false}, {"shift_reminders", false}, {"theme", "dark"}});
  });
  server.patch(R"(/api/notifications/preferences/update/)", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard guard(lock);
    saved.push_back(json::parse(req.body));
    answer(res, 200, json::object());
  });
  open("/notifications/preferences");
  ASSERT_TRUE(waitFor(find::text("Retry"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Email Notifications")));
  // No values have been loaded at this point. A save would send defaults over the choices the
  // server holds, so the 200 ms below leave time for such a request to appear.
  tester.tap(find::key("preferences-save"));
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(server.requestsTo("/api/notifications/preferences/update/").empty());

  failing = false;
  tester.tap(find::text("Retry"));
  ASSERT_TRUE(waitFor(find::text("Session Notifications"))) << shownTexts();
  // This switch is off by default and absent from the answer, so one tap turns it on.
  tester.tap(find::key("preference-sms_notifications"));
  tester.tap(find::key("preferences-save"));
  ASSERT_TRUE(waitFor(find::text("Preferences saved"))) << shownTexts();
  std::lock_guard guard(lock);
  ASSERT_EQ(saved.size(), 1u);
  // The whole set goes out, not just the change: email_enabled and shift_reminders keep the
  // server's false, sms_enabled is true from the tap, and the other five are defaults.
  EXPECT_EQ(saved.front(), (json{{"email_enabled", false}, {"push_enabled", true}, {"sms_enabled", true}, {"stock_alerts", true},
                                 {"order_notifications", true}, {"payment_notifications", true}, {"shift_reminders", false},
                                 {"system_notifications", true}}));
}

TEST_F(NotificationScreensTest, ThePreferencesOpenFromTheListAtEveryWidth) {
  server.get(R"(/api/notifications/notifications/)", [](const httplib::Request&, httplib::Response& res) {
    // One answer serves both the count and the list, since it carries the members for each.
    answer(res, 200, {{"count", 0}, {"results", json::array()}});
  });
  server.get(R"(/api/notifications/preferences/)", [](const httplib::Request&, httplib::Response& res) {
    // An empty object is a valid answer: the page opens with its defaults instead of an error.
    answer(res, 200, json::object());
  });
  open("/notifications/all");
  ASSERT_TRUE(waitFor(find::tooltip("Notification Preferences"))) << shownTexts();
  tester.tap(find::tooltip("Notification Preferences"));
  ASSERT_TRUE(waitFor(find::text("Email Notifications"))) << shownTexts();
  EXPECT_EQ(appRouter->location(), "/notifications/preferences");

  // Narrower, the entry is in the page's menu.
  appRouter->pop();
  tester.setWindowSize({480, 800});
  // This wait covers both the return to the list and its new layout at a width of 480, so the tap
  // below finds the menu in place.
  ASSERT_TRUE(waitFor(find::key("notifications-more"))) << shownTexts();
  tester.tap(find::key("notifications-more"));
  ASSERT_TRUE(waitFor(find::text("Preferences"))) << shownTexts();
  tester.tap(find::text("Preferences"));
  ASSERT_TRUE(waitFor(find::text("Email Notifications"))) << shownTexts();
  EXPECT_EQ(appRouter->location(), "/notifications/preferences");
}

}  // namespace
