// The hub's dashboard against the loopback server: the setup card with the counts of the outside lists,
// the balances and the six latest dispenses, a quick action's route, and a failed load retried.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pharmacy_hub_test.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// Runs the dashboard section inside the hub's router against canned loopback answers and checks
// what it draws. The fixture's constructor registers the reads, and start() mounts the routes
// afterwards, so a test can set failures_ in between. The dashboard handler weighs failures_
// against the running count in failedReads_ to decide whether a read fails. Since answers arrive
// after the page is mounted, tests wait for a text before they check the rest or tap. The second
// fixture answers the dashboard read with an empty object and follows the setup guide from there.
json dispenses(int count) {
  json rows = json::array();
  for (int i = 1; i <= count; ++i) {
    // Only row 1 names a patient; the others carry an empty name.
    rows.push_back({{"id", i}, {"drug", 3}, {"drug_name", "Amoxicillin"}, {"brand_name", "Amoxil"}, {"quantity_dispensed", 2},
                    {"unit", "tabs"}, {"patient_name", i == 1 ? "Jane Banda" : ""}});
  }
  return rows;
}

class PharmacyDashboardScreenTest : public PharmacyHubTest {
 protected:
  PharmacyDashboardScreenTest() : PharmacyHubTest({"view_prescription"}) {
    server.get("/api/verticals/pharmacy/dashboard/", [this](const httplib::Request&, httplib::Response& res) {
      // The first reads fail: a 500 with the server's reason, then a 404.
      if (const int failed = failedReads_++; failed < failures_) {
        // With failures_ at 2, read 0 gets the 500, read 1 the 404 and read 2 the full answer.
        return failed == 0 ? answer(res, 500, {{"detail", "Dashboard unavailable"}}) : answer(res, 404, {{"detail", "Not found."}});
      }
      // The service_count of 0 here differs from the 3 in the services list, so the expected "3
      // configured" can only come from that list.
      answer(res, 200, {{"drug_count", 5}, {"service_count", 0}, {"facility_count", 1}, {"open_prescription_count", 2},
                        {"insurer_balances", json::array({{{"insurer__name", "NHIMA"}, {"claim_count", 4}, {"outstanding", "1500"}}})},
                        {"monthly_dispenses", json::array({{{"month", "March"}, {"dispense_count", 4}}})},
                        {"revenue_split_30d", {{"insurer_payments", 750}, {"patient_cash", 250}}},
                        {"recent_dispenses", dispenses(7)}});
    });
    // An empty product list keeps the products step pending, although the dashboard itself counts
    // 5 medicines.
    server.get("/api/products/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    });
    // This list is a bare array, while products and services come as pages with count, next and
    // results.
    server.get("/api/verticals/pharmacy/prescribers/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 1}, {"first_name", "Ada"}, {"last_name", "Moyo"}}}));
    });
    server.get("/api/services/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 3}, {"next", nullptr},
                        {"results", json::array({{{"id", 1}, {"name", "Consultation"}}, {{"id", 2}, {"name", "Blood pressure"}},
                                                 {{"id", 3}, {"name", "Vaccination"}}})}});
    });
  }

  // The dashboard's handler counts down this fixture's failures.
  ~PharmacyDashboardScreenTest() override { endScreen(); }

  // Kept out of the constructor because the page reads the dashboard once it is mounted, and
  // failures_ must be set by then.
  void start() {
    // The second route gives the Medicines quick action a place to land.
    startHub({{"/verticals/pharmacy/dashboard", 0}, {"/verticals/pharmacy/drug-profiles", 1}}, "/verticals/pharmacy/dashboard");
  }

  // Atomic because the server runs its handlers on its own threads while the test writes from this
  // one.
  std::atomic<int> failures_{0};
  // Counts each dashboard read, successful ones included.
  std::atomic<int> failedReads_{0};
};

