// The sales report and the customer report on the headless tester, over the real session, providers and
// local database, against the loopback server: the seven-day request of the sales report, a search that
// narrows the figures without a server call, "Clear filters" and Back; the customer report read over
// three pages with its own query and its totals against a hand count; its filter dialog.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/services/local_time.hpp"
#include "screens/reports/customer_report_screen.hpp"
#include "screens/reports/sales_report_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;
using namespace std::chrono;

// The sales path is mounted with "/reports" as its backRoute, and that route draws nothing but the
// text "report library". Finding this text after a tap on Back therefore proves which route was
// opened, without building the library screen.
std::vector<Route> reportRoutes() {
  return {Route{.path = "/reports/sales-detail",
                .builder = [](const router::RouteState&) {
                  return ui::view<SalesReportScreen>(SalesReportScreenProps{.backRoute = "/reports"});
                }},
          Route{.path = "/reports/customers", .builder = [](const router::RouteState&) { return ui::view<CustomerReportScreen>(); }},
          Route{.path = "/reports", .builder = [](const router::RouteState&) { return ui::Text{.text = "report library"}; }}};
}

// One completed order in the server's shape, with a single item whose total_price equals the
// order's total, so order and item figures agree. It is dated one hour before now: even just after
// midnight, when that falls on yesterday, it lies inside the seven-day period.
json order(int id, double total, const char* method, const char* customer, const char* item) {
  return {{"id", id},          {"order_number", "ORD-" + std::to_string(id)}, {"total", total},
          {"status", "completed"}, {"created_at", formatLocalDateTime(wallClockNow() - hours(1))},
          {"payment_method", method}, {"customer_name", customer}, {"cashier_name", "Chisomo"},
          {"items", json::array({{{"product_name", item}, {"quantity", 1}, {"total_price", total}}})}};
}

class ReportScreensTest : public LoopbackScreenTest {
 protected:
  // The price format is state of the whole process, so it is put back to its defaults here;
  // otherwise a currency configured by an earlier test would change the amounts these tests look
  // for.
  ReportScreensTest() : LoopbackScreenTest({"view_reports"}) { PriceFormatter::configure(); }
  // Call this after the server's handlers are registered, because opening the route starts the
  // screen's requests. The short pump only runs the first frames; a test still has to wait for the
  // text that shows its answer has arrived.
  void open(const std::string& location) {
    startRouter(reportRoutes(), location);
    pumpFor(milliseconds(50));
  }
};

