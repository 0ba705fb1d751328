// The platform console in a real window against the loopback server, as its operator works through the
// day: a quiet business's follow-up e-mail written and sent by keyboard at a compact width in the dark, its
// answer lost and sent again under its key, so the business gets one e-mail; a business found by search and
// switched off and on again through a lost answer, a refusal, a 500 and an answer that is not the business;
// an announcement published through a dropped connection and a lost answer, and a business user signing in
// after the operator; a collection method switched after another operator changed it, and with the server
// away; a user's access taken away by keyboard through a lost answer; a follow-up opened through a lost
// answer and found closed elsewhere when cancelled.

#include "app_window_fixture.hpp"

namespace app_window {
namespace {

// One quiet business, Acme Bakery (7), with one e-mail address, and no follow-ups due or done.
void serveQuietAcme(AccountServer& server) {
  const json acme{{"id", 7}, {"name", "Acme Bakery"}, {"state", "dormant"}, {"state_label", "Dormant"}, {"vertical", "retail"},
                  {"vertical_label", "Retail"}, {"schema_name", "acme"}, {"days_quiet", 20}, {"phones", {"0123 456 789"}},
                  {"emails", {"owner@acme.test"}}, {"dial_code", "265"}, {"follow_ups", 0}};
  server.answer("/api/tenants/engagement/", {{"results", {acme}}, {"counts", {{"dormant", 1}, {"overdue", 0}, {"due_today", 0}}}});
  server.answer("/api/tenants/follow-ups/", {{"results", json::array()}, {"next", nullptr}});
  server.answer("/api/tenants/follow-ups/templates/", {{"templates", json::array()}});
  server.answer("/api/tenants/platform-notifications/", {{"results", json::array()}, {"unread_count", 0}});
}

// The console once it shows, with the keyboard, in the dark: the appearance's name.
std::string consoleInTheDark(AppWindow& app) {
  app.waitUntil([&] { return app.shows(find::key("platform-shell")) || app.shows(find::key("workspace-sidebar")); }, "the console");
  app.focusWindow();
  return app.appearance(true);
}

TEST_F(AppWindowTest, AnOperatorEmailsAQuietBusinessByKeyboardAndALostAnswerSendsItOnce) {
  run(operatorSession(), [](AppWindow& app, AccountServer& server) {
    serveQuietAcme(server);
    const std::string emails = "/api/tenants/follow-ups/send-email/";
    auto records = std::make_shared<KeyedRecords>();
    server.loseAnswers("POST", emails, [records](const httplib::Request& req) { records->take(req); });
    const std::string dark = consoleInTheDark(app);
    app.resize(420, 820);
    appRouterOf(app).go("/system/platform/follow-ups");
    app.waitUntil([&] { return app.shows(find::key("follow-up-email-7")); }, "Acme Bakery's card", 10s);
    app.settle(server);
    app.screenshot("follow_ups_compact_" + dark);

    app.reveal(find::key("follow-up-email-7"));
    app.click(find::key("follow-up-email-7"));
    app.waitUntil([&] { return app.shows(find::key("follow-up-compose-send")); }, "the composer");
    EXPECT_EQ(keyedFieldText(app, "follow-up-compose-to"), "owner@acme.test");
    typeInto(app, "follow-up-compose-subject", "We miss you");
    typeInto(app, "follow-up-compose-message", "Hello from the team");
    app.settle(server);
    app.screenshot("composer_compact_" + dark);
    EXPECT_TRUE(cutShortTexts(app, "follow-up-compose-dialog").empty()) << "the composer is cut short at 420";
    tabUntil(app, "follow-up-compose-send", 12);
    ASSERT_TRUE(focusInside(app, "follow-up-compose-send")) << "Tab never reaches Send";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::key("follow-up-compose-error")); }, "the composer to say what became of the e-mail");
    app.settle(server);
    app.screenshot("composer_answer_lost_" + dark);
    EXPECT_TRUE(app.shows(find::textContaining("may have been sent"))) << "a lost e-mail answer is said as a failure";
    EXPECT_EQ(keyedFieldText(app, "follow-up-compose-message"), "Hello from the team") << "the composer lost the message";

