// The sales hub: its answer read tolerantly (the server's shape and the older one the device builds
// offline), the change badge's and the range's texts, and the hub on the headless tester against the
// loopback server: every period's query and figures, a custom range, and offline without a saved answer.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/typed_amounts.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_time.hpp"
#include "screens/orders/sales_dashboard.hpp"
#include "screens/orders/sales_dashboard_data.hpp"
#include "support/loopback_screen_test.hpp"
#include "ui/keys.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// The parse result is dereferenced without a check, so pass only text that parseIsoTimestamp
// accepts, such as "2026-03-01" or "2026-03-03T08:00".
Timestamp at(const char* text) { return *parseIsoTimestamp(text); }

// Four answers that carry no figures: an empty object, a list, a bare text, and an object with the
// right keys but nothing usable under them. Its trend holds 1 and "a", which are no objects, so
// the trend reads as empty. Each must give the defaults without throwing: the label "Today", the
// granularity "day", zeros and empty lists.
TEST(SalesDashboardData, AnEmptyAnswerReadsAsNothingWithoutFailing) {
  for (const json& answer : {json::object(), json::array(), json("x"), json{{"summary", json::object()}, {"trend", json::array({1, "a"})}}}) {
    const _DashboardData d = _DashboardData::from(answer);
    EXPECT_EQ(d.periodLabel, "Today") << answer.dump();
    EXPECT_FALSE(d.startDate || d.endDate || d.previousStartDate || d.previousEndDate);
    EXPECT_EQ(d.summary.revenue, 0);
    EXPECT_EQ(d.summary.orders, 0);
    EXPECT_FALSE(d.previous);
    EXPECT_EQ(d.trendGranularity, "day");
    EXPECT_TRUE(d.trend.empty() && d.topProducts.empty() && d.topCustomers.empty() && d.paymentMethods.empty());
    EXPECT_EQ(d.openOrders + d.overdueInvoices, 0);
    EXPECT_EQ(d.amountOwed, 0);
    EXPECT_FALSE(d.offline);
  }
}

