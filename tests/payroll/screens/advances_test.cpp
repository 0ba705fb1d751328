// Salary advances and staff loans: the actions of each stage by right, the dialog's preview and months,
// and on the headless tester against the loopback server a requested advance paid out in one request
// (its body and key), a loan recorded from the payroll page's floating button and shown under its stage's
// chip, a request saved without payment keys, a refused instalment that keeps its dialog, and a user who may
// only approve.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "support/typed_amounts.hpp"
#include "data/services/local_time.hpp"
#include "screens/staff/payroll/advance_dialog.hpp"
#include "screens/staff/payroll/advances_tab.hpp"
#include "screens/staff/payroll_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// One default repayment row is enough for repaid: the table below tells an advance with repayments
// from one without.
SalaryAdvance advanceOf(const std::string& status, const std::string& kind, bool repaid) {
  SalaryAdvance advance;
  advance.status = status;
  advance.kind = kind;
  if (repaid) advance.repayments.push_back(AdvanceRepaymentRow{});
  return advance;
}

// The labels in the order the rules give them. With enabledOnly the disabled ones are left out, so
// two calls show what is visible and what can be pressed.
std::vector<std::string> shown(const std::vector<AdvanceActionItem>& items, bool enabledOnly) {
  std::vector<std::string> labels;
  for (const auto& item : items) {
    if (!enabledOnly || item.enabled) labels.push_back(item.label);
  }
  return labels;
}

// Stage, kind and repayments decide which actions are listed; the rights decide only which of
// those can be pressed. A user who lacks a right therefore sees the action disabled, not missing.
TEST(AdvanceRules, ActionsFollowStageKindRepaymentsAndRights) {
  using L = std::vector<std::string>;
  struct Case {
    std::string status, kind;
    bool repaid;
    AdvanceRights rights;
    L all, enabled;
  };
  const AdvanceRights both{.manage = true, .approve = true};
  const AdvanceRights approver{.manage = false, .approve = true};
  const AdvanceRights manager{.manage = true, .approve = false};
  // Changing the instalment needs the manage right and exists for active loans; the other actions
  // need the approve right, so a manager alone sees three disabled actions on a request. Cancel
  // goes away with the first repayment, which leaves a repaid advance without actions and a repaid
  // loan with its instalment. Settled and rejected ones have none.
  const std::vector<Case> cases{
      {"requested", "advance", false, both, {"Approve", "Approve & pay out", "Decline"}, {"Approve", "Approve & pay out", "Decline"}},
      {"requested", "loan", false, manager, {"Approve", "Approve & pay out", "Decline"}, {}},
      {"approved", "loan", false, approver, {"Pay out", "Decline"}, {"Pay out", "Decline"}},
      {"active", "loan", false, approver, {"Change instalment", "Cancel"}, {"Cancel"}},
      {"active", "loan", true, both, {"Change instalment"}, {"Change instalment"}},
      {"active", "advance", false, both, {"Cancel"}, {"Cancel"}},
      {"active", "advance", true, both, {}, {}},
      {"settled", "loan", false, both, {}, {}},
      {"rejected", "advance", false, both, {}, {}},
  };
  for (const Case& c : cases) {
    // The last argument says whether an action is running; here none is.
    const auto items = advanceActions(advanceOf(c.status, c.kind, c.repaid), c.rights, false);
    EXPECT_EQ(shown(items, false), c.all) << c.status << " " << c.kind << " repaid=" << c.repaid;
    EXPECT_EQ(shown(items, true), c.enabled) << c.status << " " << c.kind << " repaid=" << c.repaid;
  }
  EXPECT_EQ(shown(advanceActions(advanceOf("requested", "advance", false), both, true), true), L{})
      << "nothing is pressable while an action runs";
}