    server.keepAnswers("POST", emails);
    server.route("POST", emails, [records](const httplib::Request& req) {
      records->take(req);
      return std::pair<int, json>{200, {{"id", 51}}};
    });
    app.click(find::key("follow-up-compose-send"));
    app.waitUntil([&] { return !app.shows(find::key("follow-up-compose-send")); }, "the e-mail to be sent");
    app.waitUntil([&] { return app.shows("Email sent to owner@acme.test"); }, "the page to say the e-mail went");
    const auto sent = server.requestsTo("POST", emails);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key"));
    EXPECT_EQ(records->count(), 1u) << "the business got two e-mails";
    EXPECT_EQ(json::parse(sent[0].body).value("tenant", json()), json(7));

    // Escape leaves a composer opened again without sending anything.
    app.click(find::key("follow-up-email-7"));
    app.waitUntil([&] { return app.shows(find::key("follow-up-compose-send")); }, "the composer again");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("follow-up-compose-send")); }, "Escape to leave the composer");
    EXPECT_EQ(server.requestsTo("POST", emails).size(), 2u);
    app.appearance(false);
    app.resize(1280, 720);
  });
}

// Two businesses on the platform, Acme Bakery (7) and Zest Foods (8), whose state the server keeps: the
// list, the business and its switches read and change the same records.
struct PlatformBusinesses {
  std::mutex mutex;
  bool acmeActive = true;
  int deactivations = 0;  // recorded by the server
  int reactivations = 0;

  json acme() {
    std::lock_guard lock(mutex);
    return {{"id", 7}, {"name", "acme"}, {"business_name", "Acme Bakery"}, {"schema_name", "acme"},
            {"email", "owner@acme.test"}, {"is_active", acmeActive}, {"created_at", "2026-03-01T08:00:00Z"},
            {"updated_at", "2026-12-01T08:00:00Z"}, {"domains", json::array()}};
  }
  static json zest() {
    return {{"id", 8}, {"name", "zest"}, {"business_name", "Zest Foods"}, {"schema_name", "zest"},
            {"email", "hello@zest.test"}, {"is_active", true}, {"created_at", "2026-05-01T08:00:00Z"},
            {"updated_at", "2026-12-01T08:00:00Z"}, {"domains", json::array()}};
  }
};

void servePlatform(AccountServer& server, const std::shared_ptr<PlatformBusinesses>& platform) {
  server.answer("/api/tenants/platform-summary/", {{"total_tenants", 2}, {"active_tenants", 2}});
  server.route("GET", "/api/tenants/", [platform](const httplib::Request&) {
    return std::pair<int, json>{200, {{"results", {platform->acme(), PlatformBusinesses::zest()}}, {"next", nullptr}, {"count", 2}}};
  });
  server.route("GET", "/api/tenants/7/", [platform](const httplib::Request&) { return std::pair<int, json>{200, platform->acme()}; });
  server.answer("/api/tenants/7/full_config/", json::object());
  server.answer("/api/tenants/platform-users/", {{"results", json::array()}, {"next", nullptr}});
  server.answer("/api/tenants/platform-notifications/", {{"results", json::array()}, {"unread_count", 0}});
}

