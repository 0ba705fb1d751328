// The front of house's rules: a table tile by table and check, the alert keys over successive lists, the
// orders without a table, the grid columns, the bar tab tiles and the dashboard's hours chart.

#include <gtest/gtest.h>

#include "data/services/local_time.hpp"
#include "screens/verticals/restaurant/front_rules.hpp"
#include "screens/verticals/restaurant/shared/restaurant_alerts.hpp"

namespace {

using namespace std::chrono_literals;

// Feeds hand-built tables, checks and hourly counts to the front of house's rules and compares the
// texts, colours, badges and orderings they return. The colours are named here so that an expected
// badge reads as text and colour together. Ages are measured against one fixed instant that is
// passed in, so the results do not depend on the clock. Most cases stand alone, but the alert
// steps share one batch that remembers the keys it has seen, and their order must be kept.
const ui::Color kAmber = ui::Color::rgb(0xF59E0B);
const ui::Color kGreen = ui::Color::rgb(0x10B981);
const ui::Color kLightBlue = ui::Color::rgb(0x3B82F6);
const ui::Color kBlue = ui::Color::rgb(0x2564EB);
const ui::Color kRed = ui::Color::rgb(0xEF4444);
const ui::Color kGrey = ui::Color::rgb(0x94A3B8);

// An age follows from subtracting minutes from this instant, for example 75 minutes for "1h 15m".
const Timestamp kNow = *parseIsoTimestamp("2026-03-05T12:00:00Z");

DiningTable tableOf(const std::string& status, int capacity = 4) {
  DiningTable table;
  table.id = 1;
  table.status = status;
  table.capacity = capacity;
  return table;
}

TEST(ServiceTiles, ATableWithoutACheckShowsItsStatusInItsColour) {
  struct Case {
    const char* status;
    const char* line;
    ui::Color color;
  };
  for (const Case& c : {Case{"available", "Free", kGreen}, Case{"reserved", "Reserved", kAmber}, Case{"occupied", "Occupied", kAmber},
                        Case{"cleaning", "Being cleaned", kLightBlue}, Case{"out_of_order", "Out of order", kGreen}}) {
    // Without a check the guests figure is the table's seats, 6, and no total is shown.
    const TableTileLook look = tableTileLook(tableOf(c.status, 6), nullptr, true, kNow);
    EXPECT_EQ(look.statusLine, c.line) << c.status;
    EXPECT_EQ(look.color, c.color) << c.status;
    EXPECT_EQ(look.guests, "6");
    EXPECT_FALSE(look.total);
    EXPECT_TRUE(look.badges.empty());
  }
}

TEST(ServiceTiles, ASeatedCheckShowsItsTotalAgeLabelAndBadgesInOrder) {
  ServiceCheck check;
  check.status = "billed";
  check.guests = 3;
  check.label = "Smiths";
  check.createdAt = kNow - 75min;
  check.totals.total = 40.5;
  check.counts = {.items = 6, .pending = 1, .held = 2, .inKitchen = 3, .ready = 2};
  // Built from a local date and time, so the estimate reads 19:05 in whichever time zone the test
  // runs.
  check.kitchenProgress.estimatedReadyAt = localDateTime(localDateOf(kNow), {.hour = 19, .minute = 5});
  check.kitchenProgress.prepUpdate = "Oven is slow";
  TableTileLook look = tableTileLook(tableOf("reserved"), &check, true, kNow);
  EXPECT_EQ(look.color, kAmber);
  // The check's three guests replace the table's four seats.
  EXPECT_EQ(look.guests, "3");
  EXPECT_EQ(look.statusLine, "1h 15m · Smiths");
  EXPECT_EQ(look.prepUpdate, "Oven is slow");
  // The order is part of the result: the bill, what is ready, the estimate, then what is not sent
  // and what is held. The three items in the kitchen get no badge of their own.
  EXPECT_EQ(look.badges, (std::vector<FrontBadge>{{"Bill printed", kAmber}, {"2 ready", kGreen}, {"Est. 19:05", kLightBlue},
                                                  {"1 not sent", kRed}, {"2 held", kLightBlue}}));
  // The estimate is the badge at index 2. The flag picks the clock: true gives 19:05 and false
  // gives 7:05 PM.
  EXPECT_EQ(tableTileLook(tableOf("reserved"), &check, false, kNow).badges[2].text, "Est. 7:05 PM");

  ServiceCheck quiet;
  quiet.status = "open";
  quiet.createdAt = kNow - 40min;
  look = tableTileLook(tableOf("available"), &quiet, true, kNow);
  // Blue comes from the open check; the table's own status, available, would have given green.
  EXPECT_EQ(look.color, kBlue);
  EXPECT_EQ(look.statusLine, "40m") << "no label: no separator";
  EXPECT_TRUE(look.badges.empty());
}

ServiceCheck alerting(std::vector<std::string> ready, std::vector<std::string> timers) {
  ServiceCheck check;
  check.kitchenProgress.readyAlerts = std::move(ready);
  check.kitchenProgress.prepReminders = std::move(timers);
  return check;
}

TEST(ServiceAlerts, OnlyANewKeyOfTheSameBusinessAlertsOnce) {
  // The kind is part of the key, so "a" as a ready alert and "a" as a timer stay apart. Within a
  // check the ready keys come before the timers, and checks follow in list order.
  EXPECT_EQ(serviceAlertKeys({alerting({"a", "b"}, {"t"}), alerting({}, {"a"})}),
            (std::vector<std::string>{"ready:a", "ready:b", "timer:t", "timer:a"}));
  struct Step {
    const char* business;
    std::vector<ServiceCheck> checks;
    bool alerts;
  };
  const std::vector<Step> steps{
      {"1", {alerting({"a"}, {})}, false},                 // the first list primes
      {"1", {alerting({"a"}, {})}, false},                 // the same keys
      {"1", {alerting({"a", "b", "c"}, {})}, true},        // two new keys: one alert
      {"1", {alerting({"b"}, {})}, false},                 // keys that go
      {"1", {alerting({"b"}, {"b"})}, true},               // a reminder is a key of its own
      {"2", {alerting({"x"}, {})}, false},                 // a business switch primes again
      {"2", {alerting({"x"}, {}), alerting({"y"}, {})}, true},
  };
  // One batch lives through the steps, as each answer depends on the business and keys seen
  // before. Creating it inside the loop would make each step a first list, which does not alert.
  RestaurantAlertBatch batch;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(batch.observe(steps[i].business, serviceAlertKeys(steps[i].checks)), steps[i].alerts) << "step " << i;
  }
}