// The dialog's arithmetic without a screen: the repayment preview, the reading of typed amounts,
// the limits on months and the explaining sentence.
TEST(AdvanceRules, PreviewMonthsAndAmounts) {
  PriceFormatter::configure();
  // The interest is flat and does not depend on the months: 12% of 1000 is 120, the total is 1120,
  // and over 4 months that is 280 each.
  const AdvancePreview loan = advancePreview(true, 1000, 12, 4);
  EXPECT_DOUBLE_EQ(loan.interest, 120);
  EXPECT_DOUBLE_EQ(loan.total, 1120);
  EXPECT_DOUBLE_EQ(loan.monthly, 280);
  EXPECT_EQ(loan.line, "Repays " + PriceFormatter::format(1120) + " (incl. " + PriceFormatter::format(120) + " interest) - " +
                           PriceFormatter::format(280) + " a month.");
  // At a rate of 0 the part in brackets is left out altogether.
  EXPECT_EQ(advancePreview(true, 1000, 0, 2).line,
            "Repays " + PriceFormatter::format(1000) + " - " + PriceFormatter::format(500) + " a month.");
  EXPECT_EQ(advancePreview(false, 500, 12, 4).line, PriceFormatter::format(500) + " comes off the next payslip.")
      << "an advance carries no interest";
  // Without an amount there is nothing to preview, so the line is empty and not a sentence about
  // zero.
  EXPECT_EQ(advancePreview(true, 0, 12, 4).line, "");

  // Spaces around the amount and the thousands comma are ignored. Text that is no number and
  // negative amounts both read as 0, the same value as no amount.
  EXPECT_DOUBLE_EQ(advanceAmountOf(" 1,500 "), 1500);
  EXPECT_DOUBLE_EQ(advanceAmountOf("abc"), 0);
  EXPECT_DOUBLE_EQ(advanceAmountOf("-20"), 0);
  // The cap is the setting but at least 1, and the dialog starts at 3 months or at the cap if that
  // is lower: 12 starts at 3, 2 starts at 2, and 0 or -4 leave a single month.
  for (const auto& [setting, start, cap] : std::vector<std::tuple<int, int, int>>{{12, 3, 12}, {2, 2, 2}, {0, 1, 1}, {-4, 1, 1}}) {
    EXPECT_EQ(advanceStartMonths(setting), start) << setting;
    EXPECT_EQ(advanceMonthsCap(setting), cap) << setting;
  }
  // The defaults allow 12 months at no interest, which the first sentence shows; the rate is then
  // raised to get the other wording.
  PayrollSettings settings = PayrollSettings::defaults();
  EXPECT_EQ(advanceExplanation(true, settings), "Repaid in equal instalments over up to 12 months, interest free.");
  settings.loanInterestRate = 7.5;
  EXPECT_EQ(advanceExplanation(true, settings), "Repaid in equal instalments over up to 12 months with 7.5% interest.");
  // The convention holds until this object goes out of scope. It is created last because the
  // checks above expect a point in 7.5 and a comma between thousands.
  const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
  EXPECT_EQ(advanceExplanation(true, settings), "Repaid in equal instalments over up to 12 months with 7,5% interest.");
}

// Amounts are texts with two decimals, as the server sends them. The repayments list is empty, so
// an active loan made here still offers Cancel, which the approver's test relies on.
json advanceJson(int id, const std::string& status, const std::string& kind) {
  return {{"id", id},          {"staff_name", "Ann Banda"}, {"kind", kind},          {"kind_display", kind == "loan" ? "Staff loan" : "Salary advance"},
          {"reference", "SA-" + std::to_string(id)}, {"amount", "1000.00"}, {"installment", "250.00"}, {"balance", "750.00"},
          {"repaid", "250.00"}, {"status", status},  {"repayment_months", kind == "loan" ? 4 : 1}, {"repayments", json::array()}};
}

