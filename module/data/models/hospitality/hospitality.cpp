/*
 * Turns the hotel server's JSON answers into typed records and builds the JSON bodies that
 * creating or changing rooms, room types and rate plans sends back. The tolerant readers come
 * first, all resting on one lookup that treats a missing key like null. Each record's field list
 * in the header is expanded here into a table of rows, which `readFields` and `writeFields` walk.
 * Lists that their table does not read, such as gallery, amenities and prices, are filled by hand
 * after the table has run. The date checks on stays compare against the local day at the moment of
 * the call.
 */
#include "data/models/hospitality/hospitality.hpp"

#include <algorithm>
#include <charconv>

#include "core/utils/json_fields.hpp"
#include "core/utils/money.hpp"
#include "core/utils/text.hpp"
#include "data/models/hospitality/hotel_fields.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;
namespace hf = hotel_fields;

// Returns a reference to a shared null when `object` is not an object or lacks the key, so callers
// test only for null. Otherwise the reference points into `object` and lives no longer than it
// does.
const json& hotelField(const json& object, const char* key) {
  static const json missing;
  if (!object.is_object()) return missing;
  const auto found = object.find(key);
  return found == object.end() ? missing : *found;
}

// The text form of any value: scalars as `json_value::text` gives them, lists and objects as JSON.
std::string hotelTextForm(const json& value) {
  if (auto text = json_value::text(value)) return std::move(*text);
  return value.dump();
}

// The list under `key`, or none for missing or null; anything else fails the read.
const json* hotelRawList(const json& object, const char* key) {
  const json& value = hotelField(object, key);
  if (value.is_null()) return nullptr;
  if (!value.is_array()) throw JsonReadError(std::string("\"") + key + "\" must be a list, not " + value.type_name());
  return &value;
}

// Keeps the first five characters and then trims, so "14:00:00" gives "14:00". Shorter text is
// kept whole, and a missing or null value gives "".
std::string hotelClockText(const json& object, const char* key) {
  const std::string text = hotel_read::s(object, key);
  return trimText(std::string_view(text).substr(0, 5));
}

}  // namespace

// ---- readers ----

std::string hotel_read::s(const json& object, const char* key) {
  const json& value = hotelField(object, key);
  return value.is_null() ? std::string() : hotelTextForm(value);
}

std::optional<std::string> hotel_read::optText(const json& object, const char* key) {
  const json& value = hotelField(object, key);
  if (value.is_null()) return std::nullopt;
  return hotelTextForm(value);
}

std::optional<std::int64_t> hotel_read::i(const json& value) {
  if (value.is_number_integer()) {
    // Without this check an unsigned value above INT64_MAX would wrap to a negative number in the
    // conversion below.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return value.get<std::int64_t>();
  }
  if (value.is_null()) return std::nullopt;
  const std::string text = hotelTextForm(value);
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  // The digits are checked up front so that texts such as "12.5", "1e3" or "12 " are refused as a
  // whole instead of being read as far as they go.
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::int64_t number = 0;
  // `std::from_chars` accepts a leading minus but not a plus, so only the plus is stepped over:
  // "+12" is parsed from "12", "-12" from its sign.
  const char* begin = text.data() + (text.front() == '+' ? 1 : 0);
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), number);
  // Digits alone do not guarantee a fit: "9223372036854775808" is one past the largest 64-bit
  // value and ends here as none.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

std::optional<std::int64_t> hotel_read::i(const json& object, const char* key) { return i(hotelField(object, key)); }

double hotel_read::d(const json& object, const char* key) {
  const json& value = hotelField(object, key);
  if (value.is_number()) return value.get<double>();
  // Booleans stop here, so true counts as 0 and never as 1.
  if (value.is_null() || value.is_boolean()) return 0;
  // The text form is wrapped in a JSON string again because `json_value::number` takes a JSON
  // value; text it cannot read becomes 0.
  return json_value::number(json(hotelTextForm(value))).value_or(0);
}

