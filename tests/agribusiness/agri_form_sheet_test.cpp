// The farm record form on the headless tester against the loopback server: a three-step form opened by a
// planting's row action, its marks, step bar (by mouse and by keyboard) and check page, and what it sends; a
// save kept on the device while offline; an edit that leaves the stored moment alone; and a new settings list
// entry.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "core/utils/json_fields.hpp"
#include "providers/modules/agri_providers.hpp"
#include "screens/verticals/agribusiness/agribusiness_form_sheet.hpp"
#include "screens/verticals/agribusiness/agribusiness_forms.hpp"
#include "screens/verticals/agribusiness/agribusiness_modules.hpp"
#include "agribusiness/agri_form_host.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/tab_walk.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;

// Each test sets up the server's answers first, then opens the host page, then opens a form
// through it. The checks read three places: the live sheet's state, the requests the server
// recorded, and the host's outcome once the sheet has closed.
class AgriFormSheetTest : public LoopbackScreenTest {
 protected:
  AgriFormSheetTest() : LoopbackScreenTest({"view_farm", "add_farmactivity", "change_farmsettings"}) {
    // Wide enough for the step bar to show the name of each step, which several tests look up by
    // text. At 400 wide, as in the last test, the bar names only the current one.
    tester.setWindowSize({1280, 1000});
  }
  ~AgriFormSheetTest() override { endScreen(); }

  // The settings are captured by value, so the route keeps its own copy after the caller's is
  // gone. A null value turns the answer into a 500, while an empty object is a good answer that
  // holds no lists or numbers.
  void serveSettings(json settings) {
    server.get("/api/verticals/agribusiness/settings/", [settings](const httplib::Request&, httplib::Response& response) {
      if (settings.is_null()) return testsupport::answer(response, 500, {{"detail", "Down for a moment."}});
      testsupport::answer(response, 200, settings);
    });
  }
  void openHost() {
    using Route = router::Route<ui::Node>;
    startRouter({Route{.path = "/host", .builder = [](const router::RouteState&) { return ui::view<AgriFormHost>(); }}}, "/host");
    // A failed ASSERT returns from this helper only, not from the test that called it, and it
    // compiles only because the helper returns void. openFieldWork returns a bool instead, so its
    // callers assert on the result themselves.
    ASSERT_TRUE(waitFor(find::text("host")));
  }
  AgriFormHost& host() { return tester.view<AgriFormHost>(); }
  // One frame is pumped after the tap, so a change made at once, such as a new step index, can be
  // checked on the next line. An answer from the server takes longer and needs waitFor or
  // pumpUntil.
  void tap(const std::string& key) {
    tester.tap(find::key(key));
    tester.pump(std::chrono::milliseconds(16));
  }
  // Filters by method alone, over every path. An empty result for PATCH therefore means that
  // neither a record nor the settings were patched, and a size of 1 counts both kinds together.
  std::vector<testsupport::RecordedRequest> sent(const std::string& method) {
    std::vector<testsupport::RecordedRequest> found;
    for (const auto& request : server.requests()) {
      if (request.method == method) found.push_back(request);
    }
    return found;
  }
  AgriAction plantingAction(const std::string& label) {
    for (auto& candidate : plantingsList().actions) {
      if (candidate.label == label) return candidate;
    }
    // Throwing on an unknown label ends the test with that label in the message, rather than
    // pressing an action that was never found.
    throw std::runtime_error("no action " + label);
  }
  // Counts from zero: 0 is "The work" and 1 is "When and who" in the field work form, matching the
  // numbers in the agri-step- keys.
  int step() { return tester.view<AgriFormSheet>().stepIndex(); }
  // The field work form, opened from an active planting's row action, once the work type the settings give
  // has been chosen (the first step is complete only then).
  bool openFieldWork() {
    openHost();
    host().press(plantingAction("Add field work"), {{"id", 12}, {"status", "active"}, {"crop_name", "Maize"}});
    // The order matters: the sheet's values are looked up only once its title is on screen, since
    // there is no sheet to view before that. The work type is waited for separately because it
    // depends on the settings answer.
    return waitFor(find::text("New field work")) &&
           pumpUntil([&] { return tester.view<AgriFormSheet>().values().at("activity_type") == "weeding"; });
  }
};

