// The expenses screen on the headless tester against the loopback server: a transition refused for its
// budget asks for a reason (an empty one sends nothing) and is sent again with the override, the dialog open
// until the outcome is known; a step's comment is sent from its open dialog, kept through a refusal, a 5xx and
// a lost answer; a reimbursement whose answer was lost is found on the claim read again; a second press while a transition runs is ignored; a correction from the detail page records the new expense in
// the old one's place and the page then shows the old one voided; the claim form's key stays across retries;
// a list answered with a proxy's html page shows its error and retry, not the empty list.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config/api_endpoints.hpp"
#include "screens/expenses/expenses_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/losing_transport.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

json submitted() {
  return {{"id", 7},
          {"expense_number", "EXP-7"},
          {"description", "Generator repair"},
          {"category", 5},
          {"category_name", "Fuel"},
          {"expense_date", "2026-03-15"},
          {"amount", 120000},
          {"total_amount", 120000},
          {"status", "submitted"},
          {"status_display", "Submitted"},
          {"workflow_actions", json::array({{{"name", "Approve"}, {"to_state", "approved"}},
                                            {{"name", "Reject"}, {"to_state", "rejected"}, {"requires_comment", true}}})}};
}

json approved() {
  return {{"id", 8},
          {"expense_number", "EXP-8"},
          {"description", "Diesel"},
          {"category", 5},
          {"category_name", "Fuel"},
          {"expense_date", "2026-03-15"},
          {"amount", 100},
          {"total_amount", 100},
          {"account", 61},
          {"paid_from_account", 11},
          {"status", "approved"},
          {"status_display", "Approved"},
          {"custom_fields", json::object()}};
}

