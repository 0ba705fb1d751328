// The stay page on the headless tester against the loopback server: a booking checked in to a dirty room,
// charged and checked out once settled; a short payment at check-out; a payment whose outcome is unknown,
// looked for on the stay and recorded once; the desk writes found on the stay after a lost answer; the page without the right to change stays; a refund capped at the
// money held; a stay whose check-in still waits; the charge and discount dialogs sending while open; the extra charge's reading of prices and quantities, under
// either convention of separators, and the settlement offered at check-out; a booking moved and cancelled
// keeping its deposit; a discount capped at the charges and a voided line; a folio line reached by Tab and
// opened by Enter; and a check-in queued while the server is out of reach.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/utils/date_time.hpp"
#include "core/utils/price_formatter.hpp"
#include "screens/shared/route_table.hpp"
#include "screens/verticals/hospitality/hospitality_shared.hpp"
#include "screens/verticals/hospitality/screens/stay_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/tab_walk.hpp"
#include "support/held_answers.hpp"
#include "support/losing_transport.hpp"
#include "support/typed_amounts.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// The server's dates are given as ISO text counted from the hotel's today, so that "arrives today"
// and "two nights" hold on any day the tests run.
std::string isoDay(int fromToday) {
  return formatIsoDate(Date(std::chrono::sys_days(hotelToday()) + std::chrono::days(fromToday)));
}

// The server's one stay, as the desk's writes leave it; each write is recorded once per key.
struct HotelServerState {
  // Taken by the handlers and by the tests when they arrange or read the state. It is not
  // recursive: stay(), firstTime(), addLine() and refusedAsTaken() take it themselves, so none of
  // them may be called while it is held. The small blocks around the guards below exist for that
  // reason.
  std::mutex lock;
  std::string status = "confirmed";
  std::string statusDisplay = "Confirmed";
  std::string arrival = isoDay(0);
  std::optional<std::string> roomNumber;
  std::optional<int> room;
  double charges = 0;
  double payments = 0;
  double refunds = 0;
  json lines = json::array();
  // One set serves all kinds of write, so a key used for a payment would also block a charge sent
  // under it.
  std::set<std::string> keys;
  int nextLine = 1;
  int voidRefusals = 0;    // the next voids answered with a 400
  int cancelRefusals = 0;  // the next cancels answered with a 400
  testsupport::Refusals refusals;  // of check-ins, moves, charges and discounts, by action
  testsupport::HeldAnswers held;   // check-ins, moves, charges and discounts wait while it holds
  std::optional<std::string> takeNext;  // the next check-in or move is refused: this room was taken meanwhile
  std::optional<std::string> taken;     // the room taken: no longer free, and 103 is free instead

  json stay() {
    std::lock_guard guard(lock);
    // A payment lowers the balance and a refund raises it again. With 800 charged and 900 paid the
    // balance is -100, money held for the guest; refunding 100 brings it to 0. Discounts are added
    // to the payments by their handler.
    const double balance = charges - payments + refunds;
    json body{{"id", 7}, {"number", "BK-7"}, {"status", status}, {"status_display", statusDisplay},
              {"guest_name", "Ada Banda"}, {"room_type", 2}, {"room_type_name", "Deluxe"},
              {"arrival_date", arrival}, {"departure_date", isoDay(2)}, {"nights", 2}, {"nightly_rate", "800.00"},
              {"meal_plan", "room_only"}, {"id_type", ""}, {"id_number", ""},
              {"folio", {{"charges", charges}, {"payments", payments}, {"balance", balance}, {"due_at_check_out", balance}}},
              {"lines", lines}};
    // A stay without a room sends null for both fields rather than leaving them out.
    body["room_number"] = roomNumber ? json(*roomNumber) : json(nullptr);
    body["room"] = room ? json(*room) : json(nullptr);
    return body;
  }
  // True when the write is refused with a 409 as `takeNext` says; that room is then taken.
  bool refusedAsTaken(httplib::Response& res) {
    std::lock_guard guard(lock);
    if (!takeNext) return false;
    // The request is moved out and cleared in one step, so only one write is refused. From then on
    // `taken` changes the list of free rooms, which is what the page finds when it reads them
    // again.
    taken = std::exchange(takeNext, std::nullopt);
    answer(res, 409, {{"detail", "Room " + *taken + " was just taken by another guest."}});
    return true;
  }
  // False when the key was seen before: the write is answered without being made again.
  bool firstTime(const std::string& key) {
    std::lock_guard guard(lock);
    // The insertion both asks and records, under one lock, so two requests with the same key
    // cannot both be first. A request without the header reads as an empty key: the first one is
    // made and later ones are treated as repeats.
    return keys.insert(key).second;
  }
  // Adds the line only; the totals are kept by the caller, so a line added without raising
  // `charges` leaves the balance alone. The unit price is worked back from the amount, 2250 for
  // 1.5 giving 1500, so the quantity must not be zero. Ids start at 1, which makes the first
  // line's key "line-1".
  void addLine(const std::string& kind, const std::string& description, double amount, double quantity = 1) {
    std::lock_guard guard(lock);
    lines.push_back({{"id", nextLine++}, {"kind", kind}, {"description", description}, {"service_date", isoDay(0)},
                     {"quantity", quantity}, {"unit_price", amount / quantity}, {"amount", amount}});
  }
};

