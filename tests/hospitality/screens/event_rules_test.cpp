// The event page's and forms' rules: what each status, start date, balance and organiser link offer in the
// menu and the action bar; the suggested deposit; the catering order; the item dialog's body from its
// fields; the event form's body or refusal; and the room tiles' lines.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "screens/verticals/hospitality/screens/event_form_screen.hpp"
#include "screens/verticals/hospitality/screens/event_item_dialog.hpp"
#include "screens/verticals/hospitality/screens/event_screen.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono;
using Labels = std::vector<std::string>;

// Checks the event rules by calling them directly on structs built by hand, with no server and no
// drawn screen. Small builders give a valid event, item or draft; a test changes the few fields it
// is about and compares the whole result, so an extra menu entry or body key fails as surely as a
// missing one. The day counted as today is fixed and handed to the offer rules, which keeps the
// results off the real clock. The price format is shared by the whole process, so the tests that
// read typed prices configure it first, and the one that changes its separators puts it back.
const Date kToday = 2025y / June / 10;

// Balance and due get the same figure, so a test that must tell them apart sets one again
// afterwards. A negative balance is money held for the organiser, a positive one is owed. The
// company is named on linked and unlinked events alike; only the customer id tells them apart. The
// start goes through sys_days because a calendar date has no day arithmetic: -1 gives 9 June.
EventInfo anEvent(const std::string& status, int startFromToday, double balance, bool linked) {
  EventInfo event;
  event.id = 5;
  event.title = "AGM";
  event.status = status;
  event.companyName = "Acme";
  event.startDate = Date(sys_days(kToday) + days(startFromToday));
  event.endDate = event.startDate;
  event.account.balance = balance;
  event.account.due = balance;
  if (linked) event.customerId = 44;
  return event;
}

TEST(EventOffer, StatusStartBalanceAndOrganiserDecideTheMenuAndTheBar) {
  struct Case {
    std::string status;
    int start;  // days from today
    double balance;
    bool linked;
    Labels menu;
    Labels bar;
    // Whether items may still be added or removed: true for the open statuses below, false once
    // completed or cancelled.
    bool items;
  };
  // Labels are compared as ordered lists, so moving an entry in the menu or bar fails here too.
  // The confirmed rows at 1 and 0 days differ only in the start, and the completed rows at 1200
  // only in the organiser link, so each pair isolates one condition.
  const std::vector<Case> cases{
      {"enquiry", 5, 0, false, {"Change details", "Hold the room", "Confirm", "Cancel the event"}, {"Deposit"}, true},
      {"provisional", 5, 0, false, {"Change details", "Confirm", "Cancel the event"}, {"Deposit"}, true},
      // Tomorrow: neither start nor complete; on the day both.
      {"confirmed", 1, 0, false, {"Change details", "Cancel the event"}, {"Deposit"}, true},
      {"confirmed", 0, 0, false, {"Change details", "Start the event", "Cancel the event"}, {"Deposit", "Complete"}, true},
      {"in_progress", -1, 0, false, {"Change details"}, {"Deposit", "Complete"}, true},
      // A deposit held on an open event offers its refund.
      {"confirmed", 3, -500, false, {"Change details", "Refund", "Cancel the event"}, {"Deposit"}, true},
      {"completed", -2, 1200, true, {}, {"Payment", "To Acme's account"}, false},
      {"completed", -2, 1200, false, {}, {"Payment", "Link the organiser to bill their account"}, false},
      // Within the tolerance a completed event is square.
      {"completed", -2, 0.004, true, {}, {}, false},
      {"completed", -2, -0.004, true, {}, {}, false},
      {"completed", -2, -20, true, {"Refund"}, {}, false},
      // Cancelled with money held: the refund in the menu, no action bar.
      {"cancelled", 4, -5000, true, {"Refund"}, {}, false},
  };
  for (const auto& c : cases) {
    const EventOffer offer = eventOffer(anEvent(c.status, c.start, c.balance, c.linked), kToday);
    // Names the failing row, since the loop carries on after a mismatch.
    const std::string what = c.status + " " + std::to_string(c.start) + " " + std::to_string(c.balance);
    EXPECT_EQ(offer.menu, c.menu) << what;
    EXPECT_EQ(offer.bar, c.bar) << what;
    EXPECT_EQ(offer.itemsEditable, c.items) << what;
  }
}

