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
// is out of reach says it may have been recorded, and signing out from there reaches the sign-in screen.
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
    // Out of reach of the server (the connection drops once the save is out): the save says it may have
    // been recorded, never that it was saved.
    const std::size_t saves = server.requestsTo("PATCH", "/api/notifications/preferences/update/").size();
    server.setReachable(false);
    app.click(find::key("preference-push_notifications"));
    app.click(find::key("preferences-save"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("may have been recorded")); }))
        << "a save whose answer never came said nothing";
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

// ---- the low-stock alerts ----

// Each business's low-stock alerts as the server keeps them by the request's schema: acme's "Acme soap" (31),
// shop's "Shop flour" (41). An acknowledgement acknowledges the alerts it names in its own business; in shop,
// where the user holds only the till's and the stock's viewing rights, the server refuses it.
class AlertsServer {
 public:
  explicit AlertsServer(AccountServer& server) {
    server.route("GET", "/api/notifications/low-stock-alerts/", [this](const httplib::Request& req) {
      const std::string schema = req.get_header_value("X-Tenant-Schema");
      const std::string wanted = req.has_param("status") ? req.get_param_value("status") : "all";
      json alerts = json::array();
      std::lock_guard lock(mutex_);
      for (const auto& [id, alert] : alerts_) {
        if (alert.schema != schema) continue;
        const std::string status = acknowledged_.contains(id) ? "acknowledged" : "new";
        if (wanted != "all" && wanted != status) continue;
        alerts.push_back({{"id", id}, {"status", status}, {"product_name", alert.product}, {"sku", "SKU-" + std::to_string(id)},
                          {"warehouse_name", "Main Store"}, {"current_stock", 2}, {"reorder_point", 10},
                          {"suggested_order_qty", 20}, {"created_at", "2026-12-30T09:15:00Z"}});
      }
      return std::pair<int, json>{200, {{"count", alerts.size()}, {"results", alerts}}};
    });
    server.route("POST", "/api/notifications/low-stock-alerts/acknowledge/", [this](const httplib::Request& req) {
      if (req.get_header_value("X-Tenant-Schema") == "shop") {
        return std::pair<int, json>{403, {{"detail", "You do not have permission to perform this action."}}};
      }
      take(req);
      return std::pair<int, json>{200, {{"acknowledged", 1}}};
    });
  }

  // Records the acknowledgement `req` sends.
  void take(const httplib::Request& req) {
    const json body = json::parse(req.body, nullptr, false);
    std::lock_guard lock(mutex_);
    if (!body.is_object() || !body.contains("alert_ids") || !body["alert_ids"].is_array()) return;
    for (const json& id : body["alert_ids"]) {
      if (id.is_number_integer() && alerts_.contains(id.get<int>()) &&
          alerts_.at(id.get<int>()).schema == req.get_header_value("X-Tenant-Schema")) {
        acknowledged_.insert(id.get<int>());
      }
    }
  }
  std::set<int> acknowledged() const {
    std::lock_guard lock(mutex_);
    return acknowledged_;
  }

 private:
  struct Alert {
    std::string schema;
    std::string product;
  };
  mutable std::mutex mutex_;
  std::map<int, Alert> alerts_{{31, {"acme", "Acme soap"}}, {41, {"shop", "Shop flour"}}};
  std::set<int> acknowledged_;
};

