// The rooms page and the room dialog on the headless tester against the loopback server: chips counted over
// every room, the filter and the search; a status change from the room sheet, the problem asked for "out of
// order" and nothing sent for the current status; a room set to "dirty" with the server stopped, shown until
// the replay sends it once; the room dialog's save, refused removal and way to the configuration; and the page
// without "change_roomtype".

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/date_time.hpp"
#include "data/models/hospitality/hospitality.hpp"
#include "data/services/api_read_cache.hpp"
#include "data/services/offline_docs.hpp"
#include "data/services/sync_service.hpp"
#include "screens/verticals/hospitality/hospitality_shared.hpp"
#include "screens/verticals/hospitality/screens/hospitality_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// Goes through sys_days because a calendar date has no day arithmetic of its own; counting days
// this way carries over month and year ends. It starts from hotelToday(), so the dates in the
// fixture and the labels expected from the page are measured from the same day.
std::string roomsDay(int fromToday) {
  return formatIsoDate(Date(std::chrono::sys_days(hotelToday()) + std::chrono::days(fromToday)));
}

// The fixture is the server's memory as well as the driver of the page: the handlers set up in the
// constructor read and change `rooms`, `roomTypes` and `floors`, while the tests press through the
// page and then ask the loopback server what arrived. Handlers that touch the shared lists take
// `lock`, since a request is answered outside the test's own flow.
class RoomsScreenTest : public LoopbackScreenTest {
 protected:
  explicit RoomsScreenTest(std::vector<std::string> rights = {"view_room", "change_roomtype", "view_stay"})
      : LoopbackScreenTest(rights) {
    const std::string base = "/api/verticals/hospitality/";
    // The three rooms differ in what a tile has to say: 101 has a guest in it, 102 expects one
    // today, and 201 is out of order with a note. 101 is both clean and occupied, and 102 has no
    // floor, which the counts and the search rely on.
    rooms = json::array(
        {{{"id", 11}, {"number", "101"}, {"room_type", 2}, {"room_type_name", "Deluxe"}, {"floor", "Ground"}, {"status", "clean"},
          {"occupant", {{"stay", 7}, {"guest_name", "Ada Banda"}, {"departure_date", roomsDay(2)}}}},
         {{"id", 12}, {"number", "102"}, {"room_type", 2}, {"room_type_name", "Deluxe"}, {"status", "dirty"},
          {"next_arrival", {{"stay", 8}, {"guest_name", "Ben Phiri"}, {"arrival_date", roomsDay(0)}}}},
         {{"id", 13}, {"number", "201"}, {"room_type", 3}, {"room_type_name", "Suite"}, {"floor", "First"},
          {"status", "out_of_order"}, {"notes", "Broken window"}}});
    server.get(base + "rooms/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard guard(lock);
      answer(res, 200, rooms);
    });
    server.post(base + R"(rooms/(\d+)/status/)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard guard(lock);
      // A refusal is used up before the room is looked at, so a refused change leaves `rooms` as
      // it was. With the counter at 1, the first POST gets the 409 and the second is applied.
      if (statusRefusals > 0) {
        --statusRefusals;
        return answer(res, 409, {{"detail", "A guest is still in this room."}});
      }
      const json sent = json::parse(req.body);
      for (auto& room : rooms) {
        // The path gives the id as text, so the stored number is turned into text for the
        // comparison: "rooms/11/status/" matches the room whose id is 11. An id that matches no
        // room falls through to the 404 below.
        if (std::to_string(room["id"].get<int>()) == req.matches[1].str()) {
          room["status"] = sent["status"];
          // Notes left out of the body clear the old ones. That is how room 101 loses "Plumbing"
          // when it is set to inspected with only a status sent.
          room["notes"] = sent.value("notes", "");
          answer(res, 200, room);
          return;
        }
      }
      answer(res, 404, {{"detail", "Not found."}});
    });
    server.get(base + "room-types/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard guard(lock);
      answer(res, 200, roomTypes);
    });
    server.get(base + "floors/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard guard(lock);
      answer(res, 200, floors);
    });
    // The new room is echoed with id 40 but not added to `rooms`, so a later read of the list
    // still gives the rooms of the fixture. No lock is needed, as nothing shared is touched.
    server.post(base + "rooms/", [](const httplib::Request& req, httplib::Response& res) {
      json made = json::parse(req.body);
      made["id"] = 40;
      answer(res, 201, made);
    });
    // Any room's removal is refused with the same words about room 102, so only the test that
    // removes 102 can sensibly read them.
    server.del(base + R"(rooms/(\d+)/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 409, {{"detail", "Room 102 has stays booked."}});
    });
    ApiEndpoints::setBaseUrl(server.url());
  }
  // The screen is ended in the destructor's body, which runs before `lock`, `rooms` and the other
  // members are destroyed. The handlers capture `this` and use those members, so leaving this to
  // the base class would be too late.
  ~RoomsScreenTest() override { endScreen(); }

  void open() {
    startRouter({{.path = "/verticals/hospitality/rooms",
                  .builder = [](const router::RouteState&) -> ui::Node {
                    return ui::view<HospitalityScreen>(HospitalityScreenProps{.section = 3});
                  }},
                 {.path = "/verticals/hospitality/configuration",
                  .builder = [](const router::RouteState&) -> ui::Node { return ui::Text{.text = "configuration page"}; }},
                 {.path = "/verticals/hospitality/stays/:id",
                  .builder = [](const router::RouteState& s) -> ui::Node { return ui::Text{.text = "stay page " + s.path}; }}},
                "/verticals/hospitality/rooms");
    ASSERT_TRUE(waitFor(find::key("room-tile-101"))) << shownTexts();
  }
  // Waits until the target can be tapped, not merely until it exists, since a sheet or dialog may
  // still be on its way in or out. A test that expects a press to do nothing on a disabled target
  // has to tap the tester directly instead.
  void press(const ui::testing::Finder& finder) {
    ASSERT_TRUE(pumpUntil([&] { return tester.tappable(finder); })) << finder.description() << ": " << shownTexts();
    tester.tap(finder);
    tester.pump();
  }
  // The method is filtered here because reading the list and adding a room share the path
  // "rooms/". The requests count from the start of the test, so a test that wants only the later
  // ones compares with a size taken earlier.
  std::vector<testsupport::RecordedRequest> sent(const std::string& method, const std::string& path) {
    std::vector<testsupport::RecordedRequest> found;
    for (auto& request : server.requestsTo("/api/verticals/hospitality/" + path)) {
      if (request.method == method) found.push_back(std::move(request));
    }
    return found;
  }
  // A button counts as enabled only with both its flag set and a handler to call; either one
  // missing makes it dead to a press.
  bool enabled(const std::string& key) {
    const auto& button = tester.one(find::key(key)).node().as<ui::Button>();
    return button.enabled && static_cast<bool>(button.onPressed);
  }
  // The part comes before the number in the key: tileText("101", "line") reads
  // "room-tile-line-101", while the tile itself is "room-tile-101".
  std::string tileText(const std::string& number, const std::string& part) {
    return tester.one(find::key("room-tile-" + part + "-" + number)).textContent();
  }

  std::mutex lock;
  std::atomic<int> statusRefusals{0};  // the next status changes answered with a 409
  // Both the handlers and the tests' setup use this list. Replace it before the page is opened, so
  // that the page's first read already gets the new rooms.
  json rooms;
  // The order matters: the room dialog starts on the first type, so a new room saved untouched is
  // expected to carry room_type 2.
  json roomTypes = json::array({{{"id", 2}, {"name", "Deluxe"}}, {{"id", 3}, {"name", "Suite"}}});
  // Two floors share the name "Ground" under ids 1 and 3, and rooms refer to a floor by its name,
  // not its id.
  json floors = json::array({{{"id", 1}, {"name", "Ground"}}, {{"id", 2}, {"name", "First"}}, {{"id", 3}, {"name", "Ground"}}});
};