TEST(ServiceLists, OtherOrdersHeadingsByTableAndColumns) {
  // Two checks on table 5 with a takeaway and a tab between and after them, which is enough to
  // tell the shown check of a table from an earlier one.
  std::vector<ServiceCheck> checks(4);
  checks[0].id = 1;
  checks[0].table = 5;
  checks[1].id = 2;
  checks[1].checkType = "takeaway";
  checks[2].id = 3;
  checks[2].table = 5;
  checks[3].id = 4;
  checks[3].checkType = "tab";
  EXPECT_EQ(checksByTable(checks).at(5).id, 3) << "the later check of a table wins";
  const auto ids = [](const std::vector<ServiceCheck>& orders) {
    std::vector<std::int64_t> out;
    for (const ServiceCheck& order : orders) out.push_back(order.id);
    return out;
  };
  // The table's earlier check (the one a split left behind) stays listed beside the takeaway and the tab.
  EXPECT_EQ(ids(otherOpenOrders(checks, false)), (std::vector<std::int64_t>{1, 2, 4}));
  EXPECT_EQ(otherOrdersHeading(otherOpenOrders(checks, false)), "Other open orders");
  // With the flag set the tab leaves this list; the takeaway and the table's earlier check stay.
  EXPECT_EQ(ids(otherOpenOrders(checks, true)), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(otherOrdersHeading({checks[1]}), "Takeaway");
  // No module list at all counts as the bar being off.
  EXPECT_FALSE(barModuleOn(std::nullopt));
  EXPECT_TRUE(barModuleOn(std::set<std::string>{"bar"}));
  checks[1].number = "C-2";
  EXPECT_EQ(otherOrderLine(checks[1], kNow), "C-2 ·  · ") << "every part, even when empty";

  // The widths sit on both sides of a change. The edges agree with tiles of 160 and gaps of 12:
  // two need 2 x 160 + 12 = 332, and eight need 8 x 160 + 7 x 12 = 1364. Zero width still gives
  // one column, and eight is the most.
  for (const auto& [width, columns] : std::vector<std::pair<double, int>>{{0, 1}, {331, 1}, {332, 2}, {1363, 7}, {1364, 8}, {4000, 8}}) {
    EXPECT_EQ(serviceGridColumns(width), columns) << width;
  }
  // A further column comes with each 260 of width, so two start at 520 and six at 1560, where the
  // count stops.
  for (const auto& [width, columns] : std::vector<std::pair<double, int>>{{100, 1}, {519, 1}, {520, 2}, {1559, 5}, {1560, 6}, {3000, 6}}) {
    EXPECT_EQ(barTabColumns(width), columns) << width;
  }
}

TEST(BarTabTiles, BadgesTitleAndSecondLine) {
  struct Case {
    const char* status;
    CheckCounts counts;
    std::vector<FrontBadge> badges;
  };
  // A billed tab without items shows the bill and not "Empty". "served" appears once nothing is
  // pending, ready or at the bar; in the last case one of the five items is already out, yet it
  // gets no badge while the other four are open.
  const std::vector<Case> cases{
      {"open", {}, {{"Empty", kGrey}}},
      {"open", {.items = 3, .inKitchen = 0}, {{"3 served", kGrey}}},
      {"billed", {}, {{"Bill printed", kAmber}}},
      {"open", {.items = 5, .pending = 1, .inKitchen = 2, .ready = 1},
       {{"1 ready", kGreen}, {"1 not sent", kRed}, {"2 at the bar", kLightBlue}}},
  };
  for (const Case& c : cases) {
    ServiceCheck tab;
    tab.status = c.status;
    tab.counts = c.counts;
    EXPECT_EQ(barTabBadges(tab), c.badges) << c.status << " " << c.counts.items;
  }
  ServiceCheck tab;
  tab.number = "T-4";
  tab.serverName = "Mary Jane";
  tab.createdAt = kNow - 5min;
  EXPECT_EQ(barTabTitle(tab), "T-4");
  // The line gives the server's first name only.
  EXPECT_EQ(barTabLine(tab, kNow), "T-4 · 5m · Mary");
  tab.label = "Jo, red shirt";
  tab.serverName = "";
  EXPECT_EQ(barTabTitle(tab), "Jo, red shirt");
  // An empty server name takes its separator with it, unlike the line for other orders, which
  // keeps each part.
  EXPECT_EQ(barTabLine(tab, kNow), "T-4 · 5m");

  std::vector<ServiceCheck> tabs(3);
  tabs[0].id = 1;
  tabs[0].createdAt = kNow - 1min;
  tabs[1].id = 2;  // no time: opened now
  tabs[2].id = 3;
  tabs[2].createdAt = kNow - 9min;
  // A tab without a time is given the passed instant, so it sorts as the newest, after those of
  // nine minutes and one minute.
  const auto sorted = tabsOldestFirst(tabs, kNow);
  EXPECT_EQ((std::vector<std::int64_t>{sorted[0].id, sorted[1].id, sorted[2].id}), (std::vector<std::int64_t>{3, 1, 2}));
}

TEST(DashboardHours, RangeBusiestHourAndTexts) {
  std::vector<std::int64_t> hourly(24, 0);
  // With no orders the chart still spans 6 to 22, so the axis is not empty.
  EXPECT_EQ(hoursChart(hourly).first, 6);
  EXPECT_EQ(hoursChart(hourly).last, 22);
  EXPECT_EQ(hoursSubtitle(hoursChart(hourly)), "");
  EXPECT_EQ(hoursChart({1, 2, 3}).counts, std::vector<std::int64_t>(24, 0)) << "a short list counts as no orders";
  // Orders outside the usual span widen it at both ends, so hours 4 and 23 are not cut off.
  hourly[4] = 1;
  hourly[23] = 2;
  HoursChart chart = hoursChart(hourly);
  EXPECT_EQ(chart.first, 4);
  EXPECT_EQ(chart.last, 23);
  hourly = std::vector<std::int64_t>(24, 0);
  hourly[12] = 5;
  hourly[19] = 5;
  hourly[9] = 2;
  chart = hoursChart(hourly);
  EXPECT_EQ(chart.busiest, 12) << "the earliest of a tie";
  // The 12 orders are the whole day's, 5 + 5 + 2, not those of the busiest hour, which has 5.
  EXPECT_EQ(hoursSubtitle(chart), "Busiest 12:00 · 12 orders");
  // The hour after 23 wraps round to 00:00 and does not read 24:00.
  EXPECT_EQ(hourTooltipTitle(23), "23:00 - 00:00");
  EXPECT_EQ(hourTooltipTitle(9), "09:00 - 10:00");
  EXPECT_EQ(ordersCount(1), "1 order");
  EXPECT_EQ(ordersCount(0), "0 orders");
}

}  // namespace
