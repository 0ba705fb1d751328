// The restaurant dashboard on the headless tester against the loopback server: the figure cards by the
// user's rights and the sales scope, the set-up notice, the next bookings, the hours chart's subtitle, and a
// sale that reached the server counted once.

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/services/local_time.hpp"
#include "providers/modules/restaurant_floor_providers.hpp"
#include "screens/verticals/restaurant/restaurant_dashboard_screen.hpp"
#include "screens/verticals/restaurant/restaurant_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;
using Route = router::Route<ui::Node>;
using namespace std::chrono_literals;

// Builds one row for each hour from 0 to 23, with zero orders where the map has no entry. The map
// is taken by value because operator[] needs it non-const.
json hourly(std::map<int, int> counts) {
  json list = json::array();
  for (int hour = 0; hour < 24; ++hour) list.push_back({{"hour", hour}, {"orders", counts.contains(hour) ? counts[hour] : 0}});
  return list;
}

// Serves the whole screen from one handler whose replies are the dashboard and bookings members. A
// test shapes those before open(), or under the mutex once the screen is running.
class DashboardFixture : public LoopbackScreenTest {
 protected:
  explicit DashboardFixture(std::vector<std::string> rights) : LoopbackScreenTest(rights) {
    // The tests build their expected amounts with the same formatter, so it is configured before
    // either side uses it.
    PriceFormatter::configure();
    const auto reply = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      // A prefix match, so every path below business-modules gets an empty list.
      if (req.path.rfind("/api/tenant-config/business-modules/", 0) == 0) return answer(res, 200, json::array());
      if (req.path == "/api/verticals/restaurant/dashboard/") {
        // Counted before the answer is sent, so a higher reads() means the request arrived, not
        // that the screen has its figures.
        ++dashboardReads;
        return answer(res, 200, dashboard);
      }
      if (req.path == "/api/verticals/restaurant/reservations/") return answer(res, 200, bookings);
      if (req.path == "/api/verticals/restaurant/tables/" || req.path == "/api/verticals/restaurant/kitchen-orders/") {
        return answer(res, 200, json::array());
      }
      return answer(res, 404, {{"detail", "Not found."}});
    };
    server.get(".*", reply);
  }
  // The screen ends while mutex, dashboard and bookings still exist; the handler reaches them
  // through this, and they are destroyed before the base class part.
  ~DashboardFixture() override { endScreen(); }

  // The floor plan route is a plain text page, enough to show that the navigation happened.
  void open() {
    startRouter({Route{.path = "/verticals/restaurant/dashboard", .builder = [](const router::RouteState&) -> ui::Node {
                         return ui::view<RestaurantScreen>(RestaurantScreenProps{.section = 0});
                       }},
                 Route{.path = "/verticals/restaurant/floor-plan",
                       .builder = [](const router::RouteState&) -> ui::Node { return ui::Text{.text = "floor page"}; }}},
                "/verticals/restaurant/dashboard");
  }
  int reads() {
    std::lock_guard lock(mutex);
    return dashboardReads;
  }

  std::mutex mutex;
  // Today's revenues are strings while the daily ones are numbers, so the screen has to read both
  // forms.
  json dashboard = {{"tables_available", 3}, {"tables_occupied", 2}, {"tables_reserved", 0}, {"active_kitchen_tickets", 4},
                    {"pending_reservations", 1}, {"today_dine_in_orders", 3}, {"today_dine_in_revenue", "100.00"},
                    {"today_takeaway_orders", 1}, {"today_takeaway_revenue", "20.00"},
                    {"daily", json::array({{{"date", "2026-03-04"}, {"dine_in", 50}, {"takeaway", 10}},
                                           {{"date", "2026-03-05"}, {"dine_in", 100}, {"takeaway", 20}}})},
                    {"hourly", hourly({{12, 5}, {19, 5}, {9, 2}})}};
  json bookings = json::array();
  int dashboardReads = 0;
};

class ManagerDashboardTest : public DashboardFixture {
 protected:
  ManagerDashboardTest() : DashboardFixture({"manage_settings"}) {}
};

class StaffDashboardTest : public DashboardFixture {
 protected:
  StaffDashboardTest() : DashboardFixture({}) {}
};

