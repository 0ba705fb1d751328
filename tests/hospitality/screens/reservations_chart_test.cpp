// The reservations chart on the headless tester against the loopback server: it opens on the calendar from
// yesterday with today marked, draws the stays that fall in the period, opens a stay from its bar and books
// today's night of a clean room; nights of an out-of-order room, of the past and of a stay with no room book
// nothing; the period moves by weeks and back to today; a failed read offers "Try again"; no rooms, no chart.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/date_time.hpp"
#include "data/models/hospitality/hospitality.hpp"
#include "screens/shared/route_params.hpp"
#include "screens/verticals/hospitality/hospitality_shared.hpp"
#include "screens/verticals/hospitality/screens/hospitality_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "ui/sticky_grid.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

std::string chartDay(int fromToday) {
  return formatIsoDate(Date(std::chrono::sys_days(hotelToday()) + std::chrono::days(fromToday)));
}

class ReservationsChartTest : public LoopbackScreenTest {
 protected:
  explicit ReservationsChartTest(std::vector<std::string> rights = {"view_stay", "add_stay"}) : LoopbackScreenTest(rights) {
    server.get("/api/verticals/hospitality/calendar/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard guard(lock);
      starts.push_back(req.get_param_value("start"));
      if (failNext) {
        failNext = false;
        answer(res, 503, {{"detail", "The calendar is resting."}});
        return;
      }
      json shown = calendar;
      shown["start"] = req.get_param_value("start");
      answer(res, 200, shown);
    });
    ApiEndpoints::setBaseUrl(server.url());
  }
  ~ReservationsChartTest() override { endScreen(); }

  void open() {
    startRouter({{.path = "/verticals/hospitality/reservations",
                  .builder = [](const router::RouteState&) -> ui::Node {
                    return ui::view<HospitalityScreen>(HospitalityScreenProps{.section = 2});
                  }},
                 {.path = "/verticals/hospitality/stays/new",
                  .builder = [](const router::RouteState& s) -> ui::Node {
                    return ui::Text{.text = "booking " + route_params::queryText(s, "arrival").value_or("-") + " room " +
                                            route_params::queryText(s, "room").value_or("-")};
                  }},
                 {.path = "/verticals/hospitality/stays/:id",
                  .builder = [](const router::RouteState& s) -> ui::Node { return ui::Text{.text = "stay page " + s.path}; }}},
                "/verticals/hospitality/reservations");
  }
  std::vector<std::string> calendarStarts() {
    std::lock_guard guard(lock);
    return starts;
  }
  // The middle of a night cell of the chart (its rows: 0 the "DELUXE" band, 1 room 101, 2 room 102, 3 the
  // "No room yet" band, 4 the stay without a room).
  ui::Offset night(int row, int column) { return ui::gridCellRect(*tester.engine().root(), row, column)->center(); }
  void tapNight(int row, int column) {
    tester.tapAt(night(row, column));
    tester.pump();
  }

  std::mutex lock;
  std::vector<std::string> starts;
  bool failNext = false;
  json calendar = {
      {"days", 14},
      {"rooms", json::array({{{"id", 11}, {"number", "101"}, {"room_type", 2}, {"room_type_name", "Deluxe"}, {"status", "clean"}},
                             {{"id", 12}, {"number", "102"}, {"room_type", 2}, {"room_type_name", "Deluxe"}, {"status", "out_of_order"}}})},
      {"stays",
       json::array({{{"id", 1}, {"number", "BK-1"}, {"guest_name", "Ada Banda"}, {"status", "checked_in"}, {"room", 11}, {"room_type", 2},
                     {"arrival_date", chartDay(-1)}, {"departure_date", chartDay(1)}},
                    {{"id", 2}, {"number", "BK-2"}, {"guest_name", "Old Guest"}, {"status", "checked_out"}, {"room", 11},
                     {"room_type", 2}, {"arrival_date", chartDay(-9)}, {"departure_date", chartDay(-4)}},
                    {{"id", 3}, {"number", "BK-3"}, {"guest_name", "Cy Tembo"}, {"status", "tentative"}, {"room", nullptr},
                     {"room_type", 2}, {"arrival_date", chartDay(3)}, {"departure_date", chartDay(5)}},
                    {{"id", 4}, {"number", "BK-4"}, {"guest_name", "Gone Home"}, {"status", "checked_out"}, {"room", nullptr},
                     {"room_type", 2}, {"arrival_date", chartDay(0)}, {"departure_date", chartDay(2)}}})}};
};

class ReservationsChartWithoutBookingTest : public ReservationsChartTest {
 protected:
  ReservationsChartWithoutBookingTest() : ReservationsChartTest({"view_stay"}) {}
};

