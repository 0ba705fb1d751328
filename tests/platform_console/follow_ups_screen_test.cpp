// The console's follow-ups page on the headless tester over the route table and the loopback server: a chat
// opens the click-to-chat link with the international digits and records the contact, a refused dialler
// records nothing, a double press opens one composer, an e-mail whose answer was lost goes out once when
// pressed again, and a due follow-up is carried out, cancelled or scheduled with the bodies the server reads.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "app/routes/pos_routes.hpp"
#include "app/shell/business_shell.hpp"
#include "core/config/api_endpoints.hpp"
#include "data/services/api_service.hpp"
#include "data/services/local_time.hpp"
#include "data/services/native/url_launcher.hpp"
#include "embedding/channel_registry.hpp"
#include "net/http_failure.hpp"
#include "screens/platform/platform_shell.hpp"
#include "support/local_zone.hpp"
#include "support/loopback_screen_test.hpp"

namespace follow_ups_screen_test {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using namespace std::chrono_literals;

// Passes every request on, but loses the answer of the next `lose` requests whose address holds `path`
// (they reach the server; the client sees a time-out).
class LosesAnswers final : public net::HttpTransport {
 public:
  explicit LosesAnswers(std::shared_ptr<net::HttpTransport> inner) : inner_(std::move(inner)) {}
  async::Task<net::Response> send(net::Request request, async::CancellationToken token) override {
    const bool lost = lose > 0 && request.url.find(path) != std::string::npos;
    if (lost) --lose;
    auto sent = std::make_shared<const net::Request>(request);
    net::Response response = co_await inner_->send(std::move(request), token);
    if (lost) throw net::HttpFailure(net::FailureKind::receiveTimeout, sent);
    co_return response;
  }
  std::atomic<int> lose{0};
  std::string path;

