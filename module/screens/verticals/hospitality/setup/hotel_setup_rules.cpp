/*
 * Turns the texts typed in the setup forms into records to save, and saved records into the
 * one-line summaries of the lists. The checks work alike: trim the text, decide what an empty
 * field means, read the number, test its range, then fill the record. They return at the first
 * refusal, so a half-filled record is dropped and no later field is reported. Nothing is kept
 * between calls and nothing is sent from here.
 */
#include "screens/verticals/hospitality/setup/hotel_setup_rules.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/utils/money.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/utils/text_values.hpp"
#include "core/utils/typed_number.hpp"
#include "core/utils/whole_numbers.hpp"

std::vector<std::string> hotelCommaList(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // The bound is <= so that a text ending in a comma gets its last, empty pass. "Wi-Fi, TV," has
  // 10 characters: start goes 0, 6, 10, giving "Wi-Fi", "TV" and an empty piece that is dropped,
  // and 11 ends the loop.
  while (start <= text.size()) {
    // With no comma left, find answers npos. The min turns it into the text's length; without it,
    // comma + 1 would wrap to 0 and the loop would start over for ever.
    const std::size_t comma = std::min(text.find(',', start), text.size());
    std::string piece = trimText(text.substr(start, comma - start));
    if (!piece.empty()) pieces.push_back(std::move(piece));
    start = comma + 1;
  }
  return pieces;
}

// A stored 0 is shown as a blank field, and propertySettingsBody reads a blank levy or credit
// limit as 0 again, so opening and saving the form leaves a 0 unchanged.
std::string hotelAmountField(double value) { return value == 0 ? std::string() : typedNumberText(value, 2); }

std::optional<double> hotelMoneyOf(std::string_view text) { return readTypedNumber(text); }

std::string hotelAmountHint() {
  return "Typed as " + PriceFormatter::formatWithoutSymbol(1500.5, 2) + " or " + typedNumberText(1500.5, 2) + ".";
}

bool hotelClockTime(std::string_view text) {
  // Tested first, as the reads of text[0] to text[4] below rely on exactly five characters. "9:00"
  // is refused here: the leading zero is required.
  if (text.size() != 5 || text[2] != ':') return false;
  for (const std::size_t at : {0u, 1u, 3u, 4u}) {
    // The cast matters: isdigit is undefined for a negative char, which a byte of a non-ASCII
    // letter can be.
    if (!std::isdigit(static_cast<unsigned char>(text[at]))) return false;
  }
  // Both characters are known to be digits by now, so the subtraction gives 0 to 9. "23:59" gives
  // 23 and 59 and passes; "24:00" gives 24 and is refused.
  const int hours = (text[0] - '0') * 10 + (text[1] - '0');
  const int minutes = (text[3] - '0') * 10 + (text[4] - '0');
  return hours < 24 && minutes < 60;
}

// ---- the property ----

std::optional<double> propertyLevyOf(std::string_view text) {
  const std::string typed = trimText(text);
  // Answered before the number is read, so that a blank field means no levy while a text that does
  // not read still gives none.
  if (typed.empty()) return 0.0;
  const std::optional<double> levy = readTypedNumber(typed);
  // Both ends are allowed: 0 and 100 pass, 100.5 does not.
  if (!levy || *levy < 0 || *levy > 100) return std::nullopt;
  return levy;
}

HotelSetupCheck<nlohmann::json> propertySettingsBody(const PropertyForm& form) {
  const std::string checkIn = trimText(form.checkIn);
  const std::string checkOut = trimText(form.checkOut);
  if (!hotelClockTime(checkIn)) return {.field = "property-check-in", .error = "Enter the check-in time as HH:MM, e.g. 14:00."};
  if (!hotelClockTime(checkOut)) return {.field = "property-check-out", .error = "Enter the check-out time as HH:MM, e.g. 10:00."};
  const std::optional<double> levy = propertyLevyOf(form.levy);
  if (!levy) return {.field = "property-levy", .error = "Enter a room levy between 0 and 100%."};
  // The limit starts at 0 and is replaced only when something was typed. hotelMoneyOf answers none
  // for an empty text, so without this a blank field would be refused instead of meaning no limit.
  std::optional<double> limit = 0.0;
  if (!trimText(form.creditLimit).empty()) limit = hotelMoneyOf(form.creditLimit);
  if (!limit || *limit < 0) {
    return {.field = "property-credit-limit", .error = "Enter the most a guest may charge as an amount, or leave it empty for no limit."};
  }
  const std::string label = trimText(form.label);
  // The amounts go into the body as texts made by twoDecimalText, not as JSON numbers, and the
  // times as the trimmed texts that were checked above.
  nlohmann::json body{{"check_in_time", checkIn},
                      {"check_out_time", checkOut},
                      {"room_tax_percent", twoDecimalText(*levy)},
                      {"room_tax_label", label.empty() ? std::string("Tourism levy") : label},
                      {"default_credit_limit", twoDecimalText(*limit)},
                      {"require_guest_id", form.requireGuestId}};
  return {.value = std::move(body)};
}