// None means only missing or null. A value that is present but unreadable gives 0, because `d`
// decides it.
std::optional<double> hotel_read::dn(const json& object, const char* key) {
  if (hotelField(object, key).is_null()) return std::nullopt;
  return d(object, key);
}

Date hotel_read::day(const json& value) {
  if (!value.is_null()) {
    if (auto date = parseIsoDate(hotelTextForm(value))) return *date;
  }
  return hotelToday();
}

Date hotel_read::day(const json& object, const char* key) { return day(hotelField(object, key)); }

// The text "false" and the number 0 both read as on, since neither is a JSON boolean.
bool hotel_read::onUnlessFalse(const json& object, const char* key) {
  const json& value = hotelField(object, key);
  return !(value.is_boolean() && !value.get<bool>());
}

// The mirror of `onUnlessFalse`: the text "true" and the number 1 read as off.
bool hotel_read::offUnlessTrue(const json& object, const char* key) {
  const json& value = hotelField(object, key);
  return value.is_boolean() && value.get<bool>();
}

// The pointers refer to entries inside `object`, so it must outlive the result and stay unmodified
// meanwhile. Entries that are not objects are dropped silently, so the result can be shorter than
// the list and positions may not match.
std::vector<const json*> hotel_read::list(const json& object, const char* key) {
  std::vector<const json*> entries;
  const json* values = hotelRawList(object, key);
  if (!values) return entries;
  entries.reserve(values->size());
  for (const auto& entry : *values) {
    if (entry.is_object()) entries.push_back(&entry);
  }
  return entries;
}

Date hotelToday() { return localDateOf(wallClockNow()); }

// ---- vocabularies ----

const std::vector<HotelLabel>& roomStatusLabels() {
  static const std::vector<HotelLabel> value{
      {"clean", "Clean"}, {"dirty", "Dirty"}, {"inspected", "Inspected"}, {"out_of_order", "Out of order"}};
  return value;
}

const std::vector<HotelLabel>& mealPlanLabels() {
  static const std::vector<HotelLabel> value{{"room_only", "Room only"},
                                             {"bed_breakfast", "Bed & breakfast"},
                                             {"half_board", "Half board"},
                                             {"full_board", "Full board"}};
  return value;
}

const std::vector<HotelLabel>& staySourceLabels() {
  static const std::vector<HotelLabel> value{
      {"walk_in", "Walk-in"},   {"phone", "Phone"},     {"email", "Email"},     {"whatsapp", "WhatsApp"},
      {"website", "Website"},   {"booking_com", "Booking.com"}, {"airbnb", "Airbnb"}, {"expedia", "Expedia"},
      {"travel_agent", "Travel agent"}, {"corporate", "Corporate"}, {"other", "Other"}};
  return value;
}

const std::vector<std::string>& stayStatuses() {
  // `StayInfo` compares its status with these same literals: the first two are bookings,
  // "checked_in" is in house and the last three are closed. A change here has to be made there
  // too.
  static const std::vector<std::string> value{"tentative", "confirmed", "checked_in", "checked_out", "cancelled", "no_show"};
  return value;
}

const std::vector<std::string>& folioLineKinds() {
  // `FolioLineInfo` tests for "outlet", "payment" and "discount" by literal, so those spellings
  // must stay in step.
  static const std::vector<std::string> value{"room", "tax", "outlet", "extra", "discount", "payment", "refund"};
  return value;
}

// Scans in order and compares by content. With the source labels "booking_com" gives
// "Booking.com", while an unlisted "fax" comes back as "fax", so a new server value still shows
// something.
std::string hotelLabelOf(const std::vector<HotelLabel>& labels, const std::string& value) {
  for (const auto& entry : labels) {
    if (value == entry.value) return entry.label;
  }
  return value;
}

// ---- rooms, types, plans ----

