// What the stay page offers by status, balance and right; how a bill line looks and whether a tap opens it;
// the check-out's first step by the amount due; the room chosen at check-in; the date labels; typed amounts;
// and the keys of desk entries after each outcome.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/utils/price_formatter.hpp"
#include "data/services/api_service.hpp"
#include "screens/verticals/hospitality/hospitality_shared.hpp"
#include "screens/verticals/hospitality/screens/stay_screen.hpp"
#include "screens/verticals/hospitality/stay_actions.hpp"

namespace {

using namespace std::chrono;
using Labels = std::vector<std::string>;

// Expected dates are counted from the hotel's own today, as the rules under test compare an
// arrival with that day. Converting to sys_days lets the count cross a month's end.
Date dayFromToday(int days) { return Date(sys_days(hotelToday()) + std::chrono::days(days)); }

// Builds a stay of two nights with only the fields the rules read. The departure follows the
// arrival, so arrivesIn = -3 gives a booking that should have left yesterday. A positive balance
// is owed by the guest and a negative one is held for them.
StayInfo stayOf(const std::string& status, double balance, int arrivesIn = 0) {
  StayInfo stay;
  stay.id = 7;
  stay.status = status;
  stay.arrivalDate = dayFromToday(arrivesIn);
  stay.departureDate = dayFromToday(arrivesIn + 2);
  stay.folio.balance = balance;
  return stay;
}

TEST(StayRulesTest, CheckOutStartsByTheAmountDue) {
  // The limit is half a cent either way: 0.005 is already a payment and -0.005 a refund, while
  // 0.004 and -0.004 count as settled. Without it, the rounding left by sums in floating point
  // would ask a guest to settle nothing.
  const std::vector<std::pair<double, std::string>> cases{
      {0.004, "confirm"}, {0.005, "pay"}, {-0.004, "confirm"}, {-0.005, "refund"}, {0, "confirm"}, {1500, "pay"}};
  for (const auto& [due, path] : cases) EXPECT_EQ(checkOutPath(due), path) << due;
}

// Each row compares the whole offer, with the order of the buttons and menu entries, so an entry
// that is added or moved in stayOffer() has to be changed here too.
TEST(StayRulesTest, TheBarAndMenuFollowStatusBalanceAndRight) {
  const std::string tomorrow = "Arrives " + shortDay(dayFromToday(1));
  struct Case {
    std::string status;
    double balance;
    int arrivesIn;
    bool right;
    Labels secondary;
    std::string primary;
    bool enabled;
    Labels menu;
  };
  // What a booking not yet arrived offers while no money is held. A deposit held adds "Refund"
  // after "Move room", as the row with -100 shows.
  const Labels bookingMenu{"Edit booking", "Move room", "Mark no-show", "Cancel booking"};
  // The rows are chosen in pairs. An arrival tomorrow disables the primary button and shows the
  // date, while one today or three days late can check in. A balance of -0.004 brings no refund,
  // but -50 does, even after check-out or cancelling. Without the right, nothing is offered even
  // with 100 held.
  const std::vector<Case> cases{
      {"confirmed", 0, 1, true, {"Deposit"}, tomorrow, false, bookingMenu},
      {"confirmed", -100, 1, true, {"Deposit"}, tomorrow, false,
       {"Edit booking", "Move room", "Refund", "Mark no-show", "Cancel booking"}},
      {"tentative", 0, 0, true, {"Deposit"}, "Check in", true, bookingMenu},
      {"confirmed", 0, -3, true, {"Deposit"}, "Check in", true, bookingMenu},
      {"checked_in", 200, 0, true, {"Add charge", "Payment"}, "Check out", true, {"Edit booking", "Move room", "Give a discount"}},
      {"checked_in", -0.004, 0, true, {"Add charge", "Payment"}, "Check out", true,
       {"Edit booking", "Move room", "Give a discount"}},
      {"checked_out", 0, -2, true, {}, "", false, {}},
      {"checked_out", -50, -2, true, {}, "", false, {"Refund"}},
      {"cancelled", -50, 1, true, {}, "", false, {"Refund"}},
      {"no_show", 0, -1, true, {}, "", false, {}},
      {"checked_in", 200, 0, false, {}, "", false, {}},
      {"confirmed", -100, 0, false, {}, "", false, {}},
  };
  for (const auto& c : cases) {
    const StayOffer offer = stayOffer(stayOf(c.status, c.balance, c.arrivesIn), c.right);
    // The status alone would not tell the rows apart, as "confirmed" and "checked_in" come several
    // times, so the balance and the right go into the message.
    const std::string label = c.status + " " + std::to_string(c.balance) + (c.right ? " with" : " without") + " the right";
    EXPECT_EQ(offer.secondary, c.secondary) << label;
    EXPECT_EQ(offer.primary, c.primary) << label;
    EXPECT_EQ(offer.primaryEnabled, c.enabled) << label;
    EXPECT_EQ(offer.menu, c.menu) << label;
  }
}

TEST(StayRulesTest, ALineLooksAndOpensByKindVoidAndStayStatus) {
  struct Case {
    std::string kind;
    std::string outlet;
    bool isVoid;
    std::string status;
    std::string icon;
    bool tappable;
  };
  // An outlet line takes its icon from the outlet's name, and a kind with no icon of its own, here
  // "levy", falls back to "receipt". A line opens while the stay is confirmed or in house; a void
  // line does not open even then.
  const std::vector<Case> cases{
      {"room", "", false, "checked_in", "bed", true},
      {"tax", "", false, "checked_in", "account_balance", true},
      {"outlet", "Bar", false, "checked_in", "local_bar", true},
      {"outlet", "Restaurant", false, "checked_in", "restaurant", true},
      {"extra", "", true, "checked_in", "add_shopping_cart", false},
      {"discount", "", false, "checked_out", "percent", false},
      {"payment", "", false, "confirmed", "payments", true},
      {"refund", "", false, "cancelled", "undo", false},
      {"levy", "", false, "no_show", "receipt", false},
  };
  for (const auto& c : cases) {
    FolioLineInfo line;
    line.kind = c.kind;
    line.outlet = c.outlet;
    line.isVoid = c.isVoid;
    const StayLineLook look = stayLineLook(line, c.status);
    EXPECT_EQ(look.icon, c.icon) << c.kind;
    EXPECT_EQ(look.tappable, c.tappable) << c.kind << " " << c.status;
  }
}

TEST(StayRulesTest, ALineSubtitleShowsQuantityReferenceAndVoidReason) {
  // Configured before the expected price is made, so that the text here and the one in the
  // subtitle are formatted under the same settings.
  PriceFormatter::configure();
  FolioLineInfo line;
  line.serviceDate = 2024y / February / 5;
  line.unitPrice = 20;
  const std::string price = PriceFormatter::format(20);
  // A quantity of 1 says nothing beyond the date. Others show the count times the unit price,
  // whole numbers without decimals and the rest with two: 2 stays "2", 1.5 becomes "1.50".
  const std::vector<std::pair<double, std::string>> quantities{{1, "5 Feb"}, {2, "5 Feb · 2 × " + price}, {1.5, "5 Feb · 1.50 × " + price}};
  for (const auto& [quantity, text] : quantities) {
    line.quantity = quantity;
    EXPECT_EQ(stayLineSubtitle(line), text) << quantity;
  }
  // Back to 1, so that the quantity part is gone and the text below shows only the order of the
  // rest: date, reference, who posted it, and the void reason last.
  line.quantity = 1;
  line.reference = "CARD-9";
  line.postedByName = "Joe";
  line.isVoid = true;
  line.voidReason = "Wrong amount";
  EXPECT_EQ(stayLineSubtitle(line), "5 Feb · CARD-9 · Joe · void: Wrong amount");
  line.kind = "outlet";
  // The void reason is still set on the line; it must disappear because the line is no longer
  // void.
  line.isVoid = false;
  EXPECT_EQ(stayLineSubtitle(line), "5 Feb · Joe") << "an outlet line keeps its reference to itself";
}

TEST(StayRulesTest, DatesUseEnglishNamesAndAmountsDropTheirCommas) {
  EXPECT_EQ(dayLabel(2024y / February / 5), "Mon 5 Feb");
  EXPECT_EQ(shortDay(2024y / December / 31), "31 Dec");
  EXPECT_EQ(stayDates(2024y / February / 5, 2024y / February / 8), "5 Feb - 8 Feb");
  EXPECT_EQ(hotelStayRoute(7), "/verticals/hospitality/stays/7");
  // The comma is dropped as a thousands separator, so "1,250.5" reads as 1250.5.
  EXPECT_EQ(deskAmountOf("1,250.5"), 1250.5);
  EXPECT_EQ(deskAmountOf(" 40 "), 40);
  // Text after the number makes the whole entry unreadable. Taking the 12 and ignoring the rest
  // would post an amount nobody typed.
  EXPECT_EQ(deskAmountOf("12abc"), std::nullopt);
  EXPECT_EQ(deskAmountOf(""), std::nullopt);
}

TEST(StayRulesTest, TheCheckInChoosesTheStaysRoomThenACleanOneThenTheFirst) {
  auto room = [](std::int64_t id, const char* status) {
    RoomInfo r;
    r.id = id;
    r.number = std::to_string(100 + id);
    r.status = status;
    return r;
  };
  StayInfo stay = stayOf("confirmed", 0);
  stay.room = 3;
  EXPECT_EQ(firstCheckInRoom(stay, {room(1, "clean"), room(3, "dirty")})->id, 3) << "the stay's own room, dirty or not";
  stay.room.reset();
  // An inspected room is as good as a clean one here, so room 2 is chosen over the dirty room that
  // comes first.
  EXPECT_EQ(firstCheckInRoom(stay, {room(1, "dirty"), room(2, "inspected")})->id, 2);
  // With only dirty rooms the first is still chosen instead of none, which leaves the question
  // about a dirty room to the check-in dialog.
  EXPECT_EQ(firstCheckInRoom(stay, {room(1, "dirty"), room(2, "dirty")})->id, 1);
  EXPECT_FALSE(firstCheckInRoom(stay, {}).has_value());
}

// The key is what lets the server tell a retry from a second write. It must stay the same for as
// long as the first write may have been recorded, and change once the outcome is known, or a new
// payment of the same amount would be taken for the old one.
TEST(StayRulesTest, AnEntryKeepsItsKeyOnlyAfterAnUnknownOutcome) {
  const DeskEntry payment = deskEntry("payment", 70, {{"amount", "10.00"}});
  const std::string first = deskEntryKey(payment);
  EXPECT_EQ(deskEntryKey(payment), first) << "not answered yet: a press again is a retry of the first";
  settleDeskEntry(payment, first, WriteOutcome::unknown);
  EXPECT_EQ(deskEntryKey(payment), first);
  settleDeskEntry(payment, first, WriteOutcome::unsent);
  EXPECT_EQ(deskEntryKey(payment), first) << "a press refused before sending settled the unknown one";
  // The amount is part of what identifies an entry, as is its kind: the same stay and amount as a
  // refund gets another key too.
  EXPECT_NE(deskEntryKey(deskEntry("payment", 70, {{"amount", "11.00"}})), first) << "other content, other key";
  EXPECT_NE(deskEntryKey(deskEntry("refund", 70, {{"amount", "10.00"}})), first);
  settleDeskEntry(payment, first, WriteOutcome::recorded);
  EXPECT_NE(deskEntryKey(payment), first);
  settleDeskEntry(payment, first, WriteOutcome::unknown);
  settleDeskEntry(payment, first, WriteOutcome::notRecorded);
  EXPECT_NE(deskEntryKey(payment), first) << "a refusal frees the entry";
}

// A check-out whose answer was lost in acme holds its key there: the same check-out made in shop (a stay of
// the same number there) is a write of its own, and back in acme the check-out goes again under its key.
TEST(StayRulesTest, AKeyHeldInOneBusinessNeverGoesOnAnothersWrite) {
  ApiService& api = ApiService::instance();
  // ApiService is one instance for the whole process, so the business set before the test is kept
  // and put back at the end, or later tests would run under "acme".
  const std::optional<std::string> before = api.tenantSchema();
  api.setTenantSchema("acme");
  const DeskEntry inAcme = deskEntry("check-out", 41);
  const std::string held = deskEntryKey(inAcme);
  settleDeskEntry(inAcme, held, WriteOutcome::unknown);
  api.setTenantSchema("shop");
  EXPECT_NE(deskEntryKey(deskEntry("check-out", 41)), held) << "shop's check-out went under acme's key";
  api.setTenantSchema("acme");
  EXPECT_EQ(deskEntryKey(deskEntry("check-out", 41)), held) << "acme's check-out made again took a new key";
  api.setTenantSchema(before);
}

}  // namespace
