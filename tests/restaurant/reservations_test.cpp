// Table bookings: the record read from its JSON forms and the body a new booking sends, the stages with
// their chips, actions and tab counts, and the bookings screen on the headless tester against the loopback
// server (a booking seated on a double tap opens one check, confirming, a refused action, the create form).

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/services/local_time.hpp"
#include "screens/verticals/restaurant/front_rules.hpp"
#include "screens/verticals/restaurant/reservations_screen.hpp"
#include "screens/verticals/restaurant/restaurant_screen.hpp"
#include "support/local_zone.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;
using Route = router::Route<ui::Node>;
using namespace std::chrono_literals;

// A field that is absent or unreadable falls back to a default and does not fail the whole record,
// and the booking goes out again without the optional keys it has no value for. The zone is fixed
// for the whole test, so the local times below don't depend on the machine.
TEST(TableReservationRecord, ReadsTolerantlyAndSendsOnlyWhatItHas) {
  const support::LocalZone zone("XXX-2");  // two hours east of UTC
  // Taken before the record is read, so a default of "now" can only be equal or later.
  const Timestamp before = currentTimestamp();
  TableReservation booking = TableReservation::fromJson(json::object());
  EXPECT_EQ(booking.status, "pending");
  EXPECT_EQ(booking.partySize, 1);
  EXPECT_EQ(booking.durationMinutes, 90);
  EXPECT_FALSE(booking.customerId);
  EXPECT_GE(booking.reservedFor, before) << "a missing time is the time of loading";

  // Each value is off in its own way: 4.9 is cut to table 4, the number 12 becomes the text "12",
  // "x" leaves the party at its default of 1, and 120.0 reads as 120 minutes.
  booking = TableReservation::fromJson({{"id", "7"}, {"table_id", 4.9}, {"table_number", 12}, {"status", "no_show"},
                                        {"party_size", "x"}, {"duration_minutes", 120.0}, {"reserved_for", "2026-03-05T17:00:00Z"},
                                        {"customer_id", "abc"}, {"guest_name", "Ann"}});
  EXPECT_EQ(booking.id, 7);
  EXPECT_EQ(booking.table, 4);
  EXPECT_EQ(booking.tableNumber, "12");
  EXPECT_EQ(booking.partySize, 1);
  EXPECT_EQ(booking.durationMinutes, 120);
  EXPECT_EQ(booking.customerId, 0) << "present but unreadable";
  // With both keys present, "table" wins over "table_id".
  EXPECT_EQ(TableReservation::fromJson({{"table", 3}, {"table_id", 9}}).table, 3);

  // 19:00 local, two hours east of UTC, goes out as 17:00 UTC; no notes and no customer: no keys.
  booking.reservedFor = localDateTime(Date{std::chrono::year{2026}, std::chrono::month{3}, std::chrono::day{5}}, {.hour = 19, .minute = 0});
  // The unreadable customer left a 0 behind, which counts as present; clearing it is what keeps
  // customer_id out of the body.
  booking.customerId.reset();
  // Converting to plain json makes the comparison blind to key order. The empty phone is still
  // sent, while the id, the table number and the status are not.
  EXPECT_EQ(json(booking.toCreateJson()),
            json::parse(R"({"table":4,"guest_name":"Ann","guest_phone":"","party_size":1,"reserved_for":"2026-03-05T17:00:00.000Z",
                            "duration_minutes":120})"));
  // The text is in local time, so the moment sent as 17:00 UTC reads 7:00 PM here.
  EXPECT_EQ(reservationTimeText(booking.reservedFor), "Thu 5 Mar, 7:00 PM");
  booking.notes = "High chair";
  booking.customerId = 31;
  const auto body = booking.toCreateJson();
  std::vector<std::string> keys;
  // Walks the body as built, without the conversion used above, because this check is about the
  // order of the keys; the two optional ones come last.
  for (const auto& [key, value] : body.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"table", "guest_name", "guest_phone", "party_size", "reserved_for", "duration_minutes", "notes",
                                            "customer_id"}));
}

