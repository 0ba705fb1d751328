#pragma once
// The events side of the hotel as the server answers it below /api/verticals/hospitality/: function rooms
// (venues) with their seats per layout and rates, delegate packages, events with their items, money lines
// and account, and the venues-by-days calendar; the layouts in their order; and the clock-time reader.
//
// The records read by the hotel readers (hospitality.hpp): a wrong scalar takes the field's default; a list
// key holding something that is neither a list nor null, or a venue photo that is neither text nor null,
// fails the read with `JsonReadError`.
//
//   const EventInfo event = EventInfo::fromJson(row);
//   event.times() == "09:00 - 17:00";  event.organiser();

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/hospitality/hospitality.hpp"
#include "data/models/record_fields.hpp"

// A time of day as the server writes it; no range check.
struct ClockTime {
  int hour = 9;
  int minute = 0;
  bool operator==(const ClockTime&) const = default;
};

// "09:05": hour and minute with two digits each.
std::string hhmm(ClockTime time);

namespace hotel_read {
// Missing or null: none; any other value read by `day`.
std::optional<Date> dayOrNull(const nlohmann::json& object, const char* key);
// The text form split at ":"; the hour 9 when the first part is not a whole number, the minute 0 when
// there is no second part or it is not one ("18:5" is 18:05, "" 9:00, "7" 7:00).
ClockTime time(const nlohmann::json& value);
ClockTime time(const nlohmann::json& object, const char* key);
}  // namespace hotel_read

// The room layouts in the order of every list and of the "capacity_" keys.
const std::vector<HotelLabel>& eventLayoutLabels();
const std::vector<std::string>& eventStatuses();

// Layout wire value → seats.
using VenueCapacities = std::vector<std::pair<std::string, std::int64_t>>;

#define TAVRIN_VENUE_INFO_FIELDS(F, R) \
  F(R, std::optional<std::int64_t>, id, std::nullopt, "id", hf::optWhole) /* none for a room not yet saved */ \
  F(R, std::string, name, {}, "name", hf::text) \
  F(R, std::optional<std::string>, photo, std::nullopt, "photo", field_read::strictOptText) \
  F(R, std::string, description, {}, "description", hf::text) \
  /* Under "capacity_" and the layout, in the layout order; only layouts with 1 seat or more. */ \
  F(R, VenueCapacities, capacities, {}, "capacity_", layoutCapacities) \
  F(R, double, halfDayRate, 0, "half_day_rate", hf::number) \
  F(R, double, fullDayRate, 0, "full_day_rate", hf::number) \
  F(R, double, hourlyRate, 0, "hourly_rate", hf::number) \
  F(R, std::vector<std::string>, features, {}, "features", featureTexts) \
  F(R, std::int64_t, turnaroundMinutes, 60, "turnaround_minutes", hf::whole(60)) \
  F(R, bool, isActive, true, "is_active", hf::onUnlessFalse) \
  F(R, bool, fits, true, "fits", hf::onUnlessFalse) /* the free-room search: seats the asked number in the asked layout */ \
  F(R, bool, free, true, "free", hf::onUnlessFalse) /* the free-room search: free at the asked times */ \
  F(R, std::optional<std::string>, heldBy, std::nullopt, "held_by", hf::optText)
struct VenueInfo {
  TAVRIN_VENUE_INFO_FIELDS(TAVRIN_RECORD_MEMBER, VenueInfo)

  static VenueInfo fromJson(const nlohmann::json& json);
  // {name, description, capacity_theatre … capacity_cocktail, half_day_rate, full_day_rate, hourly_rate
  // ("120.00"), features, turnaround_minutes, is_active}.
  nlohmann::ordered_json toJson() const;
  // The seats for the layout; 0 when it has none.
  std::int64_t capacity(const std::string& layout) const;
  bool operator==(const VenueInfo&) const = default;
};

#define TAVRIN_EVENT_PACKAGE_INFO_FIELDS(F, R) \
  F(R, std::optional<std::int64_t>, id, std::nullopt, "id", hf::optWhole) \
  F(R, std::string, name, {}, "name", hf::text) \
  F(R, std::string, session, "full_day", "session", hf::textOr("full_day")) \
  F(R, double, pricePerPerson, 0, "price_per_person", hf::number) \
  F(R, std::string, includes, {}, "includes", hf::text) \
  F(R, bool, isActive, true, "is_active", hf::onUnlessFalse)
