// The platform console in a real window against the loopback server, as its operator works through the
// day: a quiet business's follow-up e-mail written and sent by keyboard at a compact width in the dark, its
// answer lost and sent again under its key, so the business gets one e-mail.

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

TEST_F(AppWindowTest, AnOperatorEmailsAQuietBusinessByKeyboardAndALostAnswerSendsItOnce) {
  run(operatorSession(), [](AppWindow& app, AccountServer& server) {
    serveQuietAcme(server);
    const std::string emails = "/api/tenants/follow-ups/send-email/";
    auto records = std::make_shared<KeyedRecords>();
    server.loseAnswers("POST", emails, [records](const httplib::Request& req) { records->take(req); });
    app.waitUntil([&] { return app.shows(find::key("platform-shell")) || app.shows(find::key("workspace-sidebar")); }, "the console");
    app.focusWindow();
    const std::string dark = app.appearance(true);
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

}  // namespace
}  // namespace app_window
