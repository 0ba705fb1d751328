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

struct RoomOccupant {
  std::int64_t stay = 0;
  std::string guestName = {};
  Date departureDate = {};
  bool operator==(const RoomOccupant&) const = default;
};

struct RoomNextArrival {
  std::int64_t stay = 0;
  std::string guestName = {};
  Date arrivalDate = {};
  bool operator==(const RoomNextArrival&) const = default;
};

struct RoomInfo {
  std::optional<std::int64_t> id = std::nullopt;  // none for a room not yet saved
  std::string number = {};
  std::int64_t roomType = 0;
  std::string roomTypeName = {};
  std::string floor = {};
  std::string status = "clean";
  std::string notes = {};
  bool isActive = true;
  std::optional<RoomOccupant> occupant = std::nullopt;
  std::optional<RoomNextArrival> nextArrival = std::nullopt;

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

struct RoomTypeInfo {
  std::optional<std::int64_t> id = std::nullopt;
  std::string name = {};
  std::string code = {};
  std::optional<std::string> photo = std::nullopt;
  std::vector<RoomPhoto> gallery = {};
  std::string description = {};
  double baseRate = 0;
  std::int64_t maxAdults = 2;
  std::int64_t maxChildren = 0;
  std::vector<std::string> amenities = {};
  bool isActive = true;
  std::int64_t rooms = 0;

  static RoomTypeInfo fromJson(const nlohmann::json& json);
  // {name, code, description, base_rate ("45000.00"), max_adults, max_children, amenities, is_active}.
  nlohmann::ordered_json toJson() const;
  bool operator==(const RoomTypeInfo&) const = default;
};

struct RatePlanInfo {
  std::optional<std::int64_t> id = std::nullopt;
  std::string name = {};
  std::string code = {};
  std::string mealPlan = "room_only";
  std::string description = {};
  bool isDefault = false;
  bool isActive = true;
  // Room type id → price, in the order the room types first appeared.
  std::vector<std::pair<std::int64_t, double>> prices = {};

  static RatePlanInfo fromJson(const nlohmann::json& json);
  // {name, code, meal_plan, description, is_default, is_active, prices: [{room_type, price ("12.50")}]}.
  nlohmann::ordered_json toJson() const;
  std::optional<double> priceFor(std::int64_t roomType) const;
  bool operator==(const RatePlanInfo&) const = default;
};

struct RoomRate {
  std::string name = {};
  double price = 0;
  std::int64_t ratePlanId = 0;
  bool operator==(const RoomRate&) const = default;
};

struct RoomTypeAvailability {
  std::int64_t roomType = 0;
  std::string name = {};
  std::int64_t available = 0;
  double baseRate = 0;
  std::vector<RoomRate> rates = {};

  static RoomTypeAvailability fromJson(const nlohmann::json& json);
  bool operator==(const RoomTypeAvailability&) const = default;
};

struct FolioSummary {
  double charges = 0;
  double payments = 0;
  double balance = 0;
  double dueAtCheckOut = 0;

  static FolioSummary fromJson(const nlohmann::json& json);
  bool operator==(const FolioSummary&) const = default;
};

struct FolioLineInfo {
  std::int64_t id = 0;
  std::string kind = {};
  std::string description = {};
  Date serviceDate = {};
  double quantity = 0;
  double unitPrice = 0;
  double amount = 0;
  std::optional<std::int64_t> orderId = std::nullopt;
  std::string outlet = {};
  std::string reference = {};
  std::string postedByName = {};
  bool isVoid = false;
  std::string voidReason = {};

