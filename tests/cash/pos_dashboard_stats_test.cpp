// The POS dashboard's statistics: the figures merged from the server's summaries, the payment buckets
// and method totals, the tolerant readers, and the choice of the register to show.
#include <gtest/gtest.h>

#include "core/utils/price_formatter.hpp"
#include "providers/pos_dashboard_provider.hpp"
#include "screens/pos/pos_dashboard.hpp"
#include "screens/pos/pos_dashboard_panels.hpp"

namespace {

using json = nlohmann::json;
using namespace pos_dashboard;

// Feeds literal JSON to the dashboard's statistics and to the small functions that turn them into
// text, rows and bars, with no server behind them. Most statistics tests go through this helper,
// which hands the dashboard and sales summaries to DashboardStats::from by pointer, next to the
// registers and the session known locally. The expected values therefore show which source wins
// when several could supply a figure. The remaining tests call the readers, the register choice
// and the panel functions directly, with the current time or date passed in, so no result depends
// on the clock.
DashboardStats stats(const json& dashboard, const json& sales = json::object(),
                     const std::vector<Register>& registers = {}, std::optional<POSSession> session = std::nullopt) {
  // The 3 and the 2 are the locally known held orders and low-stock items. They are the values
  // expected back when the dashboard summary has no such counts.
  return DashboardStats::from(session, nullptr, 3, 2, &dashboard, registers, &sales);
}

Register reg(json value) { return Register::fromJson(value); }

// In the scaled case 60 + 50 = 110 exceeds the 100 sold today, so each bucket is multiplied by
// 100/110, giving about 54.55 and 45.45. In the breakdown case "cashless" lands in cash as 50 - 10
// = 40, while the card's change of 60 exceeds its 50 and the bucket stays at 50 instead of going
// negative. Those buckets add up to 100 against sales of 10, which proves that scaling is skipped.
TEST(PosDashboardStats, BucketsFromTheServerTotalsScaledOrLeftToOther) {
  struct Case {
    const char* name;
    json dashboard;
    double cash, card, mobile, other;
  } cases[] = {
      {"nothing but today's sales", {{"today_sales", 500}}, 0, 0, 0, 500},
      {"totals above today's sales are scaled", {{"today_sales", 100}, {"cash_sales_today", 60}, {"card_sales_today", 50}},
       60 * 100.0 / 110, 50 * 100.0 / 110, 0, 0},
      {"a breakdown wins and nothing is scaled",
       {{"today_sales", 10}, {"cash_sales_today", 999},
        {"payment_methods_breakdown", json::array({{{"method", "cashless"}, {"total_amount", 50}, {"change_amount", 10}},
                                                   {{"method", "Credit Card"}, {"total_amount", 50}, {"change_given", 60}},
                                                   {{"method", "money order"}, {"sales_amount", 7}},
                                                   {{"method", "bank transfer"}, {"amount", "3"}}})}},
       40, 50, 7, 3},
  };
  for (const Case& c : cases) {
    const DashboardStats s = stats(c.dashboard);
    EXPECT_NEAR(s.cashSales, c.cash, 1e-9) << c.name;
    EXPECT_NEAR(s.cardSales, c.card, 1e-9) << c.name;
    EXPECT_NEAR(s.mobileSales, c.mobile, 1e-9) << c.name;
    EXPECT_NEAR(s.otherSales, c.other, 1e-9) << c.name;
  }
}

// Labels merge without regard to case, and an entry without a method counts as cash, so 10 + 5 + 1
// = 16. The zero card amount and the bare 7, which is not an object, add no row. Airtel Money
// comes first with 40 although cash was met earlier in the list.
TEST(PosDashboardStats, MethodTotalsMergeByLabelAndSkipEmptyAmounts) {
  const std::vector<MethodTotal> totals = _methodTotals(_asList(json::array(
      {{{"payment_method", "cash"}, {"amount", 10}}, {{"payment_method", "Cash"}, {"amount", 5}},
       {{"payment_method_label", "Airtel Money"}, {"payment_type", "mobile_money"}, {"amount", 40}},
       {{"amount", 1}}, {{"payment_method", "card"}, {"amount", 0}}, 7})));
  ASSERT_EQ(totals.size(), 2u);
  EXPECT_EQ(totals[0], (MethodTotal{"Airtel Money", "mobile_money", 40}));
  EXPECT_EQ(totals[1].label, "Cash");  // "cash", "Cash" and the entry without a method
  EXPECT_EQ(totals[1].amount, 16);
}

TEST(PosDashboardStats, ServerCountsWinAndLocalCountsFillIn) {
  // The padded upper-case status must still be recognised, and a paused register counts as open.
  // The second register is closed, so the local count is 1.
  const std::vector<Register> open{reg({{"id", 1}, {"current_session_status", " PAUSED "}}),
                                   reg({{"id", 2}, {"is_open", false}, {"current_session_status", "closed"}})};
  // The server's zero must beat the local registers, so presence of the key decides, not whether
  // the value is non-zero.
  EXPECT_EQ(stats({{"active_sessions", 0}}, json::object(), open).activeSessions, 0);
  EXPECT_EQ(stats(json::object(), json::object(), open).openRegisters, 1);
  // With no registers and no server count, the session itself decides: an open one counts as 1, a
  // paused one as 0.
  const auto withSession = [](const char* status) {
    return POSSession::fromJson({{"id", 9}, {"status", status}, {"opened_at", "2026-12-16T08:00:00Z"}});
  };
  EXPECT_EQ(stats(json::object(), json::object(), {}, withSession("open")).activeSessions, 1);
  EXPECT_EQ(stats(json::object(), json::object(), {}, withSession("paused")).activeSessions, 0);

  // The two summaries are consulted field by field: orders come from the dashboard, while sales,
  // missing there, come from the sales summary's today_revenue.
  const DashboardStats plain = stats({{"today_orders", 0}}, {{"today_orders", 8}, {"today_revenue", 40}});
  EXPECT_EQ(plain.todayOrders, 0);  // a present zero wins
  EXPECT_EQ(plain.todaySales, 40);
  EXPECT_EQ(plain.heldOrdersCount, 3);
  EXPECT_EQ(plain.lowStockCount, 2);
  EXPECT_EQ(plain.topCashierName, "-");
  EXPECT_EQ(plain.topCashierSales, 0);
  EXPECT_EQ(stats({{"held_orders_count", "5"}, {"top_cashier", {{"name", "Ann"}, {"sales", "12"}}}}).topCashierSales, 12);
}

TEST(PosDashboardStats, TolerantReaders) {
  // A text must be a whole number to be read as an integer, so "12.5" gives 0, whereas the JSON
  // number 12.9 is truncated to 12. Surrounding blanks in a text are ignored.
  EXPECT_EQ(_asInt(json("12.5")), 0);
  EXPECT_EQ(_asInt(json(12.9)), 12);
  EXPECT_EQ(_asInt(json(" 7 ")), 7);
  EXPECT_EQ(_asDouble(json("abc")), 0);
  EXPECT_EQ(_asDouble(json("3.5")), 3.5);
  EXPECT_EQ(_asDouble(json()), 0);
  EXPECT_TRUE(_asMap(json::array()).empty());
}

TEST(PosDashboardRegisters, TheRegisterToShowAndTheUsersRegister) {
  const Register taken = reg({{"id", 1}, {"name", "Front"}, {"current_session_id", 5}, {"current_cashier", " Ann@Example.com "}});
  const Register free = reg({{"id", 2}, {"name", "Back"}});
  // A free register is preferred even when the taken one is passed as the current choice. The
  // taken one is returned only when nothing else is in the list.
  EXPECT_EQ(_bestDashboardRegister({taken, free}, taken)->id, 2);
  EXPECT_EQ(_bestDashboardRegister({taken, free}, free)->id, 2);
  EXPECT_EQ(_bestDashboardRegister({taken}, std::nullopt)->id, 1);
  // The list is what counts: a register passed as the choice is not returned when the list is
  // empty.
  EXPECT_FALSE(_bestDashboardRegister({}, free));

  // The cashier text is compared after trimming and without regard to case.
  EXPECT_TRUE(_registerLooksOpenForCurrentUser(taken, "ann@example.com", ""));
  EXPECT_TRUE(_registerLooksOpenForCurrentUser(taken, "", "ANN"));  // contained in the cashier text
  // An empty text is contained in every text, so blank user details have to be ruled out before
  // the containment check or any taken register would match.
  EXPECT_FALSE(_registerLooksOpenForCurrentUser(taken, "", ""));
  EXPECT_FALSE(_registerLooksOpenForCurrentUser(free, "ann@example.com", "Ann"));
  // Being open is not enough: without a cashier to compare, the register is not taken to be this
  // user's.
  EXPECT_FALSE(_registerLooksOpenForCurrentUser(reg({{"id", 3}, {"is_open", true}}), "ann@example.com", "Ann"));
  EXPECT_EQ(_sessionOpenRoute(free), "/pos/session/open?registerId=2");
  EXPECT_EQ(_sessionOpenRoute(std::nullopt), "/pos/session/open");
}

TEST(PosDashboardTexts, ClockDateAndTimeAgo) {
  // Hours 0 and 12 both print as 12, and only the AM or PM part tells them apart. Minutes keep two
  // digits, as in 1:07.
  EXPECT_EQ(liveClockText(0, 0), "12:00 AM");
  EXPECT_EQ(liveClockText(12, 0), "12:00 PM");
  EXPECT_EQ(liveClockText(23, 59), "11:59 PM");
  EXPECT_EQ(liveClockText(13, 7), "1:07 PM");
  EXPECT_EQ(dashboardDateText(Date{std::chrono::year{2024}, std::chrono::March, std::chrono::day{5}}), "Tue, Mar 5");

  using namespace std::chrono;
  const Timestamp now = sys_days{Date{year{2026}, December, day{16}}} + hours(12);
  EXPECT_EQ(dashboardTimeAgo(now - seconds(59), now), "Just now");
  // A time ahead of now, as clocks that disagree can produce, reads like a fresh one instead of
  // giving a negative age.
  EXPECT_EQ(dashboardTimeAgo(now + minutes(1), now), "Just now");
  EXPECT_EQ(dashboardTimeAgo(now - minutes(61), now), "1h 1m ago");
  // From a day upwards only whole days are shown, so the 25th hour is dropped.
  EXPECT_EQ(dashboardTimeAgo(now - hours(25), now), "1d ago");
}

TEST(PosDashboardPanels, ChartEntriesAndPaymentRows) {
  json weekly = json::array();
  // Ten days go in and the last seven come out, D3 to D9. The final revenue is a negative text,
  // which must be read as a number and kept negative in the entry.
  for (int i = 0; i < 10; ++i) weekly.push_back({{"day_name", "D" + std::to_string(i)}, {"revenue", i == 9 ? json("-4") : json(i)}});
  const json sales{{"weekly_revenue", weekly}};
  const auto entries = salesTrendEntries(&sales, 0);
  ASSERT_EQ(entries.size(), 7u);
  EXPECT_EQ(entries.front().label, "D3");
  EXPECT_EQ(entries.back().revenue, -4);
  // Without a sales summary the chart falls back to a single entry for today.
  const auto today = salesTrendEntries(nullptr, 25);
  ASSERT_EQ(today.size(), 1u);
  EXPECT_EQ(today[0].label, "Today");
  // The fraction never drops below 0.05 here, so empty and negative days still get a visible bar,
  // and a maximum of 0 must not lead to a division by zero.
  EXPECT_EQ(salesTrendBarFraction(0, 0), 0.05);
  EXPECT_EQ(salesTrendBarFraction(-4, 8), 0.05);
  EXPECT_EQ(salesTrendBarFraction(4, 8), 0.5);

  DashboardStats eight;
  // Amounts run from 8 down to 1, so the rows are already in descending order and row 7 is the
  // eighth method.
  for (int i = 0; i < 8; ++i) eight.methodTotals.push_back({"M" + std::to_string(i), "cash", 8.0 - i});
  const auto rows = paymentMixRows(eight);
  EXPECT_EQ(rows[7].color, rows[0].color);  // the cycle of seven starts again
  // Without method totals the rows come from the payment buckets, with the fourth one for other
  // payments. The at() call throws if there are fewer than four rows.
  EXPECT_EQ(paymentMixRows(DashboardStats{}).at(3).label, "Other");
}

}  // namespace
