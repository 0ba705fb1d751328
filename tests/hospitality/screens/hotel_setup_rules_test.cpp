// The hotel configuration's rules: the property body or its refusal for the texts typed (levy, credit limit,
// times), the comma lists, the room type, rate plan, function room and package answers of their dialogs,
// and how room types, plans and rooms read in their lists.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "screens/verticals/hospitality/setup/hotel_setup_rules.hpp"
#include "support/typed_amounts.hpp"

namespace {

using json = nlohmann::json;
using Texts = std::vector<std::string>;

// A form that is accepted as it stands, so a test can spoil one field and know that this field
// caused the refusal. Its blank label is sent as "Tourism levy".
PropertyForm aProperty() {
  return {.checkIn = "14:00", .checkOut = "10:00", .levy = "", .label = "", .creditLimit = "", .requireGuestId = true};
}

TEST(HotelPropertyBody, LevyCreditLimitAndTimesAreSentOrRefused) {
  struct Case {
    std::string checkIn, levy, credit;
    std::string sentLevy, sentCredit;  // empty: refused
    std::string refusedField;
  };
  // Blank amounts are sent as "0.00", and amounts go out as text with two decimals, so "1,500"
  // becomes "1500.00". The levy's upper limit is included: 100 passes and 100.01 does not. "nan"
  // is listed because common number parsers accept it, and it would slip past plain range checks.
  // Times need two digits for the hour and stay below 24:00, so "9:30" is refused.
  const std::vector<Case> cases{
      {"14:00", "", "", "0.00", "0.00", ""},
      {"14:00", "7.5", "1,500", "7.50", "1500.00", ""},
      {"14:00", " 100 ", "", "100.00", "0.00", ""},
      {"14:00", "100.01", "", "", "", "property-levy"},
      {"14:00", "-1", "", "", "", "property-levy"},
      {"14:00", "abc", "", "", "", "property-levy"},
      {"14:00", "nan", "", "", "", "property-levy"},
      {"14:00", "5", "abc", "", "", "property-credit-limit"},
      {"14:00", "5", "-10", "", "", "property-credit-limit"},
      {"2pm", "5", "", "", "", "property-check-in"},
      {"24:00", "5", "", "", "", "property-check-in"},
      {"9:30", "5", "", "", "", "property-check-in"},
  };
  for (const Case& c : cases) {
    PropertyForm form = aProperty();
    form.checkIn = c.checkIn;
    form.levy = c.levy;
    form.creditLimit = c.credit;
    const auto checked = propertySettingsBody(form);
    SCOPED_TRACE(c.checkIn + " / " + c.levy + " / " + c.credit);
    if (c.refusedField.empty()) {
      ASSERT_TRUE(checked.value) << checked.error;
      // Compares the whole body, so a missing or additional key fails as well as a wrong value.
      EXPECT_EQ(*checked.value, (json{{"check_in_time", c.checkIn}, {"check_out_time", "10:00"}, {"room_tax_percent", c.sentLevy},
                                      {"room_tax_label", "Tourism levy"}, {"default_credit_limit", c.sentCredit},
                                      {"require_guest_id", true}}));
    } else {
      EXPECT_FALSE(checked.value);
      EXPECT_EQ(checked.field, c.refusedField);
    }
  }
  PropertyForm levy = aProperty();
  levy.levy = "100.01";
  EXPECT_EQ(propertySettingsBody(levy).error, "Enter a room levy between 0 and 100%.");
  PropertyForm labelled = aProperty();
  // A label that was typed replaces the default and loses its outer spaces. The guest ID choice is
  // turned off here to show that false is sent too, as the other cases leave it on.
  labelled.label = "  City tax ";
  labelled.requireGuestId = false;
  const auto sent = propertySettingsBody(labelled).value.value();
  EXPECT_EQ(sent["room_tax_label"], "City tax");
  EXPECT_EQ(sent["require_guest_id"], false);
}

// Amounts read under the business's separators, and an amount put in a field for editing reads back as itself.
TEST(HotelAmounts, TypedAmountsReadUnderTheBusinessSeparators) {
  using namespace typed_amounts;
  for (const Convention convention : kConventions) {
    const ScopedConvention scoped(convention);
    // c.under() gives the number the text stands for in this convention, or nothing when the text
    // must be refused there. The same text can therefore be accepted in one pass of the outer loop
    // and refused in another.
    for (const Case& c : decimalCases()) {
      EXPECT_EQ(hotelMoneyOf(c.text), c.under(convention)) << c.text << " under " << nameOf(convention);
      PropertyForm form = aProperty();
      form.levy = c.text;
      form.creditLimit = c.text;
      // The text goes into both the levy and the credit limit, and the levy's limit of 100
      // decides. A text that reads as 1500 is a good amount for hotelMoneyOf, yet the body is
      // refused.
      const bool read = c.under(convention) && *c.under(convention) <= 100;
      EXPECT_EQ(propertySettingsBody(form).value.has_value(), read) << c.text << " under " << nameOf(convention);
    }
    // The field's text is written and read under the same convention. If the two sides used
    // different separators, opening a record and saving it unchanged could alter its amount.
    EXPECT_EQ(hotelMoneyOf(hotelAmountField(1234.5)), 1234.5) << nameOf(convention);
    for (const Case& c : wholeCases()) {
      // Only the first layout gets seats, so front() below is the count just typed. The turnaround
      // is filled in because a blank one is refused and would hide the result for the seats.
      const auto venue = venueFromForm({.name = "Hall", .seats = {c.text}, .turnaround = "60"});
      ASSERT_EQ(venue.value.has_value(), c.under(convention).has_value()) << c.text << " under " << nameOf(convention);
      if (venue.value) {
        EXPECT_EQ(venue.value->capacities.front().second, *c.under(convention)) << c.text;
      }
    }
  }
}

TEST(HotelCommaList, PiecesAreTrimmedAndEmptyOnesDropped) {
  // Only the outer spaces of a piece go: "PA system" keeps the one inside. A text of nothing but
  // commas gives an empty list, not a list of empty names.
  const std::vector<std::pair<std::string, Texts>> cases{
      {" Wi-Fi , ,TV,", {"Wi-Fi", "TV"}}, {",,", {}}, {"", {}}, {"Projector", {"Projector"}},
      {"PA system,  Air conditioning ", {"PA system", "Air conditioning"}}};
  for (const auto& [text, pieces] : cases) EXPECT_EQ(hotelCommaList(text), pieces) << text;
}

TEST(HotelRoomTypeForm, RateCodeAndAmenitiesAsSent) {
  // Each text needs some tidying: " dlx" must lose its space and become "DLX", "1,250.5" must be
  // sent as "1250.50", and the doubled comma must not add an empty amenity.
  const auto type = roomTypeFromForm({.id = 4, .name = " Deluxe ", .code = " dlx", .rate = "1,250.5", .description = " Sea view ",
                                      .amenities = "Wi-Fi,, TV ,", .adults = 3, .children = 1});
  ASSERT_TRUE(type);
  const json body = type->toJson();
  EXPECT_EQ(body["name"], "Deluxe");
  EXPECT_EQ(body["code"], "DLX");
  EXPECT_EQ(body["base_rate"], "1250.50");
  EXPECT_EQ(body["description"], "Sea view");
  EXPECT_EQ(body["amenities"], json::array({"Wi-Fi", "TV"}));
  EXPECT_EQ(body["max_adults"], 3);
  EXPECT_EQ(body["max_children"], 1);
  EXPECT_EQ(body["is_active"], true);
  // The rate may be 0; it must read and not be below 0; the name must not be blank.
  EXPECT_TRUE(roomTypeFromForm({.name = "Standard", .rate = "0"}));
  // A blank rate is refused, although a typed 0 is accepted, so a room type can't become free of
  // charge by leaving the field empty.
  for (const char* rate : {"", "abc", "-1"}) EXPECT_FALSE(roomTypeFromForm({.name = "Standard", .rate = rate})) << rate;
  EXPECT_FALSE(roomTypeFromForm({.name = "  ", .rate = "10"}));
}

TEST(HotelSetupLists, CardsReadTheirRecords) {
  // The expected texts below hold formatted amounts, so the formatter is set up first and the test
  // does not lean on what an earlier one left behind.
  PriceFormatter::configure();
  RoomTypeInfo family{.id = 2, .name = "Family", .code = "FAM", .baseRate = 1200, .maxAdults = 2, .maxChildren = 1,
                      .amenities = {"Wi-Fi", "TV"}, .rooms = 1};
  EXPECT_EQ(roomTypeSubtitle(family), "MK 1,200.00 a night · sleeps 2 + 1 child · 1 room · Wi-Fi, TV");
  // The counterpart of the family room: with no children and no amenities those parts are left out
  // whole, without a stray separator, while a count of 0 rooms is still written.
  RoomTypeInfo single{.id = 3, .name = "Single", .code = "SGL", .baseRate = 500, .maxAdults = 1, .maxChildren = 0, .rooms = 0};
  EXPECT_EQ(roomTypeSubtitle(single), "MK 500.00 a night · sleeps 1 · 0 rooms");

  RatePlanInfo plan{.id = 5, .name = "Bed & breakfast", .mealPlan = "bed_breakfast", .isDefault = true, .prices = {{3, 650}}};
  EXPECT_EQ(ratePlanTitle(plan), "Bed & breakfast  (default)");
  // The plan prices only room type 3. The single room shows the plan's 650 instead of its own 500,
  // while the family room has no price in the plan and falls back to its base rate of 1200,
  // shortened to "1.2K".
  EXPECT_EQ(ratePlanSubtitle(plan, {family, single}), "Bed & breakfast · FAM MK 1.2K · SGL MK 650");
  // A meal plan without a known label is shown by its code, and with no room types given no price
  // follows.
  EXPECT_EQ(ratePlanSubtitle(RatePlanInfo{.mealPlan = "all_inclusive"}, {}), "all_inclusive");

  VenueInfo hall{.id = 3, .name = "Hall", .capacities = {{"theatre", 120}, {"banquet", 80}}, .fullDayRate = 150000};
  EXPECT_EQ(venueSubtitle(hall), "Theatre 120 · Banquet 80 · day MK 150.0K");
  EXPECT_EQ(packageSubtitle({.name = "Day", .session = "half_day", .pricePerPerson = 25, .includes = "Lunch"}),
            "Half day · MK 25.00 a person · Lunch");
}

TEST(HotelRatePlanForm, PricesFollowTheRoomTypesAndUnreadableOnesAreRefused) {
  // Prices are pairs of room type id and typed text. The blank one for type 3 is left out of the
  // body rather than sent as 0, so only types 2 and 4 appear.
  RatePlanForm form{.id = 5, .name = " Corporate ", .code = "corp", .meal = "half_board", .isDefault = true,
                    .prices = {{2, "1,200"}, {3, " "}, {4, "90"}}};
  const auto plan = ratePlanFromForm(form);
  ASSERT_TRUE(plan.value) << plan.error;
  const json body = plan.value->toJson();
  EXPECT_EQ(body["name"], "Corporate");
  EXPECT_EQ(body["code"], "CORP");
  EXPECT_EQ(body["meal_plan"], "half_board");
  EXPECT_EQ(body["is_default"], true);
  EXPECT_EQ(body["is_active"], true);
  EXPECT_EQ(body["prices"], json::parse(R"([{"room_type": 2, "price": "1200.00"}, {"room_type": 4, "price": "90.00"}])"));

  // Index 1 is the entry for room type 3. The refusal names the field by that id and not by the
  // position, so the message lands under the right input.
  form.prices[1].text = "abc";
  const auto refused = ratePlanFromForm(form);
  EXPECT_FALSE(refused.value);
  EXPECT_EQ(refused.field, "rate-plan-price-3");
  form.prices[1].text = "-5";
  EXPECT_EQ(ratePlanFromForm(form).field, "rate-plan-price-3");
}

// A venue that is accepted as it stands. Seats go by position: the tests show theatre at 0,
// classroom at 1, boardroom at 2 and banquet at 4, so a changed order would put the counts under
// other layouts.
VenueForm aVenue() {
  return {.name = " Shire Hall ", .seats = {"120", "", "", "", "80", ""}, .fullDay = "150,000", .halfDay = "", .hourly = "",
          .features = "Projector, ,PA system,", .turnaround = "60"};
}

TEST(HotelVenueForm, SeatsRatesAndTurnaroundMakeTheBodyOrARefusal) {
  const auto venue = venueFromForm(aVenue());
  ASSERT_TRUE(venue.value) << venue.error;
  const json body = venue.value->toJson();
  EXPECT_EQ(body["name"], "Shire Hall");
  EXPECT_EQ(body["capacity_theatre"], 120);
  // A blank seat count is sent as 0, and so is a blank rate below, as "0.00".
  EXPECT_EQ(body["capacity_classroom"], 0);
  EXPECT_EQ(body["capacity_banquet"], 80);
  EXPECT_EQ(body["full_day_rate"], "150000.00");
  EXPECT_EQ(body["half_day_rate"], "0.00");
  EXPECT_EQ(body["features"], json::array({"Projector", "PA system"}));
  EXPECT_EQ(body["turnaround_minutes"], 60);
  EXPECT_EQ(body["is_active"], true);

  struct Case {
    int seat;  // the layout changed, -1 for none
    std::string seats, full, turnaround, refusedField;
  };
  // Each row spoils one input and expects the refusal under that input. A blank turnaround is
  // refused, unlike a blank rate.
  const std::vector<Case> cases{
      {1, "abc", "150000", "60", "venue-seats-classroom"},
      {2, "-4", "150000", "60", "venue-seats-boardroom"},
      {-1, "", "abc", "60", "venue-full"},
      {-1, "", "150000", "", "venue-turnaround"},
      {-1, "", "150000", "ninety", "venue-turnaround"},
  };
  for (const Case& c : cases) {
    VenueForm form = aVenue();
    // The check keeps -1 out of the cast, where it would become a huge index.
    if (c.seat >= 0) form.seats[static_cast<std::size_t>(c.seat)] = c.seats;
    form.fullDay = c.full;
    form.turnaround = c.turnaround;
    const auto checked = venueFromForm(form);
    EXPECT_FALSE(checked.value) << c.refusedField;
    EXPECT_EQ(checked.field, c.refusedField);
  }
  // "0" is a seat count that reads: the layout is not offered.
  VenueForm zero = aVenue();
  zero.seats = {"0", "", "12", "", "", ""};
  EXPECT_EQ(venueFromForm(zero).value->capacities, (std::vector<std::pair<std::string, std::int64_t>>{{"boardroom", 12}}));
  // Save needs a name and a layout of 1 seat or more.
  EXPECT_TRUE(venueFormComplete(aVenue()));
  // Neither "0" nor an unreadable text makes a usable layout. The name is still filled in, so the
  // seats alone make the form incomplete.
  zero.seats = {"0", "abc", "", "", "", ""};
  EXPECT_FALSE(venueFormComplete(zero));
  VenueForm unnamed = aVenue();
  unnamed.name = " ";
  EXPECT_FALSE(venueFormComplete(unnamed));
}

TEST(HotelPackageForm, NameAndPriceAreCheckedUnderTheirFields) {
  const auto package = packageFromForm({.name = " Full-day conference ", .session = "half_day", .price = "1,500", .includes = " Lunch "});
  ASSERT_TRUE(package.value);
  EXPECT_EQ(json(package.value->toJson()),
            json::parse(R"({"name": "Full-day conference", "session": "half_day", "price_per_person": "1500.00", "includes": "Lunch",
                            "is_active": true})"));
  EXPECT_TRUE(packageFromForm({.name = "Free", .price = "0"}).value);
  // The name is good here, so the price alone causes the refusal; the line after turns this round,
  // with a good price and a blank name.
  for (const char* price : {"", "abc", "-1"}) EXPECT_EQ(packageFromForm({.name = "Day", .price = price}).field, "package-price") << price;
  EXPECT_EQ(packageFromForm({.name = " ", .price = "10"}).field, "package-name");
}

}  // namespace
