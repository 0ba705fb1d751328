#include "data/models/hospitality/events.hpp"

#include <cstdio>

#include "core/utils/json_fields.hpp"
#include "core/utils/money.hpp"
#include "data/models/hospitality/hotel_fields.hpp"

namespace {

using json = nlohmann::json;
namespace hf = hotel_fields;

const json& eventField(const json& object, const char* key) {
  static const json missing;
  if (!object.is_object()) return missing;
  const auto found = object.find(key);
  return found == object.end() ? missing : *found;
}

std::string eventTextForm(const json& value) {
  if (value.is_null()) return {};
  if (auto text = json_value::text(value)) return std::move(*text);
  return value.dump();
}

// A whole number of the clock's parts; none when the text does not read as one.
std::optional<int> clockPart(const std::string& text) {
  const auto number = hotel_read::i(json(text));
  if (!number || *number < INT32_MIN || *number > INT32_MAX) return std::nullopt;
  return static_cast<int>(*number);
}

std::string capacityKey(const char* layout) { return std::string("capacity_") + layout; }

}  // namespace

std::string hhmm(ClockTime time) {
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

const auto kVenueInfoFields = std::tuple{
    jsonField("id", &VenueInfo::id, hf::optWhole),
    jsonField("name", &VenueInfo::name, hf::text),
    jsonField("description", &VenueInfo::description, hf::text),
    jsonField("half_day_rate", &VenueInfo::halfDayRate, hf::number),
    jsonField("full_day_rate", &VenueInfo::fullDayRate, hf::number),
    jsonField("hourly_rate", &VenueInfo::hourlyRate, hf::number),
    jsonField("turnaround_minutes", &VenueInfo::turnaroundMinutes, hf::whole(60)),
    jsonField("is_active", &VenueInfo::isActive, hf::onUnlessFalse),
    jsonField("fits", &VenueInfo::fits, hf::onUnlessFalse),
    jsonField("free", &VenueInfo::free, hf::onUnlessFalse),
    jsonField("held_by", &VenueInfo::heldBy, hf::optText),
    jsonField("photo", &VenueInfo::photo, field_read::strictOptText),
};

}  // namespace

VenueInfo VenueInfo::fromJson(const json& value) {
  using namespace hotel_read;
  VenueInfo venue = readFields<VenueInfo>(value, kVenueInfoFields);
  for (const auto& layout : eventLayoutLabels()) {
    const auto seats = i(value, capacityKey(layout.value).c_str());
    if (seats && *seats >= 1) venue.capacities.emplace_back(layout.value, *seats);
  }
  const json& features = eventField(value, "features");
  if (features.is_array()) {
    for (const auto& feature : features) venue.features.push_back(eventTextForm(feature));
  } else if (!features.is_null()) {
    throw JsonReadError(std::string("\"features\" must be a list, not ") + features.type_name());
  }
  return venue;
}

std::int64_t VenueInfo::capacity(const std::string& layout) const {
  for (const auto& [held, seats] : capacities) {
    if (held == layout) return seats;
  }
  return 0;
}

nlohmann::ordered_json VenueInfo::toJson() const {
  nlohmann::ordered_json body;
  body["name"] = name;
  body["description"] = description;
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

const auto kEventPackageInfoFields = std::tuple{
    jsonField("id", &EventPackageInfo::id, hf::optWhole),
    jsonField("name", &EventPackageInfo::name, hf::text),
    jsonField("session", &EventPackageInfo::session, hf::textOr("full_day")),
    jsonField("price_per_person", &EventPackageInfo::pricePerPerson, hf::number),
    jsonField("includes", &EventPackageInfo::includes, hf::text),
    jsonField("is_active", &EventPackageInfo::isActive, hf::onUnlessFalse),
};

}  // namespace

EventPackageInfo EventPackageInfo::fromJson(const json& value) {
  return readFields<EventPackageInfo>(value, kEventPackageInfoFields);
}

namespace {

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

const auto kEventItemInfoFields = std::tuple{
    jsonField("id", &EventItemInfo::id, hf::whole()),
    jsonField("kind", &EventItemInfo::kind, hf::text),
    jsonField("kind_display", &EventItemInfo::kindDisplay, hf::text),
    jsonField("description", &EventItemInfo::description, hf::text),
    jsonField("product", &EventItemInfo::product, hf::optWhole),
    jsonField("quantity", &EventItemInfo::quantity, hf::number),
    jsonField("unit_price", &EventItemInfo::unitPrice, hf::number),
    jsonField("amount", &EventItemInfo::amount, hf::number),
    jsonField("serve_at", &EventItemInfo::serveAt, hf::optClock),
    jsonField("serve_date", &EventItemInfo::serveDate, hf::optDay),
};

}  // namespace

EventItemInfo EventItemInfo::fromJson(const json& value) {
  return readFields<EventItemInfo>(value, kEventItemInfoFields);
}

