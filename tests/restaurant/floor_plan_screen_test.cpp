// The floor plan on the headless tester against the loopback server: a table dropped on an occupied cell
// and the one arrange call with its room, two quick moves of which the server refuses the first, a mark
// that sticks only once the server took it, a table added in the chosen area, and the QR sheet printed.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/services/native/native_bytes.hpp"
#include "docs/pdf_preview.hpp"
#include "embedding/channel_registry.hpp"
#include "providers/modules/restaurant_setup_providers.hpp"
#include "screens/verticals/restaurant/floor_plan_screen.hpp"
#include "screens/verticals/restaurant/restaurant_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "ui/clipboard.hpp"
#include "ui/drag.hpp"
#include "ui/focus.hpp"
#include "ui/keys.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;
using Route = router::Route<ui::Node>;

// Runs the restaurant screen against a small in-memory server and checks both what is shown and
// what was sent. One handler answers each request from the fixture's fields, which a test fills
// before opening the screen and changes later under the mutex. Tests then tap, drag or type
// through the tester, pump until the answers are in, and compare card positions, messages and
// recorded bodies. Arranging changes the stored tables, whereas marks, new tables and deletions
// leave them as they were, so those tests look at messages or the request log instead.
json floorTable(int id, const std::string& section, int col, int row, const std::string& status = "available") {
  return {{"id", id}, {"number", std::to_string(id)}, {"name", ""}, {"section", section}, {"capacity", 4},
          {"status", status}, {"layout_col", col}, {"layout_row", row}};
}

