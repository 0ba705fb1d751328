// The claims, prior authorisations, refill requests and patient history sections of the pharmacy hub on the
// headless tester against the loopback server: an appeal, a payment above the outstanding amount asked
// about and then sent once, a payment recorded before its 503 found on the claims read again and not
// offered again, a submission queued offline that offers no second "Submit", a refill denial
// with its reason, and a walk-in's history loaded by name.

#include <gtest/gtest.h>

#include <atomic>

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "pharmacy_hub_test.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// The amounts agree with each other: of 100 claimed, an outstanding 50 gives 50 paid. Code that
// compares the two sees a consistent claim, and a payment that lowers `outstanding` raises
// amount_paid by as much.
json claim(std::int64_t id, const std::string& number, const std::string& status, double outstanding) {
  return {{"id", id},           {"prescription", 40 + id}, {"prescription_reference", "RX-" + std::to_string(id)},
          {"patient_name", "Grace Phiri"}, {"insurer_name", "MASM"}, {"claim_number", number},
          {"amount_claimed", 100}, {"amount_paid", 100 - outstanding}, {"status", status},
          {"outstanding_amount", outstanding}, {"submission_date", "2026-12-01T09:00:00Z"}};
}

// Route handlers run on the server's threads while the test runs on its own, so the switches
// between them are atomic and the recorded payments sit behind a mutex. Set a switch before the
// tap that sends the request it is meant for.
class ClaimsScreensTest : public PharmacyHubTest {
 protected:
  ClaimsScreensTest() : PharmacyHubTest({"view_prescription"}) {
    PriceFormatter::configure();
    // Claim 2 is worked out on each request, so a reload after a kept payment shows the new
    // balance. Claim 1 is listed as rejected even after its appeal was answered as appealed.
    server.get("/api/verticals/pharmacy/insurance-claims/", [this](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({claim(1, "CLM-REJ", "rejected", 100), claim(2, "CLM-PART", "partial", owedOnClaim2()),
                                    claim(3, "CLM-PAID", "paid", 0)}));
    });
    server.post("/api/verticals/pharmacy/insurance-claims/1/appeal/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, claim(1, "CLM-REJ", "appealed", 100));
    });
    server.post("/api/verticals/pharmacy/insurance-claims/2/record_payment/", [this](const httplib::Request& req, httplib::Response& res) {
      // exchange(false) reads the switch and clears it in one step, so one payment is refused and
      // the next goes through. It stands before the bookkeeping, so a refused payment leaves the
      // balance and the keys alone.
      if (refusePayment.exchange(false)) return answer(res, 400, {{"detail", "Reference EFT-7 was used already."}});
      if (keepsPayments) {
        std::lock_guard guard(paymentsLock);
        // insert() reports true only for a key not seen before, so a repeat under the same key
        // takes nothing off again: 50 less 10 stays 40 however often that request comes.
        if (paymentKeys.insert(req.get_header_value("X-Idempotency-Key")).second) owed2 -= json::parse(req.body)["amount"].get<double>();
        // Placed after the deduction, so the payment is on the books when the 503 goes out. Before
        // it, the case would be a payment lost rather than one recorded without a clear answer.
        if (failAfterRecording.exchange(false)) return answer(res, 503, {{"detail", "Service unavailable"}});
        // Half a hundredth of slack lets a remainder left by floating-point subtraction count as
        // paid. `owed2` is read directly because the lock is already held; owedOnClaim2() would
        // lock the same mutex a second time.
        return answer(res, 200, claim(2, "CLM-PART", owed2 > 0.005 ? "partial" : "paid", owed2));
      }
      // Without kept payments any amount is answered as paid in full, while the list goes on
      // showing 50 outstanding.
      answer(res, 200, claim(2, "CLM-PART", "paid", 0));
    });
    server.get("/api/verticals/pharmacy/prior-authorizations/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 3}, {"prescription", 9}, {"insurer_name", "MASM"}, {"drug_name", "Insulin"},
                                     {"status", "requested"}}}));
    });
    server.get("/api/verticals/pharmacy/refill-requests/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 5}, {"prescription", 9}, {"prescription_reference", "RX-9"},
                                     {"patient_name", "Ann Banda"}, {"requested_quantity", 30}, {"requested_by", "Ann"},
                                     {"status", "pending"}}}));
    });
    server.post("/api/verticals/pharmacy/prior-authorizations/3/submit/", [this](const httplib::Request&, httplib::Response& res) {
      // One switch serves the submission and the approval; whichever request comes first uses it
      // up.
      if (loseDecision.exchange(false)) return answer(res, 503, {{"detail", "Try again later."}});
      answer(res, 200, {{"id", 3}, {"prescription", 9}, {"status", "submitted"}});
    });
    server.post("/api/verticals/pharmacy/refill-requests/5/approve/", [this](const httplib::Request&, httplib::Response& res) {
      if (loseDecision.exchange(false)) return answer(res, 503, {{"detail", "Try again later."}});
      answer(res, 200, {{"id", 5}, {"status", "approved"}});
    });
    server.post("/api/verticals/pharmacy/refill-requests/5/deny/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"id", 5}, {"status", "denied"}});
    });
    server.get("/api/verticals/pharmacy/patient-history/", [](const httplib::Request&, httplib::Response& res) {
      json prescriptions = json::array();
      // Twelve rows are more than a section shows. The day is 1 + i % 9, which stays between 1 and
      // 9 and so fits after the fixed 0: i = 8 gives 09, i = 9 gives 01 and i = 12 gives 04.
      for (int i = 1; i <= 12; ++i) {
        prescriptions.push_back({{"id", i}, {"patient_name", "Walk In"}, {"status", "pending"},
                                 {"issued_on", "2026-12-0" + std::to_string(1 + i % 9) + "T08:00:00Z"}});
      }
      answer(res, 200, {{"patient_name", "Walk In"}, {"prescriptions", prescriptions}, {"dispenses", json::array()},
                        {"services", json::array()}, {"claims", json::array({claim(1, "CLM-REJ", "rejected", 100)})}});
    });
    server.get("/api/verticals/pharmacy/controlled-substance-logs/", [](const httplib::Request&, httplib::Response& res) {
      // The second entry has no created_at and the third a type the app does not know, for the
      // dash and the plain text the register shows in those cases.
      answer(res, 200, json::array({{{"id", 1}, {"drug_name", "Morphine"}, {"transaction_type", "dispense"}, {"quantity", 2},
                                     {"patient_name", "Ann"}, {"created_at", "2026-12-01T08:00:00Z"}},
                                    {{"id", 2}, {"drug_name", "Pethidine"}, {"transaction_type", "theft"}, {"quantity", 1}},
                                    {{"id", 3}, {"drug_name", "Codeine"}, {"transaction_type", "recalled"}, {"quantity", 4},
                                     {"created_at", "2026-12-02T08:00:00Z"}}}));
    });
    // Comes last, since the hub opens on the claims section and may ask for its list at once; the
    // routes have to be registered by then.
    startHub({{"/verticals/pharmacy/claims", 11},
              {"/verticals/pharmacy/prior-auth", 12},
              {"/verticals/pharmacy/refills", 13},
              {"/verticals/pharmacy/patient-history", 15},
              {"/verticals/pharmacy/controlled-substance-log", 14}},
             "/verticals/pharmacy/claims");
  }

  // For callers that do not already hold `paymentsLock`: std::mutex is not recursive.
  double owedOnClaim2() {
    std::lock_guard guard(paymentsLock);
    return owed2;
  }

  std::atomic<bool> refusePayment{false};  // the next payment is refused
  // Whether claim 2 keeps the payments recorded (one per key) and lists what is left owing.
  std::atomic<bool> keepsPayments{false};
  std::mutex paymentsLock;
  std::set<std::string> paymentKeys;  // under `paymentsLock`
  double owed2 = 50;                  // under `paymentsLock`
  std::atomic<bool> failAfterRecording{false};  // the next kept payment is answered with a 503 once recorded
  std::atomic<bool> loseDecision{false};   // the next submission or approval is answered with a 503
};