class ExpensesScreenTest : public LoopbackScreenTest {
 protected:
  // `garbledLists`: a proxy answers the expense list with its own html page until the test clears it.
  explicit ExpensesScreenTest(bool garbledLists = false)
      : LoopbackScreenTest({"view_expense", "approve_expense"}), garbledLists_(garbledLists) {
    server.get("/api/expenses/expenses/dashboard/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"month_gross_amount", 120100}, {"month_count", 2}, {"by_status", json::array()},
                        {"by_category", json::array()}, {"by_month", json::array()}});
    });
    server.get("/api/expenses/expenses/", [this](const httplib::Request&, httplib::Response& res) {
      if (garbledLists_) {
        return res.set_content("<html><body>Bad gateway</body></html>", "text/html");
      }
      answer(res, 200, {{"count", 2}, {"next", nullptr}, {"results", json::array({submitted(), approved()})}});
    });
    server.get("/api/expenses/expenses/8/", [this](const httplib::Request&, httplib::Response& res) {
      json now = approved();
      if (corrected_) {
        now["status"] = "cancelled";
        now["status_display"] = "Cancelled";
        now["custom_fields"] = {{"void_reason", "Wrong amount"}, {"replaced_by", "EXP-77"}};
      }
      answer(res, 200, now);
    });
    server.post("/api/expenses/expenses/7/transition/", [this](const httplib::Request& req, httplib::Response& res) {
      const json body = json::parse(req.body, nullptr, false);
      if (holdTransition_) std::this_thread::sleep_for(std::chrono::milliseconds(400));
      if (conflictTransition_) return answer(res, 409, {{"detail", "This expense was changed by someone else."}});
      if (const int status = wordsOnlyStatus_; status != 0 && !body.contains("override_budget")) {
        return answer(res, status, {{"detail", "Over budget: the Fuel budget has 50 left for March."}});
      }
      if (body.is_object() && body.value("transition_name", "") == "Reject") {
        const int status = rejectAnswers_.empty() ? 200 : rejectAnswers_.front();
        if (!rejectAnswers_.empty()) rejectAnswers_.erase(rejectAnswers_.begin());
        if (status == 400) return answer(res, 400, {{"detail", "Say what is wrong with the receipt."}});
        if (status != 200) return answer(res, status, {{"detail", "Service unavailable"}});
        json done = submitted();
        done["status"] = "rejected";
        return answer(res, 200, done);
      }
      if (!body.is_object() || !body.contains("override_budget")) {
        return answer(res, 400, {{"detail", "The Fuel budget has 50 left for March."}, {"code", "over_budget"}});
      }
      json done = submitted();
      done["status"] = "approved";
      answer(res, 200, done);
    });
    server.post("/api/expenses/expenses/", [this](const httplib::Request& req, httplib::Response& res) {
      json saved = json::parse(req.body);
      saved["id"] = 77;
      saved["expense_number"] = "EXP-77";
      corrected_ = true;
      answer(res, 201, saved);
    });
    server.get("/api/expenses/claims/", [this](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"results", json::array({{{"id", 3}, {"claim_number", "CLM-3"}, {"title", "Site visit taxi"},
                                                  {"amount", 4500}, {"status", claimStatus()},
                                                  {"workflow_actions", json::array({{{"name", "Reimburse"},
                                                                                     {"to_state", "reimbursed"},
                                                                                     {"requires_comment", true}}})}}})}});
    });
    server.post("/api/expenses/claims/3/transition/", [this](const httplib::Request&, httplib::Response& res) {
      if (claimStepFailures_ > 0) {
        --claimStepFailures_;
        return answer(res, 503, {{"detail", "Service unavailable"}});
      }
      {
        std::lock_guard guard(claimLock_);
        claimStatus_ = "reimbursed";
      }
      answer(res, 200, {{"id", 3}, {"claim_number", "CLM-3"}, {"title", "Site visit taxi"}, {"status", "reimbursed"}});
    });
    server.post("/api/expenses/claims/", [this](const httplib::Request&, httplib::Response& res) {
      if (claimRefusals_ > 0) {
        --claimRefusals_;
        return answer(res, 400, {{"detail", "Try again shortly."}});
      }
      answer(res, 201, {{"id", 3}, {"claim_number", "CLM-3"}, {"title", "Taxi"}});
    });
    auto categories = [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 5}, {"name", "Fuel"}, {"code", "FUEL"}, {"account", 61}}}));
    };
    server.get("/api/expenses/categories/", categories);
    server.get("/api/expenses/categories/active/", categories);
    server.get("/api/accounting/accounts/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200,
             json::array({{{"id", 61}, {"code", "6100"}, {"name", "Fuel costs"}, {"account_type", "expense"}},
                          {{"id", 11}, {"code", "1100"}, {"name", "Airtel Money"}, {"account_type", "asset"},
                           {"is_bank_account", true}}}));
    });
    server.get("/api/tenant-config/tax-rates/active/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array());
    });
    server.get("/api/purchases/suppliers/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array());
    });
    server.get("/api/accounting/budget-check/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"budgeted", false}});
    });
    losing = std::make_shared<testsupport::LosingTransport>(transport);
    ApiService::reset(losing);
    ApiEndpoints::setBaseUrl(server.url());
    startRouter({{.path = "/expenses", .builder = [](const router::RouteState&) -> ui::Node {
                    return ui::view<ExpensesScreen>();
                  }}},
                "/expenses");
  }
  ~ExpensesScreenTest() override { endScreen(); }

  std::vector<testsupport::RecordedRequest> writesTo(const std::string& path) {
    std::vector<testsupport::RecordedRequest> writes;
    for (const auto& request : server.requestsTo(path)) {
      if (request.method == "POST") writes.push_back(request);
    }
    return writes;
  }
  void approveFromTheMenu() {
    ASSERT_TRUE(waitFor(find::key("expense-menu-7")));
    tester.tap(find::key("expense-menu-7").first());
    ASSERT_TRUE(waitFor(find::text("Approve")));
    tester.tap(find::text("Approve").last());
  }
  void rejectFromTheMenu() {
    ASSERT_TRUE(waitFor(find::key("expense-menu-7")));
    tester.tap(find::key("expense-menu-7").first());
    ASSERT_TRUE(waitFor(find::text("Reject")));
    tester.tap(find::text("Reject").last());
  }
  // Claim 3's reimbursement, its comment given, asking where the money comes from.
  void askReimbursement() {
    ASSERT_TRUE(waitFor(find::key("claim-menu-3"))) << shownTexts();
    tester.tap(find::key("claim-menu-3").first());
    ASSERT_TRUE(waitFor(find::text("Reimburse")));
    tester.tap(find::text("Reimburse").last());
    ASSERT_TRUE(waitFor(find::text("Reimburse CLM-3")));
    tester.enterText(find::key("ask-text-field").first(), "Paid at the desk");
    tester.tap(find::key("ask-text-confirm"));
    ASSERT_TRUE(waitFor(find::text("Reimburse from")));
  }
  std::string typed() { return tester.one(find::key("ask-text-field")).node().as<ui::TextField>().controller->text(); }
  bool saysInside(const std::string& text) {
    return waitFor(find::text(text).inside(find::key("ask-text-failure")));
  }

  std::atomic<bool> garbledLists_{false};
  std::atomic<bool> corrected_{false};
  std::atomic<bool> holdTransition_{false};
  std::atomic<bool> conflictTransition_{false};
  std::atomic<int> wordsOnlyStatus_{0};
  std::atomic<int> claimRefusals_{0};
  std::atomic<int> claimStepFailures_{0};
  std::mutex claimLock_;
  std::string claimStatus_ = "approved";  // claim 3's, as a recorded step leaves it (under `claimLock_`)
  std::string claimStatus() {
    std::lock_guard guard(claimLock_);
    return claimStatus_;
  }
  std::vector<int> rejectAnswers_;  // the statuses of the next rejections, in order; set before they are sent
  std::shared_ptr<testsupport::LosingTransport> losing;
};