TEST_F(ReportScreensTest, TheSalesReportNarrowsBySearchWithoutAServerCall) {
  server.get(R"(/api/orders/sales-report/)", [](const httplib::Request&, httplib::Response& res) {
    // net_sales is sent as 0 beside a revenue of 150, so a screen that took 0 for a missing value
    // and fell back to the revenue would show a different figure.
    answer(res, 200, {{"summary", {{"total_orders", 2}, {"total_revenue", 150}, {"net_sales", 0}}},
                      {"orders", json::array({order(1, 100, "cash", "Ann Banda", "Soap"), order(2, 50, "card", "Bo Phiri", "Salt")})}});
  });
  server.get(R"(/api/orders/profit-loss/)", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, {{"system", {{"revenue", 150}, {"gross_profit", 60}}}});
  });
  open("/reports/sales-detail");
  // Everything below reads the loaded page, so the test stops here if the orders never appear and
  // prints the texts that were on screen instead.
  ASSERT_TRUE(waitFor(find::text("ORD-2"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Bo Phiri")));
  EXPECT_FALSE(tester.exists(find::key("sales-clear-filters")));
  // Net sales of 0 read as 0, not as the revenue.
  EXPECT_TRUE(tester.exists(find::text(PriceFormatter::formatCompact(0)).inside(find::key("details-net")))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Gross sales")));

  const Date today = localDateOf(wallClockNow());
  const auto sales = server.requestsTo("/api/orders/sales-report/");
  // Exactly one request: opening the screen must not ask for the same period twice.
  ASSERT_EQ(sales.size(), 1u);
  // Seven days counting today, so the start is today less six: on 10 June it is 4 June. The
  // subtraction is done on calendar days, which carries it over the ends of months.
  EXPECT_EQ(sales[0].params.find("start_date")->second, formatLocalDate(localMidnight(Date(sys_days(today) - days(6)))));
  EXPECT_EQ(sales[0].params.find("end_date")->second, formatLocalDate(localMidnight(today)));
  EXPECT_EQ(sales[0].params.find("group_by")->second, "day");
  const auto profit = server.requestsTo("/api/orders/profit-loss/");
  ASSERT_EQ(profit.size(), 1u);
  EXPECT_EQ(profit[0].params.count("group_by"), 0u);
  // The answer holds no percentage, only a revenue of 150 and a gross profit of 60 with no
  // expenses, so the screen works it out: 60 / 150 = 40.00%.
  EXPECT_TRUE(waitFor(find::text("40.00%"))) << shownTexts();  // net margin from the net profit and revenue

  // Typing narrows the figures on the device: no request while typing.
  const std::size_t before = server.requests().size();
  // Both orders contain an "a" ("Ann Banda", "Salt"), so this first entry does not tell them
  // apart; "ann" does, and it has to match "Ann" whatever the case.
  tester.enterText(find::key("sales-search"), "a");
  pumpFor(milliseconds(30));
  tester.enterText(find::key("sales-search"), "ann");
  pumpFor(milliseconds(200));
  // The count covers every path of the server, so neither the sales answer nor the profit answer
  // may be asked for again.
  EXPECT_EQ(server.requests().size(), before);
  EXPECT_FALSE(tester.exists(find::text("ORD-2"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("ORD-1")));
  EXPECT_TRUE(tester.exists(find::text("1 loaded")));
  ASSERT_TRUE(tester.exists(find::key("sales-clear-filters")));

  tester.tap(find::key("sales-clear-filters"));
  pumpFor(milliseconds(50));
  EXPECT_TRUE(tester.exists(find::text("ORD-2")));
  EXPECT_FALSE(tester.exists(find::key("sales-clear-filters")));
  // Both orders are back while the count is unchanged: clearing works from the answer already
  // held.
  EXPECT_EQ(server.requests().size(), before);

  // Nothing to pop: Back opens the report library.
  tester.tap(find::key("sales-back"));
  EXPECT_TRUE(waitFor(find::text("report library")));
}

// An answer of many orders is made into its report away from the UI thread: the page comes, and of
// keystrokes typed faster than the report is made the last one's figures are the ones that stay.
TEST_F(ReportScreensTest, ALargeSalesAnswerIsMadeAwayAndTheLastKeystrokeWins) {
  server.get(R"(/api/orders/sales-report/)", [](const httplib::Request&, httplib::Response& res) {
    // 300 orders of 10 make the 3000 of the summary. Odd ids are paid in cash and even ones by
    // card, and the numbered customer names give the search below something exact to match.
    json orders = json::array();
    for (int id = 1; id <= 300; ++id) {
      const std::string customer = "Customer " + std::to_string(id);
      orders.push_back(order(id, 10, id % 2 ? "cash" : "card", customer.c_str(), "Soap"));
    }
    answer(res, 200, {{"summary", {{"total_orders", 300}, {"total_revenue", 3000}}}, {"orders", std::move(orders)}});
  });
  server.get(R"(/api/orders/profit-loss/)", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, {{"system", {{"revenue", 3000}, {"gross_profit", 600}}}});
  });
  open("/reports/sales-detail");
  ASSERT_TRUE(waitFor(find::text("300 loaded"))) << shownTexts();

  // No frames are pumped between the entries, so they pile up. "customer 2" matches 2, 20 to 29
  // and 200 to 299, which is 111 orders; "customer 29" matches 11; "customer 299" matches one. A
  // stale result would show up as one of the larger counts.
  for (const char* typed : {"c", "cu", "customer 2", "customer 29", "customer 299"}) tester.enterText(find::key("sales-search"), typed);
  ASSERT_TRUE(waitFor(find::text("1 loaded"))) << shownTexts();
  // Leaves time for a report of an earlier keystroke to finish late. If it were still accepted, it
  // would replace "1 loaded" and the repeated check would fail.
  pumpFor(milliseconds(100));
  EXPECT_TRUE(tester.exists(find::text("1 loaded"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("ORD-299")));

  // An empty search brings back all 300, so narrowing has not cut down the loaded orders
  // themselves.
  tester.enterText(find::key("sales-search"), "");
  EXPECT_TRUE(waitFor(find::text("300 loaded"))) << shownTexts();
}

TEST_F(ReportScreensTest, ASalesAnswerThatFailsShowsTheErrorViewAndRetries) {
  // Atomic because the handler runs on a thread of the server, apart from the test's own thread.
  std::atomic<int> calls{0};
  server.get(R"(/api/orders/sales-report/)", [&](const httplib::Request&, httplib::Response& res) {
    if (calls++ == 0) {
      answer(res, 500, {{"detail", "boom"}});
    } else {
      // The good answer has no summary at all: the orders alone are enough for the report to be
      // shown.
      answer(res, 200, {{"orders", json::array({order(7, 20, "cash", "Ann Banda", "Soap")})}});
    }
  });
  server.get(R"(/api/orders/profit-loss/)", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, json::object()); });
  open("/reports/sales-detail");
  ASSERT_TRUE(waitFor(find::text("Could not load sales report"))) << shownTexts();
  // The profit request was answered with success, yet its section stays hidden as long as the
  // sales answer has failed.
  EXPECT_FALSE(tester.exists(find::text("Profit & loss")));
  tester.tap(find::key("sales-retry"));
  ASSERT_TRUE(waitFor(find::text("ORD-7"))) << shownTexts();
  // The retry reloads the sales answer alone.
  EXPECT_EQ(server.requestsTo("/api/orders/profit-loss/").size(), 1u);
  // The empty object sent as the profit answer reads as a notice that there are no lines, not as a
  // second error.
  EXPECT_TRUE(tester.exists(find::text("No profit lines yet")));
}

// A sales answer of the wrong shape is the error view with its retry, not a report of no sales: each retry
// gets the next malformed answer, then the report.
TEST_F(ReportScreensTest, ASalesAnswerThatIsNoReportShowsTheErrorViewAndNotZeroSales) {
  struct Body {
    const char* text;
    const char* contentType;
  };
  // A list and a bare string are valid JSON of the wrong type, while the HTML page is no JSON at
  // all, so both a failing parse and a failing shape check are covered.
  const std::vector<Body> malformed{{"[]", "application/json"}, {"<html>gateway</html>", "text/html"}, {"\"ok\"", "application/json"}};
  std::atomic<std::size_t> calls{0};
  server.get(R"(/api/orders/sales-report/)", [&](const httplib::Request&, httplib::Response& res) {
    // The counter is read and raised in one step, and the same value is tested and used as index.
    // Calls 0, 1 and 2 get the malformed bodies, call 3 gets the report.
    if (const std::size_t call = calls++; call < malformed.size()) {
      // The status reports success, so the body is all that can give the failure away.
      res.status = 200;
      res.set_content(malformed[call].text, malformed[call].contentType);
    } else {
      answer(res, 200, {{"orders", json::array({order(7, 20, "cash", "Ann Banda", "Soap")})}});
    }
  });
  server.get(R"(/api/orders/profit-loss/)", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, json::object()); });
  open("/reports/sales-detail");
  for (std::size_t i = 0; i < malformed.size(); ++i) {
    SCOPED_TRACE(malformed[i].text);
    ASSERT_TRUE(waitFor(find::text("Could not load sales report"))) << shownTexts();
    EXPECT_TRUE(tester.exists(find::textContaining("The server returned an invalid response"))) << shownTexts();
    // The figures must be absent altogether: a net sales of 0 here would pass a broken answer off
    // as a day without sales.
    EXPECT_FALSE(tester.exists(find::key("details-net"))) << shownTexts();
    tester.tap(find::key("sales-retry"));
    // Waits until the server has seen the retry: in round 0 the opening made one call, so this
    // needs a second. Without it the next round could find the error view of the previous answer
    // still on screen and tap too early.
    ASSERT_TRUE(pumpUntil([&] { return calls.load() > i + 1; }));
  }
  ASSERT_TRUE(waitFor(find::text("ORD-7"))) << shownTexts();
}