TEST_F(ClaimsScreensTest, ARejectedClaimIsAppealedAndAnOverpaymentIsAskedAboutThenSentOnce) {
  ASSERT_TRUE(waitFor(find::text("CLM-REJ"))) << shownTexts();
  // Claim 1 is rejected, so it can be appealed but not paid; claim 2 is partial and offers both;
  // claim 3 is paid and takes no payment.
  EXPECT_TRUE(tester.exists(find::key("claim-appeal-1")));
  EXPECT_FALSE(tester.exists(find::key("claim-pay-1")));
  EXPECT_TRUE(tester.exists(find::key("claim-appeal-2")));
  EXPECT_TRUE(tester.exists(find::key("claim-pay-2")));
  EXPECT_FALSE(tester.exists(find::key("claim-pay-3")));

  // "Unpaid only" hides the paid claim and, tapped again, brings it back.
  tester.tap(find::key("claims-unpaid"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("CLM-PAID")); }));
  tester.tap(find::key("claims-unpaid"));
  ASSERT_TRUE(waitFor(find::text("CLM-PAID")));

  tester.tap(find::key("claim-appeal-1"));
  ASSERT_TRUE(waitFor(find::text("Appeal Claim CLM-REJ"))) << shownTexts();
  // Saved with no reason first: the form answers Required and sends nothing, which the count of
  // one appeal further down confirms.
  tester.tap(find::key("form-sheet-save"));
  ASSERT_TRUE(waitFor(find::text("Required")));
  tester.enterText(find::key("claim-appeal-reason").first(), "  Covered under the plan  ");
  tester.tap(find::key("form-sheet-save"));
  ASSERT_TRUE(waitFor(find::text("Appeal submitted."))) << shownTexts();
  const auto appeals = posts("/api/verticals/pharmacy/insurance-claims/1/appeal/");
  ASSERT_EQ(appeals.size(), 1u);
  // The whole body is compared, so the spaces around the reason must be gone and no other field
  // may be sent.
  EXPECT_EQ(json::parse(appeals[0].body), json({{"appeal_reason", "Covered under the plan"}}));

  // 80 against 50 outstanding: asked first; keeping the amount sends nothing.
  ASSERT_TRUE(waitFor(find::key("claim-pay-2"))) << "the list reloads after the appeal";
  tester.tap(find::key("claim-pay-2"));
  ASSERT_TRUE(waitFor(find::text("Record Payment"))) << shownTexts();
  tester.enterText(find::key("claim-payment-amount").first(), "1,00");  // a thousands group cut short
  tester.tap(find::key("form-sheet-save"));
  ASSERT_TRUE(waitFor(find::text("Enter a valid amount")));
  tester.enterText(find::key("claim-payment-amount").first(), "80");
  tester.enterText(find::key("claim-payment-reference").first(), "EFT-7");
  tester.tap(find::key("form-sheet-save"));
  ASSERT_TRUE(waitFor(find::key("claim-overpayment-keep"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining(PriceFormatter::format(80))));
  EXPECT_TRUE(tester.exists(find::textContaining(PriceFormatter::format(50))));
  // Keeping the amount closes the question but not the payment sheet, so the same entries can be
  // saved again below.
  tester.tap(find::key("claim-overpayment-keep"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("claim-overpayment-keep")); }));
  // Leaves a wrongly sent payment time to reach the server; checked at once, the empty list would
  // prove little.
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(posts("/api/verticals/pharmacy/insurance-claims/2/record_payment/").empty());

  tester.tap(find::key("form-sheet-save"));
  ASSERT_TRUE(waitFor(find::key("claim-overpayment-confirm")));
  tester.tap(find::key("claim-overpayment-confirm"));
  ASSERT_TRUE(waitFor(find::text("Payment recorded."))) << shownTexts();
  const auto payments = posts("/api/verticals/pharmacy/insurance-claims/2/record_payment/");
  ASSERT_EQ(payments.size(), 1u);
  EXPECT_EQ(json::parse(payments[0].body), json({{"amount", 80.0}, {"payment_reference", "EFT-7"}}));
  EXPECT_FALSE(payments[0].header("X-Idempotency-Key").empty());
}

