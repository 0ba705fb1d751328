// The service screen and the guest dialog on the headless tester against the loopback server: the tiles of
// free, occupied and seated tables, seating a free table into one check, a takeaway opened through the guest
// dialog, the front alert over successive reloads, and the guest dialog's rules.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/services/offline_docs.hpp"
#include "data/services/offline_writes.hpp"
#include "embedding/channel_registry.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "screens/verticals/restaurant/guest_dialog.hpp"
#include "screens/verticals/restaurant/restaurant_screen.hpp"
#include "screens/verticals/restaurant/service_screen.hpp"
#include "screens/verticals/restaurant/shared/restaurant_alerts.hpp"
#include "support/fake_alert_sounds.hpp"
#include "support/loopback_screen_test.hpp"
#include "ui/keys.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;
using Route = router::Route<ui::Node>;

// A page that asks for a guest with a required name and keeps the answer.
class GuestHost final : public ui::StatefulView {
 public:
  ui::Node build(ui::BuildContext&) override {
    return ui::Button{.key = "host-ask", .label = "Ask", .onPressed = [this] { ui::spawnFor(*this, ask(), "asking"); }};
  }
  // Clears the last answer before asking and counts the dialog's closing after the co_await,
  // whether it was sent or cancelled. A test that waits for answers to rise can therefore tell a
  // cancel (no answer) from a submit (an answer).
  async::Task<void> ask() {
    answer.reset();
    GuestDialogBuilder dialog = guestDialog;
    // The optional text is what went wrong. Returning nullopt reports success, which lets the
    // dialog close and askGuest finish.
    SaveOf<GuestAnswer> send = [](GuestAnswer sent) -> async::Task<std::optional<std::string>> {
      answer = std::move(sent);
      co_return std::nullopt;
    };
    co_await askGuest(context(), "Open tab", "Tab name", "Open a tab", std::move(dialog), std::move(send), "Help", true);
    ++answers;
  }
  // Static because the router builds the view and the tests hold no handle to it. Both values
  // outlive a test, so the fixture's constructor resets them.
  static inline std::optional<GuestAnswer> answer;
  static inline int answers = 0;
};

// The number is the id as text. With an empty name the screen has only that number to show, so
// table 2 becomes "Table 2".
json tableJson(int id, const std::string& name, const std::string& status, int capacity = 4) {
  return {{"id", id}, {"number", std::to_string(id)}, {"name", name}, {"status", status}, {"capacity", capacity}};
}

