#pragma once
// The hotel's records as the server answers them below /api/verticals/hospitality/: rooms, room types,
// rate plans, availability, stays with their folios, the dashboard overview, night audits, the
// rooms-by-nights calendar, the property settings and the in-house guests a bill may be charged to; the
// value vocabularies the screens share; and the tolerant readers every record uses.
//
// Readers never fail on a wrong scalar: it takes the field's default. A key that must hold a list but holds
// something that is neither a list nor null fails the whole read with `JsonReadError`, as does a room
// type's `photo` that is neither text nor null.
//
//   const StayInfo stay = StayInfo::fromJson(row);
//   if (stay.arrivesToday()) ...;  stay.guests() == "2 adults, 1 child";

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/record_fields.hpp"

// ---- the readers shared by the hotel and event records ----
namespace hotel_read {

// Missing or null: ""; any other value its text form (12 gives "12").
std::string s(const nlohmann::json& object, const char* key);
// Missing or null: none; else the text form.
std::optional<std::string> optText(const nlohmann::json& object, const char* key);
// A JSON integer as it is; any other value's text form when it is an optional sign and digits; else none
// (2.0, "12.5" and "" give none).
std::optional<std::int64_t> i(const nlohmann::json& value);
std::optional<std::int64_t> i(const nlohmann::json& object, const char* key);
// A JSON number, or the text form parsed as a decimal number; else 0.
double d(const nlohmann::json& object, const char* key);
// Missing or null: none; else as `d`.
std::optional<double> dn(const nlohmann::json& object, const char* key);
// The calendar date as written in an ISO 8601 date or date-time (no zone conversion); missing, null or
// unreadable: today's local date.
Date day(const nlohmann::json& value);
Date day(const nlohmann::json& object, const char* key);
// Off only for the JSON boolean false.
bool onUnlessFalse(const nlohmann::json& object, const char* key);
// On only for the JSON boolean true.
bool offUnlessTrue(const nlohmann::json& object, const char* key);
// The object entries of a list; missing or null gives none; any other non-list throws `JsonReadError`.
std::vector<const nlohmann::json*> list(const nlohmann::json& object, const char* key);

}  // namespace hotel_read

// The device's local date now.
Date hotelToday();

// A wire value with the words people read.
struct HotelLabel {
  const char* value;
  const char* label;
};

// In the order every list or picker shows them.
const std::vector<HotelLabel>& roomStatusLabels();
const std::vector<HotelLabel>& mealPlanLabels();
const std::vector<HotelLabel>& staySourceLabels();
const std::vector<std::string>& stayStatuses();
const std::vector<std::string>& folioLineKinds();
// The label of `value` in `labels`; a value not among them comes back as it is.
std::string hotelLabelOf(const std::vector<HotelLabel>& labels, const std::string& value);

#define TAVRIN_ROOM_OCCUPANT_FIELDS(F, R) \
  F(R, std::int64_t, stay, 0, "stay", hf::whole()) \
  F(R, std::string, guestName, {}, "guest_name", hf::text) \
  F(R, Date, departureDate, {}, "departure_date", hf::day)
struct RoomOccupant {
  TAVRIN_ROOM_OCCUPANT_FIELDS(TAVRIN_RECORD_MEMBER, RoomOccupant)
  bool operator==(const RoomOccupant&) const = default;
};

#define TAVRIN_ROOM_NEXT_ARRIVAL_FIELDS(F, R) \
  F(R, std::int64_t, stay, 0, "stay", hf::whole()) \
  F(R, std::string, guestName, {}, "guest_name", hf::text) \
  F(R, Date, arrivalDate, {}, "arrival_date", hf::day)
struct RoomNextArrival {
  TAVRIN_ROOM_NEXT_ARRIVAL_FIELDS(TAVRIN_RECORD_MEMBER, RoomNextArrival)
  bool operator==(const RoomNextArrival&) const = default;
};

#define TAVRIN_ROOM_INFO_FIELDS(F, R) \
  F(R, std::optional<std::int64_t>, id, std::nullopt, "id", hf::optWhole) /* none for a room not yet saved */ \
  F(R, std::string, number, {}, "number", hf::text) \
  F(R, std::int64_t, roomType, 0, "room_type", hf::whole()) \
  F(R, std::string, roomTypeName, {}, "room_type_name", hf::text) \
  F(R, std::string, floor, {}, "floor", hf::text) \
  F(R, std::string, status, "clean", "status", hf::textOr("clean")) \
  F(R, std::string, notes, {}, "notes", hf::text) \
  F(R, bool, isActive, true, "is_active", hf::onUnlessFalse) \
  F(R, std::optional<RoomOccupant>, occupant, std::nullopt, "occupant", hf::nestedOf<RoomOccupant>(kRoomOccupantFields)) \
  F(R, std::optional<RoomNextArrival>, nextArrival, std::nullopt, "next_arrival", hf::nestedOf<RoomNextArrival>(kRoomNextArrivalFields))