// A refused payment: the sheet stays open and shows the server's reason; the corrected payment, taken by
// Enter in its amount, goes under a key of its own.
TEST_F(ClaimsScreensTest, ARefusedPaymentShowsTheServersReasonAndTheCorrectedOneTakesANewKey) {
  ASSERT_TRUE(waitFor(find::key("claim-pay-2"))) << shownTexts();
  refusePayment = true;
  tester.tap(find::key("claim-pay-2"));
  ASSERT_TRUE(waitFor(find::text("Record Payment"))) << shownTexts();
  tester.enterText(find::key("claim-payment-amount").first(), "40");
  tester.enterText(find::key("claim-payment-reference").first(), "EFT-7");
  tester.tap(find::key("form-sheet-save"));
  ASSERT_TRUE(waitFor(find::textContaining("Reference EFT-7 was used already."))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("form-sheet-save")));
  tester.enterText(find::key("claim-payment-reference").first(), "EFT-8");
  // Enter in the amount records it as the sheet's button does, once however often it is pressed.
  tester.enterText(find::key("claim-payment-amount").first(), "40");
  // Typing into the amount again puts the focus back there, as the reference was the field edited
  // last. The second Enter must not send a payment of its own.
  tester.sendKey(ui::keys::enter);
  tester.sendKey(ui::keys::enter);
  ASSERT_TRUE(waitFor(find::text("Payment recorded."))) << shownTexts();
  const auto payments = posts("/api/verticals/pharmacy/insurance-claims/2/record_payment/");
  // One refused and one accepted; a second Enter that got through would make three.
  ASSERT_EQ(payments.size(), 2u);
  EXPECT_EQ(json::parse(payments[1].body), json({{"amount", 40.0}, {"payment_reference", "EFT-8"}}));
  EXPECT_FALSE(payments[0].header("X-Idempotency-Key").empty());
  // A corrected payment is a new write and not a retry, so reusing the refused one's key would tie
  // two different bodies to it.
  EXPECT_NE(payments[1].header("X-Idempotency-Key"), payments[0].header("X-Idempotency-Key"));
}

