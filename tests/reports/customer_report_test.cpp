// The customer report's rules: which customers each last-purchase period and the loyalty switch keep, the
// summary, the type and tier distributions, the top ten, and the document and filters the export saves.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/services/local_time.hpp"
#include "screens/reports/customer_report_screen.hpp"

namespace {

using namespace customer_report;
using namespace std::chrono;

// Builds small customer lists in memory and checks the functions behind the customer report
// against them: filtering, totals, distributions, ranking and the exported JSON. Calendar dates
// become instants counted from local midnight, list items are filled with just the fields a test
// varies, and filtered lists are reduced to their names, so one comparison covers both membership
// and order. Where the current time matters it is passed in as an argument, so the results do not
// depend on the day the tests run.
Date day(int y, unsigned m, unsigned d) { return Date{year{y}, month{m}, std::chrono::day{d}}; }
Timestamp localAt(Date date, int hour, int minute = 0) { return localMidnight(date) + hours(hour) + minutes(minute); }

// The defaults describe an active regular Bronze customer with no spending and no points, who is
// therefore not a loyalty member. A test that needs a member has to pass spending or points.
CustomerListItem customer(std::string name, std::optional<Timestamp> lastPurchase, double spent = 0, std::int64_t points = 0,
                          CustomerType type = CustomerType::regular, std::string tier = "Bronze", bool active = true) {
  return {.fullName = std::move(name), .customerType = type, .totalSpent = spent, .loyaltyPoints = points,
          .loyaltyTier = std::move(tier), .isActive = active, .lastPurchaseDate = lastPurchase};
}

std::vector<std::string> names(const std::vector<CustomerListItem>& customers) {
  std::vector<std::string> out;
  for (const auto& c : customers) out.push_back(c.fullName);
  return out;
}

TEST(CustomerReportFilter, PeriodsAndLoyaltyMembers) {
  // Wednesday 12 March 2025.
  const Date wednesday = day(2025, 3, 12);
  // Each entry sits near a boundary: the last minute of today, the first instant of tomorrow,
  // Monday's midnight, and the last hour before that Monday. "monday", "first of month" and
  // "january" have neither spending nor points, so the loyalty switch must drop them.
  const std::vector<CustomerListItem> customers{
      customer("never", std::nullopt, 10),
      customer("late today", localAt(wednesday, 23, 59), 5),
      customer("tomorrow", localAt(day(2025, 3, 13), 0, 0), 5),
      customer("monday", localAt(day(2025, 3, 10), 0, 0)),
      customer("sunday before", localAt(day(2025, 3, 9), 23, 0), 0, 4),
      customer("first of month", localAt(day(2025, 3, 1), 8)),
      customer("january", localAt(day(2025, 1, 2), 8)),
      customer("last year", localAt(day(2024, 12, 31), 8), 3),
  };
  // The time is 15:00 while "late today" bought at 23:59, so the periods must run to the end of
  // the day and not stop at the current time. "tomorrow" at 00:00 is already outside every period
  // but "all".
  const Timestamp now = localAt(wednesday, 15);
  struct Case {
    const char* period;
    bool loyalty;
    std::vector<std::string> kept;
  } cases[] = {
      {"all", false, names(customers)},
      {"today", false, {"late today"}},
      {"week", false, {"late today", "monday"}},
      {"month", false, {"late today", "monday", "sunday before", "first of month"}},
      {"year", false, {"late today", "monday", "sunday before", "first of month", "january"}},
      // Points or spending make a loyalty member.
      {"all", true, {"never", "late today", "tomorrow", "sunday before", "last year"}},
      {"week", true, {"late today"}},
  };
  // The comparison is ordered, so the filter must also keep the customers in their input order.
  for (const auto& c : cases) EXPECT_EQ(names(_filterCustomers(customers, c.period, c.loyalty, now)), c.kept) << c.period << c.loyalty;

  // The week starts on Monday: on a Monday that day, on a Sunday six days before.
  EXPECT_EQ(periodStart("week", day(2025, 3, 10)), day(2025, 3, 10));
  // 16 March 2025 is a Sunday, so its week began on the 10th; a week starting on Sunday would give
  // the 16th instead.
  EXPECT_EQ(periodStart("week", day(2025, 3, 16)), day(2025, 3, 10));
  // No start means no date limit, which is why "all" also keeps the customer who never bought.
  EXPECT_EQ(periodStart("all", day(2025, 3, 16)), std::nullopt);
}

TEST(CustomerReportFigures, SummaryDistributionsAndTopCustomers) {
  std::vector<CustomerListItem> customers;
  for (int i = 0; i < 15; ++i) {
    // Spending and points both grow with the index, except that c3 has neither. c0 also ends up
    // with zero for both, so two of the fifteen are not loyalty members. c14's lower-case "gold"
    // is there to be counted apart from "Gold".
    customers.push_back(customer("c" + std::to_string(i), std::nullopt, i == 3 ? 0 : 10.0 * i, i == 3 ? 0 : i,
                                 i < 9 ? CustomerType::regular : CustomerType::other, i < 3 ? "Gold" : i == 14 ? "gold" : "Silver",
                                 i != 4));
  }
  const _ReportSummary summary = _calculateSummary(customers);
  // The revenue is 10 times the sum of 0 to 14 without the 3: 10 * (105 - 3) = 1020. Only c4 is
  // inactive, which leaves 14 active.
  EXPECT_EQ(summary, (_ReportSummary{.totalCustomers = 15, .activeCustomers = 14, .loyaltyMembers = 13, .revenue = 1020}));

  const auto types = _getDistribution(customers);
  // Types without customers get no entry, unlike the tiers below, where the standard ones appear
  // with a count of 0.
  ASSERT_EQ(types.size(), 2u);
  EXPECT_EQ(types[0].label, "Regular");
  EXPECT_EQ(types[0].count, 9);
  EXPECT_EQ(types[0].color, ui::Color::rgb(0x2196F3));
  EXPECT_EQ(types[1].label, "Other");
  EXPECT_EQ(types[1].count, 6);
  EXPECT_EQ(types[1].color, ui::Color::rgb(0x9E9E9E));
  EXPECT_EQ(_getTypeColor(CustomerType::vip), ui::Color::rgb(0xF59E0B));

  // The five standard tiers always, then the others met, compared exactly.
  const auto tiers = _tierCounts(customers);
  std::vector<std::string> texts;
  // The argument is the total that the percentage is taken from: 11 of 15 is 73.3, shown as 73%,
  // and 1 of 15 is 6.7, shown as 7%.
  for (const auto& tier : tiers) texts.push_back(tier.text(15));
  EXPECT_EQ(texts, (std::vector<std::string>{"Bronze: 0 (0%)", "Silver: 11 (73%)", "Gold: 3 (20%)", "Platinum: 0 (0%)",
                                             "Diamond: 0 (0%)", "gold: 1 (7%)"}));
  // Customers the server gives no tier (none, or blanks) are named so once, not shown as a blank before the count.
  const auto unnamed = _tierCounts({customer("a", std::nullopt, 5, 1, CustomerType::regular, ""),
                                    customer("b", std::nullopt, 5, 1, CustomerType::regular, "Gold"),
                                    customer("c", std::nullopt, 5, 1, CustomerType::regular, " ")});
  // Five standard tiers plus one shared entry for the empty and the one-space tier; counting those
  // two apart would give seven.
  ASSERT_EQ(unnamed.size(), 6u);
  EXPECT_EQ(unnamed[2].text(3), "Gold: 1 (33%)");
  EXPECT_EQ(unnamed[5].text(3), "No tier: 2 (67%)");
  EXPECT_EQ(_getTierColor("gold"), ui::Color::rgb(0x6D4C41));
  EXPECT_EQ(_getTierColor("Platinum"), ui::Color::rgb(0x1976D2));

  const auto top = _getTopCustomers(customers);
  // Spending falls from c14 at 140 to c5 at 50, which makes ten customers; the list is cut there.
  ASSERT_EQ(top.size(), 10u);
  EXPECT_EQ(top.front().fullName, "c14");
  EXPECT_EQ(top.back().fullName, "c5");
}

TEST(CustomerReportExport, DocumentAndFilters) {
  const Timestamp now = localAt(day(2025, 3, 12), 15, 4);
  const auto document = customerReportDocumentJson({customer("Ann", std::nullopt, 12.5, 3), customer("Bo", std::nullopt)}, now);
  EXPECT_EQ(document["id"], "customers.overview");
  EXPECT_EQ(document["title"], "Customer overview");
  EXPECT_EQ(document["generated_at"].get<std::string>().substr(0, 16), "2025-03-12T15:04");
  // Neither customer has a purchase date, and both ends of the period are the day of the given
  // time.
  EXPECT_EQ(document["period"], (nlohmann::ordered_json{{"start_date", "2025-03-12"}, {"end_date", "2025-03-12"}}));
  // Comparing the dumped text also fixes the order of the keys, which ordered_json keeps as
  // inserted.
  EXPECT_EQ(document["columns"].dump(),
            R"([{"key":"name","label":"Customer"},{"key":"spending","label":"Lifetime spending","type":"money"},)"
            R"({"key":"points","label":"Loyalty points","type":"number"}])");
  // Spending stays a floating-point number and points an integer, so a customer with neither is
  // written as 0.0 and 0.
  EXPECT_EQ(document["rows"].dump(), R"([{"name":"Ann","spending":12.5,"points":3},{"name":"Bo","spending":0.0,"points":0}])");
  EXPECT_EQ(document["notes"][0], "Spending and points are lifetime figures for the listed customers.");

  using Labels = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(customerReportFilterLabels("all", false), (Labels{{"Last purchase", "All time"}}));
  // The loyalty label is added only when the switch is on, whereas the period label is there in
  // both cases.
  EXPECT_EQ(customerReportFilterLabels("week", true), (Labels{{"Last purchase", "This week"}, {"Loyalty", "Loyalty customers only"}}));
}

}  // namespace
