// The front desk and the booking form on the headless tester against the loopback server: the in-house
// view reached by the route's view; a walk-in booked for tonight (its lost answer sent again under the same
// key) that opens its stay; a chart room that is not free every night cleared by the first check; and a
// change of a stay that is not found or did not load, which cannot be saved.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/utils/date_time.hpp"
#include "core/utils/price_formatter.hpp"
#include "screens/shared/route_params.hpp"
#include "screens/verticals/hospitality/screens/booking_form_screen.hpp"
#include "screens/verticals/hospitality/screens/hospitality_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/losing_transport.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// The server's rows, the query strings and the expected bodies all take their dates from here, so
// they agree on what today is.
std::string deskDay(int fromToday) {
  return formatIsoDate(Date(std::chrono::sys_days(hotelToday()) + std::chrono::days(fromToday)));
}

// Sets up the loopback server's answers, a transport that can lose an answer, and the routes. A
// test first adjusts deluxeFree if it needs to, then calls open(), acts through press() and the
// tester, and at the end reads the recorded requests to see what was sent.
class FrontDeskScreenTest : public LoopbackScreenTest {
 protected:
  FrontDeskScreenTest() : LoopbackScreenTest({"view_stay", "add_stay", "change_stay"}) {
    PriceFormatter::configure();
    const std::string base = "/api/verticals/hospitality/";
    server.get(base + "stays/", [](const httplib::Request& req, httplib::Response& res) {
      json rows = json::array();
      // Only the in-house view has a guest; any other view answers an empty list, which is what
      // brings up the arrivals page's empty message.
      if (req.get_param_value("view") == "in_house") {
        rows.push_back({{"id", 7}, {"number", "BK-7"}, {"status", "checked_in"}, {"status_display", "In house"},
                        {"guest_name", "Ada Banda"}, {"room_type", 2}, {"room_type_name", "Deluxe"}, {"room", 11},
                        {"room_number", "101"}, {"arrival_date", deskDay(-1)}, {"departure_date", deskDay(2)}, {"nights", 3},
                        {"folio", {{"charges", 800}, {"payments", 0}, {"balance", 800}, {"due_at_check_out", 2400}}}});
      }
      answer(res, 200, rows);
    });
    // The default plan is the second in the list, so a form that merely took the first plan would
    // send 3 instead of 4.
    server.get(base + "rate-plans/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 3}, {"name", "Room only"}, {"meal_plan", "room_only"}},
                                    {{"id", 4}, {"name", "Bed and breakfast"}, {"meal_plan", "bed_breakfast"}, {"is_default", true}}}));
    });
    // The handler captures the fixture and reads deluxeFree at each request, so the value set by a
    // test before open() is the one the form sees.
    server.get(base + "availability/", [this](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"room_types", json::array({{{"room_type", 2}, {"name", "Deluxe"}, {"available", deluxeFree},
                                                     {"base_rate", "800.00"},
                                                     {"rates", json::array({{{"rate_plan", 4}, {"name", "B&B"}, {"price", "950.00"}}})}}})}});
    });
    // Room 102 is the only free one, whatever dates are asked for. Room 101, with id 11, is known
    // to the rooms list below but missing here, which makes it the room that is not free.
    server.get(base + "rooms/free/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 12}, {"number", "102"}, {"room_type", 2}, {"floor", "1"}, {"status", "clean"}}}));
    });
    server.get(base + "rooms/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 11}, {"number", "101"}, {"room_type", 2}, {"room_type_name", "Deluxe"}, {"status", "clean"}},
                                    {{"id", 12}, {"number", "102"}, {"room_type", 2}, {"room_type_name", "Deluxe"}, {"status", "clean"}}}));
    });
    // Stay 8 exists as a route but cannot be loaded: each read of it fails with a 503 and this
    // message.
    server.get(base + "stays/8/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 503, {{"detail", "The hotel is resting."}});
    });
    server.post(base + "stays/", [this](const httplib::Request& req, httplib::Response& res) {
      // A refusal is counted down and returned before the body is read, so refuseBookings = 1
      // turns away one booking and lets the next through.
      if (refuseBookings > 0) {
        --refuseBookings;
        return answer(res, 409, {{"detail", "Deluxe is full that night."}});
      }
      const json sent = json::parse(req.body);
      // The guest and the dates are echoed from the request, with empty text for a missing one.
      // The id is fixed at 42, which is why the tests wait for "stay page 42".
      answer(res, 201, {{"id", 42}, {"number", "BK-42"}, {"status", "confirmed"}, {"guest_name", sent.value("guest_name", "")},
                        {"room_type", 2}, {"arrival_date", sent.value("arrival_date", "")},
                        {"departure_date", sent.value("departure_date", "")}});
    });
    // The losing transport wraps the normal one and becomes the one ApiService uses, so requests
    // pass through it. The fixture keeps its own pointer to be able to lose an answer in the
    // middle of a test.
    losing = std::make_shared<testsupport::LosingTransport>(transport);
    ApiService::reset(losing);
    ApiEndpoints::setBaseUrl(server.url());
  }
  // The screen is ended in this destructor's body, while the fields below still exist; the
  // server's handlers use them through this.
  ~FrontDeskScreenTest() override { endScreen(); }

  void open(const std::string& location) {
    // The pattern stays/:id would fit "new" as well, so the route for a new booking is listed
    // ahead of it.
    startRouter({{.path = "/verticals/hospitality/front-desk",
                  .builder = [](const router::RouteState& s) -> ui::Node {
                    return ui::view<HospitalityScreen>(HospitalityScreenProps{.section = 1, .view = route_params::queryText(s, "view")});
                  }},
                 {.path = "/verticals/hospitality/stays/new",
                  .builder = [](const router::RouteState& s) -> ui::Node {
                    const auto arrival = route_params::queryText(s, "arrival");
                    // A missing arrival or room reaches the form as an empty optional, not as a
                    // made-up value.
                    return ui::view<BookingFormScreen>(BookingFormProps{
                        .arrival = arrival ? parseIsoDate(*arrival) : std::nullopt, .room = route_params::queryNumber(s, "room")});
                  }},
                 {.path = "/verticals/hospitality/stays/:id/edit",
                  .builder = [](const router::RouteState& s) -> ui::Node {
                    // An id that does not read as a number becomes 0, which the form reports as
                    // not found.
                    return ui::view<BookingFormScreen>(BookingFormProps{.stayId = route_params::pathNumber(s, "id").value_or(0)});
                  }},
                 {.path = "/verticals/hospitality/stays/:id",
                  .builder = [](const router::RouteState& s) -> ui::Node {
                    // A line of text serves as the stay's page, so a test can tell from "stay page
                    // 42" both that the form moved on and which id it opened. An unreadable id
                    // would show as -1.
                    return ui::Text{.text = "stay page " + std::to_string(route_params::pathNumber(s, "id").value_or(-1))};
                  }}},
                location);
  }
  // Waits for the target to become tappable before tapping, as it may appear only once an answer
  // has arrived. The assertion leaves only this helper: on a timeout the failure is recorded and
  // the tap skipped, but the calling test runs on.
  void press(const ui::testing::Finder& finder) {
    ASSERT_TRUE(pumpUntil([&] { return tester.tappable(finder); })) << finder.description() << ": " << shownTexts();
    tester.tap(finder);
    tester.pump();
  }
  std::size_t stayListReads() {
    std::size_t count = 0;
    // Reading the list and making a booking share this path, so only the GET requests are counted;
    // each comparison adds 0 or 1.
    for (const auto& request : server.requestsTo("/api/verticals/hospitality/stays/")) count += request.method == "GET";
    return count;
  }
  std::vector<testsupport::RecordedRequest> bookings() {
    std::vector<testsupport::RecordedRequest> found;
    for (auto& request : server.requestsTo("/api/verticals/hospitality/stays/")) {
      if (request.method == "POST") found.push_back(std::move(request));
    }
    return found;
  }
  // Gives "(none)" for a parameter that was not sent, which keeps it apart from one sent empty.
  static std::string paramOf(const testsupport::RecordedRequest& request, const std::string& key) {
    const auto found = request.params.find(key);
    return found == request.params.end() ? std::string("(none)") : found->second;
  }
  // A missing header gives empty text, so two requests without a key would compare equal; a test
  // that compares keys must also check that one is not empty.
  static std::string keyOf(const testsupport::RecordedRequest& request) {
    const auto found = request.headers.find("X-Idempotency-Key");
    return found == request.headers.end() ? std::string() : found->second;
  }

  std::shared_ptr<testsupport::LosingTransport> losing;
  // The number of free Deluxe rooms in the availability answer; 0 makes the type sold out.
  int deluxeFree = 3;
  // Atomic because the test sets it on its own thread while the server's handler counts it down on
  // another.
  std::atomic<int> refuseBookings{0};  // the next bookings answered with a 409
};