// Plays the whole server for one stay. Reads and writes go to the shared `state`, which most
// handlers hold by a pointer of their own. Writes answer with the stay as it then is, and a
// repeated key gets that answer without a second change, so a test can count both the requests and
// what they did.
class StayScreenTest : public LoopbackScreenTest {
 protected:
  explicit StayScreenTest(std::vector<std::string> rights = {"view_stay", "change_stay"})
      : LoopbackScreenTest(rights) {
    PriceFormatter::configure();
    const std::string base = "/api/verticals/hospitality/";
    server.get(base + "stays/7/", [s = state](const httplib::Request&, httplib::Response& res) { answer(res, 200, s->stay()); });
    // The answer is made at the time of the request, so a test may set `requireId` in its body, as
    // long as it does so before the check-in reads the settings.
    server.get(base + "settings/", [this](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"check_in_time", "14:00"}, {"require_guest_id", requireId}});
    });
    // Of the type asked for, only the dirty 101; of any type, a clean suite too.
    server.get(base + "rooms/free/", [s = state](const httplib::Request& req, httplib::Response& res) {
      json rooms = json::array({{{"id", 11}, {"number", "101"}, {"room_type", 2}, {"room_type_name", "Deluxe"}, {"status", "dirty"}}});
      // The check-in asks for rooms of the booked type and gets 101 alone; a request without a
      // type, as the room move makes, also gets the suite 102.
      if (!req.has_param("room_type")) {
        rooms.push_back({{"id", 12}, {"number", "102"}, {"room_type", 3}, {"room_type_name", "Suite"}, {"status", "clean"}});
      }
      std::lock_guard guard(s->lock);
      // Once a room was refused as taken, it leaves the list and 103 comes in its place. If 101
      // was taken, a request for any type gives 102 and 103; if 102 was taken, it gives 101 and
      // 103.
      if (s->taken) {
        rooms.erase(std::remove_if(rooms.begin(), rooms.end(), [&](const json& room) { return room["number"] == *s->taken; }), rooms.end());
        rooms.push_back({{"id", 13}, {"number", "103"}, {"room_type", 2}, {"room_type_name", "Deluxe"}, {"status", "clean"}});
      }
      answer(res, 200, rooms);
    });
    server.post(base + "stays/7/check-in/", [s = state](const httplib::Request& req, httplib::Response& res) {
      // The wait comes before anything is decided, so a held request is already counted as
      // received but has changed nothing. A test can press again in that gap.
      s->held.waitWhileHeld();
      // The refusals come before the key is recorded. A refused write therefore leaves its key
      // unused and the stay unchanged.
      if (s->refusals.refuses("check-in", res, "The folio of this stay is closed for check-ins.") || s->refusedAsTaken(res)) return;
      if (s->firstTime(req.get_header_value("X-Idempotency-Key"))) {
        std::lock_guard guard(s->lock);
        s->status = "checked_in";
        s->statusDisplay = "In house";
        // The stay goes to 101 whatever room the body names, so the choice made in the dialog has
        // to be checked in the request and not on the page.
        s->roomNumber = "101";
        s->room = 11;
      }
      answer(res, 200, s->stay());
    });
    server.post(base + "stays/7/move/", [s = state](const httplib::Request& req, httplib::Response& res) {
      s->held.waitWhileHeld();
      if (s->refusals.refuses("move", res, "The folio of this stay is closed for moves.") || s->refusedAsTaken(res)) return;
      if (s->firstTime(req.get_header_value("X-Idempotency-Key"))) {
        std::lock_guard guard(s->lock);
        // As with the check-in, the room is fixed, here to 102; a move to 103 is told by its body.
        s->room = 12;
        s->roomNumber = "102";
      }
      answer(res, 200, s->stay());
    });
    server.post(base + "stays/7/cancel/", [s = state](const httplib::Request& req, httplib::Response& res) {
      {
        // The guard ends with this block because firstTime() below takes the same lock.
        std::lock_guard guard(s->lock);
        if (s->cancelRefusals > 0) {
          --s->cancelRefusals;
          return answer(res, 400, {{"detail", "The guest has already arrived."}});
        }
      }
      if (s->firstTime(req.get_header_value("X-Idempotency-Key"))) {
        std::lock_guard guard(s->lock);
        s->status = "cancelled";
        s->statusDisplay = "Cancelled";
      }
      answer(res, 200, s->stay());
    });
    server.post(base + "stays/7/discount/", [s = state](const httplib::Request& req, httplib::Response& res) {
      s->held.waitWhileHeld();
      if (s->refusals.refuses("discount", res, "The folio of this stay is closed for discounts.")) return;
      const json body = json::parse(req.body);
      if (s->firstTime(req.get_header_value("X-Idempotency-Key"))) {
        const double amount = std::stod(body.value("amount", std::string("0")));
        {
          std::lock_guard guard(s->lock);
          // A discount is counted with the payments: the charges stay at 800 and the balance falls
          // by the amount. That is why a test reads a discount of 100 back from `payments`.
          s->payments += amount;
        }
        s->addLine("discount", "Discount", amount);
      }
      answer(res, 200, s->stay());
    });
    server.post(R"(/api/verticals/hospitality/stays/7/lines/(\d+)/void/)", [s = state](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard guard(s->lock);
        if (s->voidRefusals > 0) {
          --s->voidRefusals;
          return answer(res, 400, {{"detail", "The night audit has closed this line."}});
        }
        const int id = std::stoi(req.matches[1]);
        for (auto& line : s->lines) {
          // Voiding goes by the line's own mark and not by the key, so a line already void is left
          // alone and its amount is taken off once.
          if (line["id"] == id && !line.value("is_void", false)) {
            line["is_void"] = true;
            line["void_reason"] = json::parse(req.body).value("reason", "");
            // The line remains on the bill with its reason, and only the total changes: voiding
            // the night of 800 brings the charges from 800 to 0.
            s->charges -= line["amount"].get<double>();
          }
        }
      }
      answer(res, 200, s->stay());
    });
    server.post(base + "stays/7/charge/", [s = state](const httplib::Request& req, httplib::Response& res) {
      s->held.waitWhileHeld();
      // The refusal's text ends in the action and an "s"; the test of the dialogs builds the words
      // it expects from that pattern.
      if (s->refusals.refuses("charge", res, "The folio of this stay is closed for charges.")) return;
      const json body = json::parse(req.body);
      if (s->firstTime(req.get_header_value("X-Idempotency-Key"))) {
        const double quantity = std::stod(body.value("quantity", std::string("1")));
        // The amount is reckoned from the two texts in the body, as in "1500.00" times "1.5" for
        // 2250. The wire form must have a point for the decimals whatever the desk typed.
        const double amount = std::stod(body.value("unit_price", std::string("0"))) * quantity;
        {
          std::lock_guard guard(s->lock);
          // The total is changed in a block of its own, since addLine() takes the lock again for
          // the line.
          s->charges += amount;
        }
        s->addLine("extra", body.value("description", ""), amount, quantity);
      }
      answer(res, 200, s->stay());
    });
    server.post(base + "stays/7/payment/", [s = state](const httplib::Request& req, httplib::Response& res) {
      const json body = json::parse(req.body);
      if (s->firstTime(req.get_header_value("X-Idempotency-Key"))) {
        const double amount = std::stod(body.value("amount", std::string("0")));
        {
          std::lock_guard guard(s->lock);
          s->payments += amount;
        }
        s->addLine("payment", "Payment", amount);
      }
      answer(res, 200, s->stay());
    });
    server.post(base + "stays/7/refund/", [s = state](const httplib::Request& req, httplib::Response& res) {
      const json body = json::parse(req.body);
      if (s->firstTime(req.get_header_value("X-Idempotency-Key"))) {
        const double amount = std::stod(body.value("amount", std::string("0")));
        {
          std::lock_guard guard(s->lock);
          s->refunds += amount;
        }
        s->addLine("refund", "Refund", amount);
      }
      answer(res, 200, s->stay());
    });
    // The server checks no balance here and would let a guest leave with a bill unpaid. Tests
    // about an open balance have to show that this request was not sent.
    server.post(base + "stays/7/check-out/", [s = state](const httplib::Request& req, httplib::Response& res) {
      if (s->firstTime(req.get_header_value("X-Idempotency-Key"))) {
        std::lock_guard guard(s->lock);
        s->status = "checked_out";
        s->statusDisplay = "Checked out";
      }
      answer(res, 200, s->stay());
    });
    // The screen's requests go through this wrapper, which can fail the next one on demand. With
    // `dropsNext` the request does not reach the server; with `losesNext` the server handles it
    // and only the answer is lost.
    losing = std::make_shared<testsupport::LosingTransport>(transport);
    ApiService::reset(losing);
    ApiEndpoints::setBaseUrl(server.url());
  }
  ~StayScreenTest() override {
    // A test that fails between holding and letting go leaves a handler waiting. Letting go first
    // allows that request to finish before the screen and the server are ended.
    state->held.hold(false);
    endScreen();
  }

  // Goes through the route with its id rather than building the screen directly, so the path is
  // read as in the application; an id that does not read becomes 0. The guest's name shows that
  // the stay has loaded.
  void open() {
    startRouter({{.path = "/verticals/hospitality/stays/:id",
                  .builder = [](const router::RouteState& s) -> ui::Node {
                    return ui::view<StayScreen>(StayScreenProps{.id = route_params::pathNumber(s, "id").value_or(0)});
                  }}},
                "/verticals/hospitality/stays/7");
    ASSERT_TRUE(waitFor(find::text("Ada Banda"))) << shownTexts();
  }
  void press(const ui::testing::Finder& finder) {
    // The snack bar of the last action may lie over the action bar until it goes.
    ASSERT_TRUE(pumpUntil([&] { return tester.tappable(finder); })) << finder.description() << ": " << shownTexts();
    tester.tap(finder);
    tester.pump();
  }
  // Only requests that reached the server are listed. One dropped on the way is missing here,
  // which is how a test tells a dropped write from a lost answer.
  std::vector<testsupport::RecordedRequest> posts(const std::string& action) {
    std::vector<testsupport::RecordedRequest> found;
    for (auto& request : server.requestsTo("/api/verticals/hospitality/stays/7/" + action + "/")) {
      if (request.method == "POST") found.push_back(std::move(request));
    }
    return found;
  }
  // A request without the header gives an empty text, so a test that compares two keys should also
  // check that they are not empty, or two missing keys would pass as equal.
  static std::string keyOf(const testsupport::RecordedRequest& request) {
    const auto found = request.headers.find("X-Idempotency-Key");
    return found == request.headers.end() ? std::string() : found->second;
  }
  // Waits for two things: the message that the write succeeded, and then the "Check out" button,
  // which comes with the stay as it is after the write. Going on at the message alone could press
  // the old check-in button.
  void checkIn() {
    press(find::key("stay-primary"));
    ASSERT_TRUE(waitFor(find::text("Check in to 101"))) << shownTexts();
    press(find::key("check-in-confirm"));
    ASSERT_TRUE(waitFor(find::text("Ada Banda is in room 101"))) << shownTexts();
    ASSERT_TRUE(waitFor(find::text("Check out"))) << shownTexts();
  }
  // The guest in room 101, charged one night.
  void inHouseForANight() {
    {
      std::lock_guard guard(state->lock);
      state->status = "checked_in";
      state->statusDisplay = "In house";
      state->room = 11;
      state->roomNumber = "101";
      state->charges = 800;
    }
    state->addLine("room", "Night", 800);
  }
  // Fills the dialog and leaves it open; the caller presses "extra-confirm". That lets a test look
  // at the total or an error before anything is sent.
  void addCharge(const std::string& price, const std::string& quantity = "1") {
    press(find::key("stay-add-charge"));
    press(find::key("extra-chip-Laundry"));
    tester.enterText(find::key("extra-price"), price);
    tester.enterText(find::key("extra-quantity"), quantity);
    tester.pump();
  }

  // How many folio lines of `kind` the server holds.
  std::size_t linesOf(const std::string& kind) {
    std::lock_guard guard(state->lock);
    return static_cast<std::size_t>(std::count_if(state->lines.begin(), state->lines.end(),
                                                  [&](const json& line) { return line["kind"] == kind; }));
  }

  // Held by a shared pointer that the handlers copy, so the state lives on for as long as a
  // handler can still use it. It is made before the constructor's body runs, where the handlers
  // take their copies.
  std::shared_ptr<HotelServerState> state = std::make_shared<HotelServerState>();
  std::shared_ptr<testsupport::LosingTransport> losing;
  bool requireId = false;
};

