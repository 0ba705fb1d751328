// The farm records' entry screen on the headless tester over the program's route table and the loopback
// server: the first-run picker and the module switches it sends, the old paths that open a workspace tab,
// a key the business has no workspace for, a failed load; and the shared row actions run from a screen.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include <nlohmann/json.hpp>

#include "app/routes/pos_routes.hpp"
#include "providers/modules/agri_providers.hpp"
#include "screens/verticals/agribusiness/agribusiness_dashboard.hpp"
#include "screens/verticals/agribusiness/agribusiness_focus_picker.hpp"
#include "screens/verticals/agribusiness/agribusiness_modules.hpp"
#include "screens/verticals/agribusiness/agribusiness_screen.hpp"
#include "screens/verticals/agribusiness/agribusiness_workspace.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;

// Ends with a slash, so "active/" and "<key>/enable/" can be appended to it, and enabled() can cut
// it off to get the key.
constexpr const char* kModules = "/api/tenant-config/business-modules/";

// The server's modules of the business: "pos" and the agribusiness parts switched on so far.
class ServedModules {
 public:
  // The server's handlers and the test both reach this state from different threads, so every
  // method below the constructor takes the mutex.
  explicit ServedModules(std::vector<std::string> on) : on_(std::move(on)) {}
  json list() const {
    std::lock_guard lock(mutex_);
    // The array is built under the lock and returned by value, so the caller can serialise it
    // without holding the lock. "pos" comes first, followed by the farm keys in the order they
    // were switched on.
    json modules = json::array({{{"key", "pos"}, {"is_enabled", true}}});
    for (const auto& key : on_) modules.push_back({{"key", key}, {"is_enabled", true}});
    return modules;
  }
  void switchOn(const std::string& key) {
    std::lock_guard lock(mutex_);
    on_.push_back(key);
  }
  void failAll(bool fail) {
    std::lock_guard lock(mutex_);
    failing_ = fail;
  }
  bool failing() const {
    std::lock_guard lock(mutex_);
    return failing_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> on_;
  bool failing_ = false;
};

class AgriEntryScreenTest : public LoopbackScreenTest {
 protected:
  // The rights are a parameter so that a derived fixture can run the same screen for a user who
  // may not change settings.
  explicit AgriEntryScreenTest(std::vector<std::string> rights = {"manage_settings", "view_farm"})
      : LoopbackScreenTest(rights) {
    tester.setWindowSize({1280, 1100});  // the whole picker in view
  }
  // The screen is closed here, while the members of this fixture still exist.
  ~AgriEntryScreenTest() override { endScreen(); }

  // Serves the business's modules; "/enable/" switches a key on unless it is `refused`.
  void serve(std::vector<std::string> on, std::string refused = {}) {
    modules = std::make_shared<ServedModules>(std::move(on));
    // The handler holds its own share of the modules, not a pointer to the fixture, so the state
    // lives as long as the server keeps the handler.
    auto listed = [served = modules](const httplib::Request&, httplib::Response& response) {
      // failAll() affects these two reads alone; the "/enable/" handler does not look at it.
      if (served->failing()) return testsupport::answer(response, 500, {{"detail", "The server is resting."}});
      testsupport::answer(response, 200, served->list());
    };
    server.get(std::string(kModules) + "active/", listed);
    server.get(kModules, listed);
    // The group in the path is the module key, read below as matches[1]. A refused key is answered
    // with 400 before switchOn(), so the served list does not change.
    server.post(std::string(kModules) + R"(([a-z_]+)/enable/)",
                [served = modules, refused](const httplib::Request& request, httplib::Response& response) {
                  const std::string key = request.matches[1];
                  if (key == refused) return testsupport::answer(response, 400, {{"detail", "That module is locked."}});
                  served->switchOn(key);
                  testsupport::answer(response, 200, {{"data", {{"key", key}, {"is_enabled", true}}}});
                });
  }

  void open(const std::string& location) {
    PosRouteBuilders builders;
    // The router is looked up when the builder is called, not when it is set: the routes have to
    // be made first, because startRouter() takes them as its argument.
    builders.router = [this]() -> ui::AppRouter& { return *appRouter; };
    startRouter(PosRoutes::routes(std::move(builders)), location);
  }