// The handler runs beside the test and may run for two requests at once, so fields that both sides
// touch while the screen is open are read and written under the mutex.
class FloorPlanScreenTest : public LoopbackScreenTest {
 protected:
  FloorPlanScreenTest() : LoopbackScreenTest({"view_diningtable", "change_diningtable"}) {
    const auto reply = [this](const httplib::Request& req, httplib::Response& res) {
      // A unique_lock, because the held arrange below has to give up the mutex while it waits.
      std::unique_lock lock(mutex);
      if (req.path == "/api/verticals/restaurant/tables/" && req.method == "GET") {
        ++tableReads;
        return answer(res, 200, tables);
      }
      if (req.path == "/api/verticals/restaurant/reservations/") return answer(res, 200, json::array());
      if (req.path == "/api/verticals/restaurant/dining-areas/" && req.method == "POST") {
        // Takes the next planned status and drops it: {400, 500} answers 400, then 500, then 201
        // for each later request.
        const int status = areaAnswers.empty() ? 201 : areaAnswers.front();
        if (!areaAnswers.empty()) areaAnswers.erase(areaAnswers.begin());
        if (status == 400) return answer(res, 400, {{"detail", "An area of that name exists."}});
        if (status == 500) return answer(res, 500, {{"detail", "Server error"}});
        return answer(res, 201, {{"id", 9}, {"name", "Garden"}});
      }
      if (req.path == "/api/verticals/restaurant/dining-areas/") return answer(res, 200, areas);
      if (req.path == "/api/verticals/restaurant/tables/arrange/") {
        // Parsing without exceptions turns a malformed body into a discarded value instead of
        // throwing inside the handler.
        const json body = json::parse(req.body, nullptr, false);
        // Kept in a local, so this request still knows its own number after others have raised the
        // counter.
        const int call = ++arrangeCalls;
        arranged.push_back(body);
        changed.notify_all();
        // Waiting frees the mutex, so a second arrange and table reads are served meanwhile. The
        // held call then returns before the tables are touched, and the time limit ends the wait
        // even if nobody releases it.
        if (holdFirstArrange && call == 1) {
          // Answers only once the case lets it, so that a second move goes while this one waits.
          changed.wait_for(lock, std::chrono::seconds(20), [&] { return firstReleased; });
          return answer(res, 400, {{"detail", "Table 1 is locked."}});
        }
        // Writes the places into the stored tables, so the next read returns the new layout. An id
        // that is not stored changes nothing.
        for (const json& place : body["tables"]) {
          for (json& table : tables) {
            if (table["id"] != place["id"]) continue;
            table["section"] = place["section"];
            table["layout_col"] = place["col"];
            table["layout_row"] = place["row"];
          }
        }
        // Comes after the loop on purpose: the layout is already changed when the client hears of
        // an error.
        if (failAfterArranging) return answer(res, 503, {{"detail", "Layout service restarting."}});
        return answer(res, 200, {{"ok", true}});
      }
      if (req.path == "/api/verticals/restaurant/tables/5/mark_cleaning/") {
        if (refuseMarks) return answer(res, 400, {{"detail", "Not now."}});
        // The stored status stays as it was, so later reads still report the old one.
        return answer(res, 200, json::object());
      }
      if (req.path == "/api/verticals/restaurant/tables/" && req.method == "POST") {
        created.push_back(json::parse(req.body, nullptr, false));
        // The answer carries the new table, but the stored list does not gain it.
        return answer(res, 201, floorTable(20, created.back()["section"], 0, 1));
      }
      if (req.path == "/api/verticals/restaurant/tables/6/" && req.method == "DELETE") {
        // Counts down, so with 1 the first deletion gets the conflict and the second goes through.
        if (refuseDeletes > 0) {
          --refuseDeletes;
          return answer(res, 409, {{"detail", "Window has an open check."}});
        }
        // Counts accepted deletions only; the table stays in the stored list and would still be
        // read back.
        ++deletes;
        return answer(res, 204, json(nullptr));
      }
      if (req.path == "/api/verticals/restaurant/dashboard/") return answer(res, 200, json::object());
      if (req.path == "/api/verticals/restaurant/kitchen-orders/") return answer(res, 200, json::array());
      return answer(res, 404, {{"detail", "Not found."}});
    };
    // One handler serves all three methods and tells them apart itself, which is why several
    // branches test the method as well as the path.
    server.get(".*", reply);
    server.post(".*", reply);
    server.del(".*", reply);
  }
  // Lets a held arrange finish before the fixture's members go, since the handler uses them
  // through its captured pointer. The high count keeps an arrange that arrives late from being
  // number 1 and held. The lock's block closes before the screen is ended, so handlers can still
  // take the mutex.
  ~FloorPlanScreenTest() override {
    {
      std::lock_guard lock(mutex);
      arrangeCalls = 1000;
      firstReleased = true;
      changed.notify_all();
    }
    endScreen();
  }

  void open() {
    startRouter({Route{.path = "/verticals/restaurant/floor-plan",
                       .builder = [](const router::RouteState&) -> ui::Node {
                         return ui::view<RestaurantScreen>(RestaurantScreenProps{.section = 2});
                       }}},
                "/verticals/restaurant/floor-plan");
  }
  FloorPlanScreen& screen() { return tester.view<FloorPlanScreen>(); }
  // Presses on the table's card, moves onto the cell in steps and lets go.
  void drag(int tableId, const std::string& cellKey) {
    // Both centres are read before the press, as the layout may change once the card is moving.
    const ui::Offset from = tester.rectOf(find::key("floor-table-" + std::to_string(tableId))).center();
    const ui::Offset to = tester.rectOf(find::key(cellKey)).center();
    tester.engine().dispatchPointer({.kind = ui::PointerKind::down, .position = from});
    // Six equal steps with a pump after each, so the screen follows the pointer. From x 100 to x
    // 400 they land on 150, 200 and so on up to 400, exactly the target.
    for (int i = 1; i <= 6; ++i) {
      tester.engine().dispatchPointer({.kind = ui::PointerKind::move,
                                       .position = {from.x + (to.x - from.x) * i / 6, from.y + (to.y - from.y) * i / 6}});
      tester.pump();
    }
    tester.engine().dispatchPointer({.kind = ui::PointerKind::up, .position = to});
    tester.pump();
  }
  // Whether the table's card stands on the cell.
  bool standsOn(int tableId, const std::string& cellKey) {
    const ui::Rect card = tester.rectOf(find::key("floor-table-" + std::to_string(tableId)));
    const ui::Rect cell = tester.rectOf(find::key(cellKey));
    // Compares the top left corners only, with half a pixel of slack for rounding; the sizes may
    // differ.
    return std::abs(card.x - cell.x) < 0.5 && std::abs(card.y - cell.y) < 0.5;
  }
  int calls() {
    std::lock_guard lock(mutex);
    return arrangeCalls;
  }
  int reads() {
    std::lock_guard lock(mutex);
    return tableReads;
  }
  // Opens the plan once `table` shows and starts arranging.
  void openArranging(const std::string& table) {
    open();
    // A failed ASSERT leaves only this helper, not the test that called it. Callers name a table
    // from the list, so its card shows that the tables have arrived.
    ASSERT_TRUE(waitFor(find::key(table))) << shownTexts();
    tester.tap(find::key("floor-arrange"));
    tester.pump();
  }
  void releaseFirstArrange() {
    std::lock_guard lock(mutex);
    firstReleased = true;
    changed.notify_all();
  }
  // True when no request is under way; it says nothing of requests that have yet to start, so
  // tests pair it with another condition.
  bool settled() { return transport->transfersInFlight() == 0; }

