// The front desk's and booking form's rules without a screen: the row's button by status, right and day;
// the search by name, phone, booking, company and exact room; the row's amount; the hub's views; the
// booking body a form makes, and what it refuses.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "core/utils/date_time.hpp"
#include "screens/verticals/hospitality/screens/booking_form_screen.hpp"
#include "screens/verticals/hospitality/screens/front_desk_screen.hpp"
#include "screens/verticals/hospitality/screens/hospitality_screen.hpp"

namespace {

using json = nlohmann::json;

// Dates are counted from hotelToday(), so a case such as "arriving tomorrow" holds on whatever day
// the tests run. Going through sys_days makes the sum a real calendar step: one day after 31 March
// is 1 April.
Date fromToday(int days) { return Date(std::chrono::sys_days(hotelToday()) + std::chrono::days(days)); }

// Arrival and departure are offsets from today, negative for the past: stayOf("checked_in", -2, 0)
// came two days ago and leaves today. Fields not set here keep the defaults of StayInfo.
StayInfo stayOf(const std::string& status, int arrival, int departure) {
  StayInfo stay;
  stay.id = 1;
  stay.status = status;
  stay.arrivalDate = fromToday(arrival);
  stay.departureDate = fromToday(departure);
  return stay;
}

// The right is a gate ahead of the rest: the same stay that gives checkIn or checkOutToday gives
// none when mayChange is false.
TEST(FrontDeskRules, TheRowButtonFollowsStatusRightAndDay) {
  struct Case {
    const char* what;
    StayInfo stay;
    bool mayChange;
    StayRowButton expected;
  };
  // The day limits show in the offsets. An arrival at 0 or -2 may check in and one at 1 may not; a
  // departure at 0 or -1 gives checkOutToday and one at 2 gives checkOutLater. A late arrival or
  // an overdue departure therefore keeps its button.
  const Case cases[] = {
      {"arriving today", stayOf("confirmed", 0, 2), true, StayRowButton::checkIn},
      {"arrival passed", stayOf("confirmed", -2, 1), true, StayRowButton::checkIn},
      {"tentative today", stayOf("tentative", 0, 1), true, StayRowButton::checkIn},
      {"arrival passed, no right", stayOf("confirmed", -2, 1), false, StayRowButton::none},
      {"arriving tomorrow", stayOf("confirmed", 1, 3), true, StayRowButton::none},
      {"in house, leaving in two days", stayOf("checked_in", -1, 2), true, StayRowButton::checkOutLater},
      {"in house, leaving today", stayOf("checked_in", -2, 0), true, StayRowButton::checkOutToday},
      {"in house, departure passed", stayOf("checked_in", -3, -1), true, StayRowButton::checkOutToday},
      {"in house, no right", stayOf("checked_in", -2, 0), false, StayRowButton::none},
      {"checked out", stayOf("checked_out", -3, 0), true, StayRowButton::none},
      {"cancelled today", stayOf("cancelled", 0, 1), true, StayRowButton::none},
  };
  // The case's text is printed on a failure, since the expected enum value alone would not tell
  // which row broke.
  for (const auto& c : cases) EXPECT_EQ(stayRowButton(c.stay, c.mayChange), c.expected) << c.what;
}

// A room number must match whole, while the other fields match on a part. Typing 12 finds room 12
// but not room 112, although "112" contains it; neither the phone nor the booking number of these
// stays contains "12", so only the room can decide.
TEST(FrontDeskRules, TheSearchMatchesRoomsExactlyAndTheRestContained) {
  StayInfo twelve;
  twelve.guestName = "Ada Banda";
  twelve.roomNumber = "12";
  twelve.number = "BK-0007";
  twelve.guestPhone = "+265 99 100";
  // Copied from the first stay, so the two differ in nothing but the room number.
  StayInfo hundredTwelve = twelve;
  hundredTwelve.roomNumber = "112";
  StayInfo company;
  company.guestName = "John Phiri";
  company.companyName = "Lake Tours";
  company.number = "BK-0008";
  StayInfo noRoom;
  noRoom.guestName = "Mary Zulu";
  noRoom.number = "BK-9";
  struct Case {
    const char* typed;
    const StayInfo* stay;
    bool matches;
  };
  const Case cases[] = {
      {"12", &twelve, true},        {"12", &hundredTwelve, false}, {"112", &hundredTwelve, true},
      {"  ADA ", &twelve, true},    {"banda", &hundredTwelve, true}, {"bk-0007", &twelve, true},
      {"+265 99", &twelve, true},   {"lake", &company, true},        {"TOURS", &company, true},
      {"ada", &company, false},     {"13", &twelve, false},          {"zulu", &noRoom, true},
  };
  // The typed text goes through frontDeskQuery before it is matched, as the screen's search must
  // do too: "  ADA " finds Ada Banda only if outer spaces and letter case are dropped.
  for (const auto& c : cases) {
    EXPECT_EQ(frontDeskMatches(*c.stay, frontDeskQuery(c.typed)), c.matches) << "'" << c.typed << "' on " << c.stay->guestName;
  }
  // Room 112 stands first, so a filter that let it through for "12" would show up in both the size
  // and the first result. An empty query keeps the whole list.
  const std::vector<StayInfo> stays{hundredTwelve, twelve, company};
  EXPECT_EQ(frontDeskFilter(stays, "").size(), 3u);
  const auto found = frontDeskFilter(stays, frontDeskQuery("12"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->roomNumber, "12");
}

TEST(FrontDeskRules, TheRowAmountIsDueForGuestsInHouseAndShownFromHalfACent) {
  // The amount is read from the balance for a booking that is not in house. 0.004 lies under half
  // a cent and counts as nothing to show, while -50 is kept with its sign.
  StayInfo booking = stayOf("confirmed", 0, 1);
  booking.folio.balance = 0.004;
  EXPECT_FALSE(stayRowAmount(booking));
  booking.folio.balance = -50;
  EXPECT_EQ(stayRowAmount(booking), -50);
  // For a guest in house the amount comes from dueAtCheckOut instead: the balance is 0 here, yet
  // 800 is shown.
  StayInfo inHouse = stayOf("checked_in", -1, 1);
  inHouse.folio.balance = 0;
  inHouse.folio.dueAtCheckOut = 800;
  EXPECT_EQ(stayRowAmount(inHouse), 800);
}

// A view counts only for a section that knows it. Section 1 falls back to arrivals when the view
// is missing or unknown, section 4 falls back to week, and section 3 takes no view, so "in_house"
// is dropped there. A section number out of range, such as 9, becomes 0.
TEST(FrontDeskRules, TheHubHandsEachPageItsView) {
  EXPECT_EQ(HospitalityScreen::sectionView(1, std::nullopt), "arrivals");
  EXPECT_EQ(HospitalityScreen::sectionView(1, "in_house"), "in_house");
  EXPECT_EQ(HospitalityScreen::sectionView(1, "lobby"), "arrivals");
  EXPECT_EQ(HospitalityScreen::sectionView(4, std::nullopt), "week");
  EXPECT_EQ(HospitalityScreen::sectionView(4, "upcoming"), "upcoming");
  EXPECT_EQ(HospitalityScreen::sectionView(3, "in_house"), std::nullopt);
  EXPECT_EQ(HospitalityScreen::shownSection(9), 0);
}

// The draft the form tests start from, valid as it stands. The spaces around the name and the
// separator in the rate give bookingBody something to tidy: the body carries "Ada Banda" and
// "1250.50".
BookingDraft walkIn() {
  BookingDraft draft;
  draft.arrival = Date{std::chrono::year{2026}, std::chrono::month{3}, std::chrono::day{28}};
  draft.departure = Date{std::chrono::year{2026}, std::chrono::month{4}, std::chrono::day{1}};
  draft.roomType = 2;
  draft.room = 11;
  draft.ratePlan = 4;
  draft.name = "  Ada Banda ";
  draft.rate = "1,250.5";
  return draft;
}

TEST(BookingFormRules, TheBodyCarriesTheFormAsTheServerReadsIt) {
  const BookingBody made = bookingBody(walkIn());
  ASSERT_EQ(made.error, "");
  // The whole object is compared, so an extra key fails as surely as a missing one. Money travels
  // as text with two decimals, empty text fields as "", and a customer that is not linked as null.
  const json expected{{"arrival_date", "2026-03-28"}, {"departure_date", "2026-04-01"}, {"room_type", 2}, {"room", 11},
                      {"rate_plan", 4}, {"nightly_rate", "1250.50"}, {"adults", 1}, {"children", 0},
                      {"guest_name", "Ada Banda"}, {"guest_phone", ""}, {"guest_email", ""}, {"nationality", ""},
                      {"id_type", ""}, {"id_number", ""}, {"company_name", ""}, {"customer_id", nullptr},
                      {"source", "walk_in"}, {"special_requests", ""}, {"notes", ""}, {"allow_charges", true},
                      {"credit_limit", "0.00"}, {"status", "confirmed"}};
  EXPECT_EQ(made.body, expected);
}

TEST(BookingFormRules, FormStatesMakeTheirBodies) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, as the lambdas in the table capture nothing.
    void (*change)(BookingDraft&);
    json expected;  // the keys that differ from the walk-in's; null: the key is left out
  };
  const Case cases[] = {
      {"an ID type goes only with a number", [](BookingDraft& d) { d.idType = "passport"; }, {{"id_type", ""}}},
      {"with a number", [](BookingDraft& d) { d.idType = "passport"; d.idNumber = " P123 "; },
       {{"id_type", "passport"}, {"id_number", "P123"}}},
      {"a limit with separators", [](BookingDraft& d) { d.limit = "2,000"; }, {{"credit_limit", "2000.00"}}},
      {"no charges, an empty limit", [](BookingDraft& d) { d.allowCharges = false; },
       {{"allow_charges", false}, {"credit_limit", "0.00"}}},
      {"a linked customer, no room", [](BookingDraft& d) { d.customer = 31; d.room.reset(); d.ratePlan.reset(); },
       {{"customer_id", 31}, {"room", nullptr}, {"rate_plan", nullptr}}},
      {"in house", [](BookingDraft& d) { d.inHouse = true; },
       {{"arrival_date", "-"}, {"room_type", "-"}, {"room", "-"}, {"status", "-"}}},
  };
  // The walk-in's own body is the base, so a case lists only the keys its change touches; the base
  // values themselves are pinned by the test before.
  const json base = bookingBody(walkIn()).body;
  for (const auto& c : cases) {
    // Each case changes a fresh draft, so no change carries over into the next one.
    BookingDraft draft = walkIn();
    c.change(draft);
    const BookingBody made = bookingBody(draft);
    ASSERT_EQ(made.error, "") << c.what;
    json expected = base;
    for (const auto& [key, value] : c.expected.items()) {
      // The text "-" marks a key that must be absent from the body, as the dates, room and status
      // are for a guest in house. A null is an ordinary expected value here: a booking with no
      // room sends room as null.
      if (value == "-") {
        expected.erase(key);
      } else {
        expected[key] = value;
      }
    }
    EXPECT_EQ(made.body, expected) << c.what;
  }
}

