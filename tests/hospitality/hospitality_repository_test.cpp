// The hotel repository against the loopback server, with the real outbox and saved-reads cache: every call's
// path, query, body keys and key; the answer readers; the merge of waiting stays per view; a check-in and a
// room status change made with the server stopped, shown at once and replayed; a check-in whose answer was
// lost; the refusals of direct writes; and the front desk refresh.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "contracts/offline_writes_fixture.hpp"
#include "hospitality/sent_requests.hpp"
#include "data/repositories/modules/hospitality_prefetch.hpp"
#include "data/repositories/modules/hospitality_repository.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/hospitality_providers.hpp"
#include "support/losing_transport.hpp"

namespace {

using json = nlohmann::json;
using contract::Key;
using contract::Wire;
using namespace std::chrono;

// The two dates for the calls that take a date or a range. They reach the server as 2026-03-05 and
// 2026-03-08, which the value checks compare as text.
constexpr Date kArrival = 2026y / March / 5;
constexpr Date kDeparture = 2026y / March / 8;

// One stay row as the server sends it. The number and guest name come from the id, so stay 7 is
// "B-7" for "Guest 7", and the offline test can tell that a name was taken from a saved row.
json arrivingStay(int id) {
  return {{"id", id}, {"number", "B-" + std::to_string(id)}, {"status", "confirmed"}, {"status_display", "Confirmed"},
          {"guest_name", "Guest " + std::to_string(id)}, {"room_type", 2}, {"arrival_date", "2026-03-05"}};
}

// Fixture with a small server model: the check-in and the stays lists share one map, so a recorded
// check-in moves stay 7 between views. The stay's own page and the rooms have fixed answers that
// no write changes. The members below depend on their declaration order.
class HotelRepositoryTest : public contract::OfflineWritesTest {
 protected:
  HotelRepositoryTest() {
    // The check-in records one check-in per key, as the server does; the stays lists follow it.
    script([this](const httplib::Request& request) -> std::optional<contract::Answer> {
      // The lock covers the whole handler, since both the check-in and the lists use the map that
      // the test body also reads through recordedCheckIns.
      std::lock_guard lock(stateLock);
      if (request.method == "POST" && request.path == "/api/verticals/hospitality/stays/7/check-in/") {
        // The insert does nothing when the key is already there. A replay under the same key
        // therefore adds no second record, while a replay under a new key would raise the count to
        // 2.
        checkIns.try_emplace(request.get_header_value("X-Idempotency-Key"), json::parse(request.body));
        // The answer is the same for a first request and a repeat, so the caller cannot tell from
        // it whether its earlier attempt was recorded.
        json stay = arrivingStay(7);
        stay["status"] = "checked_in";
        stay["status_display"] = "In house";
        return contract::Answer{200, stay};
      }
      if (request.method == "GET" && request.path == "/api/verticals/hospitality/stays/") {
        const std::string view = request.get_param_value("view");
        json rows = json::array();
        // Before a check-in the arrivals are 7 and 8 and the house holds 5. Afterwards the
        // arrivals are 8 and the house holds 5 and 7.
        if (view == "arrivals" && checkIns.empty()) rows.push_back(arrivingStay(7));
        if (view == "arrivals") rows.push_back(arrivingStay(8));
        if (view == "in_house") rows.push_back({{"id", 5}, {"status", "checked_in"}, {"status_display", "In house"}});
        if (view == "in_house" && !checkIns.empty()) rows.push_back({{"id", 7}, {"status", "checked_in"}, {"status_display", "In house"}});
        // The lists come in the paged form, with the rows under "results". A view other than these
        // two gets a valid empty page with count 0.
        return contract::Answer{200, {{"count", rows.size()}, {"results", rows}}};
      }
      return std::nullopt;
    });
    // This answer keeps saying confirmed after a check-in, so a stay 7 read as checked in cannot
    // have come from here.
    answer("GET", "/api/verticals/hospitality/stays/7/", 200, arrivingStay(7));
    // The rooms come as a bare array, the other list form the repository accepts. Room 4 stays
    // dirty whatever status is posted, which the room status test relies on at its end.
    answer("GET", "/api/verticals/hospitality/rooms/", 200,
           json::array({{{"id", 4}, {"number", "101"}, {"status", "dirty"}, {"notes", ""}},
                        {{"id", 6}, {"number", "102"}, {"status", "clean"}}}));
  }

  std::vector<testsupport::RecordedRequest> sentTo(const std::string& method, const std::string& path) {
    return requestsOf(server, method, path);
  }
  // Counts the distinct idempotency keys, not the requests: two attempts under one key give 1.
  std::size_t recordedCheckIns() {
    std::lock_guard lock(stateLock);
    return checkIns.size();
  }
  // Joins the id and the shown status into one text, such as "8 Confirmed", so that a single
  // comparison checks the rows, their order and their labels.
  static std::vector<std::string> idsAndStatuses(const std::vector<StayInfo>& stays) {
    std::vector<std::string> shown;
    for (const auto& stay : stays) shown.push_back(std::to_string(stay.id) + " " + stay.statusDisplay);
    return shown;
  }