TEST(EventOffer, TheSuggestedPaymentIsHalfOfWhatIsDueOrTheWholeBalanceOnceCompleted) {
  // Half of what is due is rounded to a whole amount, with a half going up: 1001 gives 500.5 and
  // so 501, 3 gives 1.5 and so 2, and 999.98 gives 499.99 and so 500.
  const std::vector<std::pair<double, double>> halves{{1001, 501}, {1000, 500}, {3, 2}, {0, 0}, {999.98, 500}};
  for (const auto& [due, suggested] : halves) {
    EventInfo event = anEvent("confirmed", 3, due, false);
    EXPECT_DOUBLE_EQ(eventSuggestedPayment(event), suggested) << due;
  }
  EventInfo done = anEvent("completed", -1, 1234.5, true);
  // Due is moved away from the balance so that the answer shows which was read. 1234.5 also proves
  // that a completed event's figure is neither halved nor rounded.
  done.account.due = 99;
  EXPECT_DOUBLE_EQ(eventSuggestedPayment(done), 1234.5);
}

// The id is repeated in the description, so a row of text can be traced to its item after sorting
// and filtering.
EventItemInfo anItem(std::int64_t id, const std::string& kind, std::optional<ClockTime> at, std::optional<Date> day,
                     double quantity = 80) {
  return EventItemInfo{.id = id, .kind = kind, .description = "item " + std::to_string(id), .quantity = quantity,
                       .serveAt = at, .serveDate = day};
}

TEST(EventCatering, ItemsGoByDayThenTimeWithAnyTimeLastAndDaysOnlyForLongerEvents) {
  EventInfo event = anEvent("confirmed", 0, 0, false);
  event.startDate = 2025y / June / 10;
  event.endDate = 2025y / June / 11;
  // The day count is a field of its own, not worked out from the two dates. Serving days are shown
  // by this count.
  event.days = 2;
  // Listed out of serving order on purpose. Item 3 must drop out as it is not catering. Items 1
  // and 4 have no day and count as the start date, where 1, without a time, follows 4. Item 5
  // comes before item 2 on the second day.
  event.items = {anItem(1, "catering", std::nullopt, std::nullopt),
                 anItem(2, "catering", ClockTime{13, 0}, 2025y / June / 11, 2.5),
                 anItem(3, "equipment", ClockTime{8, 0}, std::nullopt),
                 anItem(4, "catering", ClockTime{10, 30}, std::nullopt),  // the start date
                 anItem(5, "catering", ClockTime{9, 0}, 2025y / June / 11)};
  const std::vector<EventCateringRow> twoDays{
      {"10:30", "80 x item 4"}, {"any time", "80 x item 1"}, {"11 Jun 09:00", "80 x item 5"}, {"11 Jun 13:00", "2.50 x item 2"}};
  EXPECT_EQ(eventCateringRows(event), twoDays);
  // Only the count changes; the dates still span two days. Row 2 is still item 5, now without its
  // "11 Jun", so the sort goes on using the day even when it is not shown.
  event.days = 1;
  EXPECT_EQ(eventCateringRows(event)[2].when, "09:00") << "a one-day event shows no serving days";
  EXPECT_EQ(eventCateringRows(event, false)[0].when, "10:30 AM");
}

TEST(EventSheet, WhenAndNumbersFollowTheDaysAndCounts) {
  EventInfo event = anEvent("confirmed", 0, 0, false);
  event.startDate = 2025y / June / 10;
  event.endDate = 2025y / June / 12;
  event.startTime = {9, 0};
  event.endTime = {17, 30};
  event.days = 3;
  event.expectedAttendees = 80;
  EXPECT_EQ(eventWhenText(event), "Tue 10 Jun - Thu 12 Jun, 09:00 - 17:30 daily");
  EXPECT_EQ(eventNumbersText(event), "80 expected");
  // With a count of one, the end date and the word "daily" go, although the end date is still 12
  // June.
  event.days = 1;
  EXPECT_EQ(eventWhenText(event, false), "Tue 10 Jun, 9:00 AM - 5:30 PM");
  event.guaranteedAttendees = 70;
  // A recorded zero is written as "0 came", whereas a count never set is left out, as the first
  // numbers text shows.
  event.actualAttendees = 0;
  EXPECT_EQ(eventNumbersText(event), "80 expected \u00b7 70 guaranteed \u00b7 0 came");
}