class AdvancesScreenTest : public LoopbackScreenTest {
 protected:
  // The routes are registered here, before a test calls open, so the screen's first reads already
  // find them. The default user may manage staff; a derived fixture passes other rights.
  explicit AdvancesScreenTest(std::vector<std::string> rights = {"view_staffprofile", "manage_staff"})
      : LoopbackScreenTest(rights) {
    PriceFormatter::configure();
    server.get("/api/staff/salary-advances/", [this](const httplib::Request&, httplib::Response& res) {
      // The handlers and the test body share the list and the flags across threads, so both sides
      // take this lock.
      std::lock_guard lock(mutex_);
      answer(res, 200, advances_);
    });
    // A recorded advance joins the list: paid out at once it is being repaid, else it waits for review. The
    // same key is the same advance.
    server.post("/api/staff/salary-advances/", [this](const httplib::Request& req, httplib::Response& res) {
      // With exceptions turned off a body that cannot be parsed becomes a discarded value, which
      // is no object and therefore counts as not paid below.
      const json body = json::parse(req.body, nullptr, false);
      std::lock_guard lock(mutex_);
      // The refusal comes before the key is looked up and records nothing, neither in the list nor
      // under the key. Clearing the flag lets the next attempt through.
      if (refuseAdvance_) {
        refuseAdvance_ = false;
        return answer(res, 400, {{"detail", "Ann Banda already has an advance being repaid."}});
      }
      // A key seen before skips the recording and gets the stored advance again, so a repeated
      // request cannot add a second one.
      auto known = byKey_.find(req.get_header_value("X-Idempotency-Key"));
      if (known == byKey_.end()) {
        const bool paid = body.is_object() && body.value("pay_now", false);
        // The list starts with two entries, so the first new advance gets 9 + 2 - 2 = 9 and the
        // second 10. The tests look for these ids on the screen.
        json made = advanceJson(9 + int(advances_.size()) - 2, paid ? "active" : "requested", "loan");
        advances_.push_back(made);
        known = byKey_.emplace(req.get_header_value("X-Idempotency-Key"), made).first;
      }
      // This has to come after the recording: the server then holds an advance the client knows
      // nothing about, and the repeat must find it under its key.
      if (loseAnswer_) {
        loseAnswer_ = false;
        testsupport::loseAnswer(res);
        return;
      }
      answer(res, 201, known->second);
    });
    server.post("/api/staff/salary-advances/1/pay-out/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // Paying out goes straight from requested to active, with no approval in between.
      advances_[0]["status"] = "active";
      answer(res, 200, advances_[0]);
    });
    server.post("/api/staff/salary-advances/1/approve/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      advances_[0]["status"] = "approved";
      // The status has already changed when the answer is lost. Unlike the other flags this one is
      // not cleared, so a further approval would lose its answer too.
      if (loseApproval_) return testsupport::loseAnswer(res);
      answer(res, 200, advances_[0]);
    });
    server.post("/api/staff/salary-advances/1/reject/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // A refused decline leaves the status as it was, so the same decline can succeed on the next
      // press.
      if (refuseDecline_) {
        refuseDecline_ = false;
        return answer(res, 400, {{"detail", "Only a requested advance can be declined."}});
      }
      advances_[0]["status"] = "rejected";
      answer(res, 200, advances_[0]);
    });
    server.get("/api/staff/payroll-settings/", [](const httplib::Request&, httplib::Response& res) {
      // These values drive the loan test: a cap of 12 months starts the dialog at 3, and 12% of
      // 1000 gives its 120 of interest.
      answer(res, 200, {{"advance_max_percent", "50.00"}, {"loan_max_months", 12}, {"loan_interest_rate", "12.00"}});
    });
    server.get("/api/staff/staff/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 1}, {"next", nullptr},
                        {"results", json::array({{{"id", 7}, {"full_name", "Ann Banda"}, {"employee_id", "E-7"}}})}});
    });
    // Further reads the payroll screens may make get an empty list, so that they do not fail for
    // want of a route.
    for (const char* path : {"/api/staff/pay-runs/", "/api/staff/hr-overview/", "/api/staff/payroll/"}) {
      server.get(path, [](const httplib::Request&, httplib::Response& res) { answer(res, 200, json::array()); });
    }
  }

  // The screen is ended here because the members below are destroyed right after this body, while
  // the handlers and the mounted screen may still lead back to them.
  ~AdvancesScreenTest() override { endScreen(); }

  // Offers two ways in: the whole payroll page on its advances tab, where a staff member has to be
  // chosen, and the tab alone for member 7, where that is settled.
  void open(const std::string& path) {
    startRouter({{.path = "/staff/payroll",
                  .builder = [](const router::RouteState&) -> ui::Node {
                    return ui::view<PayrollScreen>(PayrollScreenProps{.tab = "advances"});
                  }},
                 {.path = "/member",
                  .builder = [](const router::RouteState&) -> ui::Node { return ui::view<AdvancesTab>(AdvancesTabProps{.staffId = 7}); }}},
                 path);
  }

  json sentBody(const std::string& path) {
    const auto sent = server.requestsTo(path);
    return sent.empty() ? json() : json::parse(sent.back().body);
  }

  // Guards the list, the keys and the flags below.
  std::mutex mutex_;
  // One entry for each of the two chips in use: advance 1 is waiting for review and loan 2 is
  // being repaid.
  json advances_ = json::array({advanceJson(1, "requested", "advance"), advanceJson(2, "active", "loan")});
  // The recorded advance for each idempotency key, which is what makes a repeated request
  // harmless.
  std::map<std::string, json> byKey_;
  bool loseAnswer_ = false;  // the next advance is recorded and its answer lost
  bool loseApproval_ = false;  // an approval is recorded and its answer lost
  bool refuseDecline_ = false;  // the next decline is refused
  bool refuseAdvance_ = false;  // the next advance is refused
};