// With a single work type the form settles on "weeding" without a tap, so the tests can wait for
// that value. The value is what gets sent, and the label "Weeding" is what the check page shows.
const json kWorkSettings{{"lists", {{"work_types", json::array({{{"value", "weeding"}, {"label", "Weeding"}}})}}}};

// By keyboard alone: Tab stops on a step already passed (not on the current or a later one), and Enter goes back
// to it as a tap does.
TEST_F(AgriFormSheetTest, TabReachesAPassedStepAndEnterGoesBackToIt) {
  serveSettings(kWorkSettings);
  ASSERT_TRUE(openFieldWork());
  tester.enterText(find::key("agri-field-title"), "First weeding");
  tester.pump();
  tap("agri-form-next");
  ASSERT_EQ(step(), 1);
  // Round the page once, then on to the step.
  const std::set<std::string> passed = testsupport::labelsTabStopsOn(tester);
  ASSERT_TRUE(testsupport::tabTo(tester, "The work")) << "Tab never reaches the passed step";
  for (const char* ahead : {"When and who", "Cost", "Check"}) EXPECT_FALSE(passed.count(ahead)) << ahead;
  // Enter goes to whatever holds the focus, so it has to follow tabTo directly, which left the
  // focus on the passed step.
  tester.sendKey(ui::keys::enter);
  tester.pump();
  EXPECT_EQ(step(), 0);
}

TEST_F(AgriFormSheetTest, AThreeStepFormFromAPlantingMarksStepsChecksAndSavesWithoutHiddenFields) {
  serveSettings(kWorkSettings);
  server.post("/api/verticals/agribusiness/activities/", [](const httplib::Request&, httplib::Response& response) {
    testsupport::answer(response, 201, {{"id", 40}, {"title", "First weeding"}});
  });
  openHost();
  // The row's id, 12, is what the posted body carries as crop_cycle at the end of this test.
  host().press(plantingAction("Add field work"), {{"id", 12}, {"status", "active"}, {"crop_name", "Maize"}});
  ASSERT_TRUE(waitFor(find::text("New field work")));
  for (const char* label : {"The work", "When and who", "Cost", "Check"}) EXPECT_TRUE(tester.exists(find::text(label))) << label;
  EXPECT_FALSE(tester.exists(find::key("agri-form-back")));
  // The farm is hidden: the planting the row action passed decides it.
  EXPECT_FALSE(tester.exists(find::key("agri-add-farm")));
  ASSERT_TRUE(pumpUntil([&] { return tester.view<AgriFormSheet>().values().at("activity_type") == "weeding"; }));

  // The work type is already set and the title is still blank, so Next stays on step 0 and marks
  // the blank field. The mark goes once a title is typed, without another press on Next.
  tap("agri-form-next");
  EXPECT_EQ(step(), 0);
  EXPECT_TRUE(tester.exists(find::text("Please fill this in")));
  tester.enterText(find::key("agri-field-title"), "First weeding");
  tester.pump();
  EXPECT_FALSE(tester.exists(find::text("Please fill this in")));
  tap("agri-form-next");
  EXPECT_EQ(step(), 1);
  // Step numbers in the keys count from zero, so this is the third step, "Cost", tapped from the
  // second. The tap on agri-step-0 after it shows that the same bar does lead backwards.
  tap("agri-step-2");  // the bar never moves forward
  EXPECT_EQ(step(), 1);
  tap("agri-step-0");
  EXPECT_EQ(step(), 0);
  // The steps share one page height: Next, and Save in its place on the last step, do not move.
  const ui::Rect next = tester.rectOf(find::key("agri-form-next"));
  tap("agri-form-next");
  EXPECT_EQ(tester.rectOf(find::key("agri-form-next")), next);
  tap("agri-form-next");
  EXPECT_EQ(tester.rectOf(find::key("agri-form-next")), next);
  tap("agri-form-next");
  ASSERT_TRUE(waitFor(find::key("agri-check-page")));
  // Only the right edge and the vertical centre are compared, so Save may differ from Next in
  // width or height and still count as being in its place.
  EXPECT_EQ(tester.rectOf(find::key("agri-form-save")).right(), next.right());
  EXPECT_EQ(tester.rectOf(find::key("agri-form-save")).center().y, next.center().y);
  EXPECT_EQ(tester.one(find::key("agri-check-activity_type")).textContent(), "Weeding");
  // Nobody touched the status: the form starts it as "planned", and the check page shows the label
  // for it.
  EXPECT_EQ(tester.one(find::key("agri-check-status")).textContent(), "Planned");
  EXPECT_FALSE(tester.exists(find::key("agri-check-assigned_to")));  // blank: not listed

  tap("agri-form-save");
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("agri-form-sheet")); })) << shownTexts();
  const auto posts = sent("POST");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].path, "/api/verticals/agribusiness/activities/");
  // The whole object is compared, so an extra key fails the test as surely as a missing one. That
  // is how the hidden farm and the blank assigned_to are shown to be left out, not sent as null.
  // The date was not typed either: it starts as today.
  EXPECT_EQ(json::parse(posts[0].body), (json{{"crop_cycle", 12},
                                               {"activity_type", "weeding"},
                                               {"title", "First weeding"},
                                               {"scheduled_date", agriToday()},
                                               {"status", "planned"}}));
  EXPECT_TRUE(waitFor(find::text("Field work saved.")));
}