namespace {

const auto kEventLineInfoFields = std::tuple{
    jsonField("id", &EventLineInfo::id, hf::whole()),
    jsonField("description", &EventLineInfo::description, hf::text),
    jsonField("amount", &EventLineInfo::amount, hf::number),
    jsonField("signed_amount", &EventLineInfo::signedAmount, hf::number),
    jsonField("reference", &EventLineInfo::reference, hf::text),
    jsonField("posted_on", &EventLineInfo::postedOn, hf::day),
};

}  // namespace

EventLineInfo EventLineInfo::fromJson(const json& value) {
  return readFields<EventLineInfo>(value, kEventLineInfoFields);
}

namespace {

const auto kEventAccountFields = std::tuple{
    jsonField("quote", &EventAccount::quote, hf::number),
    jsonField("charges", &EventAccount::charges, hf::number),
    jsonField("payments", &EventAccount::payments, hf::number),
    jsonField("balance", &EventAccount::balance, hf::number),
    jsonField("due", &EventAccount::due, hf::number),
};

}  // namespace

// Anything but an object reads as all zero.
EventAccount EventAccount::fromJson(const json& value) { return readFields<EventAccount>(value, kEventAccountFields); }

namespace {

const auto kEventInfoFields = std::tuple{
    jsonField("id", &EventInfo::id, hf::whole()),
    jsonField("number", &EventInfo::number, hf::text),
    jsonField("title", &EventInfo::title, hf::text),
    jsonField("status", &EventInfo::status, hf::text),
    jsonField("status_display", &EventInfo::statusDisplay, hf::text),
    jsonField("customer_id", &EventInfo::customerId, hf::optWhole),
    jsonField("company_name", &EventInfo::companyName, hf::text),
    jsonField("contact_name", &EventInfo::contactName, hf::text),
    jsonField("contact_phone", &EventInfo::contactPhone, hf::text),
    jsonField("contact_email", &EventInfo::contactEmail, hf::text),
    jsonField("venue", &EventInfo::venue, hf::whole()),
    jsonField("venue_name", &EventInfo::venueName, hf::text),
    jsonField("layout", &EventInfo::layout, hf::text),
    jsonField("layout_display", &EventInfo::layoutDisplay, hf::text),
    jsonField("start_date", &EventInfo::startDate, hf::day),
    jsonField("end_date", &EventInfo::endDate, hf::day),
    jsonField("start_time", &EventInfo::startTime, hf::clock),
    jsonField("end_time", &EventInfo::endTime, hf::clock),
    jsonField("days", &EventInfo::days, hf::whole(1)),
    jsonField("expected_attendees", &EventInfo::expectedAttendees, hf::whole()),
    jsonField("guaranteed_attendees", &EventInfo::guaranteedAttendees, hf::whole()),
    jsonField("actual_attendees", &EventInfo::actualAttendees, hf::optWhole),
    jsonField("package", &EventInfo::package, hf::optWhole),
    jsonField("package_name", &EventInfo::packageName, hf::optText),
    jsonField("hold_until", &EventInfo::holdUntil, hf::optDay),
    jsonField("requirements", &EventInfo::requirements, hf::text),
    jsonField("notes", &EventInfo::notes, hf::text),
    jsonField("cancel_reason", &EventInfo::cancelReason, hf::text),
    jsonField("account", &EventInfo::account, hf::record<EventAccount>),
    jsonField("items", &EventInfo::items, hf::records<EventItemInfo>),
    jsonField("lines", &EventInfo::lines, hf::records<EventLineInfo>),
};

}  // namespace

EventInfo EventInfo::fromJson(const json& value) { return readFields<EventInfo>(value, kEventInfoFields); }

namespace {

const auto kCalendarVenueFields = std::tuple{
    jsonField("id", &CalendarVenue::id, hf::whole()),
    jsonField("name", &CalendarVenue::name, hf::text),
};

const auto kCalendarEventFields = std::tuple{
    jsonField("id", &CalendarEvent::id, hf::whole()),
    jsonField("title", &CalendarEvent::title, hf::text),
    jsonField("status", &CalendarEvent::status, hf::text),
    jsonField("venue", &CalendarEvent::venueId, hf::whole()),
    jsonField("start_date", &CalendarEvent::startDate, hf::day),
    jsonField("end_date", &CalendarEvent::endDate, hf::day),
    jsonField("start_time", &CalendarEvent::startTime, hf::clock),
    jsonField("end_time", &CalendarEvent::endTime, hf::clock),
    jsonField("attendees", &CalendarEvent::attendees, hf::whole()),
    jsonField("company_name", &CalendarEvent::organiser, hf::text),
};

const auto kEventCalendarFields = std::tuple{
    jsonField("venues", &EventCalendar::venues, hf::recordsOf<CalendarVenue>(kCalendarVenueFields)),
    jsonField("events", &EventCalendar::events, hf::recordsOf<CalendarEvent>(kCalendarEventFields)),
};

}  // namespace

EventCalendar EventCalendar::fromJson(const json& value) {
  return readFields<EventCalendar>(value, kEventCalendarFields);
}