// ---- room types ----

std::string roomTypeSubtitle(const RoomTypeInfo& type) {
  std::vector<std::string> parts{PriceFormatter::format(type.baseRate) + " a night"};
  std::string sleeps = "sleeps " + std::to_string(type.maxAdults);
  // Children are left out below 1, so a type for 2 adults reads just "sleeps 2".
  if (type.maxChildren >= 1) sleeps += " + " + countText(static_cast<double>(type.maxChildren), "child", "children");
  parts.push_back(std::move(sleeps));
  parts.push_back(std::to_string(type.rooms) + " room" + (type.rooms == 1 ? "" : "s"));
  std::string amenities;
  // The comma goes in front of an amenity only once there is text before it, so none leads or
  // trails.
  for (const std::string& amenity : type.amenities) amenities += (amenities.empty() ? "" : ", ") + amenity;
  parts.push_back(std::move(amenities));
  return joinNonEmpty(parts);
}

std::optional<RoomTypeInfo> roomTypeFromForm(const RoomTypeForm& form) {
  const std::string name = trimText(form.name);
  const std::optional<double> rate = hotelMoneyOf(form.rate);
  // A missing name and a bad rate give the same empty answer, so the caller cannot tell from it
  // which field to mark. A rate of 0 is accepted, a blank one is not.
  if (name.empty() || !rate || *rate < 0) return std::nullopt;
  // The photo, the gallery and the room count have no field in the form and are set to empty here,
  // even when the id is that of an existing type. Do not take the result for a full copy of the
  // stored type.
  return RoomTypeInfo{.id = form.id,
                      .name = name,
                      .code = upperAscii(trimText(form.code)),
                      .photo = std::nullopt,
                      .gallery = {},
                      .description = trimText(form.description),
                      .baseRate = *rate,
                      .maxAdults = form.adults,
                      .maxChildren = form.children,
                      .amenities = hotelCommaList(form.amenities),
                      .isActive = true,
                      .rooms = 0};
}

// ---- rate plans ----

std::string ratePlanTitle(const RatePlanInfo& plan) { return plan.isDefault ? plan.name + "  (default)" : plan.name; }

std::string ratePlanSubtitle(const RatePlanInfo& plan, const std::vector<RoomTypeInfo>& types) {
  std::vector<std::string> parts{hotelLabelOf(mealPlanLabels(), plan.mealPlan)};
  for (const RoomTypeInfo& type : types) {
    // A price set in the plan wins, even one of 0; value_or steps in only when there is no entry.
    // With a base rate of 1200 and a plan price of 900 the row shows 900. A type without an id
    // cannot be looked up and shows its base rate.
    const double price = type.id ? plan.priceFor(*type.id).value_or(type.baseRate) : type.baseRate;
    parts.push_back(type.code + " " + PriceFormatter::formatCompact(price));
  }
  return joinNonEmpty(parts);
}

HotelSetupCheck<RatePlanInfo> ratePlanFromForm(const RatePlanForm& form) {
  RatePlanInfo plan{.id = form.id,
                    .name = trimText(form.name),
                    .code = upperAscii(trimText(form.code)),
                    .mealPlan = form.meal.empty() ? std::string("room_only") : form.meal,
                    .description = {},
                    .isDefault = form.isDefault,
                    .isActive = true};
  for (const RatePlanPriceText& price : form.prices) {
    // Skipped before reading, since an empty text would not read and would be refused. Texts of ""
    // for type 3 and "900" for type 5 leave the single entry (5, 900).
    if (trimText(price.text).empty()) continue;
    const std::optional<double> value = hotelMoneyOf(price.text);
    if (!value || *value < 0) {
      return {.field = "rate-plan-price-" + std::to_string(price.roomType),
              .error = "Enter a price, or leave it empty to sell at the nightly rate."};
    }
    // A typed 0 does make an entry, so it sells at 0, unlike a blank field.
    plan.prices.emplace_back(price.roomType, *value);
  }
  return {.value = std::move(plan)};
}

// ---- function rooms and packages ----

