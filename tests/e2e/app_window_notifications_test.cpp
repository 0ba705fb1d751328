// The notifications and their preferences, in a real window (app_window_fixture.hpp).

#include "e2e/app_window_fixture.hpp"

namespace {

using namespace app_window;

// Each business's own notifications, as the server keeps them apart by the request's schema.
json notificationsOf(const std::string& schema) {
  const bool acme = schema == "acme";
  const json item{{"id", acme ? 11 : 21},
                  {"title", acme ? "Acme soap runs low" : "Shop payment received"},
                  {"message", acme ? "Soap bar is below its reorder point." : "Payment for ORD-0077 came in."},
                  {"category", acme ? "stock" : "payment"},
                  {"is_read", false},
                  {"created_at", "2026-12-30T09:15:00Z"}};
  return {{"count", 1}, {"next", nullptr}, {"results", json::array({item})}};
}

// The notifications from the top bar's bell, light, dark and compact; their preferences from the list's
// button, a switch turned and saved by keyboard alone, Escape back to the list; a switch of business from
// inside the list shows the other business's notifications only; in its preferences a save while the server
// is out of reach says it failed, and signing out from there reaches the sign-in screen.
TEST_F(AppWindowTest, TheNotificationsAndTheirPreferencesInARealWindow) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.route("GET", "/api/notifications/notifications/", [](const httplib::Request& req) {
      return std::pair<int, json>{200, notificationsOf(req.get_header_value("X-Tenant-Schema"))};
    });
    server.route("GET", "/api/notifications/preferences/", [](const httplib::Request&) {
      return std::pair<int, json>{200, {{"email_enabled", false}, {"push_enabled", true}, {"sms_enabled", false},
                                        {"stock_alerts", true}, {"order_notifications", true}, {"payment_notifications", true},
                                        {"shift_reminders", true}, {"system_notifications", true}}};
    });
    server.route("PATCH", "/api/notifications/preferences/update/",
                 [](const httplib::Request& req) { return std::pair<int, json>{200, json::parse(req.body, nullptr, false)}; });
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::icon("notifications_none")); })) << "no bell in the top bar";
    app.click(find::icon("notifications_none").first());
    ASSERT_TRUE(app.waitFor("Acme soap runs low")) << "the bell did not open the business's notifications";
    app.screenshot("list_1280");
    darkAndCompact(app, "list");

    app.click(find::key("notifications-preferences"));
    ASSERT_TRUE(app.waitFor("SMS Notifications")) << "the preferences never showed";
    // Each row names its switch once: a switch of its own label beside the row's title squeezes the title.
    EXPECT_EQ(app.all(find::text("SMS Notifications")).size(), 1u) << "the switch repeats its row's title";
    app.screenshot("preferences_1280");
    darkAndCompact(app, "preferences");

    // Keyboard only: Tab reaches the SMS switch, Space turns it, Tab reaches Save and Enter saves.
    for (int step = 0; step < 40 && !focusInside(app, "preference-sms_notifications"); ++step) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "preference-sms_notifications")) << "Tab never reached the SMS switch";
    app.press(GDK_KEY_space);
    for (int step = 0; step < 40 && !focusInside(app, "preferences-save"); ++step) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "preferences-save")) << "Tab never reached Save";
    app.screenshot("preferences_keyboard");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return !server.requestsTo("PATCH", "/api/notifications/preferences/update/").empty(); }))
        << "Enter on Save sent nothing";
    ASSERT_TRUE(app.waitFor("Preferences saved"));
    const json saved = json::parse(server.requestsTo("PATCH", "/api/notifications/preferences/update/").front().body, nullptr, false);
    // The switch turned, and the others as the server had them.
    EXPECT_EQ(saved, (json{{"email_enabled", false}, {"push_enabled", true}, {"sms_enabled", true}, {"stock_alerts", true},
                           {"order_notifications", true}, {"payment_notifications", true}, {"shift_reminders", true},
                           {"system_notifications", true}}));

    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("SMS Notifications") && app.shows("Acme soap runs low"); }))
        << "Escape did not go back to the list";

    // A switch of business from inside the list: nothing of the business left shows there.
    chooseFromAccountMenu(app, "Switch Business");
    switchTo(app, server, 2, "shop Ltd", 1);
    app.settle(server);
    EXPECT_FALSE(app.shows("Acme soap runs low")) << "the business left's notification still shows";
    app.screenshot("after_switch");
    app.click(find::icon("notifications_none").first());
    ASSERT_TRUE(app.waitFor("Shop payment received")) << "the shop's notifications never showed";
    EXPECT_FALSE(app.shows("Acme soap runs low"));
    app.screenshot("shop_list");

    app.click(find::key("notifications-preferences"));
    ASSERT_TRUE(app.waitFor("SMS Notifications"));
    // Out of reach of the server: the save says it failed, never that it was saved.
    const std::size_t saves = server.requestsTo("PATCH", "/api/notifications/preferences/update/").size();
    server.setReachable(false);
    app.click(find::key("preference-push_notifications"));
    app.click(find::key("preferences-save"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Failed: ")); })) << "an unsent save said nothing";
    EXPECT_FALSE(app.shows("Preferences saved"));
    EXPECT_EQ(server.requestsTo("PATCH", "/api/notifications/preferences/update/").size(), saves);
    app.screenshot("preferences_offline");
    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.waitFor(kSignIn)) << "signing out from the preferences never reached the sign-in screen";
    EXPECT_FALSE(app.shows("SMS Notifications"));
  });
}