  std::mutex mutex;
  std::condition_variable changed;
  json tables = json::array();
  json areas = json::array();
  // Bodies in order of arrival, including those that were refused or answered with an error.
  std::vector<json> arranged;
  std::vector<json> created;
  std::vector<int> areaAnswers;  // the statuses of the next new areas, then 201
  int arrangeCalls = 0;
  int tableReads = 0;
  bool holdFirstArrange = false;
  bool firstReleased = false;  // the held first arrange may be answered
  bool refuseMarks = false;
  bool failAfterArranging = false;  // the arrange is saved, then answered 503
  int deletes = 0;
  int refuseDeletes = 0;  // the next deletions answered with a 409
};

TEST_F(FloorPlanScreenTest, ATableDroppedOnAnOccupiedCellDisplacesItAndTheRoomIsSentOnce) {
  // An empty section and one of a single space both belong to the main floor, which is why three
  // tables are counted there.
  tables = json::array({floorTable(1, "", 0, 0), floorTable(2, "", 1, 0), floorTable(3, " ", 2, 0)});
  open();
  ASSERT_TRUE(waitFor(find::key("floor-table-3"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Main floor  3 tables")));
  const auto grabbable = find::where([](const ui::Element& e) { return ui::showsGrabCursor(e); }, "grab cursor").inside(find::key("floor-table-1"));
  EXPECT_FALSE(tester.exists(grabbable)) << "a table is tapped, not dragged, until arranging starts";
  tester.tap(find::key("floor-arrange"));
  tester.pump();
  EXPECT_TRUE(tester.exists(grabbable));
  ASSERT_TRUE(tester.exists(find::key("floor-cell-Main floor-1-0")));
  drag(1, "floor-cell-Main floor-1-0");
  // Waits for the call to arrive, its answer to be handled and the move to leave the pending list,
  // so the checks below see the final state.
  ASSERT_TRUE(pumpUntil([&] { return calls() == 1 && settled() && screen().pendingMoves().empty(); }));
  {
    std::lock_guard lock(mutex);
    // The whole room goes in one body, also table 3, which did not move. Table 1 takes cell 1,
    // table 2 gets the cell that table 1 left, and blank sections are sent under the room's name.
    // Array order counts in this comparison, so the displaced table must come last.
    EXPECT_EQ(arranged[0], json::parse(R"({"tables": [{"id": 1, "section": "Main floor", "col": 1, "row": 0},
                                                      {"id": 3, "section": "Main floor", "col": 2, "row": 0},
                                                      {"id": 2, "section": "Main floor", "col": 0, "row": 0}]})"));
  }
  EXPECT_TRUE(standsOn(1, "floor-cell-Main floor-1-0"));
  EXPECT_TRUE(standsOn(2, "floor-cell-Main floor-0-0"));
  EXPECT_EQ(calls(), 1);
}

// A move answered with a server error may have been saved (here it was): the plan says so in the house's words,
// never "not saved" with the server's text, and reads the tables again, so that they stand where the server has them.
TEST_F(FloorPlanScreenTest, AMoveAnsweredWithAServerErrorIsReadAgainFromTheServer) {
  tables = json::array({floorTable(1, "", 0, 0), floorTable(2, "", 1, 0)});
  // Set without the lock, as no request can run before the screen opens.
  failAfterArranging = true;
  openArranging("floor-table-2");
  drag(1, "floor-cell-Main floor-3-0");
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::textContaining("not saved"))) << shownTexts();
  // The card stood on this cell during the drag already; with no move pending, its place must come
  // from the tables read again.
  EXPECT_TRUE(pumpUntil([&] { return settled() && screen().pendingMoves().empty() && standsOn(1, "floor-cell-Main floor-3-0"); }))
      << "the table stands where the server saved it";
}