TEST(EventItemDialog, TheBodyFollowsTheFieldsAndRefusesUnreadableNumbers) {
  PriceFormatter::configure();
  EventInfo event = anEvent("confirmed", 3, 0, false);
  event.expectedAttendees = 80;
  // Three days after the fixed today, 2025-06-13: a new item is served on the event's first day
  // until another is chosen.
  const std::string start = formatIsoDate(event.startDate);

  // Passing no item means a new one, whose quantity starts at the expected attendees.
  const EventItemDraft fresh = eventItemDraft(event, std::nullopt);
  EXPECT_EQ(fresh.kind, "catering");
  EXPECT_EQ(fresh.quantity, "80");
  EXPECT_EQ(eventItemBody(fresh).body,
            json({{"kind", "catering"}, {"description", ""}, {"product", nullptr}, {"quantity", "80"}, {"unit_price", ""},
                  {"serve_at", nullptr}, {"serve_date", start}}));

  EventItemDraft dish = fresh;
  dish.product = 9;
  dish.description = "  Lunch buffet ";
  // The thousands comma is dropped and the price filled to two decimals, giving "1250.50".
  dish.price = "1,250.5";
  dish.quantity = " ";
  dish.serveAt = ClockTime{12, 5};
  const json lunch = eventItemBody(dish).body;
  EXPECT_EQ(lunch["product"], 9);
  EXPECT_EQ(lunch["description"], "Lunch buffet");
  EXPECT_EQ(lunch["unit_price"], "1250.50");
  EXPECT_EQ(lunch["quantity"], "1") << "an emptied quantity is one";
  EXPECT_EQ(lunch["serve_at"], "12:05");

  dish.kind = "extra";  // the dish's name stays; product, time and day go
  const json extra = eventItemBody(dish).body;
  EXPECT_EQ(extra["product"], nullptr);
  EXPECT_EQ(extra["serve_at"], nullptr);
  EXPECT_EQ(extra["serve_date"], nullptr);
  EXPECT_EQ(extra["description"], "Lunch buffet");

  // Each row holds the quantity, the price, and which of the two must carry an error. Zero is
  // refused as a quantity, and "12,5" as a price although "1,250.5" is taken: the comma is not
  // simply removed, which would make it 125.
  const std::vector<std::tuple<std::string, std::string, bool, bool>> refused{
      {"abc", "", true, false}, {"0", "", true, false}, {"-2", "", true, false},
      {"2", "12,5", false, true}, {"2", "ten", false, true}, {"2.5", "-1", false, true}};
  for (const auto& [quantity, price, badQuantity, badPrice] : refused) {
    EventItemDraft typed = fresh;
    typed.quantity = quantity;
    typed.price = price;
    const EventItemBody made = eventItemBody(typed);
    EXPECT_FALSE(made.ok()) << quantity << " / " << price;
    EXPECT_EQ(!made.quantityError.empty(), badQuantity) << quantity;
    EXPECT_EQ(!made.priceError.empty(), badPrice) << price;
    // A refused draft yields a null body, so there is nothing half filled to send.
    EXPECT_TRUE(made.body.is_null());
  }
}

