// The prescriptions section of the pharmacy hub on the headless tester against the loopback server: the
// list, its search and empty state, a dispense capped at the chosen batch and sent from the batch expiring
// first, a controlled line held back until the prescription is ticked as verified, the sale refused
// without an open session and sent into it once there is one, and the claim.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/local/sessions/local_sessions.hpp"
#include "providers/current_session_provider.hpp"
#include "providers/modules/pharmacy_provider.hpp"
#include "screens/verticals/pharmacy/pharmacy_screen.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_onboarding_scope.hpp"
#include "pharmacy_hub_test.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// The server's one prescription as the steps leave it.
struct PharmacyServerState {
  std::mutex lock;
  double dispensed = 0;
  double controlledDispensed = 0;
  bool sold = false;
  bool claimed = false;
  int failDispense = 0;  // the status the next dispense is answered with, not recorded (0: none)

  json prescription() {
    std::lock_guard guard(lock);
    json rx{{"id", 1},
            {"patient_name", "Grace Phiri"},
            {"reference_number", "RX-100"},
            {"prescriber_name", "Dr Banda"},
            {"insurer", 4},
            {"insurer_name", "MASM"},
            {"issued_on", "2026-12-01T10:00:00"},
            {"status", dispensed > 0 ? "partial" : "pending"},
            {"billing_status", claimed ? "claim_submitted" : sold ? "billed" : "unbilled"},
            {"total_amount", 60},
            {"insurer_covered_amount", 48},
            {"patient_payable_amount", 12},
            {"items", json::array({{{"id", 11}, {"drug", 5}, {"drug_name", "Amoxicillin"}, {"unit", "tab"},
                                    {"quantity_prescribed", 10}, {"quantity_dispensed", dispensed},
                                    {"remaining_quantity", 10 - dispensed}},
                                   {{"id", 12}, {"drug", 6}, {"drug_name", "Morphine"}, {"unit", "ml"},
                                    {"quantity_prescribed", 5}, {"quantity_dispensed", controlledDispensed},
                                    {"remaining_quantity", 5 - controlledDispensed}}})},
            {"claims", json::array()}};
    if (sold) {
      rx["related_order_id"] = 70;
      rx["related_order_number"] = "ORD-70";
    }
    return rx;
  }
};

json batchJson(std::int64_t id, std::int64_t drug, const std::string& number, const std::string& expiry, double available) {
  return {{"id", id},           {"drug", drug},          {"drug_name", drug == 5 ? "Amoxicillin" : "Morphine"},
          {"batch_number", number}, {"expiry_date", expiry}, {"quantity_on_hand", 40},
          {"available_quantity", available}, {"unit", "tab"}, {"is_expired", false}, {"status", "active"}};
}