TEST_F(AdvancesScreenTest, ARequestedAdvanceIsApprovedAndPaidOutInOneRequest) {
  open("/member");
  ASSERT_TRUE(waitFor(find::key("advance-1"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("advance-2"))) << "the chips start at To review";
  EXPECT_TRUE(tester.exists(find::key("advance-new")));
  // The key of an action button is made from its label, so a changed label breaks this tap.
  tester.tap(find::key("action-Approve & pay out"));
  ASSERT_TRUE(waitFor(find::key("payroll-payment-record"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Pay out SA-1")));
  tester.tap(find::key("payroll-payment-record"));
  ASSERT_TRUE(waitFor(find::text("Paid out - repayments start on the next payslip"))) << shownTexts();
  // The pay-out also stands for the approval: a separate approve request would mean two steps, of
  // which the second could fail alone.
  EXPECT_TRUE(server.requestsTo("/api/staff/salary-advances/1/approve/").empty());
  const auto paid = server.requestsTo("/api/staff/salary-advances/1/pay-out/");
  ASSERT_EQ(paid.size(), 1u);
  // Whole bodies are compared, so an extra key such as notes would fail here. The date is the
  // local day, read from the same clock helpers the project uses.
  EXPECT_EQ(json::parse(paid[0].body), json({{"paid_on", formatIsoDate(localDateOf(wallClockNow()))},
                                             {"payment_method", "cash"},
                                             {"payment_reference", ""}}))
      << "the payment's notes are not sent";
  EXPECT_FALSE(paid[0].header("X-Idempotency-Key").empty());
  // The chip still stands at To review, and advance 1 has just become active, so that list is now
  // empty.
  ASSERT_TRUE(waitFor(find::text("Nothing here."))) << "the list reloads: " << shownTexts();
}

TEST_F(AdvancesScreenTest, AnApprovalWhoseAnswerIsLostSaysItMayHaveBeenRecordedAndReadsTheAdvancesAgain) {
  open("/member");
  ASSERT_TRUE(waitFor(find::key("advance-1"))) << shownTexts();
  {
    // The lock is released before the tap. Held any longer, the handler would wait for it while
    // the test waits for the handler's answer.
    std::lock_guard lock(mutex_);
    loseApproval_ = true;
  }
  // Counted before the tap, so that the reload can be told from the read that opened the screen.
  // The approval goes to another path and does not add to this count.
  const std::size_t reads = server.requestsTo("/api/staff/salary-advances/").size();
  tester.tap(find::key("action-Approve"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return server.requestsTo("/api/staff/salary-advances/").size() > reads; }))
      << "the advances were not read again";
  // A lost answer must not lead to a silent second approval.
  EXPECT_EQ(server.requestsTo("/api/staff/salary-advances/1/approve/").size(), 1u);
}

// A decline needs a reason: OK takes no press without one. A refusal is said inside the dialog, which keeps the
// reason; sent again, the advance is declined with the trimmed reason.
TEST_F(AdvancesScreenTest, ADeclineKeepsItsReasonThroughARefusal) {
  open("/member");
  ASSERT_TRUE(waitFor(find::key("advance-1"))) << shownTexts();
  tester.tap(find::key("action-Decline"));
  ASSERT_TRUE(waitFor(find::key("advance-ask-text"))) << shownTexts();
  EXPECT_FALSE(tester.one(find::key("advance-ask-ok")).node().as<ui::Button>().enabled);
  // The spaces are there on purpose: the field has to keep them through the refusal, while the
  // request must go without them.
  tester.enterText(find::key("advance-ask-text"), " Over the limit ");
  tester.pump();
  {
    std::lock_guard lock(mutex_);
    refuseDecline_ = true;
  }
  tester.tap(find::key("advance-ask-ok"));
  ASSERT_TRUE(waitFor(find::key("advance-ask-failure"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining("Only a requested advance can be declined."))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text(" Over the limit ")));
  // Pressed again without typing. The handler has cleared its flag, so this one is accepted.
  tester.tap(find::key("advance-ask-ok"));
  ASSERT_TRUE(waitFor(find::text("Declined"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("advance-ask-text")));
  const auto declined = server.requestsTo("/api/staff/salary-advances/1/reject/");
  // Both attempts reached the server: the refused one and the repeated one.
  ASSERT_EQ(declined.size(), 2u);
  EXPECT_EQ(json::parse(declined[1].body), json({{"note", "Over the limit"}}));
}

TEST_F(AdvancesScreenTest, ALoanIsRecordedFromThePayrollPageAndARequestCarriesNoPayment) {
  open("/staff/payroll");
  // The order matters, as the second round builds on the first: the paid loan becomes advance 9
  // and the request advance 10, and the posts add up from one to two.
  for (const bool payNow : {true, false}) {
    ASSERT_TRUE(waitFor(find::key("payroll-new-advance"))) << shownTexts();
    tester.tap(find::key("payroll-new-advance"));
    ASSERT_TRUE(waitFor(find::key("advance-staff-7"))) << "the server's staff list is searched: " << shownTexts();
    EXPECT_FALSE(tester.exists(find::key("advance-staff-chosen"))) << "nobody is preselected";
    // Without a chosen member and an amount the save button has no handler at all.
    EXPECT_FALSE(tester.one(find::key("advance-save")).node().as<ui::Button>().onPressed);
    // Measured before the choice, to compare with the same places after it.
    const ui::Rect row = tester.rectOf(find::key("advance-staff-7"));
    const ui::Rect amount = tester.rectOf(find::key("advance-amount"));
    tester.tap(find::key("advance-staff-7"));
    tester.pump();
    ASSERT_TRUE(tester.exists(find::key("advance-staff-chosen")));
    // The chosen line had its room from the start: the choice moves nothing under the pointer.
    EXPECT_EQ(tester.rectOf(find::key("advance-staff-7")), row);
    EXPECT_EQ(tester.rectOf(find::key("advance-amount")), amount);
    tester.tap(find::text("Staff loan"));
    // Typed with a thousands comma, which must be gone in the body: "1000.00".
    tester.enterText(find::key("advance-amount"), "1,000");
    tester.pump();
    // Three is the starting choice under the server's cap of 12. It appears once the settings have
    // arrived, hence the wait.
    ASSERT_TRUE(waitFor(find::text("3 months"))) << shownTexts();
    tester.tap(find::key("advance-months").first());
    ASSERT_TRUE(waitFor(find::text("4 months")));
    tester.tap(find::text("4 months").last());
    // 1000 and 12% make 1120, divided by the 4 months just chosen.
    ASSERT_TRUE(waitFor(find::text("Repays " + PriceFormatter::format(1120) + " (incl. " + PriceFormatter::format(120) +
                                   " interest) - " + PriceFormatter::format(280) + " a month.")))
        << shownTexts();
    // The dialog starts as paid out. Turning that off changes the button's text, which is waited
    // for so that the tap below saves a request.
    if (!payNow) {
      tester.tap(find::key("advance-paid"));
      ASSERT_TRUE(waitFor(find::text("Save request")));
    }
    tester.tap(find::key("advance-save"));
    ASSERT_TRUE(waitFor(find::text(payNow ? "Recorded" : "Request saved"))) << shownTexts();
    // The new advance is in sight: the chips turn from "To review" to "Being repaid" for the one paid out,
    // and back for the request.
    EXPECT_TRUE(waitFor(find::key(payNow ? "advance-9" : "advance-10"))) << "the recorded advance is hidden: " << shownTexts();
    // Advance 1 waits for review, so it is in sight exactly when the chips stand at To review,
    // after the saved request.
    EXPECT_EQ(tester.exists(find::key("advance-1")), !payNow) << shownTexts();
    const auto sent = server.requestsTo("/api/staff/salary-advances/");
    std::vector<testsupport::RecordedRequest> posts;
    // The list is read and written under one path, so the posts have to be picked out.
    for (const auto& request : sent) {
      if (request.method == "POST") posts.push_back(request);
    }
    ASSERT_EQ(posts.size(), payNow ? 1u : 2u);
    // The body of a mere request ends at pay_now. The date, method and reference are added for the
    // paid one alone, and comparing whole bodies proves that they are missing otherwise.
    json expected{{"staff", 7}, {"kind", "loan"}, {"amount", "1000.00"}, {"repayment_months", 4}, {"reason", ""}, {"pay_now", payNow}};
    if (payNow) {
      expected["issued_on"] = formatIsoDate(localDateOf(wallClockNow()));
      expected["payment_method"] = "cash";
      expected["payment_reference"] = "";
    }
    EXPECT_EQ(json::parse(posts.back().body), expected);
    EXPECT_FALSE(posts.back().header("X-Idempotency-Key").empty());
    if (!payNow) {
      // Two different advances must not share a key, or the server would take the second for a
      // repeat of the first.
      EXPECT_NE(posts[0].header("X-Idempotency-Key"), posts[1].header("X-Idempotency-Key"));
    }
  }
}

// The advance is sent with the dialog open. After a lost answer the dialog says so and keeps what was typed,
// the list reloads, and the same advance goes under the first one's key, to one record. After a refusal the
// server's text is said inside it, and the corrected advance goes under a new key.
TEST_F(AdvancesScreenTest, AnAdvanceWhoseAnswerIsLostOrRefusedStaysInItsDialog) {
  open("/member");
  ASSERT_TRUE(waitFor(find::key("advance-new"))) << shownTexts();
  tester.tap(find::key("advance-new"));
  ASSERT_TRUE(waitFor(find::key("advance-amount"))) << shownTexts();
  tester.enterText(find::key("advance-amount"), "1,250");
  tester.enterText(find::key("advance-reason"), "School fees");
  tester.enterText(find::key("advance-reference"), "R-1");
  tester.pump();
  {
    std::lock_guard lock(mutex_);
    // For the next recorded advance alone; the handler clears the flag as it drops the answer.
    loseAnswer_ = true;
  }
  const std::size_t reads = server.requestsTo("/api/staff/salary-advances/").size();
  tester.tap(find::key("advance-save"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again").inside(find::key("advance-failure"))))
      << shownTexts();
  // The post itself goes to the path being counted, so one more request proves nothing; only a
  // second one shows that the list was read again.
  EXPECT_TRUE(pumpUntil([&] { return server.requestsTo("/api/staff/salary-advances/").size() > reads + 1; }))
      << "the advances were not read again";
  // Reads the text from the field's controller, so it is compared as typed, comma included.
  const auto typedInto = [&](const char* field) {
    return tester.one(find::key(field)).node().as<ui::TextField>().controller->text();
  };
  EXPECT_EQ(typedInto("advance-amount"), "1,250");
  EXPECT_EQ(typedInto("advance-reason"), "School fees");
  EXPECT_EQ(typedInto("advance-reference"), "R-1");
  // Saved again with nothing changed, which is what must keep the key.
  tester.tap(find::key("advance-save"));
  ASSERT_TRUE(waitFor(find::text("Recorded"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("advance-amount")));
  // The keys in the order the posts arrived; reads of the same path are left out.
  const auto postedKeys = [&] {
    std::vector<std::string> keys;
    for (const auto& request : server.requestsTo("/api/staff/salary-advances/")) {
      if (request.method == "POST") keys.push_back(request.header("X-Idempotency-Key"));
    }
    return keys;
  };
  auto keys = postedKeys();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_FALSE(keys[0].empty());
  EXPECT_EQ(keys[1], keys[0]) << "the same advance went under another key";
  {
    std::lock_guard lock(mutex_);
    // The two advances from the start and one new one. A third key or a lost lookup would make it
    // four.
    EXPECT_EQ(advances_.size(), 3u) << "the server holds the advance twice";
    refuseAdvance_ = true;
  }

  // Recorded, it is let go: the next advance starts empty.
  tester.tap(find::key("advance-new"));
  ASSERT_TRUE(waitFor(find::key("advance-amount"))) << shownTexts();
  EXPECT_EQ(typedInto("advance-amount"), "");
  tester.enterText(find::key("advance-amount"), "900");
  tester.pump();
  tester.tap(find::key("advance-save"));
  ASSERT_TRUE(waitFor(find::text("Ann Banda already has an advance being repaid.").inside(find::key("advance-failure"))))
      << shownTexts();
  EXPECT_EQ(typedInto("advance-amount"), "900");
  // Changing the amount makes it another advance. Under the old key a server could answer with its
  // earlier result.
  tester.enterText(find::key("advance-amount"), "800");
  tester.pump();
  tester.tap(find::key("advance-save"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("advance-amount")); })) << shownTexts();
  keys = postedKeys();
  // The lost one, its repeat, the refused one and the corrected one. The last two are compared
  // next.
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_NE(keys[3], keys[2]) << "a corrected advance kept the refused one's key";
  // Overwritten by each post in turn, so it ends as the body of the last.
  std::string lastPost;
  for (const auto& request : server.requestsTo("/api/staff/salary-advances/")) {
    if (request.method == "POST") lastPost = request.body;
  }
  EXPECT_EQ(json::parse(lastPost).value("amount", ""), "800.00");
}

// A new instalment the server refuses keeps its dialog with what was typed and says why inside it; saved
// again, the dialog closes and the change is said.
TEST_F(AdvancesScreenTest, ARefusedInstalmentKeepsItsDialogAndWhatWasTyped) {
  // The count is touched by the server's thread as well as by the test. The handler shares
  // ownership because it stays registered with the fixture's server after this test's body has
  // ended.
  auto changes = std::make_shared<std::atomic<int>>(0);
  server.patch("/api/staff/salary-advances/2/", [this, changes](const httplib::Request&, httplib::Response& res) {
    // fetch_add returns the count from before, so the first change sees 0 and is refused while
    // later ones pass.
    if (changes->fetch_add(1) == 0) return answer(res, 400, {{"detail", "The instalment is below the monthly minimum."}});
    std::lock_guard lock(mutex_);
    answer(res, 200, advances_[1]);
  });
  open("/member");
  ASSERT_TRUE(waitFor(find::key("advance-1"))) << shownTexts();
  // Loan 2 is active and not listed under To review, so the chip has to be changed before its
  // action can be found.
  tester.tap(find::text("Being repaid"));
  ASSERT_TRUE(waitFor(find::key("action-Change instalment"))) << shownTexts();
  tester.tap(find::key("action-Change instalment"));
  ASSERT_TRUE(waitFor(find::key("payroll-amount-save"))) << shownTexts();
  tester.enterText(find::key("payroll-amount").first(), "300");
  tester.tap(find::key("payroll-amount-save"));
  ASSERT_TRUE(waitFor(find::text("The instalment is below the monthly minimum.").inside(find::key("payroll-amount-failure"))))
      << shownTexts();
  // The typed amount has to survive the refusal, since the next tap saves it without typing again.
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("payroll-amount"))).textContent(), "300");
  tester.tap(find::key("payroll-amount-save"));
  ASSERT_TRUE(waitFor(find::text("Instalment changed"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("payroll-amount-save")));
  const auto sent = server.requestsTo("/api/staff/salary-advances/2/");
  std::size_t patches = 0;
  for (const auto& request : sent) {
    // The path is shared by whatever else is sent to advance 2; only the changes count here.
    if (request.method != "PATCH") continue;
    ++patches;
    EXPECT_EQ(json::parse(request.body), (json{{"installment", "300.00"}}));
  }
  // The refused attempt and the repeated one, both with the same body.
  EXPECT_EQ(patches, 2u);
}

// The same server and lists for a user with the approve right but without manage_staff.
class ApproverOnlyTest : public AdvancesScreenTest {
 protected:
  ApproverOnlyTest() : AdvancesScreenTest({"view_staffprofile", "staff.approve_payrollperiod"}) {}
};

TEST_F(ApproverOnlyTest, ChangeInstalmentIsDisabledAndThereIsNoNewButton) {
  open("/member");
  ASSERT_TRUE(waitFor(find::key("advance-1"))) << shownTexts();
  // Recording an advance needs the manage right, and here the button is missing altogether, unlike
  // the disabled action below.
  EXPECT_FALSE(tester.exists(find::key("advance-new")));
  EXPECT_TRUE(tester.one(find::key("action-Approve")).node().as<ui::Button>().onPressed);
  tester.tap(find::text("Being repaid"));
  ASSERT_TRUE(waitFor(find::key("action-Change instalment"))) << shownTexts();
  // The action is shown but has no handler, which is how the rule table's disabled entries reach
  // the screen.
  EXPECT_FALSE(tester.one(find::key("action-Change instalment")).node().as<ui::Button>().onPressed);
  // Offered because loan 2 has no repayment rows, and pressable because cancelling goes by the
  // approve right.
  EXPECT_TRUE(tester.one(find::key("action-Cancel")).node().as<ui::Button>().onPressed);
}

}  // namespace