  // Held by the fixture as well as handed to the service, so that a test can tell it to lose an
  // answer or drop a connection midway.
  std::shared_ptr<testsupport::LosingTransport> transport = std::make_shared<testsupport::LosingTransport>();
  // Members are initialised in declaration order, and this flag exists to run code at the right
  // point in it: after the transport is made and before the repository below is built. Moved below
  // the repository, the transport and the server address would be set too late for its
  // construction. The server belongs to the base class and already exists.
  bool transportInUse = [this] {
    ApiService::reset(transport);
    ApiEndpoints::setBaseUrl(server.url());
    return true;
  }();
  // Optional so that a test can replace it through emplace with a repository that has nothing in
  // memory.
  std::optional<HospitalityRepository> hotel{std::in_place};
  std::mutex stateLock;
  std::map<std::string, json> checkIns;  // key → the first body
};

TEST_F(HotelRepositoryTest, EveryCallSendsItsPathQueryBodyAndKey) {
  const std::string base = "/api/verticals/hospitality";
  auto& h = *hotel;
  // Writes one expected request, with the common prefix added to the path. The two sets hold the
  // names of the query parameters and body keys, not their values, which are checked further down.
  const auto w = [&](const char* method, std::string path, std::set<std::string> query, std::set<std::string> body, Key key) {
    return Wire{.method = method, .path = base + path, .query = std::move(query), .body = std::move(body), .key = key};
  };
  const std::set<std::string> roomBody{"number", "room_type", "floor", "is_active"};
  const std::set<std::string> typeBody{"name", "code", "description", "base_rate", "max_adults", "max_children", "amenities", "is_active"};
  // A change leaves the description out, so the server keeps its text.
  const std::set<std::string> planChange{"name", "code", "meal_plan", "is_default", "is_active", "prices"};
  const std::set<std::string> pay{"amount", "payment_method", "payment_method_name", "reference"};
  const std::set<std::string> refund{"amount", "payment_method", "payment_method_name", "reason"};
  // The settings saved come back as stored (an answer without them is read again).
  answer("PATCH", base + "/settings/", 200, {{"check_in_time", "14:00"}});
  // Each case pairs a call with the requests it must cause. The lambdas capture by reference, so
  // the repository and this list must live until the cases have run. The order also matters: a
  // later check picks the second free-rooms request by its position.
  std::vector<contract::Case> cases{
      {"rooms", [&]() -> async::Task<void> { co_await h.rooms(); }, {w("GET", "/rooms/", {}, {}, Key::none)}},
      {"free rooms", [&]() -> async::Task<void> { co_await h.freeRooms(kArrival, kDeparture, std::nullopt); },
       {w("GET", "/rooms/free/", {"arrival", "departure"}, {}, Key::none)}},
      {"free rooms of a type for a stay", [&]() -> async::Task<void> { co_await h.freeRooms(kArrival, kDeparture, 7, 2); },
       {w("GET", "/rooms/free/", {"arrival", "departure", "room_type", "stay"}, {}, Key::none)}},
      {"floors", [&]() -> async::Task<void> { co_await h.floors(); }, {w("GET", "/floors/", {}, {}, Key::none)}},
      {"room types", [&]() -> async::Task<void> { co_await h.roomTypes(); }, {w("GET", "/room-types/", {}, {}, Key::none)}},
      {"rate plans", [&]() -> async::Task<void> { co_await h.ratePlans(); }, {w("GET", "/rate-plans/", {}, {}, Key::none)}},
      {"availability", [&]() -> async::Task<void> { co_await h.availability(kArrival, kDeparture); },
       {w("GET", "/availability/", {"arrival", "departure"}, {}, Key::none)}},
      {"settings", [&]() -> async::Task<void> { co_await h.settings(); }, {w("GET", "/settings/", {}, {}, Key::none)}},
      {"overview", [&]() -> async::Task<void> { co_await h.overview(); }, {w("GET", "/overview/", {}, {}, Key::none)}},
      {"calendar", [&]() -> async::Task<void> { co_await h.calendar(kArrival); },
       {w("GET", "/calendar/", {"start", "days"}, {}, Key::none)}},
      {"stays", [&]() -> async::Task<void> { co_await h.stays("history"); }, {w("GET", "/stays/", {"view"}, {}, Key::none)}},
      {"stay", [&]() -> async::Task<void> { co_await h.stay(7); }, {w("GET", "/stays/7/", {}, {}, Key::none)}},
      {"chargeable", [&]() -> async::Task<void> { co_await h.chargeableGuests(); },
       {w("GET", "/stays/chargeable/", {}, {}, Key::none)}},
      {"new room", [&]() -> async::Task<void> { RoomInfo room{.number = "101"};
         // A room without an id is a new one and goes out as a POST to the collection. The next
         // case sets the id, and the same method sends a PATCH to that room.
         co_await h.saveRoom(std::move(room)); },
       {w("POST", "/rooms/", {}, roomBody, Key::required)}},
      {"room", [&]() -> async::Task<void> { RoomInfo room{.id = 4};
         co_await h.saveRoom(std::move(room)); },
       {w("PATCH", "/rooms/4/", {}, roomBody, Key::required)}},
      {"delete room", [&]() -> async::Task<void> { co_await h.deleteRoom(4); }, {w("DELETE", "/rooms/4/", {}, {}, Key::required)}},
      {"new floor", [&]() -> async::Task<void> { co_await h.saveFloor(std::nullopt, "First"); },
       {w("POST", "/floors/", {}, {"name"}, Key::required)}},
      {"floor", [&]() -> async::Task<void> { co_await h.saveFloor(2, "Second"); }, {w("PATCH", "/floors/2/", {}, {"name"}, Key::required)}},
      {"delete floor", [&]() -> async::Task<void> { co_await h.deleteFloor(2); }, {w("DELETE", "/floors/2/", {}, {}, Key::required)}},
      {"new room type", [&]() -> async::Task<void> { RoomTypeInfo type{.name = "Deluxe"};
         co_await h.saveRoomType(std::move(type)); },
       {w("POST", "/room-types/", {}, typeBody, Key::required)}},
      {"delete room type", [&]() -> async::Task<void> { co_await h.deleteRoomType(3); },
       {w("DELETE", "/room-types/3/", {}, {}, Key::required)}},
      {"photo", [&]() -> async::Task<void> { co_await h.uploadRoomPhoto(3, "png", "a.png"); },
       {w("PATCH", "/room-types/3/", {}, {"photo"}, Key::required)}},
      {"gallery", [&]() -> async::Task<void> { 
         // Both files travel in one request under the single key "images", not as one request per
         // photo.
         std::vector<HotelPhotoFile> files{HotelPhotoFile{.bytes = "png", .fileName = "a.png"},
                                           HotelPhotoFile{.bytes = "jpg", .fileName = "b.jpg"}};
         co_await h.addRoomPhotos(3, std::move(files));
       },
       {w("POST", "/room-types/3/gallery/", {}, {"images"}, Key::required)}},
      {"remove photo", [&]() -> async::Task<void> { co_await h.removeRoomPhoto(3, 9); },
       {w("DELETE", "/room-types/3/gallery/9/", {}, {}, Key::required)}},
      {"rate plan", [&]() -> async::Task<void> { RatePlanInfo plan{.id = 5};
         // With an id this is a change, so the shorter set of keys applies, without the
         // description that toJson itself writes.
         co_await h.saveRatePlan(std::move(plan)); },
       {w("PATCH", "/rate-plans/5/", {}, planChange, Key::required)}},
      {"delete rate plan", [&]() -> async::Task<void> { co_await h.deleteRatePlan(5); },
       {w("DELETE", "/rate-plans/5/", {}, {}, Key::required)}},
      {"save settings", [&]() -> async::Task<void> { json settings{{"check_in_time", "14:00"}};
         co_await h.saveSettings(std::move(settings)); },
       {w("PATCH", "/settings/", {}, {"check_in_time"}, Key::required)}},
      {"night audit", [&]() -> async::Task<void> { co_await h.runNightAudit(kArrival, "k-audit"); },
       {w("POST", "/night-audits/run/", {}, {"date"}, Key::required)}},
      {"room status", [&]() -> async::Task<void> { co_await h.setRoomStatus(6, "dirty", "Spill"); },
       {w("POST", "/rooms/6/status/", {}, {"status", "notes"}, Key::required)}},
      {"book", [&]() -> async::Task<void> { json booking{{"guest_name", "Ann"}};
         // The booking body is sent as the caller built it, with the key as a separate argument.
         // The caller can thus repeat the same booking under the same key.
         co_await h.book(std::move(booking), "k-book"); },
       {w("POST", "/stays/", {}, {"guest_name"}, Key::required)}},
      {"change", [&]() -> async::Task<void> { json changes{{"adults", 2}};
         co_await h.change(9, std::move(changes), "k-change"); },
       {w("PATCH", "/stays/9/", {}, {"adults"}, Key::required)}},
      {"check in", [&]() -> async::Task<void> { co_await h.checkIn(7, false, "passport", "P123", 4, "101"); },
       {w("POST", "/stays/7/check-in/", {}, {"room", "allow_dirty", "id_type", "id_number"}, Key::required)}},
      {"check out", [&]() -> async::Task<void> { co_await h.checkOut(9, "k-out"); },
       {w("POST", "/stays/9/check-out/", {}, {}, Key::required)}},
      {"charge", [&]() -> async::Task<void> { co_await h.addCharge(9, "Laundry", 2, 12.5, "k-charge"); },
       {w("POST", "/stays/9/charge/", {}, {"description", "unit_price", "quantity"}, Key::required)}},
      {"payment", [&]() -> async::Task<void> { co_await h.takePayment(9, 1500, "cash", "Cash", "R-1", "k-pay"); },
       {w("POST", "/stays/9/payment/", {}, pay, Key::required)}},
      {"refund", [&]() -> async::Task<void> { co_await h.refund(9, 20, "cash", "Cash", "k-refund"); },
       {w("POST", "/stays/9/refund/", {}, refund, Key::required)}},
      {"cancel", [&]() -> async::Task<void> { co_await h.cancel(9, false, "Plans changed", "k-cancel"); },
       {w("POST", "/stays/9/cancel/", {}, {"reason", "keep_deposit", "refund_method"}, Key::required)}},
      {"no show", [&]() -> async::Task<void> { co_await h.noShow(9, "k-noshow"); },
       {w("POST", "/stays/9/no-show/", {}, {"keep_deposit"}, Key::required)}},
      {"discount", [&]() -> async::Task<void> { co_await h.discount(9, 5, "Loyal", "k-discount"); },
       {w("POST", "/stays/9/discount/", {}, {"amount", "reason"}, Key::required)}},
      {"move", [&]() -> async::Task<void> { co_await h.move(9, 6, "k-move"); },
       {w("POST", "/stays/9/move/", {}, {"room", "reason"}, Key::required)}},
      {"void line", [&]() -> async::Task<void> { co_await h.voidLine(9, 3, "Wrong room", "k-void"); },
       {w("POST", "/stays/9/lines/3/void/", {}, {"reason"}, Key::required)}},
  };
  // The requests stay recorded on the server after this, and the checks below read their values
  // from there.
  expectCases(cases);

  // The values as the server reads them.
  const auto bodyOf = [&](const char* method, const std::string& path) {
    // Takes the latest request to the path. If there was none it gives a null body, so the
    // comparison fails with a message, where back() on an empty vector would be undefined.
    const auto sent = sentTo(method, base + path);
    return sent.empty() ? json() : json::parse(sent.back().body);
  };
  // The room goes out by its id. The room number "101" from the call is not sent, as it serves the
  // stay shown while the check-in waits.
  EXPECT_EQ(bodyOf("POST", "/stays/7/check-in/"),
            (json{{"room", 4}, {"allow_dirty", false}, {"id_type", "passport"}, {"id_number", "P123"}}));
  // Amounts are sent as text with two decimals and the quantity as text too, here with one
  // decimal: 12.5 becomes "12.50" and 2 becomes "2.0".
  EXPECT_EQ(bodyOf("POST", "/stays/9/charge/"), (json{{"description", "Laundry"}, {"unit_price", "12.50"}, {"quantity", "2.0"}}));
  EXPECT_EQ(bodyOf("POST", "/stays/9/payment/")["amount"], "1500.00");
  // The call gave no reason, but the key is still sent, with empty text.
  EXPECT_EQ(bodyOf("POST", "/stays/9/refund/")["reason"], "");
  // The refund method is sent although the call names none, and cash is the default.
  EXPECT_EQ(bodyOf("POST", "/stays/9/cancel/"), (json{{"reason", "Plans changed"}, {"keep_deposit", false}, {"refund_method", "cash"}}));
  // The call does not mention the deposit; a no-show keeps it by default, whereas the cancellation
  // above passes its choice explicitly.
  EXPECT_EQ(bodyOf("POST", "/stays/9/no-show/"), (json{{"keep_deposit", true}}));
  EXPECT_EQ(bodyOf("POST", "/stays/9/move/"), (json{{"room", 6}, {"reason", ""}}));
  EXPECT_EQ(bodyOf("POST", "/night-audits/run/"), (json{{"date", "2026-03-05"}}));
  EXPECT_EQ(bodyOf("POST", "/rooms/6/status/"), (json{{"status", "dirty"}, {"notes", "Spill"}}));
  // Defaults are sent like other values. A change therefore needs the whole room filled in,
  // because one with just an id would write an empty number, an empty floor and room type 0.
  EXPECT_EQ(bodyOf("PATCH", "/rooms/4/"), (json{{"number", ""}, {"room_type", 0}, {"floor", ""}, {"is_active", true}}));
  // The check-out has no body at all, not even an empty JSON object.
  EXPECT_TRUE(sentTo("POST", base + "/stays/9/check-out/").at(0).body.empty());
  const auto calendar = sentTo("GET", base + "/calendar/").at(0);
  EXPECT_EQ(calendar.param("start"), "2026-03-05");
  EXPECT_EQ(calendar.param("days"), "14");
  // The first request had no stay or type, so the second is the one to read. The call passes 7 and
  // then 2, and these lines show that the stay comes first and the room type second.
  const auto free = sentTo("GET", base + "/rooms/free/").at(1);
  EXPECT_EQ(free.param("departure"), "2026-03-08");
  EXPECT_EQ(free.param("room_type"), "2");
  EXPECT_EQ(free.param("stay"), "7");
  // Money and booking writes carry the caller's key.
  EXPECT_EQ(sentTo("POST", base + "/stays/9/payment/").at(0).header("X-Idempotency-Key"), "k-pay");
  EXPECT_EQ(sentTo("PATCH", base + "/stays/9/").at(0).header("X-Idempotency-Key"), "k-change");
  EXPECT_EQ(sentTo("POST", base + "/night-audits/run/").at(0).header("X-Idempotency-Key"), "k-audit");
  const auto gallery = sentTo("POST", base + "/room-types/3/gallery/").at(0);
  // Stops the test if the count is wrong, since the next lines index into the files.
  ASSERT_EQ(gallery.files.size(), 2u);
  EXPECT_EQ(gallery.files[0].filename, "a.png");
  EXPECT_EQ(gallery.files[1].filename, "b.jpg");
}

TEST_F(HotelRepositoryTest, AnswerReadersAndTheirFailures) {
  // A list may come under "results", under "data" or as a bare array. A null "results" counts as
  // absent, so "data" is tried next. Entries that are not objects are dropped, which is why a
  // count of 3 yields 2 rows.
  const std::vector<std::pair<const char*, std::size_t>> shapes{
      {R"({"count": 3, "results": [{"id": 1}, {"id": 2}, 3]})", 2u},
      {R"([{"id": 1}, {"id": 2}, "x"])", 2u},
      {R"({"data": [{"id": 1}]})", 1u},
      {R"({"results": null, "data": [{"id": 1}]})", 1u},
  };
  for (const auto& [body, rows] : shapes) EXPECT_EQ(HospitalityRepository::_rows(json::parse(body)).size(), rows) << body;
  // Anything that holds no list must fail, as an empty result would look like a hotel without
  // records. This includes an object that has neither key and a "data" that holds a single record.
  for (const char* broken : {R"({"results": 5})", R"({"data": {"id": 1}})", R"({"detail": "none"})", "5", R"("text")", "null"}) {
    EXPECT_THROW(HospitalityRepository::_rows(json::parse(broken)), JsonReadError) << broken;
  }
  // This helper does not throw: a list becomes an empty object. A caller that must tell a wrong
  // answer from an empty one has to check the shape itself.
  EXPECT_EQ(HospitalityRepository::_map(json::array({1})), json::object());

  // Through the repository: a broken list is the invalid answer; settings of the wrong shape are no settings
  // (a form filled with their defaults would save them); the server's own words are the message.
  answer("GET", "/api/verticals/hospitality/room-types/", 200, {{"results", "none"}});
  answer("GET", "/api/verticals/hospitality/settings/", 200, json::array({1, 2}));
  answer("GET", "/api/verticals/hospitality/overview/", 403, {{"detail", "You may not see the hotel figures."}});
  try {
    loop.await(hotel->roomTypes());
    // Reached only if the await returns, so a call that wrongly succeeds is reported and does not
    // pass unnoticed.
    ADD_FAILURE() << "a broken list was read";
  } catch (const ApiException& error) {
    EXPECT_STREQ(error.what(), "The server returned an invalid response. Please try again.");
  }
  EXPECT_EQ(failureOf(hotel->settings()), "The server's answer could not be read.");
  try {
    loop.await(hotel->overview());
    ADD_FAILURE() << "a refusal was read";
  } catch (const ApiException& error) {
    // The text from "detail" becomes the message and the status is kept beside it, so callers can
    // act on 403 without comparing words.
    EXPECT_STREQ(error.what(), "You may not see the hotel figures.");
    EXPECT_EQ(error.status(), 403);
  }
  // Figures answered with something other than their object are the invalid answer, never a hotel of zeros.
  for (const json& broken : {json::array({1}), json("busy"), json(nullptr)}) {
    // The answer for the same path is replaced in each round, so both calls meet a list, a text
    // and a null in turn.
    answer("GET", "/api/verticals/hospitality/overview/", 200, broken);
    EXPECT_EQ(failureOf(hotel->overview()), "The server returned an invalid response. Please try again.") << broken;
    answer("GET", "/api/verticals/hospitality/calendar/", 200, broken);
    EXPECT_EQ(failureOf(hotel->calendar(kArrival)), "The server returned an invalid response. Please try again.") << broken;
  }
}

// The merge is a static function of the saved rows, the waiting rows and the view, so this needs
// neither server nor fixture. Ids must match by value, since the waiting stay holds "7" as text
// and the saved row holds the number 7.
TEST(StaysWithWaiting, EachViewMergesTheWaitingStays) {
  const std::vector<json> rows{{{"id", 5}, {"status", "checked_in"}}, {{"id", 7}, {"status", "confirmed"}}, {{"id", 9}}};
  const std::vector<json> waiting{{{"id", "7"}, {"status", "checked_in"}, {"status_display", "In house (waiting to sync)"}},
                                  {{"id", 11}, {"status", "checked_in"}},
                                  {{"id", 12}, {"status", "confirmed"}}};
  const auto ids = [](const std::vector<json>& merged) {
    // Turns a merged list into a short text. The dumped id keeps its quotes when it is text, and a
    // "w" marks a row with a status label, so "7"w proves that the waiting row took the place of
    // the saved one.
    std::string text;
    for (const auto& row : merged) text += (text.empty() ? "" : " ") + row["id"].dump() + (row.contains("status_display") ? "w" : "");
    return text;
  };
  // In arrivals and upcoming, saved stay 7 goes because it is checked in while waiting, and 11 and
  // 12 are not added. In house, 7 is replaced where it stood and 11 is appended, but 12 is merely
  // confirmed and stays out. Departures and history take both new rows.
  const std::vector<std::pair<const char*, const char*>> views{
      {"arrivals", "5 9"},
      {"upcoming", "5 9"},
      {"in_house", "5 \"7\"w 9 11"},
      {"departures", "5 \"7\"w 9 11 12"},
      {"history", "5 \"7\"w 9 11 12"},
  };
  for (const auto& [view, expected] : views) {
    EXPECT_EQ(ids(HospitalityRepository::staysWithWaiting(rows, waiting, view)), expected) << view;
  }
  // With nothing waiting the saved rows come back untouched; the view does not filter them by
  // status, so the checked-in stay 5 remains among the arrivals.
  EXPECT_EQ(HospitalityRepository::staysWithWaiting(rows, {}, "arrivals").size(), 3u);
}

TEST_F(HotelRepositoryTest, ACheckInWithTheServerStoppedIsQueuedShownAndReplayed) {
  // The front desk as the prefetch leaves it.
  OfflinePrefetch::Jobs jobs;
  addHospitalityPrefetchJobs({"hospitality"}, jobs);
  // A job added to or removed from the prefetch changes this number and may change the count of
  // stays requests below.
  ASSERT_EQ(jobs.size(), 7u);
  for (auto& job : jobs) loop.await(job());
  loop.await(hotel->stays("arrivals"));
  // Saving to the cache finishes on its own time. Without this wait the server could be stopped
  // before the lists are stored, and the offline reads would have nothing to show.
  loop.await(ApiReadCache::instance().whenSaved());
  EXPECT_EQ(sentTo("GET", "/api/verticals/hospitality/stays/").size(), 4u);
  // The repository keeps the JSON of the stays it has read, by id. The check-in below takes the
  // guest's name from such a row when no answer comes.
  EXPECT_TRUE(hotel->lastStayJson().contains(7));

  state::Container container;
  // Kept for comparison after the replay, when the provider must hand out a different repository.
  const auto before = container.read(hospitalityRepositoryProvider);
  // The server itself stops answering, but the app is not told that it is offline, so the check-in
  // has to find out by trying.
  server.setReachable(false);
  const StayInfo waitingStay = loop.await(hotel->checkIn(7, true, "passport", "P123", 4, "101"));
  EXPECT_EQ(waitingStay.statusDisplay, "In house (waiting to sync)");
  EXPECT_EQ(waitingStay.guestName, "Guest 7");  // from the last list read
  EXPECT_EQ(waitingStay.roomNumber, "101");
  const auto queued = waiting();
  // Exactly one write must wait, and the test stops otherwise because the next lines read the
  // first entry.
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].entityType, "hotel_stay");
  EXPECT_EQ(queued[0].entityId, "7");
  EXPECT_EQ(queued[0].operation, "check_in");
  EXPECT_EQ(queued[0].path, "/api/verticals/hospitality/stays/7/check-in/");

  // Without the server these lists are the saved ones with the waiting stay merged in: 7 leaves
  // the arrivals, where it was saved as confirmed, and joins 5 in house.
  EXPECT_EQ(idsAndStatuses(loop.await(hotel->stays("arrivals"))), (std::vector<std::string>{"8 Confirmed"}));
  EXPECT_EQ(idsAndStatuses(loop.await(hotel->stays("in_house"))),
            (std::vector<std::string>{"5 In house", "7 In house (waiting to sync)"}));
  EXPECT_EQ(loop.await(hotel->stay(7)).status, "checked_in");

  // A direct write on the waiting stay is refused and sends nothing.
  const std::size_t sent = server.requests().size();
  try {
    loop.await(hotel->takePayment(7, 100, "cash", "Cash", "", "k-1"));
    ADD_FAILURE() << "a payment on a waiting stay was taken";
  } catch (const ApiException& error) {
    EXPECT_STREQ(error.what(), "Sync this record before performing this action.");
  }
  EXPECT_EQ(server.requests().size(), sent);

  server.setReachable(true);
  // The server being reachable and the app's own offline flag are separate, so both are set before
  // the queue is pushed.
  setOffline(false);
  push();
  EXPECT_TRUE(waiting().empty());
  // The model holds one record, so the push delivered the check-in without creating a second one.
  EXPECT_EQ(recordedCheckIns(), 1u);
  // The replay replaces the repository the screens read.
  EXPECT_NE(container.read(hospitalityRepositoryProvider), before);
  // A new repository starts without the rows the old one remembered, so what follows comes from
  // the server's lists. The label is now plain "In house", without the waiting note.
  hotel.emplace();
  EXPECT_EQ(idsAndStatuses(loop.await(hotel->stays("in_house"))), (std::vector<std::string>{"5 In house", "7 In house"}));
  EXPECT_EQ(idsAndStatuses(loop.await(hotel->stays("arrivals"))), (std::vector<std::string>{"8 Confirmed"}));
  // The local copy of the waiting stay must go with the queue entry, or later lists would still be
  // merged with it.
  EXPECT_TRUE(loop.await(OfflineDocs::instance().all("hotel_stay")).empty());
}