// Each figure here is chosen for one reading rule: numbers sent as text, fractions where a count
// is expected, null and blank names, list elements of the wrong type, and a key that stands in for
// another. A change to the reader that tightens one of them shows up as one failed line below.
TEST(SalesDashboardData, TheServersAnswerIsReadTolerantly) {
  const json answer = json::parse(R"({
    "range": {"label": "This Month", "start_date": "2026-03-01", "end_date": "2026-03-31",
              "previous_start_date": "2026-02-01", "previous_end_date": "2026-02-28"},
    "summary": {"revenue": "1250.5", "orders": "7", "average_order_value": 178.6, "items_sold": 12.5, "customers": 7.9},
    "previous_summary": {"revenue": 1000, "orders": "7.0"},
    "trend_granularity": "hour",
    "trend": [{"label": "08:00", "revenue": 100, "orders": 2}, 5, {"revenue": "x"}],
    "weekly_revenue": [{"day_name": "Mon", "revenue": 9}],
    "top_products": [{"product_name": null, "total_sold": 2.5, "total_revenue": 50}, {"product_name": "Rice", "total_sold": 3}],
    "top_customers": [{"customer__first_name": " Ann ", "customer__last_name": "  ", "order_count": 1, "total_spent": 80},
                      {"customer__first_name": "", "customer__email": "b@x.mw", "order_count": 0},
                      {"order_count": "3"}],
    "payment_methods_breakdown": [{"payment_method": "cash", "order_count": 1, "total_amount": 10},
                                  {"payment_method": "bank_transfer", "order_count": 4, "total_amount": 90},
                                  {"payment_method": "__", "order_count": 2, "total_amount": 40}],
    "pending_orders": 4,
    "invoice_stats": {"overdue_invoices": "2", "total_amount_due": "310.25"}
  })");
  const _DashboardData d = _DashboardData::from(answer);
  EXPECT_EQ(d.periodLabel, "This Month");
  EXPECT_EQ(d.rangeText(), "1 Mar \u2013 31 Mar 2026");
  EXPECT_EQ(d.previousRangeText(), "1 Feb \u2013 28 Feb 2026");
  EXPECT_DOUBLE_EQ(d.summary.revenue, 1250.5);
  // Counts follow two rules. Text must be a whole number, so "7" reads as 7 while "7.0" reads as
  // 0. A JSON number is cut to its whole part, so 7.9 customers become 7. Amounts such as revenue
  // take decimals in either form: "1250.5" reads as 1250.5.
  EXPECT_EQ(d.summary.orders, 7);  // the text 7
  EXPECT_DOUBLE_EQ(d.summary.itemsSold, 12.5);
  EXPECT_EQ(d.summary.customers, 7);  // the number 7.9, truncated
  ASSERT_TRUE(d.previous);
  EXPECT_EQ(d.previous->orders, 0);  // the text 7.0
  EXPECT_EQ(d.trendGranularity, "hour");
  // The size also shows that "weekly_revenue" is left alone when "trend" is a list. The object
  // whose revenue is "x" stays as a point with an empty label and revenue 0, so one bad figure
  // doesn't remove its point.
  ASSERT_EQ(d.trend.size(), 2u);  // the element that is no object is dropped
  EXPECT_EQ(d.trend[0].label, "08:00");
  EXPECT_EQ(d.trend[0].orders, 2);
  EXPECT_EQ(d.trend[1].label, "");
  EXPECT_EQ(d.trend[1].revenue, 0);

  ASSERT_EQ(d.topProducts.size(), 2u);
  // A null product name falls back to "Product", so a row still has something to show beside its
  // quantity and revenue.
  EXPECT_EQ(d.topProducts[0].name, "Product");
  EXPECT_EQ(d.topProducts[0].detail, "2.5 sold");
  EXPECT_EQ(d.topProducts[1].detail, "3 sold");
  ASSERT_EQ(d.topCustomers.size(), 3u);
  EXPECT_EQ(d.topCustomers[0].name, " Ann ");  // kept untrimmed, the blank last name left out
  EXPECT_EQ(d.topCustomers[0].detail, "1 order");
  // The name falls back in steps: the first and last names that are not blank, then the email,
  // then "Customer". The second row has an empty first name and an email; the third has only its
  // count.
  EXPECT_EQ(d.topCustomers[1].name, "b@x.mw");
  // The singular is used for exactly one, so zero takes the plural. The third row's count arrives
  // as the text "3" and reads the same as a number.
  EXPECT_EQ(d.topCustomers[1].detail, "0 orders");
  EXPECT_EQ(d.topCustomers[2].name, "Customer");
  EXPECT_EQ(d.topCustomers[2].detail, "3 orders");
  // The amounts arrive as 10, 90 and 40 and come out as 90, 40 and 10, so cash moves from first to
  // last. The key "__" has nothing left once its underscores are gone and is named "Other".
  ASSERT_EQ(d.paymentMethods.size(), 3u);  // largest amount first
  EXPECT_EQ(d.paymentMethods[0].name, "Bank Transfer");
  EXPECT_EQ(d.paymentMethods[0].detail, "4 sales");
  EXPECT_EQ(d.paymentMethods[1].name, "Other");
  EXPECT_EQ(d.paymentMethods[2].detail, "1 sale");
  EXPECT_EQ(d.openOrders, 4);  // "pending_orders" stands in for a missing "open_orders"
  EXPECT_EQ(d.overdueInvoices, 2);
  EXPECT_DOUBLE_EQ(d.amountOwed, 310.25);
  EXPECT_FALSE(d.offline);
}