// One handler plays the whole server: it answers from the JSON fields below and records what was
// asked. Requests are handled while the test is running, so the handler holds the mutex for its
// whole run, and the helpers that read or change this state take the same mutex. Tests fill the
// fields directly before open(), when the screen has not started yet.
class ServiceScreenTest : public LoopbackScreenTest {
 protected:
  // Each test gets a new fixture, but static state survives from the test before, so the offline
  // stores and GuestHost are cleared here, before any screen is started.
  ServiceScreenTest() : LoopbackScreenTest({}) {
    PriceFormatter::configure();
    OfflineDocs::reset();
    OfflineWrites::reset();
    GuestHost::answer.reset();
    GuestHost::answers = 0;
    // Serves GET and POST alike, which is why the checks path also tests the method. The modules
    // path is matched by its beginning and the others exactly; whatever is left gets a 404.
    const auto reply = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      if (req.path.rfind("/api/tenant-config/business-modules/", 0) == 0) return answer(res, 200, modules);
      if (req.path == "/api/verticals/restaurant/tables/") return answer(res, 200, tables);
      if (req.path == "/api/customers/customers/") {
        return answer(res, 200, {{"count", 1}, {"next", nullptr},
                                 {"results", {{{"id", 31}, {"full_name", "Bea Cole"}, {"phone", "0888"}, {"is_active", true}}}}});
      }
      if (req.path == "/api/verticals/restaurant/checks/" && req.method == "GET") {
        // Reads are counted so that reload() can tell a new request from an old one. The status
        // filter is only noted and not applied, so a test may return a billed check to a request
        // for open ones.
        ++checkReads;
        checkQueries.push_back(req.get_param_value("status"));
        return answer(res, 200, {{"results", checks}});
      }
      if (req.path == "/api/verticals/restaurant/checks/" && req.method == "POST") {
        // The body and key are recorded before the failure flags are looked at, so refused and
        // failed openings also count in opened and openKeys.
        opened.push_back(json::parse(req.body, nullptr, false));
        openKeys.push_back(req.get_header_value("X-Idempotency-Key"));
        // std::exchange clears the flag as it reads it, so just one opening fails and the next
        // goes through. With both flags set the 500 comes first and the refusal waits for the
        // opening after it.
        if (std::exchange(failNextOpen, false)) return answer(res, 500, {{"detail", "Server error"}});
        if (std::exchange(refuseNextOpen, false)) return answer(res, 400, {{"detail", "Takeaways are closed for today."}});
        // The id is 77 for any opening, so a successful one shows up in the tests as the page
        // "check 77".
        return answer(res, 201, {{"id", 77}, {"number", "C-77"}, {"check_type", opened.back()["check_type"]}, {"status", "open"}});
      }
      return answer(res, 404, {{"detail", "Not found."}});
    };
    server.get(".*", reply);
    server.post(".*", reply);
  }
  // Ends the screen while the mutex, the JSON fields and alertSounds still exist. The base
  // destructor runs only after these members are gone, which would be too late for a handler or
  // screen that still uses them.
  ~ServiceScreenTest() override { endScreen(); }

  void open() {
    startRouter({Route{.path = "/verticals/restaurant/service",
                       .builder = [](const router::RouteState&) -> ui::Node {
                         return ui::view<RestaurantScreen>(RestaurantScreenProps{.section = 1});
                       }},
                 Route{.path = "/guest", .builder = [](const router::RouteState&) -> ui::Node { return ui::view<GuestHost>(); }},
                 Route{.path = "/verticals/restaurant/checks/:id", .builder = [](const router::RouteState& s) -> ui::Node {
                         // Stands in for the real check page and prints the id from the path, so a
                         // test can see which check was opened.
                         return ui::Text{.text = "check " + s.pathParameters.at("id")};
                       }}},
                "/verticals/restaurant/service");
  }
  // Takes the lock because it is called while the screen is up and its next read may be in
  // progress.
  void setChecks(json list) {
    std::lock_guard lock(mutex);
    checks = std::move(list);
  }
  int reads() {
    std::lock_guard lock(mutex);
    return checkReads;
  }
  std::vector<json> opens() {
    std::lock_guard lock(mutex);
    return opened;
  }
  std::vector<std::string> openedUnder() {
    std::lock_guard lock(mutex);
    return openKeys;
  }
  // The 20-second reload and its answers.
  void reload() {
    // The count is taken before the clock moves, so the wait below ends on a read caused by this
    // reload. It then waits until no transfer is left and pumps a little longer for the screen to
    // take in the answer. Without that, a check that nothing sounded could pass merely because the
    // list had not arrived.
    const int before = reads();
    tester.pump(ServiceScreen::kReloadEvery);
    pumpUntil([&] { return reads() > before && transport->transfersInFlight() == 0; });
    pumpFor(std::chrono::milliseconds(100));
  }
  bool enabled(const std::string& key) { return tester.one(find::key(key)).node().as<ui::Button>().enabled; }
  // The key sits on the surrounding field, so the text is read from the EditableText inside it.
  std::string nameText() { return tester.one(find::type<ui::EditableText>().inside(find::key("guest-name"))).textContent(); }
  std::string textOf(const std::string& key) { return tester.one(find::key(key)).node().as<ui::Text>().text; }

  std::mutex mutex;
  json modules = json::array({{{"id", 1}, {"key", "restaurant"}, {"is_active", true}}});
  json tables = json::array();
  json checks = json::array();
  std::vector<json> opened;
  std::vector<std::string> openKeys;  // the key of every opening received
  bool failNextOpen = false;           // the next opening is answered with a 500
  bool refuseNextOpen = false;         // the next opening is refused with a 400
  std::vector<std::string> checkQueries;
  int checkReads = 0;
  // Built from the base class's folder, which exists by the time this class's members are
  // constructed.
  FakeAlertSounds alertSounds{folder.path()};
};