TEST_F(AgriFormSheetTest, SavedOfflineTheFormClosesWithTheWaitingCopyAndTheAmberMessage) {
  serveSettings(kWorkSettings);
  openHost();
  // The second argument holds start values for a new record and the third the record being edited.
  // Passing a record with an id makes the save a PATCH to that id.
  host().open(finishWorkForm(), {}, json{{"id", 9}, {"status", "done"}, {"title", "Spraying"}});
  ASSERT_TRUE(waitFor(find::text("Finish the work")));
  tester.enterText(find::key("agri-field-actual_cost"), "abc");
  tap("agri-form-save");
  EXPECT_TRUE(tester.exists(find::text("Enter a number")));  // nothing is sent as typed
  // A thousands comma is accepted: "1,200" is kept as the text "1200.0", as the result below
  // shows, while "abc" is stopped at the field with a message.
  tester.enterText(find::key("agri-field-actual_cost"), "1,200");
  ASSERT_TRUE(goOfflineOnceSettled());
  tap("agri-form-save");
  // The result is read only after the sheet has closed, and it is checked for being present before
  // it is dereferenced.
  ASSERT_TRUE(pumpUntil([&] { return host().outcome->closed; }));
  ASSERT_TRUE(host().outcome->result);
  // The waiting copy is marked with _pending and holds the new cost together with the record's
  // status, so the caller gets a usable row although no PATCH reached the server.
  EXPECT_EQ((*host().outcome->result)["_pending"], true);
  EXPECT_EQ((*host().outcome->result)["actual_cost"], "1200.0");
  EXPECT_EQ((*host().outcome->result)["status"], "done");
  EXPECT_TRUE(waitFor(find::text("Saved on this device. It reaches the server when you are back online.")));
  // This covers both presses on Save: the one with "abc", made while still online, and the one
  // made offline.
  EXPECT_TRUE(sent("PATCH").empty());
}