// The plain functions behind the screen: what a status shows and allows, which bookings a tab
// lists and in what order, and the limits the form applies. Times are offsets from one fixed noon,
// so nothing here hangs on the clock.
TEST(BookingStages, ChipsActionsTabsAndOrder) {
  struct Case {
    const char* status;
    const char* label;
    ui::Color color;
    std::vector<std::string> actions;
  };
  // Only pending and confirmed offer actions, and confirmed no longer offers confirm. The last row
  // shows a status with no actions still getting a chip: its name in capitals, in the same amber
  // as pending.
  for (const Case& c : {Case{"pending", "PENDING", ui::Color::rgb(0xF59E0B), {"confirm", "seat", "cancel"}},
                        Case{"confirmed", "CONFIRMED", ui::Color::rgb(0x10B981), {"seat", "cancel"}},
                        Case{"seated", "SEATED", ui::Color::rgb(0x2564EB), {}}, Case{"completed", "COMPLETED", ui::Color::rgb(0x94A3B8), {}},
                        Case{"cancelled", "CANCELLED", ui::Color::rgb(0xEF4444), {}}, Case{"no_show", "NO SHOW", ui::Color::rgb(0xEF4444), {}},
                        Case{"waitlist", "WAITLIST", ui::Color::rgb(0xF59E0B), {}}}) {
    EXPECT_EQ(reservationStatusLabel(c.status), c.label);
    EXPECT_EQ(reservationStatusColor(c.status), c.color) << c.status;
    EXPECT_EQ(reservationActions(c.status), c.actions) << c.status;
  }
  const Timestamp noon = *parseIsoTimestamp("2026-03-05T12:00:00Z");
  // Builds a booking with just an id, a status and a time; the ids let the lists below be compared
  // as short rows of numbers.
  auto at = [&](std::int64_t id, const char* status, std::chrono::minutes offset) {
    TableReservation booking;
    booking.id = id;
    booking.status = status;
    booking.reservedFor = noon + offset;
    return booking;
  };
  const std::vector<TableReservation> bookings{at(1, "confirmed", 7h), at(2, "pending", 0min), at(3, "no_show", 1h),
                                               at(4, "completed", 0min), at(5, "cancelled", 7h), at(6, "seated", 2h)};
  auto ids = [](const std::vector<TableReservation>& list) {
    std::vector<std::int64_t> out;
    for (const auto& booking : list) out.push_back(booking.id);
    return out;
  };
  // Pending and confirmed, earliest first: 2 at 12:00, then 1 at 19:00, though 1 comes first in
  // the input.
  EXPECT_EQ(ids(reservationsFiltered(bookings, "active")), (std::vector<std::int64_t>{2, 1}));
  EXPECT_EQ(ids(reservationsFiltered(bookings, "seated")), (std::vector<std::int64_t>{6}));
  // Completed and cancelled only; the no-show, 3, is left out. Booking 5 at 19:00 therefore
  // precedes 4 at 12:00.
  EXPECT_EQ(ids(reservationsFiltered(bookings, "done")), (std::vector<std::int64_t>{5, 4})) << "latest first";
  // Every status, earliest first. Equal times keep their input order: 2 before 4 at 12:00, and 1
  // before 5 at 19:00.
  EXPECT_EQ(ids(reservationsFiltered(bookings, "all")), (std::vector<std::int64_t>{2, 4, 3, 6, 1, 5}));

  // Coming up: pending and confirmed from half an hour ago, at most four.
  const std::vector<TableReservation> soon{at(1, "confirmed", -20min), at(2, "confirmed", -40min), at(3, "seated", 5min),
                                           at(4, "pending", 10min), at(5, "pending", 30min), at(6, "pending", 20min), at(7, "pending", 60min)};
  // The window opens at 11:30, so 1 at 11:40 stays and 2 at 11:20 drops out. Booking 3 is already
  // seated. The rest sort to 1, 4, 6, 5, 7, and the limit of four cuts 7.
  EXPECT_EQ(ids(bookingsComingUp(soon, noon)), (std::vector<std::int64_t>{1, 4, 6, 5}));

  // Spaces around the number are ignored; zero and an empty field give the same message.
  EXPECT_EQ(bookingPartySizeError(" 3 "), std::nullopt);
  EXPECT_EQ(bookingPartySizeError("0"), "Enter valid size");
  EXPECT_EQ(bookingPartySizeError(""), "Enter valid size");
  EXPECT_EQ(bookingDurationError("14"), "Minimum 15 minutes");
  EXPECT_EQ(bookingDurationError("15"), std::nullopt);
  EXPECT_EQ(bookingGuestNameError("  "), "Guest name is required");
  // A time slightly past is still accepted, as the clock moves on while the form is being filled
  // in: 30 seconds late passes, two minutes late does not.
  EXPECT_TRUE(bookingTimeAccepted(noon - 30s, noon));
  EXPECT_FALSE(bookingTimeAccepted(noon - 2min, noon));
}

