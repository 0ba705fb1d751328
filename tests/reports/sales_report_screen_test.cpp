// The sales report screen's rules: the period presets and the request they make, the filters and the
// summary captions (with the figures of a narrowed report that the server counted more orders for), and
// what each panel takes from its report (limits, shares, colours, the profit-and-loss answer).
#include <gtest/gtest.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "support/typed_amounts.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/services/local_time.hpp"
#include "screens/reports/sales_report_panels.hpp"
#include "screens/reports/sales_report_screen.hpp"

namespace {

using namespace sales_report;
using json = nlohmann::json;

// The parse result is dereferenced unchecked, so a case may only pass text that parseDate can
// read.
WallTime at(const char* text) { return *parseDate(json(text)); }

// Prints a wall time down to the millisecond, so a range that ends on the last millisecond of a
// day is told apart from one that ends at the next midnight.
std::string stamp(WallTime time) {
  // Rounding down rather than towards zero keeps this remainder between 0 and 999, for times
  // before 1970 too.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time - std::chrono::floor<std::chrono::seconds>(time)).count();
  const std::time_t whole = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
  std::tm fields{};
  // The fields are read as UTC, with no zone applied, so the text shows the wall time as it stands
  // and the expected strings hold on a machine in any time zone.
  gmtime_r(&whole, &fields);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
  // Adding 1000 and dropping the first digit pads to three places: 7 becomes 1007 and then "007".
  return std::string(text) + "." + std::to_string(1000 + millis).substr(1);
}

// Builds an order as the server would send it. The creation time is the same for each order and
// lies inside the 4 to 10 March request used below, so orders differ only in what the caller
// passes. The one line item carries the whole total.
json salesReportScreenTestOrder(int id, double total, const char* status, const char* method, const char* customer, const char* cashier) {
  return {{"id", id},         {"order_number", "ORD-" + std::to_string(id)}, {"total", total},
          {"status", status}, {"created_at", "2025-03-08T10:00:00"},       {"payment_method", method},
          {"customer_name", customer}, {"cashier_name", cashier},
          {"items", json::array({{{"product_name", "Soap"}, {"quantity", 2}, {"total_price", total}}})}};
}

TEST(SalesReportPresets, RangesAndRequestsInLocalCalendarDays) {
  struct Case {
    const char* now;
    _ReportPreset preset;
    const char* start;
    const char* end;
  } cases[] = {
      {"2025-03-10T15:00:00", _ReportPreset::sevenDays, "2025-03-04 00:00:00.000", "2025-03-10 23:59:59.999"},
      {"2025-03-10T15:00:00", _ReportPreset::today, "2025-03-10 00:00:00.000", "2025-03-10 23:59:59.999"},
      {"2025-03-01T09:30:00", _ReportPreset::yesterday, "2025-02-28 00:00:00.000", "2025-02-28 23:59:59.999"},
      {"2025-03-01T09:30:00", _ReportPreset::month, "2025-03-01 00:00:00.000", "2025-03-01 23:59:59.999"},
      {"2025-03-10T15:00:00", _ReportPreset::month, "2025-03-01 00:00:00.000", "2025-03-10 23:59:59.999"},
      // A custom preset with no range picked is the seven days.
      {"2025-03-10T15:00:00", _ReportPreset::custom, "2025-03-04 00:00:00.000", "2025-03-10 23:59:59.999"},
      // Across the year's end.
      {"2025-01-03T08:00:00", _ReportPreset::sevenDays, "2024-12-28 00:00:00.000", "2025-01-03 23:59:59.999"},
  };
  // Both ends of a range count. Seven days seen from 10 March start on the 4th (10 - 6), and
  // yesterday seen from 1 March 2025 is 28 February.
  for (const auto& c : cases) {
    const WallRange range = _selectedRange(c.preset, std::nullopt, at(c.now));
    // The widening to whole days happens in _requestFor: the yesterday range still starts at
    // 09:30, as checked after the loop, while its request starts at midnight.
    const SalesReportRequest request = _requestFor(range, bestGroupByForRange(range.start, range.end));
    EXPECT_EQ(stamp(request.start), c.start) << c.now << " preset " << int(c.preset);
    EXPECT_EQ(stamp(request.end), c.end) << c.now << " preset " << int(c.preset);
    // The longest range in the table is ten days (1 to 10 March), still short enough for one point
    // a day.
    EXPECT_EQ(request.groupBy, "day");
  }
  // The yesterday preset keeps the time of day, a calendar day back.
  EXPECT_EQ(stamp(_selectedRange(_ReportPreset::yesterday, std::nullopt, at("2025-03-01T09:30:00")).start), "2025-02-28 09:30:00.000");

  // A picked range is used as it stands; the server receives its local dates.
  const WallRange picked{at("2025-01-01"), endOfDay(at("2025-03-31"))};
  // The current time is 2 April, outside the picked range, so dates worked out from today instead
  // of from the pick would show up here.
  const SalesReportRequest custom = _requestFor(_selectedRange(_ReportPreset::custom, picked, at("2025-04-02T10:00:00")),
                                                bestGroupByForRange(picked.start, picked.end));
  // January to March 2025 is 31 + 28 + 31 = 90 days, which is grouped by week.
  EXPECT_EQ(custom.groupBy, "week");
  EXPECT_EQ(formatLocalDate(requestInstant(custom.start)), "2025-01-01");
  // The end is the last millisecond of 31 March. A shift forward between wall time, instant and
  // local date would turn it into 1 April.
  EXPECT_EQ(formatLocalDate(requestInstant(custom.end)), "2025-03-31");
  // The range is the same in both calls; the last argument alone decides whether its dates or the
  // general name is shown.
  EXPECT_EQ(_presetLabel(_ReportPreset::custom, picked, true), "Jan 1, 2025 - Mar 31, 2025");
  EXPECT_EQ(_presetLabel(_ReportPreset::custom, picked, false), "Custom range");
}

TEST(SalesReportFilters, ActiveFiltersAndTheSummaryCaptions) {
  struct Case {
    // Each row names at most one field and leaves the others at their defaults, so a wrong answer
    // points at a single filter.
    _ReportFilterState filters;
    bool active;
  } cases[] = {{{}, false},
               {{.search = "   "}, false},
               {{.search = "ann"}, true},
               {{.paymentFilter = "Cash"}, true},
               {{.statusFilter = "completed"}, true},
               {{.preset = _ReportPreset::today}, true}};
  // A search of blanks filters nothing. A preset other than the default does count as a filter,
  // although it changes only the dates.
  for (const auto& c : cases) EXPECT_EQ(_hasActiveFilters(c.filters), c.active) << c.filters.search << "|" << int(c.filters.preset);

  // The formatter's settings are shared by the whole process, so the default separators are set
  // again before "1,234" is expected.
  PriceFormatter::configure();
  const SalesReportRequest request{.start = at("2025-03-04"), .end = endOfDay(at("2025-03-10")), .groupBy = "day"};
  const json orders = json::array({salesReportScreenTestOrder(1, 100, "completed", "cash", "Ann Banda", "Chisomo"),
                                   salesReportScreenTestOrder(2, 50, "completed", "card", "Bo Phiri", "Chisomo"),
                                   salesReportScreenTestOrder(3, 30, "cancelled", "cash", "Ann Banda", "Temwa")});

  // The server counts more orders than it lists: the count is grouped, the caption is not; a narrowed
  // report says how many listed orders its figures come from.
  json counted{{"summary", {{"total_orders", 1234}, {"total_revenue", 99000}, {"net_sales", 0}}}, {"orders", orders}};
  const auto full = std::make_shared<const SalesReport>(SalesReport::fromRaw(counted, request));
  // Passing the same report twice is the case with no filter: the captions stay the ordinary ones,
  // although 1,234 orders are counted and 3 listed.
  auto metrics = _summaryMetrics(*full, _listedOrdersBehind(*full, *full));
  EXPECT_EQ(metrics[1].value, "1,234");
  EXPECT_EQ(metrics[1].caption, "3 loaded");
  EXPECT_EQ(metrics[0].caption, "Gross sales");
  // The payment method is the first of the three texts and the search the second.
  const auto ann = SalesReport::filtered(full, request, "all", "ann", "all");
  metrics = _summaryMetrics(*ann, _listedOrdersBehind(*full, *ann));
  // Ann has two listed orders, but one is cancelled, so the narrowed report counts 1.
  EXPECT_EQ(metrics[1].value, "1");
  for (const auto& metric : metrics) EXPECT_EQ(metric.caption, "from 3 listed orders") << metric.label;

  // The answer lists every order it counts: a combination no order matches reads as no sales.
  json listed{{"summary", {{"total_orders", 2}}}, {"orders", orders}};
  // The server counts 2 while three orders are listed, one of them cancelled, so no counted order
  // is absent from the list.
  const auto whole = std::make_shared<const SalesReport>(SalesReport::fromRaw(listed, request));
  // Ann paid cash both times and the card order is Bo's, so each filter matches something but the
  // pair matches nothing.
  const auto none = SalesReport::filtered(whole, request, "card", "ann", "all");
  // An empty result here is what keeps the ordinary captions; a number would put "from ... listed
  // orders" on the tiles.
  EXPECT_FALSE(_listedOrdersBehind(*whole, *none));
  metrics = _summaryMetrics(*none, _listedOrdersBehind(*whole, *none));
  const std::vector<std::pair<std::string, std::string>> expected{{PriceFormatter::formatCompact(0), "Gross sales"},
                                                                  {"0", "0 loaded"},
                                                                  {PriceFormatter::formatCompact(0), "No completed orders"},
                                                                  {"0", "Line item quantity"}};
  // Tiles are compared by position, so a change in their order has to be made in the expected list
  // as well.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(metrics[i].value, expected[i].first) << metrics[i].label;
    EXPECT_EQ(metrics[i].caption, expected[i].second) << metrics[i].label;
  }
}

