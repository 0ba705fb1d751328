#include "data/models/hospitality/hospitality.hpp"

#include <algorithm>
#include <charconv>

#include "core/utils/json_fields.hpp"
#include "core/utils/money.hpp"
#include "core/utils/text.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;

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

template <typename Record, typename Read>
std::vector<Record> hotelRecords(const json& object, const char* key, Read read) {
  std::vector<Record> records;
  for (const json* entry : hotel_read::list(object, key)) records.push_back(read(*entry));
  return records;
}

std::int64_t hotelWhole(const json& object, const char* key, std::int64_t fallback = 0) {
  return hotel_read::i(object, key).value_or(fallback);
}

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
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return value.get<std::int64_t>();
  }
  if (value.is_null()) return std::nullopt;
  const std::string text = hotelTextForm(value);
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::int64_t number = 0;
  const char* begin = text.data() + (text.front() == '+' ? 1 : 0);
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

std::optional<std::int64_t> hotel_read::i(const json& object, const char* key) { return i(hotelField(object, key)); }

double hotel_read::d(const json& object, const char* key) {
  const json& value = hotelField(object, key);
  if (value.is_number()) return value.get<double>();
  if (value.is_null() || value.is_boolean()) return 0;
  return json_value::number(json(hotelTextForm(value))).value_or(0);
}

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

bool hotel_read::onUnlessFalse(const json& object, const char* key) {
  const json& value = hotelField(object, key);
  return !(value.is_boolean() && !value.get<bool>());
}

bool hotel_read::offUnlessTrue(const json& object, const char* key) {
  const json& value = hotelField(object, key);
  return value.is_boolean() && value.get<bool>();
}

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
  static const std::vector<std::string> value{"tentative", "confirmed", "checked_in", "checked_out", "cancelled", "no_show"};
  return value;
}

const std::vector<std::string>& folioLineKinds() {
  static const std::vector<std::string> value{"room", "tax", "outlet", "extra", "discount", "payment", "refund"};
  return value;
}

std::string hotelLabelOf(const std::vector<HotelLabel>& labels, const std::string& value) {
  for (const auto& entry : labels) {
    if (value == entry.value) return entry.label;
  }
  return value;
}

// ---- rooms, types, plans ----

RoomInfo RoomInfo::fromJson(const json& value) {
  using namespace hotel_read;
  RoomInfo room{.id = i(value, "id"),
                .number = s(value, "number"),
                .roomType = hotelWhole(value, "room_type"),
                .roomTypeName = s(value, "room_type_name"),
                .floor = s(value, "floor"),
                .status = s(value, "status"),
                .notes = s(value, "notes"),
                .isActive = onUnlessFalse(value, "is_active")};
  if (room.status.empty()) room.status = "clean";
  if (const json& occupant = hotelField(value, "occupant"); occupant.is_object()) {
    room.occupant = RoomOccupant{.stay = hotelWhole(occupant, "stay"),
                                 .guestName = s(occupant, "guest_name"),
                                 .departureDate = day(occupant, "departure_date")};
  }
  if (const json& next = hotelField(value, "next_arrival"); next.is_object()) {
    room.nextArrival = RoomNextArrival{
        .stay = hotelWhole(next, "stay"), .guestName = s(next, "guest_name"), .arrivalDate = day(next, "arrival_date")};
  }
  return room;
}

nlohmann::ordered_json RoomInfo::toJson() const {
  nlohmann::ordered_json body;
  body["number"] = number;
  body["room_type"] = roomType;
  body["floor"] = floor;
  body["is_active"] = isActive;
  return body;
}

