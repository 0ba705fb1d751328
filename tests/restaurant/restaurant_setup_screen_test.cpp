// The restaurant and bar set-up screen on the headless tester against a loopback server: the Service tab
// saves two kitchen courses and the check screen's course chips then read them; a rate typed as 12,5 is
// refused; a dining area holding tables cannot be removed and a new one is sent trimmed; a modifier group
// keeps its options' ids, leaves a removed one out and sends a new one without; the bar shows
// "Mixers & extras", sends no courses and makes bar stations; a removal whose answer was lost reloads the list
// and goes again under its key.

#include <atomic>
#include <mutex>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "screens/verticals/restaurant/check_screen.hpp"
#include "screens/verticals/restaurant/setup/restaurant_setup_screen.hpp"
#include "support/held_answers.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/losing_transport.hpp"
#include "ui/navigation_chrome.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

// Both set-up paths build the same screen and differ only in the isBar flag. The home route gives
// the tests a page to push from, and the check route lets one of them follow saved settings into
// another screen.
std::vector<Route> setupRoutes() {
  // Makes a route builder for one mode. The flag is captured by value because the builder is
  // called long after this function has returned.
  auto setup = [](bool isBar) {
    return [isBar](const router::RouteState&) { return ui::view<RestaurantSetupScreen>(RestaurantSetupScreenProps{.isBar = isBar}); };
  };
  return {Route{.path = "/home", .builder = [](const router::RouteState&) { return ui::Text{.text = "home"}; }},
          Route{.path = "/verticals/restaurant/configuration", .builder = setup(false)},
          Route{.path = "/verticals/bar/configuration", .builder = setup(true)},
          Route{.path = "/verticals/restaurant/checks/:id", .builder = [](const router::RouteState& s) {
                  return ui::view<CheckScreen>(CheckScreenProps{.checkId = std::stoll(s.pathParameters.at("id"))});
                }}};
}