class PrescriptionsScreenTest : public LoopbackScreenTest {
 protected:
  PrescriptionsScreenTest() : LoopbackScreenTest({"view_prescription"}) {
    markPharmacyTourSeen(tester.loop());
    PriceFormatter::configure();
    server.get("/api/verticals/pharmacy/prescriptions/", [state = state_](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 1}, {"results", json::array({state->prescription()})}});
    });
    server.get("/api/verticals/pharmacy/drug-batches/", [](const httplib::Request&, httplib::Response& res) {
      // The later batch comes first in the list; the earlier one has only 3 available.
      answer(res, 200, json::array({batchJson(20, 5, "B-LATE", "2027-09-01", 40), batchJson(21, 5, "B-EARLY", "2027-03-01", 3),
                                    batchJson(22, 6, "M-1", "2027-05-01", 10)}));
    });
    server.get("/api/verticals/pharmacy/drug-profiles/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 5}, {"generic_name", "Amoxicillin"}, {"controlled_substance", false}},
                                    {{"id", 6}, {"generic_name", "Morphine"}, {"controlled_substance", true}}}));
    });
    server.get("/api/verticals/pharmacy/insurers/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 4}, {"name", "MASM"}, {"scheme_name", "Gold"}}}));
    });
    server.post("/api/verticals/pharmacy/prescriptions/1/dispense/", [state = state_](const httplib::Request& req, httplib::Response& res) {
      const json body = json::parse(req.body);
      {
        std::lock_guard guard(state->lock);
        if (const int status = std::exchange(state->failDispense, 0)) return answer(res, status, {{"detail", "Not now."}});
        const double quantity = body.value("quantity_dispensed", 0.0);
        (body.value("prescription_item", 0) == 11 ? state->dispensed : state->controlledDispensed) += quantity;
      }
      answer(res, 200, {{"detail", "ok"}});
    });
    server.post("/api/verticals/pharmacy/prescriptions/1/create_sales_order/", [state = state_](const httplib::Request&, httplib::Response& res) {
      {
        std::lock_guard guard(state->lock);
        state->sold = true;
      }
      answer(res, 200, {{"prescription", state->prescription()}, {"order_number", "ORD-70"}});
    });
    server.post("/api/verticals/pharmacy/prescriptions/1/submit_claim/", [state = state_](const httplib::Request&, httplib::Response& res) {
      {
        std::lock_guard guard(state->lock);
        state->claimed = true;
      }
      answer(res, 201, {{"id", 3}, {"prescription", 1}, {"claim_number", "CLM-3"}, {"status", "submitted"}, {"amount_claimed", 48}});
    });
    startRouter({{.path = "/verticals/pharmacy/prescriptions",
                  .builder = [](const router::RouteState&) -> ui::Node {
                    return ui::view<PharmacyScreen>(PharmacyScreenProps{.section = 2});
                  }}},
                "/verticals/pharmacy/prescriptions");
  }

  // Whether the reads the dispense sheet depends on have landed (it waits until they have): the sheet
  // takes the batches as they stand when it opens, and asks for the pharmacist's check on a line whose
  // medicine's profile is still loading.
  bool sheetReadsLanded() {
    return pumpUntil([&] {
      const auto& batches = providers().read(drugBatchesProvider);
      const DrugProfilesState& medicines = providers().read(drugProfilesProvider);
      return !batches.isLoading() && batches.valueOrNull() && !medicines.isLoading && !medicines.error;
    });
  }
  json lastBody(const std::string& path) {
    const auto sent = server.requestsTo(path);
    return sent.empty() ? json() : json::parse(sent.back().body);
  }
  void openSession() {
    const json session{{"id", 40}, {"session_number", "S-40"}, {"register", 2}, {"register_name", "Front"}, {"opened_by", 7},
                       {"status", "open"}, {"opened_at", "2026-12-01T08:00:00Z"}, {"opening_cash", 100}};
    server.get(R"(/api/pos-sessions/sessions/(\d+)/)", [session](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, session);
    });
    tester.loop().await(LocalDbService::instance().area<LocalSessions>().upsertSessionModel(session));
    auto loading = providers().read(currentSessionProvider.notifier()).loadCurrentUserSession(7);
    pumpUntil([&] { return loading.ready(); });
  }

  std::shared_ptr<PharmacyServerState> state_ = std::make_shared<PharmacyServerState>();
};