// The older shape has flat keys instead of a summary and a trend. Here "summary" is present but
// empty and "trend" is a text, so having the key is not enough to choose the newer shape: the
// figures come from "today_revenue" and "today_orders", and the points from "weekly_revenue".
TEST(SalesDashboardData, TheOlderShapeBuiltOfflineReadsAsTodayAndTheWeek) {
  const json local = {{"today_revenue", 420.0},
                      {"today_orders", 3},
                      {"average_order_value", 140.0},
                      {"weekly_revenue", json::array({{{"date", "2026-03-02"}, {"revenue", 10}, {"order_count", 1}},
                                                      {{"day_name", "Tue"}, {"revenue", 20}, {"order_count", 2}}})},
                      {"open_orders", 1},
                      {"pending_orders", 9},
                      {"summary", json::object()},
                      {"trend", "none"},
                      {"offline_source", true}};
  const _DashboardData d = _DashboardData::from(local);
  EXPECT_DOUBLE_EQ(d.summary.revenue, 420);
  EXPECT_EQ(d.summary.orders, 3);
  EXPECT_DOUBLE_EQ(d.summary.averageOrderValue, 140);
  ASSERT_EQ(d.trend.size(), 2u);
  // A weekly point takes its day name as its label, or its date when it has no day name. Its
  // "order_count" fills the same field as "orders" does in the newer shape.
  EXPECT_EQ(d.trend[0].label, "2026-03-02");
  EXPECT_EQ(d.trend[1].label, "Tue");
  EXPECT_EQ(d.trend[1].orders, 2);
  // Both keys are given here, and "open_orders" with 1 wins over "pending_orders" with 9.
  EXPECT_EQ(d.openOrders, 1);
  // This shape has no figures of an earlier period, so `previous` stays empty rather than holding
  // zeros. The change badge relies on the difference: an empty previous value means no comparison,
  // while zero means there were no sales.
  EXPECT_FALSE(d.previous);
  EXPECT_TRUE(d.offline);
}

TEST(SalesDashboardData, TextsOfRangesQuantitiesAndPaymentMethods) {
  struct RangeCase {
    std::optional<Timestamp> start, end;
    const char* text;
  };
  // The year is written once when both ends share it and twice when they don't. Only the day
  // counts, not the time: 08:00 to 20:00 on one date is a single day, written with its weekday. A
  // range with a missing end gives an empty text instead of half a range.
  const RangeCase ranges[] = {{at("2026-03-01"), at("2026-03-31T23:59:59"), "1 Mar \u2013 31 Mar 2026"},
                              {at("2025-12-15"), at("2026-01-14"), "15 Dec 2025 \u2013 14 Jan 2026"},
                              {at("2026-03-03T08:00"), at("2026-03-03T20:00"), "Tue 3 Mar 2026"},
                              {at("2026-03-03"), std::nullopt, ""},
                              {std::nullopt, std::nullopt, ""}};
  for (const auto& c : ranges) EXPECT_EQ(_rangeText(c.start, c.end), c.text) << c.text;

  // Whole quantities lose their decimals and trailing zeros are dropped, so 3 is "3" and 100.5 is
  // "100.5", while the zeros of 10 and of 0 itself stay.
  const std::pair<double, const char*> quantities[] = {{3, "3"}, {2.5, "2.5"}, {2.25, "2.25"}, {10, "10"}, {0, "0"}, {100.5, "100.5"}};
  for (const auto& [quantity, text] : quantities) EXPECT_EQ(_formatQty(quantity), text) << quantity;
  {
    // The decimal mark follows the number convention in force, so expected texts with decimals
    // depend on it. The block limits the lifetime of this setting to the one check that needs it.
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    EXPECT_EQ(_formatQty(2.25), "2,25");
  }

  // Underscores become spaces, the ends are trimmed and each word gets a capital, so " card_" is
  // "Card". A key with nothing left after that is "Other".
  const std::pair<const char*, const char*> methods[] = {{"mobile_money", "Mobile Money"}, {"cash", "Cash"}, {"", "Other"},
                                                         {"___", "Other"},                 {" card_", "Card"}};
  for (const auto& [key, label] : methods) EXPECT_EQ(_paymentLabel(key), label) << key;
}