TEST_F(AppWindowTest, AnOperatorFindsABusinessAndSwitchesItOffThroughALostAnswerAndOnAgain) {
  run(operatorSession(), [](AppWindow& app, AccountServer& server) {
    auto platform = std::make_shared<PlatformBusinesses>();
    servePlatform(server, platform);
    const std::string deactivate = "/api/tenants/7/deactivate/", reactivate = "/api/tenants/7/reactivate/";
    server.loseAnswers("POST", deactivate, [platform](const httplib::Request&) {
      std::lock_guard lock(platform->mutex);
      if (platform->acmeActive) ++platform->deactivations;
      platform->acmeActive = false;
    });
    const std::string dark = consoleInTheDark(app);
    appRouterOf(app).go("/system/platform");
    app.waitUntil([&] { return app.shows(find::key("platform-overview")); }, "the overview");
    app.settle(server);
    app.screenshot("overview_" + dark);

    appRouterOf(app).go("/system/platform/tenants");
    app.waitUntil([&] { return app.shows("Zest Foods"); }, "the businesses", 10s);
    typeInto(app, "platform-tenants-search", "acme");
    app.waitUntil([&] { return !app.shows("Zest Foods"); }, "the search to keep Acme alone");
    app.settle(server);
    app.screenshot("tenants_search_" + dark);
    app.click(find::text("Acme Bakery"));
    app.waitUntil([&] { return app.shows(find::key("platform-tenant-state")); }, "Acme's page");
    app.settle(server);
    app.screenshot("tenant_detail_" + dark);

    app.click(find::key("platform-tenant-state"));
    app.waitUntil([&] { return app.shows(find::key("platform-tenant-deactivate-confirm")); }, "the question");
    app.screenshot("deactivate_question_" + dark);
    tabUntil(app, "platform-tenant-deactivate-confirm", 4);
    ASSERT_TRUE(focusInside(app, "platform-tenant-deactivate-confirm")) << "Tab never reaches Deactivate";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, "the page to say it may have been recorded");
    app.screenshot("deactivate_lost_" + dark);
    app.waitUntil([&] { return app.shows("Reactivate"); }, "the page to read the business again");
    EXPECT_EQ(server.requestsTo("POST", deactivate).size(), 1u);

    // Reactivated: refused first in the server's words, then a 500, then an answer that is not the business.
    auto tries = std::make_shared<std::atomic<int>>(0);
    server.route("POST", reactivate, [platform, tries](const httplib::Request&) {
      const int attempt = (*tries)++;
      if (attempt == 0) return std::pair<int, json>{422, {{"detail", "The plan of this business has ended."}}};
      if (attempt == 1) return std::pair<int, json>{500, {{"detail", "Server error"}}};
      std::lock_guard lock(platform->mutex);
      if (!platform->acmeActive) ++platform->reactivations;
      platform->acmeActive = true;
      return std::pair<int, json>{200, {{"detail", "ok"}}};
    });
    for (int attempt = 0; attempt < 3; ++attempt) {
      app.click(find::key("platform-tenant-state"));
      app.waitUntil([&] { return *tries > attempt; }, "the reactivation to be sent");
      app.settle(server);
      app.screenshot("reactivate_" + std::to_string(attempt) + "_" + dark);
      if (attempt == 0) {
        EXPECT_TRUE(app.shows(find::textContaining("The plan of this business has ended."))) << "the refusal is not said";
      }
    }
    app.waitUntil([&] { return app.shows("Deactivate"); }, "the page to show Acme active");
    app.screenshot("reactivated_" + dark);
    app.click(find::key("platform-tenant-back"));
    app.waitUntil([&] { return app.shows("Zest Foods"); }, "the businesses again");
    app.screenshot("tenants_back_" + dark);
    // Each row is as tall as its usage: a business's detail stays above the next business's chip.
    const auto details = app.all(find::text("No recent business or user activity was reported."));
    const auto chips = app.all(find::text("no activity signal"));
    ASSERT_EQ(details.size(), 2u);
    ASSERT_EQ(chips.size(), 2u);
    EXPECT_LE(details[0]->globalRect().bottom(), chips[1]->globalRect().y) << "Acme's usage runs into Zest's row";

    // At a phone's width the business's figures, two to a row, are drawn whole.
    app.resize(420, 820);
    appRouterOf(app).go("/system/platform/tenants/7");
    app.waitUntil([&] { return app.shows(find::key("platform-tenant-figures")) && app.shows("No activity signal"); }, "Acme's figures");
    app.settle(server);
    app.screenshot("tenant_detail_compact_" + dark);
    EXPECT_EQ(cutShortTexts(app, "platform-tenant-figures"), std::vector<std::string>{}) << "a figure is cut short at 420";
    app.resize(1280, 800);
    std::lock_guard lock(platform->mutex);
    EXPECT_EQ(platform->deactivations, 1);
    EXPECT_EQ(platform->reactivations, 1);
    EXPECT_TRUE(platform->acmeActive);
  });
}

// The announcements the platform holds, one per idempotency key however often the same one is sent.
struct PlatformAnnouncements {
  std::mutex mutex;
  std::set<std::string> keys;
  json rows = json::array();

  void publish(const httplib::Request& request) {
    const json body = json::parse(request.body, nullptr, false);
    std::lock_guard lock(mutex);
    if (!keys.insert(request.get_header_value("X-Idempotency-Key")).second) return;
    rows.push_back({{"id", 30 + static_cast<int>(rows.size())}, {"title", body.value("title", "")},
                    {"message", body.value("message", "")}, {"status", "published"}, {"created_at", "2027-01-04T07:00:00Z"}});
  }
  json page() {
    std::lock_guard lock(mutex);
    return {{"results", rows}, {"next", nullptr}};
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return rows.size();
  }
};