TEST_F(AgriFormSheetTest, AHarvestEditedInItsQuantityOnlyLeavesTheStoredMomentAlone) {
  serveSettings(json::object());
  server.patch(R"(/api/verticals/agribusiness/harvests/\d+/)", [](const httplib::Request&, httplib::Response& response) {
    testsupport::answer(response, 200, {{"id", 7}});
  });
  openHost();
  host().open(harvestForm(), {},
              json{{"id", 7}, {"crop_cycle", 12}, {"commodity_name", "Maize"}, {"quantity", "25.0"}, {"unit", "kg"},
                   {"received_at", "2026-03-01T06:30:00Z"}, {"notes", "Dry"}});
  ASSERT_TRUE(waitFor(find::text("Edit")));
  tap("agri-form-next");
  // The tap gives the field the focus, which is what lets focusedField() read its text. The stored
  // "25.0" is shown as "25", without the empty decimal.
  tap("agri-field-quantity");
  ASSERT_NE(tester.focusedField(), nullptr);
  EXPECT_EQ(tester.focusedField()->controller().text(), "25");
  tester.enterText(find::key("agri-field-quantity"), "30");
  tap("agri-form-next");
  tap("agri-form-next");
  ASSERT_TRUE(waitFor(find::key("agri-check-page")));
  tap("agri-form-save");
  ASSERT_TRUE(pumpUntil([&] { return host().outcome->closed; }));
  const auto patches = sent("PATCH");
  ASSERT_EQ(patches.size(), 1u);
  EXPECT_EQ(patches[0].path, "/api/verticals/agribusiness/harvests/7/");
  const json body = json::parse(patches[0].body);
  EXPECT_EQ(body.at("quantity"), "30.0");
  // The stored moment was not touched, so its key is missing from the body altogether. The notes
  // were not touched either, yet they are sent as they were.
  EXPECT_FALSE(body.contains("received_at"));
  EXPECT_FALSE(body.contains("commodity_name"));  // hidden once a planting is chosen
  EXPECT_EQ(body.at("notes"), "Dry");
  // On an edit a blank field is sent as null, unlike a new record, whose blank fields are left out
  // of the body.
  EXPECT_EQ(body.at("grade"), nullptr);
}

TEST_F(AgriFormSheetTest, ANewListEntryIsSentOnlyOverTheListTheServerHolds) {
  // State shared by the server's handlers and the test body, which run on different threads, so
  // each access takes the mutex. For a read of the settings, failing is looked at first, then
  // broken, and the real settings are given only when neither applies.
  struct Served {
    std::mutex mutex;
    json settings = kWorkSettings;
    bool failing = true;
    json broken = nullptr;  // answered in place of the settings while set
  };
  // Both handlers hold a copy of this pointer, so the state lives as long as the routes do, even
  // after the test body has returned.
  auto served = std::make_shared<Served>();
  server.get("/api/verticals/agribusiness/settings/", [served](const httplib::Request&, httplib::Response& response) {
    std::lock_guard lock(served->mutex);
    if (served->failing) return testsupport::answer(response, 500, {{"detail", "Down for a moment."}});
    if (!served->broken.is_null()) return testsupport::answer(response, 200, served->broken);
    testsupport::answer(response, 200, served->settings);
  });
  server.patch("/api/verticals/agribusiness/settings/", [served](const httplib::Request&, httplib::Response& response) {
    std::lock_guard lock(served->mutex);
    // The server names the new entry.
    served->settings["lists"]["work_types"] =
        json::array({{{"value", "weeding"}, {"label", "Weeding"}}, {{"value", "mulching"}, {"label", "Mulching"}}});
    testsupport::answer(response, 200, served->settings);
  });
  openHost();
  host().open(fieldWorkForm());
  ASSERT_TRUE(waitFor(find::key("agri-new-activity_type")));
  // Returns when the name dialog has closed, which says nothing yet about the settings. Each
  // caller therefore waits for its own sign of the outcome.
  auto addName = [&](const std::string& name) {
    tap("agri-new-activity_type");
    ASSERT_TRUE(waitFor(find::key("agri-ask-name-input")));
    tester.enterText(find::key("agri-ask-name-input"), name);
    tap("agri-ask-name-add");
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("agri-ask-name")); }));
  };
  // The settings could not be read: the name is this record's value and nothing is sent.
  addName("Mulching");
  ASSERT_TRUE(pumpUntil([&] { return server.requestsTo("/api/verticals/agribusiness/settings/").size() >= 2; }));
  // A check that nothing was sent needs some time to mean anything: without this pause a PATCH
  // still on its way would be missed and the test would pass too early.
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(sent("PATCH").empty());
  EXPECT_EQ(tester.view<AgriFormSheet>().values().at("activity_type"), "Mulching");

  // Settings answered as something that is no settings are not read as empty lists: the new entry alone
  // would be sent over the server's whole list.
  for (const json& broken : {json::array({{{"value", "weeding"}, {"label", "Weeding"}}}), json("ok")}) {
    {
      // The lock is held for this block only. If it were still held during addName, the settings
      // handler would wait for the mutex and the read awaited below would get no answer.
      std::lock_guard lock(served->mutex);
      served->failing = false;
      served->broken = broken;
    }
    // Counted before the name is added, so only a request made in this round can satisfy the wait.
    // Earlier rounds have already left several in the record.
    const std::size_t asked = server.requestsTo("/api/verticals/agribusiness/settings/").size();
    addName("Mulching");
    ASSERT_TRUE(pumpUntil([&] { return server.requestsTo("/api/verticals/agribusiness/settings/").size() > asked; }));
    pumpFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(sent("PATCH").empty()) << broken.dump();
    EXPECT_EQ(tester.view<AgriFormSheet>().values().at("activity_type"), "Mulching");
  }

  {
    std::lock_guard lock(served->mutex);
    served->broken = nullptr;
  }
  addName("Mulching");
  // The small "m" tells the two outcomes apart: "Mulching" is the name as typed, and "mulching" is
  // the value the server gave the entry in its answer to the PATCH.
  ASSERT_TRUE(pumpUntil([&] { return tester.view<AgriFormSheet>().values().at("activity_type") == "mulching"; }));
  const auto patches = sent("PATCH");
  // Four names were added in all, and only the last, made over readable settings, led to a PATCH.
  ASSERT_EQ(patches.size(), 1u);
  // The entry already on the server goes back with its value and label, and the new one with a
  // label alone, since its value is the server's to choose.
  EXPECT_EQ(json::parse(patches[0].body),
            (json{{"lists", {{"work_types", json::array({{{"value", "weeding"}, {"label", "Weeding"}}, {{"label", "Mulching"}}})}}}}));
}