// The owner of acme (its superuser) saves the notification preferences while the answers are lost: the page
// says they may have been recorded. A low-stock alert acknowledged whose answer is lost says so too, and the
// alerts are read again and show it acknowledged, which the server holds once.
// Switched to shop, where the user's rights are the till's and the stock's, the page shows shop's alert only;
// the access pages do not open there; "Ack all" left with Escape sends nothing, and an acknowledgement
// made by keyboard alone that the server refuses (403) says so in its words and the alert stays new.
// Signed out, nothing of shop's shows. Light, dark, wide and compact.
TEST_F(AppWindowTest, AnOwnersLostAcknowledgementIsReadAgainAndInAShopOfFewerRightsARefusalChangesNothing) {
  run({}, [](AppWindow& app, AccountServer& server) {
    json acme = testsupport::businessJson(1, "acme", true);
    acme["primary_vertical_key"] = "retail";  // a business the user made: its superuser there
    json shop = testsupport::businessJson(2, "shop", false);
    server.businesses(json::array({acme, shop}));
    AlertsServer alerts(server);
    const auto acknowledgements = [&] { return server.requestsTo("POST", "/api/notifications/low-stock-alerts/acknowledge/").size(); };
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);

    appRouterOf(app).go("/system/users");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("access-header")); }, 10s)) << "the owner's users page never showed";

    // The owner's notification preferences, saved while the answers are lost: the server takes them, and
    // the page says they may have been recorded, not that the save failed.
    server.route("GET", "/api/notifications/preferences/", [](const httplib::Request&) {
      return std::pair<int, json>{200, {{"email_enabled", false}, {"push_enabled", true}, {"sms_enabled", false},
                                        {"stock_alerts", true}, {"order_notifications", true}, {"payment_notifications", true},
                                        {"shift_reminders", true}, {"system_notifications", true}}};
    });
    auto savedPreferences = std::make_shared<std::atomic<int>>(0);
    server.loseAnswers("PATCH", "/api/notifications/preferences/update/", [savedPreferences](const httplib::Request&) { ++*savedPreferences; });
    appRouterOf(app).go("/notifications/preferences");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("preferences-save")); }, 10s)) << "the preferences never showed";
    app.click(find::key("preference-sms_notifications"));
    app.click(find::key("preferences-save"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, 20s))
        << "a save whose answer was lost did not say it may have been recorded";
    EXPECT_FALSE(app.shows(find::textContaining("Failed")));
    app.screenshot("preferences_lost");
    EXPECT_EQ(savedPreferences->load(), 1);
    server.keepAnswers("PATCH", "/api/notifications/preferences/update/");
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::textContaining("may have been recorded")); }, 20s));

    appRouterOf(app).go("/notifications/low-stock");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Acme soap"); }, 10s)) << "acme's alert never showed";
    app.settle(server);
    darkAndCompact(app, "alerts_acme");

    // The server acknowledges it, and the answer never comes.
    server.loseAnswers("POST", "/api/notifications/low-stock-alerts/acknowledge/", [&](const httplib::Request& req) { alerts.take(req); });
    app.click(find::key("alert-ack-31"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, 20s))
        << "a lost acknowledgement did not say it may have been recorded";
    EXPECT_FALSE(app.shows(find::textContaining("Failed")));
    app.screenshot("alerts_lost");
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Acme soap"); }, 10s)) << "the alert acknowledged stays among the new ones";
    EXPECT_EQ(alerts.acknowledged(), std::set<int>{31});
    EXPECT_EQ(acknowledgements(), 1u);
    server.keepAnswers("POST", "/api/notifications/low-stock-alerts/acknowledge/");


    // Into shop: its alert only, and none of the access pages.
    chooseFromAccountMenu(app, "Switch Business");
    switchTo(app, server, 2, "shop Ltd", server.requestsTo("/api/auth/switch-tenant/").size());
    app.settle(server);
    appRouterOf(app).go("/notifications/low-stock");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Shop flour"); }, 10s)) << "shop's alert never showed";
    app.settle(server);
    EXPECT_FALSE(app.shows("Acme soap")) << "acme's alert shows in shop";
    darkAndCompact(app, "alerts_shop");
    for (const char* route : {"/system/users", "/system/groups", "/settings/modules"}) {
      appRouterOf(app).go(route);
      app.settle(server);
      EXPECT_NE(appRouterOf(app).location(), route) << route << " opened without the rights";
      EXPECT_FALSE(app.shows(find::key("access-header")));
      EXPECT_FALSE(app.shows(find::key("modules-bar")));
    }
    app.screenshot("shop_refused_route");

    appRouterOf(app).go("/notifications/low-stock");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("alert-ack-41")); }, 10s)) << "shop's alert never showed again";
    // "Ack all" asks first, and Escape leaves the question with nothing sent.
    app.click(find::key("alerts-ack-all"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("alerts-ack-confirm")); }, 10s)) << "Ack all asked nothing";
    app.screenshot("alerts_ack_all_question");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("alerts-ack-confirm")); }, 5s)) << "Escape left the question open";
    app.settle(server);
    EXPECT_EQ(acknowledgements(), 1u) << "Escape acknowledged the alerts";
    // By keyboard alone: Tab reaches the card's Ack and Enter presses it; the server refuses it.
    tabUntil(app, "alert-ack-41", 60);
    ASSERT_TRUE(focusInside(app, "alert-ack-41")) << "Tab never reached the alert's Ack";
    app.screenshot("alerts_ack_focused");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("You do not have permission")); }, 10s))
        << "a refused acknowledgement did not say the server's words";
    app.screenshot("alerts_refused");
    EXPECT_FALSE(app.shows(find::textContaining("may have been recorded")));
    EXPECT_TRUE(app.shows(find::key("alert-ack-41"))) << "a refused acknowledgement took the alert off the new ones";
    EXPECT_EQ(alerts.acknowledged(), std::set<int>{31});
    EXPECT_EQ(acknowledgements(), 2u);

    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.waitFor(kSignIn));
    app.settle(server);
    app.screenshot("signed_out");
    EXPECT_FALSE(app.shows("Shop flour"));
    EXPECT_FALSE(app.shows(find::textContaining("You do not have permission")));
  });
}

}  // namespace