// Follows one stay from booking to departure. Each step waits for the page to show the step
// before, because the next button depends on the new status or balance.
TEST_F(StayScreenTest, ABookingIsCheckedInToADirtyRoomChargedAndCheckedOutOnceSettled) {
  requireId = true;
  open();
  EXPECT_TRUE(tester.exists(find::text("Deluxe (room not chosen)")));
  press(find::key("stay-primary"));
  ASSERT_TRUE(waitFor(find::key("check-in-dirty"))) << "the one free room is dirty: " << shownTexts();
  // The property asks for an ID number: the check-in waits for one.
  press(find::key("check-in-confirm"));
  // The confirm button can be pressed without the number, so the check is that nothing was sent.
  EXPECT_TRUE(posts("check-in").empty());
  tester.enterText(find::key("check-in-id-number"), "p123");
  tester.pump();
  press(find::key("check-in-confirm"));
  ASSERT_TRUE(waitFor(find::text("Ada Banda is in room 101"))) << shownTexts();
  const auto checkIns = posts("check-in");
  ASSERT_EQ(checkIns.size(), 1u);
  const json sent = json::parse(checkIns[0].body);
  // The dirty room has to be accepted in so many words: the body carries allow_dirty because 101
  // is the only room of the type and is not clean.
  EXPECT_EQ(sent["allow_dirty"], true);
  EXPECT_EQ(sent["room"], 11);
  // The number was typed as "p123" and is sent in capitals; "nrc" is the type of document when
  // none is chosen.
  EXPECT_EQ(sent["id_number"], "P123");
  EXPECT_EQ(sent["id_type"], "nrc");

  ASSERT_TRUE(waitFor(find::key("stay-add-charge"))) << shownTexts();
  addCharge("1,500");
  press(find::key("extra-confirm"));
  ASSERT_TRUE(waitFor(find::text("Added to the bill"))) << shownTexts();
  ASSERT_EQ(posts("charge").size(), 1u);
  const json charge = json::parse(posts("charge")[0].body);
  EXPECT_EQ(charge["description"], "Laundry");
  // The comma typed in "1,500" is a thousands separator, and the price is sent with a point and
  // two decimals.
  EXPECT_EQ(charge["unit_price"], "1500.00");
  // Both must hold before the next press: the dialog is gone, and the line is on the page, so the
  // balance that decides the check-out's first step has been read again.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("extra-price")) && tester.exists(find::text("Laundry")); })) << shownTexts();

  // A bill that is owed is settled first; the payment stands in for the confirmation.
  press(find::key("stay-primary"));
  ASSERT_TRUE(waitFor(find::text("Settle Ada Banda's bill"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Take " + PriceFormatter::format(1500))));
  press(find::key("desk-pay-confirm"));
  ASSERT_TRUE(waitFor(find::text("Ada Banda has checked out"))) << shownTexts();
  // One press sent both writes, the payment and then the check-out, without a further question in
  // between.
  EXPECT_EQ(posts("payment").size(), 1u);
  EXPECT_EQ(json::parse(posts("payment")[0].body)["amount"], "1500.00");
  EXPECT_EQ(posts("check-out").size(), 1u);
  ASSERT_TRUE(waitFor(find::text("Checked out"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("stay-action-bar"))) << "a settled, checked-out stay offers nothing";
  EXPECT_FALSE(tester.exists(find::tooltip("More")));
}

// A desk action whose answer was lost is worded as every write of unknown outcome is: it may have been
// recorded, and the guest is not shown as gone.
TEST_F(StayScreenTest, ACheckOutWhoseAnswerWasLostSaysItMayHaveBeenRecorded) {
  open();
  checkIn();
  // Set only after the check-in, which would otherwise be the request to fail. Nothing was
  // charged, so the balance is 0 and the check-out asks for a confirmation instead of a payment.
  losing->dropsNext = 1;
  press(find::key("stay-primary"));
  ASSERT_TRUE(waitFor(find::text("Check out Ada Banda?"))) << shownTexts();
  press(find::key("check-out-confirm"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Ada Banda has checked out")));
}

TEST_F(StayScreenTest, AShortPaymentAtCheckOutLeavesTheGuestInHouse) {
  open();
  checkIn();
  addCharge("1500");
  press(find::key("extra-confirm"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("extra-price")) && tester.exists(find::text("Laundry")); })) << shownTexts();
  press(find::key("stay-primary"));
  ASSERT_TRUE(waitFor(find::key("desk-pay-amount")));
  tester.enterText(find::key("desk-pay-amount"), "1000");
  tester.pump();
  press(find::key("desk-pay-confirm"));
  // 1500 owed less 1000 paid leaves 500. The payment is kept and the check-out that would follow
  // it is not sent.
  ASSERT_TRUE(waitFor(find::text(PriceFormatter::format(500) + " is still owed."))) << shownTexts();
  EXPECT_TRUE(posts("check-out").empty());
  EXPECT_EQ(posts("payment").size(), 1u);
  EXPECT_TRUE(tester.exists(find::text("In house")));
}

TEST_F(StayScreenTest, APaymentWhoseOutcomeIsUnknownIsLookedForOnTheStayAndRecordedOnce) {
  open();
  checkIn();
  addCharge("600");
  press(find::key("extra-confirm"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("extra-price")) && tester.exists(find::text("Laundry")); })) << shownTexts();

  // Sent with the dialog open: the connection breaks before the server takes the payment; the stay read
  // again does not show it, so the dialog says it may have been recorded inside itself and keeps the amount.
  const std::size_t reads = server.requestsTo("/api/verticals/hospitality/stays/7/").size();
  losing->dropsNext = 1;
  press(find::key("stay-payment"));
  ASSERT_TRUE(waitFor(find::key("desk-pay-amount")));
  tester.enterText(find::key("desk-pay-amount"), "600");
  tester.pump();
  press(find::key("desk-pay-confirm"));
  ASSERT_TRUE(waitFor(find::key("desk-pay-failure"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("It may have been recorded - check the list before trying again").inside(find::key("desk-pay-failure"))));
  EXPECT_EQ(typedIn("desk-pay-amount"), "600");
  EXPECT_TRUE(pumpUntil([&] { return server.requestsTo("/api/verticals/hospitality/stays/7/").size() > reads; })) << "the stay is read again";
  // Confirmed again by Enter in the amount (pressed twice), it goes through once.
  tester.enterText(find::key("desk-pay-amount"), "600");
  tester.sendKey(ui::keys::enter);
  tester.sendKey(ui::keys::enter);
  ASSERT_TRUE(waitFor(find::text(PriceFormatter::format(600) + " received"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("desk-pay-amount")); })) << "closed once recorded";
  const auto sent = posts("payment");
  // The first attempt was dropped before the server saw it, and the two presses of Enter made one
  // request, so a single payment is recorded.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(keyOf(sent[0]).empty());
  {
    // Held just for this comparison: the handlers need the lock for the payment that follows.
    std::lock_guard guard(state->lock);
    EXPECT_DOUBLE_EQ(state->payments, 600);
  }
  // A new payment after the recorded one takes a new key.
  press(find::key("stay-payment"));
  ASSERT_TRUE(waitFor(find::key("desk-pay-amount")));
  tester.enterText(find::key("desk-pay-amount"), "600");
  tester.pump();
  press(find::key("desk-pay-confirm"));
  ASSERT_TRUE(pumpUntil([&] { return posts("payment").size() == 2; }));
  // The amount and the stay are the same as before, so an old key here would make the server
  // answer without recording the second payment.
  EXPECT_NE(keyOf(posts("payment")[1]), keyOf(sent[0]));
}

// A desk write that posts one folio line, whose answer does not come back although the server recorded it
// (lost, or a 503): the stay read again lists the line, so the dialog says the write went through and
// closes, rather than offering it again.
class StayDeskLineTest;
// One row of the table below. The functions are plain pointers, which a lambda without captures
// converts to; the fixture is handed in when the test runs, as the table is made before any
// fixture exists.
struct DeskLineWrite {
  const char* name;
  void (*arrange)(HotelServerState&);
  void (*openAndFill)(StayDeskLineTest&);
  const char* action;   // the path the write goes to
  const char* kind;     // the folio line it posts
  const char* field;    // what stays typed while its dialog is open
  const char* confirm;  // the dialog's button that sends it
  std::string done;
};

// Names the row in a failure message; without it the test library would print the raw bytes of the
// struct.
void PrintTo(const DeskLineWrite& write, std::ostream* out) { *out << write.name; }

// Releases the lock on return, so a row that goes on to set charges takes it anew afterwards.
// Taking it before this call would block for good.
void inHouse(HotelServerState& s) {
  std::lock_guard guard(s.lock);
  s.status = "checked_in";
  s.statusDisplay = "In house";
  s.room = 11;
  s.roomNumber = "101";
}

class StayDeskLineTest : public StayScreenTest,
                         public testing::WithParamInterface<std::tuple<DeskLineWrite, testsupport::UnknownOutcome>> {
 public:
  using StayScreenTest::press;
  void typeAmount(const char* field, const char* amount) {
    ASSERT_TRUE(waitFor(find::key(field))) << shownTexts();
    tester.enterText(find::key(field), amount);
    tester.pump();
  }
};

TEST_P(StayDeskLineTest, AWriteRecordedWhoseAnswerWasLostIsFoundOnTheStayAndItsDialogCloses) {
  const auto& [row, outcome] = GetParam();
  row.arrange(*state);
  open();
  // The number of lines before the write is the base for the last check, as the arranged stay may
  // already hold some of that kind.
  const std::size_t before = linesOf(row.kind);
  row.openAndFill(*this);
  // The outcome names a counter of the transport by a member pointer, so one test body covers both
  // ways of losing an answer. It is set once the dialog is filled, so that the requests made while
  // opening it are not the ones to fail.
  losing.get()->*outcome.next = 1;
  press(find::key(row.confirm));
  ASSERT_TRUE(waitFor(find::text(row.done))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key(row.field)); })) << "closed once found";
  EXPECT_FALSE(tester.exists(find::text("It may have been recorded - check the list before trying again")));
  // The write is settled by reading the stay again. A second POST would mean that the dialog had
  // retried instead of looking.
  EXPECT_EQ(posts(row.action).size(), 1u) << "found, it is not sent again";
  // Together with the single POST this shows that the message of success rests on a line really
  // recorded.
  EXPECT_EQ(linesOf(row.kind), before + 1) << "recorded once";
}

