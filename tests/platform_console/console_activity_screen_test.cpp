// The console's activity pages and payment methods on the headless tester over the route table and the
// loopback server: an announcement is published from the dialog and withdrawn only after the question; a
// business sees the announcements with no way to withdraw them; the audit log pages by offset, one
// request for a double "Load more", and a search wins over a further page still on its way; insights show
// their counts, newest day first; a new method needs its credentials and copies its callback address; a
// saved method's typed secrets reach the server in the body and nowhere else (no log line, no file of the
// device); a method of a provider the console does not know is read-only but for its state.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "console_frame_test.hpp"
#include "support/log_capture.hpp"
#include "ui/clipboard.hpp"

namespace console_activity_screen_test {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using namespace std::chrono_literals;

constexpr const char* kSecret = "Zq8-secret-7731";
constexpr const char* kPin = "904417";

class ConsoleActivityTest : public ConsoleFrameTest {
 protected:
  ConsoleActivityTest() {
    signIn(true);
    server.get("/api/tenants/platform-notifications/", [](const httplib::Request&, httplib::Response& response) {
      answer(response, 200, {{"results", json::array()}, {"unread_count", 0}});
    });
    const auto feed = [this](const httplib::Request&, httplib::Response& response) {
      std::lock_guard lock(mutex);
      answer(response, 200, {{"results", announcements}, {"next", nullptr}});
    };
    server.get("/api/tenants/platform-announcements/", feed);
    server.get("/api/tenants/business-announcements/", feed);
    server.post("/api/tenants/platform-announcements/", [this](const httplib::Request& request, httplib::Response& response) {
      const json body = json::parse(request.body);
      std::lock_guard lock(mutex);
      if (conflict) {
        // Another device published first: this one is refused as a conflict.
        announcements.insert(announcements.begin(), json{{"id", 3}, {"title", "Holiday notice"}, {"message", "Closed on Friday."},
                                                         {"published_at", "2026-12-30T09:00:00Z"}, {"withdrawn_at", nullptr}});
        return answer(response, 409, {{"detail", "Another announcement was just published."}});
      }
      announcements.insert(announcements.begin(), json{{"id", 2}, {"title", body["title"]}, {"message", body["message"]},
                                                       {"published_at", "2026-12-30T10:00:00Z"}, {"withdrawn_at", nullptr}});
      if (loseAnswer) {
        testsupport::loseAnswer(response);
        return;
      }
      answer(response, 201, {{"id", 2}});
    });
    server.post("/api/tenants/platform-announcements/1/withdraw/", [this](const httplib::Request&, httplib::Response& response) {
      std::lock_guard lock(mutex);
      announcements.back()["withdrawn_at"] = "2026-12-30T11:00:00Z";
      answer(response, 200, json::object());
    });
    server.get("/api/tenants/platform-audit/", [this](const httplib::Request& request, httplib::Response& response) {
      const auto row = [](int id) {
        return json{{"id", id}, {"method", "PATCH"}, {"endpoint", "/api/tenants/" + std::to_string(id) + "/"},
                    {"actor", "root@example.com"}, {"target", ""}, {"occurred_at", "2026-12-01T08:30:00Z"}};
      };
      if (request.get_param_value("offset") == "2") {
        while (holdFurther.load()) std::this_thread::sleep_for(5ms);  // until the test lets it answer
        return answer(response, 200, {{"results", {row(2), row(3)}}, {"next", nullptr}});
      }
      answer(response, 200, {{"results", {row(1), row(2)}}, {"next", "http://server/api/tenants/platform-audit/?offset=2"}});
    });
    server.get("/api/tenants/platform-payment-methods/", [this](const httplib::Request&, httplib::Response& response) {
      std::lock_guard lock(mutex);
      answer(response, 200, {{"count", methods.size()}, {"next", nullptr}, {"results", methods}});
    });
    server.patch("/api/tenants/platform-payment-methods/7/", [](const httplib::Request&, httplib::Response& response) {
      answer(response, 200, {{"id", 7}});
    });
    server.post("/api/tenants/platform-payment-methods/9/activate/", [this](const httplib::Request&, httplib::Response& response) {
      std::lock_guard lock(mutex);
      methods[1]["is_active"] = true;
      answer(response, 200, methods[1]);
    });
  }
  ~ConsoleActivityTest() override {
    holdFurther = false;
    endScreen();
  }