TEST_F(FloorPlanScreenTest, WhenTheFirstOfTwoQuickMovesIsRefusedOnlyItsTablesGoBack) {
  // The two moves are in different rooms, so undoing the first can be told apart from keeping the
  // second.
  tables = json::array({floorTable(1, "Terrace", 0, 0), floorTable(2, "Terrace", 1, 0), floorTable(3, "", 0, 0), floorTable(4, "", 1, 0)});
  holdFirstArrange = true;
  openArranging("floor-table-4");
  drag(1, "floor-cell-Terrace-3-0");
  EXPECT_TRUE(standsOn(1, "floor-cell-Terrace-3-0")) << "the move shows before the server answers";
  // The first arrange must have arrived before the second drag starts, because the server picks
  // the one to hold by its number.
  ASSERT_TRUE(pumpUntil([&] { return calls() == 1; }));
  const int readsBefore = reads();
  drag(3, "floor-cell-Main floor-4-0");
  // The second move is taken and the tables read again while the first still waits; then it is refused.
  ASSERT_TRUE(pumpUntil([&] { return calls() == 2 && reads() > readsBefore && transport->transfersInFlight() == 1; }));
  ASSERT_TRUE(settle(1));
  releaseFirstArrange();
  ASSERT_TRUE(waitFor(find::text("That move was not saved: Table 1 is locked."))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return settled() && screen().pendingMoves().empty(); }));
  EXPECT_EQ(calls(), 2);
  // The server never stored this move, so table 1 returns to column 0.
  EXPECT_TRUE(standsOn(1, "floor-cell-Terrace-0-0")) << "the refused move is undone";
  EXPECT_TRUE(standsOn(2, "floor-cell-Terrace-1-0"));
  EXPECT_TRUE(standsOn(3, "floor-cell-Main floor-4-0")) << "the accepted move stays";
  std::lock_guard lock(mutex);
  // The second body starts with the table that was dropped, in its own room.
  EXPECT_EQ(arranged[1]["tables"][0], json::parse(R"({"id": 3, "section": "Main floor", "col": 4, "row": 0})"));
}