struct RoomInfo {
  TAVRIN_ROOM_INFO_FIELDS(TAVRIN_RECORD_MEMBER, RoomInfo)

  static RoomInfo fromJson(const nlohmann::json& json);
  // {number, room_type, floor, is_active}: what a create or change sends.
  nlohmann::ordered_json toJson() const;
  bool isOutOfOrder() const { return status == "out_of_order"; }
  bool operator==(const RoomInfo&) const = default;
};

struct RoomPhoto {
  std::int64_t id = 0;
  std::string image = {};  // media path
  bool operator==(const RoomPhoto&) const = default;
};

#define TAVRIN_ROOM_TYPE_INFO_FIELDS(F, R) \
  F(R, std::optional<std::int64_t>, id, std::nullopt, "id", hf::optWhole) \
  F(R, std::string, name, {}, "name", hf::text) \
  F(R, std::string, code, {}, "code", hf::text) \
  F(R, std::optional<std::string>, photo, std::nullopt, "photo", field_read::strictOptText) \
  F(R, std::vector<RoomPhoto>, gallery, {}) \
  F(R, std::string, description, {}, "description", hf::text) \
  F(R, double, baseRate, 0, "base_rate", hf::number) \
  F(R, std::int64_t, maxAdults, 2, "max_adults", hf::whole(2)) \
  F(R, std::int64_t, maxChildren, 0, "max_children", hf::whole()) \
  F(R, std::vector<std::string>, amenities, {}) \
  F(R, bool, isActive, true, "is_active", hf::onUnlessFalse) \
  F(R, std::int64_t, rooms, 0, "rooms", hf::whole())
struct RoomTypeInfo {
  TAVRIN_ROOM_TYPE_INFO_FIELDS(TAVRIN_RECORD_MEMBER, RoomTypeInfo)

  static RoomTypeInfo fromJson(const nlohmann::json& json);
  // {name, code, description, base_rate ("45000.00"), max_adults, max_children, amenities, is_active}.
  nlohmann::ordered_json toJson() const;
  bool operator==(const RoomTypeInfo&) const = default;
};

#define TAVRIN_RATE_PLAN_INFO_FIELDS(F, R) \
  F(R, std::optional<std::int64_t>, id, std::nullopt, "id", hf::optWhole, Put::never) /* not in the body */ \
  F(R, std::string, name, {}, "name", hf::text) \
  F(R, std::string, code, {}, "code", hf::text) \
  F(R, std::string, mealPlan, "room_only", "meal_plan", hf::textOr("room_only")) \
  F(R, std::string, description, {}, "description", hf::text) \
  F(R, bool, isDefault, false, "is_default", hf::offUnlessTrue) \
  F(R, bool, isActive, true, "is_active", hf::onUnlessFalse)
struct RatePlanInfo {
  TAVRIN_RATE_PLAN_INFO_FIELDS(TAVRIN_RECORD_MEMBER, RatePlanInfo)
  // Room type id → price, in the order the room types first appeared.
  std::vector<std::pair<std::int64_t, double>> prices = {};

  static RatePlanInfo fromJson(const nlohmann::json& json);
  // {name, code, meal_plan, description, is_default, is_active, prices: [{room_type, price ("12.50")}]}.
  nlohmann::ordered_json toJson() const;
  std::optional<double> priceFor(std::int64_t roomType) const;
  bool operator==(const RatePlanInfo&) const = default;
};

#define TAVRIN_ROOM_RATE_FIELDS(F, R) \
  F(R, std::string, name, {}, "name", hf::text) \
  F(R, double, price, 0, "price", hf::number) \
  F(R, std::int64_t, ratePlanId, 0, "rate_plan", ratePlanOf)
struct RoomRate {
  TAVRIN_ROOM_RATE_FIELDS(TAVRIN_RECORD_MEMBER, RoomRate)
  bool operator==(const RoomRate&) const = default;
};

#define TAVRIN_ROOM_TYPE_AVAILABILITY_FIELDS(F, R) \
  F(R, std::int64_t, roomType, 0, "room_type", hf::whole()) \
  F(R, std::string, name, {}, "name", hf::text) \
  F(R, std::int64_t, available, 0, "available", hf::whole()) \
  F(R, double, baseRate, 0, "base_rate", hf::number) \
  F(R, std::vector<RoomRate>, rates, {}, "rates", hf::recordsOf<RoomRate>(kRoomRateFields))