RoomTypeInfo RoomTypeInfo::fromJson(const json& value) {
  using namespace hotel_read;
  RoomTypeInfo type{.id = i(value, "id"),
                    .name = s(value, "name"),
                    .code = s(value, "code"),
                    .photo = std::nullopt,
                    .gallery = {},
                    .description = s(value, "description"),
                    .baseRate = d(value, "base_rate"),
                    .maxAdults = hotelWhole(value, "max_adults", 2),
                    .maxChildren = hotelWhole(value, "max_children"),
                    .amenities = {},
                    .isActive = onUnlessFalse(value, "is_active"),
                    .rooms = hotelWhole(value, "rooms")};
  const json& photo = hotelField(value, "photo");
  if (photo.is_string()) {
    type.photo = photo.get<std::string>();
  } else if (!photo.is_null()) {
    throw JsonReadError(std::string("\"photo\" must be a text, not ") + photo.type_name());
  }
  for (const json* entry : list(value, "gallery")) {
    const json& id = hotelField(*entry, "id");
    const json& image = hotelField(*entry, "image");
    if (id.is_number_integer() && image.is_string()) {
      type.gallery.push_back({.id = id.get<std::int64_t>(), .image = image.get<std::string>()});
    }
  }
  if (const json* amenities = hotelRawList(value, "amenities")) {
    for (const auto& amenity : *amenities) type.amenities.push_back(amenity.is_null() ? std::string() : hotelTextForm(amenity));
  }
  return type;
}

nlohmann::ordered_json RoomTypeInfo::toJson() const {
  nlohmann::ordered_json body;
  body["name"] = name;
  body["code"] = code;
  body["description"] = description;
  body["base_rate"] = twoDecimalText(baseRate);
  body["max_adults"] = maxAdults;
  body["max_children"] = maxChildren;
  body["amenities"] = amenities;
  body["is_active"] = isActive;
  return body;
}

RatePlanInfo RatePlanInfo::fromJson(const json& value) {
  using namespace hotel_read;
  RatePlanInfo plan{.id = i(value, "id"),
                    .name = s(value, "name"),
                    .code = s(value, "code"),
                    .mealPlan = s(value, "meal_plan"),
                    .description = s(value, "description"),
                    .isDefault = offUnlessTrue(value, "is_default"),
                    .isActive = onUnlessFalse(value, "is_active"),
                    .prices = {}};
  if (plan.mealPlan.empty()) plan.mealPlan = "room_only";
  for (const json* entry : list(value, "prices")) {
    const json& roomType = hotelField(*entry, "room_type");
    if (!roomType.is_number_integer() && !roomType.is_string()) continue;
    const auto type = i(roomType);
    if (!type) continue;
    const double price = d(*entry, "price");
    auto held = std::find_if(plan.prices.begin(), plan.prices.end(), [&](const auto& p) { return p.first == *type; });
    if (held == plan.prices.end()) {
      plan.prices.emplace_back(*type, price);
    } else {
      held->second = price;
    }
  }
  return plan;
}

std::optional<double> RatePlanInfo::priceFor(std::int64_t roomType) const {
  for (const auto& [type, price] : prices) {
    if (type == roomType) return price;
  }
  return std::nullopt;
}

nlohmann::ordered_json RatePlanInfo::toJson() const {
  nlohmann::ordered_json body;
  body["name"] = name;
  body["code"] = code;
  body["meal_plan"] = mealPlan;
  body["description"] = description;
  body["is_default"] = isDefault;
  body["is_active"] = isActive;
  body["prices"] = nlohmann::ordered_json::array();
  for (const auto& [type, price] : prices) {
    nlohmann::ordered_json entry;
    entry["room_type"] = type;
    entry["price"] = twoDecimalText(price);
    body["prices"].push_back(std::move(entry));
  }
  return body;
}

RoomTypeAvailability RoomTypeAvailability::fromJson(const json& value) {
  using namespace hotel_read;
  return {.roomType = hotelWhole(value, "room_type"),
          .name = s(value, "name"),
          .available = hotelWhole(value, "available"),
          .baseRate = d(value, "base_rate"),
          .rates = hotelRecords<RoomRate>(value, "rates", [](const json& rate) {
            const json& plan = hotelField(rate, "rate_plan");
            const bool readable = plan.is_number_integer() || plan.is_string();
            return RoomRate{.name = s(rate, "name"),
                            .price = d(rate, "price"),
                            .ratePlanId = readable ? i(plan).value_or(0) : 0};
          })};
}