TEST(SalesReportPanels, ColoursOfPaymentsStatusesAndBands) {
  struct Case {
    std::string text;
    std::uint32_t colour;
  };
  // The method is recognised by words inside the text, whatever their case. "Bank card" takes the
  // card colour, the same as "VISA", and not the one of "Bank transfer", so card has to win over
  // bank.
  for (const auto& c : std::vector<Case>{{"Mobile Money", 0x7C3AED}, {"Bank card", 0x2564EB}, {"Cash on delivery", 0x10B981},
                                         {"Cheque", 0xF59E0B}, {"Bank transfer", 0x3B82F6}, {"VISA", 0x2564EB}}) {
    EXPECT_EQ(paymentColor(c.text), ui::Color::rgb(c.colour)) << c.text;
  }
  // Statuses are free text too: "partially_paid" shares the colour of "completed", and "Voided"
  // that of "Cancelled".
  for (const auto& c : std::vector<Case>{{"Refund pending", 0xF59E0B}, {"Cancelled", 0xEF4444}, {"Voided", 0xEF4444},
                                         {"On hold", 0x2564EB}, {"partially_paid", 0x10B981}, {"completed", 0x10B981}}) {
    EXPECT_EQ(statusColor(c.text), ui::Color::rgb(c.colour)) << c.text;
  }
  EXPECT_EQ(productBandColor("moderate"), ui::Color::rgb(0x3B82F6));
  EXPECT_EQ(productBandIcon("least"), "trending_down");
  EXPECT_EQ(productBandColor("other"), ui::Color::rgb(0x2564EB));
}