 private:
  std::shared_ptr<net::HttpTransport> inner_;
};

json acme() {
  return {{"id", 7}, {"name", "Acme Bakery"}, {"state", "dormant"}, {"state_label", "Dormant"}, {"vertical", "retail"},
          {"vertical_label", "Retail"}, {"schema_name", "acme"}, {"days_quiet", 20}, {"phones", {"0123 456 789"}},
          {"emails", {"owner@acme.test"}}, {"dial_code", "265"}, {"follow_ups", 2}};
}

json dueRow(int id, int tenant, const char* channel) {
  return {{"id", id}, {"tenant", tenant}, {"tenant_name", tenant == 7 ? "Acme Bakery" : "Gone Ltd"}, {"channel", channel},
          {"channel_label", channel}, {"status", "scheduled"}, {"overdue", true}, {"scheduled_for", "2025-03-13T07:00:00Z"}};
}

json doneRow(int id) {
  return {{"id", id}, {"tenant", 7}, {"tenant_name", "Acme Bakery"}, {"channel", "call"}, {"channel_label", "Call"},
          {"status", "done"}, {"outcome_label", "Spoke to them"}, {"done_at", "2025-03-10T08:00:00Z"}};
}

class FollowUpsScreenTest : public LoopbackScreenTest {
 protected:
  FollowUpsScreenTest() : LoopbackScreenTest({}) {
    server.get("/api/tenants/platform-notifications/", [](const httplib::Request&, httplib::Response& response) {
      answer(response, 200, {{"results", json::array()}, {"unread_count", 0}});
    });
    server.get("/api/tenants/engagement/", [this](const httplib::Request& request, httplib::Response& response) {
      const bool oneBusiness = request.has_param("tenant") && !ignoresBusinessFilter;
      answer(response, 200, {{"results", oneBusiness ? json::array() : json::array({acme()})},
                             {"counts", {{"dormant", 1}, {"overdue", 2}, {"due_today", 3}}}});
    });
    server.get("/api/tenants/follow-ups/templates/", [this](const httplib::Request&, httplib::Response& response) {
      for (int waited = 0; holdTemplates && waited < 500; ++waited) std::this_thread::sleep_for(10ms);
      const json hello{{"key", "hello"}, {"name", "Say hello"}, {"subject", "We miss you"}, {"body", "Hello from the team"},
                       {"channels", {"whatsapp", "email"}}, {"vertical", ""}, {"suggested", true}};
      const json pharmacy{{"key", "pills"}, {"name", "Pharmacy tips"}, {"subject", "Tips"}, {"body", "Stock up"},
                          {"channels", {"whatsapp", "email"}}, {"vertical", "pharmacy"}, {"suggested", true}};
      answer(response, 200, {{"templates", {pharmacy, hello}}});
    });
    server.get("/api/tenants/follow-ups/", [this](const httplib::Request& request, httplib::Response& response) {
      const std::string due = request.has_param("due") ? request.get_param_value("due") : "";
      if (due == "done") {  // two pages of the log, the second repeating a row of the first
        const bool first = request.get_param_value("page") == "1";
        const json rows = first ? json::array({doneRow(1), doneRow(2)}) : json::array({doneRow(2), doneRow(3)});
        answer(response, 200, {{"results", rows}, {"next", first ? json("page-2") : json(nullptr)}});
        return;
      }
      json rows = json::array();
      if (due == "overdue") rows = doneElsewhere ? json::array({dueRow(31, 9, "whatsapp")})
                                                 : json::array({dueRow(31, 9, "whatsapp"), dueRow(32, 7, "email")});
      answer(response, 200, {{"results", rows}, {"next", nullptr}});
    });
    server.post("/api/tenants/follow-ups/log/", [this](const httplib::Request&, httplib::Response& response) {
      if (refuseLog.exchange(false)) return answer(response, 400, {{"detail", "This business was logged a minute ago."}});
      answer(response, 200, {{"id", 50}});
    });
    for (const char* path : {"/api/tenants/follow-ups/", "/api/tenants/follow-ups/31/cancel/"}) {
      server.post(path, [](const httplib::Request&, httplib::Response& response) { answer(response, 200, {{"id", 50}}); });
    }
    // Follow-up 32 was carried out on another device just before its cancel came.
    server.post("/api/tenants/follow-ups/32/cancel/", [this](const httplib::Request&, httplib::Response& response) {
      doneElsewhere = true;
      answer(response, 409, {{"detail", "This follow-up is already done."}});
    });
    // An e-mail is answered once `holdEmail` is off (or after 5 s).
    server.post("/api/tenants/follow-ups/send-email/", [this](const httplib::Request&, httplib::Response& response) {
      for (int waited = 0; holdEmail && waited < 500; ++waited) std::this_thread::sleep_for(10ms);
      answer(response, 200, {{"id", 51}});
    });
    engine::ChannelRegistry::instance().registerHandler(
        UrlLauncher::kChannel, [this](const std::string&, const json& arguments) -> async::Task<json> {
          opened.push_back(arguments["url"].get<std::string>());
          co_return json(linksOpen);
        });
    const json user{{"id", 1}, {"email", "root@example.com"}, {"name", "Root Admin"}, {"is_superuser", true}};
    keyring.entries["user_data"] = user.dump();
  }
  ~FollowUpsScreenTest() override { engine::ChannelRegistry::instance().reset(); }

  void open() {
    tester.setWindowSize({1300, 4000});
    PosRouteBuilders builders;
    builders.router = [this]() -> ui::AppRouter& { return *appRouter; };
    builders.businessShell = businessShellFrame(builders.router);
    builders.platformShell = platformShellFrame(builders.router);
    startRouter(PosRoutes::routes(std::move(builders)), "/system/platform/follow-ups");
    ASSERT_TRUE(waitFor(find::text("Acme Bakery"))) << shownTexts();
  }
  std::vector<testsupport::RecordedRequest> posts(const std::string& path) {
    std::vector<testsupport::RecordedRequest> matching;
    for (auto& request : server.requestsTo(path)) {
      if (request.method == "POST") matching.push_back(request);
    }
    return matching;
  }
  // Picks the outcome, types the notes, taps the picker's `presses` (keys) and logs it.
  void logAs(const std::string& outcome, const std::string& notes, const std::vector<std::string>& presses = {}) {
    ASSERT_TRUE(waitFor(find::key("follow-up-log-outcome"))) << shownTexts();
    tester.tap(find::key("follow-up-log-outcome").first());
    ASSERT_TRUE(waitFor(find::text(outcome))) << shownTexts();
    tester.tap(find::text(outcome).last());
    pumpFor(200ms);
    tester.enterText(find::key("follow-up-log-notes"), notes);
    for (const std::string& press : presses) {
      ASSERT_TRUE(waitFor(find::key(press))) << shownTexts();
      tester.tap(find::key(press).first());
      pumpFor(100ms);
    }
    const std::size_t before = posts("/api/tenants/follow-ups/log/").size();
    tester.tap(find::key("follow-up-log-submit"));
    ASSERT_TRUE(pumpUntil([&] { return posts("/api/tenants/follow-ups/log/").size() > before; }));
    ASSERT_TRUE(waitFor(find::text("Follow-up logged"))) << shownTexts();
  }