class ExpensesScreenBehindAProxyTest : public ExpensesScreenTest {
 protected:
  ExpensesScreenBehindAProxyTest() : ExpensesScreenTest(true) {}
};

// A list read answered 200 with a proxy's page is no list: the page says so and offers its retry, never "No
// expenses" (which would invite recording again what the server holds).
TEST_F(ExpensesScreenBehindAProxyTest, AListAnsweredWithAPageOfHtmlShowsTheErrorAndItsRetry) {
  ASSERT_TRUE(waitFor(find::key("recent-error")));
  EXPECT_TRUE(tester.exists(
      find::text("The server returned an invalid response. Please try again.").inside(find::key("recent-error"))));
  EXPECT_FALSE(tester.exists(find::key("expenses-empty")));
  garbledLists_ = false;
  tester.tap(find::text("Retry").inside(find::key("recent-error")));
  ASSERT_TRUE(waitFor(find::text("Generator repair")));
  EXPECT_FALSE(tester.exists(find::key("recent-error")));
}

TEST_F(ExpensesScreenTest, ABudgetRefusalAsksForAReasonAndSendsItWithTheOverride) {
  ASSERT_TRUE(waitFor(find::text("Generator repair")));
  approveFromTheMenu();
  ASSERT_TRUE(waitFor(find::text("Over budget")));
  EXPECT_TRUE(tester.exists(find::textContaining("The Fuel budget has 50 left for March.")));
  ASSERT_EQ(writesTo("/api/expenses/expenses/7/transition/").size(), 1u);
  EXPECT_EQ(json::parse(writesTo("/api/expenses/expenses/7/transition/")[0].body), (json{{"transition_name", "Approve"}}));

  // No reason: nothing more is sent, and the dialog stays for one.
  tester.enterText(find::key("ask-text-field").first(), "   ");
  tester.tap(find::text("Approve over budget"));
  ASSERT_TRUE(waitFor(find::text("A reason is needed.")));
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ(writesTo("/api/expenses/expenses/7/transition/").size(), 1u);

  tester.enterText(find::key("ask-text-field").first(), " Urgent repair ");
  tester.tap(find::text("Approve over budget"));
  ASSERT_TRUE(waitFor(find::text("EXP-7 updated")));
  EXPECT_FALSE(tester.exists(find::text("Over budget")));
  const auto sent = writesTo("/api/expenses/expenses/7/transition/");
  ASSERT_EQ(sent.size(), 2u);
  const json body = json::parse(sent[1].body);
  EXPECT_EQ(body["transition_name"], "Approve");
  EXPECT_EQ(body["override_budget"], true);
  EXPECT_EQ(body["override_reason"], "Urgent repair");
  EXPECT_FALSE(sent[1].header("X-Idempotency-Key").empty());
}

