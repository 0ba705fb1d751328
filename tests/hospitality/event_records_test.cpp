// The event records from their JSON forms: the readers' edge cases in one table, the reads that fail, the
// derived values and the bodies the set-up writes send.

#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "core/utils/json_fields.hpp"
#include "data/models/hospitality/events.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono;

// One row of the table: the text names the case in a failure, the body is parsed, and the check
// gets the result. A std::function and not a plain pointer, because one check captures a local.
struct EventReaderCase {
  const char* what;
  const char* body;
  std::function<void(const json&)> check;
};

TEST(EventReaders, EdgeCasesTakeTheFieldsDefaults) {
  // A missing start date reads as this day, so the expected value has to come from the same
  // function and not from a fixed date.
  const Date today = hotelToday();
  const std::vector<EventReaderCase> cases{
      {"seats only for layouts of 1 or more, text read as a number",
       R"({"capacity_theatre": 120, "capacity_banquet": "80", "capacity_cocktail": 0, "capacity_classroom": -4,
           "capacity_boardroom": 2.5})",
       [](const json& j) {
         const auto venue = VenueInfo::fromJson(j);
         using Seats = std::vector<std::pair<std::string, std::int64_t>>;
         // A fraction is not rounded, so 2.5 drops out although it is above 1. Theatre comes
         // before banquet although a parsed json object sorts its keys, so the order is the
         // model's own.
         EXPECT_EQ(venue.capacities, (Seats{{"theatre", 120}, {"banquet", 80}}));
         // A layout that was dropped can still be asked for and answers 0.
         EXPECT_EQ(venue.capacity("cocktail"), 0);
         EXPECT_EQ(venue.capacity("banquet"), 80);
       }},
      {"a venue without turnaround has 60; flags on unless false", R"({"fits": false, "held_by": "Wedding"})",
       [](const json& j) {
         const auto venue = VenueInfo::fromJson(j);
         EXPECT_EQ(venue.turnaroundMinutes, 60);
         EXPECT_FALSE(venue.fits);
         // The body has no such field, which reads as true, while the explicit false above is
         // kept.
         EXPECT_TRUE(venue.free);
         EXPECT_EQ(venue.heldBy, "Wedding");
         EXPECT_EQ(venue.photo, std::nullopt);
       }},
      {"an event without times runs 9:00 to 9:00; without days, dates or account", R"({"status": "confirmed"})",
       [&](const json& j) {
         const auto event = EventInfo::fromJson(j);
         // Start and end fall back separately to the same hour, which gives an event of no length
         // and not a failed read.
         EXPECT_EQ(event.times(), "09:00 - 09:00");
         EXPECT_EQ(event.days, 1);
         EXPECT_EQ(event.startDate, today);
         EXPECT_EQ(event.holdUntil, std::nullopt);
         EXPECT_EQ(event.account, EventAccount{});
         EXPECT_TRUE(event.isOpen());
       }},
      {"clock texts", R"({"start_time": "18:5", "end_time": "14:30:00"})",
       [](const json& j) {
         const auto event = EventInfo::fromJson(j);
         // The minutes are read as a number, so a lone 5 is five past and not fifty; seconds, as
         // in the end time, are dropped.
         EXPECT_EQ(hhmm(event.startTime), "18:05");
         EXPECT_EQ(hhmm(event.endTime), "14:30");
         EXPECT_EQ(hotel_read::time(json("7")), (ClockTime{7, 0}));
         // Hour and minute fall back on their own: a bad hour becomes 9 and keeps its 15, a bad
         // minute becomes 0 and keeps its 10.
         EXPECT_EQ(hotel_read::time(json("x:15")), (ClockTime{9, 15}));
         EXPECT_EQ(hotel_read::time(json("10:xx")), (ClockTime{10, 0}));
         EXPECT_EQ(hotel_read::time(json(nullptr)), (ClockTime{9, 0}));
       }},
      {"an item without serve_at has none; an empty one is 9:00",
       R"({"items": [{"id": 1}, {"id": 2, "serve_at": "", "serve_date": "2026-03-06"}, 5]})",
       [](const json& j) {
         const auto items = EventInfo::fromJson(j).items;
         // The bare 5 in the list is skipped and does not fail the read, so two of three entries
         // remain. The ASSERT leaves just this check; the cases after it still run.
         ASSERT_EQ(items.size(), 2u);
         EXPECT_EQ(items[0].serveAt, std::nullopt);
         EXPECT_EQ(items[0].serveDate, std::nullopt);
         // An empty text is a time that could not be read and gets the default, while an absent
         // field stays unset.
         EXPECT_EQ(items[1].serveAt, (ClockTime{9, 0}));
         EXPECT_EQ(items[1].serveDate, 2026y / March / 6);
       }},
      {"the organiser falls back to the contact; the calendar's does not",
       R"({"company_name": "", "contact_name": "Ann", "events": [{"id": "4", "venue": "x", "company_name": null,
           "contact_name": "Ann", "title": null}], "venues": [{"id": "3", "name": null}, {"id": 2.5}]})",
       [](const json& j) {
         // The same body is read twice, first as an event and then as a calendar; the fields one
         // reader does not know are ignored.
         EXPECT_EQ(EventInfo::fromJson(j).organiser(), "Ann");
         const auto calendar = EventCalendar::fromJson(j);
         ASSERT_EQ(calendar.events.size(), 1u);
         EXPECT_EQ(calendar.events[0].organiser, "");
         // Ids may come as text: "4" gives 4, while "x" for the venue gives 0.
         EXPECT_EQ(calendar.events[0].id, 4);
         EXPECT_EQ(calendar.events[0].venueId, 0);
         EXPECT_EQ(calendar.events[0].title, "");
         // The venue with the id 2.5 is kept with the id 0 and not dropped, and a null name
         // becomes an empty one.
         EXPECT_EQ(calendar.venues, (std::vector<CalendarVenue>{{3, ""}, {0, ""}}));
       }},
      {"an empty session is a full day", R"({"session": ""})",
       [](const json& j) { EXPECT_EQ(EventPackageInfo::fromJson(j).session, "full_day"); }},
      {"a hold date, a completed event and an account that is not an object",
       R"({"hold_until": "2026-03-02", "status": "completed", "account": [1, 2]})",
       [](const json& j) {
         const auto event = EventInfo::fromJson(j);
         EXPECT_EQ(event.holdUntil, 2026y / March / 2);
         // Completed is neither open nor an unknown state: it has its own test, and isOpen is
         // false for it.
         EXPECT_FALSE(event.isOpen());
         EXPECT_TRUE(event.isCompleted());
         EXPECT_EQ(event.account, EventAccount{});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A body that is not valid JSON throws here and ends the whole test, not just its case.
    c.check(json::parse(c.body));
  }
}