// One booking as the server lists it. Table, party and duration are the same for all, so the tests
// vary only the guest, status and time.
json bookingJson(int id, const std::string& guest, const std::string& status, const std::string& at) {
  return {{"id", id}, {"table", 4}, {"table_number", "4"}, {"status", status}, {"guest_name", guest}, {"guest_phone", "0999"},
          {"party_size", 3}, {"reserved_for", at}, {"duration_minutes", 90}};
}

// Runs the bookings screen against a scripted server. The handler answers from the fields below
// and records each POST; it shares them with the test through the mutex. It never changes the list
// itself, so a booking that was confirmed or seated comes back from a reload with its old status.
class BookingsScreenTest : public LoopbackScreenTest {
 protected:
  BookingsScreenTest() : LoopbackScreenTest({}) {
    PriceFormatter::configure();
    const auto reply = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      // rfind with position 0 is a prefix test: any path under this one gets an empty list.
      if (req.path.rfind("/api/tenant-config/business-modules/", 0) == 0) return answer(res, 200, json::array());
      if (req.path == "/api/verticals/restaurant/tables/") {
        return answer(res, 200, json::array({{{"id", 4}, {"number", "4"}, {"name", ""}, {"capacity", 4}, {"status", "available"}}}));
      }
      // Listing and creating share this path, so the method has to be checked here; a POST falls
      // through to the branch below.
      if (req.path == "/api/verticals/restaurant/reservations/" && req.method == "GET") {
        return answer(res, 200, {{"data", {{"results", bookings}}}});
      }
      if (req.method == "POST") {
        // Recorded before any refusal, so refused requests count in sent() too. Parsing without
        // exceptions turns a malformed body into a discarded value, which then fails the test's
        // comparison and not the handler.
        posts.push_back({req.path, json::parse(req.body, nullptr, false)});
        if (writeStatus != 200) return answer(res, writeStatus, {{"detail", "That booking has moved on."}});
        if (req.path.find("/seat/") != std::string::npos) return answer(res, 200, seatAnswer);
        // Creation echoes the body that was sent, with an id added; the path must match exactly,
        // since the action paths begin with it.
        if (req.path == "/api/verticals/restaurant/reservations/") {
          json created = posts.back().second;
          created["id"] = 40;
          return answer(res, 201, created);
        }
        return answer(res, 200, json::object());
      }
      return answer(res, 404, {{"detail", "Not found."}});
    };
    server.get(".*", reply);
    server.post(".*", reply);
  }
  // The screen is ended here because the fields the handler uses are destroyed before the base
  // destructor runs.
  ~BookingsScreenTest() override { endScreen(); }

  void open() {
    startRouter({Route{.path = "/verticals/restaurant/reservations",
                       .builder = [](const router::RouteState&) -> ui::Node {
                         return ui::view<RestaurantScreen>(RestaurantScreenProps{.section = 4});
                       }},
                 Route{.path = "/verticals/restaurant/checks/:id", .builder = [](const router::RouteState& s) -> ui::Node {
                         return ui::Text{.text = "check " + s.pathParameters.at("id")};
                       }}},
                "/verticals/restaurant/reservations");
  }
  // Returns a copy made under the lock, so the caller can inspect it while the server goes on
  // recording.
  std::vector<std::pair<std::string, json>> sent() {
    std::lock_guard lock(mutex);
    return posts;
  }

  std::mutex mutex;
  json bookings = json::array();
  json seatAnswer = {{"check_id", 55}};
  std::vector<std::pair<std::string, json>> posts;
  // Anything but 200 makes every POST fail with that status; reads are not affected.
  int writeStatus = 200;
};

