// The POS reports' data: the bundle reduced from a period's sessions and the server's sales report, the
// period presets and bounds, and the loads over a scripted server (every page of the period's sessions,
// the report's figures winning where present, a failed report read leaving the session sums).
#include <gtest/gtest.h>

#include <cmath>

#include "cash/cash_fixture.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/models/pos_session/pos_reports.hpp"
#include "data/services/local_time.hpp"
#include "screens/pos_session/pos_reports_screen.hpp"

namespace {

using json = nlohmann::json;
using net::Method;
using namespace std::chrono;

// Checks the report figures twice: first by reducing literal sessions and a literal server report
// with PosReportsBundle::from, then by loading the same kind of data through the repository from a
// scripted server. The load tests share a fixture of daily sessions, which the scripted sessions
// endpoint filters by date and cuts into pages on each request. Expected sums follow from the day
// number k, so they can be worked out by hand. A test changes the fixture or replaces an
// endpoint's script before it starts the load that should see the change.
POSSession session(json extra) {
  json value{{"id", 1}, {"status", "closed"}, {"opened_at", "2026-12-10T08:00:00Z"}, {"register", 4}};
  // Fields in the argument replace the defaults set above. Register 4 stays unless overridden,
  // which is where the group name "Register 4" comes from further down.
  value.update(extra);
  return POSSession::fromJson(value);
}

TEST(PosReportsBundle, EmptyPeriodIsAllZeroAndTheServerFiguresWinWherePresent) {
  // No sessions and an empty report must give zeros and empty lists, not a failure.
  const PosReportsBundle empty = PosReportsBundle::from({}, json::object());
  EXPECT_EQ(empty.totalSales, 0);
  EXPECT_EQ(empty.orderCount, 0);
  EXPECT_TRUE(empty.sessions.empty() && empty.cashierGroups.empty() && empty.registerGroups.empty() &&
              empty.flaggedSessions.empty());

  // Gross sales of 120 and net sales of 100 differ on purpose: the total must be 120, while the
  // groups below must use 100.
  const std::vector<POSSession> sessions{
      session({{"id", 1}, {"total_sales", 120}, {"net_sales", 100}, {"total_cash_sales", 70}, {"total_card_sales", 30},
               {"order_count", 4}})};
  // Each figure falls back on its own. A report with only total_orders changes the order count,
  // 12.5 becoming 13, and leaves the total at 120 and the tenders at 70 and 30. A value that can't
  // be read, such as "many" or a list in place of the breakdown, is treated like a missing one.
  struct Case {
    const char* name;
    json report;
    double total, cash, card;
    std::int64_t orders;
  } cases[] = {
      {"no report: the sessions' gross sales and tenders", json::object(), 120, 70, 30, 4},
      {"numbers and numeric texts", {{"total_sales", 1500}, {"payment_breakdown", {{"cash", 1000}, {"card", " 500 "}}}},
       1500, 1000, 500, 4},
      {"orders rounded half away from zero", {{"total_orders", 12.5}}, 120, 70, 30, 13},
      {"orders as text", {{"total_orders", "7"}}, 120, 70, 30, 7},
      {"a text that is no number falls back", {{"total_orders", "many"}, {"total_sales", "n/a"}}, 120, 70, 30, 4},
      {"a breakdown that is a list falls back", {{"payment_breakdown", json::array({1, 2})}}, 120, 70, 30, 4},
  };
  for (const Case& c : cases) {
    const PosReportsBundle bundle = PosReportsBundle::from(sessions, c.report);
    EXPECT_EQ(bundle.totalSales, c.total) << c.name;
    EXPECT_EQ(bundle.cashSales, c.cash) << c.name;
    EXPECT_EQ(bundle.cardSales, c.card) << c.name;
    EXPECT_EQ(bundle.orderCount, c.orders) << c.name;
  }
  // Groups rank by net sales from the sessions even when the server gave the total.
  EXPECT_EQ(PosReportsBundle::from(sessions, cases[1].report).cashierGroups.at(0).sales, 100);
}

TEST(PosReportsBundle, GroupsFlagsAndCounts) {
  // The opening dates are out of order, so the bundle has to sort: newest first gives the ids 2,
  // 3, 1, 4, 5. The names include padding, a different case and a blank to pin down how groups are
  // keyed.
  const std::vector<POSSession> sessions{
      session({{"id", 1}, {"opened_at", "2026-12-10T08:00:00Z"}, {"opened_by_name", " Ann "}, {"register_name", "Front"},
               {"net_sales", 50}, {"order_count", 2}, {"variance", 0.005}, {"status", "paused"}}),
      session({{"id", 2}, {"opened_at", "2026-12-12T08:00:00Z"}, {"opened_by_name", "Ann"}, {"register_name", ""},
               {"net_sales", 30}, {"order_count", 1}, {"variance", -0.01}, {"status", "closing"}}),
      session({{"id", 3}, {"opened_at", "2026-12-11T08:00:00Z"}, {"opened_by_name", "ann"}, {"register_name", "Front"},
               {"net_sales", 80}, {"variance", 0.01}, {"status", "open"}}),
      session({{"id", 4}, {"opened_at", "2026-12-09T08:00:00Z"}, {"opened_by_name", "  "}, {"register_name", "Back"},
               {"net_sales", 80}, {"variance", -0.009}, {"status", "pending_approval"}}),
      session({{"id", 5}, {"opened_at", "2026-12-08T08:00:00Z"}, {"opened_by_name", "Bo"}, {"register_name", "Back"},
               {"net_sales", 0}, {"status", "closed"}, {"refund_count", 2}, {"void_count", 1}, {"total_refunds", 9.5}}),
  };
  const PosReportsBundle bundle = PosReportsBundle::from(sessions, json::object());
  std::vector<std::int64_t> order;
  for (const POSSession& s : bundle.sessions) order.push_back(*s.id);
  EXPECT_EQ(order, (std::vector<std::int64_t>{2, 3, 1, 4, 5}));
  EXPECT_EQ(*sessions.front().id, 1);  // the caller's list stays as it was

  // Names are trimmed before grouping but keep their case, so " Ann " and "Ann" merge into 50 + 30
  // = 80 while "ann" stays a group of its own. A blank name is reported as "Unknown cashier".
  std::vector<std::pair<std::string, double>> cashiers;
  for (const GroupReport& g : bundle.cashierGroups) cashiers.emplace_back(g.name, g.sales);
  // "ann" and the blank name tie at 80: first met among the sorted sessions first.
  EXPECT_EQ(cashiers, (std::vector<std::pair<std::string, double>>{
                          {"Ann", 80}, {"ann", 80}, {"Unknown cashier", 80}, {"Bo", 0}}));
  // The merged group counts sessions 1 and 2, with 2 + 1 orders.
  EXPECT_EQ(bundle.cashierGroups.front().sessionCount, 2);
  EXPECT_EQ(bundle.cashierGroups.front().orderCount, 3);
  std::vector<std::string> registers;
  for (const GroupReport& g : bundle.registerGroups) registers.push_back(g.name);
  // Front has 50 + 80 = 130 and Back 80 + 0 = 80. Session 2 has an empty register name, so its 30
  // goes to a name built from the register's id.
  EXPECT_EQ(registers, (std::vector<std::string>{"Front", "Back", "Register 4"}));

  std::vector<std::int64_t> flagged;
  for (const POSSession& s : bundle.flaggedSessions) flagged.push_back(*s.id);
  EXPECT_EQ(flagged, (std::vector<std::int64_t>{2, 3}));  // 0.01 either way; 0.005, -0.009 and none are not
  EXPECT_EQ(bundle.openCount, 2);    // open and paused
  EXPECT_EQ(bundle.closedCount, 1);  // closing and pending approval count in neither
  EXPECT_EQ(bundle.refundCount, 2);
  EXPECT_EQ(bundle.voidCount, 1);
  EXPECT_EQ(bundle.refundAmount, 9.5);
  // The total takes in the variances too small to be flagged and comes to -0.004. A tolerance is
  // used because these decimals have no exact binary form.
  EXPECT_NEAR(bundle.totalVariance, 0.005 - 0.01 + 0.01 - 0.009, 1e-12);
}

TEST(PosReportsPeriod, PresetsBoundsAndTexts) {
  const Date today{year{2026}, December, day{16}};
  EXPECT_EQ(PosReportPeriod::lastDays(today, 1), (PosReportPeriod{today, today}));
  // Both ends belong to the period, so seven days ending on the 16th start on the 10th, not on the
  // 9th.
  EXPECT_EQ(PosReportPeriod::lastDays(today, 7).start, (Date{year{2026}, December, day{10}}));
  // From 17 to 30 November is 14 days, plus 16 in December makes 30.
  EXPECT_EQ(PosReportPeriod::lastDays(today, 30).start, (Date{year{2026}, November, day{17}}));
  EXPECT_EQ(reportPeriodFirstDay(), (Date{year{2020}, January, day{1}}));
  // The last selectable day lies a year after today, so it moves with the date passed in, while
  // the first day is fixed.
  EXPECT_EQ(reportPeriodLastDay(today), (Date{year{2027}, December, day{16}}));
  EXPECT_EQ(reportPeriodText(PosReportPeriod::lastDays(today, 7)), "10 Dec 2026 - 16 Dec 2026");
}

TEST(PosReportsPeriod, VarianceLabel) {
  // The labels go through the price formatter, so it is configured before any of them is built.
  PriceFormatter::configure();
  EXPECT_EQ(_varianceLabel(0), "Balanced");
  // A difference of less than 0.01 either way reads as balanced, in line with the limit for
  // flagged sessions.
  EXPECT_EQ(_varianceLabel(-0.009), "Balanced");
  EXPECT_EQ(_varianceLabel(3), "+MK 3.00");
  // The sign goes in front of the currency, and the amount after it is printed without one.
  EXPECT_EQ(_varianceLabel(-12.5), "-MK 12.50");
}

// A month of sessions on the scripted server, one a day (day k before today has net sales 100 + k, gross
// sales 110 + k, cash 60 + k and k orders), answered by the days asked for, `pageSize` at a time.
class PosReportsLoadTest : public CashTest {
 protected:
  // The loop's clock is set to noon local time on kToday, well away from midnight, so that the
  // current day matches the day the fixture counts back from.
  PosReportsLoadTest() {
    loop.setWallTime(async::WallTime(duration_cast<async::WallClock::duration>(
        (localMidnight(kToday) + hours(12)).time_since_epoch())));
    // Forty days is more than the longest period loaded here, so a date filter that let too much
    // through would change the sums.
    for (int k = 0; k < 40; ++k) {
      const Date day{sys_days{kToday} - days(k)};
      // Odd days belong to one cashier and even days to the other, which gives two cashier groups
      // in any period of at least two days.
      fixture.push_back(json{{"id", 100 + k}, {"session_number", "S-" + std::to_string(k)}, {"status", "closed"},
                             {"opened_at", formatIsoDate(day) + "T09:00:00"}, {"register", 1}, {"register_name", "Front"},
                             {"opened_by_name", k % 2 ? "Ann" : "Bo"}, {"net_sales", 100 + k}, {"total_sales", 110 + k},
                             {"total_cash_sales", 60 + k}, {"order_count", k}});
    }
    // The handler reads the fixture when a request arrives, not when it is registered, so a test
    // may refill the list after construction.
    http->on(Method::get, "/api/pos-sessions/sessions/").handle([this](const net::Request& request) {
      // Parameters in the URL and those kept beside it are joined first, so the handler works
      // wherever the client puts them.
      const auto query = net::queryOfUrl(net::urlWithQuery(request.url, request.query));
      std::map<std::string, std::string> q;
      for (const auto& [key, value] : query) q[key] = value.value_or("");
      json page = json::array();
      std::size_t matched = 0;
      // Both numbers must be present in the request, since stoul throws on an empty text.
      const std::size_t size = std::stoul(q["page_size"]), number = std::stoul(q["page"]);
      for (const json& s : fixture) {
        const std::string date = s["opened_at"].get<std::string>().substr(0, 10);
        // Dates in year-month-day form with fixed widths sort as text in calendar order, and both
        // bounds are inclusive.
        if (date < q["start_date"] || date > q["end_date"]) continue;
        // Pages count from 1: with a size of 300, page 2 takes the matches with index 300 to 599.
        if (matched >= (number - 1) * size && matched < number * size) page.push_back(s);
        // Counting goes on past the requested page, because the total and the check for a further
        // page need every match.
        ++matched;
      }
      // With 450 matches and a size of 300, page 1 has more (450 > 300) and page 2 has not (450 <
      // 600).
      const bool more = matched > number * size;
      net::FakeAnswer answer;
      answer.body = json{{"count", matched}, {"next", more ? json("more") : json(nullptr)}, {"results", page}}.dump();
      answer.headers = {{"Content-Type", "application/json"}};
      return answer;
    });
  }
  PosReportsBundle load(int days) {
    auto repository = std::make_shared<POSSessionRepository>();
    // The wait drives the loop until the load has finished, and a period of n days ends on kToday.
    return loop.await(loadPosReportsBundle(repository, PosReportPeriod::lastDays(kToday, days)));
  }