std::string venueSubtitle(const VenueInfo& venue) {
  std::vector<std::string> parts;
  // Walks the known layouts rather than the venue's own list, so rows show them in the same order
  // whatever order the capacities are stored in.
  for (const HotelLabel& layout : eventLayoutLabels()) {
    const std::int64_t seats = venue.capacity(layout.value);
    if (seats >= 1) parts.push_back(std::string(layout.label) + " " + std::to_string(seats));
  }
  if (venue.fullDayRate > 0) parts.push_back("day " + PriceFormatter::formatCompact(venue.fullDayRate));
  if (venue.halfDayRate > 0) parts.push_back("half " + PriceFormatter::formatCompact(venue.halfDayRate));
  if (venue.hourlyRate > 0) parts.push_back("hour " + PriceFormatter::formatCompact(venue.hourlyRate));
  return joinNonEmpty(parts);
}

std::string packageSubtitle(const EventPackageInfo& package) {
  // Any session other than "half_day" reads as a full day.
  return joinNonEmpty({package.session == "half_day" ? "Half day" : "Full day",
                       PriceFormatter::format(package.pricePerPerson) + " a person", package.includes});
}

bool venueFormComplete(const VenueForm& form) {
  if (trimText(form.name).empty()) return false;
  // With no seat texts at all any_of is false. A text that does not read only fails to count: if
  // another layout has seats the form is complete, and venueFromForm then refuses the bad text
  // under its field.
  return std::any_of(form.seats.begin(), form.seats.end(), [](const std::string& text) {
    const std::optional<std::int64_t> seats = readTypedWholeNumber(text);
    return seats && *seats >= 1;
  });
}

HotelSetupCheck<VenueInfo> venueFromForm(const VenueForm& form) {
  VenueInfo venue{.id = form.id, .name = trimText(form.name)};
  // Seat text i belongs to layout i, so the dialog must build its fields in the order of
  // eventLayoutLabels. A list that is too short counts as blank for the remaining layouts.
  for (std::size_t i = 0; i < eventLayoutLabels().size(); ++i) {
    const std::string layout = eventLayoutLabels()[i].value;
    const std::string text = i < form.seats.size() ? trimText(form.seats[i]) : std::string();
    if (text.empty()) continue;
    const std::optional<std::int64_t> seats = readTypedWholeNumber(text);
    if (!seats || *seats < 0) return {.field = "venue-seats-" + layout, .error = "Enter the seats as a whole number, or leave it empty."};
    // A typed 0 is accepted but not stored, so every stored capacity is at least 1 and the
    // emptiness test at the end also catches a form of zeros.
    if (*seats >= 1) venue.capacities.emplace_back(layout, *seats);
  }
  // Ties a rate's text to the member it fills and to the key its refusal is shown under. The
  // pointers refer to form and to the local venue, so they are good only inside this function.
  struct RateField {
    const std::string* text;
    double* rate;
    const char* field;
  };
  for (const RateField& rate : {RateField{&form.fullDay, &venue.fullDayRate, "venue-full"},
                                RateField{&form.halfDay, &venue.halfDayRate, "venue-half"},
                                RateField{&form.hourly, &venue.hourlyRate, "venue-hour"}}) {
    // A blank rate leaves the member at the value VenueInfo starts with.
    if (trimText(*rate.text).empty()) continue;
    const std::optional<double> value = hotelMoneyOf(*rate.text);
    if (!value) return {.field = rate.field, .error = "Enter the rate as an amount, or leave it empty."};
    *rate.rate = *value;
  }
  // Unlike the seats and rates, the turnaround has no shortcut for a blank text: whatever was
  // typed goes to the reader. 0 minutes is accepted.
  const std::optional<std::int64_t> turnaround = readTypedWholeNumber(form.turnaround);
  if (!turnaround || *turnaround < 0) return {.field = "venue-turnaround", .error = "Enter the minutes as a whole number, e.g. 60."};
  venue.turnaroundMinutes = *turnaround;
  venue.features = hotelCommaList(form.features);
  venue.isActive = true;
  // Comes last, so a text that does not read is reported first, under its own field. This refusal
  // concerns no single layout and is always shown under the theatre one.
  if (venue.capacities.empty()) return {.field = "venue-seats-theatre", .error = "Enter the seats of at least one layout."};
  return {.value = std::move(venue)};
}

HotelSetupCheck<EventPackageInfo> packageFromForm(const PackageForm& form) {
  const std::string name = trimText(form.name);
  if (name.empty()) return {.field = "package-name", .error = "Enter a name for the package."};
  const std::optional<double> price = hotelMoneyOf(form.price);
  // A price of 0 passes, a blank one is refused.
  if (!price || *price < 0) return {.field = "package-price", .error = "Enter the price a person as an amount of 0 or more."};
  return {.value = EventPackageInfo{.id = form.id,
                                    .name = name,
                                    .session = form.session,
                                    .pricePerPerson = *price,
                                    .includes = trimText(form.includes),
                                    .isActive = true}};
}