// A new record answered with a 500 (the server may have recorded it; a gateway's 502 would queue it): the
// sheet stays with what was typed and says so; saved again, the same record goes under the first key.
TEST_F(AgriFormSheetTest, ANewRecordWhoseOutcomeIsUnknownIsSavedAgainUnderItsKey) {
  serveSettings(kWorkSettings);
  auto answers = std::make_shared<std::atomic<int>>(0);
  server.post("/api/verticals/agribusiness/activities/", [answers](const httplib::Request&, httplib::Response& response) {
    // fetch_add returns the count before adding, so the first POST sees 0 and gets the 500, and
    // the second sees 1 and gets the 201. The counter is atomic because the handler runs on the
    // server's thread.
    if (answers->fetch_add(1) == 0) return testsupport::answer(response, 500, {{"detail", "Server error"}});
    testsupport::answer(response, 201, {{"id", 40}, {"title", "First weeding"}});
  });
  ASSERT_TRUE(openFieldWork());
  tester.enterText(find::key("agri-field-title"), "First weeding");
  tester.pump();
  for (int i = 0; i < 3; ++i) tap("agri-form-next");
  ASSERT_TRUE(waitFor(find::key("agri-check-page")));

  tap("agri-form-save");
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("agri-form-sheet")));
  EXPECT_EQ(tester.view<AgriFormSheet>().values().at("title"), "First weeding");
  tap("agri-form-save");
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("agri-form-sheet")); })) << shownTexts();
  const auto posts = sent("POST");
  ASSERT_EQ(posts.size(), 2u);
  // Checked first because two empty keys would also be equal and let the next check pass for
  // nothing.
  EXPECT_FALSE(posts[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(posts[1].header("X-Idempotency-Key"), posts[0].header("X-Idempotency-Key")) << "the same record went under a new key";
  EXPECT_EQ(json::parse(posts[1].body), json::parse(posts[0].body));
}

TEST_F(AgriFormSheetTest, WhileItSavesTheSheetStaysOpenAndSendsOnce) {
  // Holds back the server's answer, so the save stays under way for as long as the test needs to
  // try the ways of closing or saving again.
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
  };
  auto gate = std::make_shared<Gate>();
  serveSettings(json::object());
  server.patch(R"(/api/verticals/agribusiness/activities/\d+/)", [gate](const httplib::Request&, httplib::Response& response) {
    std::unique_lock lock(gate->mutex);
    // The condition is tested before waiting and after each wake-up, so an early opening is not
    // missed and a spurious wake-up does not let the answer out.
    gate->opened.wait(lock, [&] { return gate->open; });
    testsupport::answer(response, 200, {{"id", 9}, {"status", "done"}});
  });
  openHost();
  host().open(finishWorkForm(), {}, json{{"id", 9}, {"status", "done"}});
  ASSERT_TRUE(waitFor(find::key("agri-form-save")));
  tap("agri-form-save");
  // Waiting until the request has arrived makes sure that the key presses and taps below happen
  // during the save, not before it.
  ASSERT_TRUE(pumpUntil([&] { return server.requestsTo("/api/verticals/agribusiness/activities/9/").size() == 1; }));
  tester.sendKey(ui::keys::escape);
  tester.tap(find::key("agri-form-sheet"));  // a second press on Save or the sheet does nothing
  tap("agri-form-save");
  EXPECT_TRUE(tester.exists(find::key("agri-form-sheet")));
  EXPECT_TRUE(tester.view<AgriFormSheet>().saving());
  {
    std::lock_guard lock(gate->mutex);
    gate->open = true;
  }
  gate->opened.notify_all();
  ASSERT_TRUE(pumpUntil([&] { return host().outcome->closed; }));
  ASSERT_TRUE(host().outcome->result);
  EXPECT_EQ(sent("PATCH").size(), 1u);
  EXPECT_TRUE(waitFor(find::text("Marked as done.")));
}