TEST(SalesDashboardData, TheChangeBadgeAgainstThePreviousPeriod) {
  struct Case {
    double current;
    std::optional<double> previous;
    const char* text;
    ChangeTone tone;
  };
  // The change is measured against the previous value: (230 - 200) / 200 gives 15%. The text
  // carries no sign, so the tone alone tells a rise from a fall. A change of 0.1%, from 1000 to
  // 999, counts as the same, while 0.5% is shown. With a previous value of zero no percentage
  // exists, so the text depends on whether there are sales now.
  const Case cases[] = {{230, 200, "15% vs previous", ChangeTone::up},
                        {999, 1000, "Same as before", ChangeTone::muted},
                        {199, 200, "0.5% vs previous", ChangeTone::down},
                        {1042, 1000, "4.2% vs previous", ChangeTone::up},
                        {0, 100, "100% vs previous", ChangeTone::down},
                        {50, 50, "Same as before", ChangeTone::muted},
                        {0, 0, "No sales either period", ChangeTone::muted},
                        {5, 0, "New this period", ChangeTone::up},
                        {5, std::nullopt, "No comparison", ChangeTone::muted}};
  for (const auto& c : cases) {
    const ChangeFace face = changeFace(c.current, c.previous);
    EXPECT_EQ(face.text, c.text) << c.current;
    EXPECT_EQ(face.tone, c.tone) << c.current;
  }
  // The expected steps equal the count divided by 8, rounded up, which keeps the labels drawn at 8
  // or fewer. With 31 points the step is 4, and labelling points 0, 4 and so on up to 28 makes 8.
  const std::pair<std::size_t, int> steps[] = {{8, 1}, {9, 2}, {12, 2}, {16, 2}, {17, 3}, {31, 4}};
  for (const auto& [count, step] : steps) EXPECT_EQ(trendLabelStep(count), step) << count;
}

// ---- the hub against the loopback server ----

class SalesHubTest : public LoopbackScreenTest {
 protected:
  SalesHubTest() : LoopbackScreenTest({"view_order"}) {
    // The pattern takes every GET, so a path other than the dashboard's gets a 404. The handler
    // runs on the server's thread while the test changes `failing` on its own, so the flag is read
    // under the mutex.
    server.get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      if (req.path != "/api/orders/sales-dashboard/") return answer(res, 404, {{"detail", "Not found."}});
      std::lock_guard lock(mutex);
      if (failing) return answer(res, 500, {{"detail", "Figures are being rebuilt."}});
      const std::string period = req.has_param("period") ? req.get_param_value("period") : "";
      // Each period answers its own order count, so the tile tells which answer is shown.
      int orders = 0;
      // The count stops at the position of the period asked for, starting from 1: "today" comes
      // first and answers 7001. A key that matches none runs to the end and gets the number of all
      // periods.
      for (const auto& p : salesDashboardPeriods()) {
        ++orders;
        if (period == p.key) break;
      }
      // Revenue of 230 against 200 makes the badge "15% vs previous". The orders are equal in both
      // periods, so their badge reads "Same as before", whichever period is asked for.
      return answer(res, 200, {{"range", {{"label", period}, {"start_date", "2026-03-01"}, {"end_date", "2026-03-31"},
                                          {"previous_start_date", "2026-02-01"}, {"previous_end_date", "2026-02-28"}}},
                               {"summary", {{"revenue", 230}, {"orders", 7000 + orders}}},
                               {"previous_summary", {{"revenue", 200}, {"orders", 7000 + orders}}},
                               {"trend", json::array({{{"label", "Mon"}, {"revenue", 230}, {"orders", 1}}})}});
    });
  }
  // The screen is ended here because the mutex and the flag that the handler uses are destroyed
  // right after this body, before the base class's own destructor runs.
  ~SalesHubTest() override { endScreen(); }

  void open() {
    startRouter({{.path = "/sales/dashboard", .builder = [](const router::RouteState&) -> ui::Node { return ui::view<SalesScreen>(); }}},
                "/sales/dashboard");
  }
  // The requests come back in the order the tests rely on, with the latest last. Calling back() on
  // an empty list is undefined, so wait for a first answer on screen before asking for it.
  std::vector<testsupport::RecordedRequest> reads() { return server.requestsTo("/api/orders/sales-dashboard/"); }

  std::mutex mutex;
  bool failing = false;
};