// Each field follows from the divisors of the id, so totals can be counted without the screen.
// Customer 12, for example, has spent nothing, holds 10 points, is Silver and is inactive. No row
// carries a date of a last purchase, which the period filter further down relies on.
json customerRow(int id) {
  return {{"id", id},
          {"full_name", "Customer " + std::to_string(id)},
          {"email", "c" + std::to_string(id) + "@example.com"},
          {"customer_type", id % 5 == 0 ? "vip" : "regular"},
          {"total_spent", id % 3 == 0 ? 0 : 100},
          {"loyalty_points", id % 4 == 0 ? 10 : 0},
          {"loyalty_tier", id % 2 ? "Gold" : "Silver"},
          {"is_active", id % 6 != 0},
          {"created_at", "2024-01-01T00:00:00"}};
}

TEST_F(ReportScreensTest, TheCustomerReportCountsEveryPageOfItsOwnQuery) {
  server.get(R"(/api/customers/customers/)", [](const httplib::Request& req, httplib::Response& res) {
    // The page parameter is required: an absent one reads as an empty string, on which std::stoi
    // throws.
    const int page = std::stoi(req.get_param_value("page"));
    json rows = json::array();
    // Page 1 gives ids 1 to 20, page 2 gives 21 to 40, and page 3 stops at 45 with five rows.
    for (int id = (page - 1) * 20 + 1; id <= std::min(45, page * 20); ++id) rows.push_back(customerRow(id));
    answer(res, 200, {{"count", 45}, {"results", rows}});
  });
  server.get(R"(/api/customers/customers/loyalty_stats/)", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, {{"total_loyalty_points", 1234}, {"avg_points_per_customer", 27.4}});
  });
  // Hand count over ids 1..45: inactive every sixth, no spending every third, points every fourth.
  int active = 0, members = 0;
  double revenue = 0;
  for (int id = 1; id <= 45; ++id) {
    active += id % 6 != 0;
    // Spending or points make a member, and someone with both counts once. That is the 30 ids not
    // divisible by three plus 12, 24 and 36, so 33. The other two results are 38 active customers
    // and a revenue of 3000.
    members += (id % 3 != 0) || (id % 4 == 0);
    revenue += id % 3 == 0 ? 0 : 100;
  }
  open("/reports/customers");
  ASSERT_TRUE(waitFor(find::key("customer-total"))) << shownTexts();
  const auto pages = server.requestsTo("/api/customers/customers/");
  ASSERT_EQ(pages.size(), 3u);
  // The pages are asked for one after another from 1, with neither a search nor an activity
  // filter, so inactive customers are part of the total as well.
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i].params.find("page")->second, std::to_string(i + 1));
    EXPECT_EQ(pages[i].params.find("page_size")->second, "20");
    EXPECT_EQ(pages[i].params.count("search"), 0u);
    EXPECT_EQ(pages[i].params.count("is_active"), 0u);
  }
  EXPECT_EQ(tester.one(find::key("customer-total")).textContent(), "45");
  EXPECT_EQ(tester.one(find::key("customer-active")).textContent(), std::to_string(active));
  EXPECT_EQ(tester.one(find::key("customer-loyalty")).textContent(), std::to_string(members));
  EXPECT_EQ(tester.one(find::key("customer-revenue")).textContent(), PriceFormatter::formatCompact(revenue));
  // This figure comes from the separate statistics answer and may arrive later, hence the wait.
  // The rows themselves add up to only 110 points, so a sum over them could not pass for it.
  ASSERT_TRUE(waitFor(find::text("1234"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("27")));
  EXPECT_TRUE(tester.exists(find::text("10 pts")));

  // "This Week" in the filter dialog: nobody has bought anything, so nothing is left; Reset and Apply
  // bring the report back.
  tester.tap(find::key("customer-report-filter"));
  pumpFor(milliseconds(50));
  tester.tap(find::key("customer-report-period").first());
  pumpFor(milliseconds(50));
  tester.tap(find::text("This Week").last());
  pumpFor(milliseconds(50));
  tester.tap(find::key("customer-report-apply"));
  ASSERT_TRUE(waitFor(find::text("No Customer Data"))) << shownTexts();
  tester.tap(find::key("customer-report-filter"));
  pumpFor(milliseconds(50));
  tester.tap(find::key("customer-report-reset"));
  tester.tap(find::key("customer-report-apply"));
  ASSERT_TRUE(waitFor(find::key("customer-total"))) << shownTexts();
  // Filtering and resetting worked on the rows already read: the three requests of the opening are
  // still the only ones.
  EXPECT_EQ(server.requestsTo("/api/customers/customers/").size(), 3u);
}

}  // namespace