TEST_F(HotelRepositoryTest, ACheckInWhoseAnswerWasLostIsRecordedOnceUnderOneKey) {
  // The request reaches the server and is recorded there, but its answer is lost. To the app this
  // looks like a failure, so the check-in is queued although it has already happened.
  transport->losesNext = 1;
  const StayInfo shown = loop.await(hotel->checkIn(7, false, "passport", "P123", std::nullopt, std::nullopt));
  EXPECT_EQ(shown.statusDisplay, "In house (waiting to sync)");
  EXPECT_EQ(shown.id, 7);
  ASSERT_EQ(waiting().size(), 1u);
  setOffline(false);
  push();
  EXPECT_TRUE(waiting().empty());
  const auto attempts = sentTo("POST", "/api/verticals/hospitality/stays/7/check-in/");
  // The first attempt and the replay both arrived, which shows that the answer was lost and not
  // the request.
  ASSERT_EQ(attempts.size(), 2u);
  // Checked before the comparison, because two missing keys would also be equal.
  EXPECT_FALSE(attempts[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(attempts[0].header("X-Idempotency-Key"), attempts[1].header("X-Idempotency-Key"));
  EXPECT_EQ(recordedCheckIns(), 1u);
  // With no room chosen the key is left out altogether, not sent as null. The other fields are
  // replayed as first given.
  EXPECT_EQ(json::parse(attempts[1].body), (json{{"allow_dirty", false}, {"id_type", "passport"}, {"id_number", "P123"}}));
}

TEST_F(HotelRepositoryTest, AMoneyWriteWhoseAnswerWasLostIsItsOwnFailureAndNothingIsQueued) {
  // The payment is sent and taken by the server, and just the answer goes missing. Unlike a
  // check-in, a money write is not queued in this case, so the caller must learn that the outcome
  // is open.
  transport->losesNext = 1;
  try {
    loop.await(hotel->takePayment(9, 1500, "cash", "Cash", "", "k-pay"));
    ADD_FAILURE() << "a lost answer read as a payment";
  } catch (const HotelOutcomeUnknown& error) {
    EXPECT_NE(std::string(error.what()).find("will not be recorded twice"), std::string::npos);
  }
  // A connection that breaks may have carried the charge before it broke: its outcome is not known either,
  // and it is not queued.
  transport->dropsNext = 1;
  try {
    loop.await(hotel->addCharge(9, "Laundry", 1, 5, "k-charge"));
    ADD_FAILURE() << "a charge was taken without the server";
  } catch (const HotelOutcomeUnknown& error) {
    // The more specific type is caught first. The handler after it is there to report a charge
    // that fails as an ordinary error.
    EXPECT_NE(std::string(error.what()).find("may or may not have been recorded"), std::string::npos);
  } catch (const ApiException& error) {
    ADD_FAILURE() << "a charge that may have been recorded reads as not sent: " << error.what();
  }
  EXPECT_TRUE(waiting().empty());
}

// The server took the write and answered with what is not its record: the outcome is unknown, so the key is
// kept for the write made again, and the desk says it may have been recorded.
TEST_F(HotelRepositoryTest, AWriteAnsweredWithWhatIsNotItsRecordHasAnUnknownOutcome) {
  // These answers have status 200 but the wrong shape: a list, a text and an empty list. The
  // check-in uses stay 9 because the fixture's script answers for stay 7 itself.
  answer("POST", "/api/verticals/hospitality/stays/9/payment/", 200, json::array({"ok"}));
  answer("POST", "/api/verticals/hospitality/night-audits/run/", 200, json("closed"));
  answer("POST", "/api/verticals/hospitality/stays/9/check-in/", 200, json::array());
  // The table holds functions, not running tasks, so each write starts when the loop below calls
  // it. The functions capture the fixture and use its repository.
  const std::vector<std::pair<const char*, std::function<async::Task<void>()>>> writes{
      {"payment", [this]() -> async::Task<void> { co_await hotel->takePayment(9, 1500, "cash", "Cash", "", "k-pay"); }},
      {"check-in", [this]() -> async::Task<void> { co_await hotel->checkIn(9, false, "passport", "P123", 12, "101", "k-in"); }},
      {"night audit",
       [this]() -> async::Task<void> {
         const Date day = std::chrono::year{2026} / 3 / 5;
         co_await hotel->runNightAudit(day, "k-audit");
       }},
  };
  for (const auto& [name, write] : writes) {
    // Any exception is kept as a pointer, because the two functions checked below take the failure
    // in that form and classify it themselves. A pointer still null after the await means that the
    // write returned as if it had succeeded.
    std::exception_ptr failure;
    try {
      loop.await(write());
    } catch (...) {
      failure = std::current_exception();
    }
    ASSERT_TRUE(failure) << name << ": an answer that is not the record was read as one";
    // A status of 200 means that the write may well be in the books, so it must not be classed as
    // refused or not sent. All three writes share one rule and one message.
    EXPECT_EQ(writeOutcomeOf(failure), WriteOutcome::unknown) << name;
    EXPECT_EQ(writeFailureText(failure), "It may have been recorded - check the list before trying again") << name;
  }
}

TEST_F(HotelRepositoryTest, ARoomStatusChangedOfflineShowsUntilItIsReplayed) {
  // Reads the rooms while the server answers and waits until they are saved. The saved row is what
  // gives the changed room its number later.
  loop.await(hotel->rooms());
  loop.await(ApiReadCache::instance().whenSaved());
  // This time the app's own offline flag is set while the server keeps running, unlike the
  // check-in test, which stops the server.
  setOffline(true);
  const RoomInfo changed = loop.await(hotel->setRoomStatus(4, "out_of_order", "Leaking tap"));
  EXPECT_TRUE(changed.isOutOfOrder());
  // The posted change carries just a status and notes, so the number 101 must come from the saved
  // row of room 4.
  EXPECT_EQ(changed.number, "101");
  EXPECT_EQ(changed.notes, "Leaking tap");
  ASSERT_EQ(waiting().size(), 1u);
  EXPECT_EQ(waiting()[0].entityType, "hotel_room");
  EXPECT_EQ(waiting()[0].operation, "room_status");
  const auto rooms = loop.await(hotel->rooms());
  ASSERT_EQ(rooms.size(), 2u);  // the saved list with the waiting status over its row
  EXPECT_EQ(rooms[0].status, "out_of_order");
  EXPECT_EQ(rooms[0].notes, "Leaking tap");
  EXPECT_EQ(rooms[1].status, "clean");
  setOffline(false);
  push();
  EXPECT_TRUE(waiting().empty());
  // The server's row is fixed as dirty, so reading dirty again proves that the waiting status no
  // longer covers it. Had the overlay stayed behind, this would still say out_of_order.
  EXPECT_EQ(loop.await(hotel->rooms())[0].status, "dirty");  // the server's row again
  EXPECT_EQ(json::parse(sentTo("POST", "/api/verticals/hospitality/rooms/4/status/").at(0).body),
            (json{{"status", "out_of_order"}, {"notes", "Leaking tap"}}));
}

TEST_F(HotelRepositoryTest, RefreshFrontDeskSendsOneGetPerWatchedProvider) {
  state::Container container;
  // The calendar provider is keyed by its start day, so the listener, the loading check and the
  // refresh must all mean the same day.
  const sys_days start{kArrival};
  // Holds the subscriptions until the test ends, so that the providers are still watched when the
  // refresh runs.
  std::vector<state::ProviderSubscription> kept;
  kept.push_back(container.listen(hospitalityOverviewProvider, [](const auto&...) {}));
  kept.push_back(container.listen(staysProvider("arrivals"), [](const auto&...) {}));
  kept.push_back(container.listen(staysProvider("in_house"), [](const auto&...) {}));
  kept.push_back(container.listen(roomsProvider, [](const auto&...) {}));
  kept.push_back(container.listen(reservationCalendarProvider(start), [](const auto&...) {}));
  kept.push_back(container.listen(stayProvider(7), [](const auto&...) {}));
  // Watched like the others but not part of the refresh, which makes it the control in the counts
  // below.
  kept.push_back(container.listen(floorsProvider, [](const auto&...) {}));
  // Every first load has its answer: a refresh of a provider still loading joins that load.
  const auto loaded = [&] {
    return !container.read(hospitalityOverviewProvider).isLoading() && !container.read(staysProvider("arrivals")).isLoading() &&
           !container.read(staysProvider("in_house")).isLoading() && !container.read(roomsProvider).isLoading() &&
           !container.read(reservationCalendarProvider(start)).isLoading() && !container.read(stayProvider(7)).isLoading() &&
           !container.read(floorsProvider).isLoading();
  };
  loop.runUntil(loaded, seconds(10));
  // Lets work left over from the first loads finish, so that the count taken next is not raised
  // later by a late request.
  loop.runUntilIdle();
  const auto counts = [&] { return getsByPathAndView(server); };
  const auto total = [&] { return getCount(server); };
  const std::size_t before = total();
  refreshFrontDesk(container, std::optional<std::int64_t>(7));
  // Six more requests are due: the overview, two stays views, the rooms, the calendar and stay 7.
  // The time limit keeps a missing one from hanging the test.
  loop.runUntil([&] { return total() >= before + 6; }, seconds(10));
  // The wait above ends at the sixth request, so the loop runs on until idle to let a surplus one
  // show up in the counts.
  loop.runUntilIdle();
  const std::string base = "/api/verticals/hospitality";
  // A count of 2 is the first load plus one refresh. The stays are counted by view because both
  // lists share one path. The floors stay at 1, and a 3 elsewhere would mean a provider was
  // refreshed twice.
  std::map<std::string, std::size_t> expected{{base + "/overview/", 2}, {base + "/stays/?arrivals", 2}, {base + "/stays/?in_house", 2},
                                              {base + "/rooms/", 2},    {base + "/calendar/", 2},        {base + "/stays/7/", 2},
                                              {base + "/floors/", 1}};
  EXPECT_EQ(counts(), expected);
}

}  // namespace