  // The module keys switched on, in the order they were sent.
  std::vector<std::string> enabled() const {
    std::vector<std::string> keys;
    for (const auto& request : server.requests()) {
      const std::string prefix = kModules;
      if (request.method == "POST" && request.path.ends_with("/enable/")) {
        // The 8 is the length of "/enable/". For "agribusiness_crops" the path has 36 + 18 + 8 =
        // 62 characters, so 18 are taken from position 36. Refused keys are listed as well, since
        // this reads the requests and not the answers.
        keys.push_back(request.path.substr(prefix.size(), request.path.size() - prefix.size() - 8));
      }
    }
    return keys;
  }
  std::size_t activeReads() const { return server.requestsTo(std::string(kModules) + "active/").size(); }

  void tap(const std::string& key) {
    // One frame is pumped after the tap so that the change it causes is drawn before the next
    // check.
    tester.tap(find::key(key));
    tester.pump(std::chrono::milliseconds(16));
  }
  // Both look up the tree afresh at each call, so a check made after a frame sees the current
  // props and not those of an earlier build.
  const ui::Button& continueButton() { return tester.one(find::key("agri-focus-continue")).node().as<ui::Button>(); }
  const AgribusinessScreenProps& screenProps() { return tester.view<AgribusinessScreen>().props(); }