// A small restaurant on the loopback server. Settings change with each accepted save, while the
// lists of areas, stations and groups are fixed: a write is recorded but does not alter what the
// next read shows. Tests therefore look at the requests, not at the list, to see what a write did.
class RestaurantSetupScreenTest : public LoopbackScreenTest {
 protected:
  RestaurantSetupScreenTest() : LoopbackScreenTest({"restaurant.view_servicecheck", "restaurant.change_restaurantsettings"}) {
    PriceFormatter::configure();
    // The handlers run on the server's threads while the test reads and sets the same members from
    // its own, hence the lock.
    server.get("/api/verticals/restaurant/settings/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      answer(res, 200, settings);
    });
    server.patch("/api/verticals/restaurant/settings/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      // A busy answer returns before the merge, so the settings stay as they were. With busySaves
      // at 1 the first save gets the 503 and the second is stored.
      if (busySaves > 0) {
        --busySaves;
        answer(res, 503, {{"detail", "Closing the day"}});
        return;
      }
      const json body = json::parse(req.body);
      // Merges key by key as a PATCH does: what the body leaves out keeps its value, and later
      // reads, the check screen's among them, see the result.
      for (const auto& [key, value] : body.items()) settings[key] = value;
      answer(res, 200, settings);
    });
    // Ids 4 and 7 are the categories that the stations and the modifier group below refer to, so
    // their names can be shown.
    server.get("/api/products/categories/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 2}, {"next", nullptr},
                        {"results", {{{"id", 4}, {"name", "Grills"}, {"is_active", true}}, {{"id", 7}, {"name", "Drinks"}, {"is_active", true}}}}});
    });
    // One area holds tables and one is empty, the two cases that decide whether the remove button
    // works. Area 2 stays in the list even after a DELETE, which lets a test remove it twice.
    server.get("/api/verticals/restaurant/dining-areas/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 1}, {"name", "Hall"}, {"tables", 3}}, {{"id", 2}, {"name", "Patio"}, {"tables", 0}}}));
    });
    server.get("/api/verticals/restaurant/stations/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 3}, {"name", "Grill"}, {"categories", {4}}, {"is_bar", false}},
                                    {{"id", 5}, {"name", "Main bar"}, {"categories", {7}}, {"is_bar", true}}}));
    });
    // The group leaves out is_active and products, so the values a later PATCH sends for them come
    // from the client's defaults. Its display_order of 4 must come back unchanged, though the
    // tests never touch it.
    server.get("/api/verticals/restaurant/modifier-groups/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 2}, {"name", "Cooking"}, {"min_select", 1}, {"max_select", 1}, {"categories", {4}},
                                     {"display_order", 4},
                                     {"modifiers", {{{"id", 10}, {"name", "Rare"}, {"price", "0.00"}},
                                                    {{"id", 11}, {"name", "Burnt"}, {"price", "0.00"}}}}}}));
    });
    // Shared by the writes to areas, stations and groups. Only a write that gets past the refusals
    // and conflicts is added to `writes`; the server's own request log holds the turned-down ones
    // as well.
    auto record = [this](const httplib::Request& req, httplib::Response& res) {
      // Waits before taking the lock, so the test can still read the recorded writes while an
      // answer is held back.
      held.waitWhileHeld();
      if (refusals.refuses(req.path, res, "Refused by the restaurant")) return;
      if (conflicts > 0) {
        --conflicts;
        return answer(res, 409, {{"detail", "The group was changed on another device."}});
      }
      std::lock_guard lock(mutex);
      writes.push_back(req.method + " " + req.path + " " + req.body);
      answer(res, 200, json::object());
    };
    for (const char* base : {"/api/verticals/restaurant/dining-areas/", "/api/verticals/restaurant/stations/",
                             "/api/verticals/restaurant/modifier-groups/"}) {
      server.post(base, record);
      server.patch(std::string(base) + R"(\d+/)", record);
      server.del(std::string(base) + R"(\d+/)", record);
      // Every record stands on the server, as its list shows it.
      server.get(std::string(base) + R"((\d+)/)", [](const httplib::Request& req, httplib::Response& res) {
        answer(res, 200, {{"id", std::stoi(req.matches[1].str())}});
      });
    }
  }
  // A test that stopped early may have left answers held. They are released first, since a handler
  // still waiting would keep the server from finishing. The screen then ends while the server can
  // still answer it.
  ~RestaurantSetupScreenTest() override {
    held.hold(false);
    endScreen();
    server.stop();
  }

  // Starts on the home page and pushes the wanted one over it. The push gives a task, kept in a
  // member so that it outlives this call.
  void open(const std::string& location) {
    startRouter(setupRoutes(), "/home");
    pushed.emplace(appRouter->push(location));
  }
  // Returns a copy made under the lock, which the caller can compare while the server goes on
  // recording.
  std::vector<std::string> sent() {
    std::lock_guard lock(mutex);
    return writes;
  }
  // Reads the server's request log, so a save answered with a 503 counts here too. The GETs on the
  // same path are filtered out.
  std::vector<std::string> settingsPatches() {
    std::vector<std::string> bodies;
    for (const auto& request : server.requestsTo("/api/verticals/restaurant/settings/")) {
      if (request.method == "PATCH") bodies.push_back(request.body);
    }
    return bodies;
  }
  // Gives false without tapping when the target never appears, so the caller's assertion can print
  // what was on the screen.
  bool tapWhenShown(const ui::testing::Finder& finder) {
    if (!waitFor(finder)) return false;
    tester.tap(finder);
    return true;
  }
  std::string fieldText(const std::string& key) {
    return tester.one(find::type<ui::EditableText>().inside(find::key(key))).textContent();
  }
  // Returns nothing because gtest's ASSERT macros can only be used in a function without a return
  // value.
  void showTab(const std::string& label) {
    ASSERT_TRUE(tapWhenShown(find::text(label))) << shownTexts();
  }

  // Guards `settings`, `writes` and `busySaves`, which the test and the server's threads share.
  std::mutex mutex;
  // Three courses give the form its third course row, and the rate of zero is what the form shows
  // as blank. The void reason setting is absent, so the screen's own default applies.
  json settings = {{"course_names", {"Starters", "Mains", "Desserts"}}, {"service_charge_percent", "0.00"}};
  std::vector<std::string> writes;
  std::optional<async::Task<std::any>> pushed;
  testsupport::HeldAnswers held;
  testsupport::Refusals refusals;  // by the write's path
  // Atomic because the write handler checks and lowers it before it takes the mutex.
  std::atomic<int> conflicts{0};    // the next writes answered with a 409
  int busySaves = 0;                // the next settings saves answered with a 503 (under `mutex`)
  // Adds the comparison itself, 1 for each GET and 0 for the rest. The writes that create a group
  // go to the same path and must not be counted.
  std::size_t groupReads() {
    std::size_t count = 0;
    for (const auto& request : server.requestsTo("/api/verticals/restaurant/modifier-groups/")) count += request.method == "GET";
    return count;
  }
};