TEST(SalesReportPanels, RowsSharesAndLimits) {
  // The item holds a label, an amount and an order count. 375 of 1000 is 37.5%, and a count of 0
  // drops the orders part instead of printing "0 orders".
  EXPECT_EQ(breakdownCaption({"Cash", 375, 0}, 1000), "37.5%");
  EXPECT_EQ(breakdownCaption({"Cash", 375, 1204}, 1000), "1,204 orders - 37.5%");
  // With a total of 0 the share is 0.0%, not the result of a division by zero.
  EXPECT_EQ(breakdownCaption({"Cash", 50, 3}, 0), "3 orders - 0.0%");
  EXPECT_EQ(groupedCount(-1234567), "-1,234,567");
  // These separators stay in force for the process until the plain configure() below puts the
  // defaults back; the captions expected with commas depend on that.
  PriceFormatter::configure({.thousandsSeparator = ".", .decimalSeparator = ","});
  EXPECT_EQ(groupedCount(1204), "1.204") << "a tile's count as the business groups digits";
  PriceFormatter::configure();
  // A share stops at 1, although 150 of 100 would be 1.5.
  EXPECT_EQ(breakdownShare(150, 100), 1.0);

  std::vector<TrendPoint> trend;
  for (int i = 0; i < 25; ++i) trend.push_back({.label = "Day " + std::to_string(i), .shortLabel = std::to_string(i), .amount = double(i), .orders = 0, .date = std::nullopt});
  // The limit drops points from the front: 25 - 18 = 7, so the latest 18 remain, in their old
  // order, from Day 7 to Day 24.
  const auto kept = shownTrend(trend);
  ASSERT_EQ(kept.size(), 18u);
  EXPECT_EQ(kept.front().label, "Day 7");
  EXPECT_EQ(kept.back().label, "Day 24");
  // The full height is 160, so half of the largest amount is 80. The floor is 8: 2 of 100 would be
  // 3.2 and is lifted to it, and a largest amount of 0 gives it as well.
  EXPECT_EQ(trendBarHeight(50, 100), 80);
  EXPECT_EQ(trendBarHeight(100, 100), 160);
  EXPECT_EQ(trendBarHeight(0, 0), 8);
  EXPECT_EQ(trendBarHeight(2, 100), 8);

  std::vector<BreakdownItem> cashiers;
  // The amounts fall by 5 from 100 to 55, which makes 775 for all ten and 660 for the first eight.
  for (int i = 0; i < 10; ++i) cashiers.push_back({"Cashier " + std::to_string(i), 100.0 - i * 5, 1});
  const RankedRows ranked = firstRanked(cashiers);
  ASSERT_EQ(ranked.rows.size(), 8u);
  double shares = 0;
  // The shares add up to 1 only if the total covers the rows shown (660). Measured against all ten
  // cashiers they would reach about 0.85.
  for (const auto& row : ranked.rows) shares += breakdownShare(row.amount, ranked.total);
  EXPECT_NEAR(shares, 1.0, 1e-9);

  // Whole quantities lose their decimals, others get exactly two.
  EXPECT_EQ(quantityText(3.0), "3");
  EXPECT_EQ(quantityText(2.5), "2.50");

  // Completed orders: only completed sales, the newest first, at most ten.
  json orders = json::array();
  // Every third order from the first is pending: 7 of 20. That leaves 13 completed, more than the
  // limit, so both the status check and the cut to ten have work to do.
  for (int i = 0; i < 20; ++i) orders.push_back(salesReportScreenTestOrder(i + 1, 10, i % 3 == 0 ? "pending" : "completed", "cash", "Ann", "Chisomo"));
  orders.push_back(salesReportScreenTestOrder(30, 10, "refunded", "cash", "Ann", "Chisomo"));
  const SalesReportRequest request{.start = at("2025-03-04"), .end = endOfDay(at("2025-03-10")), .groupBy = "day"};
  // An answer without a summary is still read; the orders alone are enough for this panel.
  const SalesReport report = SalesReport::fromRaw({{"orders", orders}}, request);
  const auto completed = completedOrders(report);
  ASSERT_EQ(completed.size(), 10u);
  for (const auto& shown : completed) EXPECT_EQ(shown->status, "completed");
}

