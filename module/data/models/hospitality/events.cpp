#include "data/models/hospitality/events.hpp"

#include <cstdio>

#include "core/utils/json_fields.hpp"
#include "core/utils/money.hpp"

namespace {

using json = nlohmann::json;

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

std::int64_t eventWhole(const json& object, const char* key, std::int64_t fallback = 0) {
  return hotel_read::i(object, key).value_or(fallback);
}

template <typename Record, typename Read>
std::vector<Record> eventRecords(const json& object, const char* key, Read read) {
  std::vector<Record> records;
  for (const json* entry : hotel_read::list(object, key)) records.push_back(read(*entry));
  return records;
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

VenueInfo VenueInfo::fromJson(const json& value) {
  using namespace hotel_read;
  VenueInfo venue{.id = i(value, "id"),
                  .name = s(value, "name"),
                  .photo = std::nullopt,
                  .description = s(value, "description"),
                  .capacities = {},
                  .halfDayRate = d(value, "half_day_rate"),
                  .fullDayRate = d(value, "full_day_rate"),
                  .hourlyRate = d(value, "hourly_rate"),
                  .features = {},
                  .turnaroundMinutes = eventWhole(value, "turnaround_minutes", 60),
                  .isActive = onUnlessFalse(value, "is_active"),
                  .fits = onUnlessFalse(value, "fits"),
                  .free = onUnlessFalse(value, "free"),
                  .heldBy = optText(value, "held_by")};
  const json& photo = eventField(value, "photo");
  if (photo.is_string()) {
    venue.photo = photo.get<std::string>();
  } else if (!photo.is_null()) {
    throw JsonReadError(std::string("\"photo\" must be a text, not ") + photo.type_name());
  }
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

EventPackageInfo EventPackageInfo::fromJson(const json& value) {
  using namespace hotel_read;
  EventPackageInfo package{.id = i(value, "id"),
                           .name = s(value, "name"),
                           .session = s(value, "session"),
                           .pricePerPerson = d(value, "price_per_person"),
                           .includes = s(value, "includes"),
                           .isActive = onUnlessFalse(value, "is_active")};
  if (package.session.empty()) package.session = "full_day";
  return package;
}

nlohmann::ordered_json EventPackageInfo::toJson() const {
  nlohmann::ordered_json body;
  body["name"] = name;
  body["session"] = session;
  body["price_per_person"] = twoDecimalText(pricePerPerson);
  body["includes"] = includes;
  body["is_active"] = isActive;
  return body;
}

// ---- events ----

EventItemInfo EventItemInfo::fromJson(const json& value) {
  using namespace hotel_read;
  EventItemInfo item{.id = eventWhole(value, "id"),
                     .kind = s(value, "kind"),
                     .kindDisplay = s(value, "kind_display"),
                     .description = s(value, "description"),
                     .product = i(value, "product"),
                     .quantity = d(value, "quantity"),
                     .unitPrice = d(value, "unit_price"),
                     .amount = d(value, "amount"),
                     .serveAt = std::nullopt,
                     .serveDate = dayOrNull(value, "serve_date")};
  if (const json& serveAt = eventField(value, "serve_at"); !serveAt.is_null()) item.serveAt = time(serveAt);
  return item;
}

EventLineInfo EventLineInfo::fromJson(const json& value) {
  using namespace hotel_read;
  return {.id = eventWhole(value, "id"),
          .description = s(value, "description"),
          .amount = d(value, "amount"),
          .signedAmount = d(value, "signed_amount"),
          .reference = s(value, "reference"),
          .postedOn = day(value, "posted_on")};
}

EventAccount EventAccount::fromJson(const json& value) {
  using namespace hotel_read;
  if (!value.is_object()) return {};
  return {.quote = d(value, "quote"),
          .charges = d(value, "charges"),
          .payments = d(value, "payments"),
          .balance = d(value, "balance"),
          .due = d(value, "due")};
}

EventInfo EventInfo::fromJson(const json& value) {
  using namespace hotel_read;
  return {.id = eventWhole(value, "id"),
          .number = s(value, "number"),
          .title = s(value, "title"),
          .status = s(value, "status"),
          .statusDisplay = s(value, "status_display"),
          .customerId = i(value, "customer_id"),
          .companyName = s(value, "company_name"),
          .contactName = s(value, "contact_name"),
          .contactPhone = s(value, "contact_phone"),
          .contactEmail = s(value, "contact_email"),
          .venue = eventWhole(value, "venue"),
          .venueName = s(value, "venue_name"),
          .layout = s(value, "layout"),
          .layoutDisplay = s(value, "layout_display"),
          .startDate = day(value, "start_date"),
          .endDate = day(value, "end_date"),
          .startTime = time(value, "start_time"),
          .endTime = time(value, "end_time"),
          .days = eventWhole(value, "days", 1),
          .expectedAttendees = eventWhole(value, "expected_attendees"),
          .guaranteedAttendees = eventWhole(value, "guaranteed_attendees"),
          .actualAttendees = i(value, "actual_attendees"),
          .package = i(value, "package"),
          .packageName = optText(value, "package_name"),
          .holdUntil = dayOrNull(value, "hold_until"),
          .requirements = s(value, "requirements"),
          .notes = s(value, "notes"),
          .cancelReason = s(value, "cancel_reason"),
          .account = EventAccount::fromJson(eventField(value, "account")),
          .items = eventRecords<EventItemInfo>(value, "items", EventItemInfo::fromJson),
          .lines = eventRecords<EventLineInfo>(value, "lines", EventLineInfo::fromJson)};
}

EventCalendar EventCalendar::fromJson(const json& value) {
  using namespace hotel_read;
  return {.venues = eventRecords<CalendarVenue>(value, "venues",
                                                [](const json& venue) {
                                                  return CalendarVenue{.id = eventWhole(venue, "id"), .name = s(venue, "name")};
                                                }),
          .events = eventRecords<CalendarEvent>(value, "events", [](const json& event) {
            return CalendarEvent{.id = eventWhole(event, "id"),
                                 .title = s(event, "title"),
                                 .status = s(event, "status"),
                                 .venueId = eventWhole(event, "venue"),
                                 .startDate = day(event, "start_date"),
                                 .endDate = day(event, "end_date"),
                                 .startTime = time(event, "start_time"),
                                 .endTime = time(event, "end_time"),
                                 .attendees = eventWhole(event, "attendees"),
                                 .organiser = s(event, "company_name")};
          })};
}