TEST_F(SalesHubTest, EveryPeriodAsksTheServerAndShowsItsFigures) {
  open();
  ASSERT_TRUE(waitFor(find::text("7001"))) << shownTexts();
  EXPECT_EQ(reads().back().param("period"), "today");
  // A named period goes by its key alone; dates are sent only with a custom range.
  EXPECT_EQ(reads().back().param("start_date"), std::nullopt);
  EXPECT_TRUE(tester.exists(find::text("15% vs previous")));
  EXPECT_TRUE(tester.exists(find::text("Same as before")));

  // This counter mirrors the one in the server's handler, so the second period must show 7002.
  // Waiting for that number proves that the new answer is on screen and not the one before it.
  int orders = 7000;
  for (const auto& period : salesDashboardPeriods()) {
    ++orders;
    // The custom period sends nothing until its dates are picked, so it has a test of its own.
    if (std::string(period.key) == "custom") break;
    tester.tap(find::key(std::string("sales-period-") + period.key));
    ASSERT_TRUE(waitFor(find::text(std::to_string(orders)))) << period.key << shownTexts();
    EXPECT_EQ(reads().back().param("period"), period.key);
  }
  // A period shown before shows its kept answer at once.
  const std::size_t before = reads().size();
  tester.tap(find::key("sales-period-today"));
  ASSERT_TRUE(waitFor(find::text("7001")));
  EXPECT_EQ(reads().size(), before);

  // The title bar's refresh asks again for the period shown.
  tester.tap(find::key("sales-refresh").first());
  // The wait is on the number of requests, because 7001 is already on screen and would be found
  // whether or not the refresh asked again.
  ASSERT_TRUE(pumpUntil([&] { return reads().size() > before; }));
  EXPECT_EQ(reads().back().param("period"), "today");
}

TEST_F(SalesHubTest, ACustomRangeSendsItsDatesAndNamesThemOnItsChip) {
  open();
  ASSERT_TRUE(waitFor(find::text("7001"))) << shownTexts();
  tester.tap(find::key("sales-period-custom"));
  ASSERT_TRUE(waitFor(find::text("Choose the dates to show"))) << shownTexts();
  // The calendar opens on the month of the day 13 days back, the first day of the range it offers; tapping
  // that day twice picks it alone.
  const Date day = localDateOf(wallClockNow() - std::chrono::seconds(1123200));
  // The day is turned into a plain number without a leading zero, as the calendar writes it: the
  // third is "3", not "03".
  const std::string number = std::to_string(static_cast<unsigned>(day.day()));
  tester.tap(find::text(number).last());
  // The pump lets the first tap take effect before the second, so that the two count as the start
  // and the end of the range.
  tester.pump();
  tester.tap(find::text(number).last());
  ASSERT_TRUE(pumpUntil([&] { return reads().back().param("period") == "custom"; })) << shownTexts();
  EXPECT_EQ(reads().back().param("start_date"), formatIsoDate(day));
  EXPECT_EQ(reads().back().param("end_date"), formatIsoDate(day));
  // The chip names the one day with its weekday.
  const std::string label = _rangeText(localMidnight(day), localMidnight(day));
  // This checks the expected text itself: without the dash it is the one-day form, such as "Tue 3
  // Mar 2026", so the search below can't pass on a range.
  EXPECT_EQ(label.find(" \u2013 "), std::string::npos);
  EXPECT_TRUE(waitFor(find::text(label))) << shownTexts();
}

TEST_F(SalesHubTest, AFailureShowsItsReasonAndTryAgainLoads) {
  // No lock is needed yet, since nothing asks for the dashboard before open(). Further down the
  // server has already been answering, so the flag is changed under the mutex there.
  failing = true;
  open();
  ASSERT_TRUE(waitFor(find::text("Could not load sales figures"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Figures are being rebuilt.")));
  {
    std::lock_guard lock(mutex);
    failing = false;
  }
  tester.tap(find::key("sales-dashboard-retry"));
  ASSERT_TRUE(waitFor(find::text("7001"))) << shownTexts();
}

TEST_F(SalesHubTest, OfflineWithoutASavedAnswerSaysWhichPeriodItShows) {
  // Both steps come before open(), so the hub is offline from its first load. Done later, the
  // first read could reach the server and leave an answer to show.
  networkAvailable = false;
  ConnectivityService::instance().markOffline();
  open();
  ASSERT_TRUE(waitFor(find::text("Offline: today and the last 7 days only"))) << shownTexts();
  tester.tap(find::key("sales-period-this_month"));
  ASSERT_TRUE(waitFor(find::text("Offline: today and the last 7 days only"))) << shownTexts();
  // The badge gives the reason instead of the general "No comparison", which would suggest that
  // the earlier period had no figures.
  EXPECT_TRUE(tester.exists(find::text("Comparison unavailable offline")));
  EXPECT_FALSE(tester.exists(find::text("No comparison")));
  EXPECT_TRUE(reads().empty());
}

}  // namespace