TEST_F(ServiceScreenTest, TilesShowTheTablesAndAFreeTableIsSeatedIntoOneCheck) {
  // Table 2 is occupied but has no check, and table 3 is "available" although two checks name it.
  // The expectations below show that an open check outweighs the stored status: table 3 counts as
  // seated.
  tables = json::array({tableJson(1, "Window", "available", 2), tableJson(2, "", "occupied"), tableJson(3, "Patio", "available"),
                        tableJson(4, "Bar side", "cleaning")});
  // Checks 9 and 10 differ in guests, 5 against 3, so the number on the tile tells which of them
  // was chosen.
  checks = json::array({{{"id", 9}, {"number", "C-9"}, {"check_type", "table"}, {"table", 3}, {"status", "open"}, {"guests", 5},
                         {"totals", {{"total", 12}}}},
                        {{"id", 10}, {"number", "C-10"}, {"check_type", "table"}, {"table", 3}, {"table_name", "Patio"}, {"status", "billed"},
                         {"guests", 3}, {"label", "Smiths"}, {"totals", {{"total", 40.5}}}, {"counts", {{"ready", 2}, {"pending", 1}}}},
                        {{"id", 11}, {"number", "C-11"}, {"check_type", "takeaway"}, {"label", "Jo"}, {"status", "open"}}});
  open();
  ASSERT_TRUE(waitFor(find::key("service-table-3"))) << shownTexts();
  EXPECT_EQ(checkQueries.front(), "open");
  EXPECT_EQ(textOf("service-line-1"), "Free");
  EXPECT_EQ(textOf("service-line-2"), "Occupied");
  EXPECT_EQ(textOf("service-line-4"), "Being cleaned");
  EXPECT_TRUE(tester.exists(find::text("Table 2")));
  // Two checks name table 3: the later one is shown.
  EXPECT_EQ(textOf("service-guests-3"), "3");
  EXPECT_EQ(textOf("service-guests-1"), "2") << "a free table shows its seats";
  EXPECT_TRUE(tester.exists(find::text("Bill printed")));
  EXPECT_TRUE(tester.exists(find::text("2 ready")));
  EXPECT_TRUE(tester.exists(find::text("1 not sent")));
  // The earlier check of table 3 (as a split leaves it) stays listed with the takeaway.
  EXPECT_EQ(textOf("service-others-heading"), "Other open orders");
  EXPECT_TRUE(tester.exists(find::key("service-order-9")));
  EXPECT_TRUE(tester.exists(find::text("Jo")));

  // The filters: an occupied table without a check is neither free nor seated.
  tester.tap(find::key("chip-Free"));
  // Waits for a tile that must vanish before looking at the others; otherwise the checks below
  // might still see the unfiltered list.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("service-table-2")); }));
  EXPECT_TRUE(tester.exists(find::key("service-table-1")));
  EXPECT_FALSE(tester.exists(find::key("service-table-3")));
  tester.tap(find::key("chip-Seated"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("service-table-1")); }));
  EXPECT_TRUE(tester.exists(find::key("service-table-3")));
  tester.tap(find::key("chip-all"));

  // A search narrows the tables only; the takeaway stays listed while a table matches.
  tester.enterText(find::type<ui::EditableText>(), "c-10");
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("service-table-1")); }));
  EXPECT_TRUE(tester.exists(find::key("service-table-3")));
  EXPECT_TRUE(tester.exists(find::key("service-order-11")));
  // Once no table matches, the other orders are hidden too, leaving only the message.
  tester.enterText(find::type<ui::EditableText>(), "nobody here");
  ASSERT_TRUE(waitFor(find::text("Nothing matches that.")));
  EXPECT_FALSE(tester.exists(find::key("service-order-11")));
  // Clears the search so that the tile of table 3 returns for the tap below.
  tester.enterText(find::type<ui::EditableText>(), "");

  // A tap on the seated table opens its check.
  ASSERT_TRUE(waitFor(find::key("service-table-3")));
  tester.tap(find::key("service-table-3"));
  // Check 10 opens, the one on the tile, and not the earlier check 9.
  ASSERT_TRUE(waitFor(find::text("check 10"))) << shownTexts();
  ASSERT_TRUE(appRouter->pop());
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("check 10")); }));

  // An occupied table without a check opens the seat dialog, as a free one does.
  tester.tap(find::key("service-table-2"));
  ASSERT_TRUE(waitFor(find::text("Seat Table 2"))) << shownTexts();
  tester.enterText(find::key("seat-name"), "Ann");
  tester.tap(find::key("seat-submit"));
  ASSERT_TRUE(waitFor(find::text("check 77"))) << shownTexts();
  ASSERT_EQ(opens().size(), 1u);
  // The whole body is compared, so an extra or missing field fails too. No guest count was
  // entered: the dialog sent 2, although the table seats 4.
  EXPECT_EQ(opens()[0], json::parse(R"({"table":2,"check_type":"table","guests":2,"label":"Ann"})"));
}