  std::vector<std::string> opened;
  bool linksOpen = true;
  std::atomic<bool> holdEmail{false};
  std::atomic<bool> holdTemplates{false};  // the composer opens once it is off
  std::atomic<bool> refuseLog{false};      // the next log is refused
  std::atomic<bool> ignoresBusinessFilter{false};  // asked for one business, the server answers them all
  std::atomic<bool> doneElsewhere{false};          // follow-up 32 is done, and no longer due
};

// 09:00 two hours east of UTC, `days` local days after today, as the server takes a moment.
std::string morningOnTheWire(int days) {
  const Timestamp at = std::chrono::floor<std::chrono::days>(wallClockNow() + std::chrono::hours(2 + 24 * days)) +
                       std::chrono::hours(7);
  return formatIsoTimestamp(at).substr(0, 19) + ".000Z";
}

TEST_F(FollowUpsScreenTest, AChatOpensTheLinkWithInternationalDigitsAndRecordsTheContact) {
  support::LocalZone zone{"CAT-2"};
  open();
  EXPECT_TRUE(tester.exists(find::text("Due (5)"))) << shownTexts();
  // A double press opens one composer; the suggested template of the business's industry fills it.
  holdTemplates = true;
  tester.tap(find::key("follow-up-whatsapp-7"));
  tester.tap(find::key("follow-up-whatsapp-7"));
  holdTemplates = false;
  ASSERT_TRUE(waitFor(find::key("follow-up-compose-message"))) << shownTexts();
  pumpFor(200ms);
  EXPECT_EQ(tester.findAll(find::key("follow-up-compose-dialog")).size(), 1u);
  EXPECT_TRUE(tester.exists(find::text("To +265123456789")));
  tester.tap(find::key("follow-up-compose-send"));
  ASSERT_TRUE(pumpUntil([&] { return !opened.empty(); }));
  EXPECT_EQ(opened, (std::vector<std::string>{"https://wa.me/265123456789?text=Hello+from+the+team"}));
  // "Follow up again" proposes three days ahead at 09:00 on the dialog's channel.
  logAs("Message sent", "  Will reply tonight ", {"follow-up-next-switch"});

  auto logs = posts("/api/tenants/follow-ups/log/");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(json::parse(logs[0].body), (json{{"tenant", 7}, {"channel", "whatsapp"}, {"outcome", "sent"},
                                             {"contact", "+265123456789"}, {"notes", "Will reply tonight"},
                                             {"message", "Hello from the team"}, {"next_follow_up_at", morningOnTheWire(3)},
                                             {"next_channel", "whatsapp"}}));
  EXPECT_FALSE(logs[0].header("X-Idempotency-Key").empty());

  ASSERT_TRUE(waitFor(find::key("follow-up-whatsapp-7")));
  tester.tap(find::key("follow-up-whatsapp-7"));
  ASSERT_TRUE(waitFor(find::key("follow-up-compose-send"))) << shownTexts();
  tester.tap(find::key("follow-up-compose-send"));
  // A wrong number records no message; a follow-up picked and switched off again is not asked for.
  logAs("Wrong number", "", {"follow-up-next-switch", "follow-up-quick-7", "follow-up-next-switch"});
  logs = posts("/api/tenants/follow-ups/log/");
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(json::parse(logs[1].body), (json{{"tenant", 7}, {"channel", "whatsapp"}, {"outcome", "wrong_contact"},
                                             {"contact", "+265123456789"}, {"notes", ""}, {"message", ""}}));
  EXPECT_NE(logs[1].header("X-Idempotency-Key"), logs[0].header("X-Idempotency-Key"));
}

TEST_F(FollowUpsScreenTest, ARefusedDiallerRecordsNothing) {
  linksOpen = false;
  open();
  tester.tap(find::key("follow-up-call-7"));
  ASSERT_TRUE(waitFor(find::text("Could not open the dialler for 0123 456 789."))) << shownTexts();
  EXPECT_EQ(opened, (std::vector<std::string>{"tel:0123%20456%20789"}));
  EXPECT_FALSE(tester.exists(find::key("follow-up-log-outcome")));
  EXPECT_TRUE(posts("/api/tenants/follow-ups/log/").empty());

  // Two keystrokes in quick succession reload once, 320 ms after the second, with both letters.
  const auto engagementReads = [&] { return server.requestsTo("/api/tenants/engagement/"); };
  const std::size_t before = engagementReads().size();
  tester.enterText(find::hint("Search businesses, industries or contacts"), "a");
  pumpFor(100ms);
  tester.enterText(find::hint("Search businesses, industries or contacts"), "ac ");
  pumpFor(250ms);
  EXPECT_EQ(engagementReads().size(), before);
  ASSERT_TRUE(pumpUntil([&] { return engagementReads().size() > before; }));
  pumpFor(400ms);
  const auto reads = engagementReads();
  ASSERT_EQ(reads.size(), before + 1);
  EXPECT_EQ(reads.back().param("search"), "ac");
}

// The log of a call is sent with its dialog open: a refusal is said inside it with the server's text and keeps
// the notes; a lost answer says it may have been recorded and reads the page again; pressed again, the same
// log goes under the lost one's key and the dialog closes.
TEST_F(FollowUpsScreenTest, ALogRefusedOrLostStaysInItsDialog) {
  auto lossy = std::make_shared<LosesAnswers>(transport);
  lossy->path = "/api/tenants/follow-ups/log/";
  ApiService::reset(lossy);
  ApiEndpoints::setBaseUrl(server.url());
  open();
  tester.tap(find::key("follow-up-call-7"));
  ASSERT_TRUE(waitFor(find::key("follow-up-log-outcome"))) << shownTexts();
  tester.tap(find::key("follow-up-log-outcome").first());
  ASSERT_TRUE(waitFor(find::text("Spoke to them"))) << shownTexts();
  tester.tap(find::text("Spoke to them").last());
  pumpFor(200ms);
  tester.enterText(find::key("follow-up-log-notes"), "Back next month");
  refuseLog = true;
  tester.tap(find::key("follow-up-log-submit"));
  ASSERT_TRUE(waitFor(find::text("This business was logged a minute ago.").inside(find::key("follow-up-log-failure")))) << shownTexts();
  EXPECT_EQ(std::string(tester.one(find::type<ui::EditableText>().inside(find::key("follow-up-log-notes"))).textContent()),
            "Back next month");

  lossy->lose = 1;
  const std::size_t reads = server.requestsTo("/api/tenants/engagement/").size();
  tester.tap(find::key("follow-up-log-submit"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again").inside(find::key("follow-up-log-failure"))))
      << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return server.requestsTo("/api/tenants/engagement/").size() > reads; })) << "the page was not read again";
  tester.tap(find::key("follow-up-log-submit"));
  ASSERT_TRUE(waitFor(find::text("Follow-up logged"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("follow-up-log-dialog")));
  const auto logs = posts("/api/tenants/follow-ups/log/");
  ASSERT_EQ(logs.size(), 3u);
  EXPECT_EQ(json::parse(logs[2].body).value("notes", ""), "Back next month");
  EXPECT_EQ(logs[2].header("X-Idempotency-Key"), logs[1].header("X-Idempotency-Key")) << "the lost log went again under another key";
  EXPECT_FALSE(logs[1].header("X-Idempotency-Key").empty());
}

TEST_F(FollowUpsScreenTest, AnEmailWhoseAnswerWasLostGoesOutOnceWhenPressedAgain) {
  auto lossy = std::make_shared<LosesAnswers>(transport);
  lossy->path = "/api/tenants/follow-ups/send-email/";
  lossy->lose = 1;
  ApiService::reset(lossy);
  ApiEndpoints::setBaseUrl(server.url());
  open();
  holdTemplates = true;
  tester.tap(find::key("follow-up-email-7"));
  tester.tap(find::key("follow-up-email-7"));
  holdTemplates = false;
  ASSERT_TRUE(waitFor(find::key("follow-up-compose-subject"))) << shownTexts();
  pumpFor(200ms);
  EXPECT_EQ(tester.findAll(find::key("follow-up-compose-dialog")).size(), 1u);
  holdEmail = true;
  tester.tap(find::key("follow-up-compose-send"));
  ASSERT_TRUE(pumpUntil([&] { return server.requestsTo("/api/tenants/follow-ups/send-email/").size() == 1; }));
  tester.tap(find::key("follow-up-compose-send"));  // while it is sending
  pumpFor(100ms);
  holdEmail = false;
  ASSERT_TRUE(waitFor(find::text("The email may have been sent. Check the Log before sending again."))) << shownTexts();
  EXPECT_EQ(posts("/api/tenants/follow-ups/send-email/").size(), 1u);
  tester.tap(find::key("follow-up-compose-send"));
  ASSERT_TRUE(waitFor(find::text("Email sent to owner@acme.test"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("follow-up-compose-dialog")));

  const auto sends = posts("/api/tenants/follow-ups/send-email/");
  ASSERT_EQ(sends.size(), 2u);
  std::set<std::string> keys;
  for (const auto& send : sends) keys.insert(send.header("X-Idempotency-Key"));
  EXPECT_EQ(keys.size(), 1u) << "the second press went under another key";
  EXPECT_FALSE(keys.begin()->empty());
  // From a card: no follow-up named.
  EXPECT_EQ(json::parse(sends[1].body), (json{{"tenant", 7}, {"to", "owner@acme.test"}, {"subject", "We miss you"},
                                              {"body", "Hello from the team"}}));
}

TEST_F(FollowUpsScreenTest, DueFollowUpsAreCarriedOutOrCancelledAndACardSchedulesOne) {
  support::LocalZone zone{"CAT-2"};
  open();
  tester.tap(find::text("Due (5)"));
  ASSERT_TRUE(waitFor(find::key("follow-up-do-31"))) << shownTexts();

  // The business of this one is not loaded and the server has none.
  tester.tap(find::key("follow-up-do-31"));
  ASSERT_TRUE(waitFor(find::text("Could not find the business for this follow-up."))) << shownTexts();
  bool askedForIt = false;
  for (const auto& request : server.requestsTo("/api/tenants/engagement/")) {
    askedForIt |= request.param("tenant") == "9" && request.param("state") == "all";
  }
  EXPECT_TRUE(askedForIt);

  // An e-mail carried out now names the follow-up.
  tester.tap(find::key("follow-up-do-32"));
  ASSERT_TRUE(waitFor(find::key("follow-up-compose-send"))) << shownTexts();
  tester.tap(find::key("follow-up-compose-send"));
  ASSERT_TRUE(waitFor(find::text("Email sent to owner@acme.test"))) << shownTexts();
  const auto sends = posts("/api/tenants/follow-ups/send-email/");
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(json::parse(sends[0].body)["follow_up"], 32);

  ASSERT_TRUE(waitFor(find::key("follow-up-cancel-31")));
  tester.tap(find::key("follow-up-cancel-31"));
  ASSERT_TRUE(waitFor(find::key("follow-up-cancel-field"))) << shownTexts();
  tester.enterText(find::key("follow-up-cancel-field"), "  closed down ");
  tester.tap(find::key("follow-up-cancel-confirm"));
  ASSERT_TRUE(waitFor(find::text("Follow-up cancelled"))) << shownTexts();
  const auto cancels = posts("/api/tenants/follow-ups/31/cancel/");
  ASSERT_EQ(cancels.size(), 1u);
  EXPECT_EQ(json::parse(cancels[0].body), (json{{"reason", "closed down"}}));
  EXPECT_FALSE(cancels[0].header("X-Idempotency-Key").empty());

  // Schedule stays off until a time is chosen; "Tomorrow" is 09:00 local the next day.
  tester.tap(find::text("Businesses").last());
  ASSERT_TRUE(waitFor(find::key("follow-up-schedule-7"))) << shownTexts();
  tester.tap(find::key("follow-up-schedule-7"));
  ASSERT_TRUE(waitFor(find::key("follow-up-schedule-submit"))) << shownTexts();
  tester.tap(find::key("follow-up-schedule-submit"));
  pumpFor(200ms);
  EXPECT_TRUE(tester.exists(find::key("follow-up-schedule-submit")));
  tester.tap(find::key("follow-up-quick-1"));
  tester.enterText(find::key("follow-up-schedule-notes"), " Ask about stock ");
  tester.tap(find::key("follow-up-schedule-submit"));
  ASSERT_TRUE(waitFor(find::textContaining("Follow-up scheduled for "))) << shownTexts();
  const auto scheduled = posts("/api/tenants/follow-ups/");
  ASSERT_EQ(scheduled.size(), 1u);
  const json body = json::parse(scheduled[0].body);
  const Timestamp tomorrow = std::chrono::floor<std::chrono::days>(wallClockNow() + std::chrono::hours(2 + 24)) +
                             std::chrono::hours(7);  // 09:00 two hours east of UTC
  EXPECT_EQ(body, (json{{"tenant", 7}, {"channel", "call"}, {"scheduled_for", formatIsoTimestamp(tomorrow).substr(0, 19) + ".000Z"},
                        {"notes", "Ask about stock"}}));
}

// A cancel refused as a conflict (the follow-up was done on another device meanwhile) says the server's words
// in its dialog and reads the page again: closed, the page no longer offers the follow-up.
TEST_F(FollowUpsScreenTest, ACancelRefusedAsAConflictReadsTheDueFollowUpsAgain) {
  open();
  tester.tap(find::text("Due (5)"));
  ASSERT_TRUE(waitFor(find::key("follow-up-cancel-32"))) << shownTexts();
  const std::size_t reads = server.requestsTo("/api/tenants/follow-ups/").size();
  tester.tap(find::key("follow-up-cancel-32"));
  ASSERT_TRUE(waitFor(find::key("follow-up-cancel-confirm"))) << shownTexts();
  tester.tap(find::key("follow-up-cancel-confirm"));
  ASSERT_TRUE(waitFor(find::textContaining("This follow-up is already done."))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return server.requestsTo("/api/tenants/follow-ups/").size() > reads; }))
      << "the page was not read again after the conflict";
  tester.tap(find::key("follow-up-cancel-keep"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("follow-up-cancel-32")); })) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("follow-up-cancel-31")));
  EXPECT_EQ(posts("/api/tenants/follow-ups/32/cancel/").size(), 1u);
}

