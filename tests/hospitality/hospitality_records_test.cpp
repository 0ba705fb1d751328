// The hotel records from their JSON forms: the readers' edge cases in one table, the lists that make a read
// fail, the derived values of a stay, and the bodies the set-up writes send.

#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "core/utils/json_fields.hpp"
#include "data/models/hospitality/hospitality.hpp"
#include "support/local_zone.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono;

// One row of the edge-case table. The body is kept as text and parsed just before the check, so a
// check sees number types as JSON gives them, such as 2.0 as a float. The check is a std::function
// because some rows capture the test's date.
struct ReaderCase {
  const char* what;
  const char* body;
  std::function<void(const json&)> check;
};

TEST(HotelReaders, EdgeCasesTakeTheFieldsDefaults) {
  // The date is read once, and the rows that compare with it capture it by reference. It must
  // therefore outlive the table, which it does as a local of the same test.
  const Date today = hotelToday();
  const std::vector<ReaderCase> cases{
      {"a stay without dates arrives and leaves today", R"({"status": "confirmed"})",
       [&](const json& j) {
         const auto stay = StayInfo::fromJson(j);
         EXPECT_EQ(stay.arrivalDate, today);
         EXPECT_EQ(stay.departureDate, today);
         EXPECT_TRUE(stay.arrivesToday());
       }},
      {"an empty or missing room status reads clean", R"({"status": ""})",
       [](const json& j) {
         EXPECT_EQ(RoomInfo::fromJson(j).status, "clean");
         EXPECT_EQ(RoomInfo::fromJson(json::object()).status, "clean");
       }},
      {"a rate plan's empty meal plan is room only; a stay's stays empty", R"({"meal_plan": ""})",
       [](const json& j) {
         // The same empty text goes to two readers with different rules: the rate plan falls back
         // to room_only, while the stay keeps the empty text and so has an empty label.
         EXPECT_EQ(RatePlanInfo::fromJson(j).mealPlan, "room_only");
         EXPECT_EQ(StayInfo::fromJson(j).mealPlan, "");
         EXPECT_EQ(StayInfo::fromJson(j).mealPlanLabel(), "");
       }},
      {"is_active false as text stays on; is_default 1 stays off", R"({"is_active": "false", "is_default": 1})",
       [](const json& j) {
         // A flag changes only for a JSON boolean. The text "false" leaves isActive at its default
         // true, the number 1 leaves isDefault at its default false, and a real false is obeyed.
         EXPECT_TRUE(RoomInfo::fromJson(j).isActive);
         EXPECT_FALSE(RatePlanInfo::fromJson(j).isDefault);
         EXPECT_FALSE(RoomInfo::fromJson(json{{"is_active", false}}).isActive);
       }},
      {"whole numbers as text read", R"({"adults": "12", "days": "-3", "max_adults": "+4"})",
       [](const json& j) {
         // A leading sign is accepted in text, so "-3" reads as -3 and "+4" as 4. The reader does
         // no range check on days.
         EXPECT_EQ(StayInfo::fromJson(j).adults, 12);
         EXPECT_EQ(ReservationCalendar::fromJson(j).days, -3);
         EXPECT_EQ(RoomTypeInfo::fromJson(j).maxAdults, 4);
       }},
      {"2.0 and 12.5 are not whole numbers", R"({"adults": 2.0, "days": "12.5", "max_adults": "", "id": 7.0})",
       [](const json& j) {
         // The JSON parser stores 2.0 as a floating-point number, so it is not taken as a whole
         // number even though its value is one. The field then keeps its default: 1 adult, id 0,
         // 14 days, 2 adults at most, and no id for a room.
         EXPECT_EQ(StayInfo::fromJson(j).adults, 1);
         EXPECT_EQ(StayInfo::fromJson(j).id, 0);
         EXPECT_EQ(ReservationCalendar::fromJson(j).days, 14);
         EXPECT_EQ(RoomTypeInfo::fromJson(j).maxAdults, 2);
         EXPECT_EQ(RoomInfo::fromJson(j).id, std::nullopt);
       }},
      {"prices: text 3 then number 3 give one price; x is skipped",
       R"({"prices": [{"room_type": "3", "price": "10"}, {"room_type": 5, "price": 7}, {"room_type": 3, "price": "12.5"},
                      {"room_type": "x", "price": 1}, {"room_type": 2.0, "price": 1}, "junk"]})",
       [](const json& j) {
         // Traced: "3" gives 3 at 10, then 5 at 7, then the number 3 overwrites the first price
         // with 12.5. The rows with "x", 2.0 and "junk" have no usable room type and are dropped
         // without failing the read.
         EXPECT_EQ(RatePlanInfo::fromJson(j).prices,
                   (std::vector<std::pair<std::int64_t, double>>{{3, 12.5}, {5, 7}}));
       }},
      {"a gallery entry whose id is text is skipped",
       R"({"gallery": [{"id": "5", "image": "/m/a.jpg"}, {"id": 6, "image": "/m/b.jpg"}, {"id": 7, "image": 3}]})",
       [](const json& j) { EXPECT_EQ(RoomTypeInfo::fromJson(j).gallery, (std::vector<RoomPhoto>{{6, "/m/b.jpg"}})); }},
      {"check-in times keep hours and minutes", R"({"check_in_time": "9:00", "check_out_time": "14:30:59"})",
       [](const json& j) {
         // The hour is not padded to two digits, and the seconds are cut off, not rounded:
         // 14:30:59 becomes 14:30.
         EXPECT_EQ(PropertySettings::fromJson(j).checkInTime, "9:00");
         EXPECT_EQ(PropertySettings::fromJson(j).checkOutTime, "14:30");
         EXPECT_TRUE(PropertySettings::fromJson(j).requireGuestId);
       }},
      {"available missing is none, abc is 0", R"({"balance": "12.50"})",
       [](const json& j) {
         // A missing amount and an unreadable one are kept apart: no key gives no value, while
         // "abc" gives 0.0. Code that shows the amount can rely on that difference.
         EXPECT_EQ(ChargeableGuest::fromJson(j).available, std::nullopt);
         EXPECT_EQ(ChargeableGuest::fromJson(j).balance, 12.5);
         EXPECT_EQ(ChargeableGuest::fromJson(json{{"available", "abc"}}).available, 0.0);
       }},
      {"a folio that is a list is all zero", R"({"folio": [1, 2]})",
       [](const json& j) { EXPECT_EQ(StayInfo::fromJson(j).folio, FolioSummary{}); }},
      {"texts take numbers' text form; occupant only from an object",
       R"({"number": 12, "occupant": "Ana", "next_arrival": {"stay": "9", "guest_name": null, "arrival_date": "2026-04-02"}})",
       [](const json& j) {
         const auto room = RoomInfo::fromJson(j);
         EXPECT_EQ(room.number, "12");
         // An occupant given as plain text is treated as absent. The next arrival is an object, so
         // it is read, with the text "9" as stay 9 and the null guest name as empty text.
         EXPECT_EQ(room.occupant, std::nullopt);
         ASSERT_TRUE(room.nextArrival);
         EXPECT_EQ(*room.nextArrival, (RoomNextArrival{9, "", 2026y / April / 2}));
       }},
      {"an availability's rates: plan as whole number or text, anything else plan 0",
       R"({"room_type": "4", "name": "Double", "available": 2, "base_rate": "80",
           "rates": [{"name": "Bed and breakfast", "price": "95.5", "rate_plan": "3"},
                     {"name": "Flex", "price": 90, "rate_plan": 2.0}, "junk"]})",
       [](const json& j) {
         const auto availability = RoomTypeAvailability::fromJson(j);
         EXPECT_EQ(availability.roomType, 4);
         EXPECT_EQ(availability.name, "Double");
         EXPECT_EQ(availability.available, 2);
         EXPECT_EQ(availability.baseRate, 80);
         // A rate with an unusable plan is kept with plan 0, unlike a price row with an unusable
         // room type, which is dropped. The entry that is not an object is left out here too.
         EXPECT_EQ(availability.rates, (std::vector<RoomRate>{{"Bed and breakfast", 95.5, 3}, {"Flex", 90, 0}}));
       }},
      {"last audit: missing is none, unreadable is today", R"({"last_audit_date": "soon"})",
       [&](const json& j) {
         // Text that is not a date counts as today, but a missing key stays empty, so a hotel
         // without an audit is not shown as audited today.
         EXPECT_EQ(HospitalityOverview::fromJson(j).lastAuditDate, today);
         EXPECT_EQ(HospitalityOverview::fromJson(json::object()).lastAuditDate, std::nullopt);
       }},
  };
  // The trace adds the row's label to a failure message, since the checks of all rows run from
  // this one loop.
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.what);
    entry.check(json::parse(entry.body));
  }
}