// Without a code, the server's refusal (a 4xx) is told by its words; a server error with the same words
// is no budget refusal and asks for no reason.
TEST_F(ExpensesScreenTest, ARefusalInWordsAsksForAReasonAndAServerErrorDoesNot) {
  ASSERT_TRUE(waitFor(find::text("Generator repair")));
  wordsOnlyStatus_ = 500;
  approveFromTheMenu();
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Approve over budget")));
  ASSERT_TRUE(settle());

  wordsOnlyStatus_ = 422;
  approveFromTheMenu();
  ASSERT_TRUE(waitFor(find::text("Approve over budget"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining("Over budget: the Fuel budget has 50 left for March.")));
  tester.enterText(find::key("ask-text-field").first(), "Urgent repair");
  tester.tap(find::text("Approve over budget"));
  ASSERT_TRUE(waitFor(find::text("EXP-7 updated")));
  const auto sent = writesTo("/api/expenses/expenses/7/transition/");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(json::parse(sent[2].body)["override_reason"], "Urgent repair");
}

// An approval over budget whose answer was lost: its dialog says so and keeps the reason while the list is
// read again; sent again it goes under the key of the first and the server approves once; a changed reason
// is a new decision. Escape from the reason sends nothing.
TEST_F(ExpensesScreenTest, AnApprovalWhoseAnswerWasLostIsSentAgainUnderItsKey) {
  ASSERT_TRUE(waitFor(find::text("Generator repair")));
  approveFromTheMenu();
  ASSERT_TRUE(waitFor(find::text("Over budget")));
  tester.enterText(find::key("ask-text-field").first(), "Urgent");
  tester.sendKey(ui::keys::escape);
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Over budget")); }));
  pumpFor(std::chrono::milliseconds(200));
  ASSERT_EQ(writesTo("/api/expenses/expenses/7/transition/").size(), 1u) << "Escape sent the reason";

  ASSERT_TRUE(settle());
  const std::size_t reads = server.requestsTo("/api/expenses/expenses/").size();
  approveFromTheMenu();
  ASSERT_TRUE(waitFor(find::text("Over budget")));
  tester.enterText(find::key("ask-text-field").first(), "Urgent repair");
  losing->losesNext = 1;
  tester.tap(find::text("Approve over budget"));
  ASSERT_TRUE(saysInside("It may have been recorded - check the list before trying again")) << shownTexts();
  EXPECT_EQ(typed(), "Urgent repair") << "the reason went with the lost answer";
  ASSERT_TRUE(settle());
  EXPECT_GT(server.requestsTo("/api/expenses/expenses/").size(), reads) << "the list was not read again";

  tester.tap(find::text("Approve over budget"));
  ASSERT_TRUE(waitFor(find::text("EXP-7 updated"))) << shownTexts();
  const auto sent = writesTo("/api/expenses/expenses/7/transition/");
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].header("X-Idempotency-Key"), sent[1].header("X-Idempotency-Key")) << "the refused step, pressed again";
  EXPECT_EQ(sent[2].header("X-Idempotency-Key"), sent[3].header("X-Idempotency-Key")) << "the lost approval, sent again";
  EXPECT_NE(sent[1].header("X-Idempotency-Key"), sent[2].header("X-Idempotency-Key"));
  EXPECT_EQ(json::parse(sent[3].body)["override_reason"], "Urgent repair");

  // The same step with another reason is another decision.
  approveFromTheMenu();
  ASSERT_TRUE(waitFor(find::text("Over budget")));
  tester.enterText(find::key("ask-text-field").first(), "Urgent repair, the generator is down");
  tester.tap(find::text("Approve over budget"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Over budget")); }));
  ASSERT_TRUE(settle());
  const auto again = writesTo("/api/expenses/expenses/7/transition/");
  ASSERT_EQ(again.size(), 6u);
  EXPECT_NE(again[5].header("X-Idempotency-Key"), sent[3].header("X-Idempotency-Key")) << "a changed reason went under the old key";
}

// A step that asks for a comment sends it with its dialog open: a refusal says the server's reason inside it,
// a 5xx and a lost answer the house text, each keeping the comment; the same comment sent again goes under
// its key, a changed one under a new key.
TEST_F(ExpensesScreenTest, AStepCommentStaysInItsDialogUntilTheOutcomeIsKnown) {
  rejectAnswers_ = {400, 503, 200};
  const std::string path = "/api/expenses/expenses/7/transition/";
  ASSERT_TRUE(waitFor(find::text("Generator repair")));
  rejectFromTheMenu();
  ASSERT_TRUE(waitFor(find::text("Reject EXP-7")));
  tester.tap(find::key("ask-text-confirm"));  // nothing typed: nothing sent
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(writesTo(path).empty());

  tester.enterText(find::key("ask-text-field").first(), "Blurred");
  tester.tap(find::key("ask-text-confirm"));
  ASSERT_TRUE(saysInside("Say what is wrong with the receipt.")) << shownTexts();
  EXPECT_EQ(typed(), "Blurred");

  tester.enterText(find::key("ask-text-field").first(), "The receipt is for another date");
  tester.tap(find::key("ask-text-confirm"));
  ASSERT_TRUE(saysInside("It may have been recorded - check the list before trying again")) << shownTexts();
  EXPECT_EQ(typed(), "The receipt is for another date") << "the comment went with the 5xx";

  losing->losesNext = 1;
  tester.tap(find::key("ask-text-confirm"));
  ASSERT_TRUE(waitFor(find::text("Reject EXP-7")));
  ASSERT_TRUE(settle());
  ASSERT_EQ(writesTo(path).size(), 3u);
  EXPECT_TRUE(tester.exists(find::text("It may have been recorded - check the list before trying again").inside(find::key("ask-text-failure"))));
  EXPECT_EQ(typed(), "The receipt is for another date") << "the comment went with the lost answer";

  tester.tap(find::key("ask-text-confirm"));
  ASSERT_TRUE(waitFor(find::text("EXP-7 updated"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Reject EXP-7")));
  const auto sent = writesTo(path);
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(json::parse(sent[0].body), (json{{"transition_name", "Reject"}, {"comment", "Blurred"}}));
  EXPECT_EQ(json::parse(sent[3].body)["comment"], "The receipt is for another date");
  EXPECT_NE(sent[0].header("X-Idempotency-Key"), sent[1].header("X-Idempotency-Key")) << "a changed comment went under the old key";
  EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[2].header("X-Idempotency-Key"));
  EXPECT_EQ(sent[2].header("X-Idempotency-Key"), sent[3].header("X-Idempotency-Key"));
}

// An approval refused because the expense moved on elsewhere (a 409): the refusal's text, and the expenses
// read again so the list offers what the server now allows.
TEST_F(ExpensesScreenTest, AnApprovalRefusedAsAConflictReadsTheExpensesAgain) {
  conflictTransition_ = true;
  ASSERT_TRUE(waitFor(find::text("Generator repair")));
  ASSERT_TRUE(settle());
  const std::size_t reads = server.requestsTo("/api/expenses/expenses/").size();
  approveFromTheMenu();
  ASSERT_TRUE(waitFor(find::textContaining("This expense was changed by someone else."))) << shownTexts();
  ASSERT_TRUE(settle());
  EXPECT_GT(server.requestsTo("/api/expenses/expenses/").size(), reads)
      << "the expenses were not read again after the conflict";
  EXPECT_EQ(writesTo("/api/expenses/expenses/7/transition/").size(), 1u);
}

TEST_F(ExpensesScreenTest, ASecondPressWhileATransitionRunsIsIgnored) {
  holdTransition_ = true;
  ASSERT_TRUE(waitFor(find::text("Generator repair")));
  approveFromTheMenu();
  approveFromTheMenu();
  ASSERT_TRUE(waitFor(find::text("Over budget")));
  pumpFor(std::chrono::milliseconds(600));
  EXPECT_EQ(writesTo("/api/expenses/expenses/7/transition/").size(), 1u);
}

TEST_F(ExpensesScreenTest, ACorrectionRecordsTheNewExpenseAndThePageShowsTheOldOneVoided) {
  tester.setWindowSize({1280, 2400});  // the whole form in view
  ASSERT_TRUE(waitFor(find::text("Diesel")));
  tester.tap(find::text("Diesel").first());  // the row opens the detail page
  ASSERT_TRUE(waitFor(find::tooltip("Correct (void and re-record)")));
  EXPECT_TRUE(tester.exists(find::text("No receipt attached")));
  tester.tap(find::tooltip("Correct (void and re-record)"));
  ASSERT_TRUE(waitFor(find::text("Correct EXP-8")));
  tester.enterText(find::type<ui::EditableText>().last(), "Wrong amount");
  tester.tap(find::text("Continue"));
  ASSERT_TRUE(waitFor(find::key("expense-save")));
  ASSERT_TRUE(waitFor(find::text("1100 - Airtel Money")));
  tester.tap(find::key("expense-save").first());
  ASSERT_TRUE(waitFor(find::text("Expense corrected - EXP-8 voided")));
  const auto creates = writesTo("/api/expenses/expenses/");
  ASSERT_EQ(creates.size(), 1u);
  const json body = json::parse(creates[0].body);
  EXPECT_EQ(body["replaces_expense"], 8);
  EXPECT_EQ(body["correction_reason"], "Wrong amount");
  EXPECT_TRUE(waitFor(find::text("Voided: Wrong amount Replaced by EXP-77.")));
  EXPECT_FALSE(tester.exists(find::tooltip("Correct (void and re-record)")));
}

TEST_F(ExpensesScreenTest, TheClaimFormKeepsItsKeyAcrossARetryAndALostAnswer) {
  claimRefusals_ = 1;
  ASSERT_TRUE(waitFor(find::text("New claim")));
  tester.tap(find::text("New claim"));
  ASSERT_TRUE(waitFor(find::key("claim-save")));
  tester.enterText(find::key("claim-title").first(), "Taxi");
  tester.enterText(find::key("claim-amount").first(), "1,20");
  tester.tap(find::key("claim-save").first());
  ASSERT_TRUE(waitFor(find::text("Enter an amount greater than zero.")));
  tester.enterText(find::key("claim-amount").first(), " 12.5 ");
  tester.tap(find::key("claim-save").first());
  ASSERT_TRUE(waitFor(find::text("Try again shortly.")));
  // A lost answer is not said as a failure: the claim may be on the server.
  losing->losesNext = 1;
  tester.tap(find::key("claim-save").first());
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  tester.tap(find::key("claim-save").first());
  ASSERT_TRUE(waitFor(find::text("Claim saved")));
  const auto sent = writesTo("/api/expenses/claims/");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(json::parse(sent[1].body)["amount"], "12.5");
  EXPECT_FALSE(sent[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(sent[0].header("X-Idempotency-Key"), sent[1].header("X-Idempotency-Key"));
  EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[2].header("X-Idempotency-Key"));
}

}  // namespace

// A claim reimbursed asks its comment, then the method: backing out of the method sends nothing; a 5xx is said
// in the comment's dialog, which keeps the comment and the method (a confirm again asks it no more), and the
// same comment and method sent again go under one key.
TEST_F(ExpensesScreenTest, AClaimReimbursedAsksTheMethodAfterItsCommentAndKeepsItThroughA5xx) {
  const std::string path = "/api/expenses/claims/3/transition/";
  ASSERT_TRUE(waitFor(find::text("Claims")));
  tester.tap(find::text("Claims").first());
  auto reimburse = [&] { askReimbursement(); };
  ASSERT_NO_FATAL_FAILURE(reimburse());
  tester.sendKey(ui::keys::escape);
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Reimburse from")); }));
  ASSERT_TRUE(settle());
  EXPECT_TRUE(writesTo(path).empty()) << "backing out of the method sent the step";

  claimStepFailures_ = 1;
  ASSERT_NO_FATAL_FAILURE(reimburse());
  tester.tap(find::key("reimburse-mobile_money"));
  ASSERT_TRUE(saysInside("It may have been recorded - check the list before trying again")) << shownTexts();
  EXPECT_EQ(typed(), "Paid at the desk") << "the comment went with the 5xx";
  tester.tap(find::key("ask-text-confirm"));
  ASSERT_TRUE(waitFor(find::text("CLM-3 updated"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Reimburse from"))) << "the method was asked again";
  const auto sent = writesTo(path);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(json::parse(sent[1].body), (json{{"transition_name", "Reimburse"}, {"comment", "Paid at the desk"},
                                              {"metadata", {{"payment_method", "mobile_money"}}}}));
  EXPECT_EQ(sent[0].header("X-Idempotency-Key"), sent[1].header("X-Idempotency-Key"));
}

// A reimbursement recorded whose answer does not come back (a time-out, or a 503 after the server recorded
// it): the claim read again is reimbursed, so its dialog closes and the claim is said to be updated, rather
// than the step being offered again; nothing more is sent.
TEST_F(ExpensesScreenTest, AReimbursementRecordedWhoseAnswerWasLostIsFoundOnTheClaim) {
  const std::string path = "/api/expenses/claims/3/transition/";
  ASSERT_TRUE(waitFor(find::text("Claims")));
  tester.tap(find::text("Claims").first());
  for (const testsupport::UnknownOutcome& outcome : {testsupport::kUnknownOutcomes[0], testsupport::kUnknownOutcomes[1]}) {
    SCOPED_TRACE(outcome.name);
    {
      std::lock_guard guard(claimLock_);
      claimStatus_ = "approved";
    }
    const std::size_t before = writesTo(path).size();
    ASSERT_NO_FATAL_FAILURE(askReimbursement());
    losing.get()->*outcome.next = 1;
    tester.tap(find::key("reimburse-cash"));
    ASSERT_TRUE(waitFor(find::text("CLM-3 updated"))) << shownTexts();
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("ask-text-field")); })) << "closed once found";
    EXPECT_FALSE(tester.exists(find::text("It may have been recorded - check the list before trying again")));
    EXPECT_EQ(writesTo(path).size(), before + 1) << "found, it is not sent again";
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("CLM-3 updated")); }));  // off the bar
    ASSERT_TRUE(settle());
  }
}