  std::shared_ptr<ServedModules> modules;
};

constexpr const char* kPickerHeading = "What does your business do?";

TEST_F(AgriEntryScreenTest, WithoutFarmModulesThePickerSwitchesOnWhatWasTickedInThatOrder) {
  serve({});
  open("/verticals/agribusiness/crops");
  ASSERT_TRUE(waitFor(find::text(kPickerHeading)));
  EXPECT_TRUE(tester.exists(find::text(
      "Tick everything that applies. You will only see what you pick - add more later in Business Modules.")));
  // One checkbox for each part on offer; a new part in the picker has to be counted here. Nothing
  // is ticked yet, so the button is off.
  EXPECT_EQ(tester.count(find::type<ui::Checkbox>()), 11u);
  EXPECT_FALSE(continueButton().enabled);

  // Crops, poultry and beekeeping are ticked and poultry is ticked off again, which leaves crops
  // and beekeeping. The keys sent later are compared with exactly that order.
  tap("agri-focus-agribusiness_crops");
  tap("agri-focus-agribusiness_poultry");
  tap("agri-focus-agribusiness_beekeeping");
  tap("agri-focus-agribusiness_poultry");  // ticked off again
  // Counted before the tap, so that the higher number at the end can be put down to the save and
  // not to the first load.
  const std::size_t readsBefore = activeReads();
  tap("agri-focus-continue");

  // Once both are on, the modules load again and the route's workspace takes the picker's place.
  ASSERT_TRUE(waitFor(find::type<AgriWorkspaceView>()));
  // The picker stood in for the "crops" route, so the workspace of that route appears without any
  // further navigation.
  EXPECT_EQ(tester.view<AgriWorkspaceView>().props().workspace.title, "Crops");
  EXPECT_FALSE(tester.exists(find::text(kPickerHeading)));
  EXPECT_EQ(enabled(), (std::vector<std::string>{"agribusiness_crops", "agribusiness_beekeeping"}));
  EXPECT_GT(activeReads(), readsBefore);
}

TEST_F(AgriEntryScreenTest, AFailedSwitchStopsTheRestAndKeepsTheTicks) {
  // Crops is refused and is ticked second of three, so the test covers a key sent before the
  // failure, the failing one, and one after it.
  serve({}, "agribusiness_crops");
  open("/verticals/agribusiness/reports");
  ASSERT_TRUE(waitFor(find::text(kPickerHeading)));
  tap("agri-focus-agribusiness_beekeeping");
  tap("agri-focus-agribusiness_crops");
  tap("agri-focus-agribusiness_dairy");
  // The picker may show before the first read of the modules has reached the server: count from when
  // nothing is on the way.
  ASSERT_TRUE(pumpUntil([&] { return transport->transfersInFlight() == 0; }));
  const std::size_t readsBefore = activeReads();
  tap("agri-focus-continue");

  ASSERT_TRUE(waitFor(find::text("Could not save: That module is locked.")));
  // Beekeeping went through, crops was refused, and dairy was not sent because the picker stops at
  // the first failure.
  EXPECT_EQ(enabled(), (std::vector<std::string>{"agribusiness_beekeeping", "agribusiness_crops"}));
  // The message can be on screen before the picker has finished its save, so the end of saving is
  // waited for before the ticks and the button are checked.
  ASSERT_TRUE(pumpUntil([&] { return !tester.view<AgriFocusPicker>().saving(); }));
  // All three ticks stay, including beekeeping, which the server has already switched on. Pressing
  // the button again would therefore start from the same choice.
  EXPECT_EQ(tester.view<AgriFocusPicker>().chosen(),
            (std::vector<std::string>{"agribusiness_beekeeping", "agribusiness_crops", "agribusiness_dairy"}));
  EXPECT_TRUE(continueButton().enabled);
  // A failed save does not load the modules again, even though one of them was switched on.
  EXPECT_EQ(activeReads(), readsBefore);
}

class AgriEntryWithoutRightsTest : public AgriEntryScreenTest {
 protected:
  // Leaves out "manage_settings", the right that the base fixture grants by default along with
  // "view_farm".
  AgriEntryWithoutRightsTest() : AgriEntryScreenTest({"view_farm"}) {}
};

TEST_F(AgriEntryWithoutRightsTest, TheTilesAreInertAndAnAdministratorMustChoose) {
  serve({});
  open("/verticals/agribusiness/configuration");
  ASSERT_TRUE(waitFor(find::text(kPickerHeading)));
  EXPECT_TRUE(tester.exists(
      find::text("An administrator needs to choose what this business does before farm records can be kept.")));
  EXPECT_FALSE(tester.exists(find::key("agri-focus-continue")));
  // The tile is drawn but takes no tap: nothing is chosen, and there is no button to send a choice
  // with.
  tap("agri-focus-agribusiness_crops");
  EXPECT_TRUE(tester.view<AgriFocusPicker>().chosen().empty());
}

TEST_F(AgriEntryScreenTest, OldPathsOpenTheirWorkspaceTab) {
  // The key comes with spaces and capitals, and the workspace opens all the same, so the screen
  // must trim and lower the server's keys before it compares them.
  serve({" Agribusiness_Crops "});
  open("/verticals/agribusiness/seasons");
  ASSERT_TRUE(waitFor(find::type<AgriWorkspaceView>()));
  // The path "seasons" has no workspace of its own: it stands for the "Seasons" tab of "farms",
  // and "activities" below for the "Field work" tab of "crops".
  EXPECT_EQ(screenProps().key, "farms");
  EXPECT_EQ(screenProps().tab, "Seasons");
  EXPECT_EQ(tester.view<AgriWorkspaceView>().props().requestedTab, "Seasons");

  appRouter->go("/verticals/agribusiness/activities");
  // The workspace of the first path is still on screen right after go(), so waiting for the view
  // alone could pass at once on the old page. The key has to change first.
  ASSERT_TRUE(pumpUntil([&] { return screenProps().key == "crops"; }));
  ASSERT_TRUE(waitFor(find::type<AgriWorkspaceView>()));
  EXPECT_EQ(screenProps().key, "crops");
  EXPECT_EQ(screenProps().tab, "Field work");
}

TEST_F(AgriEntryScreenTest, AKeyWithoutItsSubmodulesMovesToTheDashboard) {
  // Aggregation counts as a farm module, so the picker does not show, but it does not bring the
  // "crops" workspace. That sends the screen on to the dashboard, where the key is empty.
  serve({"agribusiness_aggregation"});
  open("/verticals/agribusiness/crops");
  ASSERT_TRUE(pumpUntil([&] { return appRouter->location() == "/verticals/agribusiness/dashboard"; }));
  ASSERT_TRUE(waitFor(find::type<AgribusinessDashboard>()));
  EXPECT_EQ(screenProps().key, "");

  appRouter->go("/verticals/agribusiness/farmers");
  ASSERT_TRUE(waitFor(find::type<AgriWorkspaceView>()));
  tester.pump(std::chrono::milliseconds(16));  // a move would follow the frame that drew the page
  // The same module does bring "farmers", so the location must still be the same one frame later.
  EXPECT_EQ(appRouter->location(), "/verticals/agribusiness/farmers");
  EXPECT_EQ(screenProps().key, "farmers");
}

TEST_F(AgriEntryScreenTest, AFailedLoadOffersTryAgain) {
  serve({});
  // Set after serve(), which creates the modules object, and before open(), so that the first load
  // already fails.
  modules->failAll(true);
  open("/verticals/agribusiness/crops");
  ASSERT_TRUE(waitFor(find::text("Try again")));
  // A failed load must not pass for a business without farm modules, or the picker would ask
  // someone to choose again what may already be on.
  EXPECT_FALSE(tester.exists(find::text(kPickerHeading)));
  modules->failAll(false);
  tap("agri-error-retry");
  EXPECT_TRUE(waitFor(find::text(kPickerHeading)));
}

// ---- the shared row actions, run from a screen ----

class AgriActionHost final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext&) override { return ui::Text{.text = "host"}; }
  // The action is started and not awaited, so press() returns while it is still running. Tests
  // must pump until they see its effect.
  void press(const AgriAction& action, const json& row) { async::spawn(action.run(*this, container(), row), "action"); }
};