namespace {

using namespace app_window;

// The notifications the server keeps for each user (the one signed in last, `user`) in each business, by
// the request's schema; the unread count answers a page of one with the true `count`; a marking marks
// the one named, or all, of that user in that business. `hold` keeps the count's answers back.
class UserNotifications {
 public:
  explicit UserNotifications(AccountServer& server) {
    server.route("GET", "/api/notifications/notifications/", [this](const httplib::Request& req) {
      const std::string schema = req.get_header_value("X-Tenant-Schema");
      const bool counting = req.has_param("is_read") && req.get_param_value("is_read") == "false";
      if (counting) {
        ++countsAsked_;
        while (hold_) std::this_thread::sleep_for(10ms);
      }
      std::lock_guard lock(mutex_);
      json items = json::array();
      int unread = 0;
      for (const auto& [id, item] : items_) {
        if (item.user != user_ || item.schema != schema) continue;
        if (!item.read) ++unread;
        if (counting && item.read) continue;
        items.push_back({{"id", id}, {"title", item.title}, {"category", "stock"}, {"is_read", item.read},
                         {"created_at", "2027-01-04T07:30:00Z"}});
      }
      if (counting) return std::pair<int, json>{200, {{"count", unread}, {"next", nullptr}, {"results", json::array()}}};
      return std::pair<int, json>{200, {{"count", items.size()}, {"next", nullptr}, {"results", items}}};
    });
    server.route("POST", "/api/notifications/notifications/mark_all_read/", [this](const httplib::Request& req) {
      markAll(req);
      return std::pair<int, json>{200, {{"status", "ok"}}};
    });
    for (const int id : {11, 12, 13, 21, 51}) {
      server.route("POST", "/api/notifications/notifications/" + std::to_string(id) + "/mark_read/", [this, id](const httplib::Request&) {
        markRead(id);
        return std::pair<int, json>{200, {{"status", "ok"}}};
      });
    }
  }

  void markRead(int id) {
    std::lock_guard lock(mutex_);
    items_.at(id).read = true;
  }

  void markAll(const httplib::Request& req) {
    std::lock_guard lock(mutex_);
    for (auto& [id, item] : items_) {
      if (item.user == user_ && item.schema == req.get_header_value("X-Tenant-Schema")) item.read = true;
    }
  }
  void signedIn(int user) {
    std::lock_guard lock(mutex_);
    user_ = user;
  }
  void hold(bool held) { hold_ = held; }
  int countsAsked() const { return countsAsked_; }
  std::set<int> unread() const {
    std::lock_guard lock(mutex_);
    std::set<int> ids;
    for (const auto& [id, item] : items_) {
      if (!item.read) ids.insert(id);
    }
    return ids;
  }

