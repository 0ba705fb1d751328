#pragma once
// The rules of the hotel configuration that need no screen: what the property form sends, how the room
// types, rate plans, function rooms and packages read in their lists, and what their dialogs answer for
// the texts typed in them.
//
// A form's check answers the record to save, or the first refusal with the key of the field it belongs to,
// so the dialog can show it under that field. A typed amount that does not read is refused rather than
// taken as 0: nothing is saved as "no limit" or "free" because of a typo.
//
//   const auto checked = venueFromForm(form);
//   if (!checked.value) show(checked.field, checked.error);

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/json.hpp"
#include "data/models/hospitality/events.hpp"
#include "data/models/hospitality/hospitality.hpp"

template <typename T>
struct HotelSetupCheck {
  std::optional<T> value = {};
  std::string field = {};  // the refused field's key
  std::string error = {};
};

// Cut at every ",", each piece trimmed, empty pieces dropped, in their order.
std::vector<std::string> hotelCommaList(std::string_view text);
// Empty for 0, else with two decimals.
std::string hotelAmountField(double value);
// A money text, read under the business's separators; none when it does not read (an empty text too).
std::optional<double> hotelMoneyOf(std::string_view text);
// How an amount is typed, in the business's separators: "Typed as 1,500.50 or 1500.50." (or "1 500,50"
// where it writes decimals with a comma).
std::string hotelAmountHint();
// A 24-hour time "HH:MM".
bool hotelClockTime(std::string_view text);

// ---- the property ----

struct PropertyForm {
  std::string checkIn = {};
  std::string checkOut = {};
  std::string levy = {};         // "," is a decimal point here
  std::string label = {};
  std::string creditLimit = {};  // "," is a thousands separator here
  bool requireGuestId = true;
};

// The levy: empty is 0; "," read as "."; none unless a finite number from 0 to 100.
std::optional<double> propertyLevyOf(std::string_view text);
// The settings body, or the refusal of the times, the levy or the credit limit (empty: no limit).
HotelSetupCheck<nlohmann::json> propertySettingsBody(const PropertyForm& form);

// ---- room types ----

// "MK 1,200.00 a night · sleeps 2 + 1 children · 3 rooms · Wi-Fi, TV".
std::string roomTypeSubtitle(const RoomTypeInfo& type);

struct RoomTypeForm {
  std::optional<std::int64_t> id = {};
  std::string name = {};
  std::string code = {};
  std::string rate = {};
  std::string description = {};
  std::string amenities = {};
  std::int64_t adults = 2;
  std::int64_t children = 0;
};
// None unless the trimmed name is not empty and the rate reads as an amount of 0 or more. The type is
// always active, its code in capitals.
std::optional<RoomTypeInfo> roomTypeFromForm(const RoomTypeForm& form);

// ---- rate plans ----

// The name, with "  (default)" after the default plan's.
std::string ratePlanTitle(const RatePlanInfo& plan);
// The meals, then each room type's code and its price under the plan (its own rate when the plan has none).
std::string ratePlanSubtitle(const RatePlanInfo& plan, const std::vector<RoomTypeInfo>& types);

struct RatePlanPriceText {
  std::int64_t roomType = 0;
  std::string text = {};
};
struct RatePlanForm {
  std::optional<std::int64_t> id = {};
  std::string name = {};
  std::string code = {};
  std::string meal = "room_only";
  bool isDefault = false;
  std::vector<RatePlanPriceText> prices = {};  // in room type order
};
// The plan to save: an empty price gives no entry (the type sells at its own rate); a price that does not
// read, or is below 0, is refused under its field "rate-plan-price-<room type>".
HotelSetupCheck<RatePlanInfo> ratePlanFromForm(const RatePlanForm& form);

// ---- function rooms and packages ----

// "Theatre 120 · Banquet 80 · day MK 150K".
std::string venueSubtitle(const VenueInfo& venue);
// "Full day · MK 25.00 a person · Lunch".
std::string packageSubtitle(const EventPackageInfo& package);

struct VenueForm {
  std::optional<std::int64_t> id = {};
  std::string name = {};
  std::vector<std::string> seats = {};  // one per layout, in the layout order
  std::string fullDay = {};
  std::string halfDay = {};
  std::string hourly = {};
  std::string features = {};
  std::string turnaround = {};
};
// A name and at least one layout of 1 seat or more: what the dialog's "Save" needs.
bool venueFormComplete(const VenueForm& form);
// The room to save; seats, rates and the turnaround that do not read as what they are are refused under
// their fields ("venue-seats-<layout>", "venue-full", "venue-half", "venue-hour", "venue-turnaround").
HotelSetupCheck<VenueInfo> venueFromForm(const VenueForm& form);

struct PackageForm {
  std::optional<std::int64_t> id = {};
  std::string name = {};
  std::string session = "full_day";
  std::string price = {};
  std::string includes = {};
};
// The package to save, or the refusal under "package-name" or "package-price".
HotelSetupCheck<EventPackageInfo> packageFromForm(const PackageForm& form);