// Passes a shorter list of rights to the same fixture, so the server and its rooms are identical
// and any difference on the page comes from the rights alone.
class RoomsScreenWithoutEditTest : public RoomsScreenTest {
 protected:
  RoomsScreenWithoutEditTest() : RoomsScreenTest({"view_room"}) {}
};

// The chips are compared again after each filter and search, because their counts must come from
// the whole list and not from the tiles left on the page.
TEST_F(RoomsScreenTest, ChipsCountEveryRoomWhileTheFilterAndSearchNarrowTheTiles) {
  open();
  // The expected text is built with the page's own shortDay() from the same date the server sends,
  // so the test holds on whatever day it runs.
  EXPECT_EQ(tileText("101", "line"), "Ada Banda · to " + shortDay(*parseIsoDate(roomsDay(2))));
  EXPECT_EQ(tileText("102", "line"), "Arriving today: Ben Phiri");
  EXPECT_EQ(tileText("201", "line"), "Broken window");
  EXPECT_EQ(tileText("201", "status"), "OUT OF ORDER");
  // Each chip's label with its count, whatever is shown.
  const auto chips = [&] {
    std::vector<std::string> labels;
    // Collecting the labels found, rather than asserting one by one, lets a failed comparison
    // print which chips are missing.
    for (const char* label : {"All 3", "Occupied 1", "Clean 1", "Dirty 1", "Inspected 0", "Out of order 1"}) {
      if (tester.exists(find::text(label))) labels.push_back(label);
    }
    return labels;
  };
  // The counts add up to 4 for 3 rooms: 101 is counted under Occupied for its guest and under
  // Clean for its status. "All" therefore has to be the number of rooms and not the sum of the
  // other chips.
  const std::vector<std::string> counts{"All 3", "Occupied 1", "Clean 1", "Dirty 1", "Inspected 0", "Out of order 1"};
  EXPECT_EQ(chips(), counts);
  press(find::key("rooms-chip-dirty"));
  EXPECT_TRUE(tester.exists(find::key("room-tile-102")));
  EXPECT_FALSE(tester.exists(find::key("room-tile-101")));
  press(find::key("rooms-chip-dirty"));  // choosing it again keeps it
  EXPECT_FALSE(tester.exists(find::key("room-tile-101")));
  // A filter that matches nothing leaves the body empty, search field and all; the counts stay.
  press(find::key("rooms-chip-inspected"));
  EXPECT_FALSE(tester.exists(find::hint("Find a room or a guest")));
  EXPECT_FALSE(tester.exists(find::key("room-tile-102")));
  EXPECT_EQ(chips(), counts);
  press(find::key("rooms-chip-all"));
  // "ben" is in no room number; it finds 102 through the guest due to arrive, Ben Phiri, and
  // without regard to case.
  tester.enterText(find::hint("Find a room or a guest"), "ben");
  tester.pump();
  EXPECT_TRUE(tester.exists(find::key("room-tile-102")));
  EXPECT_FALSE(tester.exists(find::key("room-tile-101")));
  EXPECT_EQ(chips(), counts);
  // "first" finds 201 by its floor, "First". The text replaces "ben", so 102, which has no floor,
  // drops out.
  tester.enterText(find::hint("Find a room or a guest"), "first");
  tester.pump();
  EXPECT_TRUE(tester.exists(find::key("room-tile-201")));
  EXPECT_FALSE(tester.exists(find::key("room-tile-102")));
}