TEST_F(FloorPlanScreenTest, AMarkShowsOnlyOnceTheServerTookItAndOutlivesTheServersList) {
  tables = json::array({floorTable(5, "", 0, 0, "occupied")});
  refuseMarks = true;
  open();
  ASSERT_TRUE(waitFor(find::key("floor-table-5"))) << shownTexts();
  // The seats, said only in the card's tooltip, are in the name the keyboard's focus gives it too.
  const auto& card = static_cast<const ui::FocusElement&>(tester.one(find::kind(typeid(ui::Focus)).inside(find::key("floor-table-5"))));
  EXPECT_EQ(card.focusNode().debugLabel(), "Table 5 · Occupied · 4 seats");
  auto markForCleaning = [&] {
    tester.tap(find::key("floor-table-5"));
    ASSERT_TRUE(waitFor(find::key("table-action-Mark for cleaning")));
    tester.tap(find::key("table-action-Mark for cleaning"));
  };
  markForCleaning();
  ASSERT_TRUE(waitFor(find::text("Could not update table: Not now."))) << shownTexts();
  // A refused mark must leave the line as it was, with no early change left behind.
  EXPECT_EQ(tester.one(find::key("floor-line-5")).textContent(), "Occupied");
  {
    // The screen is open now, so the handler could be reading this flag.
    std::lock_guard lock(mutex);
    refuseMarks = false;
  }
  markForCleaning();
  ASSERT_TRUE(waitFor(find::text("Table updated")));
  // The stored table still says occupied, so this line also shows that a read of the list does not
  // overwrite the accepted mark.
  ASSERT_TRUE(pumpUntil([&] { return settled() && tester.one(find::key("floor-line-5")).textContent() == "Being cleaned"; }));
}

TEST_F(FloorPlanScreenTest, TheQrDialogCopiesTheLinkAsSentAndDeletingAsksFirst) {
  json linked = floorTable(6, "", 0, 0);
  linked["name"] = "Window";
  // The escaped slash is there to catch re-encoding: a link decoded on the way would hold a plain
  // slash and fail the clipboard check.
  linked["order_url"] = "https://order.example/t/6?k=Ab%2F";
  tables = json::array({linked});
  open();
  ASSERT_TRUE(waitFor(find::key("floor-table-6"))) << shownTexts();
  tester.tap(find::key("floor-table-6"));
  ASSERT_TRUE(waitFor(find::key("table-action-QR code for ordering")));
  tester.tap(find::key("table-action-QR code for ordering"));
  ASSERT_TRUE(waitFor(find::key("table-qr-copy")));
  EXPECT_EQ(tester.one(find::key("table-qr-title")).textContent(), "Window");
  tester.tap(find::key("table-qr-copy"));
  ASSERT_TRUE(waitFor(find::text("Link copied"))) << shownTexts();
  // Reading the clipboard is asynchronous, so it is awaited on the tester's own loop.
  EXPECT_EQ(tester.loop().await(ui::Clipboard::text()), "https://order.example/t/6?k=Ab%2F");
  tester.sendKey(ui::keys::escape);
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("table-qr-copy")); }));

  // Refused as the table moved on (a 409): the page says why and reads the tables again.
  {
    std::lock_guard lock(mutex);
    refuseDeletes = 1;
  }
  tester.tap(find::key("floor-table-6"));
  ASSERT_TRUE(waitFor(find::key("table-action-Delete table")));
  tester.tap(find::key("table-action-Delete table"));
  ASSERT_TRUE(waitFor(find::text("Delete table?")));
  // Counts table reads made after the tap on Delete; no value is taken as 0 and fails the check
  // below.
  const auto readsAfterConflict =
      requestsAfter([&] { return static_cast<std::size_t>(reads()); }, [&] { tester.tap(find::text("Delete")); });
  EXPECT_TRUE(tester.exists(find::textContaining("Window has an open check."))) << shownTexts();
  EXPECT_GT(readsAfterConflict.value_or(0), 0u) << "the tables were not read again after a 409";
  // The refusal has to disappear before the second try, so that its text cannot be mistaken for a
  // new one.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::textContaining("Window has an open check.")); })) << shownTexts();

  tester.tap(find::key("floor-table-6"));
  ASSERT_TRUE(waitFor(find::key("table-action-Delete table")));
  tester.tap(find::key("table-action-Delete table"));
  ASSERT_TRUE(waitFor(find::text("Delete table?")));
  EXPECT_TRUE(tester.exists(find::text("This removes Window. Only continue if it has no active orders or reservations.")));
  tester.tap(find::text("Delete"));
  // The list reloads once the server took the deletion (the second asked for).
  ASSERT_TRUE(pumpUntil([&] {
    bool deleted = false;
    int deletesAsked = 0;
    for (const auto& request : server.requests()) {
      if (request.method == "DELETE" && request.path == "/api/verticals/restaurant/tables/6/") deleted = ++deletesAsked == 2;
      if (deleted && request.method == "GET" && request.path == "/api/verticals/restaurant/tables/") return settled();
    }
    return false;
  }));
  std::lock_guard lock(mutex);
  EXPECT_EQ(deletes, 1);
}