TEST_F(PrescriptionsScreenTest, ALineIsDispensedFromTheEarliestBatchSoldInTheOpenSessionAndClaimed) {
  ASSERT_TRUE(waitFor(find::text("Grace Phiri"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("RX-100 - Dr Banda - Given 2026-12-01")));
  EXPECT_FALSE(tester.exists(find::text("Create sale"))) << "nothing dispensed yet";
  const auto* scope = tester.one(find::key("pharmacy-title")).find<PharmacyOnboarding>();
  EXPECT_NE(scope, nullptr) << "the section sits inside the hub's scope";
  EXPECT_TRUE(tester.exists(find::text("Setup"))) << "the hub offers its guided setup";
  EXPECT_TRUE(tester.exists(find::text("Tour"))) << "the hub offers its walkthrough";

  // The search narrows the list; nothing found shows the empty state, the filter bar stays.
  tester.enterText(find::key("prescriptions-search").first(), "ibuprofen");
  ASSERT_TRUE(waitFor(find::text("No prescriptions match the current filters.")));
  tester.enterText(find::key("prescriptions-search").first(), "AMOX");
  ASSERT_TRUE(waitFor(find::text("Grace Phiri")));

  // The sheet takes the batch expiring first and caps the quantity at what it has available.
  ASSERT_TRUE(sheetReadsLanded()) << shownTexts();
  tester.tap(find::key("dispense-11").first());
  ASSERT_TRUE(waitFor(find::text("Dispense Medicine"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("B-EARLY")));
  tester.enterText(find::key("dispense-quantity").first(), "4");
  tester.tap(find::key("dispense-submit").first());
  ASSERT_TRUE(waitFor(find::text("Enter a valid quantity (max 3.0)."))) << shownTexts();
  EXPECT_TRUE(server.requestsTo("/api/verticals/pharmacy/prescriptions/1/dispense/").empty());
  tester.enterText(find::key("dispense-quantity").first(), "3");
  tester.tap(find::key("dispense-submit").first());
  ASSERT_TRUE(waitFor(find::text("Medicine dispensed."))) << shownTexts();
  const auto dispensed = server.requestsTo("/api/verticals/pharmacy/prescriptions/1/dispense/");
  ASSERT_EQ(dispensed.size(), 1u);
  EXPECT_EQ(json::parse(dispensed[0].body),
            (json{{"drug", 5}, {"quantity_dispensed", 3.0}, {"prescription_item", 11}, {"batch", 21}, {"unit", "tab"}}));
  EXPECT_FALSE(dispensed[0].header("X-Idempotency-Key").empty());

  // The controlled line waits for the pharmacist's tick.
  ASSERT_TRUE(waitFor(find::text("Create sale"))) << "the list did not reload after the dispense";
  // The batches the dispense reloads.
  ASSERT_TRUE(sheetReadsLanded()) << shownTexts();
  tester.tap(find::key("dispense-12").first());
  ASSERT_TRUE(waitFor(find::text("Prescription verified")));
  tester.tap(find::key("dispense-submit").first());
  ASSERT_TRUE(waitFor(find::text("Tick \"Prescription verified\" before dispensing this medicine.")));
  EXPECT_EQ(server.requestsTo("/api/verticals/pharmacy/prescriptions/1/dispense/").size(), 1u);
  tester.tap(find::key("dispense-verified").first());
  tester.tap(find::key("dispense-submit").first());
  ASSERT_TRUE(pumpUntil([&] { return server.requestsTo("/api/verticals/pharmacy/prescriptions/1/dispense/").size() == 2; }));
  EXPECT_EQ(lastBody("/api/verticals/pharmacy/prescriptions/1/dispense/")["batch"], 22);
  ASSERT_TRUE(waitFor(find::text("5.0 / 5.0 ml dispensed"))) << "the list did not reload after the second dispense";

  // No open session: refused before anything is sent. Then the sale goes into the session.
  ASSERT_TRUE(waitFor(find::key("create-sale-1")));
  tester.tap(find::key("create-sale-1").first());
  ASSERT_TRUE(waitFor(find::text("Open your POS session before completing a prescription sale.")));
  EXPECT_TRUE(tester.exists(find::text("Open session"))) << "the bar offers the way to open one";
  EXPECT_TRUE(server.requestsTo("/api/verticals/pharmacy/prescriptions/1/create_sales_order/").empty());
  openSession();
  ASSERT_TRUE(providers().read(currentSessionProvider).session.has_value()) << "no current session";
  tester.tap(find::key("create-sale-1").first());
  ASSERT_TRUE(waitFor(find::text("Sale created: ORD-70")))
      << shownTexts() << server.requestsTo("/api/verticals/pharmacy/prescriptions/1/create_sales_order/").size();
  const auto sold = server.requestsTo("/api/verticals/pharmacy/prescriptions/1/create_sales_order/");
  ASSERT_EQ(sold.size(), 1u);
  EXPECT_EQ(json::parse(sold[0].body), (json{{"payment_method", "cash"}, {"session_id", 40}}));

  // Billed with an insurer: the claim, once.
  ASSERT_TRUE(waitFor(find::key("submit-claim-1"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("create-sale-1")));
  tester.tap(find::key("submit-claim-1").first());
  // A second press while the claim runs is ignored; a quick answer may already have taken the button away.
  if (tester.exists(find::key("submit-claim-1"))) tester.tap(find::key("submit-claim-1").first());
  ASSERT_TRUE(waitFor(find::text("Claim CLM-3 submitted."))) << shownTexts();
  EXPECT_EQ(server.requestsTo("/api/verticals/pharmacy/prescriptions/1/submit_claim/").size(), 1u);
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("submit-claim-1")); })) << "the claim stayed on offer";
}

// A dispensing saved while the server is out of reach counts on the card at once: what remains falls, the
// line says what waits, and no second dispensing of what it gave is offered; it reaches the server once.
TEST_F(PrescriptionsScreenTest, AnOfflineDispensingCountsOnTheCardAndIsSentOnce) {
  ASSERT_TRUE(waitFor(find::key("dispense-12"))) << shownTexts();
  ASSERT_TRUE(sheetReadsLanded()) << shownTexts();
  ASSERT_TRUE(goOfflineOnceSettled());
  tester.tap(find::key("dispense-12").first());
  ASSERT_TRUE(waitFor(find::key("dispense-verified")));
  tester.tap(find::key("dispense-verified").first());
  tester.tap(find::key("dispense-submit").first());
  ASSERT_TRUE(waitFor(find::text("Saved on this device. It will sync when you are back online."))) << shownTexts();
  ASSERT_TRUE(waitFor(find::key("dispense-waiting-12"))) << shownTexts();
  EXPECT_EQ(tester.one(find::key("dispense-waiting-12")).textContent(), "5.0 ml waiting to sync");
  EXPECT_TRUE(tester.exists(find::text("5.0 / 5.0 ml dispensed")));
  EXPECT_FALSE(tester.exists(find::key("dispense-12"))) << "a second dispensing of the same quantity is offered";
  EXPECT_TRUE(tester.exists(find::key("dispense-11"))) << "the other line is untouched";

  goOnline();
  ASSERT_TRUE(pumpUntil([&] { return server.requestsTo("/api/verticals/pharmacy/prescriptions/1/dispense/").size() == 1; }));
  EXPECT_EQ(lastBody("/api/verticals/pharmacy/prescriptions/1/dispense/")["quantity_dispensed"], 5);
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(server.requestsTo("/api/verticals/pharmacy/prescriptions/1/dispense/").size(), 1u);
}

