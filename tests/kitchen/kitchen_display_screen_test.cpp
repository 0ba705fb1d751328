// The kitchen display on the headless tester against the loopback server: the server's tickets under the
// restaurant's kitchen section, the new-ticket alert (once for a new ticket at the same station, never
// for opening the screen or switching station), the preparation time dialog, and "Picked up" and a dish
// tick offline through the real outbox.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/services/api_read_cache.hpp"
#include "data/services/offline_docs.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/offline_writes.hpp"
#include "embedding/channel_registry.hpp"
#include "screens/verticals/bar/bar_screen.hpp"
#include "screens/verticals/restaurant/kitchen/kitchen_display_screen.hpp"
#include "screens/verticals/restaurant/restaurant_screen.hpp"
#include "screens/verticals/restaurant/shared/restaurant_alerts.hpp"
#include "support/fake_alert_sounds.hpp"
#include "support/loopback_screen_test.hpp"
#include "ui/keys.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// One POST as the server saw it. A body that is not JSON is kept as a discarded value, so such a
// request still counts.
struct Posted {
  std::string path;
  json body;
};

// The quantity is JSON and not a number so that a test can send it as text too, as with "0.5" for
// the bread.
json dish(int id, const std::string& name, json quantity = 1, const std::string& status = "pending") {
  return {{"id", id}, {"product_name", name}, {"quantity", std::move(quantity)}, {"status", status}};
}

// One handler answers every request from the fields below, so a test sets the fields, lets the
// screen read, and then looks at what was shown, asked or posted. The server answers on threads of
// its own, so the lists are reached through the helpers that take the lock.
class KitchenDisplayTest : public LoopbackScreenTest {
 protected:
  KitchenDisplayTest() : LoopbackScreenTest({}) {
    // Offline state kept from an earlier test would mix its waiting writes or documents into this
    // one, so both are reset before a screen exists.
    OfflineDocs::reset();
    OfflineWrites::reset();
    // The order of the branches matters: the modules are answered first, then any POST whatever
    // its path, and the remaining branches see reads alone.
    const auto reply = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      if (req.path.rfind("/api/tenant-config/business-modules/", 0) == 0) return answer(res, 200, modules);
      if (req.method == "POST") {
        // Stored before the status is looked at, so refused writes are counted too; the failures
        // test relies on that to find its one 409. Parsing without exceptions keeps a bad body
        // from throwing inside the server.
        posted.push_back({req.path, json::parse(req.body, nullptr, false)});
        if (writeStatus != 200) return answer(res, writeStatus, {{"detail", "That ticket has moved on."}});
        return answer(res, 200, json::object());
      }
      if (req.path == "/api/verticals/restaurant/kitchen-orders/") {
        if (readStatus != 200) {
          // A failed read leaves a mark as well, so reads() goes up and reload() can tell that it
          // was answered. The area is noted for successful reads alone, so the two lists may
          // differ in length.
          stationsAsked.push_back("failed");
          return answer(res, readStatus, {{"detail", "The kitchen service is resting."}});
        }
        // An empty entry means that no station was asked for, which is the view of all stations.
        stationsAsked.push_back(req.has_param("station") ? req.get_param_value("station") : "");
        areasAsked.push_back(req.get_param_value("area"));
        const std::string station = stationsAsked.back();
        // Any station id gets the same second list, so a test that switches station fills that
        // list for the one it taps.
        return answer(res, 200, {{"results", station.empty() ? tickets : stationTickets}});
      }
      if (req.path == "/api/verticals/restaurant/stations/") return answer(res, 200, stations);
      return answer(res, 404, {{"detail", "Not found."}});
    };
    server.get(".*", reply);
    server.post(".*", reply);
  }
  // The screen ends before the fields are destroyed, as its reads and writes end up in a handler
  // that uses them.
  ~KitchenDisplayTest() override { endScreen(); }

  // Sections are positions in the navigation: 3 is Kitchen in the restaurant's and 2 is Bar orders
  // in the bar's. Both routes exist in every test and the location picks one.
  void open(const std::string& location) {
    startRouter({{.path = "/verticals/restaurant/kitchen",
                  .builder = [](const router::RouteState&) -> ui::Node {
                    return ui::view<RestaurantScreen>(RestaurantScreenProps{.section = 3});
                  }},
                 {.path = "/verticals/bar/orders",
                  .builder = [](const router::RouteState&) -> ui::Node { return ui::view<BarScreen>(BarScreenProps{.section = 2}); }}},
                location);
  }
  // Replaces both lists under one lock, so no answer mixes old and new. Leaving out the second
  // argument empties the station's list. The screen shows the change at its next read.
  void setTickets(json all, json atStation = json::array()) {
    std::lock_guard lock(mutex);
    tickets = std::move(all);
    stationTickets = std::move(atStation);
  }
  std::size_t reads() {
    std::lock_guard lock(mutex);
    return stationsAsked.size();
  }
  // The 10-second reload and its answer.
  void reload() {
    // Counted before time moves on, since the read may be answered while the tester is still
    // pumping. The extra 100 ms afterwards give the answer time to reach the screen.
    const std::size_t before = reads();
    tester.pump(KitchenDisplayScreen::kReloadEvery);
    pumpUntil([&] { return reads() > before && transport->transfersInFlight() == 0; });
    pumpFor(std::chrono::milliseconds(100));
  }
  // Returns a copy made under the lock, so the test can go through it while the server adds more.
  std::vector<Posted> writes() {
    std::lock_guard lock(mutex);
    return posted;
  }

  std::mutex mutex;
  // Without a bar module the kitchen offers the bar's stations too; the bar test replaces this
  // list to get the other case.
  json modules = json::array({{{"id", 1}, {"key", "restaurant"}, {"name", "Restaurant"}, {"is_active", true}}});
  json tickets = json::array(), stationTickets = json::array();
  // Taps is the one bar station, which decides whether it is offered in the kitchen and why the
  // bar shows no chips.
  json stations = json::array({{{"id", 1}, {"name", "Grill"}}, {{"id", 2}, {"name", "Pass"}}, {{"id", 3}, {"name", "Taps"}, {"is_bar", true}}});
  std::vector<std::string> stationsAsked, areasAsked;
  std::vector<Posted> posted;
  FakeAlertSounds alertSounds{folder.path()};
  // Atomic, so tests set them without the lock between requests. Anything but 200 turns the
  // matching answers into failures with a detail text.
  std::atomic<int> readStatus{200}, writeStatus{200};
};