 private:
  struct Item {
    int user;
    std::string schema;
    std::string title;
    bool read = false;
  };
  mutable std::mutex mutex_;
  int user_ = 7;
  std::atomic<bool> hold_{false};
  std::atomic<int> countsAsked_{0};
  std::map<int, Item> items_{{11, {7, "acme", "Soap bar runs low"}},
                             {12, {7, "acme", "Flour runs low"}},
                             {13, {7, "acme", "Sugar is out"}},
                             {21, {7, "shop", "Shop rice runs low"}},
                             {51, {8, "shop", "Ben's delivery came in"}}};
};

json signedInAs(int id, const std::string& email) {
  json user = testsupport::signInUserJson();
  user["id"] = id;
  user["email"] = email;
  return {{"access", "access-1"}, {"refresh", "refresh-1"}, {"user", user},
          {"tenants", json::array({testsupport::businessJson(1, "acme", true), testsupport::businessJson(2, "shop", false)})}};
}

// Whether the bell's badge reads `count` (no badge for 0).
bool badgeReads(AppWindow& app, int count) {
  if (count == 0) return !app.shows(find::key("workspace-unread-badge"));
  return app.shows(find::text(std::to_string(count)).inside(find::key("workspace-unread-badge")));
}

// A storekeeper's morning with the bell: three unread in acme; one opened from the list and "Mark all
// read", each answer lost although the server marked them: the list and the bell show what the server
// holds. Switched to shop while shop's count is on its way, the bell never shows acme's count;
// signed out, and another user signing in on the same device sees only their own count.
TEST_F(AppWindowTest, TheBellCountsWhatTheServerHoldsAfterALostMarkAllASwitchAndAnotherUser) {
  run({}, [](AppWindow& app, AccountServer& server) {
    UserNotifications notes(server);
    server.route("POST", "/api/auth/login/", [](const httplib::Request&) { return std::pair<int, json>{200, signedInAs(7, "ann@example.com")}; });
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    ASSERT_TRUE(app.spinUntil([&] { return badgeReads(app, 3); }, 10s)) << "the bell does not count acme's three unread";

    app.click(find::icon("notifications_none").first());
    ASSERT_TRUE(app.waitFor("Soap bar runs low"));
    // Opened: the server marks it read, and its answer never comes.
    server.loseAnswers("POST", "/api/notifications/notifications/11/mark_read/", [&](const httplib::Request&) { notes.markRead(11); });
    tabToAndEnter(app, "notification-11");
    ASSERT_TRUE(app.spinUntil([&] { return badgeReads(app, 2); }, 20s)) << "the bell did not count the one opened";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text("2").inside(find::key("notifications-unread-pill"))); }, 10s))
        << "the list still counts the one the server marked read";
    app.screenshot("one_opened");
    EXPECT_EQ(server.requestsTo("POST", "/api/notifications/notifications/11/mark_read/").size(), 1u);

    // The server marks them all; its answer never comes.
    server.loseAnswers("POST", "/api/notifications/notifications/mark_all_read/", [&](const httplib::Request& req) { notes.markAll(req); });
    tabToAndEnter(app, "notifications-mark-all");
    ASSERT_TRUE(app.spinUntil([&] { return notes.unread() == std::set<int>{21, 51}; }, 10s)) << "Mark all read never reached the server";
    ASSERT_TRUE(app.spinUntil([&] { return badgeReads(app, 0) && !app.shows(find::key("notifications-unread-pill")); }, 20s))
        << "after a lost Mark all read the list and the bell still count what the server marked read";
    EXPECT_FALSE(app.shows(find::key("notifications-mark-all"))) << "Mark all read is offered with nothing unread";
    app.screenshot("mark_all_lost");
    darkAndCompact(app, "mark_all_lost");
    EXPECT_EQ(server.requestsTo("POST", "/api/notifications/notifications/mark_all_read/").size(), 1u);
    server.keepAnswers("POST", "/api/notifications/notifications/mark_all_read/");
    app.resize(1280, 720);

    // Into shop with shop's count held back: acme's count never shows meanwhile.
    notes.hold(true);
    const int asked = notes.countsAsked();
    chooseFromAccountMenu(app, "Switch Business");
    switchTo(app, server, 2, "shop Ltd", server.requestsTo("/api/auth/switch-tenant/").size());
    app.waitUntil([&] { return notes.countsAsked() > asked; }, "shop's count to be asked");
    EXPECT_TRUE(badgeReads(app, 0)) << "the bell shows a count of the business left";
    notes.hold(false);
    ASSERT_TRUE(app.spinUntil([&] { return badgeReads(app, 1); }, 10s)) << "the bell does not count shop's one unread";

    // Signed out; Ben signs in on the same device: his count, never Ann's.
    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.waitFor(kSignIn));
    notes.signedIn(8);
    server.route("POST", "/api/auth/login/", [](const httplib::Request&) { return std::pair<int, json>{200, signedInAs(8, "ben@example.com")}; });
    notes.hold(true);
    const int askedBefore = notes.countsAsked();
    signInTo(app, "shop Ltd");
    app.waitUntil([&] { return notes.countsAsked() > askedBefore; }, "Ben's count to be asked");
    EXPECT_TRUE(badgeReads(app, 0)) << "the bell shows the last user's count";
    notes.hold(false);
    ASSERT_TRUE(app.spinUntil([&] { return badgeReads(app, 1); }, 10s)) << "the bell does not count Ben's one unread";
    app.click(find::icon("notifications_none").first());
    ASSERT_TRUE(app.waitFor("Ben's delivery came in"));
    EXPECT_FALSE(app.shows("Shop rice runs low")) << "Ann's notification shows to Ben";
    app.screenshot("ben_list");
    EXPECT_EQ(notes.unread(), (std::set<int>{21, 51}));
  });
}