namespace {

// The header expands the same field list to declare the members, so a field added there reaches
// both the struct and this table. Readers named in the rows must already be in scope at this
// point.
const auto kRoomOccupantFields = std::tuple{TAVRIN_ROOM_OCCUPANT_FIELDS(TAVRIN_RECORD_FIELD, RoomOccupant)};

const auto kRoomNextArrivalFields = std::tuple{TAVRIN_ROOM_NEXT_ARRIVAL_FIELDS(TAVRIN_RECORD_FIELD, RoomNextArrival)};

// The occupant and next arrival rows refer to the two tables above, which therefore have to come
// first.
const auto kRoomInfoFields = std::tuple{TAVRIN_ROOM_INFO_FIELDS(TAVRIN_RECORD_FIELD, RoomInfo)};

}  // namespace

RoomInfo RoomInfo::fromJson(const json& value) { return readFields<RoomInfo>(value, kRoomInfoFields); }

namespace {

// A separate, shorter table for sending: id, status, notes, occupant and next arrival are read but
// never written back.
const auto kRoomInfoBody = std::tuple{
    writtenField("number", &RoomInfo::number),
    writtenField("room_type", &RoomInfo::roomType),
    writtenField("floor", &RoomInfo::floor),
    writtenField("is_active", &RoomInfo::isActive),
};

}  // namespace

nlohmann::ordered_json RoomInfo::toJson() const { return writeFields(*this, kRoomInfoBody); }

namespace {

const auto kRoomTypeInfoFields = std::tuple{TAVRIN_ROOM_TYPE_INFO_FIELDS(TAVRIN_RECORD_FIELD, RoomTypeInfo)};

}  // namespace

RoomTypeInfo RoomTypeInfo::fromJson(const json& value) {
  using namespace hotel_read;
  RoomTypeInfo type = readFields<RoomTypeInfo>(value, kRoomTypeInfoFields);
  for (const json* entry : list(value, "gallery")) {
    const json& id = hotelField(*entry, "id");
    const json& image = hotelField(*entry, "image");
    // Both parts are needed in their exact JSON type. An entry with id "7" as text is left out,
    // although `hotel_read::i` would accept it.
    if (id.is_number_integer() && image.is_string()) {
      type.gallery.push_back({.id = id.get<std::int64_t>(), .image = image.get<std::string>()});
    }
  }
  // Amenities are plain values, which `list` would skip as non-objects, so the raw list is walked.
  // A null entry becomes "" and keeps its place.
  if (const json* amenities = hotelRawList(value, "amenities")) {
    for (const auto& amenity : *amenities) type.amenities.push_back(amenity.is_null() ? std::string() : hotelTextForm(amenity));
  }
  return type;
}

namespace {

// The id, photo, gallery and room count are read but not sent. The base rate goes out as text,
// 45000 as "45000.00".
const auto kRoomTypeInfoBody = std::tuple{
    writtenField("name", &RoomTypeInfo::name),
    writtenField("code", &RoomTypeInfo::code),
    writtenField("description", &RoomTypeInfo::description),
    writtenField("base_rate", &RoomTypeInfo::baseRate, Put::always, twoDecimalText),
    writtenField("max_adults", &RoomTypeInfo::maxAdults),
    writtenField("max_children", &RoomTypeInfo::maxChildren),
    writtenField("amenities", &RoomTypeInfo::amenities),
    writtenField("is_active", &RoomTypeInfo::isActive),
};

}  // namespace

nlohmann::ordered_json RoomTypeInfo::toJson() const { return writeFields(*this, kRoomTypeInfoBody); }

namespace {

const auto kRatePlanInfoFields = std::tuple{TAVRIN_RATE_PLAN_INFO_FIELDS(TAVRIN_RECORD_FIELD, RatePlanInfo)};

}  // namespace