TEST(EventItemDialog, AnExistingItemStartsFromItsValuesAndKeepsAStoredDay) {
  PriceFormatter::configure();
  EventInfo event = anEvent("confirmed", 3, 0, false);
  // Far outside the event's own dates, so it survives only if the draft keeps the stored day as it
  // is.
  const Date gone = 2020y / January / 1;
  EventItemInfo item = anItem(3, "package", std::nullopt, std::nullopt, 2.5);
  item.unitPrice = 40;
  EventItemDraft draft = eventItemDraft(event, item);
  EXPECT_EQ(draft.quantity, "2.50");
  EXPECT_EQ(draft.price, "40.00");
  EXPECT_EQ(eventItemBody(draft).body["kind"], "package") << "a package item keeps its kind";
  // A whole quantity is written without decimals, 3 as "3", while 2.5 above becomes "2.50".
  EXPECT_EQ(eventItemDraft(event, anItem(4, "extra", std::nullopt, std::nullopt, 3)).quantity, "3");
  EventItemDraft stored = eventItemDraft(event, anItem(5, "catering", ClockTime{9, 0}, gone));
  EXPECT_EQ(eventItemBody(stored).body["serve_date"], "2020-01-01");
}

TEST(EventItemDialog, AQuantityIsWrittenWithTheBusinesssDecimalSeparator) {
  PriceFormatter::configure({.thousandsSeparator = " ", .decimalSeparator = ","});
  EXPECT_EQ(eventQuantityText(2.5), "2,50") << "the event's item lines write half a unit with a point";
  // The thousands separator is not used in quantities, even when one is configured.
  EXPECT_EQ(eventQuantityText(1250), "1250");
  EventItemInfo item = anItem(3, "package", std::nullopt, std::nullopt, 2.5);
  EXPECT_EQ(eventItemDraft(anEvent("confirmed", 3, 0, false), item).quantity, "2,50");
  // Restores the default format for whatever runs next in this process: the catering test expects
  // "2.50" without configuring anything. The checks above do not end the test on a mismatch, so
  // this line is still reached.
  PriceFormatter::configure();
}

// A draft the form accepts, which each case then spoils in one respect. The checked room has the
// same id as the chosen one and seats 100 for 20 attendees. The layout and the times are left at
// the draft's defaults, which the expected body shows as theatre, 09:00 and 16:30. The spaces
// round the title are there to be trimmed.
EventDraft aDraft() {
  EventDraft d;
  d.title = " AGM ";
  d.contact = "Ada";
  d.expected = "20";
  d.room = 3;
  d.start = 2025y / June / 17;
  d.end = 2025y / June / 18;
  VenueInfo hall{.id = 3, .name = "Hall", .capacities = {{"theatre", 100}}};
  d.checkedRoom = hall;
  return d;
}