TEST_F(BookingsScreenTest, TabsCountTheirCardsAndADoubleTapSeatsOnce) {
  const std::string later = formatIsoTimestamp(wallClockNow() + 3h);
  bookings = json::array({bookingJson(1, "Ann", "pending", later), bookingJson(2, "Bea", "confirmed", later),
                          bookingJson(3, "Cy", "no_show", later), bookingJson(4, "Di", "completed", later)});
  open();
  // Ann and Bea are upcoming and Di is done. Cy's no-show counts only under All, which is why the
  // other three tabs add up to 3 and not 4.
  ASSERT_TRUE(waitFor(find::text("Upcoming (2)"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Seated (0)")));
  EXPECT_TRUE(tester.exists(find::text("Done (1)")));
  EXPECT_TRUE(tester.exists(find::text("All (4)")));
  EXPECT_TRUE(tester.exists(find::key("booking-confirm-1")));
  EXPECT_FALSE(tester.exists(find::key("booking-confirm-2")));
  EXPECT_FALSE(tester.exists(find::text("Cy"))) << "a no-show only under All";
  EXPECT_TRUE(tester.exists(find::text("3 guests").inside(find::key("booking-1"))));

  // The position is read once, so the second tap lands on the same spot whatever the first one did
  // to the button.
  const ui::Offset seat = tester.rectOf(find::key("booking-seat-2")).center();
  tester.tapAt(seat);
  tester.tapAt(seat);
  ASSERT_TRUE(waitFor(find::text("check 55"))) << shownTexts();
  // Leaves time for a second request to arrive; counting at once could miss it.
  pumpFor(200ms);
  const auto posted = sent();
  ASSERT_EQ(posted.size(), 1u) << "a double tap seats once";
  EXPECT_EQ(posted[0].first, "/api/verticals/restaurant/reservations/2/seat/");
  EXPECT_EQ(posted[0].second, json::parse(R"({"open_check":true})"));
  EXPECT_FALSE(tester.exists(find::text("Booking seated")));

  ASSERT_TRUE(appRouter->pop());
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("check 55")); }));
  ASSERT_TRUE(waitFor(find::text("All (4)"))) << "the reload after seating keeps the list";
  tester.tap(find::text("All (4)"));
  ASSERT_TRUE(waitFor(find::text("NO SHOW")));
  EXPECT_FALSE(tester.exists(find::key("booking-seat-3")));
}

TEST_F(BookingsScreenTest, ConfirmingSeatingWithoutACheckAndARefusal) {
  bookings = json::array({bookingJson(1, "Ann", "pending", formatIsoTimestamp(wallClockNow() + 3h))});
  // The id is text here, not a number, so it must not open a check.
  seatAnswer = {{"check_id", "55"}};
  open();
  ASSERT_TRUE(waitFor(find::key("booking-confirm-1"))) << shownTexts();
  tester.tap(find::key("booking-confirm-1"));
  ASSERT_TRUE(waitFor(find::text("Booking confirmed")));
  EXPECT_EQ(sent().back().first, "/api/verticals/restaurant/reservations/1/confirm/");
  EXPECT_EQ(sent().back().second, json::object());
  // The card may be gone for a moment during the reload, so its existence is tested before the
  // button is looked up.
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::key("booking-seat-1")) && tester.one(find::key("booking-seat-1")).node().as<ui::Button>().enabled; }));
  tester.tap(find::key("booking-seat-1"));
  ASSERT_TRUE(waitFor(find::text("Booking seated"))) << "an answer without a whole check id stays here";
  EXPECT_FALSE(tester.exists(find::text("check 55")));

  // Nor does a check id of 0 name a check to open.
  {
    // The lock is held only for the change: the handler needs the same mutex, so keeping it while
    // waiting would block the replies.
    std::lock_guard lock(mutex);
    seatAnswer = {{"check_id", 0}};
  }
  // The first message has to disappear, or the wait after the second tap would be met by the old
  // one.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Booking seated")); })) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return tester.one(find::key("booking-seat-1")).node().as<ui::Button>().enabled; }));
  tester.tap(find::key("booking-seat-1"));
  ASSERT_TRUE(waitFor(find::text("Booking seated"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("check 0")));

  {
    std::lock_guard lock(mutex);
    writeStatus = 400;
  }
  ASSERT_TRUE(pumpUntil([&] { return tester.one(find::key("booking-cancel-1")).node().as<ui::Button>().enabled; }));
  tester.tap(find::key("booking-cancel-1"));
  // The server's own detail is appended to the screen's wording.
  ASSERT_TRUE(waitFor(find::text("Could not update booking: That booking has moved on."))) << shownTexts();
  EXPECT_EQ(sent().back().first, "/api/verticals/restaurant/reservations/1/cancel/");
  EXPECT_TRUE(pumpUntil([&] { return tester.one(find::key("booking-cancel-1")).node().as<ui::Button>().enabled; }))
      << "the card stays as it was, ready again";

  // Refused as the booking moved on meanwhile (a 409): the page says why and reads the bookings again.
  {
    std::lock_guard lock(mutex);
    writeStatus = 409;
  }
  // Counted before the tap, so a quick reload can't slip in ahead of the baseline.
  const std::size_t readsBeforeConflict = server.requestsTo("/api/verticals/restaurant/reservations/").size();
  tester.tap(find::key("booking-cancel-1"));
  EXPECT_TRUE(pumpUntil([&] { return server.requestsTo("/api/verticals/restaurant/reservations/").size() > readsBeforeConflict; }))
      << "the bookings were not read again after a 409";
  // The next tap needs an enabled button, so the reload has to settle first.
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::key("booking-cancel-1")) &&
                                     tester.one(find::key("booking-cancel-1")).node().as<ui::Button>().enabled; }));

  // A server failure may have cancelled it: the page says so and reads the bookings again.
  {
    std::lock_guard lock(mutex);
    writeStatus = 503;
  }
  const std::size_t reads = server.requestsTo("/api/verticals/restaurant/reservations/").size();
  tester.tap(find::key("booking-cancel-1"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return server.requestsTo("/api/verticals/restaurant/reservations/").size() > reads; }))
      << "the bookings were not read again";
}

