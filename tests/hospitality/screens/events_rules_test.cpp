// The events page's rules: the week's Monday, which days of a week an event has a chip on, the day column's
// width, the view a route key opens and the facts line of an event row.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "screens/verticals/hospitality/screens/events_screen.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono;

TEST(EventsWeek, TheWeekStartsOnTheMondayOfTheDay) {
  const std::vector<std::pair<Date, Date>> cases{
      {2025y / March / 9, 2025y / March / 3},     // a Sunday: the Monday six days earlier
      {2025y / March / 3, 2025y / March / 3},     // a Monday: that day
      {2025y / March / 5, 2025y / March / 3},     // mid-week
      {2025y / March / 30, 2025y / March / 24},   // the Sunday the clocks change in Europe
      {2026y / January / 1, 2025y / December / 29},  // across the year's end
  };
  for (const auto& [day, monday] : cases) EXPECT_EQ(EventsScreen::_monday(day), monday) << formatIsoDate(day);
}

TEST(EventsWeek, AnEventHasAChipOnEachOfItsDaysInItsRoomOnly) {
  const auto calendar = EventCalendar::fromJson(json::parse(R"({
      "venues": [{"id": 1, "name": "Hall"}],
      "events": [{"id": 1, "venue": 1, "start_date": "2025-03-07", "end_date": "2025-03-09"},
                 {"id": 2, "venue": 1, "start_date": "2025-02-27", "end_date": "2025-03-04"},
                 {"id": 3, "venue": 2, "start_date": "2025-03-03", "end_date": "2025-03-09"}]})"));
  const Date monday = 2025y / March / 3;
  const std::vector<std::vector<std::int64_t>> expected{{2}, {2}, {}, {}, {1}, {1}, {1}};  // Monday … Sunday
  for (int day = 0; day < 7; ++day) {
    std::vector<std::int64_t> ids;
    for (const auto& event : eventsOnDay(calendar, 1, Date(sys_days(monday) + days(day)))) ids.push_back(event.id);
    EXPECT_EQ(ids, expected[day]) << "day " << day;
  }
}

TEST(EventsWeek, DayColumnsStayBetween118And240) {
  EXPECT_DOUBLE_EQ(eventsDayColumnWidth(1200, 24), (1200 - 48 - 130) / 7.0);
  EXPECT_DOUBLE_EQ(eventsDayColumnWidth(600, 14), 118);
  EXPECT_DOUBLE_EQ(eventsDayColumnWidth(3000, 24), 240);
}

TEST(EventsPage, ARouteKeyOutsideTheFourShowsTheWeek) {
  for (const char* key : {"week", "upcoming", "enquiries", "past"}) EXPECT_EQ(eventsViewOf(key), key);
  for (const char* key : {"agenda", "", "Past"}) EXPECT_EQ(eventsViewOf(key), "week") << key;
}

TEST(EventsPage, TheRowFactsNameDaysAndAHoldOnlyWhenThereIsOne) {
  const std::vector<std::pair<const char*, const char*>> cases{
      {R"({"company_name": "Acme", "venue_name": "Hall", "start_time": "9:00", "end_time": "17:00",
           "expected_attendees": 40, "layout_display": "U-shape", "days": 1})",
       "Acme · Hall · 09:00 - 17:00 · 40 u-shape"},
      {R"({"contact_name": "Ann", "venue_name": "", "expected_attendees": 8, "layout_display": "Boardroom", "days": 3,
           "status": "provisional", "hold_until": "2025-03-02"})",
       "Ann ·  · 09:00 - 09:00 · 8 boardroom · 3 days · held to 2 Mar"},
      {R"({"contact_name": "Ann", "status": "provisional", "hold_until": null})", "Ann ·  · 09:00 - 09:00 · 0 "},
      {R"({"status": "confirmed", "hold_until": "2025-03-02"})", " ·  · 09:00 - 09:00 · 0 "},
  };
  for (const auto& [body, facts] : cases) EXPECT_EQ(eventRowFacts(EventInfo::fromJson(json::parse(body))), facts) << body;
}

}  // namespace