TEST_F(ReservationsChartTest, OpensFromYesterdayWithTodayMarkedAndBooksTodaysNightOfACleanRoom) {
  open();
  ASSERT_TRUE(waitFor(find::key("chart-bar-1"))) << shownTexts();
  EXPECT_EQ(calendarStarts().front(), chartDay(-1));
  // Yesterday is the first column, today the second and marked.
  ASSERT_TRUE(tester.exists(find::key("chart-day-" + chartDay(0) + "-today")));
  EXPECT_DOUBLE_EQ(tester.rectOf(find::key("chart-day-" + chartDay(-1))).center().x, night(1, 0).x);
  EXPECT_DOUBLE_EQ(tester.rectOf(find::key("chart-day-" + chartDay(0) + "-today")).center().x, night(1, 1).x);
  EXPECT_TRUE(tester.exists(find::text("DELUXE")));
  EXPECT_TRUE(tester.exists(find::text("No room yet")));
  // A bar from the middle of the arrival night to the middle of the departure day, 1 in from each end.
  const ui::Rect bar = tester.rectOf(find::key("chart-bar-1"));
  EXPECT_DOUBLE_EQ(bar.x, night(1, 0).x + 1);
  EXPECT_DOUBLE_EQ(bar.right(), night(1, 2).x - 1);
  EXPECT_FALSE(tester.exists(find::key("chart-bar-2"))) << "it left before the period";
  EXPECT_TRUE(tester.exists(find::key("chart-bar-3"))) << "no room yet: a row of its own";
  EXPECT_FALSE(tester.exists(find::key("chart-bar-4"))) << "no room and checked out: not shown";
  EXPECT_TRUE(tester.exists(find::tooltip("Ada Banda · " + shortDay(*parseIsoDate(chartDay(-1))) + " - " +
                                          shortDay(*parseIsoDate(chartDay(1))) + " · BK-1")));

  // Nights that book nothing: yesterday, an out-of-order room, a stay with no room.
  tapNight(1, 0);
  tapNight(2, 5);
  tapNight(4, 9);
  EXPECT_FALSE(tester.exists(find::textContaining("booking "))) << shownTexts();
  tapNight(1, 1);  // today under Ada's bar: the bar takes it
  ASSERT_TRUE(waitFor(find::text("stay page /verticals/hospitality/stays/1"))) << shownTexts();
  appRouter->pop();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::textContaining("stay page")); })) << shownTexts();
  // The night after Ada leaves: free.
  tapNight(1, 3);
  ASSERT_TRUE(waitFor(find::text("booking " + chartDay(2) + " room 11"))) << shownTexts();
}

TEST_F(ReservationsChartTest, ThePeriodMovesByWeeksAndTodayReturnsToYesterday) {
  open();
  ASSERT_TRUE(waitFor(find::key("chart-bar-1"))) << shownTexts();
  tester.tap(find::tooltip("Earlier"));
  ASSERT_TRUE(waitFor(find::key("chart-day-" + chartDay(-8)))) << shownTexts();
  tester.tap(find::tooltip("Later"));
  ASSERT_TRUE(waitFor(find::key("chart-day-" + chartDay(-1)))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("chart-day-" + chartDay(-8))));
  tester.tap(find::tooltip("Later"));
  tester.tap(find::tooltip("Later"));
  ASSERT_TRUE(waitFor(find::key("chart-day-" + chartDay(13)))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("chart-day-" + chartDay(0) + "-today")));
  tester.tap(find::key("chart-today"));
  ASSERT_TRUE(waitFor(find::key("chart-day-" + chartDay(0) + "-today"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("chart-day-" + chartDay(-1))));
  const std::vector<std::string> starts = calendarStarts();
  EXPECT_EQ(starts.front(), chartDay(-1));
  EXPECT_NE(std::find(starts.begin(), starts.end(), chartDay(-8)), starts.end());
  EXPECT_NE(std::find(starts.begin(), starts.end(), chartDay(13)), starts.end());
}

TEST_F(ReservationsChartTest, AFailedReadOffersTryAgainAndACalendarWithoutRoomsShowsNoChart) {
  failNext = true;
  open();
  ASSERT_TRUE(waitFor(find::textContaining("The calendar is resting."))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::tooltip("Earlier"))) << "the period bar stays";
  tester.tap(find::text("Try again"));
  ASSERT_TRUE(waitFor(find::key("chart-bar-1"))) << shownTexts();

  {
    std::lock_guard guard(lock);
    calendar["rooms"] = json::array();
  }
  tester.tap(find::tooltip("Later"));
  ASSERT_TRUE(waitFor(find::text("Add rooms in setup to see the chart."))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("chart-bar-3"))) << "stays without rooms are not drawn either";
}

TEST_F(ReservationsChartWithoutBookingTest, WithoutTheRightNoNightBooks) {
  open();
  ASSERT_TRUE(waitFor(find::key("chart-bar-1"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("chart-new-booking")));
  tapNight(1, 3);
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_FALSE(tester.exists(find::textContaining("booking "))) << shownTexts();
}

}  // namespace