RatePlanInfo RatePlanInfo::fromJson(const json& value) {
  using namespace hotel_read;
  RatePlanInfo plan = readFields<RatePlanInfo>(value, kRatePlanInfoFields);
  for (const json* entry : list(value, "prices")) {
    const json& roomType = hotelField(*entry, "room_type");
    if (!roomType.is_number_integer() && !roomType.is_string()) continue;
    // The number 3 and the text "3" give the same room type; text that holds no integer drops the
    // entry.
    const auto type = i(roomType);
    if (!type) continue;
    const double price = d(*entry, "price");
    // Keeps each room type once. Prices for types 3, 5 and 3 again of 100, 80 and 120 end as 3 →
    // 120, 5 → 80: the last price wins, the first position stays.
    auto held = std::find_if(plan.prices.begin(), plan.prices.end(), [&](const auto& p) { return p.first == *type; });
    if (held == plan.prices.end()) {
      plan.prices.emplace_back(*type, price);
    } else {
      held->second = price;
    }
  }
  return plan;
}

// None means the plan lists no price for this type; a listed price of 0 comes back as 0, so
// callers must not treat the two alike.
std::optional<double> RatePlanInfo::priceFor(std::int64_t roomType) const {
  for (const auto& [type, price] : prices) {
    if (type == roomType) return price;
  }
  return std::nullopt;
}

nlohmann::ordered_json RatePlanInfo::toJson() const {
  // Uses the reading table itself, so a field added to the list is also sent unless its row says
  // `Put::never`, as the id's does.
  nlohmann::ordered_json body = writeFields(*this, kRatePlanInfoFields);
  // Set before the loop so that a plan without prices still sends an empty list instead of leaving
  // the key out.
  body["prices"] = nlohmann::ordered_json::array();
  for (const auto& [type, price] : prices) {
    nlohmann::ordered_json entry;
    entry["room_type"] = type;
    entry["price"] = twoDecimalText(price);
    body["prices"].push_back(std::move(entry));
  }
  return body;
}

namespace {

// A rate's plan counts only as an integer or a text holding one; anything else is plan 0.
std::int64_t ratePlanOf(const json& rate, const char* key) {
  const json& plan = hotelField(rate, key);
  const bool readable = plan.is_number_integer() || plan.is_string();
  return readable ? hotel_read::i(plan).value_or(0) : 0;
}

// The plan row names `ratePlanOf` as its reader, and the availability table below refers to this
// one, which fixes the order of all three.
const auto kRoomRateFields = std::tuple{TAVRIN_ROOM_RATE_FIELDS(TAVRIN_RECORD_FIELD, RoomRate)};

const auto kRoomTypeAvailabilityFields = std::tuple{TAVRIN_ROOM_TYPE_AVAILABILITY_FIELDS(TAVRIN_RECORD_FIELD, RoomTypeAvailability)};

}  // namespace

RoomTypeAvailability RoomTypeAvailability::fromJson(const json& value) {
  return readFields<RoomTypeAvailability>(value, kRoomTypeAvailabilityFields);
}

// ---- stays ----

namespace {

const auto kFolioSummaryFields = std::tuple{TAVRIN_FOLIO_SUMMARY_FIELDS(TAVRIN_RECORD_FIELD, FolioSummary)};

}  // namespace

// Anything but an object reads as all zero.
FolioSummary FolioSummary::fromJson(const json& value) { return readFields<FolioSummary>(value, kFolioSummaryFields); }

namespace {

const auto kFolioLineInfoFields = std::tuple{TAVRIN_FOLIO_LINE_INFO_FIELDS(TAVRIN_RECORD_FIELD, FolioLineInfo)};

}  // namespace

FolioLineInfo FolioLineInfo::fromJson(const json& value) {
  return readFields<FolioLineInfo>(value, kFolioLineInfoFields);
}

namespace {

// The folio and lines rows name only their types, which have their own `fromJson`; types without
// one, such as `RoomRate`, are passed together with their table.
const auto kStayInfoFields = std::tuple{TAVRIN_STAY_INFO_FIELDS(TAVRIN_RECORD_FIELD, StayInfo)};

}  // namespace