TEST_F(PharmacyDashboardScreenTest, ShowsSetupFiguresBalancesAndTheLatestDispenses) {
  start();
  // Medicines, prescribers with a facility, prescriptions, dispenses and the catalogue's services are done.
  ASSERT_TRUE(waitFor(find::text("3 configured"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("5 of 9 ready"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Guided setup")));
  EXPECT_TRUE(tester.exists(find::text("Continue setup before using dependent forms. Next: Add medicine products.")));
  EXPECT_TRUE(tester.exists(find::text("Continue setup")));

  EXPECT_TRUE(tester.exists(find::text("Pending fulfillment")));
  // 750 from insurers and 250 in cash make 1000, hence 75% and 25%.
  EXPECT_TRUE(tester.exists(find::text("75% / 25%")));
  EXPECT_TRUE(tester.exists(find::text("Total: 4")));
  EXPECT_TRUE(tester.exists(find::text("Outstanding Balances")));
  EXPECT_TRUE(tester.exists(find::text("4 claims")));

  EXPECT_TRUE(tester.exists(find::text("View All")));
  // The whole quantity 2 is drawn with one decimal.
  EXPECT_TRUE(tester.exists(find::text("2.0 tabs - Jane Banda")));
  // The keys count positions from 0, not ids: six of the seven rows are drawn as 0 to 5. Were they
  // ids, the sixth row would own key 6 and the next check would fail.
  EXPECT_TRUE(tester.exists(find::key("pharmacy-activity-5")));
  EXPECT_FALSE(tester.exists(find::key("pharmacy-activity-6")));

  tester.tap(find::key("pharmacy-action-Medicines"));
  EXPECT_TRUE(pumpUntil([&] { return appRouter->location() == "/verticals/pharmacy/drug-profiles"; })) << appRouter->location();
}

class NewPharmacyDashboardTest : public PharmacyHubTest {
 protected:
  NewPharmacyDashboardTest() : PharmacyHubTest({"view_prescription"}) {
    server.get("/api/verticals/pharmacy/dashboard/", [](const httplib::Request&, httplib::Response& res) {
      // With no keys at all, each figure has to fall back to nothing instead of failing the load.
      answer(res, 200, json::object());
    });
  }
};

TEST_F(NewPharmacyDashboardTest, ContinueSetupOpensTheGuideWhoseNextStepOpensTheProductForm) {
  // The routes are written out because startHub can only map a path to a hub section, and the
  // product form is a plain text page here.
  std::vector<router::Route<ui::Node>> routes{
      {.path = "/verticals/pharmacy/dashboard",
       .builder = [](const router::RouteState&) -> ui::Node { return ui::view<PharmacyScreen>(PharmacyScreenProps{.section = 0}); }},
      {.path = "/products/create", .builder = [](const router::RouteState&) -> ui::Node { return ui::Text{.text = "Product form"}; }}};
  startRouter(std::move(routes), "/verticals/pharmacy/dashboard");
  ASSERT_TRUE(waitFor(find::text("0 of 9 ready"))) << shownTexts();
  tester.tap(find::text("Continue setup"));
  ASSERT_TRUE(waitFor(find::text("Pharmacy guided setup"))) << shownTexts();
  // The guide counts 11 steps and the dashboard card 9, so the two totals are not meant to agree.
  ASSERT_TRUE(waitFor(find::text("0 of 11 complete"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Step 1 of 11")));

  // Choosing a later step keeps it shown; its blocked button names the missing record.
  tester.tap(find::key("setup-guide-next"));
  ASSERT_TRUE(waitFor(find::text("Step 2 of 11"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Add at least one product first.")));
  EXPECT_TRUE(tester.exists(find::text("Go to next pending")));

  // Step 2 is still the one shown, yet its button leads to the form of the missing product.
  tester.tap(find::text("Continue: Add medicine products"));
  ASSERT_TRUE(waitFor(find::text("Product form"))) << shownTexts();
  // The guide has to close when it navigates, or it would stay over the product form.
  EXPECT_FALSE(tester.exists(find::text("Pharmacy guided setup")));
  EXPECT_EQ(appRouter->location(), "/products/create");
}

// A failed read says what could not be loaded and why, never the server's bare text, and offers a retry.
TEST_F(PharmacyDashboardScreenTest, AFailedLoadSaysWhatFailedAndOffersTryAgain) {
  failures_ = 2;
  start();
  // The order follows the handler's: the 500's reason is kept and gets a full stop, while the
  // 404's detail is replaced by general words.
  for (const char* shown : {"Could not load the pharmacy dashboard. Dashboard unavailable.",
                            "Could not load the pharmacy dashboard. The server does not have it."}) {
    ASSERT_TRUE(waitFor(find::text(shown))) << shownTexts();
    EXPECT_FALSE(tester.exists(find::text("Not found.")));
    // Each tap causes the next read: the first brings the 404, the second the successful answer.
    tester.tap(find::text("Try again"));
  }
  EXPECT_TRUE(waitFor(find::text("Recent Activity"))) << shownTexts();
}

}  // namespace