TEST(HotelReaders, DatesAreTakenAsWrittenWithoutZoneConversion) {
  // In this notation a plus sign means west of UTC. The zone is held in a local so that it covers
  // both the read and the comparisons.
  const support::LocalZone zone("XST+10");  // ten hours west of UTC
  const auto stay = StayInfo::fromJson(json::parse(
      R"({"arrival_date": "2026-03-05T23:30:00Z", "departure_date": "2026-03-07T01:00:00+05:00"})"));
  EXPECT_EQ(stay.arrivalDate, 2026y / March / 5);
  // This date tells the two ways of reading apart. 01:00 on the 7th at +05:00 is 20:00 UTC on the
  // 6th, or 10:00 on the 6th in this zone, so a conversion would give the 6th.
  EXPECT_EQ(stay.departureDate, 2026y / March / 7);
}

TEST(HotelReaders, AListKeyHoldingAnythingElseFailsTheRead) {
  // Each pair is a body with one key of the wrong type and the reader that must refuse it. The
  // photo key is held to the same strictness although it holds a single text. The records are
  // discarded because only the throw matters.
  const std::vector<std::pair<const char*, std::function<void(const json&)>>> reads{
      {R"({"lines": "none"})", [](const json& j) { StayInfo::fromJson(j); }},
      {R"({"gallery": {}})", [](const json& j) { RoomTypeInfo::fromJson(j); }},
      {R"({"amenities": "wifi"})", [](const json& j) { RoomTypeInfo::fromJson(j); }},
      {R"({"photo": 3})", [](const json& j) { RoomTypeInfo::fromJson(j); }},
      {R"({"prices": 1})", [](const json& j) { RatePlanInfo::fromJson(j); }},
      {R"({"rates": true})", [](const json& j) { RoomTypeAvailability::fromJson(j); }},
      {R"({"recent_audits": {}})", [](const json& j) { HospitalityOverview::fromJson(j); }},
      {R"({"forecast": "x"})", [](const json& j) { HospitalityOverview::fromJson(j); }},
      {R"({"events_today": 2})", [](const json& j) { HospitalityOverview::fromJson(j); }},
      {R"({"rooms": 4})", [](const json& j) { ReservationCalendar::fromJson(j); }},
      {R"({"stays": "x"})", [](const json& j) { ReservationCalendar::fromJson(j); }},
  };
  for (const auto& [body, read] : reads) {
    EXPECT_THROW(read(json::parse(body)), JsonReadError) << body;
  }
  // null and a missing key are an empty list
  EXPECT_TRUE(StayInfo::fromJson(json{{"lines", nullptr}}).lines.empty());
  // The inner braces make a JSON array, not an object, because their elements are not pairs. The
  // number 4 in it becomes the text "4", and a null photo is accepted where the number 3 above was
  // not.
  EXPECT_EQ(RoomTypeInfo::fromJson(json{{"photo", nullptr}, {"amenities", {"wifi", 4}}}).amenities,
            (std::vector<std::string>{"wifi", "4"}));
}