// A dispense whose answer was a 5xx may have been recorded: the sheet says so and stays open with the
// choice, the list is read again and the same choice pressed again is a retry under its first key. After a
// refusal the sheet says the server's reason, and a corrected quantity goes under a new key; a refusal because
// the prescription moved on meanwhile (a 409) has the list read again as well.
TEST_F(PrescriptionsScreenTest, ADispenseMadeAgainAfterAFailureKeepsItsKeyOnlyWhenItMayHaveBeenRecorded) {
  struct Row {
    int status;
    const char* failureShown;
    const char* retriedQuantity;
    bool sameKey;
    bool readAgain;
  };
  const Row rows[] = {
      {503, "It may have been recorded - check the list before trying again", "2", true, true},
      {400, "Dispense failed: Not now.", "1", false, false},
      {409, "Dispense failed: Not now.", "1", false, true},
  };
  const std::string path = "/api/verticals/pharmacy/prescriptions/1/dispense/";
  for (const Row& row : rows) {
    {
      std::lock_guard guard(state_->lock);
      state_->failDispense = row.status;
    }
    const std::size_t sent = server.requestsTo(path).size();
    const std::size_t reads = server.requestsTo("/api/verticals/pharmacy/prescriptions/").size();
    ASSERT_TRUE(waitFor(find::key("dispense-11"))) << shownTexts();
    ASSERT_TRUE(sheetReadsLanded()) << shownTexts();
    tester.tap(find::key("dispense-11").first());
    ASSERT_TRUE(waitFor(find::text("B-EARLY"))) << shownTexts();
    tester.enterText(find::key("dispense-quantity").first(), "2");
    tester.tap(find::key("dispense-submit").first());
    ASSERT_TRUE(waitFor(find::key("dispense-failure"))) << row.status << shownTexts();
    EXPECT_TRUE(tester.exists(find::text(row.failureShown))) << row.status << shownTexts();
    EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("dispense-quantity").first())).textContent(), "2")
        << "the sheet keeps the choice";
    if (row.readAgain) {
      ASSERT_TRUE(pumpUntil([&] { return server.requestsTo("/api/verticals/pharmacy/prescriptions/").size() > reads; }))
          << "the list was not read again after " << row.status;
    }
    tester.enterText(find::key("dispense-quantity").first(), row.retriedQuantity);
    tester.tap(find::key("dispense-submit").first());
    ASSERT_TRUE(pumpUntil([&] { return server.requestsTo(path).size() == sent + 2; })) << row.status;
    ASSERT_TRUE(waitFor(find::text("Medicine dispensed."))) << shownTexts();
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("dispense-quantity")); })) << "the sheet closes once it went";
    const auto presses = server.requestsTo(path);
    const std::string first = presses[sent].header("X-Idempotency-Key");
    EXPECT_FALSE(first.empty()) << row.status;
    EXPECT_EQ(presses[sent + 1].header("X-Idempotency-Key") == first, row.sameKey) << row.status;
  }
}

// The app bar reloads the list once when the connection comes back, and not again for the same state.
TEST_F(PrescriptionsScreenTest, TheListReloadsOnceWhenTheConnectionComesBack) {
  ASSERT_TRUE(waitFor(find::text("Grace Phiri"))) << shownTexts();
  const auto reads = [&] { return server.requestsTo("/api/verticals/pharmacy/prescriptions/").size(); };
  ASSERT_TRUE(goOfflineOnceSettled());
  pumpFor(std::chrono::milliseconds(200));
  const std::size_t before = reads();
  goOnline();
  ASSERT_TRUE(pumpUntil([&] { return reads() == before + 1; })) << "no reload after the connection came back";
  ConnectivityService::instance().markReachable();
  pumpFor(std::chrono::milliseconds(500));
  EXPECT_EQ(reads(), before + 1) << "the same state reloaded again";
  EXPECT_TRUE(tester.exists(find::text("Grace Phiri")));
}

}  // namespace
