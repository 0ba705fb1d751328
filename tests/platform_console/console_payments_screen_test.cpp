// The console's business payments and notifications pages inside the console frame, on the headless
// tester over the program's route table and the loopback server: a "Pay" whose answer is lost says so in
// its dialog, the page reloads to what the server did, and pressed again it approves the payout once; "Fee
// and hold" and "Approve" refuse what does not read and say a refusal in their dialog; the notifications page and the frame together ask at most twice a
// minute while shown and never after, mark read up to the first page's `as_of` and have the badge count
// again, and stop refreshing while older pages are shown; a failed feed shows its error only when the
// operator asked for the page, never on a quiet refresh.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

#include "core/config/api_endpoints.hpp"
#include "data/services/api_service.hpp"
#include "console_frame_test.hpp"
#include "support/losing_transport.hpp"
#include "support/typed_amounts.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using namespace std::chrono_literals;

class ConsolePaymentsScreenTest : public ConsoleFrameTest {
 protected:
  ConsolePaymentsScreenTest() {
    signIn(true);
    server.get("/api/tenants/platform-notifications/", [this](const httplib::Request& req, httplib::Response& res) {
      if (feedFails) return answer(res, 503, {{"detail", "Feed is down"}});
      if (feedHoldsNoList) return answer(res, 200, {{"unread_count", 7}, {"as_of", "2026-12-31T04:00:00Z"}, {"results", nullptr}});
      std::lock_guard guard(lock);
      const bool older = req.has_param("offset") && req.get_param_value("offset") == "2";
      const bool read = !marks.empty();
      json page = older ? json{{"results", {notification(2, "Stock import finished", false, nullptr),
                                            notification(3, "Payout sent", false, 8)}},
                               {"as_of", "2026-12-31T05:59:00Z"}, {"next_offset", nullptr}}
                        : json{{"results", {notification(1, "New business registered", !read, 5),
                                            notification(2, "Stock import finished", false, nullptr)}},
                               {"as_of", "2026-12-31T04:00:00Z"}, {"next_offset", 2}};
      page["unread_count"] = read ? 0 : 7;
      answer(res, 200, page);
    });
    server.post("/api/tenants/platform-notifications/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard guard(lock);
      marks.push_back(json::parse(req.body, nullptr, false));
      answer(res, 200, {{"detail", "ok"}});
    });
    server.get("/api/tenants/merchant-summary/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"can_disburse", true}, {"wallet", {{"balance", 90000}, {"currency", "MWK"}}}});
    });
    server.get("/api/tenants/merchant-accounts/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"results", {{{"id", 5}, {"tenant_name", "Acme Ltd"}, {"status", "requested"},
                                      {"status_label", "Requested"}, {"fee_percent", "2.5"}, {"hold_days", 1}}}},
                        {"next", nullptr}});
    });
    server.get("/api/tenants/merchant-collections/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"results", json::array()}, {"next", nullptr}});
    });
    // The payout turns "processing" once approved; an approval is made once per key.
    server.get("/api/tenants/merchant-payouts/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard guard(lock);
      const bool approved = !approvals.empty();
      answer(res, 200, {{"results", {{{"id", 12}, {"tenant_name", "Acme Ltd"}, {"amount", "2500"}, {"currency", "MWK"},
                                      {"status", approved ? "processing" : "requested"},
                                      {"status_label", approved ? "Processing" : "Requested"},
                                      {"destination_msisdn", "0991000111"}, {"destination_name", "Acme"}}}},
                        {"next", nullptr}});
    });
    server.post("/api/tenants/merchant-payouts/12/approve/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard guard(lock);
      if (payoutConflicts > 0) {
        // Another operator approved it just before: this approval is refused as a conflict.
        --payoutConflicts;
        approvals.try_emplace("another operator's", json::object());
        return answer(res, 409, {{"detail", "This payout was already approved."}});
      }
      approvals.try_emplace(req.get_header_value("X-Idempotency-Key"), json::parse(req.body, nullptr, false));
      answer(res, 200, {{"detail", "Sent"}});
    });
    server.post("/api/tenants/merchant-accounts/5/approve/", [this](const httplib::Request&, httplib::Response& res) {
      if (approveRefusals > 0) {
        --approveRefusals;
        return answer(res, 400, {{"detail", "The business has not signed the merchant terms."}});
      }
      answer(res, 200, {{"detail", "ok"}});
    });
    server.patch("/api/tenants/merchant-accounts/5/", [this](const httplib::Request&, httplib::Response& res) {
      if (accountRefusals > 0) {
        --accountRefusals;
        return answer(res, 400, {{"detail", "Fees above 2.5% need a second operator."}});
      }
      answer(res, 200, {{"id", 5}});
    });
    server.get("/api/tenants/5/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"id", 5}, {"name", "acme"}, {"business_name", "Acme Ltd"}, {"schema_name", "acme"}});
    });
    losing = std::make_shared<testsupport::LosingTransport>(transport);
    ApiService::reset(losing);
    ApiEndpoints::setBaseUrl(server.url());
  }
  ~ConsolePaymentsScreenTest() override { endScreen(); }

  static json notification(int id, const std::string& title, bool unread, json tenant) {
    return {{"id", id}, {"kind", id == 1 ? "registration" : "payout"}, {"title", title}, {"business", "Acme Ltd"},
            {"detail", ""}, {"occurred_at", "2026-12-31T03:00:00Z"}, {"tenant_id", tenant}, {"unread", unread}};
  }
  void type(const std::string& key, const std::string& text) {
    tester.enterText(find::type<ui::EditableText>().inside(find::key(key)), text);
  }
  std::size_t feedReads() {
    std::size_t reads = 0;
    for (const auto& request : server.requestsTo("/api/tenants/platform-notifications/")) reads += request.method == "GET";
    return reads;
  }
  std::vector<testsupport::RecordedRequest> writesTo(const std::string& path) {
    std::vector<testsupport::RecordedRequest> writes;
    for (const auto& request : server.requestsTo(path)) {
      if (request.method != "GET") writes.push_back(request);
    }
    return writes;
  }

  std::atomic<bool> feedFails{false};
  // The feed answers 200 with its count but no list of notifications.
  std::atomic<bool> feedHoldsNoList{false};
  std::atomic<int> accountRefusals{0};  // the next fee and hold changes answered with a 400
  std::atomic<int> approveRefusals{0};  // the next account approvals answered with a 400
  int payoutConflicts = 0;              // the next payout approvals refused as a conflict (under `lock`)
  std::mutex lock;
  std::vector<json> marks;
  std::map<std::string, json> approvals;
  std::shared_ptr<testsupport::LosingTransport> losing;
};