TEST_F(FloorPlanScreenTest, AddTableInTheChosenAreaSendsTheFormsTexts) {
  tables = json::array({floorTable(1, "Terrace", 0, 0)});
  // Bar is an area without tables, so choosing it shows the empty message.
  areas = json::array({{{"id", 1}, {"name", "Terrace"}}, {{"id", 2}, {"name", "Bar"}}});
  open();
  ASSERT_TRUE(waitFor(find::key("floor-area-Bar"))) << shownTexts();
  tester.tap(find::key("floor-area-Bar"));
  tester.pump();
  ASSERT_TRUE(tester.exists(find::text("No tables in Bar"))) << shownTexts();
  tester.tap(find::key("floor-add-table"));
  ASSERT_TRUE(waitFor(find::key("table-form-number")));
  tester.enterText(find::key("table-form-number"), " T-9 ");
  // Zero seats must be stopped by the form; the single created body checked below shows that this
  // save sent nothing.
  tester.enterText(find::key("table-form-seats"), "0");
  tester.tap(find::key("table-form-save"));
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("Enter valid seats")));
  tester.enterText(find::key("table-form-seats"), " 3 ");
  tester.tap(find::key("table-form-save"));
  ASSERT_TRUE(waitFor(find::text("Table added"))) << shownTexts();
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(created.size(), 1u);
    // Spaces around the number and the seats are trimmed, the seats go as a number, and the
    // section is the chosen area.
    EXPECT_EQ(created[0], json::parse(R"({"number": "T-9", "name": "", "section": "Bar", "capacity": 3})"));
  }

  // Once the chosen area is gone the floor shows all areas, and a new table gets none.
  {
    std::lock_guard lock(mutex);
    areas = json::array({{{"id", 1}, {"name", "Terrace"}}});
  }
  // The server's list changed without the screen knowing, so the provider is told to read it
  // again.
  providers().invalidate(diningAreasProvider);
  ASSERT_TRUE(pumpUntil([&] { return settled() && !tester.exists(find::key("floor-area-Bar")); }));
  // Table 1 is on the terrace, so its card shows that the floor no longer filters by the missing
  // area.
  EXPECT_TRUE(tester.exists(find::key("floor-table-1")));
  tester.tap(find::key("floor-add-table"));
  ASSERT_TRUE(waitFor(find::key("table-form-area")));
  EXPECT_TRUE(tester.exists(find::text("No area").inside(find::key("table-form-area"))));
  EXPECT_FALSE(tester.exists(find::text("Bar").inside(find::key("table-form-area"))));
}