  static FolioLineInfo fromJson(const nlohmann::json& json);
  bool isOutlet() const { return kind == "outlet"; }
  // A payment or a discount; a refund is not a credit.
  bool isCredit() const { return kind == "payment" || kind == "discount"; }
  bool operator==(const FolioLineInfo&) const = default;
};

struct StayInfo {
  std::int64_t id = 0;
  std::string number = {};
  std::string status = {};
  std::string statusDisplay = {};
  std::string source = {};
  std::string guestName = {};
  std::string guestPhone = {};
  std::string guestEmail = {};
  std::string nationality = {};
  std::string idType = {};
  std::string idNumber = {};
  std::string companyName = {};
  std::optional<std::int64_t> customerId = std::nullopt;
  std::int64_t roomType = 0;
  std::string roomTypeName = {};
  std::optional<std::int64_t> room = std::nullopt;
  std::optional<std::string> roomNumber = std::nullopt;
  std::optional<std::int64_t> ratePlan = std::nullopt;
  std::optional<std::string> ratePlanName = std::nullopt;
  double nightlyRate = 0;
  std::string mealPlan = {};
  std::int64_t adults = 1;
  std::int64_t children = 0;
  Date arrivalDate = {};
  Date departureDate = {};
  std::int64_t nights = 0;
  std::string specialRequests = {};
  std::string notes = {};
  bool allowCharges = true;
  double creditLimit = 0;
  std::string cancelReason = {};
  FolioSummary folio = {};
  std::vector<FolioLineInfo> lines = {};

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

struct NightAuditInfo {
  Date auditDate = {};
  std::int64_t roomsAvailable = 0;
  std::int64_t roomsOccupied = 0;
  double roomRevenue = 0;
  std::int64_t noShows = 0;
  double occupancy = 0;
  double adr = 0;
  double revpar = 0;

  static NightAuditInfo fromJson(const nlohmann::json& json);
  bool operator==(const NightAuditInfo&) const = default;
};

struct ForecastDay {
  Date date = {};
  std::int64_t booked = 0;
  std::int64_t rooms = 0;
  bool operator==(const ForecastDay&) const = default;
};

struct HospitalityOverview {
  std::int64_t roomsTotal = 0;
  std::int64_t roomsSellable = 0;
  std::int64_t roomsOccupied = 0;
  std::int64_t roomsDirty = 0;
  std::int64_t roomsOutOfOrder = 0;
  double occupancy = 0;
  std::int64_t arrivalsExpected = 0;
  std::int64_t arrivalsCheckedIn = 0;
  std::int64_t departuresExpected = 0;
  std::int64_t departuresCheckedOut = 0;
  std::int64_t inHouseGuests = 0;
  std::int64_t breakfastCovers = 0;
  double guestLedger = 0;
  std::optional<Date> lastAuditDate = std::nullopt;
  bool auditDue = false;
  std::vector<NightAuditInfo> recentAudits = {};
  std::vector<ForecastDay> forecast = {};

  static HospitalityOverview fromJson(const nlohmann::json& json);
  bool operator==(const HospitalityOverview&) const = default;
};

struct CalendarRoom {
  std::int64_t id = 0;
  std::string number = {};
  std::int64_t roomType = 0;
  std::string roomTypeName = {};
  std::string status = {};
  bool operator==(const CalendarRoom&) const = default;
};

struct CalendarStay {
  std::int64_t id = 0;
  std::string number = {};
  std::string guestName = {};
  std::string status = {};
  std::optional<std::int64_t> room = std::nullopt;
  std::int64_t roomType = 0;
  Date arrivalDate = {};
  Date departureDate = {};
  bool operator==(const CalendarStay&) const = default;
};

struct ReservationCalendar {
  Date start = {};
  std::int64_t days = 14;
  std::vector<CalendarRoom> rooms = {};
  std::vector<CalendarStay> stays = {};

  static ReservationCalendar fromJson(const nlohmann::json& json);
  bool operator==(const ReservationCalendar&) const = default;
};

struct PropertySettings {
  std::string checkInTime = {};   // "14:00"
  std::string checkOutTime = {};
  double roomTaxPercent = 0;
  std::string roomTaxLabel = {};
  double defaultCreditLimit = 0;
  bool requireGuestId = true;

  static PropertySettings fromJson(const nlohmann::json& json);
  bool operator==(const PropertySettings&) const = default;
};

// An in-house stay a restaurant or bar bill may be charged to.
struct ChargeableGuest {
  std::int64_t id = 0;  // the stay
  std::string guestName = {};
  std::string roomNumber = {};
  Date departureDate = {};
  double balance = 0;
  std::optional<double> available = std::nullopt;  // none: no limit given

  static ChargeableGuest fromJson(const nlohmann::json& json);
  bool operator==(const ChargeableGuest&) const = default;
};