// The program started while the server is away, with nothing waiting on the device: the bell cannot count.
// The server answers again and no write is sent; the bell counts acme's three unread all the same, without
// a notice, a switch or a marking.
TEST_F(AppWindowTest, TheBellOfAProgramStartedOfflineCountsOnceTheServerReturns) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer& server) {
    server.setReachable(false);
    UserNotifications notes(server);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); }, 15s)) << "the workspace never showed offline";
    app.resize(1280, 720);
    app.waitUntil([&] { return server.droppedCount("GET", "/api/notifications/notifications/") > 0; },
                  "the count to be asked while the server is away");
    EXPECT_TRUE(badgeReads(app, 0));
    app.screenshot("bell_offline");

    server.setReachable(true);
    ASSERT_TRUE(app.spinUntil([&] { return badgeReads(app, 3); }, 20s)) << "back online the bell does not count acme's three unread";
    app.screenshot("bell_back_online");
  });
}

// The bread the server holds in acme: 10 loaves (more than the till's copy says), reordered below 10. A
// sale takes its loaves (each under its own key, once); below 10 the stock is reported low and raises the
// low-stock alert (61); a receipt against order 9 adds what it received and resolves the alert. `holdAlerts` keeps the alerts'
// answers back.
class BreadShelf {
 public:
  static json wholeOrNot(double value) {
    return value == std::trunc(value) ? json(static_cast<std::int64_t>(value)) : json(value);
  }

