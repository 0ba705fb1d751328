// The guided setup's steps from the records that exist: done, blocked, the button's label and route, the
// controlled step, and the step shown.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "screens/verticals/pharmacy/screens/setup_guide_rules.hpp"

namespace {

using json = nlohmann::json;
using namespace pharmacy;

// Runs the whole chain that the tests here share: the JSON is parsed into the dashboard figures,
// guideCounts merges those with the lists, and guideSteps builds the steps from the counts. A
// failure can therefore come from any of the three. Leaving out the lists means their defaults, so
// an empty object alone describes a business with no records.
std::vector<GuideStep> stepsOf(const json& dashboard, const GuideLists& lists = {}) {
  return guideSteps(guideCounts(PharmacyDashboard::fromJson(dashboard), lists));
}

// Collects the effective labels in step order, so one comparison checks both the wording and the
// order of the steps.
std::vector<std::string> labels(const std::vector<GuideStep>& steps) {
  std::vector<std::string> shown;
  for (const GuideStep& step : steps) shown.push_back(step.effectiveActionLabel());
  return shown;
}

TEST(PharmacySetupGuideRules, ANewBusinessStartsAtProductsWithTheLaterStepsBlocked) {
  const std::vector<GuideStep> steps = stepsOf(json::object());
  ASSERT_EQ(steps.size(), 11u);
  // This index counts from 0, while the blocked numbers gathered below count from 1.
  EXPECT_EQ(firstPendingStep(steps), 0);
  EXPECT_EQ(doneSteps(steps), 0);
  std::vector<int> blocked;
  for (int i = 0; i < 11; ++i) {
    if (steps[static_cast<std::size_t>(i)].blocked) blocked.push_back(i + 1);
  }
  // Steps 1, 4, 7 and 8 depend on no earlier record and stay open even for an empty business.
  EXPECT_EQ(blocked, (std::vector<int>{2, 3, 5, 6, 9, 10, 11}));
  // A blocked step's label names the prerequisite to meet first. Step 9 asks for an insurer here,
  // and only once one exists does it ask for a medicine.
  EXPECT_EQ(labels(steps), (std::vector<std::string>{"Add product", "Add product first", "Add medicine first", "Add prescriber",
                                                     "Add medicine first", "Receive batch first", "Add service", "Add insurer",
                                                     "Add insurer first", "Add insurer first", "Create prescription first"}));
  EXPECT_EQ(steps[0].effectiveRoute(), "/products/create");
  // A blocked step leads to the page that clears its blocker, so step 2 opens the same product
  // form as step 1.
  EXPECT_EQ(steps[1].effectiveRoute(), "/products/create");
  EXPECT_EQ(steps[5].effectiveRoute(), "/verticals/pharmacy/batches");
  EXPECT_EQ(steps[5].blocker, "Receive a medicine batch first.");
}

TEST(PharmacySetupGuideRules, CountsFromTheFiguresOrTheListsMarkStepsDone) {
  struct Case {
    const char* name;
    json dashboard;
    GuideLists lists;
    int step;  // counted from 1
    bool done;
    std::string label;
    std::string route;
  };
  // Step 4 needs both a prescriber and a facility: one prescriber alone leaves it open with "Add
  // facility", and a facility_count of 1 from the figures then completes it, so one step can draw
  // on both sources. Step 11 is done in both of its cases, but its route changes from refills to
  // patient history once refills exist.
  const std::vector<Case> cases{
      {"insurers known only from the figures", {{"insurer_count", 2}}, {}, 8, true, "Review", "/verticals/pharmacy/insurers"},
      {"services from the business catalogue", json::object(), {.businessServices = 3}, 7, true, "Review", "/services/catalog"},
      {"a product, then the products list", json::object(), {.products = 1}, 1, true, "Review", "/products/list"},
      {"a prescriber but no facility", json::object(), {.prescribers = 1}, 4, false, "Add facility", "/verticals/pharmacy/facilities"},
      {"a facility from the figures completes step 4", {{"facility_count", 1}}, {.prescribers = 1}, 4, true, "Review",
       "/verticals/pharmacy/facilities"},
      {"dispensing needs a prescription once batches exist", {{"drug_count", 1}}, {.batches = 2}, 6, false, "Create prescription first",
       "/verticals/pharmacy/prescriptions"},
      {"prices wait for medicines once insurers exist", {{"insurer_count", 1}}, {}, 9, false, "Add medicine first",
       "/verticals/pharmacy/drug-profiles"},
      {"claims with an authorisation open the claims", {{"insurer_count", 1}, {"pending_auth_count", 1}, {"open_prescription_count", 1}},
       {}, 10, true, "Review", "/verticals/pharmacy/claims"},
      {"a dispense unblocks refills without a prescription", {{"dispensed_today_count", 1}}, {}, 11, true, "Review",
       "/verticals/pharmacy/refills"},
      {"refills open the history once there are some", json::object(), {.refills = 2}, 11, true, "Review",
       "/verticals/pharmacy/patient-history"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<GuideStep> steps = stepsOf(c.dashboard, c.lists);
    // The case counts from 1 and the vector from 0; at() throws if a step is missing instead of
    // reading past the end.
    const GuideStep& step = steps.at(static_cast<std::size_t>(c.step - 1));
    EXPECT_EQ(step.done, c.done);
    EXPECT_EQ(step.effectiveActionLabel(), c.label);
    EXPECT_EQ(step.effectiveRoute(), c.route);
  }
}

TEST(PharmacySetupGuideRules, ControlledMedicinesAddATwelfthStep) {
  const std::vector<GuideStep> steps = stepsOf({{"controlled_drug_count", 1}});
  ASSERT_EQ(steps.size(), 12u);
  EXPECT_EQ(steps[11].title, "Track controlled medicines");
  // The controlled count brings no stock with it, so the added step is still waiting for a batch.
  EXPECT_EQ(steps[11].effectiveActionLabel(), "Receive batch first");
  // A controlled entry in the lists adds the step too, without any figure from the dashboard.
  EXPECT_EQ(stepsOf(json::object(), {.controlledEntries = 1}).size(), 12u);
}

TEST(PharmacySetupGuideRules, TheShownStepFollowsThePendingOneUntilChosen) {
  const std::vector<GuideStep> steps = stepsOf(json::object(), {.products = 1});
  // Without a choice the passed index 0 is ignored: the product completes step 1, so the pending
  // step at index 1 is shown.
  EXPECT_EQ(displayedStep(steps, 0, false), 1);
  EXPECT_EQ(displayedStep(steps, 4, true), 4);
  // A chosen index is clamped to the existing steps: -1 becomes 0, and 40 becomes 10, the last of
  // eleven.
  EXPECT_EQ(displayedStep(steps, -1, true), 0);
  EXPECT_EQ(displayedStep(steps, 40, true), 10);

  // No controlled figure is given, so there are eleven steps, and products and prescribers come
  // from the lists while the figures cover the rest.
  const std::vector<GuideStep> all = stepsOf({{"drug_count", 1}, {"stock_on_hand", 3}, {"facility_count", 1}, {"open_prescription_count", 1},
                                              {"dispensed_today_count", 1}, {"service_count", 1}, {"insurer_count", 1},
                                              {"active_price_agreement_count", 1}, {"pending_claims", 1}},
                                             {.products = 1, .prescribers = 1});
  EXPECT_EQ(doneSteps(all), 11);
  EXPECT_EQ(firstPendingStep(all), std::nullopt);
  // With no pending step left to follow, the guide shows the first one.
  EXPECT_EQ(displayedStep(all, 0, false), 0);
  EXPECT_EQ(all[0].effectiveActionLabel(), "Review");
}

}  // namespace