TEST(SalesReportPanels, ProfitAndLossFromTheServersAnswer) {
  // An empty answer: zeros, no expense lines, no product lines.
  const ProfitLossFigures empty = readProfitLoss(json::object());
  EXPECT_EQ(empty.revenue, 0);
  EXPECT_EQ(empty.netProfit, 0);
  EXPECT_EQ(empty.netMargin, 0);
  EXPECT_EQ(empty.profitable + empty.lossMaking + empty.batches + empty.expenseRecords, 0);
  EXPECT_TRUE(empty.expenseLines.empty());
  EXPECT_TRUE(empty.productLines.empty());
  EXPECT_EQ(percentText(empty.grossMargin), "0.00%");
  {
    // The convention lasts as long as this object. The braces end it before the margins below are
    // expected with a point.
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    EXPECT_EQ(percentText(12.5), "12,50%") << "as the business writes decimals";
  }

  // Two entries with no name or amount come first, then seven real ones. Five lines are kept and
  // the list opens with "Rent 0".
  json categories = json::array({"not an object", json::object()});
  for (int i = 0; i < 7; ++i) categories.push_back({{"category", {{"name", "Rent " + std::to_string(i)}}}, {"amount", "1,200"}});
  // Figures come both as numbers and as text, and the reader has to take either: revenue is "2000"
  // while gross profit is 500.
  const json answer{{"system", {{"revenue", "2000"}, {"gross_profit", 500}}},
                    {"expenses", {{"total_operating_expenses", 300}, {"by_category", categories}, {"record_count", 4.6}}},
                    {"collective_products", {{"profitable_products", 3}, {"loss_making_products", "1"}}},
                    {"batches", json::array({1, 2})},
                    {"products", json::array({{{"product_name", "Soap"}, {"gross_profit", -4}, {"gross_margin_percent", 12.5}},
                                              {{"gross_margin_percent", 3}, {"sales_band", "slow_moving"}}})}};
  const ProfitLossFigures f = readProfitLoss(answer);
  EXPECT_EQ(f.revenue, 2000);
  EXPECT_EQ(f.operatingExpenses, 300);
  EXPECT_EQ(f.netProfit, 200);  // gross profit less operating expenses
  // 200 of 2000 is 10 percent.
  EXPECT_EQ(f.netMargin, 10);
  EXPECT_EQ(f.lossMaking, 1);
  // The count is the length of the list; the entries themselves are plain numbers.
  EXPECT_EQ(f.batches, 2);
  // A fractional count is rounded to the nearest whole: 4.6 gives 5.
  EXPECT_EQ(f.expenseRecords, 5);
  ASSERT_EQ(f.expenseLines.size(), 5u);
  EXPECT_EQ(expenseLineName(f.expenseLines[0]), "Rent 0");
  // The comma in "1,200" is read as a thousands separator.
  EXPECT_EQ(expenseLineAmount(f.expenseLines[0]), 1200);
  EXPECT_EQ(expenseLineName(json::object()), "Expense");
  ASSERT_EQ(f.productLines.size(), 2u);
  // With no sales band the caption says "product"; a band is shown with its underscores turned
  // into spaces.
  EXPECT_EQ(profitProductCaption(f.productLines[0]), "product - 12.50% margin");
  EXPECT_EQ(profitProductCaption(f.productLines[1]), "slow moving - 3.00% margin");
  // The "Exception: " in front is cut off before the message is shown.
  EXPECT_EQ(failureText("Exception: Failed to load profit/loss report"), "Failed to load profit/loss report");
  // Tiles are 300 wide with gaps of 12: 3 x 300 + 2 x 12 = 924 and 2 x 300 + 12 = 612. At 500 a
  // second tile would not fit at that width, so one takes the full row.
  EXPECT_EQ(profitTileWidth(924), 300);
  EXPECT_EQ(profitTileWidth(612), 300);
  EXPECT_EQ(profitTileWidth(500), 500);
}

}  // namespace