  explicit BreadShelf(AccountServer& server) {
    server.route("POST", "/api/orders/orders/", [this](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      std::lock_guard lock(mutex_);
      const std::string key = req.get_header_value("X-Idempotency-Key");
      if (!key.empty() && !saleKeys_.insert(key).second) return std::pair<int, json>{201, order_};
      for (const json& line : body.value("items", json::array())) {
        if (line.value("product_id", json()) == 101) stock_ -= line.value("quantity", 1.0);
      }
      if (stock_ < 10 && alert_.empty()) alert_ = "new";
      ++sales_;
      order_ = {{"id", 77}, {"order_number", "ORD-0077"}, {"status", "completed"}, {"total", body.value("total", json(0))},
                {"items", json::array()}, {"created_at", "2027-01-04T08:00:00Z"}};
      return std::pair<int, json>{201, order_};
    });
    // The notification the server raises with the alert, unread.
    server.route("GET", "/api/notifications/notifications/", [this](const httplib::Request& req) {
      std::lock_guard lock(mutex_);
      json items = json::array();
      if (!alert_.empty()) {
        items.push_back({{"id", 62}, {"title", "Bread loaf is below its reorder point"}, {"category", "stock"}, {"is_read", false},
                         {"created_at", "2027-01-04T08:00:00Z"}});
      }
      const bool counting = req.has_param("is_read") && req.get_param_value("is_read") == "false";
      return std::pair<int, json>{200, {{"count", items.size()}, {"next", nullptr}, {"results", counting ? json::array() : items}}};
    });
    server.route("GET", "/api/notifications/low-stock-alerts/", [this](const httplib::Request& req) {
      while (holdAlerts_) std::this_thread::sleep_for(10ms);
      const std::string wanted = req.has_param("status") ? req.get_param_value("status") : "all";
      std::lock_guard lock(mutex_);
      json alerts = json::array();
      if (!alert_.empty() && (wanted == "all" || wanted == alert_)) {
        alerts.push_back({{"id", 61}, {"status", alert_}, {"product_name", "Bread loaf"}, {"sku", "SKU-1"},
                          {"warehouse_name", "Central Store"}, {"current_stock", wholeOrNot(stock_)}, {"reorder_point", 10},
                          {"suggested_order_qty", 20}, {"created_at", "2027-01-04T08:00:00Z"}});
      }
      return std::pair<int, json>{200, {{"count", alerts.size()}, {"results", alerts}}};
    });
    server.route("GET", "/api/warehouse/stock-items/low_stock_report/", [this](const httplib::Request&) {
      std::lock_guard lock(mutex_);
      json lines = json::array();
      if (stock_ < 10) {
        lines.push_back({{"product_id", 101}, {"product_name", "Bread loaf"}, {"warehouse_name", "Central Store"},
                         {"quantity_on_hand", wholeOrNot(stock_)}, {"reorder_point", 10}});
      }
      return std::pair<int, json>{200, lines};
    });
    server.answer("/api/warehouse/warehouses/",
                  {{"count", 1}, {"next", nullptr},
                   {"results", json::array({{{"id", 1}, {"name", "Central Store"}, {"code", "CEN"}, {"is_active", true}, {"is_default", true}}})}});
    server.answer("/api/purchases/suppliers/",
                  {{"count", 1}, {"next", nullptr}, {"results", json::array({{{"id", 4}, {"name", "Acme Wholesale"}, {"status", "active"}}})}});
    const json order{{"id", 9}, {"po_number", "PO-2027-0009"}, {"supplier", 4}, {"supplier_name", "Acme Wholesale"}, {"status", "ordered"},
                     {"warehouse", 1}, {"order_date", "2027-01-04"},
                     {"items", json::array({{{"id", 91}, {"product", 101}, {"product_name", "Bread loaf"}, {"quantity", 20},
                                             {"quantity_received", 0}, {"unit_cost", "400.00"}}})}};
    server.route("GET", "/api/purchases/purchase-orders/", [order](const httplib::Request& req) {
      const bool ordered = req.has_param("status") && req.get_param_value("status") == "ordered";
      return std::pair<int, json>{200, {{"count", ordered ? 1 : 0}, {"next", nullptr}, {"results", ordered ? json::array({order}) : json::array()}}};
    });
    server.answer("/api/purchases/purchase-orders/9/", order);
    server.route("POST", "/api/purchases/goods-receipts/", [this](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      std::lock_guard lock(mutex_);
      const json line = body.is_object() && body.contains("items") && !body["items"].empty() ? body["items"][0] : json::object();
      const double received = line.value("quantity_received", 0.0);
      stock_ += received;
      if (stock_ >= 10 && !alert_.empty()) alert_ = "resolved";
      ++receipts_;
      receipt_ = {{"id", 78}, {"receipt_number", "GRN-0078"}, {"purchase_order", 9}, {"purchase_order_number", "PO-2027-0009"},
                  {"supplier", 4}, {"supplier_name", "Acme Wholesale"}, {"warehouse", 1}, {"warehouse_name", "Central Store"},
                  {"status", "completed"}, {"receipt_date", "2027-01-04T10:00:00"},
                  {"items", json::array({{{"id", 1}, {"product", 101}, {"product_name", "Bread loaf"}, {"quantity_received", received},
                                          {"quantity_accepted", received}, {"unit_cost", "400.00"}}})}};
      return std::pair<int, json>{201, receipt_};
    });
    server.route("GET", "/api/purchases/goods-receipts/78/", [this](const httplib::Request&) {
      std::lock_guard lock(mutex_);
      return std::pair<int, json>{receipt_.is_null() ? 404 : 200, receipt_.is_null() ? json{{"detail", "Not found."}} : receipt_};
    });
  }

  void holdAlerts(bool held) { holdAlerts_ = held; }
  double stock() const {
    std::lock_guard lock(mutex_);
    return stock_;
  }
  std::string alert() const {
    std::lock_guard lock(mutex_);
    return alert_;
  }
  int sales() const {
    std::lock_guard lock(mutex_);
    return sales_;
  }
  int receipts() const {
    std::lock_guard lock(mutex_);
    return receipts_;
  }

 private:
  mutable std::mutex mutex_;
  double stock_ = 10;
  std::string alert_;
  std::set<std::string> saleKeys_;
  json order_;
  json receipt_;
  int sales_ = 0;
  int receipts_ = 0;
  std::atomic<bool> holdAlerts_{false};
};