// Each case spoils one field of a valid draft, so the message can come only from that field. A
// name made of spaces counts as empty, and an empty rate is refused like one that does not read.
TEST(BookingFormRules, ASaveIsRefusedWithTheReason) {
  struct Case {
    void (*change)(BookingDraft&);
    const char* error;
  };
  const Case cases[] = {
      {[](BookingDraft& d) { d.name = "   "; }, "Enter the guest's name."},
      {[](BookingDraft& d) { d.roomType.reset(); }, "Choose a room type."},
      {[](BookingDraft& d) { d.rate = "12a"; }, "Type the rate a night as a number."},
      {[](BookingDraft& d) { d.rate = ""; }, "Type the rate a night as a number."},
      {[](BookingDraft& d) { d.limit = "lots"; }, "Type the charge limit as a number."},
  };
  for (const auto& c : cases) {
    BookingDraft draft = walkIn();
    c.change(draft);
    EXPECT_EQ(bookingBody(draft).error, c.error);
  }
  // A limit that does not read while charges are off is not sent: the stay takes none.
  BookingDraft off = walkIn();
  off.allowCharges = false;
  off.limit = "lots";
  EXPECT_EQ(bookingBody(off).body["credit_limit"], "0.00");
}

TEST(BookingFormRules, NightsAreCalendarDaysAndRatesComeFromThePlan) {
  using namespace std::chrono;
  // In 2026 European clocks change on 29 March and 25 October, inside these two spans. In such a
  // zone the first span lasts 95 hours, and dividing that by 24 would give 3 nights instead of 4,
  // so nights must be counted from dates.
  EXPECT_EQ(bookingNights(Date{year{2026}, March, day{28}}, Date{year{2026}, April, day{1}}), 4);
  EXPECT_EQ(bookingNights(Date{year{2026}, October, day{24}}, Date{year{2026}, October, day{26}}), 2);
  const std::vector<RoomTypeAvailability> types{
      {.roomType = 2, .name = "Deluxe", .available = 1, .baseRate = 800, .rates = {{.name = "B&B", .price = 950, .ratePlanId = 4}}}};
  // Plan 4 has its own price of 950. A plan the type does not list, or no plan, falls back to the
  // base rate of 800, and an unknown room type gives no rate at all rather than zero.
  EXPECT_EQ(bookingRateOf(types, 2, 4), 950);
  EXPECT_EQ(bookingRateOf(types, 2, 5), 800);
  EXPECT_EQ(bookingRateOf(types, 2, std::nullopt), 800);
  EXPECT_EQ(bookingRateOf(types, 3, 4), std::nullopt);
}

}  // namespace