TEST_F(ConsolePaymentsScreenTest, APayPressedTwiceWhoseAnswerIsLostApprovesOnceAndReloads) {
  open("/system/platform/merchant-payments");
  ASSERT_TRUE(waitFor(find::key("merchant-payout-pay-12"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("MWK 90,000")));
  EXPECT_TRUE(tester.exists(find::text("Businesses (1 new)")));

  tester.doubleTap(find::key("merchant-payout-pay-12"));
  ASSERT_TRUE(waitFor(find::key("merchant-pay-confirm"))) << shownTexts();
  pumpFor(200ms);
  EXPECT_EQ(tester.count(find::key("merchant-pay-confirm")), 1u);
  EXPECT_TRUE(tester.exists(find::text("Pay MWK 2,500 to Acme Ltd")));
  EXPECT_TRUE(tester.exists(find::text("To 0991000111 Acme")));
  EXPECT_TRUE(tester.exists(find::text("Send")));
  EXPECT_FALSE(tester.exists(find::key("merchant-pay-reference")));

  // Sent with the dialog open: the approval reaches the server and its answer is lost; the dialog says so
  // inside itself and the page reads its rows again behind it.
  losing->losesNext = 1;
  tester.tap(find::key("merchant-pay-confirm"));
  ASSERT_TRUE(waitFor(find::key("merchant-pay-failure"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("It may have been recorded - check the list before trying again").inside(find::key("merchant-pay-failure"))));
  ASSERT_TRUE(waitFor(find::key("merchant-payout-check-12"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("merchant-payout-pay-12")));
  EXPECT_FALSE(tester.exists(find::text("Sent to Airtel Money")));

  // Pressed again, it goes under the same key: the payout is approved once.
  tester.tap(find::key("merchant-pay-confirm"));
  ASSERT_TRUE(waitFor(find::text("Sent to Airtel Money"))) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return !tester.exists(find::key("merchant-pay-confirm")); }));
  const auto sent = writesTo("/api/tenants/merchant-payouts/12/approve/");
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& request : sent) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(json::parse(request.body), (json{{"method", "airtel_money"}, {"reference", ""}}));
    EXPECT_FALSE(request.header("X-Idempotency-Key").empty());
    EXPECT_EQ(request.header("X-Tenant-Schema"), "");
  }
  EXPECT_EQ(sent[0].header("X-Idempotency-Key"), sent[1].header("X-Idempotency-Key"));
  std::lock_guard guard(lock);
  EXPECT_EQ(approvals.size(), 1u);
}