TEST_F(AgriFormSheetTest, SevenChoicesAreChipsAndEightASearchableDropDown) {
  serveSettings(json::object());
  openHost();
  // The two sides of the limit: 7 options must give chips and no drop-down, 8 a drop-down and no
  // chips. Each round checks both keys.
  for (const std::size_t count : {7u, 8u}) {
    SCOPED_TRACE(count);
    AgriField pick{.key = "colour", .label = "Colour", .kind = AgriFieldKind::choice};
    for (std::size_t i = 0; i < count; ++i) pick.options.push_back({"c" + std::to_string(i), "Colour " + std::to_string(i)});
    host().open({.title = "Pick", .resource = "things", .steps = {{.title = "One", .fields = {pick}}}});
    ASSERT_TRUE(waitFor(find::text("Pick")));
    EXPECT_EQ(tester.exists(find::key("agri-chip-colour-c0")), count == 7);
    // The key ends in the chosen value, which is empty here because nothing has been picked.
    EXPECT_EQ(tester.exists(find::key("agri-field-colour-")), count == 8);  // the drop-down
    tap("agri-form-close");
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Pick")); }));
  }
}

TEST_F(AgriFormSheetTest, AFarmMadeFromTheFieldsAddButtonOfflineBecomesTheFieldsValue) {
  serveSettings(json::object());
  openHost();
  host().open(fieldForm());
  ASSERT_TRUE(waitFor(find::key("agri-add-farm")));
  ASSERT_TRUE(goOfflineOnceSettled());
  tap("agri-add-farm");
  ASSERT_TRUE(waitFor(find::text("New farm")));
  // Two sheets are open now, and both can match the same keys. last() picks the farm form, which
  // was opened on top of the field form.
  tester.enterText(find::key("agri-field-name").last(), "Home farm");
  for (int i = 0; i < 3; ++i) {
    tester.tap(find::key("agri-form-next").last());
    tester.pump(std::chrono::milliseconds(16));
  }
  ASSERT_TRUE(waitFor(find::key("agri-check-page")));
  tester.tap(find::key("agri-form-save").last());
  // One sheet left means the farm form has closed, so the view looked up next can only be the
  // field form.
  ASSERT_TRUE(pumpUntil([&] { return tester.count(find::type<AgriFormSheet>()) == 1; }));
  const json farm = tester.view<AgriFormSheet>().values().at("farm");
  ASSERT_TRUE(farm.is_number_integer());
  // The farm has not reached the server and has no id from there, so the field refers to it by a
  // negative number.
  EXPECT_LT(farm.get<std::int64_t>(), 0);
}