// Compact and dark, an operator writes an announcement by keyboard and sends it while the network drops every
// connection (the form says it may have been published and keeps the text), again when the server takes it but
// its answer is lost (one announcement on the server), and once more under the same key; then signs out, and a
// business user signing in on the same device sees nothing of the console and asks nothing of it.
TEST_F(AppWindowTest, AnOperatorPublishesAnAnnouncementThroughADroppedConnectionAndALostAnswerThenABusinessUserSignsIn) {
  run(operatorSession(), [](AppWindow& app, AccountServer& server) {
    auto announcements = std::make_shared<PlatformAnnouncements>();
    const std::string path = "/api/tenants/platform-announcements/";
    server.route("GET", path, [announcements](const httplib::Request&) { return std::pair<int, json>{200, announcements->page()}; });
    server.answer("/api/tenants/platform-notifications/", {{"results", json::array()}, {"unread_count", 0}});
    const std::string dark = consoleInTheDark(app);
    app.resize(420, 820);
    appRouterOf(app).go("/system/platform/announcements");
    app.waitUntil([&] { return app.shows(find::key("platform-announcement-new")); }, "the announcements");
    app.settle(server);
    app.screenshot("announcements_compact_" + dark);
    app.click(find::key("platform-announcement-new"));
    app.waitUntil([&] { return app.shows(find::key("platform-announcement-publish")); }, "the form");
    app.type("Maintenance tonight");  // the title has the focus on opening
    app.press(GDK_KEY_Tab);
    app.type("The service pauses from 22:00 to 23:00.");
    app.settle(server);
    app.screenshot("announcement_form_compact_" + dark);
    EXPECT_TRUE(cutShortTexts(app, "platform-announcement-publish").empty()) << "the form is cut short at 420";

    server.setReachable(false);
    tabUntil(app, "platform-announcement-publish", 6);
    ASSERT_TRUE(focusInside(app, "platform-announcement-publish")) << "Tab never reaches Publish";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::key("platform-announcement-error")); }, "the form to say what became of it");
    app.settle(server);
    app.screenshot("announcement_connection_dropped_" + dark);
    EXPECT_EQ(keyedFieldText(app, "platform-announcement-title"), "Maintenance tonight");
    EXPECT_EQ(announcements->count(), 0u);

    server.setReachable(true);
    server.loseAnswers("POST", path, [announcements](const httplib::Request& req) { announcements->publish(req); });
    app.click(find::key("platform-announcement-publish"));
    app.waitUntil([&] { return app.shows(find::textContaining("may have been")); }, "the form to say it may have been published");
    app.settle(server);
    app.screenshot("announcement_lost_" + dark);
    EXPECT_EQ(announcements->count(), 1u);
    server.keepAnswers("POST", path);
    server.route("POST", path, [announcements](const httplib::Request& req) {
      announcements->publish(req);
      return std::pair<int, json>{201, {{"id", 30}}};
    });
    app.click(find::key("platform-announcement-publish"));
    app.waitUntil([&] { return !app.shows(find::key("platform-announcement-publish")); }, "the form to close");
    app.waitUntil([&] { return app.shows("Maintenance tonight"); }, "the announcement in the list");
    app.screenshot("announcement_published_" + dark);
    EXPECT_EQ(announcements->count(), 1u) << "the businesses got two announcements";
    const auto sent = server.requestsTo("POST", path);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key"));

    app.resize(1280, 720);
    app.click(find::tooltip("Account"));
    app.waitUntil([&] { return app.shows("Sign out"); }, "the account menu");
    app.click(find::text("Sign out"));
    signInTo(app, "shop Ltd");
    const std::size_t before = server.requests().size();
    app.settle(server);
    app.screenshot("business_user_after_operator_" + dark);
    EXPECT_FALSE(app.shows(find::textContaining("Maintenance tonight")));
    EXPECT_FALSE(app.shows(find::textContaining("PLATFORM ADMIN")));
    const auto requests = server.requests();
    for (std::size_t i = before; i < requests.size(); ++i) {
      EXPECT_NE(requests[i].path.rfind("/api/tenants/platform-", 0), 0u) << "the business user's device asked for " << requests[i].path;
    }
    app.appearance(false);
  });
}

// One collection method, Airtel Money (7), whose switches the server keeps.
struct PlatformMethod {
  std::mutex mutex;
  bool active = true;
  bool isDefault = false;
  int defaults = 0;  // made the default, as the server recorded it