// A payment the server recorded although it answered with a 503: the claims read again show the claim paid
// that much more, so the sheet says the payment was recorded and closes rather than offering it again;
// nothing more is sent.
TEST_F(ClaimsScreensTest, APaymentRecordedWhoseAnswerWasA503IsFoundOnTheClaim) {
  keepsPayments = true;
  const std::string path = "/api/verticals/pharmacy/insurance-claims/2/record_payment/";
  ASSERT_TRUE(waitFor(find::key("claim-pay-2"))) << shownTexts();
  tester.tap(find::key("claim-pay-2"));
  ASSERT_TRUE(waitFor(find::text("Record Payment"))) << shownTexts();
  tester.enterText(find::key("claim-payment-amount").first(), "10");
  tester.enterText(find::key("claim-payment-reference").first(), "EFT-9");
  // Set just before the save, with `keepsPayments` on, so the server takes 10 off 50 and then
  // answers 503. The claims read again show 40 outstanding and 60 paid where 50 was, and that rise
  // of 10 is what tells the sheet its payment arrived.
  failAfterRecording = true;
  tester.tap(find::key("form-sheet-save"));
  ASSERT_TRUE(waitFor(find::text("Payment recorded."))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Record Payment")); })) << "closed once found";
  EXPECT_FALSE(tester.exists(find::textContaining("It may have been recorded")));
  EXPECT_EQ(posts(path).size(), 1u) << "found, it is not sent again";
  EXPECT_DOUBLE_EQ(owedOnClaim2(), 40) << "recorded once";
}

TEST_F(ClaimsScreensTest, ASubmissionQueuedOfflineWaitsToSyncWithoutASecondSubmit) {
  go("/verticals/pharmacy/prior-auth");
  ASSERT_TRUE(waitFor(find::key("auth-submit-3"))) << shownTexts();
  // Goes offline only once the first loads are done; a list still on its way could fail and leave
  // no button to press.
  ASSERT_TRUE(goOfflineOnceSettled());
  tester.tap(find::key("auth-submit-3"));
  // A quick second press, made only if the button is still there. Whether or not it outlives the
  // first tap, the outcome checked below must be the same.
  if (tester.exists(find::key("auth-submit-3"))) tester.tap(find::key("auth-submit-3"));
  ASSERT_TRUE(waitFor(find::text("Saved on this device. It will sync when you are back online."))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Authorization submitted."))) << "a submission kept on the device is said to be submitted";
  ASSERT_TRUE(waitFor(find::text("Waiting to sync"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("auth-submit-3")));
  EXPECT_FALSE(tester.exists(find::key("auth-approve-3")));
  // The server saw nothing, so the waiting row comes from what the device kept.
  EXPECT_TRUE(posts("/api/verticals/pharmacy/prior-authorizations/3/submit/").empty());
}

// A submission or approval whose answer is a 503 may have been recorded: the list is read again, and the
// press after it is a retry of the first under its key.
TEST_F(ClaimsScreensTest, ADecisionPressedAgainAfterAnUnknownOutcomeGoesUnderItsFirstKey) {
  struct Row {
    const char* route;
    const char* button;
    const char* path;
    const char* list;
    const char* done;
  };
  const Row rows[] = {
      {"/verticals/pharmacy/prior-auth", "auth-submit-3", "/api/verticals/pharmacy/prior-authorizations/3/submit/",
       "/api/verticals/pharmacy/prior-authorizations/", "Authorization submitted."},
      {"/verticals/pharmacy/refills", "refill-approve-5", "/api/verticals/pharmacy/refill-requests/5/approve/",
       "/api/verticals/pharmacy/refill-requests/", "Refill approved."},
  };
  for (const Row& row : rows) {
    go(row.route);
    ASSERT_TRUE(waitFor(find::key(row.button))) << row.button << shownTexts();
    // The first read must be recorded before it is counted, or its late arrival would pass for the
    // reload that the test waits for below.
    ASSERT_TRUE(pumpUntil([&] { return !server.requestsTo(row.list).empty(); })) << row.list;
    const std::size_t reads = server.requestsTo(row.list).size();
    // The first press uses the switch up, so the second press gets its 200.
    loseDecision = true;
    tester.tap(find::key(row.button));
    ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
    ASSERT_TRUE(pumpUntil([&] { return server.requestsTo(row.list).size() > reads; })) << row.list << " not read again";
    ASSERT_TRUE(waitFor(find::key(row.button))) << shownTexts();
    tester.tap(find::key(row.button));
    ASSERT_TRUE(waitFor(find::text(row.done))) << shownTexts();
    const auto presses = posts(row.path);
    ASSERT_EQ(presses.size(), 2u) << row.path;
    // Two missing headers would compare equal, so the first key is checked to be there before the
    // two are compared.
    EXPECT_FALSE(presses[0].header("X-Idempotency-Key").empty()) << row.path;
    EXPECT_EQ(presses[1].header("X-Idempotency-Key"), presses[0].header("X-Idempotency-Key")) << row.path;
  }
}

TEST_F(ClaimsScreensTest, ARefillDenialSendsItsReasonAndAWalkInHistoryLoadsByName) {
  go("/verticals/pharmacy/refills");
  ASSERT_TRUE(waitFor(find::text("Rx RX-9 - 30.0 units - by Ann"))) << shownTexts();
  tester.tap(find::key("refill-deny-5"));
  ASSERT_TRUE(waitFor(find::text("Deny Refill")));
  // Spaces alone count as no reason. The one denial found later shows that this save sent nothing.
  tester.enterText(find::key("refill-deny-reason").first(), "   ");
  tester.tap(find::key("form-sheet-save"));
  ASSERT_TRUE(waitFor(find::text("Required")));
  tester.enterText(find::key("refill-deny-reason").first(), " Too early ");
  tester.tap(find::key("form-sheet-save"));
  ASSERT_TRUE(waitFor(find::text("Refill denied."))) << shownTexts();
  const auto denials = posts("/api/verticals/pharmacy/refill-requests/5/deny/");
  ASSERT_EQ(denials.size(), 1u);
  EXPECT_EQ(json::parse(denials[0].body), json({{"status", "denied"}, {"denial_reason", "Too early"}}));

  go("/verticals/pharmacy/patient-history");
  ASSERT_TRUE(waitFor(find::key("history-load"))) << shownTexts();
  // With neither a name nor a customer the section shows a message and makes no request.
  tester.tap(find::key("history-load"));
  ASSERT_TRUE(waitFor(find::text("Enter a patient name or select a customer.")));
  EXPECT_TRUE(server.requestsTo("/api/verticals/pharmacy/patient-history/").empty());
  tester.enterText(find::key("history-name").first(), "  Walk In ");
  tester.tap(find::key("history-load"));
  ASSERT_TRUE(waitFor(find::key("history-body"))) << shownTexts();
  const auto reads = server.requestsTo("/api/verticals/pharmacy/patient-history/");
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].param("patient_name"), "Walk In");
  // A walk-in has no customer behind the name, so the parameter must be absent, not empty.
  EXPECT_FALSE(reads[0].param("customer_id").has_value());
  // The keys count from zero, so 9 is the tenth row and 10 would be the eleventh of the twelve
  // sent.
  EXPECT_TRUE(tester.exists(find::key("history-prescriptions-9")));
  EXPECT_FALSE(tester.exists(find::key("history-prescriptions-10"))) << "a section lists ten";
  EXPECT_TRUE(tester.exists(find::text("No dispensing records.")));
  EXPECT_TRUE(tester.exists(find::text("CLM-REJ")));
  EXPECT_FALSE(tester.exists(find::text("Enter a patient name or select a customer.")));
}

TEST_F(ClaimsScreensTest, TheControlledRegisterShowsAnUnknownTypeByItsTextAndFindsTheftInAnyCase) {
  go("/verticals/pharmacy/controlled-substance-log");
  ASSERT_TRUE(waitFor(find::text("Morphine"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Dispensed to Patient - 2.0 units")));
  EXPECT_TRUE(tester.exists(find::text("recalled - 4.0 units"))) << "an unknown type is not shown as a dispense";
  EXPECT_TRUE(tester.exists(find::text("2026-12-01")));
  EXPECT_TRUE(tester.exists(find::text("-"))) << "an entry without a time";
  // The server gives theft in lower case, so typing it in capitals shows that case does not
  // matter. Only Pethidine has that type; Morphine and Codeine must go.
  tester.enterText(find::type<ui::EditableText>().first(), "THEFT");
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Morphine")); }));
  EXPECT_TRUE(tester.exists(find::text("Pethidine")));
  EXPECT_FALSE(tester.exists(find::text("Codeine")));
}

}  // namespace