// A refused save keeps the sheet open with the server's words; a refusal because the record moved on meanwhile
// (a 409) has the lists read again as well, a plain one leaves them.
TEST_F(AgriFormSheetTest, ARefusedSaveKeepsTheSheetOpenWithTheServersWords) {
  // One handler serves both rounds and reads the status from a shared atomic, which each round
  // sets before it saves.
  const struct {
    int status;
    int changes;  // the lists' reads asked for
  } cases[] = {{400, 0}, {409, 1}};
  serveSettings(json::object());
  auto status = std::make_shared<std::atomic<int>>(400);
  server.patch(R"(/api/verticals/agribusiness/activities/\d+/)", [status](const httplib::Request&, httplib::Response& response) {
    testsupport::answer(response, *status, {{"detail", "This work is already closed."}});
  });
  openHost();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    *status = c.status;
    // The counter is not reset between rounds, so each one compares against its own starting
    // value: a 400 must leave the difference at 0 and a 409 must make it 1.
    const int before = providers().read(agriChangesProvider);
    host().open(finishWorkForm(), {}, json{{"id", 9}, {"status", "done"}});
    ASSERT_TRUE(waitFor(find::key("agri-form-save")));
    tester.enterText(find::key("agri-field-actual_cost"), "40");
    tap("agri-form-save");
    ASSERT_TRUE(waitFor(find::text("This work is already closed.")));
    auto& sheet = tester.view<AgriFormSheet>();
    EXPECT_FALSE(sheet.saving());
    EXPECT_EQ(sheet.values().at("actual_cost"), "40");
    EXPECT_EQ(providers().read(agriChangesProvider) - before, c.changes);
    EXPECT_TRUE(tester.tappable(find::key("agri-form-save")));
    tap("agri-form-close");
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("agri-form-sheet")); }));
  }
}

TEST_F(AgriFormSheetTest, SettingsNumbersFillANewRecordOnceAndLeaveTypedAndEditedValues) {
  serveSettings({{"numbers", {{"day_rate", 350}}}});
  openHost();
  // Each field names the settings number that fills it. "rate" finds day_rate and becomes "350",
  // "bonus" names one that is not there and becomes "0", and "days" also names day_rate but keeps
  // its start value of "3".
  const AgriForm form{.title = "Pay", .resource = "labour",
                      .steps = {{.title = "One",
                                 .fields = {{.key = "rate", .label = "Rate", .kind = AgriFieldKind::number, .number = "day_rate"},
                                            {.key = "bonus", .label = "Bonus", .kind = AgriFieldKind::number, .number = "bonus_rate"},
                                            {.key = "days", .label = "Days", .kind = AgriFieldKind::integer, .number = "day_rate"}}}}};
  host().open(form, {{"days", "3"}});
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::key("agri-form-sheet")) && tester.view<AgriFormSheet>().values().at("rate") == "350"; }));
  // A reference into the open sheet, so it must not be used after the sheet is closed below.
  const AgriValues& values = tester.view<AgriFormSheet>().values();
  EXPECT_EQ(values.at("bonus"), "0");  // a number the settings lack
  EXPECT_EQ(values.at("days"), "3");   // a start value is kept
  tap("agri-field-rate");
  ASSERT_NE(tester.focusedField(), nullptr);
  EXPECT_EQ(tester.focusedField()->controller().text(), "350");
  tap("agri-form-close");
  ASSERT_TRUE(pumpUntil([&] { return host().outcome->closed; }));

  host().open(form, {}, json{{"id", 3}, {"rate", nullptr}});
  ASSERT_TRUE(waitFor(find::key("agri-form-sheet")));
  // Gives the settings time to arrive, so that a fill made by mistake would show up in the check
  // that follows.
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_EQ(tester.view<AgriFormSheet>().values().at("rate"), nullptr);  // an edit is not filled
}

}  // namespace