// A loaf sold at the till while offline, the till left for the low-stock alerts at once: back online the
// sale is sent once, the open alerts show the alert the server raised for it with the stock the server
// holds, the bell counts the notification raised with it, and the inventory dashboard the bread the server
// reports low. The alerts left while their answer
// is on their way change nothing elsewhere. The order for the bread received: the dashboard reports nothing
// low, the alert leaves the new ones for the resolved (reached by keyboard), and the server holds one sale,
// one receipt and 29 loaves.
TEST_F(AppWindowTest, ALoafSoldOfflineRaisesTheAlertAndItsReceiptClearsIt) {
  run(testsupport::storedBusinessSession(receivingRights()), [](AppWindow& app, AccountServer& server) {
    BreadShelf shelf(server);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    // The inventory dashboard before the sale: nothing low.
    appRouterOf(app).go("/inventory/dashboard");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("No low-stock items reported right now."); }, 10s))
        << "the inventory dashboard never said nothing is low";
    ASSERT_NO_FATAL_FAILURE(enterTheTill(app));
    app.click(find::key("gate-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Fanta 500ml"); })) << "the session did not open";
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Synced"));
    ASSERT_NO_FATAL_FAILURE(sellALoaf(app));
    EXPECT_EQ(shelf.sales(), 0) << "a sale made offline reached the server";
    EXPECT_FALSE(app.shows(find::key("workspace-unread-badge"))) << "the bell counts what the server does not hold";

    // The alerts opened while offline; back online from there, the sale is sent once and the page shows the
    // alert the server raised for it, without being asked.
    ui::AppRouter* router = &appRouterOf(app);
    router->go("/notifications/low-stock");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Low Stock Alerts"); }, 10s));
    app.settle(server);
    app.screenshot("alerts_offline");
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Offline (Manual)"));
    app.waitUntil([&] { return shelf.sales() == 1 && app.shows("Synced"); }, "the sale to be sent once back online", 30s);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("alert-ack-61")); }, 15s))
        << "back online, the alerts page does not show the alert the server raised";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text("1").inside(find::key("workspace-unread-badge"))); }, 15s))
        << "the bell does not count the notification the server raised with the alert";
    app.screenshot("alerts_back_online");
    router->go("/inventory/dashboard");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("1 item below reorder level") && app.shows("Bread loaf"); }, 10s))
        << "the inventory dashboard does not show the bread the server reports low";
    app.screenshot("dashboard_low");
    router->go("/notifications/low-stock");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Bread loaf") && app.shows(find::key("alert-ack-61")); }, 10s))
        << "the server's alert for the bread never showed";
    EXPECT_TRUE(app.shows(find::text("9").inside(find::key("alert-61")))) << "the alert does not show the stock the server holds";
    app.screenshot("alert_raised");
    darkAndCompact(app, "alert_raised");

    // Left while the alerts' answer is on its way.
    shelf.holdAlerts(true);
    app.click(find::key("alerts-refresh").first());
    router->go("/purchases/receipts/create?po_id=9");
    shelf.holdAlerts(false);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Goods Receipt") && app.shows("Bread loaf"); }, 10s)) << "no receipt form";
    app.settle(server);
    EXPECT_FALSE(app.shows("Low Stock Alerts")) << "the alerts left came back";
    app.reveal(find::key("gr-save").first());
    app.click(find::key("gr-save").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("GRN-0078"); }, 15s)) << "the receipt's page never showed";
    app.screenshot("received");

    router->go("/inventory/dashboard");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("No low-stock items reported right now."); }, 10s))
        << "the inventory dashboard still shows the bread received";
    router->go("/notifications/low-stock");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("All stock levels are healthy"); }, 10s)) << "the bread's alert stays among the new ones";
    // By keyboard: Tab to "Resolved", Enter.
    for (int step = 0; step < 60 && !(focusInside(app, "alerts-tabs") && focusedLabel(app) == "Resolved"); ++step) app.press(GDK_KEY_Tab);
    ASSERT_EQ(focusedLabel(app), "Resolved") << "Tab never reached the Resolved tab";
    app.screenshot("resolved_tab_focused");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Bread loaf"); }, 10s)) << "the resolved alert does not show";
    EXPECT_FALSE(app.shows(find::key("alert-ack-61"))) << "a resolved alert offers Ack";
    app.screenshot("alert_resolved");
    EXPECT_EQ(shelf.sales(), 1);
    EXPECT_EQ(shelf.receipts(), 1);
    EXPECT_EQ(shelf.stock(), 29);
    EXPECT_EQ(shelf.alert(), "resolved");
  });
}

}  // namespace
