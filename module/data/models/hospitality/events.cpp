/*
 * Reads function rooms, packages, events and the events calendar from JSON, and writes rooms and
 * packages back as request bodies. Each record has a table built from its field list in the
 * header, and its fromJson hands that table to readFields. The layout list drives both the reading
 * and the writing of the capacity keys, so the two directions stay in step. Clock times are split
 * and parsed here by a reader that falls back to defaults instead of failing.
 */
#include "data/models/hospitality/events.hpp"

#include <cstdio>

#include "core/utils/json_fields.hpp"
#include "core/utils/money.hpp"
#include "data/models/hospitality/hotel_fields.hpp"

namespace {

using json = nlohmann::json;
namespace hf = hotel_fields;

// Returns a reference into the object, or to one shared null for a missing key or a non-object.
// The object must therefore outlive the result.
const json& eventField(const json& object, const char* key) {
  static const json missing;
  if (!object.is_object()) return missing;
  const auto found = object.find(key);
  return found == object.end() ? missing : *found;
}

// Null gives empty text; a value with no text reading falls back to its JSON form, so a list still
// yields something printable.
std::string eventTextForm(const json& value) {
  if (value.is_null()) return {};
  if (auto text = json_value::text(value)) return std::move(*text);
  return value.dump();
}

// A whole number of the clock's parts; none when the text does not read as one.
std::optional<int> clockPart(const std::string& text) {
  const auto number = hotel_read::i(json(text));
  // The range is checked on the wide number before narrowing: 2147483648 gives none instead of a
  // wrapped int.
  if (!number || *number < INT32_MIN || *number > INT32_MAX) return std::nullopt;
  return static_cast<int>(*number);
}

std::string capacityKey(const char* layout) { return std::string("capacity_") + layout; }

}  // namespace

std::string hhmm(ClockTime time) {
  // Two ints of any value fit: the longest text is 23 characters and the terminator. The width of
  // two is only a minimum, so an hour of 123 prints in full.
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d", time.hour, time.minute);
  return text;
}

std::optional<Date> hotel_read::dayOrNull(const json& object, const char* key) {
  const json& value = eventField(object, key);
  if (value.is_null()) return std::nullopt;
  return day(value);
}