// Every control of the top bar that Tab stops on has a name a user reads (what the keyboard and screen
// readers announce), at desktop width and below it: none is unnamed or called by its icon.
TEST_F(AppWindowTest, TheTopBarsControlsHaveNamesAUserReads) {
  run({}, [](AppWindow& app, AccountServer&) {
    signInTo(app, "acme Ltd");
    app.focusWindow();
    for (const auto& [width, expected] :
         std::vector<std::pair<int, std::set<std::string>>>{
             {1280, {"Retail", "Held", "History", "Refresh business data", "Notifications", "Theme", "Account"}},
             {700, {"Open menu", "Refresh business data", "Notifications", "Theme", "Account"}}}) {
      app.resize(width, 720);
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::icon("notifications_none")); })) << "no bell at " << width;
      std::set<std::string> names;
      for (int step = 0; step < 80; ++step) {
        app.press(GDK_KEY_Tab);
        if (focusInside(app, "workspace-top-bar")) names.insert(focusedLabel(app));
      }
      for (const std::string& name : expected) EXPECT_TRUE(names.contains(name)) << "Tab never reached \"" << name << "\" at " << width;
      EXPECT_FALSE(names.contains("")) << "a control of the top bar has no name at " << width;
      EXPECT_FALSE(names.contains("notifications_none")) << "the bell is called by its icon at " << width;
      EXPECT_FALSE(names.contains("refresh")) << "the refresh button is called by its icon at " << width;
    }
  });
}

// A list the server answers malformed says so with "Retry" and nothing else; Retry reads it whole. "Mark all
// read" while the server is out of reach marks nothing (the unread pill and the bold cards stay), and a
// second press while one is on its way sends one request. A card opened marks that one read.
TEST_F(AppWindowTest, AMalformedNotificationListAndAMarkAllReadThatFailedChangeNothing) {
  run({}, [](AppWindow& app, AccountServer& server) {
    auto malformed = std::make_shared<std::atomic<bool>>(true);
    server.route("GET", "/api/notifications/notifications/", [malformed](const httplib::Request&) {
      if (*malformed) return std::pair<int, json>{200, {{"results", json::array({1, "soap"})}}};
      const json items = json::array({{{"id", 11}, {"title", "Acme soap runs low"}, {"category", "stock"}, {"is_read", false},
                                       {"created_at", "2026-12-30T09:15:00Z"}},
                                      {{"id", 12}, {"title", "Acme payment received"}, {"category", "payment"}, {"is_read", false},
                                       {"created_at", "2026-12-30T10:15:00Z"}}});
      return std::pair<int, json>{200, {{"count", 2}, {"next", nullptr}, {"results", items}}};
    });
    server.route("POST", "/api/notifications/notifications/mark_all_read/", [](const httplib::Request&) {
      std::this_thread::sleep_for(600ms);  // on its way while the button is pressed again
      return std::pair<int, json>{503, {{"detail", "Service unavailable"}}};
    });
    server.route("POST", "/api/notifications/notifications/11/mark_read/",
                 [](const httplib::Request&) { return std::pair<int, json>{200, {{"status", "ok"}}}; });
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/notifications/all");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Retry"); }, 10s)) << "the malformed list was not said";
    EXPECT_FALSE(app.shows("No notifications")) << "a malformed list shows as empty";
    app.screenshot("malformed");

    *malformed = false;
    app.click(find::text("Retry"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Acme soap runs low") && app.shows("Acme payment received"); }, 10s))
        << "Retry did not read the list";
    ASSERT_TRUE(app.shows(find::key("notifications-unread-pill")));
    app.click(find::key("notifications-mark-all"));
    app.click(find::key("notifications-mark-all"));
    app.waitUntil([&] { return !server.requestsTo("POST", "/api/notifications/notifications/mark_all_read/").empty(); },
                  "Mark all read to be sent");
    app.settle(server, 5s);
    EXPECT_EQ(server.requestsTo("POST", "/api/notifications/notifications/mark_all_read/").size(), 1u)
        << "a second press while the first ran sent it again";
    EXPECT_TRUE(app.shows(find::key("notifications-unread-pill"))) << "a refused Mark all read counts them read";
    EXPECT_TRUE(app.shows(find::text("2").inside(find::key("notifications-unread-pill"))));
    // The bell's badge shows its count whole, over the button's corner, wide and compact.
    const auto badgeWhole = [&](const char* where) {
      const auto badges = app.all(find::key("workspace-unread-badge"));
      ASSERT_EQ(badges.size(), 1u) << "no unread badge on the bell " << where;
      // What of it can show, cut by the views around it that clip: the whole badge.
      const ui::Rect rect = badges.front()->globalRect();
      const ui::Rect shown = badges.front()->visibleRect();
      EXPECT_TRUE(shown.x <= rect.x && shown.y <= rect.y && shown.right() >= rect.right() && shown.bottom() >= rect.bottom())
          << "the unread badge is cut " << where;
    };
    badgeWhole("at 1280");
    app.resize(420, 820);
    app.settle();
    badgeWhole("at the compact width");
    app.resize(1280, 720);
    darkAndCompact(app, "mark_all_refused");

    app.click(find::text("Acme soap runs low"));
    app.waitUntil([&] { return !server.requestsTo("POST", "/api/notifications/notifications/11/mark_read/").empty(); },
                  "the opened notification to be marked read");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text("1").inside(find::key("notifications-unread-pill"))); }, 5s))
        << "the unread pill did not count the one read";
    EXPECT_TRUE(server.requestsTo("POST", "/api/notifications/notifications/12/mark_read/").empty());
    app.screenshot("one_read");
  });
}

}  // namespace