// Saving is tried three times: with bad fields, with good fields but no table, and complete. Only
// the last may reach the server.
TEST_F(BookingsScreenTest, TheCreateFormChecksItsFieldsAndSendsTheBooking) {
  open();
  ASSERT_TRUE(waitFor(find::text("No bookings found"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("New bookings will appear here.")));
  tester.tap(find::key("bookings-new"));
  ASSERT_TRUE(waitFor(find::key("booking-save")));
  // Both values sit just under their limits, and the guest is left empty, so one save must show
  // all three messages together.
  tester.enterText(find::key("booking-party"), "0");
  tester.enterText(find::key("booking-duration"), "14");
  tester.tap(find::key("booking-save"));
  ASSERT_TRUE(waitFor(find::text("Guest name is required")));
  EXPECT_TRUE(tester.exists(find::text("Enter valid size")));
  EXPECT_TRUE(tester.exists(find::text("Minimum 15 minutes")));

  // The key belongs to a wrapper, so the editable text inside it is looked up. The spaces around
  // the name must be gone from the body sent.
  tester.enterText(find::type<ui::EditableText>().inside(find::key("booking-guest")), " Ann ");
  tester.enterText(find::key("booking-party"), "3");
  tester.enterText(find::key("booking-duration"), "15");
  tester.tap(find::key("booking-save"));
  // The table is asked for once the fields pass, and still nothing is posted.
  ASSERT_TRUE(waitFor(find::text("Select a table for the booking")));
  EXPECT_TRUE(sent().empty());

  ASSERT_TRUE(waitFor(find::text("Select a table"))) << shownTexts();
  tester.tap(find::text("Select a table"));
  // Built from the server's table: capacity 4 and status "available". Its name is empty, so it is
  // listed by its number, as "Table 4".
  ASSERT_TRUE(waitFor(find::text("4 seats · Available"))) << shownTexts();
  tester.tap(find::text("Table 4"));
  pumpFor(100ms);
  tester.tap(find::key("booking-save"));
  ASSERT_TRUE(waitFor(find::text("Booking created"))) << shownTexts();
  const auto posted = sent();
  // Exactly one request also proves that neither earlier save sent anything.
  ASSERT_EQ(posted.size(), 1u);
  const auto& [path, body] = posted[0];
  EXPECT_EQ(path, "/api/verticals/restaurant/reservations/");
  EXPECT_EQ(body["table"], 4);
  EXPECT_EQ(body["guest_name"], "Ann");
  EXPECT_EQ(body["party_size"], 3);
  EXPECT_EQ(body["duration_minutes"], 15);
  EXPECT_FALSE(body.contains("notes"));
  EXPECT_FALSE(body.contains("customer_id"));
  const auto when = parseIsoTimestamp(body["reserved_for"].get<std::string>());
  ASSERT_TRUE(when);
  // The time was never touched, so this is the form's default; ten minutes of slack cover rounding
  // and the time the test itself takes.
  EXPECT_GT(*when, wallClockNow() + 50min) << "an hour from now";
  EXPECT_TRUE(pumpUntil([&] { return !tester.exists(find::key("booking-save")); }));
}

}  // namespace