// ---- stays ----

FolioSummary FolioSummary::fromJson(const json& value) {
  using namespace hotel_read;
  if (!value.is_object()) return {};
  return {.charges = d(value, "charges"),
          .payments = d(value, "payments"),
          .balance = d(value, "balance"),
          .dueAtCheckOut = d(value, "due_at_check_out")};
}

FolioLineInfo FolioLineInfo::fromJson(const json& value) {
  using namespace hotel_read;
  return {.id = hotelWhole(value, "id"),
          .kind = s(value, "kind"),
          .description = s(value, "description"),
          .serviceDate = day(value, "service_date"),
          .quantity = d(value, "quantity"),
          .unitPrice = d(value, "unit_price"),
          .amount = d(value, "amount"),
          .orderId = i(value, "order_id"),
          .outlet = s(value, "outlet"),
          .reference = s(value, "reference"),
          .postedByName = s(value, "posted_by_name"),
          .isVoid = offUnlessTrue(value, "is_void"),
          .voidReason = s(value, "void_reason")};
}

StayInfo StayInfo::fromJson(const json& value) {
  using namespace hotel_read;
  return {.id = hotelWhole(value, "id"),
          .number = s(value, "number"),
          .status = s(value, "status"),
          .statusDisplay = s(value, "status_display"),
          .source = s(value, "source"),
          .guestName = s(value, "guest_name"),
          .guestPhone = s(value, "guest_phone"),
          .guestEmail = s(value, "guest_email"),
          .nationality = s(value, "nationality"),
          .idType = s(value, "id_type"),
          .idNumber = s(value, "id_number"),
          .companyName = s(value, "company_name"),
          .customerId = i(value, "customer_id"),
          .roomType = hotelWhole(value, "room_type"),
          .roomTypeName = s(value, "room_type_name"),
          .room = i(value, "room"),
          .roomNumber = optText(value, "room_number"),
          .ratePlan = i(value, "rate_plan"),
          .ratePlanName = optText(value, "rate_plan_name"),
          .nightlyRate = d(value, "nightly_rate"),
          .mealPlan = s(value, "meal_plan"),
          .adults = hotelWhole(value, "adults", 1),
          .children = hotelWhole(value, "children"),
          .arrivalDate = day(value, "arrival_date"),
          .departureDate = day(value, "departure_date"),
          .nights = hotelWhole(value, "nights"),
          .specialRequests = s(value, "special_requests"),
          .notes = s(value, "notes"),
          .allowCharges = onUnlessFalse(value, "allow_charges"),
          .creditLimit = d(value, "credit_limit"),
          .cancelReason = s(value, "cancel_reason"),
          .folio = FolioSummary::fromJson(hotelField(value, "folio")),
          .lines = hotelRecords<FolioLineInfo>(value, "lines", FolioLineInfo::fromJson)};
}

bool StayInfo::arrivesToday() const { return isBooking() && std::chrono::sys_days(arrivalDate) <= std::chrono::sys_days(hotelToday()); }

bool StayInfo::leavesToday() const {
  return status == "checked_in" && std::chrono::sys_days(departureDate) <= std::chrono::sys_days(hotelToday());
}

std::string StayInfo::guests() const {
  std::string text = std::to_string(adults) + " adult" + (adults == 1 ? "" : "s");
  if (children >= 1) text += ", " + std::to_string(children) + " child" + (children == 1 ? "" : "ren");
  return text;
}

// ---- the dashboard, audits, calendar, settings, chargeable guests ----

NightAuditInfo NightAuditInfo::fromJson(const json& value) {
  using namespace hotel_read;
  return {.auditDate = day(value, "audit_date"),
          .roomsAvailable = hotelWhole(value, "rooms_available"),
          .roomsOccupied = hotelWhole(value, "rooms_occupied"),
          .roomRevenue = d(value, "room_revenue"),
          .noShows = hotelWhole(value, "no_shows"),
          .occupancy = d(value, "occupancy"),
          .adr = d(value, "adr"),
          .revpar = d(value, "revpar")};
}