// Follows one change the whole way: typed in the set-up, merged into the server's settings, and
// read from there by another screen.
TEST_F(RestaurantSetupScreenTest, TwoSavedCoursesReachTheCheckScreen) {
  // An open table check without items is enough here, as only the course chips are looked at.
  server.get("/api/verticals/restaurant/checks/77/", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, {{"id", 77}, {"number", "C-77"}, {"check_type", "table"}, {"table", 4}, {"table_name", "Table 4"},
                      {"guests", 2}, {"status", "open"}, {"items", json::array()}});
  });
  open("/verticals/restaurant/configuration");
  // The third course comes from the server's settings, so its row shows that they have been loaded
  // into the form.
  ASSERT_TRUE(waitFor(find::key("setup-course-3"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Restaurant configuration")));
  EXPECT_EQ(fieldText("setup-rate"), "");  // 0 shows as blank

  // 12,5 is refused with both messages and nothing is sent.
  tester.enterText(find::key("setup-rate"), "12,5");
  tester.tap(find::key("setup-service-save"));
  ASSERT_TRUE(waitFor(find::text("Enter a service charge rate from 0 to 50."))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Enter a rate from 0 to 50.")));
  EXPECT_TRUE(settingsPatches().empty());

  // The last course goes; the other two are renamed.
  tester.tap(find::key("setup-course-menu-3"));
  ASSERT_TRUE(tapWhenShown(find::text("Remove course"))) << shownTexts();
  // Waits for the row to go before typing, so the names are entered into the form as it stands
  // after the removal.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("setup-course-3")); })) << shownTexts();
  tester.enterText(find::key("setup-rate"), "10");
  tester.enterText(find::key("setup-label"), "  ");
  tester.enterText(find::key("setup-course-1"), " Soup ");
  tester.enterText(find::key("setup-course-2"), "Grill");
  tester.tap(find::key("setup-service-save"));
  ASSERT_TRUE(waitFor(find::text("Service settings saved"))) << shownTexts();
  ASSERT_EQ(settingsPatches().size(), 1u);
  // The spaces typed as the label become "Service charge" and " Soup " loses its spaces, both in
  // the body alone. The void reason is sent as true although the server never gave a value for it.
  EXPECT_EQ(json::parse(settingsPatches()[0]), json::parse(R"({"service_charge_percent": "10.00", "service_charge_label": "Service charge",
                                                              "course_names": ["Soup", "Grill"], "require_void_reason": true})"));
  // The reloaded settings leave the form as it was typed.
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_EQ(fieldText("setup-label"), "  ");

  pushed.emplace(appRouter->push("/verticals/restaurant/checks/77"));
  ASSERT_TRUE(waitFor(find::key("menu-course-2"))) << shownTexts();
  // The chips are numbered from 1 in the order of the saved courses, so chip 2 carries the new
  // name of the second one and chip 3 is gone with the removed course.
  EXPECT_EQ(tester.one(find::key("menu-course-1")).node().as<ui::Chip>().label, "Soup");
  EXPECT_EQ(tester.one(find::key("menu-course-2")).node().as<ui::Chip>().label, "Grill");
  EXPECT_FALSE(tester.exists(find::key("menu-course-3")));
}

// A save the server answered with a 503 may have been recorded: the form says so, not the server's words, and
// saved again it goes through.
TEST_F(RestaurantSetupScreenTest, AServiceSaveAnsweredBusySaysItMayHaveBeenRecorded) {
  {
    std::lock_guard lock(mutex);
    // Set before the screen opens, and under the lock, as the handler reads it on a server thread.
    busySaves = 1;
  }
  open("/verticals/restaurant/configuration");
  ASSERT_TRUE(waitFor(find::key("setup-rate"))) << shownTexts();
  tester.enterText(find::key("setup-rate"), "10");
  tester.tap(find::key("setup-service-save"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::textContaining("Closing the day")));
  tester.tap(find::key("setup-service-save"));
  ASSERT_TRUE(waitFor(find::text("Service settings saved"))) << shownTexts();
  // Both presses reached the server: the one answered with the 503 and the one that was stored.
  EXPECT_EQ(settingsPatches().size(), 2u);
}

TEST_F(RestaurantSetupScreenTest, AnAreaHoldingTablesStaysAndANewOneIsSentTrimmed) {
  open("/verticals/restaurant/configuration");
  showTab("Dining areas");
  ASSERT_TRUE(waitFor(find::key("area-delete-1"))) << shownTexts();
  // This local name hides the fixture's member `held` for the rest of the test; here it is the
  // remove button of the area with 3 tables.
  const auto& held = tester.one(find::key("area-delete-1")).node().as<ui::IconButton>();
  EXPECT_FALSE(held.enabled);
  EXPECT_EQ(held.tooltip, "Move what is in it first");
  EXPECT_TRUE(tester.exists(find::text("3 tables")));
  EXPECT_TRUE(tester.exists(find::text("0 tables")));
  EXPECT_TRUE(tester.one(find::key("area-delete-2")).node().as<ui::IconButton>().enabled);

  tester.tap(find::key("area-add"));
  ASSERT_TRUE(waitFor(find::key("place-name"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("New area")));
  tester.enterText(find::key("place-name"), "   ");
  // Time for the dialog to react, so that the disabled button is its answer to the spaces and not
  // a state from before they were typed.
  pumpFor(std::chrono::milliseconds(50));
  EXPECT_FALSE(tester.one(find::key("place-name-save")).node().as<ui::Button>().enabled);
  tester.enterText(find::key("place-name"), "  Terrace ");
  // The button is enabled by the text left after trimming, so it comes on only once a real name is
  // in the field.
  ASSERT_TRUE(pumpUntil([&] { return tester.one(find::key("place-name-save")).node().as<ui::Button>().enabled; }));
  tester.tap(find::key("place-name-save"));
  // The list reloads once the save is through; only then may the next write start.
  auto listReads = [&] {
    int reads = 0;
    for (const auto& request : server.requestsTo("/api/verticals/restaurant/dining-areas/")) reads += request.method == "GET";
    return reads;
  };
  // The first read filled the tab and the second follows the save. A tap made before it could fall
  // in the time when the screen is still busy with the first write.
  ASSERT_TRUE(pumpUntil([&] { return listReads() == 2; })) << shownTexts();
  tester.tap(find::key("area-delete-2"));
  ASSERT_TRUE(pumpUntil([&] { return sent().size() == 2; })) << shownTexts();
  EXPECT_EQ(sent(), (std::vector<std::string>{R"(POST /api/verticals/restaurant/dining-areas/ {"name":"Terrace"})",
                                              "DELETE /api/verticals/restaurant/dining-areas/2/ "}));
}

// A removal whose answer was lost is not called failed: the list is read again, and the area removed again
// goes under the first removal's key.
TEST_F(RestaurantSetupScreenTest, ARemovalWhoseAnswerWasLostReloadsTheListAndKeepsItsKey) {
  // Wraps the fixture's transport, and the API service is set up again around it before the screen
  // opens, so the screen's requests pass through it.
  auto losing = std::make_shared<testsupport::LosingTransport>(transport);
  ApiService::reset(losing);
  ApiEndpoints::setBaseUrl(server.url());
  const std::string path = "/api/verticals/restaurant/dining-areas/";
  auto requests = [&](const std::string& method, const std::string& to) {
    std::vector<testsupport::RecordedRequest> found;
    for (const auto& request : server.requestsTo(to)) {
      if (request.method == method) found.push_back(request);
    }
    return found;
  };
  open("/verticals/restaurant/configuration");
  showTab("Dining areas");
  ASSERT_TRUE(waitFor(find::key("area-delete-2"))) << shownTexts();
  // Counted just before the removal, so the check below asks for one more read whatever number the
  // opening took.
  const std::size_t reads = requests("GET", path).size();
  // The next request still reaches the server and only its answer is lost, which is why two
  // DELETEs are found there in the end.
  losing->losesNext = 1;
  tester.tap(find::key("area-delete-2"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return requests("GET", path).size() > reads; })) << shownTexts();
  // The fixed list still holds area 2 after the reload, as it would if the removal had not been
  // recorded.
  ASSERT_TRUE(waitFor(find::key("area-delete-2"))) << shownTexts();
  tester.tap(find::key("area-delete-2"));
  ASSERT_TRUE(pumpUntil([&] { return requests("DELETE", path + "2/").size() == 2; })) << shownTexts();
  const auto removals = requests("DELETE", path + "2/");
  EXPECT_FALSE(removals[0].header("X-Idempotency-Key").empty());
  // The equal key is what lets a server see the second request as a repeat of the first and not as
  // a new removal. The check that it is not empty comes first, as two missing keys would be equal
  // too.
  EXPECT_EQ(removals[1].header("X-Idempotency-Key"), removals[0].header("X-Idempotency-Key"));
}

TEST_F(RestaurantSetupScreenTest, AnEditedGroupKeepsItsOptionIdsAndDropsTheRemovedOne) {
  open("/verticals/restaurant/configuration");
  showTab("Modifiers");
  ASSERT_TRUE(waitFor(find::text("Cooking  \u00b7 required"))) << shownTexts();
  // Both options are free and show no amount, category 4 is named from the category list, and a
  // group without products has no line for them.
  EXPECT_TRUE(waitFor(find::text("Rare, Burnt\nFor: Grills"))) << shownTexts();
  tester.tap(find::key("group-card-2"));
  ASSERT_TRUE(waitFor(find::text("Edit modifier group"))) << shownTexts();
  tester.tap(find::key("option-remove-1"));  // Burnt
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("option-name-1")); }));
  tester.tap(find::key("option-add"));
  // The new row is number 2 although row 1 has just been removed: numbers are not used again, so a
  // key keeps pointing at the same row.
  ASSERT_TRUE(waitFor(find::key("option-name-2")));
  tester.enterText(find::key("option-name-2"), "Medium");
  tester.enterText(find::key("option-price-2"), "1,5");
  tester.tap(find::key("group-save"));
  ASSERT_TRUE(waitFor(find::text("Enter a valid price for Medium."))) << shownTexts();
  // A negative price is allowed, as an option may lower the price of a dish; it is sent as
  // "-2.50".
  tester.enterText(find::key("option-price-2"), "-2.5");
  // Refused as the group moved on (a 409): the dialog says why and the groups behind it are read again.
  conflicts = 1;
  // Counts the reads of the groups that follow this tap. The result may be empty, which the check
  // below takes as 0 reads.
  const auto readsAfterConflict = requestsAfter([&] { return groupReads(); }, [&] { tester.tap(find::key("group-save")); });
  EXPECT_TRUE(tester.exists(find::textContaining("The group was changed on another device."))) << shownTexts();
  EXPECT_GT(readsAfterConflict.value_or(0), 0u) << "the groups were not read again after a 409";
  // The button has to be free again after the refusal, or the tap would be lost.
  ASSERT_TRUE(pumpUntil([&] { return tester.tappable(find::key("group-save")); })) << shownTexts();
  tester.tap(find::key("group-save"));
  ASSERT_TRUE(waitFor(find::text("Modifier group saved"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("modifier-group-page")));
  // The save refused with the 409 is not among the recorded writes, so one entry means that only
  // the second attempt was accepted.
  ASSERT_EQ(sent().size(), 1u);
  // Rare goes out with its id 10, Burnt is simply missing from the list, and Medium has no id
  // because it is new. The group's display order comes back as the server gave it.
  EXPECT_EQ(sent()[0],
            R"(PATCH /api/verticals/restaurant/modifier-groups/2/ {"categories":[4],"display_order":4,"is_active":true,"max_select":1,)"
            R"("min_select":1,"modifiers":[{"id":10,"is_active":true,"is_default":false,"name":"Rare","price":"0.00"},)"
            R"({"is_active":true,"is_default":false,"name":"Medium","price":"-2.50"}],"name":"Cooking","products":[]})");
}