const DeskLineWrite kDeskLineWrites[] = {
    {"deposit", [](HotelServerState&) {},
     [](StayDeskLineTest& test) {
       test.press(find::key("stay-payment"));
       test.typeAmount("desk-pay-amount", "300");
     },
     "payment", "payment", "desk-pay-amount", "desk-pay-confirm", PriceFormatter::format(300) + " received"},
    {"payment", [](HotelServerState& s) { inHouse(s); },
     [](StayDeskLineTest& test) {
       test.press(find::key("stay-payment"));
       test.typeAmount("desk-pay-amount", "300");
     },
     "payment", "payment", "desk-pay-amount", "desk-pay-confirm", PriceFormatter::format(300) + " received"},
    {"refund",
     [](HotelServerState& s) {
       std::lock_guard guard(s.lock);
       s.status = "checked_out";
       s.statusDisplay = "Checked out";
       // 50 paid and nothing charged gives a balance of -50, which is what makes the menu offer a
       // refund after check-out.
       s.payments = 50;
     },
     [](StayDeskLineTest& test) {
       test.press(find::tooltip("More"));
       test.press(find::text("Refund"));
       test.typeAmount("desk-pay-amount", "50");
     },
     "refund", "refund", "desk-pay-amount", "desk-pay-confirm", "Refunded"},
    {"charge", [](HotelServerState& s) { inHouse(s); },
     [](StayDeskLineTest& test) {
       test.press(find::key("stay-add-charge"));
       test.press(find::key("extra-chip-Laundry"));
       test.typeAmount("extra-price", "150");
     },
     "charge", "extra", "extra-price", "extra-confirm", "Added to the bill"},
    {"discount",
     [](HotelServerState& s) {
       inHouse(s);
       std::lock_guard guard(s.lock);
       // Without charges there would be nothing to take a discount from: the amount is capped at
       // what was charged. Only the total is set, as the test counts discount lines.
       s.charges = 800;
     },
     [](StayDeskLineTest& test) {
       test.press(find::tooltip("More"));
       test.press(find::text("Give a discount"));
       test.press(find::text("Complaint"));
       test.press(find::key("desk-reason-confirm"));
       test.typeAmount("discount-amount", "100");
     },
     "discount", "discount", "discount-amount", "discount-confirm", "Discount given"},
    {"settled at check-out",
     [](HotelServerState& s) {
       inHouse(s);
       std::lock_guard guard(s.lock);
       // 800 owed makes the check-out begin with a payment, so the line looked for is a payment
       // although the button pressed was the check-out.
       s.charges = 800;
     },
     [](StayDeskLineTest& test) {
       test.press(find::key("stay-primary"));
       test.typeAmount("desk-pay-amount", "800");
     },
     "payment", "payment", "desk-pay-amount", "desk-pay-confirm", "Ada Banda has checked out"},
    {"given back at check-out",
     [](HotelServerState& s) {
       inHouse(s);
       std::lock_guard guard(s.lock);
       s.charges = 800;
       // 800 charged less 900 paid is -100, so the check-out begins by giving 100 back, and the
       // line looked for is a refund.
       s.payments = 900;
     },
     [](StayDeskLineTest& test) {
       test.press(find::key("stay-primary"));
       test.typeAmount("desk-pay-amount", "100");
     },
     "refund", "refund", "desk-pay-amount", "desk-pay-confirm", "Ada Banda has checked out"},
};

