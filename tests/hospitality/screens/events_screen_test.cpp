// The events page on the headless tester against the loopback server: the week of the server's calendar
// with today's column marked and a chip per day of each event, moving between weeks, the set-up prompt
// when there is no function room, the views the route asks for, the empty lists and the "add_event" right.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/date_time.hpp"
#include "screens/shared/route_params.hpp"
#include "screens/shared/route_table.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/verticals/hospitality/screens/events_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// The same text goes into the calendar's JSON, the expected "start" parameter and the widget keys,
// so all three can be compared as plain strings.
std::string eventsIsoDay(Date day) { return formatIsoDate(day); }
// The sum is made on sys_days, a plain count of days, so it carries over month and year ends:
// 2025-03-03 shifted by -3 gives 2025-02-28.
Date eventsShift(Date day, int days) { return Date(std::chrono::sys_days(day) + std::chrono::days(days)); }

// Serves the page two canned endpoints from the loopback server and records which weeks it asks
// for. The calendar is read when a request arrives, so a test that needs other data changes it
// before calling open().
class EventsScreenTest : public LoopbackScreenTest {
 protected:
  explicit EventsScreenTest(std::vector<std::string> rights = {"view_event", "add_event"}) : LoopbackScreenTest(rights) {
    const std::string base = "/api/verticals/hospitality/";
    // The same calendar is answered whatever "start" asks for, so after a move to another week the
    // reply still holds the current week's events and the page itself must leave them out. The
    // lock covers both the record and the read of the calendar.
    server.get(base + "event-calendar/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard guard(lock);
      starts.push_back(req.get_param_value("start"));
      answer(res, 200, calendar);
    });
    // Only "past" has rows; every other view gets an empty "results", which is what brings up the
    // empty-list texts.
    server.get(base + "events/", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string view = req.get_param_value("view");
      json rows = json::array();
      if (view == "past") {
        rows.push_back({{"id", 31}, {"title", "Annual dinner"}, {"status", "completed"}, {"status_display", "Completed"},
                        {"company_name", "Acme"}, {"venue_name", "Hall"}, {"start_date", "2026-02-14"},
                        {"start_time", "18:00"}, {"end_time", "23:00"}, {"expected_attendees", 90},
                        {"layout_display", "Banquet"}, {"account", {{"due", 150}}}});
        // This row has no venue, times or attendees, and its title lacks the word "cancelled", so
        // a search for that word can find it only through its status.
        rows.push_back({{"id", 32}, {"title", "Board day"}, {"status", "cancelled"}, {"status_display", "Cancelled"},
                        {"contact_name", "Ann"}, {"start_date", "2026-02-20"}});
      }
      answer(res, 200, {{"results", rows}});
    });
    ApiEndpoints::setBaseUrl(server.url());
  }
  // Ends the screen while lock, starts and calendar still exist: members are destroyed after this
  // body and before the base class's destructor, and the server's handlers use them.
  ~EventsScreenTest() override { endScreen(); }

  void open(const std::string& location) {
    startRouter({{.path = "/verticals/hospitality/events",
                  .builder = [](const router::RouteState& s) -> ui::Node {
                    // A route without "view" asks for "week"; any other value is passed on
                    // unchanged, so an unknown one such as "agenda" reaches the screen and is
                    // resolved there.
                    const ScreenRequest request = pos_routes::screen(
                        ScreenModule::hotel, "EventsScreen", {pos_routes::arg("view", route_params::queryText(s, "view").value_or("week"))});
                    return (*findRegisteredScreen(request))(request);
                  }}},
                location);
  }
  // Returns a copy taken under the lock, because a handler may append while the test reads. Wait
  // for a loaded page before calling front() or back() on it, as the list is empty until the first
  // request.
  std::vector<std::string> calendarStarts() {
    std::lock_guard guard(lock);
    return starts;
  }

  // Must stay declared above calendar, whose initialiser uses it: members are initialised in order
  // of declaration.
  const Date monday = EventsScreen::_monday(hotelToday());
  std::mutex lock;
  std::vector<std::string> starts;
  // Event 11 runs Friday to Sunday and event 12 from the Friday before to Tuesday. Garden's id is
  // the string "2" while event 12 names venue 2 as a number, so its chips also show that the two
  // forms match. Event 13 names venue 9, which is not listed.
  json calendar = {
      {"start", eventsIsoDay(monday)},
      {"days", 7},
      {"venues", json::array({{{"id", 1}, {"name", "Hall"}}, {{"id", "2"}, {"name", "Garden"}}})},
      {"events",
       json::array({{{"id", 11}, {"title", "Summit"}, {"status", "confirmed"}, {"venue", 1},
                     {"start_date", eventsIsoDay(eventsShift(monday, 4))}, {"end_date", eventsIsoDay(eventsShift(monday, 6))},
                     {"start_time", "09:00:00"}, {"end_time", "17:00:00"}, {"attendees", 120}},
                    {{"id", 12}, {"title", "Training"}, {"status", "enquiry"}, {"venue", 2},
                     {"start_date", eventsIsoDay(eventsShift(monday, -3))}, {"end_date", eventsIsoDay(eventsShift(monday, 1))}},
                    {{"id", 13}, {"title", "Lost room"}, {"status", "confirmed"}, {"venue", 9},
                     {"start_date", eventsIsoDay(monday)}, {"end_date", eventsIsoDay(monday)}}})}};
};