  json page() {
    std::lock_guard lock(mutex);
    const json method{{"id", 7}, {"provider", "airtel_money"}, {"display_name", "Airtel Money"}, {"currency", "MWK"},
                      {"is_active", active}, {"is_default", isDefault}, {"environment", "sandbox"},
                      {"business_fee_percent", "2.50"}, {"safe_config", {{"client_id", "client-7"}, {"country", "MW"}}}};
    return {{"results", {method}}, {"next", nullptr}, {"count", 1}};
  }
};

// An operator switches a collection method off while another operator already did: the server refuses it as a
// conflict, and the page shows what the server holds (Enable, not Disable again). Made the default through a
// lost answer, it is made once and the page shows it; switched on again, the server holds it on and default.
TEST_F(AppWindowTest, AnOperatorSwitchesAPaymentMethodAfterAnotherOperatorAndThroughALostAnswer) {
  run(operatorSession(), [](AppWindow& app, AccountServer& server) {
    auto method = std::make_shared<PlatformMethod>();
    const std::string methods = "/api/tenants/platform-payment-methods/";
    server.route("GET", methods, [method](const httplib::Request&) { return std::pair<int, json>{200, method->page()}; });
    server.answer("/api/tenants/platform-notifications/", {{"results", json::array()}, {"unread_count", 0}});
    server.route("POST", methods + "7/deactivate/", [method](const httplib::Request&) {
      std::lock_guard lock(method->mutex);
      method->active = false;  // switched off by another operator just before
      return std::pair<int, json>{409, {{"detail", "This method was changed by another administrator."}}};
    });
    server.loseAnswers("POST", methods + "7/set-default/", [method](const httplib::Request&) {
      std::lock_guard lock(method->mutex);
      if (!method->isDefault) ++method->defaults;
      method->isDefault = true;
    });
    server.route("POST", methods + "7/activate/", [method](const httplib::Request&) {
      std::lock_guard lock(method->mutex);
      method->active = true;
      return std::pair<int, json>{200, {{"id", 7}, {"is_active", true}}};
    });
    const std::string dark = consoleInTheDark(app);
    app.resize(1280, 720);
    appRouterOf(app).go("/system/platform/payment-methods/7");
    app.waitUntil([&] { return app.shows(find::key("platform-method-toggle")) && app.shows("Disable"); }, "the method's page", 10s);
    app.settle(server);
    app.screenshot("method_" + dark);

    app.click(find::key("platform-method-toggle"));
    app.waitUntil([&] { return app.shows(find::textContaining("changed by another administrator")); }, "the refusal in the server's words");
    app.waitUntil([&] { return app.shows("Enable"); }, "the page to show the method switched off, as the server holds it");
    app.settle(server);
    app.screenshot("method_conflict_" + dark);
    EXPECT_FALSE(app.shows("Disable")) << "the page offers to switch off a method that is off";

    app.click(find::key("platform-method-default"));
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, "the page to say it may have been made the default");
    app.waitUntil([&] { return !app.shows(find::key("platform-method-default")); }, "the page to show the method as the default");
    app.screenshot("method_default_lost_" + dark);

    app.click(find::key("platform-method-toggle"));
    app.waitUntil([&] { return app.shows("Disable"); }, "the method switched on");
    app.screenshot("method_enabled_" + dark);
    EXPECT_EQ(server.requestsTo("POST", methods + "7/deactivate/").size(), 1u);
    EXPECT_EQ(server.requestsTo("POST", methods + "7/set-default/").size(), 1u);
    {
      std::lock_guard lock(method->mutex);
      EXPECT_TRUE(method->active);
      EXPECT_TRUE(method->isDefault);
      EXPECT_EQ(method->defaults, 1);
    }

    // The server away altogether: the console says it could not reach it, and nothing is said as made.
    server.stop();
    app.click(find::key("platform-method-toggle"));
    app.waitUntil([&] { return app.shows(find::textContaining("Could not reach the Tavrin server")); }, "the page to say the server is away");
    app.settle();
    app.screenshot("method_server_away_" + dark);
    EXPECT_TRUE(app.shows("Disable")) << "the page shows the method switched off though the server never took it";
    EXPECT_FALSE(app.shows(find::textContaining("may have been recorded")));
    app.appearance(false);
  });
}

// The platform's users: Ann (the operator), and Sam of Acme Bakery, in three groups, whose access the server keeps.
struct PlatformPeople {
  std::mutex mutex;
  bool samActive = true;
  json samGroups = json::array({json{{"id", 1}, {"name", "Support desk"}}, json{{"id", 2}, {"name", "Billing reviewers"}},
                                json{{"id", 3}, {"name", "Onboarding"}}});
  int deactivations = 0;