class AgriRowActionTest : public AgriEntryScreenTest {
 protected:
  void openHost() {
    using Route = router::Route<ui::Node>;
    // A single route is enough here: row actions need a view and its container, not the program's
    // own route table.
    startRouter({Route{.path = "/host", .builder = [](const router::RouteState&) { return ui::view<AgriActionHost>(); }}},
                "/host");
    ASSERT_TRUE(waitFor(find::text("host")));
  }
  AgriAction action(const std::string& label) {
    for (auto& candidate : plantingsList().actions) {
      // Returned as a copy, because the list it comes from is a temporary that ends with the loop.
      // An unknown label throws, so a renamed action fails the test by name.
      if (candidate.label == label) return candidate;
    }
    throw std::runtime_error("no action " + label);
  }
  // Goes up by one for each record change that succeeds. The tests read it as the sign that an
  // action has finished, and as proof that a refused or cancelled one changed nothing.
  std::int64_t changes() { return providers().read(agriChangesProvider); }
  std::vector<testsupport::RecordedRequest> patches() {
    std::vector<testsupport::RecordedRequest> sent;
    for (const auto& request : server.requests()) {
      if (request.method == "PATCH") sent.push_back(request);
    }
    return sent;
  }
};

TEST_F(AgriRowActionTest, PlantedTodaySendsOnePatchWithTodayHoweverOftenItIsPressed) {
  server.patch(R"(/api/verticals/agribusiness/crop-cycles/\d+/)", [](const httplib::Request&, httplib::Response& response) {
    testsupport::answer(response, 200, {{"id", 12}, {"status", "active"}});
  });
  openHost();
  const AgriAction planted = action("Planted today");
  const json row{{"id", 12}, {"status", "planned"}};
  auto& host = tester.view<AgriActionHost>();
  host.press(planted, row);
  // Pressed before any frame is pumped, so the first run cannot have finished. The second press
  // must be dropped, not queued.
  host.press(planted, row);  // while the first one runs
  ASSERT_TRUE(pumpUntil([&] { return changes() == 1; }));
  // Another action on the same row runs normally once the first is done. Three presses therefore
  // give two changes and two PATCH requests.
  host.press(action("Finished"), row);
  ASSERT_TRUE(pumpUntil([&] { return changes() == 2; }));

  const auto sent = patches();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].path, "/api/verticals/agribusiness/crop-cycles/12/");
  // The action sends the two fields it changes and not the whole row; the id appears in the path
  // alone.
  EXPECT_EQ(json::parse(sent[0].body), (json{{"status", "active"}, {"planting_date", agriToday()}}));
  EXPECT_FALSE(sent[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(json::parse(sent[1].body), (json{{"status", "completed"}}));
}

TEST_F(AgriRowActionTest, ARefusedActionShowsTheServersWordsAndChangesNothing) {
  server.patch(R"(/api/verticals/agribusiness/crop-cycles/\d+/)", [](const httplib::Request&, httplib::Response& response) {
    testsupport::answer(response, 400, {{"detail", "This planting is closed."}});
  });
  openHost();
  tester.view<AgriActionHost>().press(action("Finished"), {{"id", 12}, {"status", "active"}});
  ASSERT_TRUE(waitFor(find::text("This planting is closed.")));
  // The counter stays at 0, so nothing that follows it is told to reload, and the single PATCH
  // shows that a refusal is not tried again.
  EXPECT_EQ(changes(), 0);
  EXPECT_EQ(patches().size(), 1u);
}

TEST_F(AgriRowActionTest, AnExpenseForARowWithoutAFarmOpensWithoutOneAndCancellingChangesNothing) {
  openHost();
  // The first function gives the values the expense starts with, and here its "field" is null. The
  // second gives the farm, which is null for a row that has none, so the form must open without a
  // "Farm #" text.
  const AgriAction expense = _expenseAction(
      "Record expense", [](const json& row) { return json{{"crop_cycle", row["id"]}, {"field", nullptr}}; },
      [](const json& row) { return row.value("farm", json()); });
  EXPECT_EQ(expense.permission, "add_expense");
  tester.view<AgriActionHost>().press(expense, {{"id", 12}});
  ASSERT_TRUE(waitFor(find::text("New Expense")));
  EXPECT_FALSE(tester.exists(find::textContaining("Farm #")));
  tester.sendKey(ui::keys::escape);
  // Closing takes some frames, so the form has to be gone before the counter is read; otherwise a
  // late change could be missed.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("New Expense")); }));
  EXPECT_EQ(changes(), 0);
}

}  // namespace