INSTANTIATE_TEST_SUITE_P(
    DeskWrites, StayDeskLineTest,
    testing::Combine(testing::ValuesIn(kDeskLineWrites), testing::Values(testsupport::kUnknownOutcomes[0], testsupport::kUnknownOutcomes[1])),
    [](const testing::TestParamInfo<StayDeskLineTest::ParamType>& info) {
      std::string name = std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
      for (char& c : name) {
        // A test's name may hold only letters, digits and underscores, so "settled at check-out"
        // becomes "settled_at_check_out". The cast is needed because isalnum() is undefined for a
        // negative char.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

class StayScreenWithoutRightTest : public StayScreenTest {
 protected:
  StayScreenWithoutRightTest() : StayScreenTest({"view_stay"}) {}
};

TEST_F(StayScreenWithoutRightTest, NoActionShowsWithoutTheRightToChangeStays) {
  {
    std::lock_guard guard(state->lock);
    state->status = "checked_in";
    state->statusDisplay = "In house";
    state->roomNumber = "101";
    state->charges = 800;
  }
  // Called after the block above has ended, since addLine() takes the lock itself.
  state->addLine("room", "Night", 800);
  open();
  ASSERT_TRUE(waitFor(find::text("Night"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("stay-action-bar")));
  EXPECT_FALSE(tester.exists(find::tooltip("More")));
  // Tapped directly, because press() would wait for a line that can be tapped and fail, which is
  // the very thing expected here.
  tester.tap(find::key("line-1"));
  tester.pump();
  EXPECT_FALSE(tester.exists(find::text("Void \"Night\"?"))) << "a line opens nothing";
}

TEST_F(StayScreenTest, ARefundIsCappedAtTheMoneyHeldForTheGuest) {
  {
    std::lock_guard guard(state->lock);
    state->status = "checked_out";
    state->statusDisplay = "Checked out";
    // With no charges the balance is -50: the page words it as money held, and 50 is the most that
    // can be refunded.
    state->payments = 50;
  }
  open();
  EXPECT_TRUE(tester.exists(find::text("Held for the guest")));
  EXPECT_FALSE(tester.exists(find::key("stay-action-bar")));
  press(find::tooltip("More"));
  press(find::text("Refund"));
  ASSERT_TRUE(waitFor(find::text("Refund the guest"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Refund " + PriceFormatter::format(50))));
  tester.enterText(find::key("desk-pay-amount"), "60");
  tester.pump();
  EXPECT_TRUE(tester.exists(find::key("desk-pay-limit")));
  // A direct tap, as the button is not expected to react to 60 when only 50 is held; press() would
  // wait for it in vain.
  tester.tap(find::key("desk-pay-confirm"));
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("Refund the guest"))) << "more than is held cannot be refunded";
  EXPECT_TRUE(posts("refund").empty());
}

TEST_F(StayScreenTest, AStayWhoseCheckInWaitsRefusesFolioActionsAndCheckOut) {
  {
    std::lock_guard guard(state->lock);
    state->status = "checked_in";
    // The server's answer itself carries the waiting text, so the state is reached without going
    // offline or filling an outbox.
    state->statusDisplay = "In house (waiting to sync)";
    state->roomNumber = "101";
  }
  open();
  // The buttons are still there for a stay in house; each press must end in the message and open
  // no dialog. The check-out is among them, as it would depend on a check-in the server has not
  // had.
  for (const char* action : {"stay-payment", "stay-add-charge", "stay-primary"}) {
    press(find::key(action));
    ASSERT_TRUE(waitFor(find::text("Sync this record before performing this action."))) << action << ": " << shownTexts();
    EXPECT_FALSE(tester.exists(find::key("desk-pay-amount"))) << action;
    EXPECT_FALSE(tester.exists(find::key("extra-price"))) << action;
  }
  EXPECT_TRUE(posts("payment").empty());
  EXPECT_TRUE(posts("check-out").empty());
}

TEST_F(StayScreenTest, TheExtraChargeRefusesAQuantityOrPriceThatDoesNotRead) {
  open();
  checkIn();
  // The same comma is read in two ways: "1,500" is a price of 1500, while "1,5" is no grouping of
  // thousands and is refused as a quantity rather than taken for 15.
  addCharge("1,500", "1,5");
  EXPECT_TRUE(tester.exists(find::text("Type the quantity as a number, such as 1.5.")));
  tester.tap(find::key("extra-confirm"));
  tester.pump();
  EXPECT_TRUE(tester.exists(find::key("extra-price"))) << "the dialog stays open";
  // The quantity is put right and the price made wrong, so the message changes to the price and
  // shows that each field is checked for itself.
  tester.enterText(find::key("extra-price"), "abc");
  tester.enterText(find::key("extra-quantity"), "1.5");
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("Type the price as a number.")));
  tester.enterText(find::key("extra-price"), "1,500");
  tester.pump();
  // 1500 times 1.5 is 2250, shown on the button before anything is sent.
  EXPECT_TRUE(tester.exists(find::text("Add " + PriceFormatter::format(2250))));
  press(find::key("extra-confirm"));
  ASSERT_TRUE(waitFor(find::text("Added to the bill"))) << shownTexts();
  const json charge = json::parse(posts("charge")[0].body);
  EXPECT_EQ(charge["quantity"], "1.5");
}

// Where the business writes "1 234,5", the charge is typed that way and the settlement offered at check-out
// reads back as the amount owed.
TEST_F(StayScreenTest, UnderACommaBusinessTheChargeAndTheSettlementReadItsSeparators) {
  // Lasts to the end of the test's scope and must be in place before the page is opened, so that
  // the fields and the amounts on it follow the same convention.
  const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
  open();
  checkIn();
  addCharge("1 250,5", "1,5");
  // "1 250,5" is 1250.5 and "1,5" is 1.5, which gives 1875.75. Under the other convention neither
  // text would read this way.
  EXPECT_TRUE(tester.exists(find::text("Add " + PriceFormatter::format(1875.75)))) << shownTexts();
  press(find::key("extra-confirm"));
  ASSERT_TRUE(waitFor(find::text("Added to the bill"))) << shownTexts();
  const json charge = json::parse(posts("charge")[0].body);
  // Only what is typed and shown follows the business; the body keeps the point and no separator
  // of thousands.
  EXPECT_EQ(charge["unit_price"], "1250.50");
  EXPECT_EQ(charge["quantity"], "1.5");
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("extra-price")) && tester.exists(find::text("Laundry")); })) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining("1,50 × " + PriceFormatter::format(1250.5)))) << shownTexts();

  press(find::key("stay-primary"));
  ASSERT_TRUE(waitFor(find::key("desk-pay-amount"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Take " + PriceFormatter::format(1875.75)))) << shownTexts();
  press(find::key("desk-pay-confirm"));
  ASSERT_TRUE(waitFor(find::text("Ada Banda has checked out"))) << shownTexts();
  // The amount offered was confirmed untouched, so this shows that the dialog can read back the
  // text it filled in itself.
  EXPECT_EQ(json::parse(posts("payment")[0].body)["amount"], "1875.75");
}

TEST_F(StayScreenTest, ABookingMovesToAnotherRoomAndIsCancelledKeepingItsDeposit) {
  {
    std::lock_guard guard(state->lock);
    // An arrival tomorrow keeps the stay a booking that cannot be checked in yet, while it can
    // still be moved and cancelled.
    state->arrival = isoDay(1);
    state->room = 11;
    state->roomNumber = "101";
    state->payments = 100;
  }
  open();
  EXPECT_TRUE(tester.exists(find::text("Arrives " + shortDay(Date(std::chrono::sys_days(hotelToday()) + std::chrono::days(1))))));
  press(find::tooltip("More"));
  press(find::text("Move room"));
  ASSERT_TRUE(waitFor(find::text("Move to which room?"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("move-room-101"))) << "the stay's own room is not offered";
  EXPECT_TRUE(tester.exists(find::text("Suite · different type · Clean")));
  press(find::key("move-room-102"));
  ASSERT_TRUE(waitFor(find::text("Moved to room 102"))) << shownTexts();
  ASSERT_EQ(posts("move").size(), 1u);
  EXPECT_EQ(json::parse(posts("move")[0].body)["room"], 12);
  // The move asks for free rooms of any type, unlike the check-in; that is why the suite 102 is
  // offered and marked as a different type.
  EXPECT_EQ(server.requestsTo("/api/verticals/hospitality/rooms/free/").back().params.count("room_type"), 0u);

  // Waits for the page to show the new room before opening the menu again, so that the cancelling
  // starts from the stay as moved.
  ASSERT_TRUE(waitFor(find::text("BK-7 · Room 102"))) << shownTexts();
  press(find::tooltip("More"));
  press(find::text("Cancel booking"));
  ASSERT_TRUE(waitFor(find::text("A deposit of " + PriceFormatter::format(100) + " was paid."))) << shownTexts();
  tester.enterText(find::key("cancel-reason"), "   ");
  tester.pump();
  // Tapped directly, since with only blanks for a reason the button is not expected to react.
  tester.tap(find::key("cancel-confirm"));
  tester.pump();
  EXPECT_TRUE(tester.exists(find::key("cancel-reason"))) << "a blank reason cannot cancel";
  press(find::key("cancel-keep-deposit"));
  tester.enterText(find::key("cancel-reason"), " Plans changed ");
  tester.pump();
  // Sent with the dialog open: refused, the dialog says why and keeps the reason and the choice.
  {
    std::lock_guard guard(state->lock);
    state->cancelRefusals = 1;
  }
  press(find::key("cancel-confirm"));
  ASSERT_TRUE(waitFor(find::key("cancel-failure"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining("The guest has already arrived.").inside(find::key("cancel-failure"))));
  // The blanks round the reason are still in the field after the refusal; they are cut from the
  // body sent and not from what was typed.
  EXPECT_EQ(typedIn("cancel-reason"), " Plans changed ");
  press(find::key("cancel-confirm"));
  ASSERT_TRUE(waitFor(find::text("Booking cancelled"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("cancel-reason")));
  ASSERT_EQ(posts("cancel").size(), 2u);
  for (const auto& sent : posts("cancel")) {
    // Both attempts send the same body, so the refusal lost neither the reason nor the choice. The
    // refund method goes along even when the deposit is kept.
    EXPECT_EQ(json::parse(sent.body), (json{{"reason", "Plans changed"}, {"keep_deposit", true}, {"refund_method", "cash"}}));
    EXPECT_FALSE(keyOf(sent).empty());
  }
  ASSERT_TRUE(waitFor(find::text("Cancelled"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("stay-action-bar")));
}

TEST_F(StayScreenTest, ADiscountIsCappedAtTheChargesAndALineIsVoided) {
  inHouseForANight();
  open();
  press(find::tooltip("More"));
  press(find::text("Give a discount"));
  ASSERT_TRUE(waitFor(find::text("Returning guest"))) << shownTexts();
  press(find::text("Returning guest"));
  press(find::key("desk-reason-confirm"));
  ASSERT_TRUE(waitFor(find::text("Charged so far: " + PriceFormatter::format(800)))) << shownTexts();
  tester.enterText(find::key("discount-amount"), "900");
  tester.pump();
  press(find::key("discount-confirm"));
  // 900 is more than the 800 charged. The dialog finds that out itself, so no request is made and
  // the amount stays for correction.
  ASSERT_TRUE(waitFor(find::textContaining("cannot be more than").inside(find::key("discount-failure")))) << shownTexts();
  EXPECT_TRUE(posts("discount").empty());
  EXPECT_EQ(typedIn("discount-amount"), "900");

  tester.enterText(find::key("discount-amount"), "100");
  tester.pump();
  press(find::key("discount-confirm"));
  ASSERT_TRUE(waitFor(find::text("Discount given"))) << shownTexts();
  ASSERT_EQ(posts("discount").size(), 1u);
  EXPECT_EQ(json::parse(posts("discount")[0].body), json({{"amount", "100.00"}, {"reason", "Returning guest"}}));

  press(find::key("line-1"));
  ASSERT_TRUE(waitFor(find::text("Void \"Night\"?"))) << shownTexts();
  press(find::text("Posted by mistake"));
  press(find::key("desk-reason-confirm"));
  ASSERT_TRUE(waitFor(find::text("Voided"))) << shownTexts();
  const auto voids = server.requestsTo("/api/verticals/hospitality/stays/7/lines/1/void/");
  ASSERT_EQ(voids.size(), 1u);
  EXPECT_EQ(json::parse(voids[0].body)["reason"], "Posted by mistake");
  ASSERT_TRUE(waitFor(find::textContaining("void: Posted by mistake"))) << shownTexts();
  // Tapped directly, as the line is on the page but no longer opens. The page was awaited with the
  // void's reason first, or the tap could still meet the old line.
  tester.tap(find::key("line-1"));
  tester.pump();
  EXPECT_FALSE(tester.exists(find::key("desk-reason-field"))) << "a void line opens nothing";
}

// A void the server refuses is said inside its dialog, which keeps the reason chosen; confirmed again it goes.
TEST_F(StayScreenTest, ARefusedVoidIsSaidInItsDialogWhichKeepsTheReason) {
  inHouseForANight();
  // Only the first void is refused; the counter falls to 0 and the second one goes through.
  state->voidRefusals = 1;
  open();
  press(find::key("line-1"));
  ASSERT_TRUE(waitFor(find::text("Void \"Night\"?"))) << shownTexts();
  press(find::key("desk-reason-chip-2"));  // "Wrong amount"
  press(find::key("desk-reason-confirm"));
  ASSERT_TRUE(waitFor(find::key("desk-reason-failure"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining("The night audit has closed this line.").inside(find::key("desk-reason-failure"))));
  ASSERT_TRUE(tester.exists(find::key("desk-reason-field")));
  EXPECT_EQ(typedIn("desk-reason-field"), "Wrong amount");

  press(find::key("desk-reason-confirm"));
  ASSERT_TRUE(waitFor(find::text("Voided"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("desk-reason-field")));
  const auto voids = server.requestsTo("/api/verticals/hospitality/stays/7/lines/1/void/");
  ASSERT_EQ(voids.size(), 2u);
  for (const auto& sent : voids) {
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(json::parse(sent.body), (json{{"reason", "Wrong amount"}}));
    EXPECT_FALSE(keyOf(sent).empty());
  }
  // A refusal settles the outcome, so the entry lets its key go. The old key would be kept only if
  // the first void might have been recorded.
  EXPECT_NE(keyOf(voids[0]), keyOf(voids[1])) << "a refused void is no write: the next one is a write of its own";
}

// The desk's check-in and room move, the extra charge and the discount send while their dialog is open.
// Escape before sending sends nothing; a refusal is said inside the dialog with the server's text and keeps
// what was typed or chosen; a lost answer says it may have been recorded, keeps the input and its key and
// reads the stay again; a second press while it sends is ignored; confirmed again, the same write goes under
// the same key and is recorded once.
TEST_F(StayScreenTest, TheDeskDialogsSendWhileOpenAndSayARefusalInside) {
  // What differs between the four dialogs; the steps themselves are the same for all rows.
  // `dialog` is a key that exists only while the dialog is open, and serves to see it stay or
  // close.
  struct Row {
    const char* action;
    std::function<void()> openDialog;
    const char* dialog;  // the key of what stays open
    const char* field;   // the text field that keeps what was typed; none: a choice
    const char* typed;
    const char* confirm;
    const char* failure;
    json body;
    const char* done;
    bool queuedWhenLost = false;  // a lost answer queues the write for the outbox, which sends it under its key
    bool foundWhenLost = false;   // a lost answer is looked for on the stay read again, which lists the write
  };
  // The order of the rows matters: the first checks the guest in, and the charge and the discount
  // are offered only to a stay in house. The move comes before them and leaves the stay in room
  // 102.
  const std::vector<Row> rows{
      {"check-in",
       [this] {
         press(find::key("stay-primary"));
         ASSERT_TRUE(waitFor(find::text("Check in to 101"))) << shownTexts();
         tester.enterText(find::key("check-in-id-number"), "AB123");
         tester.pump();
       },
       "check-in-id-number", "check-in-id-number", "AB123", "check-in-confirm", "check-in-failure",
       {{"room", 11}, {"allow_dirty", true}, {"id_type", "nrc"}, {"id_number", "AB123"}}, "Ada Banda is in room 101", true},
      {"move",
       [this] {
         press(find::tooltip("More"));
         press(find::text("Move room"));
         ASSERT_TRUE(waitFor(find::text("Move to which room?"))) << shownTexts();
       },
       "move-cancel", nullptr, "", "move-room-102", "move-failure", {{"room", 12}, {"reason", ""}}, "Moved to room 102"},
      {"charge",
       [this] {
         press(find::key("stay-add-charge"));
         press(find::key("extra-chip-Laundry"));
         tester.enterText(find::key("extra-price"), "150");
         tester.pump();
       },
       "extra-price", "extra-price", "150", "extra-confirm", "extra-failure",
       {{"description", "Laundry"}, {"unit_price", "150.00"}, {"quantity", "1.0"}}, "Added to the bill", false, true},
      {"discount",
       [this] {
         press(find::tooltip("More"));
         press(find::text("Give a discount"));
         press(find::text("Complaint"));
         press(find::key("desk-reason-confirm"));
         ASSERT_TRUE(waitFor(find::key("discount-amount")));
         tester.enterText(find::key("discount-amount"), "100");
         tester.pump();
       },
       "discount-amount", "discount-amount", "100", "discount-confirm", "discount-failure", {{"amount", "100.00"}, {"reason", "Complaint"}},
       "Discount given", false, true},
  };
  // A booking due today, already charged a night.
  {
    std::lock_guard guard(state->lock);
    // The night charged beforehand is what the discount of 100 is measured against.
    state->charges = 800;
  }
  state->addLine("room", "Night", 800);
  open();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.action);
    // For a row with no text field, the move, there is nothing typed to compare, so this holds by
    // itself.
    auto kept = [&] { return !row.field || typedIn(row.field) == row.typed; };
    row.openDialog();
    tester.sendKey(ui::keys::escape);
    tester.pump();
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key(row.dialog)); })) << "Escape closes the dialog";
    EXPECT_TRUE(posts(row.action).empty()) << "nothing sent before the press";

    // The refusal is the first POST of the row to reach the server; the presses closed by Escape
    // sent none.
    state->refusals.refuseNext(row.action);
    row.openDialog();
    press(find::key(row.confirm));
    ASSERT_TRUE(waitFor(find::key(row.failure))) << shownTexts();
    EXPECT_TRUE(tester.exists(find::textContaining("The folio of this stay is closed for " + std::string(row.action) + "s.")
                                  .inside(find::key(row.failure))));
    EXPECT_TRUE(tester.exists(find::key(row.dialog)));
    EXPECT_TRUE(kept());

    const std::size_t readsBefore = server.requestsTo("/api/verticals/hospitality/stays/7/").size();
    // The check-in is left out because a lost answer would send it to the outbox rather than back
    // to its dialog. Its second POST is simply answered.
    if (!row.queuedWhenLost) losing->losesNext = 1;
    // Holding the answer keeps the write under way while the second press is made. It must begin
    // before the tap, or the answer could be back first.
    state->held.hold(true);
    tester.tap(find::key(row.confirm));
    tester.pump();
    // Two by now: the refused one and the one held. Waiting for it makes sure that the next tap
    // really falls while the write is being sent.
    ASSERT_TRUE(pumpUntil([&] { return posts(row.action).size() == 2; }));
    tester.tap(find::key(row.confirm));  // a second press while it sends
    tester.pump();
    state->held.hold(false);
    // Only the move comes to this. The charge and the discount post a line that is found on the
    // stay read again, and so close by themselves; a move posts none, so the desk has to confirm
    // again.
    const bool again = !row.queuedWhenLost && !row.foundWhenLost;  // sent a third time, under the second's key
    if (again) {
      ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again").inside(find::key(row.failure))))
          << shownTexts();
      EXPECT_TRUE(kept());
      EXPECT_TRUE(pumpUntil([&] { return server.requestsTo("/api/verticals/hospitality/stays/7/").size() > readsBefore; }))
          << "the stay is read again";
      press(find::key(row.confirm));
    }
    ASSERT_TRUE(waitFor(find::text(row.done))) << shownTexts();
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key(row.dialog)); })) << "closed once recorded";
    const auto sent = posts(row.action);
    // Three for the move: refused, lost and repeated. The other rows have two, the refused one and
    // the one that was recorded.
    ASSERT_EQ(sent.size(), again ? 3u : 2u) << "the second press sent nothing";
    for (const auto& request : sent) {
      EXPECT_EQ(request.method, "POST");
      EXPECT_EQ(json::parse(request.body), row.body);
      EXPECT_FALSE(keyOf(request).empty());
    }
    EXPECT_NE(keyOf(sent[0]), keyOf(sent[1])) << "a refused write is no write";
    if (again) {
      // The server has seen this key with the lost answer, so it answers the third request without
      // moving the guest again.
      EXPECT_EQ(keyOf(sent[1]), keyOf(sent[2])) << "after a lost answer the same write goes under its key";
    }
  }
  std::lock_guard guard(state->lock);
  // 800 for the night and 150 for the laundry make 950, and the discount of 100 stands under
  // payments. A write recorded twice would show in these sums.
  EXPECT_DOUBLE_EQ(state->charges, 950);
  EXPECT_DOUBLE_EQ(state->payments, 100);
}