ClockTime hotel_read::time(const json& value) {
  const std::string text = eventTextForm(value);
  std::vector<std::string> parts;
  std::size_t from = 0;
  // The rest of the text is pushed even when no colon is found, so there is at least one part and
  // parts[0] exists for empty text too. "18:05:30" gives three parts, of which the third is
  // ignored; "x:30" becomes 9:30.
  while (true) {
    const std::size_t colon = text.find(':', from);
    parts.push_back(text.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  ClockTime time;
  time.hour = clockPart(parts[0]).value_or(9);
  time.minute = parts.size() > 1 ? clockPart(parts[1]).value_or(0) : 0;
  return time;
}

ClockTime hotel_read::time(const json& object, const char* key) { return time(eventField(object, key)); }

// Built on the first call and kept for the rest of the program, so callers may hold the reference.
// Adding a layout here adds its capacity key to both the reader and the request body.
const std::vector<HotelLabel>& eventLayoutLabels() {
  static const std::vector<HotelLabel> value{{"theatre", "Theatre"},   {"classroom", "Classroom"},
                                             {"boardroom", "Boardroom"}, {"u_shape", "U-shape"},
                                             {"banquet", "Banquet"},   {"cocktail", "Cocktail"}};
  return value;
}

const std::vector<std::string>& eventStatuses() {
  static const std::vector<std::string> value{"enquiry", "provisional", "confirmed", "in_progress", "completed", "cancelled"};
  return value;
}

// ---- function rooms and packages ----

namespace {

// The seats of each layout under "capacity_" and its name.
VenueCapacities layoutCapacities(const json& object, const char* prefix) {
  VenueCapacities capacities;
  for (const auto& layout : eventLayoutLabels()) {
    // The prefix is the key given in the field table, so "capacity_" and "theatre" make
    // "capacity_theatre". It must match what capacityKey builds for writing.
    const auto seats = hotel_read::i(object, (prefix + std::string(layout.value)).c_str());
    // A layout with no readable number, zero or a negative one is left out; capacity() then
    // answers 0 for it.
    if (seats && *seats >= 1) capacities.emplace_back(layout.value, *seats);
  }
  return capacities;
}

// The text forms of a list; null gives none, anything else that is not a list fails.
std::vector<std::string> featureTexts(const json& object, const char* key) {
  std::vector<std::string> texts;
  const json& features = eventField(object, key);
  if (features.is_array()) {
    for (const auto& feature : features) texts.push_back(eventTextForm(feature));
  } else if (!features.is_null()) {
    // The message names the key and the type found, as in "features" must be a list, not string.
    throw JsonReadError(std::string("\"") + key + "\" must be a list, not " + features.type_name());
  }
  return texts;
}

// Stands below layoutCapacities and featureTexts because the field list names both as readers.
const auto kVenueInfoFields = std::tuple{TAVRIN_VENUE_INFO_FIELDS(TAVRIN_RECORD_FIELD, VenueInfo)};

}  // namespace

VenueInfo VenueInfo::fromJson(const json& value) { return readFields<VenueInfo>(value, kVenueInfoFields); }

std::int64_t VenueInfo::capacity(const std::string& layout) const {
  for (const auto& [held, seats] : capacities) {
    if (held == layout) return seats;
  }
  return 0;
}

// Leaves out the id, the photo and the free-room search results (fits, free, held_by). The keys
// keep the order in which they are set.
nlohmann::ordered_json VenueInfo::toJson() const {
  nlohmann::ordered_json body;
  body["name"] = name;
  body["description"] = description;
  // Every layout is written, with 0 for those the room does not hold, so a layout dropped on
  // reading still appears in the body.
  for (const auto& layout : eventLayoutLabels()) body[capacityKey(layout.value)] = capacity(layout.value);
  body["half_day_rate"] = twoDecimalText(halfDayRate);
  body["full_day_rate"] = twoDecimalText(fullDayRate);
  body["hourly_rate"] = twoDecimalText(hourlyRate);
  body["features"] = features;
  body["turnaround_minutes"] = turnaroundMinutes;
  body["is_active"] = isActive;
  return body;
}

namespace {

const auto kEventPackageInfoFields = std::tuple{TAVRIN_EVENT_PACKAGE_INFO_FIELDS(TAVRIN_RECORD_FIELD, EventPackageInfo)};

}  // namespace

EventPackageInfo EventPackageInfo::fromJson(const json& value) {
  return readFields<EventPackageInfo>(value, kEventPackageInfoFields);
}

namespace {

// A table of its own for writing, since the body has no id and the price goes out as two-decimal
// text. The order of the entries is the order of the keys described in the header.
const auto kEventPackageInfoBody = std::tuple{
    writtenField("name", &EventPackageInfo::name),
    writtenField("session", &EventPackageInfo::session),
    writtenField("price_per_person", &EventPackageInfo::pricePerPerson, Put::always, twoDecimalText),
    writtenField("includes", &EventPackageInfo::includes),
    writtenField("is_active", &EventPackageInfo::isActive),
};

}  // namespace

nlohmann::ordered_json EventPackageInfo::toJson() const { return writeFields(*this, kEventPackageInfoBody); }

// ---- events ----

namespace {

const auto kEventItemInfoFields = std::tuple{TAVRIN_EVENT_ITEM_INFO_FIELDS(TAVRIN_RECORD_FIELD, EventItemInfo)};

}  // namespace

EventItemInfo EventItemInfo::fromJson(const json& value) {
  return readFields<EventItemInfo>(value, kEventItemInfoFields);
}

namespace {

const auto kEventLineInfoFields = std::tuple{TAVRIN_EVENT_LINE_INFO_FIELDS(TAVRIN_RECORD_FIELD, EventLineInfo)};

}  // namespace

EventLineInfo EventLineInfo::fromJson(const json& value) {
  return readFields<EventLineInfo>(value, kEventLineInfoFields);
}

namespace {

const auto kEventAccountFields = std::tuple{TAVRIN_EVENT_ACCOUNT_FIELDS(TAVRIN_RECORD_FIELD, EventAccount)};

}  // namespace

// Anything but an object reads as all zero.
EventAccount EventAccount::fromJson(const json& value) { return readFields<EventAccount>(value, kEventAccountFields); }

namespace {

// The account, items and lines are nested in the event's own answer, so one read fills the whole
// record.
const auto kEventInfoFields = std::tuple{TAVRIN_EVENT_INFO_FIELDS(TAVRIN_RECORD_FIELD, EventInfo)};

}  // namespace

EventInfo EventInfo::fromJson(const json& value) { return readFields<EventInfo>(value, kEventInfoFields); }

namespace {

// The calendar's field list passes this table and the next one to its list readers, so both must
// be defined before kEventCalendarFields. Calendar venues and events have no fromJson of their own
// and are read only as part of the calendar.
const auto kCalendarVenueFields = std::tuple{TAVRIN_CALENDAR_VENUE_FIELDS(TAVRIN_RECORD_FIELD, CalendarVenue)};

const auto kCalendarEventFields = std::tuple{TAVRIN_CALENDAR_EVENT_FIELDS(TAVRIN_RECORD_FIELD, CalendarEvent)};

const auto kEventCalendarFields = std::tuple{TAVRIN_EVENT_CALENDAR_FIELDS(TAVRIN_RECORD_FIELD, EventCalendar)};

}  // namespace

EventCalendar EventCalendar::fromJson(const json& value) {
  return readFields<EventCalendar>(value, kEventCalendarFields);
}