// A new area is sent while its dialog is open: Escape sends nothing, a refusal is said inside it with the
// server's text and keeps the name, a 500 (the server may have made it) says so, keeps the name and its key
// and reads the areas again.
TEST_F(FloorPlanScreenTest, ANewAreaIsSentWhileItsDialogIsOpen) {
  {
    std::lock_guard lock(mutex);
    tables = json::array({floorTable(1, "Terrace", 0, 0)});
    // The first save is refused, the second gets a server error, and the third finds the list
    // empty and gets 201.
    areaAnswers = {400, 500};
  }
  open();
  ASSERT_TRUE(waitFor(find::key("floor-arrange"))) << shownTexts();
  tester.tap(find::key("floor-arrange"));
  // The log for this path also holds the reads of the area list, so everything but the POSTs is
  // removed.
  auto posts = [&] {
    std::vector<testsupport::RecordedRequest> all = server.requestsTo("/api/verticals/restaurant/dining-areas/");
    std::erase_if(all, [](const testsupport::RecordedRequest& request) { return request.method != "POST"; });
    return all;
  };
  // Hides the fixture's counter of the same name: here it is the reads of the areas, all requests
  // to the path less the POSTs.
  auto reads = [&] { return server.requestsTo("/api/verticals/restaurant/dining-areas/").size() - posts().size(); };
  auto openDialog = [&] {
    ASSERT_TRUE(waitFor(find::key("floor-new-area"))) << shownTexts();
    tester.tap(find::key("floor-new-area"));
    ASSERT_TRUE(waitFor(find::key("new-area-name"))) << shownTexts();
    tester.enterText(find::key("new-area-name"), "Garden");
    tester.pump();
  };
  openDialog();
  tester.sendKey(ui::keys::escape);
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("new-area-dialog")); })) << "Escape closes the dialog";
  EXPECT_TRUE(posts().empty());

  openDialog();
  tester.tap(find::key("new-area-add"));
  ASSERT_TRUE(waitFor(find::text("An area of that name exists.").inside(find::key("new-area-failure")))) << shownTexts();
  EXPECT_EQ(typedIn("new-area-name"), "Garden");
  // Taken before the tap, so a read caused by the server error cannot slip in before the count.
  const std::size_t before = reads();
  tester.tap(find::key("new-area-add"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again").inside(find::key("new-area-failure"))))
      << shownTexts();
  EXPECT_EQ(typedIn("new-area-name"), "Garden");
  EXPECT_TRUE(pumpUntil([&] { return reads() > before; })) << "the areas are read again";
  // Sent again without typing, so the name in the body must be the one the dialog kept.
  tester.tap(find::key("new-area-add"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("new-area-dialog")); })) << shownTexts();
  const auto sent = posts();
  ASSERT_EQ(sent.size(), 3u);
  for (const auto& request : sent) EXPECT_EQ(json::parse(request.body), (json{{"name", "Garden"}}));
  // The second answer left open whether the area was made, so the retry needs the same key for the
  // server to recognise it. The key of the first, plainly refused request is not compared.
  EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[2].header("X-Idempotency-Key")) << "after a lost answer the same write goes under its key";
}

TEST_F(FloorPlanScreenTest, PrintQrCodesLaysOutTwoPagesForSevenTables) {
  for (int i = 1; i <= 8; ++i) {
    json t = floorTable(i, "", i - 1, 0);
    // Table 8 gets no ordering link, so seven of the eight tables have a code to print.
    if (i != 8) t["order_url"] = "https://order.example/t/" + std::to_string(i);
    tables.push_back(t);
  }
  std::vector<json> printed;
  // The registry is shared by the whole process and the handler writes to a local vector, so it
  // must be removed before this test returns.
  engine::ChannelRegistry::instance().registerHandler(
      "tavrin/printing", [&printed](const std::string& method, const json& arguments) -> async::Task<json> {
        if (method == "printPdf") printed.push_back(arguments);
        co_return json{{"printed", true}};
      });
  open();
  ASSERT_TRUE(waitFor(find::key("floor-print-qr"))) << shownTexts();
  tester.tap(find::key("floor-print-qr"));
  // The result is kept rather than asserted at once, because a failed ASSERT would return before
  // the handler is unregistered.
  const bool done = pumpUntil([&] { return !printed.empty(); });
  engine::ChannelRegistry::instance().unregisterHandler("tavrin/printing");
  ASSERT_TRUE(done);
  EXPECT_EQ(printed[0]["jobName"], "Table QR codes");
  // The bytes travel as text in the JSON, so they are decoded before the PDF's pages are counted.
  EXPECT_EQ(docs::PdfPages(decodeNativeBytes(printed[0]["bytes"].get<std::string>())).pageCount(), 2);
}

}  // namespace