// The steps build on one another: the first two presses must send nothing, so the later counts of
// POSTs to room 11 start from zero, and the room's status and notes carry over from one step to
// the next.
TEST_F(RoomsScreenTest, TheRoomSheetSetsAStatusAndAsksWhatIsWrongForOutOfOrder) {
  open();
  press(find::key("room-tile-101"));
  ASSERT_TRUE(waitFor(find::text("Room 101"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Open Ada Banda's stay")));
  EXPECT_TRUE(tester.exists(find::text("Edit the room")));
  press(find::key("room-sheet-status-clean"));  // its current status: nothing is sent
  // There is no event to wait for when nothing should happen, so the page is run for a while to
  // give a request sent by mistake the time to arrive before the list is checked.
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(sent("POST", "rooms/11/status/").empty());

  press(find::key("room-tile-101"));
  press(find::key("room-sheet-status-out_of_order"));
  ASSERT_TRUE(waitFor(find::text("What is wrong with room 101?"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Take out of order")));
  EXPECT_FALSE(enabled("desk-reason-confirm")) << "no problem given yet";
  press(find::key("desk-reason-cancel"));
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(sent("POST", "rooms/11/status/").empty());

  // Refused as the room moved on (a 409), the dialog says why and keeps the problem, and the rooms are read
  // again; confirmed again, it goes.
  statusRefusals = 1;
  press(find::key("room-tile-101"));
  press(find::key("room-sheet-status-out_of_order"));
  press(find::text("Plumbing"));
  // Counted before the confirmation, so that the wait below is met only by a read made after the
  // refusal and not by the one that filled the page.
  const std::size_t roomReads = sent("GET", "rooms/").size();
  press(find::key("desk-reason-confirm"));
  ASSERT_TRUE(waitFor(find::key("desk-reason-failure"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining("A guest is still in this room.").inside(find::key("desk-reason-failure"))));
  EXPECT_EQ(typedIn("desk-reason-field"), "Plumbing");
  EXPECT_TRUE(pumpUntil([&] { return sent("GET", "rooms/").size() > roomReads; })) << "the rooms were not read again";
  press(find::key("desk-reason-confirm"));
  ASSERT_TRUE(waitFor(find::text("Room 101: Out of order"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("desk-reason-field")));
  // One POST for the refusal and one for the second confirmation; the press on the current status
  // and the cancelled dialog added none.
  ASSERT_EQ(sent("POST", "rooms/11/status/").size(), 2u);
  // The whole body is compared, so an extra field would fail as well. Both attempts must carry the
  // same problem, which shows that the refusal did not lose it.
  EXPECT_EQ(json::parse(sent("POST", "rooms/11/status/")[1].body), (json{{"status", "out_of_order"}, {"notes", "Plumbing"}}));
  EXPECT_EQ(json::parse(sent("POST", "rooms/11/status/")[0].body), (json{{"status", "out_of_order"}, {"notes", "Plumbing"}}));
  // Ada Banda is still the room's occupant on the server, yet the tile's line now gives the
  // problem: for a room out of order the notes come before the guest.
  ASSERT_TRUE(pumpUntil([&] { return tileText("101", "line") == "Plumbing"; })) << shownTexts();

  // Back in service: no notes are sent.
  press(find::key("room-tile-101"));
  press(find::key("room-sheet-status-inspected"));
  ASSERT_TRUE(waitFor(find::text("Room 101: Inspected"))) << shownTexts();
  EXPECT_EQ(json::parse(sent("POST", "rooms/11/status/").back().body), (json{{"status", "inspected"}}));

  // A status change touches only the status and the notes, so the occupant is still there and the
  // sheet can still lead to stay 7.
  press(find::key("room-tile-101"));
  press(find::key("room-sheet-stay"));
  ASSERT_TRUE(waitFor(find::text("stay page /verticals/hospitality/stays/7"))) << shownTexts();
}

// The order is what counts here: the rooms must be in the read cache before the server stops, the
// change must wait in the outbox, and only then may the server return and the outbox be pushed.
TEST_F(RoomsScreenTest, ARoomSetDirtyOfflineShowsSoUntilTheReplaySendsItOnce) {
  open();
  // The page shows its tiles before the answer is necessarily written to the cache. Going offline
  // earlier could leave nothing saved for the page to read.
  auto saved = ApiReadCache::instance().whenSaved();
  ASSERT_TRUE(pumpUntil([&] { return saved.ready(); }));
  std::move(saved).take();
  ASSERT_TRUE(goOfflineOnceSettled());
  press(find::key("room-tile-101"));
  press(find::key("room-sheet-status-dirty"));
  // Waiting on the device, the change is said as saved there, not as done.
  ASSERT_TRUE(waitFor(find::text("Saved on this device. It will sync when you are back online."))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Room 101: Dirty")));
  ASSERT_TRUE(pumpUntil([&] { return tileText("101", "status") == "DIRTY"; })) << shownTexts();
  // Room 102 was dirty already and 101 joins it, so the chip's count includes the change that is
  // still waiting on the device.
  EXPECT_TRUE(tester.exists(find::text("Dirty 2")));
  EXPECT_TRUE(sent("POST", "rooms/11/status/").empty());

  goOnline();
  auto push = SyncService::instance().syncPendingActions();
  // The result is polled while the page is pumped, rather than waited for in one blocking call, so
  // that work due on this thread can go on.
  ASSERT_TRUE(pumpUntil([&] { return push.ready(); }));
  std::move(push).take();
  ASSERT_EQ(sent("POST", "rooms/11/status/").size(), 1u);
  // No notes field is sent for "dirty"; only "out of order" asks for a problem.
  EXPECT_EQ(json::parse(sent("POST", "rooms/11/status/")[0].body), (json{{"status", "dirty"}}));
  // The replayed outbox remakes the repository: the rooms come back from the server, with no waiting copy.
  auto waiting = OfflineDocs::instance().all("hotel_room");
  ASSERT_TRUE(pumpUntil([&] { return waiting.ready(); }));
  EXPECT_TRUE(std::move(waiting).take().empty());
  // The tile can be missing for a moment while the page reloads, so it is looked for before its
  // text is read.
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::key("room-tile-101")) && tileText("101", "status") == "DIRTY"; }))
      << shownTexts();
  // Counted once more after the reload, since a second replay set off by coming back online would
  // show only by now.
  EXPECT_EQ(sent("POST", "rooms/11/status/").size(), 1u);
}

TEST_F(RoomsScreenTest, TheRoomDialogSavesWithTheFirstTypeAndKeepsARefusedRemovalOpen) {
  open();
  press(find::key("rooms-add"));
  ASSERT_TRUE(waitFor(find::text("New room"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("room-form-remove")));
  // Room types and floors both loaded: no way to the configuration.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("room-form-configure")); })) << shownTexts();
  EXPECT_FALSE(enabled("room-form-save")) << "no number yet";
  tester.enterText(find::key("room-form-number"), "   ");
  tester.pump();
  EXPECT_FALSE(enabled("room-form-save")) << "blanks are no number";
  // The blanks around the number are dropped on saving: " 301 " is sent as "301".
  tester.enterText(find::key("room-form-number"), " 301 ");
  tester.pump();
  ASSERT_TRUE(enabled("room-form-save"));
  press(find::key("room-form-save"));
  ASSERT_TRUE(pumpUntil([&] { return !sent("POST", "rooms/").empty(); }));
  // Nothing but the number was filled in, so the rest are the dialog's defaults: the first room
  // type, no floor as an empty text, and an active room.
  EXPECT_EQ(json::parse(sent("POST", "rooms/")[0].body),
            (json{{"number", "301"}, {"room_type", 2}, {"floor", ""}, {"is_active", true}}));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("New room")); })) << shownTexts();

  press(find::key("room-tile-102"));
  press(find::key("room-sheet-edit"));
  ASSERT_TRUE(waitFor(find::text("Room 102"))) << shownTexts();
  tester.enterText(find::key("room-form-number"), "102B");
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("Room 102"))) << "the title keeps the number as loaded";
  press(find::key("room-form-remove"));
  ASSERT_TRUE(waitFor(find::text("Room 102 has stays booked."))) << shownTexts();
  EXPECT_EQ(sent("DELETE", "rooms/12/").size(), 1u);
  EXPECT_TRUE(tester.exists(find::key("room-form-save"))) << "the dialog stays open";
  // The refused removal must not reset the form: the number typed but not saved is still in the
  // field, while the title still says 102.
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("room-form-number"))).textContent(), "102B");
}