// A new modifier group whose answer was lost says so and has the groups read again; another name is then held
// back, and the same group saved again goes under the first save's key.
TEST_F(RestaurantSetupScreenTest, ANewGroupWhoseAnswerWasLostHoldsOtherEntriesBackAndIsSentAgainUnderItsKey) {
  auto losing = std::make_shared<testsupport::LosingTransport>(transport);
  ApiService::reset(losing);
  ApiEndpoints::setBaseUrl(server.url());
  // Taken from the server's request log and not from `writes`, because the headers and the
  // repeated key are needed.
  auto posts = [&] {
    std::vector<testsupport::RecordedRequest> found = server.requestsTo("/api/verticals/restaurant/modifier-groups/");
    std::erase_if(found, [](const testsupport::RecordedRequest& request) { return request.method != "POST"; });
    return found;
  };
  open("/verticals/restaurant/configuration");
  showTab("Modifiers");
  ASSERT_TRUE(tapWhenShown(find::key("group-add"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::key("option-name-0"))) << shownTexts();
  tester.enterText(find::key("group-name"), "Extras");
  tester.enterText(find::key("option-name-0"), "Cheese");
  // An active group must have at least one product or category, or the form would refuse it before
  // sending.
  ASSERT_TRUE(tapWhenShown(find::key("setup-category-4"))) << shownTexts();
  const std::size_t reads = groupReads();
  losing->losesNext = 1;
  tester.tap(find::key("group-save"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  // The reload lets the user see behind the dialog whether the group was recorded, while the
  // dialog keeps what was typed.
  ASSERT_TRUE(pumpUntil([&] { return groupReads() > reads; })) << "the groups are read again";
  EXPECT_EQ(fieldText("group-name"), "Extras");

  // With the first save in doubt, a changed name could create a second group beside one already
  // recorded. The press is answered in the dialog and the count of POSTs stays at 1.
  tester.enterText(find::key("group-name"), "Extras plus");
  ASSERT_TRUE(pumpUntil([&] { return tester.tappable(find::key("group-save")); })) << shownTexts();
  tester.tap(find::key("group-save"));
  ASSERT_TRUE(waitFor(find::text("The last one may have been recorded - check the list before saving it again"))) << shownTexts();
  EXPECT_EQ(posts().size(), 1u) << "other entries were sent after a lost answer";

  // Going back to the first entries makes it the same write again, and so it may be sent.
  tester.enterText(find::key("group-name"), "Extras");
  tester.tap(find::key("group-save"));
  ASSERT_TRUE(waitFor(find::text("Modifier group saved"))) << shownTexts();
  const auto sentPosts = posts();
  ASSERT_EQ(sentPosts.size(), 2u);
  EXPECT_FALSE(sentPosts[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(sentPosts[1].header("X-Idempotency-Key"), sentPosts[0].header("X-Idempotency-Key"));
  // Key and body must agree together: a repeat under the same key is only a repeat if it says the
  // same thing.
  EXPECT_EQ(sentPosts[1].body, sentPosts[0].body);
}

TEST_F(RestaurantSetupScreenTest, TheBarShowsItsTabsSendsNoCoursesAndMakesBarStations) {
  open("/verticals/bar/configuration");
  ASSERT_TRUE(waitFor(find::text("Mixers & extras"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Bar configuration")));
  EXPECT_FALSE(tester.exists(find::text("Dining areas")));
  ASSERT_TRUE(waitFor(find::key("setup-service-save"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("setup-course-1")));
  // The switch starts on, as the settings hold no value for it, so one tap turns it off and the
  // body carries false.
  tester.tap(find::key("setup-void-reason"));
  tester.tap(find::key("setup-service-save"));
  ASSERT_TRUE(waitFor(find::text("Service settings saved"))) << shownTexts();
  ASSERT_EQ(settingsPatches().size(), 1u);
  // The server's settings still hold three courses; the bar neither shows them nor sends them
  // back, so a save there cannot change the restaurant's courses.
  EXPECT_EQ(json::parse(settingsPatches()[0]), json::parse(R"({"service_charge_percent": "0.00", "service_charge_label": "Service charge",
                                                              "require_void_reason": false})"));

  showTab("Stations");
  ASSERT_TRUE(waitFor(find::key("station-card-5"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("station-card-3")));  // a kitchen station never shows in the bar
  tester.tap(find::key("station-add"));
  ASSERT_TRUE(waitFor(find::key("station-name"))) << shownTexts();
  tester.tap(find::key("station-save"));  // no name: stays open
  pumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(tester.exists(find::key("station-dialog")));
  tester.enterText(find::key("station-name"), " Cocktails ");
  // Category 7 is chosen by its chip, and the test waits for the chip to show as selected before
  // it saves.
  tester.tap(find::key("setup-category-7"));
  ASSERT_TRUE(pumpUntil([&] { return tester.one(find::key("setup-category-7")).node().as<ui::Chip>().selected; }));
  tester.tap(find::key("station-save"));
  ASSERT_TRUE(waitFor(find::text("Saved"))) << shownTexts();
  // The dialog was never told that this is a bar station: is_bar follows from the screen's mode.
  // The name is trimmed as in the other forms.
  EXPECT_EQ(sent(), (std::vector<std::string>{
                        R"(POST /api/verticals/restaurant/stations/ {"categories":[7],"is_bar":true,"is_default":false,"name":"Cocktails"})"}));
}

// The station and place name dialogs send while they are open. Escape before sending sends nothing; a refusal
// is said inside the dialog with the server's text and keeps what was typed; an answer that never came (a 503)
// says it may have been recorded, keeps the name and its key and reads the list again, and holds another name
// back; a second press while it sends is ignored.
struct SetupDialogRow {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  const char* tab;
  const char* add;
  const char* field;
  const char* dialog;
  const char* confirm;
  const char* failure;
  // Used both to choose which write is refused and to pick the requests out of the server's log.
  const char* path;
  // What each POST must carry. It is compared as parsed JSON, so the order of its keys is free.
  json body;
};

// gtest finds this function by the type's namespace and prints the row's name in its messages,
// instead of a dump of the struct's bytes.
void PrintTo(const SetupDialogRow& row, std::ostream* out) { *out << row.name; }

// WithParamInterface adds the parameter to a fixture that already derives from gtest's Test;
// TestWithParam would bring in that base a second time.
class SetupDialogSendTest : public RestaurantSetupScreenTest, public ::testing::WithParamInterface<SetupDialogRow> {};

// One dialog goes through a cancel, a refusal, a lost answer, a changed name and a repeat. Three
// POSTs are expected in all: the refused one, the one whose answer was lost, and its repeat.
TEST_P(SetupDialogSendTest, SendsWhileOpenAndSaysARefusalInside) {
  const SetupDialogRow& row = GetParam();
  auto losing = std::make_shared<testsupport::LosingTransport>(transport);
  ApiService::reset(losing);
  ApiEndpoints::setBaseUrl(server.url());
  auto requests = [&](const std::string& method) {
    std::vector<testsupport::RecordedRequest> found = server.requestsTo(row.path);
    std::erase_if(found, [&](const testsupport::RecordedRequest& request) { return request.method != method; });
    return found;
  };
  // Waits until the target can be tapped, since after each answer the dialog needs a moment before
  // it takes another press.
  auto press = [&](const ui::testing::Finder& finder) {
    ASSERT_TRUE(pumpUntil([&] { return tester.tappable(finder); })) << finder.description() << ": " << shownTexts();
    tester.tap(finder);
    tester.pump();
  };
  // Types the same name each time, so all the bodies can be compared with the one in the row.
  auto openDialog = [&] {
    press(find::key(row.add));
    ASSERT_TRUE(waitFor(find::key(row.field))) << shownTexts();
    tester.enterText(find::key(row.field), "Terrace");
    tester.pump();
  };
  open("/verticals/restaurant/configuration");
  showTab(row.tab);

  openDialog();
  tester.sendKey(ui::keys::escape);
  tester.pump();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key(row.dialog)); })) << "Escape closes the dialog";
  EXPECT_TRUE(requests("POST").empty()) << "nothing sent before the press";

  // Set just before the dialog is opened again, so the first POST of the test is the one refused.
  refusals.refuseNext(row.path);
  openDialog();
  press(find::key(row.confirm));
  ASSERT_TRUE(waitFor(find::key(row.failure))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Refused by the restaurant").inside(find::key(row.failure)))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key(row.dialog)));
  // A refusal must not cost the user the typed text; the next press sends it without typing it
  // again.
  EXPECT_EQ(typedIn(row.field), "Terrace");

  const std::size_t reads = requests("GET").size();
  losing->failsNext = 1;
  // Holding the answer keeps the dialog in its sending state for as long as the second press
  // needs. Without it the first answer could come before that press.
  held.hold(true);
  tester.tap(find::key(row.confirm));
  tester.pump();
  // The log shows the request while its answer is still held: one refused POST and this one make
  // 2.
  ASSERT_TRUE(pumpUntil([&] { return requests("POST").size() == 2; }));
  tester.tap(find::key(row.confirm));  // a second press while it sends
  tester.pump();
  held.hold(false);
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again").inside(find::key(row.failure))))
      << shownTexts();
  EXPECT_EQ(typedIn(row.field), "Terrace");
  // Compared with the count taken before the press, as the number of reads made by opening the tab
  // and the dialog is not fixed here.
  EXPECT_TRUE(pumpUntil([&] { return requests("GET").size() > reads; })) << "the list is read again";

  // Another name after the lost answer is not a record of its own yet: nothing is sent, and the user is told
  // to look at the list first.
  tester.enterText(find::key(row.field), "Terrace bar");
  tester.pump();
  press(find::key(row.confirm));
  ASSERT_TRUE(waitFor(find::text("The last one may have been recorded - check the list before saving it again").inside(find::key(row.failure))))
      << shownTexts();
  EXPECT_EQ(requests("POST").size(), 2u) << "another name was sent after a lost answer";
  // The first name is put back, which makes the next press a repeat of the write in doubt and not
  // a new record.
  tester.enterText(find::key(row.field), "Terrace");
  tester.pump();

  press(find::key(row.confirm));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key(row.dialog)); })) << "closed once recorded: " << shownTexts();
  const auto posts = requests("POST");
  ASSERT_EQ(posts.size(), 3u) << "the second press sent nothing";
  for (const auto& request : posts) EXPECT_EQ(json::parse(request.body), row.body);
  EXPECT_FALSE(posts[1].header("X-Idempotency-Key").empty());
  // Only the second and third POST are compared. The first was refused outright, so its outcome
  // was known and it has no part in the repeat.
  EXPECT_EQ(posts[1].header("X-Idempotency-Key"), posts[2].header("X-Idempotency-Key"))
      << "after a lost answer the same write goes under its key";
}

// The same steps run for both dialogs. The station's body also shows what a new kitchen station
// sends when only its name is filled in: no categories, and neither bar nor default.
INSTANTIATE_TEST_SUITE_P(
    SetupDialogs, SetupDialogSendTest,
    ::testing::Values(SetupDialogRow{"station", "Stations", "station-add", "station-name", "station-dialog", "station-save",
                                     "station-failure", "/api/verticals/restaurant/stations/",
                                     {{"categories", json::array()}, {"is_bar", false}, {"is_default", false}, {"name", "Terrace"}}},
                      SetupDialogRow{"dining_area", "Dining areas", "area-add", "place-name", "place-name-dialog", "place-name-save",
                                     "place-name-failure", "/api/verticals/restaurant/dining-areas/", {{"name", "Terrace"}}}),
    [](const ::testing::TestParamInfo<SetupDialogRow>& info) { return std::string(info.param.name); });

}  // namespace