struct RoomTypeAvailability {
  TAVRIN_ROOM_TYPE_AVAILABILITY_FIELDS(TAVRIN_RECORD_MEMBER, RoomTypeAvailability)

  static RoomTypeAvailability fromJson(const nlohmann::json& json);
  bool operator==(const RoomTypeAvailability&) const = default;
};

#define TAVRIN_FOLIO_SUMMARY_FIELDS(F, R) \
  F(R, double, charges, 0, "charges", hf::number) \
  F(R, double, payments, 0, "payments", hf::number) \
  F(R, double, balance, 0, "balance", hf::number) \
  F(R, double, dueAtCheckOut, 0, "due_at_check_out", hf::number)
struct FolioSummary {
  TAVRIN_FOLIO_SUMMARY_FIELDS(TAVRIN_RECORD_MEMBER, FolioSummary)

  static FolioSummary fromJson(const nlohmann::json& json);
  bool operator==(const FolioSummary&) const = default;
};

#define TAVRIN_FOLIO_LINE_INFO_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", hf::whole()) \
  F(R, std::string, kind, {}, "kind", hf::text) \
  F(R, std::string, description, {}, "description", hf::text) \
  F(R, Date, serviceDate, {}, "service_date", hf::day) \
  F(R, double, quantity, 0, "quantity", hf::number) \
  F(R, double, unitPrice, 0, "unit_price", hf::number) \
  F(R, double, amount, 0, "amount", hf::number) \
  F(R, std::optional<std::int64_t>, orderId, std::nullopt, "order_id", hf::optWhole) \
  F(R, std::string, outlet, {}, "outlet", hf::text) \
  F(R, std::string, reference, {}, "reference", hf::text) \
  F(R, std::string, postedByName, {}, "posted_by_name", hf::text) \
  F(R, bool, isVoid, false, "is_void", hf::offUnlessTrue) \
  F(R, std::string, voidReason, {}, "void_reason", hf::text)
struct FolioLineInfo {
  TAVRIN_FOLIO_LINE_INFO_FIELDS(TAVRIN_RECORD_MEMBER, FolioLineInfo)

  static FolioLineInfo fromJson(const nlohmann::json& json);
  bool isOutlet() const { return kind == "outlet"; }
  // A payment or a discount; a refund is not a credit.
  bool isCredit() const { return kind == "payment" || kind == "discount"; }
  bool operator==(const FolioLineInfo&) const = default;
};

#define TAVRIN_STAY_INFO_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", hf::whole()) \
  F(R, std::string, number, {}, "number", hf::text) \
  F(R, std::string, status, {}, "status", hf::text) \
  F(R, std::string, statusDisplay, {}, "status_display", hf::text) \
  F(R, std::string, source, {}, "source", hf::text) \
  F(R, std::string, guestName, {}, "guest_name", hf::text) \
  F(R, std::string, guestPhone, {}, "guest_phone", hf::text) \
  F(R, std::string, guestEmail, {}, "guest_email", hf::text) \
  F(R, std::string, nationality, {}, "nationality", hf::text) \
  F(R, std::string, idType, {}, "id_type", hf::text) \
  F(R, std::string, idNumber, {}, "id_number", hf::text) \
  F(R, std::string, companyName, {}, "company_name", hf::text) \
  F(R, std::optional<std::int64_t>, customerId, std::nullopt, "customer_id", hf::optWhole) \
  F(R, std::int64_t, roomType, 0, "room_type", hf::whole()) \
  F(R, std::string, roomTypeName, {}, "room_type_name", hf::text) \
  F(R, std::optional<std::int64_t>, room, std::nullopt, "room", hf::optWhole) \
  F(R, std::optional<std::string>, roomNumber, std::nullopt, "room_number", hf::optText) \
  F(R, std::optional<std::int64_t>, ratePlan, std::nullopt, "rate_plan", hf::optWhole) \
  F(R, std::optional<std::string>, ratePlanName, std::nullopt, "rate_plan_name", hf::optText) \
  F(R, double, nightlyRate, 0, "nightly_rate", hf::number) \
  F(R, std::string, mealPlan, {}, "meal_plan", hf::text) \
  F(R, std::int64_t, adults, 1, "adults", hf::whole(1)) \
  F(R, std::int64_t, children, 0, "children", hf::whole()) \
  F(R, Date, arrivalDate, {}, "arrival_date", hf::day) \
  F(R, Date, departureDate, {}, "departure_date", hf::day) \
  F(R, std::int64_t, nights, 0, "nights", hf::whole()) \
  F(R, std::string, specialRequests, {}, "special_requests", hf::text) \
  F(R, std::string, notes, {}, "notes", hf::text) \
  F(R, bool, allowCharges, true, "allow_charges", hf::onUnlessFalse) \
  F(R, double, creditLimit, 0, "credit_limit", hf::number) \
  F(R, std::string, cancelReason, {}, "cancel_reason", hf::text) \
  F(R, FolioSummary, folio, {}, "folio", hf::record<FolioSummary>) \
  F(R, std::vector<FolioLineInfo>, lines, {}, "lines", hf::records<FolioLineInfo>)