// Asked for the business of a due follow-up, the server answers another one (Acme Bakery, 7): the follow-up
// of business 9 is carried out on none, so nothing reaches Acme Bakery in its name.
TEST_F(FollowUpsScreenTest, ADueFollowUpIsNeverCarriedOutOnAnotherBusinessThanItsOwn) {
  ignoresBusinessFilter = true;
  open();
  tester.tap(find::text("Due (5)"));
  ASSERT_TRUE(waitFor(find::key("follow-up-do-31"))) << shownTexts();
  tester.tap(find::key("follow-up-do-31"));
  ASSERT_TRUE(waitFor(find::text("Could not find the business for this follow-up."))) << shownTexts();
  settle();
  EXPECT_FALSE(tester.exists(find::key("follow-up-compose-send"))) << "a message for business 9 was written to another business";
  EXPECT_TRUE(opened.empty());
}

TEST_F(FollowUpsScreenTest, OlderLogPagesAddOnlyRowsNotShownYet) {
  open();
  tester.tap(find::text("Log"));
  ASSERT_TRUE(waitFor(find::key("follow-ups-older"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Acme Bakery · Call · Spoke to them")));
  tester.tap(find::key("follow-ups-older"));
  ASSERT_TRUE(waitFor(find::key("follow-up-3"))) << shownTexts();
  for (const char* row : {"follow-up-1", "follow-up-2", "follow-up-3"}) {
    EXPECT_EQ(tester.findAll(find::key(row)).size(), tester.findAll(find::key("follow-up-1")).size()) << row;
  }
  EXPECT_EQ(tester.findAll(find::text("Acme Bakery · Call · Spoke to them")).size(), 3u);
  EXPECT_FALSE(tester.exists(find::key("follow-ups-older")));
}

}  // namespace follow_ups_screen_test