TEST_F(KitchenDisplayTest, ShowsTheServersTicketsAndSoundsOnceForANewTicketAtTheSameStation) {
  setTickets(json::array({{{"id", 5}, {"status", "new"}, {"table_number", "4"}, {"created_at", "2026-03-05T11:00:00Z"},
                           {"elapsed_seconds", 30}, {"items", {dish(1, "Soup", 2), dish(2, "Bread", "0.5", "done")}}}}));
  open("/verticals/restaurant/kitchen");
  ASSERT_TRUE(waitFor(find::text("Table 4"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("2 x Soup")));
  // Portions and not dishes: 2 soups and half a bread make 2.5, and the bread alone is done.
  EXPECT_TRUE(tester.exists(find::text("0.5 / 2.5 portions")));
  EXPECT_TRUE(tester.exists(find::text("All tickets (1)")));
  EXPECT_TRUE(tester.exists(find::text("Waiting (1)")));
  EXPECT_TRUE(tester.exists(find::text("Start")));
  EXPECT_TRUE(tester.exists(find::text("All ready")));
  EXPECT_TRUE(tester.exists(find::text("Set prep time")));
  EXPECT_TRUE(tester.exists(find::tooltip("Alert sounds")));
  // Without the bar module every station is offered in the kitchen.
  ASSERT_TRUE(waitFor(find::text("Taps")));
  // Two more names on the row of stations would be needed to prove the rest; this chip is the way
  // back from a chosen station.
  EXPECT_TRUE(tester.exists(find::text("All stations")));
  EXPECT_TRUE(tester.exists(find::text("0:30")));
  // No new answer is needed for this second: the clock goes on from the 30 that the server sent.
  EXPECT_TRUE(pumpUntil([&] { return tester.exists(find::text("0:31")); })) << "the clock counts on: " << shownTexts();
  // A second read of the same ticket, so the zero below covers the first list and an unchanged
  // one.
  reload();
  EXPECT_EQ(alertSounds.plays(), 0) << "opening the screen never sounds";
  EXPECT_EQ(areasAsked.back(), "kitchen");

  // Ticket 5 stays and 6 is added. An id not in the list before makes the sound, so it does not
  // matter that 6 is already being prepared.
  setTickets(json::array({{{"id", 5}, {"status", "new"}, {"table_number", "4"}, {"items", json::array()}},
                          {{"id", 6}, {"status", "preparing"}, {"table_number", "7"}, {"items", json::array()}}}));
  reload();
  ASSERT_TRUE(waitFor(find::text("Table 7"))) << shownTexts();
  // Waits for the first sound, and the exact count after it then catches a double one.
  pumpUntil([&] { return alertSounds.plays() > 0; });
  EXPECT_EQ(alertSounds.plays(), 1);
  reload();
  reload();
  EXPECT_EQ(alertSounds.plays(), 1) << "the same tickets sound once";

  // A station switch shows that station's tickets and never sounds.
  setTickets(json::array(), json::array({{{"id", 8}, {"status", "new"}, {"table_number", "9"}, {"items", json::array()}}}));
  // Grill has id 1, which the read must carry as its station. Ticket 8 has not been seen before,
  // yet stays silent, because the first list of another station starts a new comparison.
  tester.tap(find::text("Grill"));
  ASSERT_TRUE(waitFor(find::text("Table 9"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Table 7")));
  EXPECT_EQ(stationsAsked.back(), "1");
  // Gives a wrong sound time to be played before the count is checked again.
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(alertSounds.plays(), 1);

  // Ticket 8 is now known at this station, so 11 alone causes the sound. It has no table number
  // and its card is titled with its notes.
  setTickets(json::array(), json::array({{{"id", 8}, {"status", "new"}, {"table_number", "9"}, {"items", json::array()}},
                                         {{"id", 11}, {"status", "new"}, {"notes", "Takeaway Jo"}, {"items", json::array()}}}));
  reload();
  ASSERT_TRUE(waitFor(find::text("Takeaway Jo")));
  pumpUntil([&] { return alertSounds.plays() > 1; });
  EXPECT_EQ(alertSounds.plays(), 2) << "a new ticket at the chosen station sounds";

  // Queues: nothing ready yet.
  tester.tap(find::text("Ready for pickup (0)"));
  // Neither ticket is ready, so the queue is empty while the board is not, and the text differs
  // from the "All caught up" of an empty board.
  EXPECT_TRUE(waitFor(find::text("No tickets in this queue")));
}

TEST_F(KitchenDisplayTest, TheBarShowsItsOwnStationsAndNoKitchenExtras) {
  // Replaced before the screen opens, so its first read of the modules already has the bar.
  modules = json::array({{{"id", 1}, {"key", "restaurant"}, {"is_active", true}}, {{"id", 2}, {"key", "bar"}, {"is_active", true}}});
  // Guests and course are sent on purpose. The kitchen's second line would read "Drinks · Taps · 3
  // guests", so finding plain "Taps" below shows that the bar leaves them out.
  setTickets(json::array({{{"id", 5}, {"status", "new"}, {"table_number", "4"}, {"guests", 3}, {"course_label", "Drinks"},
                           {"station", "Taps"}, {"items", {dish(1, "Lager", 2)}}}}));
  open("/verticals/bar/orders");
  ASSERT_TRUE(waitFor(find::text("Table 4"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Bar orders")));
  EXPECT_TRUE(tester.exists(find::text("Taps")));  // the second line: station only
  EXPECT_EQ(areasAsked.back(), "bar");
  EXPECT_FALSE(tester.exists(find::text("Set prep time")));
  EXPECT_FALSE(tester.exists(find::tooltip("Alert sounds")));
  // Time for the stations to arrive; checked sooner, the missing chip would prove nothing.
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_FALSE(tester.exists(find::text("Grill"))) << "one bar station: no chips";
}

TEST_F(KitchenDisplayTest, EmptyQueuesAndThePrepTimeDialog) {
  open("/verticals/restaurant/kitchen");
  // No tickets were set, so the server's first answer is an empty list, which is shown as a
  // finished board and not as a failure.
  ASSERT_TRUE(waitFor(find::text("All caught up"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("All tickets (0)")));

  // Has a note but no estimated time, so the button still offers to set one while the note is
  // shown.
  setTickets(json::array({{{"id", 6}, {"status", "preparing"}, {"table_number", "2"}, {"prep_update", "Oven is slow"},
                           {"items", {dish(9, "Pie")}}}}));
  reload();
  ASSERT_TRUE(waitFor(find::text("Set prep time"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Oven is slow")));
  tester.tap(find::text("Set prep time"));
  ASSERT_TRUE(waitFor(find::text("Preparation time")));
  EXPECT_FALSE(tester.exists(find::text("Clear timer"))) << "no estimate to clear";
  // "Save time" does nothing outside 1 to 720 minutes.
  for (const char* refused : {"721", "", "0"}) {
    // One minute too many, no number at all, and one too few. The dialog staying open is the
    // visible sign of the refusal, and the empty list of writes after the loop confirms it.
    tester.enterText(find::key("kitchen-prep-minutes"), refused);
    tester.pump();
    tester.tap(find::key("kitchen-prep-save"));
    pumpFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(tester.exists(find::text("Preparation time"))) << refused;
  }
  EXPECT_TRUE(writes().empty());
  tester.enterText(find::key("kitchen-prep-minutes"), "25");
  // The spaces around the note must be gone from the body that is sent.
  tester.enterText(find::key("kitchen-prep-note"), "  Fresh batch  ");
  // Switches the automatic alert on; the next test leaves it alone and sends false.
  tester.tap(find::key("kitchen-prep-alert"));
  tester.pump();
  tester.tap(find::key("kitchen-prep-save"));
  ASSERT_TRUE(pumpUntil([&] { return !writes().empty(); }));
  EXPECT_EQ(writes()[0].path, "/api/verticals/restaurant/kitchen-orders/6/prep-time/");
  // The minutes typed as text go out as a number, and the comparison of the whole object also
  // rules out further fields.
  EXPECT_EQ(writes()[0].body, (json{{"minutes", 25}, {"note", "Fresh batch"}, {"auto_alert", true}}));
}

// The preparation time is sent while its dialog is open: Escape sends nothing, a refusal is said inside it
// with the server's text and keeps the time and note, and an answer that never came (a 503) says it may have
// been recorded, keeps them and their key and reads the tickets again.
TEST_F(KitchenDisplayTest, ThePrepTimeDialogKeepsItsTimeThroughARefusalAndALostAnswer) {
  // One ticket without an estimate, so its button reads the same each time the dialog is opened.
  setTickets(json::array({{{"id", 6}, {"status", "preparing"}, {"table_number", "2"}, {"items", {dish(9, "Pie")}}}}));
  open("/verticals/restaurant/kitchen");
  // Types both values again on each opening, so no step depends on what a closed dialog might have
  // kept. A failed ASSERT in here leaves the lambda and not the test.
  auto openDialog = [&] {
    ASSERT_TRUE(waitFor(find::text("Set prep time"))) << shownTexts();
    tester.tap(find::text("Set prep time"));
    ASSERT_TRUE(waitFor(find::key("kitchen-prep-minutes"))) << shownTexts();
    tester.enterText(find::key("kitchen-prep-minutes"), "25");
    tester.enterText(find::key("kitchen-prep-note"), "Fresh batch");
    tester.pump();
  };
  // Read from the fields themselves, so it fails as well once the dialog has closed.
  auto kept = [&] { return typedIn("kitchen-prep-minutes") == "25" && typedIn("kitchen-prep-note") == "Fresh batch"; };
  openDialog();
  tester.sendKey(ui::keys::escape);
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("kitchen-prep-minutes")); })) << "Escape closes the dialog";
  EXPECT_TRUE(writes().empty());

  // Refused as the ticket moved on (a 409): the dialog says why and the tickets are read again.
  writeStatus = 409;
  openDialog();
  // Counts the reads that follow the tap. No result counts as 0 below, so a missing read fails the
  // check.
  const auto readsAfterConflict = requestsAfter([&] { return reads(); }, [&] { tester.tap(find::key("kitchen-prep-save")); });
  // Looked for inside the dialog's failure line, because the same words elsewhere on the screen
  // would not tell the person at the dialog.
  EXPECT_TRUE(tester.exists(find::text("That ticket has moved on.").inside(find::key("kitchen-prep-failure")))) << shownTexts();
  EXPECT_TRUE(kept());
  EXPECT_GT(readsAfterConflict.value_or(0), 0u) << "the tickets are read again after a 409";

  writeStatus = 503;
  // Taken before the tap, since the new read may be answered before the message is found.
  const std::size_t before = reads();
  // Pressed in the dialog still open from the 409, without typing: that the values survived is
  // what makes this second try possible.
  tester.tap(find::key("kitchen-prep-save"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again").inside(find::key("kitchen-prep-failure"))))
      << shownTexts();
  EXPECT_TRUE(kept());
  EXPECT_TRUE(pumpUntil([&] { return reads() > before; })) << "the tickets are read again";

  writeStatus = 200;
  // The third press gets a 200, and success is what closes the dialog.
  tester.tap(find::key("kitchen-prep-save"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("kitchen-prep-minutes")); })) << shownTexts();
  // One request for each press: the 409, the 503 and the 200, in that order. Escape at the start
  // added none.
  const auto sent = server.requestsTo("/api/verticals/restaurant/kitchen-orders/6/prep-time/");
  ASSERT_EQ(sent.size(), 3u);
  for (const auto& request : sent) EXPECT_EQ(json::parse(request.body), (json{{"minutes", 25}, {"note", "Fresh batch"}, {"auto_alert", false}}));
  // The 503 leaves open whether the time was recorded, so the repeat carries the same key and the
  // server can recognise it. The key of the 409 is not compared.
  EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[2].header("X-Idempotency-Key")) << "after a lost answer the same write goes under its key";
}

TEST_F(KitchenDisplayTest, FailuresShowWithoutLosingTheTicketsOnScreen) {
  // Set before the screen opens, so that it has no earlier tickets to fall back on.
  readStatus = 400;
  open("/verticals/restaurant/kitchen");
  ASSERT_TRUE(waitFor(find::text("Try again"))) << shownTexts();
  // A failed first read must not look like an empty kitchen, so no counts are shown.
  EXPECT_FALSE(tester.exists(find::text("All tickets (0)")));
  // The status and the tickets are both changed before the tap, as the tap starts the read
  // straight away.
  readStatus = 200;
  setTickets(json::array({{{"id", 6}, {"status", "preparing"}, {"table_number", "2"}, {"items", {dish(9, "Pie")}}}}));
  tester.tap(find::text("Try again"));
  ASSERT_TRUE(waitFor(find::text("Table 2"))) << shownTexts();

  // A reload that fails keeps the tickets shown.
  readStatus = 400;
  // The failed read is counted too, so this returns once the failure has been answered and does
  // not wait in vain for a good one.
  reload();
  EXPECT_TRUE(tester.exists(find::text("Table 2"))) << shownTexts();
  // With tickets on screen the failure page stays away; the old list is of more use than an error.
  EXPECT_FALSE(tester.exists(find::text("Try again")));

  // A refused action says why, and the card is usable again.
  writeStatus = 409;
  // The one card left belongs to ticket 6, so the button found here is its own.
  tester.tap(find::text("All ready"));
  ASSERT_TRUE(waitFor(find::text("That ticket has moved on."))) << shownTexts();
  // While an action runs its ticket is listed as busy. A refusal must take it off the list, or its
  // buttons would stay blocked.
  EXPECT_TRUE(pumpUntil([&] { return tester.view<KitchenDisplayScreen>().busyTickets().empty(); }));
  // The refused write is not sent a second time by itself.
  EXPECT_EQ(writes().size(), 1u);
}

TEST_F(KitchenDisplayTest, OfflinePickedUpLeavesTheScreenAndADishTickShowsAtOnce) {
  // Two tickets for two kinds of change: one that takes the ticket off the board and one that
  // alters a dish on it.
  setTickets(json::array({{{"id", 5}, {"status", "ready"}, {"table_number", "4"}, {"items", {dish(1, "Soup", 2)}}},
                          {{"id", 6}, {"status", "preparing"}, {"table_number", "7"}, {"items", {dish(9, "Pie"), dish(10, "Chips")}}}}));
  open("/verticals/restaurant/kitchen");
  ASSERT_TRUE(waitFor(find::text("Picked up"))) << shownTexts();
  // The soup itself is still pending; its ticket being ready is what makes both portions count as
  // done.
  EXPECT_TRUE(tester.exists(find::text("2 / 2 portions")));
  // The tickets must be on screen by now, as the server cannot deliver them afterwards.
  ASSERT_TRUE(goOfflineOnceSettled());

  tester.tap(find::text("Picked up"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Table 4")); })) << shownTexts();
  // The ticket leaves the board on the tap, so the waiting write is checked separately: it is what
  // will tell the server later.
  auto outbox = tester.loop().await(OfflineStoreService::instance().getPendingOutbox());
  ASSERT_EQ(outbox.size(), 1u);
  EXPECT_EQ(outbox[0].operation, "advance_ticket");
  EXPECT_EQ(outbox[0].path, "/api/verticals/restaurant/kitchen-orders/5/advance/");
  // "Picked up" goes out as the status "served", not under its label.
  EXPECT_EQ(outbox[0].data, (json{{"status", "served"}}));

  tester.tap(find::key("kitchen-dish-9"));
  // Pie and Chips are one portion each, so ticking the pie gives 1 of 2. The other ticket is gone
  // and cannot be the source of this text.
  ASSERT_TRUE(waitFor(find::text("1 / 2 portions"))) << shownTexts();
  // Read anew, since the earlier result is a copy from that moment. The pickup keeps the first
  // place and the tick comes second.
  outbox = tester.loop().await(OfflineStoreService::instance().getPendingOutbox());
  ASSERT_EQ(outbox.size(), 2u);
  EXPECT_EQ(outbox[1].operation, "dish_done");
  // Nothing reached the server: both changes seen on screen come from the device alone.
  EXPECT_TRUE(writes().empty());
}

// Offline already known to the board (a reload found the server gone and the saved copy shows): a start
// pressed then shows on the ticket at once and waits in the outbox.
TEST_F(KitchenDisplayTest, AStartPressedOnceTheBoardShowsItsSavedCopyShowsAtOnce) {
  setTickets(json::array({{{"id", 5}, {"status", "new"}, {"table_number", "4"}, {"items", {dish(1, "Soup", 2)}}}}));
  open("/verticals/restaurant/kitchen");
  ASSERT_TRUE(waitFor(find::key("kitchen-start-5"))) << shownTexts();
  ASSERT_TRUE(goOfflineOnceSettled());
  // One reload period by hand. The helper reload() counts reads at the server, and offline none
  // arrives there.
  tester.pump(KitchenDisplayScreen::kReloadEvery);
  // A time on the read cache shows that the board now draws from its saved copy, the state this
  // test is about.
  ASSERT_TRUE(pumpUntil([&] { return ApiReadCache::instance().servedAt().has_value(); })) << shownTexts();
  ASSERT_TRUE(settle());

  tester.tap(find::key("kitchen-start-5"));
  // Both signs are needed: the new status text, and the start button gone so that the ticket
  // cannot be started twice.
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::text("Preparing")) && !tester.exists(find::key("kitchen-start-5")); }))
      << shownTexts();
  const auto outbox = tester.loop().await(OfflineStoreService::instance().getPendingOutbox());
  ASSERT_EQ(outbox.size(), 1u);
  EXPECT_EQ(outbox[0].path, "/api/verticals/restaurant/kitchen-orders/5/advance/");
  // The outbox holds the change that the board already shows, so the two agree once it is sent.
  EXPECT_EQ(outbox[0].data, (json{{"status", "preparing"}}));
  EXPECT_TRUE(writes().empty());
}

}  // namespace