TEST(EventForm, TheBodyOrTheFirstRuleThatRefusesIt) {
  PriceFormatter::configure();
  const EventFormBody made = eventFormBody(aDraft());
  // Stops here on a refusal, as the body would then be null and the comparison would hide the
  // reason.
  ASSERT_TRUE(made.error.empty()) << made.error;
  EXPECT_EQ(made.body, json({{"title", "AGM"}, {"contact_name", "Ada"}, {"contact_phone", ""}, {"contact_email", ""},
                             {"company_name", ""}, {"customer_id", nullptr}, {"venue", 3}, {"layout", "theatre"},
                             {"start_date", "2025-06-17"}, {"end_date", "2025-06-18"}, {"start_time", "09:00"},
                             {"end_time", "16:30"}, {"expected_attendees", 20}, {"guaranteed_attendees", 0},
                             {"package", nullptr}, {"requirements", ""}, {"notes", ""}, {"status", "enquiry"}}));
  EventDraft change = aDraft();
  change.editing = true;
  change.customer = 8;
  change.guaranteed = "15";
  const json changed = eventFormBody(change).body;
  EXPECT_FALSE(changed.contains("status")) << "a change never sends the status";
  EXPECT_EQ(changed["customer_id"], 8);
  EXPECT_EQ(changed["guaranteed_attendees"], 15);

  struct Refusal {
    const char* what;
    // Applied to a fresh draft for each row, so no change leaks into the next.
    std::function<void(EventDraft&)> change;
    std::string error;
  };
  // The order of the rules shows in "no contact", which also clears the room and still gets the
  // name message. The times are a daily window: an end at 8:00 is refused although the event ends
  // a day after it starts.
  const std::vector<Refusal> refusals{
      {"no name", [](EventDraft& d) { d.title = "  "; }, "Give the event a name and a contact."},
      {"no contact", [](EventDraft& d) { d.contact = ""; d.room.reset(); }, "Give the event a name and a contact."},
      {"no room", [](EventDraft& d) { d.room.reset(); }, "Choose the room."},
      {"held", [](EventDraft& d) { d.checkedRoom->free = false; d.checkedRoom->heldBy = "Board dinner"; },
       "Hall cannot take this event: held for Board dinner. Choose another room or change the details."},
      {"too small, its rates left out", [](EventDraft& d) { d.checkedRoom->fits = false; d.checkedRoom->fullDayRate = 50000; },
       "Hall cannot take this event: seats only 100. Choose another room or change the details."},
      {"no seats in the layout", [](EventDraft& d) { d.layout = "banquet"; },
       "Hall cannot take this event: not set up banquet style. Choose another room or change the details."},
      {"ends at the start", [](EventDraft& d) { d.endTime = d.startTime; }, "The event must end after it starts."},
      {"ends before", [](EventDraft& d) { d.endTime = {8, 0}; }, "The event must end after it starts."},
      {"expected empty", [](EventDraft& d) { d.expected = ""; }, "Type the expected number of attendees as a whole number."},
      {"expected decimal", [](EventDraft& d) { d.expected = "20.5"; }, "Type the expected number of attendees as a whole number."},
      {"guaranteed text", [](EventDraft& d) { d.guaranteed = "many"; }, "Type the guaranteed number of attendees as a whole number."},
  };
  for (const auto& r : refusals) {
    EventDraft d = aDraft();
    r.change(d);
    const EventFormBody refused = eventFormBody(d);
    EXPECT_EQ(refused.error, r.error) << r.what;
    EXPECT_TRUE(refused.body.is_null()) << r.what;
  }
  // A stored room that the check did not list is sent back unchanged.
  EventDraft absent = aDraft();
  absent.checkedRoom.reset();
  EXPECT_EQ(eventFormBody(absent).body["venue"], 3);
}

TEST(EventForm, TheRoomTileSaysWhyARoomCannotBeTaken) {
  PriceFormatter::configure();
  // Rates are shortened on the tile, 50000 to "50.0K".
  VenueInfo room{.id = 1, .name = "Hall", .capacities = {{"theatre", 120}, {"banquet", 80}}, .halfDayRate = 30000, .fullDayRate = 50000};
  EXPECT_EQ(eventVenueSubtitle(room, "theatre"), "seats 120 \u00b7 free \u00b7 day MK 50.0K \u00b7 half MK 30.0K");
  EXPECT_TRUE(eventVenueTakeable(room, "theatre"));
  // A layout without a capacity replaces both the seats and the word "free", while the rates stay.
  EXPECT_EQ(eventVenueSubtitle(room, "u_shape"), "not set up u-shape style \u00b7 day MK 50.0K \u00b7 half MK 30.0K");
  EXPECT_FALSE(eventVenueTakeable(room, "u_shape"));
  VenueInfo small = room;
  small.id = 2;
  // The rules read this flag and do not compare seats with attendees themselves; the 80 in the
  // text is the banquet capacity.
  small.fits = false;
  // A zero rate is left off the tile.
  small.halfDayRate = 0;
  EXPECT_EQ(eventVenueSubtitle(small, "banquet"), "seats only 80 \u00b7 day MK 50.0K");
  VenueInfo held = room;
  held.id = 3;
  held.free = false;
  held.heldBy = "Wedding";
  held.fullDayRate = held.halfDayRate = 0;
  EXPECT_EQ(eventVenueSubtitle(held, "theatre"), "held for Wedding");
  // The first two are passed over, one for its size and one for its holder, so the third is picked
  // although it comes last.
  EXPECT_EQ(eventFirstTakeable({small, held, room}, "banquet"), std::optional<std::int64_t>(1));
  EXPECT_EQ(eventFirstTakeable({small, held}, "theatre"), std::nullopt);
}

}  // namespace