TEST_F(AgriFormSheetTest, APickedRecordFillsItsFieldsAndTheChoicesFollowANewAnswer) {
  serveSettings(json::object());
  json plots = json::array({{{"id", 1}, {"name", "Plot A"}, {"crop_name", "Maize"}, {"area", 2.50}},
                            {{"id", 2}, {"name", "Plot B"}, {"crop_name", "Beans"}, {"area", ""}}});
  // The server's thread reads the rows while the test adds one, so both sides take this lock.
  std::mutex plotsLock;
  server.get("/api/verticals/agribusiness/plots/", [&](const httplib::Request&, httplib::Response& response) {
    std::lock_guard lock(plotsLock);
    testsupport::answer(response, 200, {{"count", plots.size()}, {"results", plots}});
  });
  openHost();
  // The label function makes the text of each choice. Each fill pair runs from form field to row
  // key, so picking a plot copies its crop_name into "crop".
  AgriRecordSource source{.resource = "plots",
                          .label = [](const AgriRow& row) { return JsonFields(row).value("name").get<std::string>(); },
                          .fill = {{"crop", "crop_name"}, {"area", "area"}}};
  host().open({.title = "Pick a plot", .resource = "things",
               .steps = {{.title = "One",
                          .fields = {{.key = "plot", .label = "Plot", .kind = AgriFieldKind::record, .source = source},
                                     {.key = "crop", .label = "Crop", .kind = AgriFieldKind::text},
                                     {.key = "area", .label = "Area", .kind = AgriFieldKind::number}}}}},
              {{"area", "7"}});
  // The key carries the chosen value and then the number of choices: nothing chosen and 2 rows
  // here, value 2 and 3 rows in agri-field-plot-2-3 below. Waiting for it is waiting for the list
  // to be read.
  ASSERT_TRUE(waitFor(find::key("agri-field-plot--2")));
  tester.tap(find::key("agri-field-plot--2").first());
  ASSERT_TRUE(waitFor(find::text("Plot B")));
  tester.tap(find::text("Plot B"));
  const AgriValues& values = tester.view<AgriFormSheet>().values();
  ASSERT_TRUE(pumpUntil([&] { return values.at("plot") == 2; }));
  EXPECT_EQ(values.at("crop"), "Beans");
  EXPECT_EQ(values.at("area"), "7");  // a blank in the picked row leaves the field alone

  // A change notice reads the list again: the choices are made afresh from the new answer.
  {
    std::lock_guard lock(plotsLock);
    plots.push_back({{"id", 3}, {"name", "Plot C"}, {"crop_name", "Rice"}, {"area", 1.25}});
  }
  agriChanged(providers());
  ASSERT_TRUE(waitFor(find::key("agri-field-plot-2-3")));
  tester.tap(find::key("agri-field-plot-2-3").first());
  ASSERT_TRUE(waitFor(find::text("Plot C")));
  tester.tap(find::text("Plot C"));
  ASSERT_TRUE(pumpUntil([&] { return values.at("plot") == 3; }));
  EXPECT_EQ(values.at("crop"), "Rice");
  // A filled cell replaces what the field held, here the "7" from the start, and the row's number
  // 1.25 is stored as text.
  EXPECT_EQ(values.at("area"), "1.25");
}

TEST_F(AgriFormSheetTest, OnANarrowWindowTheStepBarNamesOnlyTheCurrentStep) {
  serveSettings(json::object());
  // Set before the page opens, so that the form is laid out narrow from the start.
  tester.setWindowSize({400, 800});
  openHost();
  host().open({.title = "Two steps", .resource = "things",
               .steps = {{.title = "First part", .fields = {{.key = "a", .label = "A", .kind = AgriFieldKind::text}}},
                         {.title = "Second part", .fields = {{.key = "b", .label = "B", .kind = AgriFieldKind::text}}}}});
  // The form has two steps, and the check page counts as the third.
  ASSERT_TRUE(waitFor(find::text("Step 1 of 3: First part")));
  EXPECT_FALSE(tester.exists(find::text("Second part")));
  tap("agri-form-next");
  ASSERT_TRUE(waitFor(find::text("Step 2 of 3: Second part")));
  EXPECT_FALSE(tester.exists(find::text("First part")));
}