  json page() {
    std::lock_guard lock(mutex);
    const json ann{{"id", 7}, {"email", "ann@example.com"}, {"name", "Ann Banda"}, {"is_active", true}, {"is_superuser", true},
                   {"groups", json::array()}, {"last_login", "2027-01-04T07:00:00Z"}};
    const json sam{{"id", 5}, {"email", "sam@acme.test"}, {"name", "Sam Phiri"}, {"is_active", samActive}, {"is_staff", true},
                   {"groups", samGroups}, {"tenants", {{{"id", 7}, {"business_name", "Acme Bakery"}}}},
                   {"last_login", "2026-12-20T08:00:00Z"}};
    return {{"results", {ann, sam}}, {"next", nullptr}, {"count", 2}};
  }
};

// By keyboard, an operator takes a user's access away through the row's menu: the question is answered with
// Tab and Enter, the answer is lost, and the page reads the users again and shows Sam inactive, once.
TEST_F(AppWindowTest, AnOperatorTakesAUsersAccessAwayByKeyboardThroughALostAnswer) {
  run(operatorSession(), [](AppWindow& app, AccountServer& server) {
    auto people = std::make_shared<PlatformPeople>();
    server.route("GET", "/api/tenants/platform-users/", [people](const httplib::Request&) { return std::pair<int, json>{200, people->page()}; });
    server.answer("/api/tenants/platform-groups/", {{"results", {{{"id", 1}, {"name", "Support desk"}}, {{"id", 2}, {"name", "Billing reviewers"}},
                                                                {{"id", 3}, {"name", "Onboarding"}}}}, {"next", nullptr}});
    server.answer("/api/tenants/platform-notifications/", {{"results", json::array()}, {"unread_count", 0}});
    const std::string deactivate = "/api/tenants/platform-users/5/deactivate/";
    server.loseAnswers("POST", deactivate, [people](const httplib::Request&) {
      std::lock_guard lock(people->mutex);
      if (people->samActive) ++people->deactivations;
      people->samActive = false;
    });
    const std::string dark = consoleInTheDark(app);
    app.resize(1280, 720);
    appRouterOf(app).go("/system/platform/users");
    app.waitUntil([&] { return app.shows("sam@acme.test"); }, "the users", 10s);
    app.settle(server);
    app.screenshot("users_" + dark);

    app.reveal(find::key("platform-user-menu-5"));
    app.click(find::key("platform-user-menu-5"));
    app.waitUntil([&] { return app.shows("Deactivate"); }, "the row's menu");
    app.screenshot("user_menu_" + dark);
    app.click(find::text("Deactivate"));
    app.waitUntil([&] { return app.shows(find::key("platform-user-deactivate-confirm")); }, "the question");
    tabUntil(app, "platform-user-deactivate-confirm", 4);
    ASSERT_TRUE(focusInside(app, "platform-user-deactivate-confirm")) << "Tab never reaches Deactivate";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, "the page to say it may have been recorded");
    app.waitUntil([&] { return app.shows(find::text("inactive")); }, "the page to show Sam inactive, as the server holds him");
    app.settle(server);
    app.screenshot("user_deactivated_lost_" + dark);
    EXPECT_EQ(server.requestsTo("POST", deactivate).size(), 1u);
    std::lock_guard lock(people->mutex);
    EXPECT_EQ(people->deactivations, 1);
    EXPECT_FALSE(people->samActive);
  });
}

// The follow-ups the platform holds, one per idempotency key; a cancel finds one done on another device.
struct PlatformFollowUps {
  std::mutex mutex;
  std::set<std::string> keys;
  json scheduled = json::array();  // still to do
  int made = 0;

  void schedule(const httplib::Request& request) {
    const json body = json::parse(request.body, nullptr, false);
    std::lock_guard lock(mutex);
    if (!keys.insert(request.get_header_value("X-Idempotency-Key")).second) return;
    ++made;
    scheduled.push_back({{"id", 60}, {"tenant", 7}, {"tenant_name", "Acme Bakery"}, {"channel", body.value("channel", "call")},
                         {"channel_label", "Call"}, {"status", "scheduled"}, {"overdue", false},
                         {"scheduled_for", body.value("scheduled_for", "")}, {"notes", body.value("notes", "")}});
  }
  json page(const httplib::Request& request) {
    std::lock_guard lock(mutex);
    const bool upcoming = request.get_param_value("due") == "upcoming";
    return {{"results", upcoming ? scheduled : json::array()}, {"next", nullptr}};
  }
};