class EventsScreenWithoutAddTest : public EventsScreenTest {
 protected:
  EventsScreenWithoutAddTest() : EventsScreenTest({"view_event"}) {}
};

TEST_F(EventsScreenTest, TheWeekShowsTheCalendarWithTodayMarkedAndMovesBetweenWeeks) {
  open("/verticals/hospitality/events");
  // Once an event is on screen the calendar has been answered, so at least one start is recorded
  // for the next check.
  ASSERT_TRUE(waitFor(find::text("Summit"))) << shownTexts();
  EXPECT_EQ(calendarStarts().front(), eventsIsoDay(monday));
  EXPECT_TRUE(tester.exists(find::key("events-day-" + eventsIsoDay(hotelToday()) + "-today")));
  // Friday to Sunday: three chips; begun the week before and ending Tuesday: Monday and Tuesday only.
  for (int day = 0; day < 7; ++day) {
    const std::string iso = eventsIsoDay(eventsShift(monday, day));
    EXPECT_EQ(tester.exists(find::key("events-chip-11-" + iso)), day >= 4) << iso;
    EXPECT_EQ(tester.exists(find::key("events-chip-12-" + iso)), day <= 1) << iso;
    EXPECT_FALSE(tester.exists(find::key("events-chip-13-" + iso))) << "its room is not in the calendar";
  }
  EXPECT_TRUE(tester.exists(find::text("09:00-17:00 · 120")));
  EXPECT_TRUE(tester.exists(find::key("events-new")));

  tester.tap(find::tooltip("Previous week"));
  // Waits for the request itself, since the column for the new week may be drawn at another moment
  // than the server is asked.
  ASSERT_TRUE(pumpUntil([&] { return calendarStarts().back() == eventsIsoDay(eventsShift(monday, -7)); }));
  tester.pump();
  ASSERT_TRUE(waitFor(find::key("events-day-" + eventsIsoDay(eventsShift(monday, -7))))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("events-day-" + eventsIsoDay(hotelToday()) + "-today")));
  EXPECT_FALSE(tester.exists(find::text("Summit"))) << "the server's events of this week fall outside the one shown";
  tester.tap(find::key("events-this-week"));
  ASSERT_TRUE(waitFor(find::key("events-day-" + eventsIsoDay(hotelToday()) + "-today"))) << shownTexts();
}

TEST_F(EventsScreenTest, ACalendarWithEventsButNoRoomShowsTheSetUpPrompt) {
  calendar["venues"] = json::array();
  open("/verticals/hospitality/events");
  ASSERT_TRUE(waitFor(find::text("Add your function rooms to start selling events."))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Set up rooms")));
  EXPECT_FALSE(tester.exists(find::text("Summit")));
}

TEST_F(EventsScreenTest, TheRouteViewOpensItsListAndAnUnknownOneTheWeek) {
  open("/verticals/hospitality/events?view=past");
  ASSERT_TRUE(waitFor(find::text("Annual dinner"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Acme · Hall · 18:00 - 23:00 · 90 banquet")));
  EXPECT_TRUE(tester.exists(find::text("to pay")));
  EXPECT_TRUE(tester.exists(find::text("FEB")));
  // The button belongs to the week view, so its absence here and its presence after "agenda" tell
  // the two apart.
  EXPECT_FALSE(tester.exists(find::key("events-this-week")));
  // Search by title and status label.
  tester.enterText(find::hint("Find an event"), "cancelled");
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("Board day")));
  EXPECT_FALSE(tester.exists(find::text("Annual dinner")));

  tester.tap(find::key("events-view-enquiries"));
  ASSERT_TRUE(waitFor(find::text("No enquiries or holds to follow up."))) << shownTexts();
  tester.tap(find::key("events-view-upcoming"));
  ASSERT_TRUE(waitFor(find::text("No events ahead."))) << shownTexts();

  // "Summit" exists only in the calendar's data, never in a list's rows, so seeing it means the
  // unknown key led to the week.
  appRouter->go("/verticals/hospitality/events?view=agenda");
  ASSERT_TRUE(waitFor(find::text("Summit"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("events-this-week")));
}

TEST_F(EventsScreenWithoutAddTest, WithoutTheRightThereIsNoNewEvent) {
  open("/verticals/hospitality/events");
  // Waiting for the loaded week first keeps the two absence checks from passing merely because
  // nothing has been drawn yet.
  ASSERT_TRUE(waitFor(find::text("Summit"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("events-new")));
  EXPECT_FALSE(tester.exists(find::key("events-new-floating")));
}

}  // namespace