  void open(const std::string& location) {
    tester.setWindowSize({1400, 4000});
    ConsoleFrameTest::open(location);
  }
  // The announcements page open, the new announcement's form filled with `title` and `message` and published.
  void publish(const std::string& title, const std::string& message) {
    open("/system/platform/announcements");
    ASSERT_TRUE(waitFor(find::text("Maintenance"))) << shownTexts();
    tester.tap(find::key("platform-announcement-new"));
    ASSERT_TRUE(waitFor(find::key("platform-announcement-title"))) << shownTexts();
    tester.enterText(find::key("platform-announcement-title"), title);
    tester.enterText(find::key("platform-announcement-message"), message);
    tester.tap(find::key("platform-announcement-publish"));
  }
  // The files of the device's folder that hold `text`.
  std::vector<std::string> filesHolding(const std::string& text) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
      if (!entry.is_regular_file()) continue;
      std::ifstream file(entry.path(), std::ios::binary);
      std::stringstream bytes;
      bytes << file.rdbuf();
      if (bytes.str().find(text) != std::string::npos) found.push_back(entry.path().string());
    }
    return found;
  }

  // The audit log's further page waits while this holds.
  std::atomic<bool> holdFurther{false};
  std::mutex mutex;
  bool loseAnswer = false;  // a publication's answer is lost after the server made it
  bool conflict = false;    // a publication is refused as a conflict, another one having been made meanwhile
  json announcements = json::array({{{"id", 1}, {"title", "Maintenance"}, {"message", "Down on Sunday night."},
                                     {"published_at", "2026-12-01T09:05:00Z"}, {"withdrawn_at", nullptr}}});
  json methods = json::array(
      {{{"id", 7}, {"provider", "airtel_money"}, {"display_name", "Mobile money"}, {"currency", "mwk"}, {"is_default", true},
        {"safe_config", {{"client_id", "cid-1"}, {"country", "MW"}, {"environment", "production"}}}},
       {{"id", 9}, {"provider", "bank_transfer"}, {"display_name", "Bank deposit"}, {"is_active", false}}});
};