TEST_F(RoomsScreenTest, WithoutFloorsTheDialogLeadsToTheConfiguration) {
  // Emptied before open(), so the page's first read of the floors finds none. The room types stay,
  // which shows that missing floors alone are enough to offer the way to the configuration.
  floors = json::array();
  open();
  press(find::key("rooms-add"));
  ASSERT_TRUE(waitFor(find::text("Add floors in Configuration"))) << shownTexts();
  press(find::key("room-form-configure"));
  ASSERT_TRUE(waitFor(find::text("configuration page"))) << shownTexts();
  EXPECT_TRUE(sent("POST", "rooms/").empty());
}

TEST_F(RoomsScreenTest, AHotelWithoutRoomsOffersTheFirstRoom) {
  rooms = json::array();
  // The page is started here and not with open(), which waits for the tile of room 101 and would
  // fail with no rooms.
  startRouter({{.path = "/verticals/hospitality/rooms",
                .builder = [](const router::RouteState&) -> ui::Node {
                  return ui::view<HospitalityScreen>(HospitalityScreenProps{.section = 3});
                }}},
              "/verticals/hospitality/rooms");
  ASSERT_TRUE(waitFor(find::text("No rooms yet."))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("All 0")));
  press(find::key("rooms-add-first"));
  ASSERT_TRUE(waitFor(find::text("New room"))) << shownTexts();
}

TEST_F(RoomsScreenWithoutEditTest, WithoutTheRightRoomsCannotBeAddedOrEdited) {
  open();
  EXPECT_FALSE(tester.exists(find::key("rooms-add")));
  press(find::key("room-tile-102"));
  ASSERT_TRUE(waitFor(find::text("Room 102"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("room-sheet-edit")));
  EXPECT_FALSE(tester.exists(find::key("room-sheet-stay"))) << "nobody is in 102";
  // Setting a status needs no "change_roomtype": with only "view_room" the sheet still offers the
  // statuses, while adding and editing are gone.
  EXPECT_TRUE(tester.exists(find::key("room-sheet-status-dirty")));
}

}  // namespace