struct StayInfo {
  TAVRIN_STAY_INFO_FIELDS(TAVRIN_RECORD_MEMBER, StayInfo)

  static StayInfo fromJson(const nlohmann::json& json);
  bool isInHouse() const { return status == "checked_in"; }
  bool isBooking() const { return status == "tentative" || status == "confirmed"; }
  bool isClosed() const { return status == "checked_out" || status == "cancelled" || status == "no_show"; }
  // A booking whose arrival day is today or already past.
  bool arrivesToday() const;
  // In house, with the departure day today or already past.
  bool leavesToday() const;
  std::string sourceLabel() const { return hotelLabelOf(staySourceLabels(), source); }
  std::string mealPlanLabel() const { return hotelLabelOf(mealPlanLabels(), mealPlan); }
  // "2 adults, 1 child"; "1 adult"; "0 adults".
  std::string guests() const;
  bool operator==(const StayInfo&) const = default;
};

#define TAVRIN_NIGHT_AUDIT_INFO_FIELDS(F, R) \
  F(R, Date, auditDate, {}, "audit_date", hf::day) \
  F(R, std::int64_t, roomsAvailable, 0, "rooms_available", hf::whole()) \
  F(R, std::int64_t, roomsOccupied, 0, "rooms_occupied", hf::whole()) \
  F(R, double, roomRevenue, 0, "room_revenue", hf::number) \
  F(R, std::int64_t, noShows, 0, "no_shows", hf::whole()) \
  F(R, double, occupancy, 0, "occupancy", hf::number) \
  F(R, double, adr, 0, "adr", hf::number) \
  F(R, double, revpar, 0, "revpar", hf::number)
struct NightAuditInfo {
  TAVRIN_NIGHT_AUDIT_INFO_FIELDS(TAVRIN_RECORD_MEMBER, NightAuditInfo)

  static NightAuditInfo fromJson(const nlohmann::json& json);
  bool operator==(const NightAuditInfo&) const = default;
};

#define TAVRIN_FORECAST_DAY_FIELDS(F, R) \
  F(R, Date, date, {}, "date", hf::day) \
  F(R, std::int64_t, booked, 0, "booked", hf::whole()) \
  F(R, std::int64_t, rooms, 0, "rooms", hf::whole())
struct ForecastDay {
  TAVRIN_FORECAST_DAY_FIELDS(TAVRIN_RECORD_MEMBER, ForecastDay)
  bool operator==(const ForecastDay&) const = default;
};

#define TAVRIN_HOSPITALITY_OVERVIEW_FIELDS(F, R) \
  F(R, std::int64_t, roomsTotal, 0, "rooms_total", hf::whole()) \
  F(R, std::int64_t, roomsSellable, 0, "rooms_sellable", hf::whole()) \
  F(R, std::int64_t, roomsOccupied, 0, "rooms_occupied", hf::whole()) \
  F(R, std::int64_t, roomsDirty, 0, "rooms_dirty", hf::whole()) \
  F(R, std::int64_t, roomsOutOfOrder, 0, "rooms_out_of_order", hf::whole()) \
  F(R, double, occupancy, 0, "occupancy", hf::number) \
  F(R, std::int64_t, arrivalsExpected, 0, "arrivals_expected", hf::whole()) \
  F(R, std::int64_t, arrivalsCheckedIn, 0, "arrivals_checked_in", hf::whole()) \
  F(R, std::int64_t, departuresExpected, 0, "departures_expected", hf::whole()) \
  F(R, std::int64_t, departuresCheckedOut, 0, "departures_checked_out", hf::whole()) \
  F(R, std::int64_t, inHouseGuests, 0, "in_house_guests", hf::whole()) \
  F(R, std::int64_t, breakfastCovers, 0, "breakfast_covers", hf::whole()) \
  F(R, double, guestLedger, 0, "guest_ledger", hf::number) \
  F(R, std::optional<Date>, lastAuditDate, std::nullopt, "last_audit_date", hf::optDay) \
  F(R, bool, auditDue, false, "audit_due", hf::offUnlessTrue) \
  F(R, std::vector<NightAuditInfo>, recentAudits, {}, "recent_audits", hf::records<NightAuditInfo>) \
  F(R, std::vector<ForecastDay>, forecast, {}, "forecast", hf::recordsOf<ForecastDay>(kForecastDayFields))