// A publication whose answer was lost: the form stays open with what was typed and says it may have been
// recorded, never that it failed; the page reads the announcements again, so the one the server made shows.
// Published again, the same text goes under the first attempt's key; edited, it is held back.
TEST_F(ConsoleActivityTest, AnAnnouncementWhoseAnswerIsLostShowsOnceTheListIsReadAgain) {
  loseAnswer = true;
  publish("Price change", "New fees from January.");
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_TRUE(waitFor(find::text("Price change"))) << "the list was not read again: " << shownTexts();
  EXPECT_EQ(sent("POST", "/api/tenants/platform-announcements/").size(), 1u);
  EXPECT_FALSE(tester.exists(find::textContaining("failed"))) << shownTexts();
  ASSERT_TRUE(tester.exists(find::key("platform-announcement-message"))) << "the form closed: " << shownTexts();

  {
    std::lock_guard lock(mutex);
    loseAnswer = false;
  }
  tester.tap(find::key("platform-announcement-publish"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("platform-announcement-message")); })) << shownTexts();
  const auto published = sent("POST", "/api/tenants/platform-announcements/");
  ASSERT_EQ(published.size(), 2u);
  EXPECT_EQ(json::parse(published[1].body), (json{{"title", "Price change"}, {"message", "New fees from January."}}));
  EXPECT_FALSE(published[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(published[1].header("X-Idempotency-Key"), published[0].header("X-Idempotency-Key"));

  // Lost again, then edited: nothing more is sent until the list has been looked at.
  {
    std::lock_guard lock(mutex);
    loseAnswer = true;
  }
  ASSERT_TRUE(waitFor(find::key("platform-announcement-new"))) << shownTexts();
  tester.tap(find::key("platform-announcement-new"));
  ASSERT_TRUE(waitFor(find::key("platform-announcement-title"))) << shownTexts();
  tester.enterText(find::key("platform-announcement-title"), "Opening hours");
  tester.enterText(find::key("platform-announcement-message"), "Open on Sundays.");
  tester.tap(find::key("platform-announcement-publish"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  tester.enterText(find::key("platform-announcement-message"), "Open on Sundays from ten.");
  tester.tap(find::key("platform-announcement-publish"));
  ASSERT_TRUE(waitFor(find::text("The last one may have been recorded - check the list before saving it again"))) << shownTexts();
  EXPECT_EQ(sent("POST", "/api/tenants/platform-announcements/").size(), 3u);
  EXPECT_TRUE(tester.exists(find::key("platform-announcement-message")));
}

// A publication refused as a conflict: the form stays open with the refusal, and the page reads the
// announcements again, so the one made meanwhile shows.
TEST_F(ConsoleActivityTest, AnAnnouncementRefusedAsAConflictShowsOnceTheListIsReadAgain) {
  conflict = true;
  publish("Price change", "New fees from January.");
  ASSERT_TRUE(waitFor(find::textContaining("Another announcement was just published."))) << shownTexts();
  EXPECT_TRUE(waitFor(find::text("Holiday notice"))) << "the list was not read again: " << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("platform-announcement-message"))) << "the form closed: " << shownTexts();
  EXPECT_EQ(sent("POST", "/api/tenants/platform-announcements/").size(), 1u);
}

TEST_F(ConsoleActivityTest, AnAnnouncementIsPublishedAndWithdrawnOnlyAfterTheQuestion) {
  open("/system/platform/announcements");
  ASSERT_TRUE(waitFor(find::text("Maintenance"))) << shownTexts();

  tester.tap(find::key("platform-announcement-new"));
  ASSERT_TRUE(waitFor(find::key("platform-announcement-title"))) << shownTexts();
  tester.enterText(find::key("platform-announcement-title"), "   ");
  tester.enterText(find::key("platform-announcement-message"), "  ");
  tester.tap(find::key("platform-announcement-publish"));
  EXPECT_TRUE(waitFor(find::text("Enter a title")));
  EXPECT_TRUE(waitFor(find::text("Enter a message")));
  tester.enterText(find::key("platform-announcement-title"), " Price change ");
  tester.enterText(find::key("platform-announcement-message"), " New fees from January. ");
  tester.tap(find::key("platform-announcement-publish"));
  ASSERT_TRUE(waitFor(find::text("Price change"))) << shownTexts();
  const auto published = sent("POST", "/api/tenants/platform-announcements/");
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(json::parse(published[0].body), (json{{"title", "Price change"}, {"message", "New fees from January."}}));
  EXPECT_TRUE(published[0].header("X-Tenant-Schema").empty());

  tester.tap(find::text("Maintenance"));
  ASSERT_TRUE(waitFor(find::key("platform-announcement-withdraw-1"))) << shownTexts();
  tester.tap(find::key("platform-announcement-withdraw-1"));
  ASSERT_TRUE(waitFor(find::text("Withdraw announcement?"))) << shownTexts();
  tester.tap(find::key("platform-announcement-withdraw-keep"));
  pumpFor(300ms);
  ASSERT_TRUE(settle());
  EXPECT_TRUE(sent("POST", "/api/tenants/platform-announcements/1/withdraw/").empty());

  tester.tap(find::key("platform-announcement-withdraw-1"));
  ASSERT_TRUE(waitFor(find::key("platform-announcement-withdraw-confirm"))) << shownTexts();
  tester.tap(find::key("platform-announcement-withdraw-confirm"));
  ASSERT_TRUE(waitFor(find::text("Withdrawn"))) << shownTexts();
  EXPECT_EQ(sent("POST", "/api/tenants/platform-announcements/1/withdraw/").size(), 1u);
  EXPECT_FALSE(tester.exists(find::key("platform-announcement-withdraw-1")));
}

TEST_F(ConsoleActivityTest, ABusinessReadsTheAnnouncementsWithItsHeadersAndCannotWithdrawThem) {
  keyring.entries["user_data"] = testsupport::storedBusinessSession({}, true, true)["user_data"];  // its owner
  open("/notifications/all/announcements");
  ASSERT_TRUE(waitFor(find::text("Maintenance"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Updates from Tavrin")));
  EXPECT_FALSE(tester.exists(find::key("platform-announcement-new")));
  const auto reads = sent("GET", "/api/tenants/business-announcements/");
  ASSERT_FALSE(reads.empty());
  EXPECT_EQ(reads[0].header("X-Tenant-Schema"), "acme");
  EXPECT_EQ(reads[0].param("offset"), std::optional<std::string>("0"));

  tester.tap(find::text("Maintenance"));
  ASSERT_TRUE(waitFor(find::text("Down on Sunday night."))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("platform-announcement-withdraw-1")));
}

TEST_F(ConsoleActivityTest, TheAuditLogPagesByOffsetOnceForADoublePressAndSearchesFromTheFirstPage) {
  open("/system/platform/audit");
  ASSERT_TRUE(waitFor(find::text("PATCH /api/tenants/1/"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::key("platform-activity-more")));
  // The second press lands while the further page is held.
  holdFurther = true;
  const std::size_t first = sent("GET", "/api/tenants/platform-audit/").size();
  tester.tap(find::key("platform-activity-more"));
  ASSERT_TRUE(pumpUntil([&] { return sent("GET", "/api/tenants/platform-audit/").size() == first + 1; }));
  tester.tap(find::key("platform-activity-more"));
  holdFurther = false;
  ASSERT_TRUE(waitFor(find::text("PATCH /api/tenants/3/"))) << shownTexts();
  ASSERT_TRUE(settle());
  std::size_t further = 0;
  for (const auto& request : sent("GET", "/api/tenants/platform-audit/")) further += request.param("offset") == std::optional<std::string>("2");
  EXPECT_EQ(further, 1u);
  EXPECT_EQ(tester.count(find::text("PATCH /api/tenants/2/")), 1u);
  EXPECT_FALSE(tester.exists(find::key("platform-activity-more")));

  tester.enterText(find::key("platform-audit-search"), "  root ");
  tester.sendKey(ui::keys::enter);
  ASSERT_TRUE(pumpUntil([&] {
    const auto reads = sent("GET", "/api/tenants/platform-audit/");
    return !reads.empty() && reads.back().param("search") == std::optional<std::string>("root");
  }));
  EXPECT_EQ(sent("GET", "/api/tenants/platform-audit/").back().param("offset"), std::optional<std::string>("0"));
  ASSERT_TRUE(waitFor(find::key("platform-activity-more"))) << shownTexts();  // the rows were replaced
  EXPECT_FALSE(tester.exists(find::text("PATCH /api/tenants/3/")));

  // A search started while a further page is on its way wins: that page's late answer is dropped.
  holdFurther = true;
  const std::size_t before = sent("GET", "/api/tenants/platform-audit/").size();
  tester.tap(find::key("platform-activity-more"));
  ASSERT_TRUE(pumpUntil([&] { return sent("GET", "/api/tenants/platform-audit/").size() == before + 1; }));
  tester.enterText(find::key("platform-audit-search"), "ada");
  tester.sendKey(ui::keys::enter);
  ASSERT_TRUE(waitFor(find::text("PATCH /api/tenants/1/"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] {
    const auto reads = sent("GET", "/api/tenants/platform-audit/");
    return reads.back().param("search") == std::optional<std::string>("ada");
  }));
  ASSERT_TRUE(settle(1));  // the search's rows are in; the further page is still held
  holdFurther = false;
  ASSERT_TRUE(settle());  // and now its answer has come
  EXPECT_FALSE(tester.exists(find::text("PATCH /api/tenants/3/"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("platform-activity-more")));
}

// A feed page answered without its list of entries says its read failed, never that there is nothing.
TEST_F(ConsoleActivityTest, AFeedPageWithoutItsListSaysTheReadFailed) {
  {
    std::lock_guard lock(mutex);
    announcements = nullptr;
  }
  open("/system/platform/announcements");
  ASSERT_TRUE(waitFor(find::textContaining("The server returned an invalid response. Please try again."))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("No records found.")));
  {
    std::lock_guard lock(mutex);
    announcements = json::array({{{"id", 1}, {"title", "Maintenance"}, {"message", "Down on Sunday night."},
                                  {"published_at", "2026-12-01T09:05:00Z"}, {"withdrawn_at", nullptr}}});
  }
  tester.tap(find::text("Retry"));
  ASSERT_TRUE(waitFor(find::text("Maintenance"))) << shownTexts();
}

TEST_F(ConsoleActivityTest, InsightsShowTheCountsAndTheNewestRegistrationDayFirst) {
  server.get("/api/tenants/platform-insights/", [](const httplib::Request&, httplib::Response& response) {
    answer(response, 200, {{"businesses", 12}, {"businesses_using_tavrin", "5"},
                           {"registrations", {{{"day", "2026-12-28"}, {"total", 1}}, {{"day", "2026-12-29"}, {"total", 3}}}}});
  });
  open("/system/platform/analytics");
  ASSERT_TRUE(waitFor(find::text("12 businesses"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("0 registered in 30 days")));
  EXPECT_TRUE(tester.exists(find::text("5 used Tavrin in 30 days")));
  EXPECT_LT(tester.rectOf(find::text("2026-12-29")).top(), tester.rectOf(find::text("2026-12-28")).top());
  EXPECT_FALSE(tester.exists(find::text("No activity in this period")));
}

TEST_F(ConsoleActivityTest, ANewMethodNeedsItsCredentialsAndAnUnreadableIdOpensTheNewForm) {
  setenv("TAVRIN_PUBLIC_BASE_URL", "https://pay.example.test/", 1);
  server.post("/api/tenants/platform-payment-methods/", [](const httplib::Request&, httplib::Response& response) {
    answer(response, 201, {{"id", 11}});
  });
  open("/system/platform/payment-methods/abc");
  ASSERT_TRUE(waitFor(find::text("Add a payment method"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("platform-method-provider")));
  EXPECT_FALSE(tester.exists(find::key("platform-method-fee")));
  tester.tap(find::key("platform-method-offered"));
  ASSERT_TRUE(waitFor(find::key("platform-method-fee")));

  tester.tap(find::key("platform-method-callback-copy"));
  ASSERT_TRUE(waitFor(find::text("Callback URL copied."))) << shownTexts();
  EXPECT_EQ(tester.loop().await(ui::Clipboard::text()),
            "https://pay.example.test/api/payments/payments/airtel-money-webhook/");
  unsetenv("TAVRIN_PUBLIC_BASE_URL");

  tester.tap(find::key("platform-method-save"));
  pumpFor(300ms);
  EXPECT_EQ(tester.count(find::text("Required")), 2u) << shownTexts();  // client ID and client secret
  EXPECT_TRUE(sent("POST", "/api/tenants/platform-payment-methods/").empty());
  tester.enterText(find::key("platform-method-client-id"), " cid-9 ");
  tester.enterText(find::key("platform-method-client-secret"), kSecret);
  tester.tap(find::key("platform-method-save"));
  ASSERT_TRUE(waitFor(find::text("Payment method added."))) << shownTexts();
  const auto created = sent("POST", "/api/tenants/platform-payment-methods/");
  ASSERT_EQ(created.size(), 1u);
  const json body = json::parse(created[0].body);
  EXPECT_EQ(body["display_name"], "Airtel Money");
  EXPECT_EQ(body["offered_to_businesses"], true);
  EXPECT_EQ(body["business_fee_percent"], "2.50");
  EXPECT_EQ(body["config"]["client_id"], "cid-9");
  EXPECT_EQ(body["config"]["client_secret"], kSecret);
  // Opened directly, with no page to return to: it leaves for the list.
  EXPECT_TRUE(pumpUntil([&] { return appRouter->location() == "/system/platform/payment-methods"; })) << appRouter->location();
}

// A new method whose answer was lost may have been added: saved again unchanged it goes under the first
// attempt's key, while one edited meanwhile is held back rather than sent under a key of its own.
TEST_F(ConsoleActivityTest, ANewMethodWhoseAnswerIsLostKeepsItsKeyAndAnEditedOneIsHeldBack) {
  int posted = 0;
  server.post("/api/tenants/platform-payment-methods/", [this, &posted](const httplib::Request&, httplib::Response& response) {
    std::lock_guard lock(mutex);
    if (++posted == 1) {
      testsupport::loseAnswer(response);
      return;
    }
    answer(response, 201, {{"id", 11}});
  });
  open("/system/platform/payment-methods/new");
  ASSERT_TRUE(waitFor(find::key("platform-method-client-id"))) << shownTexts();
  tester.enterText(find::key("platform-method-client-id"), "cid-9");
  tester.enterText(find::key("platform-method-client-secret"), kSecret);
  tester.tap(find::key("platform-method-save"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();

  tester.enterText(find::key("platform-method-client-id"), "cid-10");
  tester.tap(find::key("platform-method-save"));
  ASSERT_TRUE(waitFor(find::text("The last one may have been recorded - check the list before saving it again"))) << shownTexts();
  EXPECT_EQ(sent("POST", "/api/tenants/platform-payment-methods/").size(), 1u) << "the edited method was sent";

  tester.enterText(find::key("platform-method-client-id"), "cid-9");
  tester.tap(find::key("platform-method-save"));
  ASSERT_TRUE(waitFor(find::text("Payment method added."))) << shownTexts();
  const auto created = sent("POST", "/api/tenants/platform-payment-methods/");
  ASSERT_EQ(created.size(), 2u);
  EXPECT_FALSE(created[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(created[1].header("X-Idempotency-Key"), created[0].header("X-Idempotency-Key"));
  EXPECT_EQ(json::parse(created[1].body)["config"]["client_id"], "cid-9");
}

TEST_F(ConsoleActivityTest, TypedSecretsGoOnlyInTheBodyAndAnUnknownProviderKeepsOnlyItsStateActions) {
  open("/system/platform/payment-methods");
  ASSERT_TRUE(waitFor(find::text("Mobile money"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Bank Transfer • MWK")));
  EXPECT_EQ(tester.count(find::text("inactive")), 2u);  // method 7 names no state: inactive, as the editor's switch

  // Opened from its card and left with Cancel: the list reads the methods again.
  const auto listReads = [&] { return sent("GET", "/api/tenants/platform-payment-methods/").size(); };
  tester.tap(find::key("platform-method-7"));
  ASSERT_TRUE(waitFor(find::key("platform-method-cancel"))) << shownTexts();
  const std::size_t before = listReads();
  tester.tap(find::key("platform-method-cancel"));
  ASSERT_TRUE(pumpUntil([&] { return listReads() > before && tester.exists(find::key("platform-method-7")); })) << shownTexts();

  testsupport::LogCapture log;
  tester.tap(find::key("platform-method-7"));
  ASSERT_TRUE(waitFor(find::key("platform-method-client-secret"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Enable")));
  EXPECT_FALSE(tester.exists(find::key("platform-method-default")));  // already the default
  tester.enterText(find::key("platform-method-client-secret"), kSecret);
  tester.enterText(find::key("platform-method-pin"), kPin);
  tester.enterText(find::key("platform-method-country"), "mw");
  tester.tap(find::key("platform-method-save"));
  ASSERT_TRUE(pumpUntil([&] { return appRouter->location() == "/system/platform/payment-methods"; })) << appRouter->location();
  const auto saved = sent("PATCH", "/api/tenants/platform-payment-methods/7/");
  ASSERT_EQ(saved.size(), 1u);
  const json body = json::parse(saved[0].body);
  EXPECT_EQ(body["config"], (json{{"currency", "MWK"}, {"client_id", "cid-1"}, {"environment", "production"},
                                  {"country", "MW"}, {"client_secret", kSecret}, {"disbursement_pin", kPin}}));
  EXPECT_EQ(body["is_active"], false);
  EXPECT_EQ(body["supported_currencies"], json::array({"MWK"}));
  pumpFor(300ms);
  const std::string logged = log.stop();
  EXPECT_EQ(logged.find(kSecret), std::string::npos);
  EXPECT_EQ(logged.find(kPin), std::string::npos);
  EXPECT_TRUE(filesHolding(kSecret).empty());
  for (const auto& [key, value] : keyring.entries) EXPECT_EQ(value.find(kSecret), std::string::npos) << key;

  appRouter->go("/system/platform/payment-methods/9");
  ASSERT_TRUE(waitFor(find::key("platform-method-toggle"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Bank deposit")));
  EXPECT_FALSE(tester.exists(find::key("platform-method-save")));
  EXPECT_FALSE(tester.exists(find::key("platform-method-credentials")));
  EXPECT_FALSE(tester.exists(find::key("platform-method-callback")));
  EXPECT_FALSE(tester.exists(find::key("platform-method-offered")));
  ASSERT_TRUE(tester.exists(find::key("platform-method-default"))) << shownTexts();
  tester.tap(find::key("platform-method-toggle"));
  ASSERT_TRUE(waitFor(find::text("Updated."))) << shownTexts();
  EXPECT_EQ(sent("POST", "/api/tenants/platform-payment-methods/9/activate/").size(), 1u);
  EXPECT_TRUE(waitFor(find::text("Disable"))) << shownTexts();
}

}  // namespace console_activity_screen_test