TEST_F(ManagerDashboardTest, ShowsTheDaysFiguresAndCountsAnOnlineSaleOnce) {
  // One reading of the clock serves all three bookings, so their distances from each other are
  // exact.
  const Timestamp now = wallClockNow();
  bookings = json::array({{{"id", 1}, {"status", "confirmed"}, {"guest_name", "Ann"}, {"party_size", 2}, {"table_number", "4"},
                           {"reserved_for", formatIsoTimestamp(now - 20min)}},
                          {{"id", 2}, {"status", "confirmed"}, {"guest_name", "Old"}, {"reserved_for", formatIsoTimestamp(now - 40min)}},
                          {{"id", 3}, {"status", "seated"}, {"guest_name", "Sat"}, {"reserved_for", formatIsoTimestamp(now + 10min)}}});
  open();
  ASSERT_TRUE(waitFor(find::text("Tables occupied"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("3 available")));
  EXPECT_TRUE(tester.exists(find::text("Today's sales").inside(find::key("dashboard-sales"))));
  // Dine-in 100 plus takeaway 20 gives 120, and 3 plus 1 gives the 4 orders below.
  EXPECT_TRUE(tester.exists(find::text(PriceFormatter::formatCompact(120)).inside(find::key("dashboard-sales"))));
  EXPECT_TRUE(tester.exists(find::text("4 orders")));
  EXPECT_TRUE(tester.exists(find::text("3 orders · " + PriceFormatter::format(100))));
  // Hours 12 and 19 tie at 5 orders and the earlier one is named. The 12 orders are the day's
  // total, 5 + 5 + 2, not the count for that hour.
  EXPECT_TRUE(tester.exists(find::text("Busiest 12:00 · 12 orders")));
  // The daily rows add up to 60 + 120 = 180, which over two days is 90 a day.
  EXPECT_TRUE(tester.exists(find::text(PriceFormatter::formatCompact(180) + " · " + PriceFormatter::formatCompact(90) + " a day")));
  EXPECT_FALSE(tester.exists(find::key("dashboard-setup")));
  // Bookings arrive by a request of their own, so they get their own wait. One 20 minutes past is
  // still listed and one 40 minutes past is not; a seated one is left out even though its time is
  // ahead.
  ASSERT_TRUE(waitFor(find::key("dashboard-booking-1"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Ann · 2 guests")));
  EXPECT_TRUE(tester.exists(find::text("Table 4")));
  EXPECT_FALSE(tester.exists(find::key("dashboard-booking-2"))) << "40 minutes ago";
  EXPECT_FALSE(tester.exists(find::key("dashboard-booking-3"))) << "already seated";

  // A sale this device made that reached the server at once is already in the server's figures.
  providers().read(restaurantSalesDeltaProvider.notifier()).addSale("dine_in", 25, std::nullopt);
  const int before = reads();
  tester.tap(find::tooltip("Refresh"));
  // Waits for the new request and for its transfer to finish, then pumps so the screen can
  // rebuild. The expected texts were already showing before the refresh, so checking sooner would
  // prove nothing. A sale counted twice would show 145 and 5 orders.
  ASSERT_TRUE(pumpUntil([&] { return reads() > before && transport->transfersInFlight() == 0; }));
  pumpFor(100ms);
  EXPECT_TRUE(tester.exists(find::text(PriceFormatter::formatCompact(120)).inside(find::key("dashboard-sales"))))
      << "counted once: " << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("4 orders")));

  tester.tap(find::text("Floor"));
  EXPECT_TRUE(waitFor(find::text("floor page")));
}

TEST_F(StaffDashboardTest, WithoutManagerRightsTheSalesStayHiddenUnlessTheScopeIsTheCashiers) {
  // With tables_reserved already 0 in the fixture, these two zeros leave no tables at all, which
  // brings up the set-up notice.
  dashboard["tables_available"] = 0;
  dashboard["tables_occupied"] = 0;
  open();
  ASSERT_TRUE(waitFor(find::text("Kitchen tickets"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("dashboard-setup")));
  // The reply has no sales_scope yet and the user has no rights, so the sales, service and hours
  // cards are all absent.
  EXPECT_FALSE(tester.exists(find::key("dashboard-sales")));
  EXPECT_FALSE(tester.exists(find::key("dashboard-service")));
  EXPECT_FALSE(tester.exists(find::key("dashboard-hours")));
  EXPECT_TRUE(tester.exists(find::text("No bookings coming up.")));

  {
    // The screen is open now and the server thread may be reading dashboard, so this change needs
    // the lock, unlike the ones made before open().
    std::lock_guard lock(mutex);
    // The rights stay as they were; the scope in the reply alone brings in the sales card, under
    // its own title, and the hours chart.
    dashboard["sales_scope"] = "cashier";
    dashboard["tables_reserved"] = 1;
  }
  tester.tap(find::tooltip("Refresh"));
  ASSERT_TRUE(waitFor(find::text("My sales today"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("dashboard-setup"))) << "one reserved table is a table";
  EXPECT_TRUE(tester.exists(find::key("dashboard-hours")));
}

}  // namespace
