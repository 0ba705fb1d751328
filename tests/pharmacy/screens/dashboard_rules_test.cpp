// The dashboard's readings of its figures: the setup milestones, the revenue shares, the monthly bars and
// their scale, the outstanding total and a dispense's date text.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/services/local_time.hpp"
#include "screens/verticals/pharmacy/screens/dashboard_rules.hpp"

namespace {

using json = nlohmann::json;
using namespace pharmacy;

// Fields left out of the answer take whatever fromJson gives for a missing key, so a case names
// just the figures it is about.
PharmacyDashboard dashboardOf(const json& answer) { return PharmacyDashboard::fromJson(answer); }

TEST(PharmacyDashboardRules, MilestonesFollowTheRecordAndTheOutsideCounts) {
  // counts holds the figures passed beside the dashboard record. doneLabels must follow the order
  // of setup.milestones, since the vectors are compared element by element.
  struct Case {
    const char* name;
    json answer;
    SetupCounts counts;
    int done;
    std::string next;
    std::vector<std::string> doneLabels;
  };
  // A milestone can be met by indirect evidence: the expiring batch counts as received stock
  // although stock_on_hand is 0, and a recent dispense counts without any dispensed_today_count.
  // Prescribers and facilities share one milestone and need both, so one prescriber with
  // facility_count 0 leaves done at 0.
  const std::vector<Case> cases{
      {"a new business", json::object(), {}, 0, "Add medicine products", {}},
      {"an expiring batch with no stock on hand",
       {{"stock_on_hand", 0}, {"expiring_batches", json::array({{{"id", 1}, {"drug", 2}, {"batch_number", "B1"},
                                                                 {"expiry_date", "2027-01-01"}}})}},
       {.products = 1},
       2,
       "Register medicine profiles",
       {"Add medicine products", "Receive stock batches"}},
      {"a prescriber without a facility", {{"facility_count", 0}}, {.prescribers = 1}, 0, "Add medicine products", {}},
      {"a prescriber and a facility", {{"facility_count", 1}}, {.prescribers = 1}, 1, "Add medicine products",
       {"Add prescribers and facilities"}},
      {"services known only from the catalogue", {{"service_count", 0}}, {.catalogueServices = 3}, 1, "Add medicine products",
       {"Configure services"}},
      {"a pending prescription and a recent dispense",
       {{"pending_prescription_count", 1}, {"recent_dispenses", json::array({{{"id", 1}, {"drug_name", "Amoxil"}}})}},
       {},
       2,
       "Add medicine products",
       {"Capture prescriptions", "Dispense medicines"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SetupProgress setup = setupProgress(dashboardOf(c.answer), c.counts);
    ASSERT_EQ(setup.total, 9);
    EXPECT_EQ(setup.done, c.done);
    EXPECT_EQ(setup.next, c.next);
    EXPECT_FALSE(setup.ready);
    // With two milestones done the progress is 2 / 9.0, a fraction from 0 to 1 and not a
    // percentage.
    EXPECT_DOUBLE_EQ(setup.progress, c.done / 9.0);
    std::vector<std::string> doneLabels;
    for (const SetupMilestone& milestone : setup.milestones) {
      if (milestone.done) doneLabels.push_back(milestone.label);
    }
    EXPECT_EQ(doneLabels, c.doneLabels);
  }
}

TEST(PharmacyDashboardRules, EveryMilestoneDoneIsReadyWithNoNext) {
  // The stock figure comes as the text "12.5" and must still count as stock on hand. Products and
  // prescribers are not in the record, so they are passed as counts below.
  const PharmacyDashboard dashboard = dashboardOf({{"drug_count", 4}, {"stock_on_hand", "12.5"}, {"facility_count", 1},
                                                   {"open_prescription_count", 2}, {"dispensed_today_count", 1},
                                                   {"service_count", 2}, {"insurer_count", 1}, {"active_price_agreement_count", 3}});
  const SetupProgress setup = setupProgress(dashboard, {.products = 5, .prescribers = 2});
  EXPECT_EQ(setup.done, 9);
  EXPECT_TRUE(setup.ready);
  EXPECT_EQ(setup.next, "");
  EXPECT_DOUBLE_EQ(setup.progress, 1.0);
  // The record holds 2 services: a catalogue count of 7 gives 7, while a catalogue count of 0
  // leaves the record's 2.
  EXPECT_EQ(serviceCount(dashboard, 7), 7);
  EXPECT_EQ(serviceCount(dashboard, 0), 2);
}

TEST(PharmacyDashboardRules, RevenueSharesAndOutstandingReadNumbersAndTexts) {
  // The text "750" and the number 250 add up to 1000, so the shares are the whole percentages 75
  // and 25.
  const RevenueSplit split = revenueSplit(dashboardOf({{"revenue_split_30d", {{"insurer_payments", "750"}, {"patient_cash", 250}}}}));
  EXPECT_DOUBLE_EQ(split.total, 1000);
  EXPECT_EQ(split.insurerShare, 75);
  EXPECT_EQ(split.patientShare, 25);

  // An unreadable amount counts as 0. With a total of 0 there is nothing to divide by, and both
  // shares stay 0.
  const RevenueSplit none = revenueSplit(dashboardOf({{"revenue_split_30d", {{"insurer_payments", 0}, {"patient_cash", "n/a"}}}}));
  EXPECT_DOUBLE_EQ(none.total, 0);
  EXPECT_EQ(none.insurerShare, 0);
  EXPECT_EQ(none.patientShare, 0);

  // 1200.50 + 300 + 0 = 1500.5: a balance without an insurer name still counts, and the text
  // "unknown" adds nothing.
  const PharmacyDashboard owed = dashboardOf({{"insurer_balances", json::array({{{"insurer__name", "NHIMA"}, {"outstanding", "1200.50"}},
                                                                                {{"outstanding", 300}},
                                                                                {{"outstanding", "unknown"}}})}});
  EXPECT_DOUBLE_EQ(outstandingTotal(owed), 1500.5);
}

TEST(PharmacyDashboardRules, MonthlyBarsCountsTotalAndScale) {
  const MonthlyDispensing months = monthlyDispensing(dashboardOf(
      {{"monthly_dispenses", json::array({{{"month", "January"}, {"dispense_count", 4}},
                                          {{"month", "Feb"}, {"dispense_count", 0}},
                                          {{"dispense_count", 8}}})}}));
  // The entry without a month keeps its place with an empty label, so labels and values stay
  // aligned by index.
  EXPECT_EQ(months.labels, (std::vector<std::string>{"January", "Feb", ""}));
  EXPECT_EQ(months.values, (std::vector<long long>{4, 0, 8}));
  EXPECT_EQ(months.total, 12);
  // The top lies 30 percent above the largest bar, 8 * 1.3 = 10.4, while the grid step is a third
  // of that bar itself, 8 / 3.
  EXPECT_DOUBLE_EQ(months.scaleTop, 10.4);
  EXPECT_DOUBLE_EQ(months.gridStep, 8.0 / 3);

  // Counts as texts and fractions, and values that are no count.
  const MonthlyDispensing read = monthlyDispensing(dashboardOf(
      {{"monthly_dispenses", json::array({{{"dispense_count", "7"}}, {{"dispense_count", 2.9}}, {{"dispense_count", "7 units"}},
                                          {{"dispense_count", true}}})}}));
  // 2.9 is cut to 2 and not rounded to 3. "7 units" is refused as a whole instead of being read up
  // to the blank, and true does not become 1.
  EXPECT_EQ(read.values, (std::vector<long long>{7, 2, 0, 0}));

  const MonthlyDispensing zeros = monthlyDispensing(dashboardOf({{"monthly_dispenses", json::array({{{"dispense_count", 0}}})}}));
  // With a largest bar of 0 the scale falls back to 5 with a step of 1, as a top and step of 0
  // would leave no scale to draw on.
  EXPECT_DOUBLE_EQ(zeros.scaleTop, 5);
  EXPECT_DOUBLE_EQ(zeros.gridStep, 1);

  EXPECT_EQ(shortMonth("January"), "Jan");
  EXPECT_EQ(shortMonth("Ma"), "Ma");
  // The cut counts characters and not bytes: "é" takes two bytes in UTF-8, so the first three
  // bytes would give just "Dé".
  EXPECT_EQ(shortMonth("Décembre"), "Déc");
}

TEST(PharmacyDashboardRules, DispenseDateText) {
  using std::chrono::hours;
  // The dispense is at 10:00 local time, so an age of 23 hours reaches 09:00 on the next day.
  const Timestamp fifthOfMarch = localMidnight(Date{std::chrono::year{2026}, std::chrono::March, std::chrono::day{5}}) + hours(10);
  struct Case {
    hours age;
    std::string text;
  };
  // Whole 24-hour spans decide the text, not calendar days: 23 hours is still "Today", 30 hours is
  // one span, and 24 * 7 - 1 = 167 hours is six spans. At ten days the text is the date of the
  // dispense itself, day before month and without leading zeros.
  const std::vector<Case> cases{{hours(0), "Today"},      {hours(23), "Today"},      {hours(30), "Yesterday"},
                                {hours(24 * 3), "3d ago"}, {hours(24 * 7 - 1), "6d ago"}, {hours(24 * 10), "5/3"}};
  for (const Case& c : cases) {
    EXPECT_EQ(dispenseDateText(fifthOfMarch, fifthOfMarch + c.age), c.text) << c.age.count() << " hours";
  }
}

}  // namespace