// By keyboard alone: Tab stops on a folio line that can be voided, passes a void one by, and Enter opens the
// line's void as a tap does.
// A room taken by another guest while its dialog was open: the 409's words are said inside the dialog, the
// free rooms are read again so the taken one is no longer offered, and the room offered instead goes through.
TEST_F(StayScreenTest, ARoomTakenMeanwhileIsNoLongerOfferedAfterItsRefusal) {
  // A row gives the room to be refused, how its dialog is opened, and how the other room is then
  // chosen. After its refusal the check-in goes over to 103 by itself, while in the move the desk
  // presses 103.
  const struct {
    const char* action;
    const char* taken;
    std::function<void()> openDialog;
    const char* pressTaken;  // the press on the taken room (its chip, or its row)
    const char* failure;
    std::function<void()> pressOther;
  } rows[] = {
      {"check-in", "101", [this] { press(find::key("stay-primary")); }, "check-in-confirm", "check-in-failure",
       [this] {
         ASSERT_TRUE(waitFor(find::text("Check in to 103"))) << "the free room was not chosen instead: " << shownTexts();
         press(find::key("check-in-confirm"));
       }},
      {"move", "102",
       [this] {
         press(find::tooltip("More"));
         press(find::text("Move room"));
       },
       "move-room-102", "move-failure", [this] { press(find::key("move-room-103")); }},
  };
  // The booking is checked in by the first row and moved by the second.
  open();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.action);
    {
      std::lock_guard guard(state->lock);
      // Set before the dialog opens, but it acts only when the write arrives, so the room is still
      // offered at first, as it would be when another desk takes it in between.
      state->takeNext = row.taken;
    }
    row.openDialog();
    ASSERT_TRUE(waitFor(find::key(row.pressTaken))) << shownTexts();
    press(find::key(row.pressTaken));
    ASSERT_TRUE(waitFor(find::key(row.failure))) << shownTexts();
    EXPECT_TRUE(tester.exists(find::text(std::string("Room ") + row.taken + " was just taken by another guest.").inside(find::key(row.failure))));
    // Rooms are offered as chips in the check-in and as rows in the move. Both keys are checked,
    // so one condition serves the two dialogs.
    EXPECT_TRUE(pumpUntil([&] { return !tester.exists(find::key(std::string("check-in-chip-") + row.taken)) &&
                                       !tester.exists(find::key(std::string("move-room-") + row.taken)); }))
        << "the taken room is still offered: " << shownTexts();
    // An ASSERT that fails inside the lambda leaves only the lambda. This wrapper passes the
    // failure on and stops the test there.
    ASSERT_NO_FATAL_FAILURE(row.pressOther());
    ASSERT_TRUE(pumpUntil([&] { return posts(row.action).size() == 2; })) << shownTexts();
    // The second request must name room 13, which is 103. The body is what tells, as the server
    // puts the stay in its fixed room either way.
    EXPECT_EQ(json::parse(posts(row.action)[1].body).value("room", 0), 13);
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key(row.failure)); })) << "the dialog stayed: " << shownTexts();
  }
}