TEST(StayRecord, DerivedValues) {
  const Date today = hotelToday();
  const auto dayText = [](Date date) { return formatIsoDate(date); };
  // Day arithmetic goes through sys_days because a calendar date has no operator for adding days.
  // It also carries over month ends: the day before 1 March 2026 is 28 February.
  const Date yesterday = sys_days(today) - days(1);
  const Date tomorrow = sys_days(today) + days(1);
  // Builds the stay through the reader, so the derived values are tested on dates that made the
  // trip through ISO text.
  const auto stay = [&](const char* status, Date arrival, Date departure) {
    return StayInfo::fromJson(
        json{{"status", status}, {"arrival_date", dayText(arrival)}, {"departure_date", dayText(departure)}});
  };
  EXPECT_TRUE(stay("tentative", yesterday, tomorrow).arrivesToday());  // an overdue arrival still counts
  EXPECT_FALSE(stay("confirmed", tomorrow, tomorrow).arrivesToday());
  // The status decides along with the date: a guest already checked in is no longer an arrival,
  // even on the arrival day itself.
  EXPECT_FALSE(stay("checked_in", today, today).arrivesToday());
  // A departure that is overdue still counts as leaving today, as long as the guest is in house. A
  // confirmed stay whose departure is today does not.
  EXPECT_TRUE(stay("checked_in", yesterday, yesterday).leavesToday());
  EXPECT_FALSE(stay("checked_in", yesterday, tomorrow).leavesToday());
  EXPECT_FALSE(stay("confirmed", yesterday, today).leavesToday());
  EXPECT_TRUE(stay("no_show", today, today).isClosed());
  // The status is compared exactly, so a capital letter is enough to make it a different status.
  EXPECT_FALSE(stay("Checked_in", today, today).isInHouse());

  // Children are left out at zero, but adults are written even then. The plural follows the
  // number, with zero taking the plural.
  const std::vector<std::tuple<int, int, const char*>> guests{
      {2, 1, "2 adults, 1 child"}, {1, 0, "1 adult"}, {2, 3, "2 adults, 3 children"}, {0, 0, "0 adults"}};
  for (const auto& [adults, children, text] : guests) {
    EXPECT_EQ(StayInfo::fromJson(json{{"adults", adults}, {"children", children}}).guests(), text);
  }
  EXPECT_EQ(StayInfo::fromJson(json{{"source", "walk_in"}}).sourceLabel(), "Walk-in");
  // A source without a label of its own is shown as it came, so a new server value still appears
  // on screen.
  EXPECT_EQ(StayInfo::fromJson(json{{"source", "fax"}}).sourceLabel(), "fax");
  EXPECT_EQ(StayInfo::fromJson(json{{"meal_plan", "bed_breakfast"}}).mealPlanLabel(), "Bed & breakfast");
  EXPECT_TRUE(FolioLineInfo::fromJson(json{{"kind", "discount"}}).isCredit());
  EXPECT_FALSE(FolioLineInfo::fromJson(json{{"kind", "refund"}}).isCredit());
}