struct HospitalityOverview {
  TAVRIN_HOSPITALITY_OVERVIEW_FIELDS(TAVRIN_RECORD_MEMBER, HospitalityOverview)

  static HospitalityOverview fromJson(const nlohmann::json& json);
  bool operator==(const HospitalityOverview&) const = default;
};

#define TAVRIN_CALENDAR_ROOM_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", hf::whole()) \
  F(R, std::string, number, {}, "number", hf::text) \
  F(R, std::int64_t, roomType, 0, "room_type", hf::whole()) \
  F(R, std::string, roomTypeName, {}, "room_type_name", hf::text) \
  F(R, std::string, status, {}, "status", hf::text)
struct CalendarRoom {
  TAVRIN_CALENDAR_ROOM_FIELDS(TAVRIN_RECORD_MEMBER, CalendarRoom)
  bool operator==(const CalendarRoom&) const = default;
};

#define TAVRIN_CALENDAR_STAY_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", hf::whole()) \
  F(R, std::string, number, {}, "number", hf::text) \
  F(R, std::string, guestName, {}, "guest_name", hf::text) \
  F(R, std::string, status, {}, "status", hf::text) \
  F(R, std::optional<std::int64_t>, room, std::nullopt, "room", hf::optWhole) \
  F(R, std::int64_t, roomType, 0, "room_type", hf::whole()) \
  F(R, Date, arrivalDate, {}, "arrival_date", hf::day) \
  F(R, Date, departureDate, {}, "departure_date", hf::day)
struct CalendarStay {
  TAVRIN_CALENDAR_STAY_FIELDS(TAVRIN_RECORD_MEMBER, CalendarStay)
  bool operator==(const CalendarStay&) const = default;
};

#define TAVRIN_RESERVATION_CALENDAR_FIELDS(F, R) \
  F(R, Date, start, {}, "start", hf::day) \
  F(R, std::int64_t, days, 14, "days", hf::whole(14)) \
  F(R, std::vector<CalendarRoom>, rooms, {}, "rooms", hf::recordsOf<CalendarRoom>(kCalendarRoomFields)) \
  F(R, std::vector<CalendarStay>, stays, {}, "stays", hf::recordsOf<CalendarStay>(kCalendarStayFields))
struct ReservationCalendar {
  TAVRIN_RESERVATION_CALENDAR_FIELDS(TAVRIN_RECORD_MEMBER, ReservationCalendar)

  static ReservationCalendar fromJson(const nlohmann::json& json);
  bool operator==(const ReservationCalendar&) const = default;
};

#define TAVRIN_PROPERTY_SETTINGS_FIELDS(F, R) \
  F(R, std::string, checkInTime, {}, "check_in_time", hotelClockText) /* "14:00" */ \
  F(R, std::string, checkOutTime, {}, "check_out_time", hotelClockText) \
  F(R, double, roomTaxPercent, 0, "room_tax_percent", hf::number) \
  F(R, std::string, roomTaxLabel, {}, "room_tax_label", hf::text) \
  F(R, double, defaultCreditLimit, 0, "default_credit_limit", hf::number) \
  F(R, bool, requireGuestId, true, "require_guest_id", hf::onUnlessFalse)
struct PropertySettings {
  TAVRIN_PROPERTY_SETTINGS_FIELDS(TAVRIN_RECORD_MEMBER, PropertySettings)

  static PropertySettings fromJson(const nlohmann::json& json);
  bool operator==(const PropertySettings&) const = default;
};

// An in-house stay a restaurant or bar bill may be charged to.
#define TAVRIN_CHARGEABLE_GUEST_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", hf::whole()) /* the stay */ \
  F(R, std::string, guestName, {}, "guest_name", hf::text) \
  F(R, std::string, roomNumber, {}, "room_number", hf::text) \
  F(R, Date, departureDate, {}, "departure_date", hf::day) \
  F(R, double, balance, 0, "balance", hf::number) \
  F(R, std::optional<double>, available, std::nullopt, "available", hf::optNumber) /* none: no limit given */
struct ChargeableGuest {
  TAVRIN_CHARGEABLE_GUEST_FIELDS(TAVRIN_RECORD_MEMBER, ChargeableGuest)

  static ChargeableGuest fromJson(const nlohmann::json& json);
  bool operator==(const ChargeableGuest&) const = default;
};