  static constexpr Date kToday{year{2026}, December, day{16}};
  std::vector<json> fixture;
};

TEST_F(PosReportsLoadTest, SevenAndThirtyDaysEqualTheFixtureSums) {
  // The report read fails here, so every figure below has to come from the sessions, and the load
  // must still succeed.
  http->on(Method::post, "/api/pos-sessions/reports/sales/").reply(500, {{"detail", "boom"}});
  const PosReportsBundle week = load(7);
  EXPECT_EQ(week.sessions.size(), 7u);
  // The days 0 to 6 add up to 21, so gross sales are 770 + 21 = 791.
  EXPECT_EQ(week.totalSales, 7 * 110 + 21);  // gross sales, k = 0..6
  EXPECT_EQ(week.cashSales, 7 * 60 + 21);
  EXPECT_EQ(week.orderCount, 21);
  EXPECT_EQ(week.cashierGroups.size(), 2u);
  // The even days give 412 and the odd ones 309, together 721. This is net, unlike the total
  // above.
  EXPECT_EQ(week.cashierGroups[0].sales + week.cashierGroups[1].sales, 7 * 100 + 21);  // net sales
  // A failed report read does not mark the bundle as partial; that mark concerns the list of
  // sessions.
  EXPECT_FALSE(week.partial);
  const auto reports = http->requestsTo("/api/pos-sessions/reports/sales/");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(json::parse(reports[0].body), (json{{"start_date", "2026-12-10"}, {"end_date", "2026-12-16"}}));

  // The new answer carries a total only. The total becomes 9999, while cash and orders are still
  // summed from the thirty sessions.
  http->on(Method::post, "/api/pos-sessions/reports/sales/").reply(200, {{"total_sales", 9999}});
  const PosReportsBundle month = load(30);
  EXPECT_EQ(month.sessions.size(), 30u);
  EXPECT_EQ(month.totalSales, 9999);
  EXPECT_EQ(month.cashSales, 30 * 60 + 435);  // k = 0..29
  EXPECT_EQ(month.orderCount, 435);
  EXPECT_EQ(month.sessions.front().sessionNumber, "S-0");  // newest first
}

TEST_F(PosReportsLoadTest, EveryPageOfALongPeriodIsRead) {
  // 450 sessions today: two pages of 300.
  fixture.clear();
  // Every session falls on kToday and has its own id, so a one-day period matches all 450 and none
  // can pass for a repeat.
  for (int i = 0; i < 450; ++i) {
    fixture.push_back(json{{"id", i + 1}, {"status", "closed"}, {"opened_at", "2026-12-16T09:00:00"}, {"net_sales", 1},
                           {"total_sales", 1}, {"order_count", 1}});
  }
  http->on(Method::post, "/api/pos-sessions/reports/sales/").reply(200, json::object());
  const PosReportsBundle today = load(1);
  EXPECT_EQ(today.sessions.size(), 450u);
  EXPECT_EQ(today.orderCount, 450);
  EXPECT_FALSE(today.partial);
  const auto pages = http->requestsTo("/api/pos-sessions/sessions/");
  // The load stops after the page whose next is null and makes no third request to find an empty
  // one.
  ASSERT_EQ(pages.size(), 2u);
  std::map<std::string, std::string> second;
  for (const auto& [key, value] : pages[1].query) second[key] = value.value_or("");
  // Comparing whole maps ignores the order of the parameters but fails on a missing or an
  // additional one.
  EXPECT_EQ(second, (std::map<std::string, std::string>{
                        {"page", "2"}, {"page_size", "300"}, {"start_date", "2026-12-16"}, {"end_date", "2026-12-16"}}));
}

TEST_F(PosReportsLoadTest, AServerThatNeverEndsItsListGivesAPartialReport) {
  // Each page a session of its own, and always a next one.
  http->on(Method::get, "/api/pos-sessions/sessions/").handle([this](const net::Request& request) {
    json session = fixture.front();
    for (const auto& [key, value] : request.query) {
      // The page number becomes the id, so each answer brings a new session and the load can't end
      // because a page repeats an earlier one.
      if (key == "page") session["id"] = std::stoi(value.value_or("1"));
    }
    net::FakeAnswer answer;
    answer.headers.set("Content-Type", "application/json");
    answer.body = json{{"next", "more"}, {"results", json::array({session})}}.dump();
    return answer;
  });
  http->on(Method::post, "/api/pos-sessions/reports/sales/").reply(200, json::object());
  const PosReportsBundle bundle = load(7);
  // The load gives up after kReportPageLimit requests and keeps what it has read, marking it
  // partial instead of failing or running on forever.
  EXPECT_TRUE(bundle.partial);
  EXPECT_EQ(http->requestsTo("/api/pos-sessions/sessions/").size(),
            static_cast<std::size_t>(POSSessionRepository::kReportPageLimit));
}

TEST_F(PosReportsLoadTest, AFailedSessionsReadFailsTheLoadWithItsMessage) {
  http->on(Method::get, "/api/pos-sessions/sessions/").reply(204, nullptr);  // no list
  // Unlike the report, the sessions can't be replaced by another source, so a failed read ends the
  // load with a message.
  auto repository = std::make_shared<POSSessionRepository>();
  EXPECT_EQ(failureOf(loadPosReportsBundle(repository, PosReportPeriod::lastDays(kToday, 7))), "Failed to load sessions");
  // The report is not requested once the sessions have failed, which fixes the order of the two
  // reads.
  EXPECT_TRUE(http->requestsTo("/api/pos-sessions/reports/sales/").empty());
}

}  // namespace