TEST(HotelRecordBodies, RoomsTypesAndPlansWriteTheirKeysInOrder) {
  const RoomInfo room{.id = 4, .number = "101", .roomType = 2, .floor = "First", .status = "dirty", .notes = "x"};
  // The text is compared whole, so key order matters. A plain nlohmann::json sorts its keys and
  // would put floor first, so toJson must return a form that keeps insertion order. The id, status
  // and notes are not part of this body.
  EXPECT_EQ(room.toJson().dump(), R"({"number":"101","room_type":2,"floor":"First","is_active":true})");

  const RoomTypeInfo type{.id = 3, .name = "Deluxe", .code = "DLX", .photo = "/m/p.jpg", .description = "Sea view",
                          .baseRate = 1234.5, .maxAdults = 3, .maxChildren = 1, .amenities = {"wifi", "tv"},
                          .isActive = false, .rooms = 9};
  // The rate goes out as text with two decimals, 1234.5 as "1234.50". The id, the photo and the
  // room count are set above to show that they stay out of the body.
  EXPECT_EQ(type.toJson().dump(),
            R"({"name":"Deluxe","code":"DLX","description":"Sea view","base_rate":"1234.50","max_adults":3,)"
            R"("max_children":1,"amenities":["wifi","tv"],"is_active":false})");

  const RatePlanInfo plan{.name = "BB", .code = "BB1", .mealPlan = "bed_breakfast", .isDefault = true,
                          .prices = {{5, 45000}, {2, 12.5}}};
  // The prices keep the order of the vector, 5 before 2, and the empty description is still
  // written. The large price shows that no thousands separator or exponent gets into the text.
  EXPECT_EQ(plan.toJson().dump(),
            R"({"name":"BB","code":"BB1","meal_plan":"bed_breakfast","description":"","is_default":true,)"
            R"("is_active":true,"prices":[{"room_type":5,"price":"45000.00"},{"room_type":2,"price":"12.50"}]})");
  // What toJson writes reads back as the same plan.
  EXPECT_EQ(RatePlanInfo::fromJson(json::parse(plan.toJson().dump())).prices, plan.prices);
}

}  // namespace