// Compact and dark, an operator opens a follow-up for a quiet business by keyboard; its answer is lost, the
// dialog says so and keeps what was chosen, and sent again it is made once. Cancelled later, the server
// refuses it as done on another device meanwhile: the page reads the follow-ups again and no longer offers it.
TEST_F(AppWindowTest, AnOperatorOpensAFollowUpThroughALostAnswerAndFindsItClosedElsewhere) {
  run(operatorSession(), [](AppWindow& app, AccountServer& server) {
    serveQuietAcme(server);
    auto followUps = std::make_shared<PlatformFollowUps>();
    const std::string path = "/api/tenants/follow-ups/";
    server.route("GET", path, [followUps](const httplib::Request& req) { return std::pair<int, json>{200, followUps->page(req)}; });
    server.loseAnswers("POST", path, [followUps](const httplib::Request& req) { followUps->schedule(req); });
    server.route("POST", path + "60/cancel/", [followUps](const httplib::Request&) {
      std::lock_guard lock(followUps->mutex);
      followUps->scheduled = json::array();  // carried out on another device just before
      return std::pair<int, json>{409, {{"detail", "This follow-up is already done."}}};
    });
    const std::string dark = consoleInTheDark(app);
    app.resize(420, 820);
    appRouterOf(app).go("/system/platform/follow-ups");
    app.waitUntil([&] { return app.shows(find::key("follow-up-schedule-7")); }, "Acme Bakery's card", 10s);
    app.reveal(find::key("follow-up-schedule-7"));
    app.click(find::key("follow-up-schedule-7"));
    app.waitUntil([&] { return app.shows(find::key("follow-up-schedule-submit")); }, "the schedule dialog");
    app.click(find::key("follow-up-quick-1"));
    typeInto(app, "follow-up-schedule-notes", "Ask about stock");
    app.settle(server);
    app.screenshot("schedule_compact_" + dark);
    EXPECT_TRUE(cutShortTexts(app, "follow-up-schedule-dialog").empty()) << "the dialog is cut short at 420";
    tabUntil(app, "follow-up-schedule-submit", 8);
    ASSERT_TRUE(focusInside(app, "follow-up-schedule-submit")) << "Tab never reaches Schedule";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::key("follow-up-schedule-failure")); }, "the dialog to say what became of it");
    app.settle(server);
    app.screenshot("schedule_lost_" + dark);
    EXPECT_TRUE(app.shows(find::textContaining("may have been recorded").inside(find::key("follow-up-schedule-failure"))));
    EXPECT_EQ(keyedFieldText(app, "follow-up-schedule-notes"), "Ask about stock") << "the dialog lost the notes";

    server.keepAnswers("POST", path);
    server.route("POST", path, [followUps](const httplib::Request& req) {
      followUps->schedule(req);
      return std::pair<int, json>{201, {{"id", 60}}};
    });
    app.click(find::key("follow-up-schedule-submit"));
    app.waitUntil([&] { return !app.shows(find::key("follow-up-schedule-submit")); }, "the dialog to close");
    app.waitUntil([&] { return app.shows(find::textContaining("Follow-up scheduled for")); }, "the page to say it was scheduled");
    const auto sent = server.requestsTo("POST", path);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key"));

    app.click(find::text("Due"));
    app.waitUntil([&] { return app.shows(find::key("follow-up-cancel-60")); }, "the follow-up under Due");
    app.reveal(find::key("follow-up-cancel-60"));
    app.click(find::key("follow-up-cancel-60"));
    app.waitUntil([&] { return app.shows(find::key("follow-up-cancel-confirm")); }, "the cancel question");
    app.click(find::key("follow-up-cancel-confirm"));
    app.waitUntil([&] { return app.shows(find::textContaining("This follow-up is already done.")); }, "the refusal in the server's words");
    app.settle(server);
    app.screenshot("cancel_refused_" + dark);
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("follow-up-cancel-confirm")); }, "Escape to close the question");
    app.waitUntil([&] { return !app.shows(find::key("follow-up-cancel-60")); }, "the page to drop the follow-up done elsewhere");
    app.screenshot("due_after_conflict_" + dark);
    std::lock_guard lock(followUps->mutex);
    EXPECT_EQ(followUps->made, 1) << "the business got two follow-ups";
    app.appearance(false);
    app.resize(1280, 720);
  });
}