HospitalityOverview HospitalityOverview::fromJson(const json& value) {
  using namespace hotel_read;
  (void)list(value, "events_today");  // not kept, but a non-list there is a broken answer
  HospitalityOverview overview{.roomsTotal = hotelWhole(value, "rooms_total"),
                               .roomsSellable = hotelWhole(value, "rooms_sellable"),
                               .roomsOccupied = hotelWhole(value, "rooms_occupied"),
                               .roomsDirty = hotelWhole(value, "rooms_dirty"),
                               .roomsOutOfOrder = hotelWhole(value, "rooms_out_of_order"),
                               .occupancy = d(value, "occupancy"),
                               .arrivalsExpected = hotelWhole(value, "arrivals_expected"),
                               .arrivalsCheckedIn = hotelWhole(value, "arrivals_checked_in"),
                               .departuresExpected = hotelWhole(value, "departures_expected"),
                               .departuresCheckedOut = hotelWhole(value, "departures_checked_out"),
                               .inHouseGuests = hotelWhole(value, "in_house_guests"),
                               .breakfastCovers = hotelWhole(value, "breakfast_covers"),
                               .guestLedger = d(value, "guest_ledger"),
                               .lastAuditDate = std::nullopt,
                               .auditDue = offUnlessTrue(value, "audit_due"),
                               .recentAudits = hotelRecords<NightAuditInfo>(value, "recent_audits", NightAuditInfo::fromJson),
                               .forecast = hotelRecords<ForecastDay>(value, "forecast", [](const json& entry) {
                                 return ForecastDay{.date = day(entry, "date"),
                                                    .booked = hotelWhole(entry, "booked"),
                                                    .rooms = hotelWhole(entry, "rooms")};
                               })};
  if (const json& last = hotelField(value, "last_audit_date"); !last.is_null()) overview.lastAuditDate = day(last);
  return overview;
}

ReservationCalendar ReservationCalendar::fromJson(const json& value) {
  using namespace hotel_read;
  return {.start = day(value, "start"),
          .days = hotelWhole(value, "days", 14),
          .rooms = hotelRecords<CalendarRoom>(value, "rooms",
                                              [](const json& room) {
                                                return CalendarRoom{.id = hotelWhole(room, "id"),
                                                                    .number = s(room, "number"),
                                                                    .roomType = hotelWhole(room, "room_type"),
                                                                    .roomTypeName = s(room, "room_type_name"),
                                                                    .status = s(room, "status")};
                                              }),
          .stays = hotelRecords<CalendarStay>(value, "stays", [](const json& stay) {
            return CalendarStay{.id = hotelWhole(stay, "id"),
                                .number = s(stay, "number"),
                                .guestName = s(stay, "guest_name"),
                                .status = s(stay, "status"),
                                .room = i(stay, "room"),
                                .roomType = hotelWhole(stay, "room_type"),
                                .arrivalDate = day(stay, "arrival_date"),
                                .departureDate = day(stay, "departure_date")};
          })};
}

PropertySettings PropertySettings::fromJson(const json& value) {
  using namespace hotel_read;
  return {.checkInTime = hotelClockText(value, "check_in_time"),
          .checkOutTime = hotelClockText(value, "check_out_time"),
          .roomTaxPercent = d(value, "room_tax_percent"),
          .roomTaxLabel = s(value, "room_tax_label"),
          .defaultCreditLimit = d(value, "default_credit_limit"),
          .requireGuestId = onUnlessFalse(value, "require_guest_id")};
}

ChargeableGuest ChargeableGuest::fromJson(const json& value) {
  using namespace hotel_read;
  return {.id = hotelWhole(value, "id"),
          .guestName = s(value, "guest_name"),
          .roomNumber = s(value, "room_number"),
          .departureDate = day(value, "departure_date"),
          .balance = d(value, "balance"),
          .available = dn(value, "available")};
}