struct EventPackageInfo {
  TAVRIN_EVENT_PACKAGE_INFO_FIELDS(TAVRIN_RECORD_MEMBER, EventPackageInfo)

  static EventPackageInfo fromJson(const nlohmann::json& json);
  // {name, session, price_per_person ("25.00"), includes, is_active}.
  nlohmann::ordered_json toJson() const;
  bool operator==(const EventPackageInfo&) const = default;
};

#define TAVRIN_EVENT_ITEM_INFO_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", hf::whole()) \
  F(R, std::string, kind, {}, "kind", hf::text) \
  F(R, std::string, kindDisplay, {}, "kind_display", hf::text) \
  F(R, std::string, description, {}, "description", hf::text) \
  F(R, std::optional<std::int64_t>, product, std::nullopt, "product", hf::optWhole) \
  F(R, double, quantity, 0, "quantity", hf::number) \
  F(R, double, unitPrice, 0, "unit_price", hf::number) \
  F(R, double, amount, 0, "amount", hf::number) \
  F(R, std::optional<ClockTime>, serveAt, std::nullopt, "serve_at", hf::optClock) \
  F(R, std::optional<Date>, serveDate, std::nullopt, "serve_date", hf::optDay)
struct EventItemInfo {
  TAVRIN_EVENT_ITEM_INFO_FIELDS(TAVRIN_RECORD_MEMBER, EventItemInfo)

  static EventItemInfo fromJson(const nlohmann::json& json);
  bool operator==(const EventItemInfo&) const = default;
};

#define TAVRIN_EVENT_LINE_INFO_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", hf::whole()) \
  F(R, std::string, description, {}, "description", hf::text) \
  F(R, double, amount, 0, "amount", hf::number) \
  F(R, double, signedAmount, 0, "signed_amount", hf::number) /* negative: money received */ \
  F(R, std::string, reference, {}, "reference", hf::text) \
  F(R, Date, postedOn, {}, "posted_on", hf::day)
struct EventLineInfo {
  TAVRIN_EVENT_LINE_INFO_FIELDS(TAVRIN_RECORD_MEMBER, EventLineInfo)

  static EventLineInfo fromJson(const nlohmann::json& json);
  bool operator==(const EventLineInfo&) const = default;
};

#define TAVRIN_EVENT_ACCOUNT_FIELDS(F, R) \
  F(R, double, quote, 0, "quote", hf::number) \
  F(R, double, charges, 0, "charges", hf::number) \
  F(R, double, payments, 0, "payments", hf::number) \
  F(R, double, balance, 0, "balance", hf::number) \
  F(R, double, due, 0, "due", hf::number)
struct EventAccount {
  TAVRIN_EVENT_ACCOUNT_FIELDS(TAVRIN_RECORD_MEMBER, EventAccount)

  // All five 0 when the value is not an object.
  static EventAccount fromJson(const nlohmann::json& json);
  bool operator==(const EventAccount&) const = default;
};