// The platform's feed of alerts as the server keeps it: one business registered, unread until marked read.
struct PlatformAlerts {
  std::mutex mutex;
  bool failing = false;  // every read of the feed answered with a 500
  bool read = false;
  int marks = 0;  // recorded by the server

  std::pair<int, json> page() {
    std::lock_guard lock(mutex);
    if (failing) return {500, {{"detail", "Server busy"}}};
    const json registered{{"id", 11}, {"kind", "registration"}, {"title", "Acme Bakery registered"},
                          {"business", "Acme Bakery"}, {"occurred_at", "2027-01-04T07:00:00Z"}, {"unread", !read},
                          {"tenant_id", 7}};
    return {200, {{"results", {registered}}, {"unread_count", read ? 0 : 1}, {"as_of", "2027-01-05T05:00:00Z"},
                  {"next_offset", nullptr}}};
  }
};

// The bell as the operator works it at the compact width in the dark, by keyboard: the feed's read fails and
// the page says so (never "no notifications"), Retry shows the alert; "Mark all as read" pressed with Enter
// loses its answer: the page says it may have been done and reads the feed again, which the server holds
// read, so the button is gone and the bell's badge with it; the server marked the feed once, up to the first
// page's moment.
TEST_F(AppWindowTest, AnOperatorReadsTheBellThroughAFailedReadAndMarksItReadThroughALostAnswer) {
  run(operatorSession(), [](AppWindow& app, AccountServer& server) {
    auto alerts = std::make_shared<PlatformAlerts>();
    const std::string feed = "/api/tenants/platform-notifications/";
    server.route("GET", feed, [alerts](const httplib::Request&) { return alerts->page(); });
    server.loseAnswers("POST", feed, [alerts](const httplib::Request&) {
      std::lock_guard lock(alerts->mutex);
      alerts->read = true;
      ++alerts->marks;
    });
    const std::string dark = consoleInTheDark(app);
    app.resize(420, 820);
    appRouterOf(app).go("/system/platform");
    app.waitUntil([&] { return app.shows(find::key("platform-notifications-button")); }, "the bell");
    app.waitUntil([&] { return app.shows(find::text("1").inside(find::key("platform-notifications-button"))); },
                  "the bell's badge to count the unread alert");

    {
      std::lock_guard lock(alerts->mutex);
      alerts->failing = true;
    }
    app.click(find::key("platform-notifications-button"));
    app.waitUntil([&] { return app.shows(find::key("platform-retry")); }, "the page to say the feed could not be read");
    app.settle(server);
    app.screenshot("bell_read_failed_" + dark);
    EXPECT_FALSE(app.shows("No platform notifications yet.")) << "a failed read was said as no notifications";
    {
      std::lock_guard lock(alerts->mutex);
      alerts->failing = false;
    }
    tabToAndEnter(app, "platform-retry", 40);
    app.waitUntil([&] { return app.shows("Acme Bakery registered"); }, "the alert after Retry");
    EXPECT_TRUE(app.shows(find::tooltip("Unread")));
    app.settle(server);
    app.screenshot("bell_unread_" + dark);
    EXPECT_TRUE(cutShortTexts(app, "platform-notifications").empty()) << "the feed is cut short at 420";

    tabToAndEnter(app, "platform-notifications-mark-read", 40);
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")); },
                  "the page to say the marking may have been done");
    app.waitUntil([&] { return !app.shows(find::key("platform-notifications-mark-read")); },
                  "the page to show the feed read, as the server holds it");
    app.waitUntil([&] { return !app.shows(find::text("1").inside(find::key("platform-notifications-button"))); },
                  "the bell's badge to go");
    app.settle(server);
    app.screenshot("bell_marked_answer_lost_" + dark);
    EXPECT_TRUE(app.shows("Acme Bakery registered"));
    EXPECT_FALSE(app.shows(find::tooltip("Unread")));
    const auto marks = server.requestsTo("POST", feed);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(json::parse(marks[0].body, nullptr, false), json({{"as_of", "2027-01-05T05:00:00Z"}}));
    {
      std::lock_guard lock(alerts->mutex);
      EXPECT_EQ(alerts->marks, 1);
    }
    app.appearance(false);
    app.resize(1280, 720);
  });
}

}  // namespace
}  // namespace app_window