// With no tables at all the page shows a hint, while the open orders stay listed. The tab belongs
// to this list only as long as the bar module is not active.
TEST_F(ServiceScreenTest, ATakeawayOpensThroughTheGuestDialogAndTabsShowOnlyWithoutTheBar) {
  checks = json::array({{{"id", 11}, {"number", "C-11"}, {"check_type", "takeaway"}, {"status", "open"}},
                        {{"id", 12}, {"number", "C-12"}, {"check_type", "tab"}, {"label", "Rose"}, {"status", "open"}}});
  open();
  ASSERT_TRUE(waitFor(find::text("Add tables in Floor plan to start seating guests."))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Tab: Rose")));
  EXPECT_TRUE(tester.exists(find::text("Other open orders")));

  tester.tap(find::key("service-takeaway"));
  ASSERT_TRUE(waitFor(find::text("New takeaway")));
  EXPECT_TRUE(tester.exists(find::text("or just a name")));
  EXPECT_TRUE(enabled("guest-submit")) << "the name is optional";
  tester.tap(find::key("guest-cancel"));
  // Gives an opening sent by mistake time to reach the server, so that the empty list below means
  // something.
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(opens().empty());

  tester.tap(find::key("service-takeaway"));
  ASSERT_TRUE(waitFor(find::key("guest-name")));
  tester.enterText(find::key("guest-name"), "  Jo  ");
  tester.tap(find::key("guest-submit"));
  ASSERT_TRUE(waitFor(find::text("check 77"))) << shownTexts();
  ASSERT_EQ(opens().size(), 1u);
  // The spaces around the name are gone, one guest is sent and there is no table field.
  EXPECT_EQ(opens()[0], json::parse(R"({"check_type":"takeaway","guests":1,"label":"Jo"})"));

  ASSERT_TRUE(appRouter->pop());
  {
    std::lock_guard lock(mutex);
    // The screen is running, so the module is added under the lock. The invalidate that follows
    // makes the provider load the list again.
    modules.push_back({{"id", 2}, {"key", "bar"}, {"is_active", true}});
  }
  providers().invalidate(activeBusinessModulesProvider);
  // The heading must be present as well: during a reload both could be missing for a moment, and
  // the tab's absence alone would prove nothing.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Tab: Rose")) && tester.exists(find::key("service-others-heading")); }))
      << shownTexts();
  EXPECT_EQ(textOf("service-others-heading"), "Takeaway");
}

// A takeaway is opened from its dialog while it stays open. A refusal is said inside it with the server's
// text and keeps the name, and the corrected name goes under a new key; an opening answered with a 500 (the
// server may have opened it) says so and keeps the name, and the same takeaway opened again from it goes
// under that opening's key.
TEST_F(ServiceScreenTest, ATakeawayWhoseOpeningIsUnknownIsOpenedAgainUnderItsKey) {
  refuseNextOpen = true;
  open();
  ASSERT_TRUE(waitFor(find::key("service-takeaway"))) << shownTexts();
  tester.tap(find::key("service-takeaway"));
  ASSERT_TRUE(waitFor(find::key("guest-name")));
  tester.enterText(find::key("guest-name"), "Jo");
  tester.tap(find::key("guest-submit"));
  // Looking inside guest-failure also proves that the dialog is still open after the refusal.
  ASSERT_TRUE(waitFor(find::text("Takeaways are closed for today.").inside(find::key("guest-failure")))) << shownTexts();
  EXPECT_EQ(nameText(), "Jo");
  {
    std::lock_guard lock(mutex);
    // Set only now, because the handler looks at this flag first and the first opening had to meet
    // the refusal.
    failNextOpen = true;
  }
  tester.enterText(find::key("guest-name"), "Jo B");
  tester.tap(find::key("guest-submit"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again").inside(find::key("guest-failure"))))
      << shownTexts();
  EXPECT_EQ(nameText(), "Jo B");
  // Submitted again with nothing changed, which is what makes it the same takeaway.
  tester.tap(find::key("guest-submit"));
  ASSERT_TRUE(waitFor(find::text("check 77"))) << shownTexts();
  // Three openings arrived in this order: "Jo" refused with 400, "Jo B" answered with 500, and "Jo
  // B" again answered with 201.
  const std::vector<std::string> keys = openedUnder();
  ASSERT_EQ(keys.size(), 3u);
  // A missing header reads as an empty string, so without this check two openings without a key
  // would pass as having the same one.
  EXPECT_FALSE(keys[1].empty());
  EXPECT_NE(keys[1], keys[0]) << "a corrected opening after a refusal is a write of its own";
  EXPECT_EQ(keys[2], keys[1]) << "the same takeaway went under a new key";
  EXPECT_EQ(opens()[2], opens()[1]);
}

TEST_F(ServiceScreenTest, ANewReadyOrTimerKeySoundsOnceAndTheFirstListNever) {
  // Builds a list with one takeaway whose alerts are the two given lists. An empty list has to be
  // written json::array(), because {} would become a JSON null.
  auto withAlerts = [](json ready, json timers) {
    return json::array({{{"id", 9}, {"number", "C-9"}, {"check_type", "takeaway"}, {"status", "open"},
                         {"kitchen_progress", {{"ready_alerts", std::move(ready)}, {"prep_reminders", std::move(timers)}}}}});
  };
  // Set before the screen starts, so "a" is in the very first list and becomes the baseline for
  // later ones.
  checks = withAlerts({"a"}, json::array());
  open();
  ASSERT_TRUE(waitFor(find::key("service-order-9"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::tooltip("Alert sounds")));
  reload();
  EXPECT_EQ(alertSounds.plays(), 0) << "the first list and the same keys never sound";

  // Compared with the last list, "b" and "c" are new and "a" is known: two new keys in one reload,
  // one sound.
  setChecks(withAlerts({"a", "b", "c"}, json::array()));
  reload();
  // The result of the wait is not used; the expectation after it reports both a missing sound and
  // a surplus one.
  pumpUntil([&] { return alertSounds.plays() > 0; });
  EXPECT_EQ(alertSounds.plays(), 1) << "two new keys sound once";
  reload();
  EXPECT_EQ(alertSounds.plays(), 1);
  // "a" and "c" disappear while "b" stays, so this list brings nothing new.
  setChecks(withAlerts({"b"}, json::array()));
  reload();
  EXPECT_EQ(alertSounds.plays(), 1) << "keys that go never sound";
  // A reminder with the same entry text as a ready alert is a key of its own.
  setChecks(withAlerts({"b"}, {"b"}));
  reload();
  pumpUntil([&] { return alertSounds.plays() > 1; });
  EXPECT_EQ(alertSounds.plays(), 2);
}

TEST_F(ServiceScreenTest, TheGuestDialogNeedsANameOrACustomerAndTrimsTheName) {
  open();
  appRouter->go("/guest");
  ASSERT_TRUE(waitFor(find::key("host-ask")));
  tester.tap(find::key("host-ask"));
  ASSERT_TRUE(waitFor(find::text("Open a tab")));
  EXPECT_TRUE(tester.exists(find::text("Help")));
  EXPECT_FALSE(enabled("guest-submit"));
  tester.enterText(find::key("guest-name"), "   ");
  EXPECT_FALSE(enabled("guest-submit")) << "a blank name";
  // Enter is a second way to submit beside the button, so the disabled button alone does not show
  // that a blank name is held back.
  tester.sendKey(ui::keys::enter);
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_EQ(GuestHost::answers, 0) << "Enter on a blank name does nothing";

  // A picked customer fills the name; emptied, the customer alone is enough.
  tester.tap(find::key("guest-find"));
  ASSERT_TRUE(waitFor(find::text("Bea Cole"))) << shownTexts();
  tester.tap(find::text("Bea Cole"));
  ASSERT_TRUE(waitFor(find::key("guest-change")));
  EXPECT_EQ(nameText(), "Bea Cole");
  EXPECT_EQ(textOf("guest-customer-phone"), "0888");
  EXPECT_TRUE(tester.exists(find::text("shown as")));
  // The customer stays picked when the name is emptied, and either of the two is enough to submit.
  tester.enterText(find::key("guest-name"), "");
  EXPECT_TRUE(enabled("guest-submit"));
  // "Change" forgets both.
  tester.tap(find::key("guest-change"));
  ASSERT_TRUE(waitFor(find::key("guest-find")));
  EXPECT_EQ(nameText(), "");
  EXPECT_FALSE(enabled("guest-submit"));

  tester.tap(find::key("guest-find"));
  ASSERT_TRUE(waitFor(find::text("Bea Cole")));
  tester.tap(find::text("Bea Cole"));
  ASSERT_TRUE(waitFor(find::key("guest-change")));
  // The typed name replaces the customer's as the label, trimmed only at its ends, while the
  // customer stays attached with id 31.
  tester.enterText(find::key("guest-name"), " Bea, red shirt ");
  tester.sendKey(ui::keys::enter);
  // The counter rises after the answer is stored, so the answer can be read once this wait is
  // over.
  ASSERT_TRUE(pumpUntil([&] { return GuestHost::answers == 1; }));
  ASSERT_TRUE(GuestHost::answer);
  EXPECT_EQ(GuestHost::answer->label, "Bea, red shirt");
  ASSERT_TRUE(GuestHost::answer->customer);
  EXPECT_EQ(GuestHost::answer->customer->customerId, 31);

  tester.tap(find::key("host-ask"));
  ASSERT_TRUE(waitFor(find::key("guest-cancel")));
  tester.tap(find::key("guest-cancel"));
  ASSERT_TRUE(pumpUntil([&] { return GuestHost::answers == 2; }));
  // The first round left an answer behind, so this also relies on ask() clearing it before the
  // second dialog.
  EXPECT_FALSE(GuestHost::answer) << "cancelling answers nothing, not an empty answer";
}

}  // namespace