#define TAVRIN_EVENT_INFO_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", hf::whole()) \
  F(R, std::string, number, {}, "number", hf::text) \
  F(R, std::string, title, {}, "title", hf::text) \
  F(R, std::string, status, {}, "status", hf::text) \
  F(R, std::string, statusDisplay, {}, "status_display", hf::text) \
  F(R, std::optional<std::int64_t>, customerId, std::nullopt, "customer_id", hf::optWhole) \
  F(R, std::string, companyName, {}, "company_name", hf::text) \
  F(R, std::string, contactName, {}, "contact_name", hf::text) \
  F(R, std::string, contactPhone, {}, "contact_phone", hf::text) \
  F(R, std::string, contactEmail, {}, "contact_email", hf::text) \
  F(R, std::int64_t, venue, 0, "venue", hf::whole()) \
  F(R, std::string, venueName, {}, "venue_name", hf::text) \
  F(R, std::string, layout, {}, "layout", hf::text) \
  F(R, std::string, layoutDisplay, {}, "layout_display", hf::text) \
  F(R, Date, startDate, {}, "start_date", hf::day) \
  F(R, Date, endDate, {}, "end_date", hf::day) \
  F(R, ClockTime, startTime, {}, "start_time", hf::clock) \
  F(R, ClockTime, endTime, {}, "end_time", hf::clock) \
  F(R, std::int64_t, days, 1, "days", hf::whole(1)) \
  F(R, std::int64_t, expectedAttendees, 0, "expected_attendees", hf::whole()) \
  F(R, std::int64_t, guaranteedAttendees, 0, "guaranteed_attendees", hf::whole()) \
  F(R, std::optional<std::int64_t>, actualAttendees, std::nullopt, "actual_attendees", hf::optWhole) \
  F(R, std::optional<std::int64_t>, package, std::nullopt, "package", hf::optWhole) \
  F(R, std::optional<std::string>, packageName, std::nullopt, "package_name", hf::optText) \
  F(R, std::optional<Date>, holdUntil, std::nullopt, "hold_until", hf::optDay) \
  F(R, std::string, requirements, {}, "requirements", hf::text) \
  F(R, std::string, notes, {}, "notes", hf::text) \
  F(R, std::string, cancelReason, {}, "cancel_reason", hf::text) \
  F(R, EventAccount, account, {}, "account", hf::record<EventAccount>) \
  F(R, std::vector<EventItemInfo>, items, {}, "items", hf::records<EventItemInfo>) \
  F(R, std::vector<EventLineInfo>, lines, {}, "lines", hf::records<EventLineInfo>)
struct EventInfo {
  TAVRIN_EVENT_INFO_FIELDS(TAVRIN_RECORD_MEMBER, EventInfo)

  static EventInfo fromJson(const nlohmann::json& json);
  bool isOpen() const { return status != "completed" && status != "cancelled"; }
  bool isCompleted() const { return status == "completed"; }
  // "09:00 - 17:00".
  std::string times() const { return hhmm(startTime) + " - " + hhmm(endTime); }
  // The company, else the contact.
  std::string organiser() const { return companyName.empty() ? contactName : companyName; }
  bool operator==(const EventInfo&) const = default;
};

#define TAVRIN_CALENDAR_VENUE_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", hf::whole()) \
  F(R, std::string, name, {}, "name", hf::text)
struct CalendarVenue {
  TAVRIN_CALENDAR_VENUE_FIELDS(TAVRIN_RECORD_MEMBER, CalendarVenue)
  bool operator==(const CalendarVenue&) const = default;
};

#define TAVRIN_CALENDAR_EVENT_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", hf::whole()) \
  F(R, std::string, title, {}, "title", hf::text) \
  F(R, std::string, status, {}, "status", hf::text) \
  F(R, std::int64_t, venueId, 0, "venue", hf::whole()) \
  F(R, Date, startDate, {}, "start_date", hf::day) \
  F(R, Date, endDate, {}, "end_date", hf::day) \
  F(R, ClockTime, startTime, {}, "start_time", hf::clock) \
  F(R, ClockTime, endTime, {}, "end_time", hf::clock) \
  F(R, std::int64_t, attendees, 0, "attendees", hf::whole()) \
  F(R, std::string, organiser, {}, "company_name", hf::text) /* the company only */
struct CalendarEvent {
  TAVRIN_CALENDAR_EVENT_FIELDS(TAVRIN_RECORD_MEMBER, CalendarEvent)
  bool operator==(const CalendarEvent&) const = default;
};

// The venues by days; the answer's `start` and `days` are not kept (the page places the days itself).
#define TAVRIN_EVENT_CALENDAR_FIELDS(F, R) \
  F(R, std::vector<CalendarVenue>, venues, {}, "venues", hf::recordsOf<CalendarVenue>(kCalendarVenueFields)) \
  F(R, std::vector<CalendarEvent>, events, {}, "events", hf::recordsOf<CalendarEvent>(kCalendarEventFields))
struct EventCalendar {
  TAVRIN_EVENT_CALENDAR_FIELDS(TAVRIN_RECORD_MEMBER, EventCalendar)

  static EventCalendar fromJson(const nlohmann::json& json);
  bool operator==(const EventCalendar&) const = default;
};