// One form is saved four times: without a name, which sends nothing; into a 409; into a lost
// answer; and once more to success. Three requests therefore reach the server, and their order
// matters to the checks at the end.
TEST_F(FrontDeskScreenTest, TheInHouseViewListsGuestsAndNewBookingBooksAWalkInForTonight) {
  open("/verticals/hospitality/front-desk?view=in_house");
  ASSERT_TRUE(waitFor(find::text("Ada Banda"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text(PriceFormatter::format(2400))));  // due at check-out for a guest in house
  EXPECT_TRUE(tester.exists(find::text("due")));
  EXPECT_TRUE(tester.exists(find::key("stay-row-action-7")));
  // The search keeps the list on the device: room 1 is not room 101.
  tester.enterText(find::key("front-desk-search"), "1");
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("No stay matches that.")));
  tester.enterText(find::key("front-desk-search"), " 101 ");
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("Ada Banda")));
  press(find::key("front-desk-view-arrivals"));
  // With the search empty, the message that follows speaks for the arrivals view itself and not
  // for a search without matches.
  tester.enterText(find::key("front-desk-search"), "");
  ASSERT_TRUE(waitFor(find::text("Nobody else is due to arrive today."))) << shownTexts();

  press(find::key("front-desk-new-booking"));
  ASSERT_TRUE(waitFor(find::text("New booking"))) << shownTexts();
  // The default plan's price for the first room type with a free room.
  ASSERT_TRUE(waitFor(find::text("1 night · " + PriceFormatter::format(950)))) << shownTexts();
  press(find::key("booking-save"));
  ASSERT_TRUE(waitFor(find::text("Enter the guest's name."))) << shownTexts();
  // The missing name is caught on the device: the message appears and no booking is sent.
  EXPECT_TRUE(bookings().empty());
  tester.enterText(find::type<ui::EditableText>().inside(find::key("booking-name")), "Walk In");
  tester.pump();

  // Refused as the room type filled meanwhile (a 409): the form says why and the front desk is read again.
  refuseBookings = 1;
  // The wait and the tap are separate here instead of one press(), because the tap has to happen
  // inside requestsAfter for the list reads that follow it to be counted.
  ASSERT_TRUE(pumpUntil([&] { return tester.tappable(find::key("booking-save")); })) << shownTexts();
  const auto readsAfterConflict = requestsAfter([&] { return stayListReads(); }, [&] { tester.tap(find::key("booking-save")); });
  EXPECT_TRUE(tester.exists(find::textContaining("Deluxe is full that night."))) << shownTexts();
  // No new read within the wait counts as 0, which fails the check.
  EXPECT_GT(readsAfterConflict.value_or(0), 0u) << "the front desk was not read again after a 409";

  losing->losesNext = 1;  // the server books it; the answer never arrives
  press(find::key("booking-save"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again").inside(find::key("booking-error-text"))))
      << shownTexts();
  goOnline();
  press(find::key("booking-save"));
  ASSERT_TRUE(waitFor(find::text("stay page 42"))) << shownTexts();

  // sent[0] is the booking refused with a 409, sent[1] the one whose answer was lost, and sent[2]
  // the repeat.
  const auto sent = bookings();
  ASSERT_EQ(sent.size(), 3u);
  // The repeat must carry the key of the lost attempt, as that is what lets a server recognise it
  // and not book the guest twice. The second check rules out two missing keys.
  EXPECT_EQ(keyOf(sent[1]), keyOf(sent[2]));
  EXPECT_FALSE(keyOf(sent[1]).empty());
  const json body = json::parse(sent[2].body);
  // None of this was typed except the name: the form opens on tonight for one night, with no room,
  // the default plan 4 and that plan's price of 950.
  EXPECT_EQ(body["arrival_date"], deskDay(0));
  EXPECT_EQ(body["departure_date"], deskDay(1));
  EXPECT_EQ(body["room_type"], 2);
  EXPECT_EQ(body["room"], nullptr);
  EXPECT_EQ(body["rate_plan"], 4);
  EXPECT_EQ(body["nightly_rate"], "950.00");
  EXPECT_EQ(body["guest_name"], "Walk In");
  EXPECT_EQ(body["adults"], 1);
  EXPECT_EQ(body["source"], "walk_in");
  EXPECT_EQ(body["status"], "confirmed");
  EXPECT_EQ(body["id_type"], "");
  EXPECT_EQ(body["credit_limit"], "0.00");
}

TEST_F(FrontDeskScreenTest, AChartRoomThatIsNotFreeEveryNightIsClearedByTheFirstCheck) {
  deluxeFree = 0;  // its type is sold out too, and stays chosen
  open("/verticals/hospitality/stays/new?arrival=" + deskDay(3) + "&room=11");
  ASSERT_TRUE(waitFor(find::text("Choose at check-in"))) << shownTexts();
  const auto checks = server.requestsTo("/api/verticals/hospitality/rooms/free/");
  ASSERT_FALSE(checks.empty());
  // The address names only the room, so type 2 has to come from room 11 itself before the free
  // rooms can be asked for.
  EXPECT_EQ(paramOf(checks[0], "room_type"), "2");
  EXPECT_EQ(paramOf(checks[0], "arrival"), deskDay(3));
  tester.enterText(find::type<ui::EditableText>().inside(find::key("booking-name")), "Ada Banda");
  tester.pump();
  press(find::key("booking-save"));
  ASSERT_TRUE(waitFor(find::text("stay page 42"))) << shownTexts();
  // The cleared room is sent as null while its type stays 2, even with none available. With only
  // an arrival given, the stay runs one night, from day 3 to day 4.
  const json body = json::parse(bookings().at(0).body);
  EXPECT_EQ(body["room"], nullptr);
  EXPECT_EQ(body["room_type"], 2);
  EXPECT_EQ(body["arrival_date"], deskDay(3));
  EXPECT_EQ(body["departure_date"], deskDay(4));
}

// The booking's rate plans: a plan named after its meals is not followed by them again.
TEST_F(FrontDeskScreenTest, ARatePlanNamedAfterItsMealsReadsItsNameOnce) {
  open("/verticals/hospitality/stays/new?arrival=" + deskDay(3) + "&room=11");
  ASSERT_TRUE(waitFor(find::key("booking-rate-plan"))) << shownTexts();
  tester.tap(find::key("booking-rate-plan").first());
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::text("Room only")); })) << shownTexts();
  // This plan's name says "and" where the text for its meals says "&", so the two differ and both
  // are shown. "Room only" equals the text for its meals and stands alone.
  EXPECT_TRUE(tester.exists(find::text("Bed and breakfast · Bed & breakfast"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Room only · Room only"))) << shownTexts();
}

TEST_F(FrontDeskScreenTest, AChangeOfAStayThatIsNotFoundOrDidNotLoadCannotBeSaved) {
  struct Case {
    const char* location;
    const char* shown;
  };
  for (const Case& c : {Case{"/verticals/hospitality/stays/0/edit", "not found"}, Case{"/verticals/hospitality/stays/8/edit", "resting"}}) {
    SCOPED_TRACE(c.location);
    // The first case starts the router; the second changes the location in the one already
    // running, so both forms open within a single test.
    if (appRouter) {
      appRouter->replace(c.location);
    } else {
      open(c.location);
    }
    ASSERT_TRUE(waitFor(find::textContaining(c.shown))) << shownTexts();
    EXPECT_TRUE(tester.exists(find::text("Change booking")));
    // Even with a name typed, the button does nothing: the opening values never go over the stay.
    tester.enterText(find::type<ui::EditableText>().inside(find::key("booking-name")), "Ada Banda");
    tester.pump();
    press(find::key("booking-save"));
    // The button can still be tapped, so the proof is in what follows: no progress circle inside
    // it means that no save has started.
    EXPECT_FALSE(tester.exists(find::type<ui::CircularProgress>().inside(find::key("booking-save"))));
  }
  // Stay 0 is turned down without asking the server at all, while stay 8 is read but never
  // written.
  EXPECT_TRUE(server.requestsTo("/api/verticals/hospitality/stays/0/").empty());
  for (const auto& request : server.requestsTo("/api/verticals/hospitality/stays/8/")) EXPECT_EQ(request.method, "GET");
}

}  // namespace