TEST(EventReaders, AListOrPhotoOfTheWrongShapeFailsTheRead) {
  // A braced pair that starts with text makes an object here, so this is {"features": "wifi"}:
  // text where a list is due.
  EXPECT_THROW(VenueInfo::fromJson(json{{"features", "wifi"}}), JsonReadError);
  EXPECT_THROW(VenueInfo::fromJson(json{{"photo", 5}}), JsonReadError);
  // An empty object is refused as well: the kind of value counts, not whether it holds anything.
  EXPECT_THROW(EventInfo::fromJson(json{{"items", json::object()}}), JsonReadError);
  EXPECT_THROW(EventInfo::fromJson(json{{"lines", "none"}}), JsonReadError);
  EXPECT_THROW(EventCalendar::fromJson(json{{"venues", 1}}), JsonReadError);
  EXPECT_THROW(EventCalendar::fromJson(json{{"events", true}}), JsonReadError);
  // Null counts as absent, so a server may send it for an empty list or photo.
  EXPECT_NO_THROW(VenueInfo::fromJson(json{{"features", nullptr}, {"photo", nullptr}}));
}

TEST(EventRecords, SetUpBodiesCarryEveryLayoutAndTwoDecimalRates) {
  const auto venue = VenueInfo::fromJson(json::parse(
      R"({"id": 3, "name": "Hall", "photo": "/m/h.png", "capacity_theatre": 120, "capacity_banquet": "80",
          "half_day_rate": 150, "full_day_rate": "250.5", "features": ["Projector", 4], "free": false})"));
  // Compares the dumped text, which fixes the order of the keys as well as their values. The id,
  // the photo and the free flag are read but not sent; layouts without seats go out as 0, a
  // missing hourly rate as "0.00", and the feature 4 as text.
  EXPECT_EQ(venue.toJson().dump(),
            R"({"name":"Hall","description":"","capacity_theatre":120,"capacity_classroom":0,"capacity_boardroom":0,)"
            R"("capacity_u_shape":0,"capacity_banquet":80,"capacity_cocktail":0,"half_day_rate":"150.00",)"
            R"("full_day_rate":"250.50","hourly_rate":"0.00","features":["Projector","4"],"turnaround_minutes":60,)"
            R"("is_active":true})");
  // Built in code and not from JSON, so the flag at the end of the body comes from the struct's
  // own default.
  const EventPackageInfo package{.name = "Day delegate", .session = "half_day", .pricePerPerson = 25, .includes = "Lunch"};
  EXPECT_EQ(package.toJson().dump(),
            R"({"name":"Day delegate","session":"half_day","price_per_person":"25.00","includes":"Lunch","is_active":true})");
}

}  // namespace