TEST_F(StayScreenTest, TabReachesAFolioLineAndEnterOpensItsVoid) {
  inHouseForANight();
  state->addLine("extra", "Minibar", 40);
  {
    std::lock_guard guard(state->lock);
    // Index 1 is the second line, "Minibar", which has id 2. It is marked before the page is
    // opened, so the page loads it as void.
    state->lines[1]["is_void"] = true;
    state->lines[1]["void_reason"] = "Posted by mistake";
  }
  open();
  ASSERT_TRUE(waitFor(find::text("Night"))) << shownTexts();
  // Round the page once, then on to the line.
  const std::set<std::string> passed = testsupport::labelsTabStopsOn(tester);
  ASSERT_TRUE(testsupport::tabTo(tester, "Night")) << "Tab never reaches the folio line";
  // The stops are gathered over a whole round first, as reaching "Night" alone would not show that
  // the void line was passed by.
  EXPECT_FALSE(passed.count("Minibar")) << "Tab stops on a void line";
  tester.sendKey(ui::keys::enter);
  ASSERT_TRUE(waitFor(find::text("Void \"Night\"?"))) << shownTexts();
}

TEST_F(StayScreenTest, ACheckInMadeOfflineIsQueuedAndTheStayRefusesOtherWritesUntilItIsSent) {
  open();
  // The free rooms and the settings are read once online, so that saved copies are there.
  press(find::key("stay-primary"));
  ASSERT_TRUE(waitFor(find::text("Check in to 101"))) << shownTexts();
  press(find::key("check-in-cancel"));
  // Waits for what is still under way before the server goes, so that the copies just read are
  // saved and no request is cut off halfway.
  ASSERT_TRUE(goOfflineOnceSettled());
  press(find::key("stay-primary"));
  ASSERT_TRUE(waitFor(find::text("Check in to 101"))) << shownTexts();
  press(find::key("check-in-confirm"));
  ASSERT_TRUE(waitFor(find::text("Saved on this device. It will sync when you are back online."))) << shownTexts();
  // The message of a finished check-in must not appear: the server has not had the write and may
  // still refuse it.
  EXPECT_FALSE(tester.exists(find::text("Ada Banda is in room 101"))) << "a check-in waiting on the device is said as done";
  ASSERT_TRUE(waitFor(find::text("In house (waiting to sync)"))) << shownTexts();
  EXPECT_TRUE(posts("check-in").empty());
  // The page already shows the guest as in house from the waiting copy, with the buttons of that
  // status, though the ones that write to the bill refuse.
  EXPECT_TRUE(tester.exists(find::text("Check out")));
  press(find::key("stay-payment"));
  ASSERT_TRUE(waitFor(find::text("Sync this record before performing this action."))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("desk-pay-amount")));
  EXPECT_TRUE(posts("payment").empty());
}

}  // namespace