StayInfo StayInfo::fromJson(const json& value) { return readFields<StayInfo>(value, kStayInfoFields); }

// Overdue bookings count as well: a confirmed stay due on 3 May is still true on 5 May, until its
// status changes. Once checked in it is no longer a booking and gives false.
bool StayInfo::arrivesToday() const { return isBooking() && std::chrono::sys_days(arrivalDate) <= std::chrono::sys_days(hotelToday()); }

// Needs "checked_in", which is not a booking status, so no stay both arrives and leaves today.
// Guests who have overstayed remain included.
bool StayInfo::leavesToday() const {
  return status == "checked_in" && std::chrono::sys_days(departureDate) <= std::chrono::sys_days(hotelToday());
}

std::string StayInfo::guests() const {
  std::string text = std::to_string(adults) + " adult" + (adults == 1 ? "" : "s");
  // Children are named only from one upwards, while adults are shown even at 0; 2 adults and 3
  // children give "2 adults, 3 children".
  if (children >= 1) text += ", " + std::to_string(children) + " child" + (children == 1 ? "" : "ren");
  return text;
}

// ---- the dashboard, audits, calendar, settings, chargeable guests ----

namespace {

const auto kNightAuditInfoFields = std::tuple{TAVRIN_NIGHT_AUDIT_INFO_FIELDS(TAVRIN_RECORD_FIELD, NightAuditInfo)};

}  // namespace

NightAuditInfo NightAuditInfo::fromJson(const json& value) {
  return readFields<NightAuditInfo>(value, kNightAuditInfoFields);
}

namespace {

// Has to precede the overview table, whose forecast row refers to it.
const auto kForecastDayFields = std::tuple{TAVRIN_FORECAST_DAY_FIELDS(TAVRIN_RECORD_FIELD, ForecastDay)};

const auto kHospitalityOverviewFields = std::tuple{TAVRIN_HOSPITALITY_OVERVIEW_FIELDS(TAVRIN_RECORD_FIELD, HospitalityOverview)};

}  // namespace

HospitalityOverview HospitalityOverview::fromJson(const json& value) {
  (void)hotel_read::list(value, "events_today");  // not kept, but a non-list there is a broken answer
  return readFields<HospitalityOverview>(value, kHospitalityOverviewFields);
}

namespace {

const auto kCalendarRoomFields = std::tuple{TAVRIN_CALENDAR_ROOM_FIELDS(TAVRIN_RECORD_FIELD, CalendarRoom)};

const auto kCalendarStayFields = std::tuple{TAVRIN_CALENDAR_STAY_FIELDS(TAVRIN_RECORD_FIELD, CalendarStay)};

// Its rooms and stays rows refer to the two tables above.
const auto kReservationCalendarFields = std::tuple{TAVRIN_RESERVATION_CALENDAR_FIELDS(TAVRIN_RECORD_FIELD, ReservationCalendar)};

}  // namespace

ReservationCalendar ReservationCalendar::fromJson(const json& value) {
  return readFields<ReservationCalendar>(value, kReservationCalendarFields);
}

namespace {

// Both clock rows read through `hotelClockText`, so times are held without seconds.
const auto kPropertySettingsFields = std::tuple{TAVRIN_PROPERTY_SETTINGS_FIELDS(TAVRIN_RECORD_FIELD, PropertySettings)};

}  // namespace

PropertySettings PropertySettings::fromJson(const json& value) {
  return readFields<PropertySettings>(value, kPropertySettingsFields);
}

namespace {

const auto kChargeableGuestFields = std::tuple{TAVRIN_CHARGEABLE_GUEST_FIELDS(TAVRIN_RECORD_FIELD, ChargeableGuest)};

}  // namespace

ChargeableGuest ChargeableGuest::fromJson(const json& value) {
  return readFields<ChargeableGuest>(value, kChargeableGuestFields);
}