// A payout approved by another operator meanwhile: the refusal inside the dialog, and the rows read again
// behind it, so the payout shows as the server holds it and is no longer offered for payment.
TEST_F(ConsolePaymentsScreenTest, APayRefusedAsAConflictReadsTheRowsAgain) {
  open("/system/platform/merchant-payments");
  ASSERT_TRUE(waitFor(find::key("merchant-payout-pay-12"))) << shownTexts();
  {
    std::lock_guard guard(lock);
    payoutConflicts = 1;
  }
  tester.tap(find::key("merchant-payout-pay-12"));
  ASSERT_TRUE(waitFor(find::key("merchant-pay-confirm"))) << shownTexts();
  tester.tap(find::key("merchant-pay-confirm"));
  ASSERT_TRUE(waitFor(find::key("merchant-pay-failure"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining("This payout was already approved.").inside(find::key("merchant-pay-failure"))))
      << shownTexts();
  EXPECT_TRUE(waitFor(find::key("merchant-payout-check-12"))) << "the rows were not read again\n" << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("merchant-payout-pay-12")));
  EXPECT_EQ(writesTo("/api/tenants/merchant-payouts/12/approve/").size(), 1u);
}

// A business's fee reads with the decimal separator configured.
TEST_F(ConsolePaymentsScreenTest, TheFeeIsWrittenWithTheConfiguredDecimalSeparator) {
  const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
  open("/system/platform/merchant-payments");
  ASSERT_TRUE(waitFor(find::text("Businesses (1 new)"))) << shownTexts();
  tester.tap(find::text("Businesses (1 new)"));
  ASSERT_TRUE(waitFor(find::key("merchant-account-fee-5"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Fee 2,5%  ·  Hold 1 day(s)"))) << shownTexts();
}

TEST_F(ConsolePaymentsScreenTest, FeeAndHoldAndApproveRefuseWhatDoesNotReadAndSayARefusalInTheirDialog) {
  open("/system/platform/merchant-payments");
  ASSERT_TRUE(waitFor(find::text("Businesses (1 new)"))) << shownTexts();
  tester.tap(find::text("Businesses (1 new)"));
  ASSERT_TRUE(waitFor(find::key("merchant-account-fee-5"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Fee 2.5%  ·  Hold 1 day(s)")));

  tester.tap(find::key("merchant-account-fee-5"));
  ASSERT_TRUE(waitFor(find::key("merchant-fee-save"))) << shownTexts();
  type("merchant-hold-field", "abc");
  tester.tap(find::key("merchant-fee-save"));
  ASSERT_TRUE(waitFor(find::text("Enter the days as a whole number."))) << shownTexts();
  type("merchant-fee-field", "150");
  type("merchant-hold-field", "3");
  tester.tap(find::key("merchant-fee-save"));
  ASSERT_TRUE(waitFor(find::text("Enter a fee from 0 to 100."))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Enter the days as a whole number.")));
  pumpFor(200ms);
  EXPECT_TRUE(writesTo("/api/tenants/merchant-accounts/5/").empty());
  // Sent with the dialog open: refused, the dialog says why and keeps what was typed; saved again, it closes.
  accountRefusals = 1;
  type("merchant-fee-field", " 2.75 ");
  tester.tap(find::key("merchant-fee-save"));
  ASSERT_TRUE(waitFor(find::key("merchant-fee-failure"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining("Fees above 2.5% need a second operator.").inside(find::key("merchant-fee-failure"))))
      << shownTexts();
  EXPECT_EQ(typedIn("merchant-fee-field"), " 2.75 ");
  EXPECT_EQ(typedIn("merchant-hold-field"), "3");
  tester.tap(find::key("merchant-fee-save"));
  ASSERT_TRUE(waitFor(find::text("Saved"))) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return !tester.exists(find::key("merchant-fee-save")); }));
  const auto saved = writesTo("/api/tenants/merchant-accounts/5/");
  ASSERT_EQ(saved.size(), 2u);
  for (const auto& request : saved) {
    EXPECT_EQ(request.method, "PATCH");
    EXPECT_EQ(json::parse(request.body), (json{{"fee_percent", "2.75"}, {"hold_days", 3}}));
  }

  ASSERT_TRUE(waitFor(find::key("merchant-account-approve-5"))) << shownTexts();
  tester.tap(find::key("merchant-account-approve-5"));
  ASSERT_TRUE(waitFor(find::text("Approve Acme Ltd"))) << shownTexts();
  type("merchant-ask-field", "101");
  tester.tap(find::key("merchant-ask-continue"));
  ASSERT_TRUE(waitFor(find::text("Enter a fee from 0 to 100."))) << shownTexts();
  approveRefusals = 1;
  type("merchant-ask-field", "3");
  tester.tap(find::key("merchant-ask-continue"));
  ASSERT_TRUE(waitFor(find::key("merchant-ask-failure"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining("The business has not signed the merchant terms.").inside(find::key("merchant-ask-failure"))))
      << shownTexts();
  EXPECT_EQ(typedIn("merchant-ask-field"), "3");
  tester.tap(find::key("merchant-ask-continue"));
  ASSERT_TRUE(waitFor(find::text("Approved - the business can take Airtel Money payments"))) << shownTexts();
  const auto approved = writesTo("/api/tenants/merchant-accounts/5/approve/");
  ASSERT_EQ(approved.size(), 2u);
  for (const auto& request : approved) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(json::parse(request.body), (json{{"fee_percent", "3"}}));
    EXPECT_FALSE(request.header("X-Idempotency-Key").empty());
  }
}

TEST_F(ConsolePaymentsScreenTest, NotificationsRefreshWithTheFrameAtMostTwiceAMinuteAndMarkReadUpToTheFirstPage) {
  open("/system/platform/notifications");
  ASSERT_TRUE(waitFor(find::text("New business registered"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("7"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::tooltip("Unread")));
  ASSERT_TRUE(tester.exists(find::text("Mark all as read")));
  pumpFor(300ms);

  // Ten minutes with the frame and the page shown: each minute the frame's count and the page's first
  // page, nothing more.
  for (int minute = 1; minute <= 10; ++minute) {
    const std::size_t before = feedReads();
    tester.pump(60s);
    ASSERT_TRUE(pumpUntil([&] { return feedReads() >= before + 2; })) << minute;
    pumpFor(300ms);
    EXPECT_EQ(feedReads(), before + 2) << minute;
  }

  // Marked read up to the first page's moment; then the badge counts again and the page reloads. A press
  // while a quiet refresh runs is dropped, so the last refresh's answer lands first.
  ASSERT_TRUE(pumpUntil([&] { return transport->transfersInFlight() == 0; }));
  pumpFor(100ms);
  tester.tap(find::text("Mark all as read"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("7")); })) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Mark all as read")); })) << shownTexts();
  EXPECT_FALSE(tester.exists(find::tooltip("Unread")));
  {
    std::lock_guard guard(lock);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0], (json{{"as_of", "2026-12-31T04:00:00Z"}}));
  }

  // An older page adds what is new and ends the paging; from then on only the frame asks each minute.
  tester.tap(find::text("Load older notifications"));
  ASSERT_TRUE(waitFor(find::text("Payout sent"))) << shownTexts();
  EXPECT_EQ(tester.count(find::text("Stock import finished")), 1u);
  EXPECT_FALSE(tester.exists(find::text("Load older notifications")));
  EXPECT_EQ(server.requestsTo("/api/tenants/platform-notifications/").back().param("offset"), "2");
  pumpFor(300ms);
  const std::size_t paged = feedReads();
  tester.pump(60s);
  ASSERT_TRUE(pumpUntil([&] { return feedReads() >= paged + 1; }));
  pumpFor(500ms);
  EXPECT_EQ(feedReads(), paged + 1);

  // A row naming its business leads to it; one that names none does nothing.
  tester.tap(find::text("Stock import finished"));
  pumpFor(200ms);
  EXPECT_EQ(appRouter->location(), "/system/platform/notifications");
  tester.tap(find::text("New business registered"));
  ASSERT_TRUE(pumpUntil([&] { return appRouter->location() == "/system/platform/tenants/5"; })) << appRouter->location();

  // Out of the console nothing asks any more.
  appRouter->go("/auth/login");
  pumpFor(500ms);
  const std::size_t closed = feedReads();
  for (int minute = 0; minute < 3; ++minute) tester.pump(60s);
  pumpFor(500ms);
  EXPECT_EQ(feedReads(), closed);
}

TEST_F(ConsolePaymentsScreenTest, AFailedFeedShowsItsErrorOnlyWhenAskedForAndKeepsTheRowsShown) {
  feedFails = true;
  open("/system/platform/notifications");
  ASSERT_TRUE(waitFor(find::textContaining("Feed is down"))) << shownTexts();
  feedFails = false;
  tester.tap(find::text("Retry"));
  ASSERT_TRUE(waitFor(find::text("New business registered"))) << shownTexts();
  pumpFor(5s);  // the snack bars of the first load are gone

  // The minute's quiet refresh fails without a word; the rows stay.
  feedFails = true;
  const std::size_t before = feedReads();
  tester.pump(60s);
  ASSERT_TRUE(pumpUntil([&] { return feedReads() >= before + 2; }));
  pumpFor(500ms);
  ASSERT_TRUE(settle());  // the quiet refreshes have ended: "Load older" is taken
  EXPECT_FALSE(tester.exists(find::textContaining("Feed is down"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("New business registered")));

  // Asked for, the failure is told in a snack bar over the rows.
  tester.tap(find::text("Load older notifications"));
  ASSERT_TRUE(waitFor(find::textContaining("Feed is down"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("New business registered")));
  EXPECT_TRUE(tester.exists(find::text("Load older notifications")));
}

TEST_F(ConsolePaymentsScreenTest, AFeedAnsweredWithoutItsListSaysTheReadFailedRatherThanNone) {
  feedHoldsNoList = true;
  open("/system/platform/notifications");
  ASSERT_TRUE(waitFor(find::textContaining("The server returned an invalid response. Please try again."))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("No platform notifications yet.")));
  feedHoldsNoList = false;
  tester.tap(find::text("Retry"));
  ASSERT_TRUE(waitFor(find::text("New business registered"))) << shownTexts();
}

}  // namespace
