// Farm plans, labour and mushroom batches on the headless tester over the loopback server: the planning
// workspace's tabs and a job added from a plan's "Jobs" tab, whose item picker lists that plan's items;
// the state actions sending once however often they are pressed; "Mark as paid" pressed offline showing its
// waiting words at once and reaching the server once; and a mushroom batch's page with its tabs.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/services/api_read_cache.hpp"
#include "providers/modules/agri_providers.hpp"
#include "screens/verticals/agribusiness/agribusiness_details.hpp"
#include "screens/verticals/agribusiness/agribusiness_form_sheet.hpp"
#include "screens/verticals/agribusiness/agribusiness_input_records.hpp"
#include "screens/verticals/agribusiness/agribusiness_plan_records.hpp"
#include "screens/verticals/agribusiness/agribusiness_table.hpp"
#include "agribusiness/agri_screen_fixture.hpp"

namespace {

using json = nlohmann::json;
using Labels = std::vector<std::string>;
namespace find = ui::testing::find;

// Tests here serve rows on the loopback server, open a workspace or an action host, drive it
// through the tester, and then read back with sent() what the server received. These rights and
// the two submodules given in the constructor go to the base fixture for every test. The tab lists
// below are compared whole and in order, so a change to this list has to be checked against them.
const std::vector<std::string> kPlanRights{
    "view_farmplan",  "add_farmplan",      "change_farmplan",  "view_planitem",        "change_planitem",
    "view_planinput", "add_planjob",       "view_planjob",     "change_planjob",       "view_labourlog",
    "change_labourlog", "view_mushroombatch", "view_mushroomroom", "view_farmactivity", "view_inputapplication",
    "view_mushroomharvest", "view_mushroomloss"};

class AgriPlansScreenTest : public AgriRecordsScreenTest {
 protected:
  AgriPlansScreenTest() : AgriRecordsScreenTest(kPlanRights, {"agribusiness_crops", "agribusiness_mushrooms"}) {
    // One work type is enough: the jobs test waits for "weeding" to become the chosen
    // activity_type and expects it in the body sent.
    setSettings({{"lists", {{"work_types", json::array({{{"value", "weeding"}, {"label", "Weeding"}}})}}}});
    // Writes answer with what they were sent, under an id.
    auto saved = [](const httplib::Request& request, httplib::Response& response) {
      // An action may post no body, and json::parse throws on empty text, so that case is read as
      // an empty object.
      json record = request.body.empty() ? json::object() : json::parse(request.body);
      // Each write is answered with id 90, even a PATCH of plan 7, so the tests judge the requests
      // and not the ids that come back.
      record["id"] = 90;
      testsupport::answer(response, 201, record);
    };
    // The one pattern takes in both new records (plan-jobs/) and actions on a record
    // (labour-logs/5/mark_paid/).
    server.post(R"(/api/verticals/agribusiness/.+)", saved);
    server.patch(R"(/api/verticals/agribusiness/.+)", saved);
  }

  // Looks the sheet up afresh on each call; the tests first wait until exactly one is open.
  AgriFormSheet& sheet() { return tester.view<AgriFormSheet>(); }
  // Pumps a single 16 ms frame after the tap. Anything that depends on an answer from the server
  // still needs waitFor or pumpUntil.
  void tap(const ui::testing::Finder& finder) {
    tester.tap(finder);
    tester.pump(std::chrono::milliseconds(16));
  }
  // Gives no titles while no details page is open, so it can be polled from the moment a row is
  // tapped.
  Labels detailsTabs() {
    if (!tester.exists(find::type<AgriDetailsPage>())) return {};
    return tester.view<AgriDetailsPage>().tabTitles();
  }
  // Starts the save directly and waits for the sheet to leave the screen; if it stays, the failure
  // prints the words shown. An ASSERT in a helper ends only the helper, so callers go on and check
  // the number of requests themselves.
  void saveSheet() {
    ui::spawnFor(sheet(), sheet()._save(), "save");
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("agri-form-sheet")); })) << shownTexts();
  }
  // Returns a copy because callers pass temporaries such as plansList({}), and a reference into
  // one would dangle once the case table is built.
  static AgriAction actionOf(const AgriList& list, const std::string& label) {
    for (const auto& action : list.actions) {
      if (action.label == label) return action;
    }
    throw std::runtime_error("no action " + label);
  }
};

TEST_F(AgriPlansScreenTest, APlansJobsTabAddsAJobForThatPlansItems) {
  serveRows("farm-plans", json::array({{{"id", 7}, {"name", "Rainy season"}, {"status", "active"}, {"status_display", "Under way"}}}));
  serveRows("plan-items", json::array({{{"id", 31}, {"plan", 7}, {"commodity_name", "Maize"}, {"plan_name", "Rainy season"},
                                        {"status", "planned"}}}));
  open("/verticals/agribusiness/planning");
  ASSERT_TRUE(pumpUntil([&] {
    return workspaceTabs() == Labels{"Plans", "What is planned", "Inputs needed", "What to buy", "Jobs"};
  })) << shownTexts();
  // The tabs and the rows are waited for separately, as the tabs can be there before the row is.
  ASSERT_TRUE(waitFor(find::text("Rainy season")));
  tap(find::text("Rainy season"));
  ASSERT_TRUE(pumpUntil([&] { return detailsTabs() == Labels{"Details", "Analysis", "What is planned", "What to buy", "Jobs"}; }))
      << shownTexts();

  // The workspace behind has a "Jobs" tab too, so the search is held to the tabs of the details
  // page. The add button is held to that page for the same reason.
  tap(find::text("Jobs").inside(find::key("agri-details-tabs")));
  ASSERT_TRUE(waitFor(find::key("agri-empty-add").inside(find::key("agri-details-page")))) << shownTexts();
  tap(find::key("agri-empty-add").inside(find::key("agri-details-page")));
  ASSERT_TRUE(waitFor(find::text("A job to plan")));
  ASSERT_TRUE(pumpUntil([&] { return tester.count(find::type<AgriFormSheet>()) == 1; }));
  // The item picker asks for the items of this plan only.
  ASSERT_TRUE(pumpUntil([&] {
    // Other requests for plan items may have been made by the workspace, so one that carries both
    // the plan and the picker's page size is looked for.
    for (const auto& request : sent("GET", "/api/verticals/agribusiness/plan-items/")) {
      if (request.param("plan") == "7" && request.param("page_size") == "1000") return true;
    }
    return false;
  }));
  // The first kind of work is chosen once the farm settings are in.
  ASSERT_TRUE(pumpUntil([&] { return sheet().values().at("activity_type") == "weeding"; })) << shownTexts();
  // Puts the id straight into the form's values; choosing from the picker's list is not part of
  // this test.
  sheet()._set("item", 31);
  sheet()._set("title", "First weeding");
  saveSheet();
  const auto jobs = sent("POST", "/api/verticals/agribusiness/plan-jobs/");
  ASSERT_EQ(jobs.size(), 1u);
  // Only item and title were set by hand. item__plan comes from the tab the form was opened from,
  // activity_type from the settings, and planned_date starts at today.
  EXPECT_EQ(json::parse(jobs[0].body), (json{{"item__plan", 7},
                                             {"item", 31},
                                             {"activity_type", "weeding"},
                                             {"title", "First weeding"},
                                             {"planned_date", agriToday()}}));
}

TEST_F(AgriPlansScreenTest, StateActionsSendOnceHoweverOftenTheyArePressed) {
  openHost();
  // The actions are taken from the list descriptions and pressed on hand-made rows, so no table
  // has to be drawn.
  const AgriList items = planItemsList({});
  struct Case {
    AgriAction action;
    json row;
    std::string method;
    std::string path;
  };
  // Both start labels post to the same start/ path, one for a planned item and one for a started
  // item, so they use ids 31 and 32 to keep their requests apart. "Finished" differs by record: an
  // item posts to finish/, a plan is patched.
  const std::vector<Case> cases{
      {actionOf(items, "Start the work"), {{"id", 31}, {"status", "planned"}}, "POST",
       "/api/verticals/agribusiness/plan-items/31/start/"},
      {actionOf(items, "Send new jobs to Field work"), {{"id", 32}, {"status", "started"}}, "POST",
       "/api/verticals/agribusiness/plan-items/32/start/"},
      {actionOf(items, "Finished"), {{"id", 33}, {"status", "started"}}, "POST",
       "/api/verticals/agribusiness/plan-items/33/finish/"},
      {actionOf(plansList({}), "Finished"), {{"id", 7}, {"status", "active"}}, "PATCH",
       "/api/verticals/agribusiness/farm-plans/7/"},
      {actionOf(planJobsList(), "Done"), {{"id", 90}, {"is_done", false}}, "POST",
       "/api/verticals/agribusiness/plan-jobs/90/done/"},
      {actionOf(labourList(), "Mark as paid"), {{"id", 5}, {"payment_status", "unpaid"}}, "POST",
       "/api/verticals/agribusiness/labour-logs/5/mark_paid/"},
  };
  for (const auto& c : cases) {
    // The counter keeps rising through the cases, so each one measures from its own starting
    // value.
    const std::int64_t before = providers().read(agriChangesProvider);
    host().press(c.action, c.row);
    host().press(c.action, c.row);  // while the first one runs
    ASSERT_TRUE(pumpUntil([&] { return providers().read(agriChangesProvider) == before + 1; })) << c.path;
    // Gives a second request time to arrive. Counting as soon as the first change is seen could
    // miss it.
    pumpFor(std::chrono::milliseconds(100));
    const auto requests = sent(c.method, c.path);
    ASSERT_EQ(requests.size(), 1u) << c.path;
    // Closing a plan sends the new status as a field; for the other actions the path says
    // everything and the body is an empty object.
    const json expected = c.method == "PATCH" ? json{{"status", "closed"}} : json::object();
    EXPECT_EQ(json::parse(requests[0].body), expected) << c.path;
  }

  // A job planned from an item's row carries the item and its plan.
  host().press(actionOf(items, "A job to plan"), {{"id", 31}, {"plan", 7}, {"status", "started"}});
  ASSERT_TRUE(waitFor(find::text("A job to plan")));
  ASSERT_TRUE(pumpUntil([&] { return tester.count(find::type<AgriFormSheet>()) == 1; }));
  EXPECT_EQ(sheet().values().at("item"), 31);
  sheet()._set("title", "Vaccinate the flock");
  saveSheet();
  const auto jobs = sent("POST", "/api/verticals/agribusiness/plan-jobs/");
  ASSERT_EQ(jobs.size(), 1u);
  const json job = json::parse(jobs[0].body);
  EXPECT_EQ(job["item"], 31);
  EXPECT_EQ(job["plan"], 7);
  // From an item's row the plan travels as "plan", while from a plan's "Jobs" tab it travels as
  // "item__plan". A body should not hold both.
  EXPECT_FALSE(job.contains("item__plan"));
}

TEST_F(AgriPlansScreenTest, MarkAsPaidOfflineShowsItsWaitingWordsAtOnceAndReachesTheServerOnce) {
  serveRows("labour-logs", json::array({{{"id", 5},
                                         {"worker_group_name", "Zavuna and team"},
                                         {"work_date", "2026-03-05"},
                                         {"total_wage", "9000.00"},
                                         {"payment_status", "unpaid"},
                                         {"payment_status_display", "To pay"}}}));
  open("/verticals/agribusiness/labour");
  ASSERT_TRUE(pumpUntil([&] { return workspaceTabs() == Labels{"Work done", "Analysis"}; })) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("To pay").inside(find::type<AgriStatusPill>())));
  // The rows just read have to be in the cache before the connection goes, since the offline page
  // is built without the server.
  tester.loop().await(ApiReadCache::instance().whenSaved());
  ASSERT_TRUE(goOfflineOnceSettled());

  tap(find::key("agri-row-menu"));
  ASSERT_TRUE(waitFor(find::text("Mark as paid")));
  tap(find::text("Mark as paid"));
  // The server cannot be reached at this point, so these words can only come from the change
  // waiting on the device.
  ASSERT_TRUE(waitFor(find::text("Paid (waiting to sync)").inside(find::type<AgriStatusPill>()))) << shownTexts();
  // Paid now: the action is no longer offered.
  tap(find::key("agri-row-menu"));
  // Lets the menu open first; otherwise the missing action would prove nothing.
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_FALSE(tester.exists(find::text("Mark as paid")));
  tester.sendKey(ui::keys::escape);
  // Nothing was sent while offline, so the request counted below must come from the sync.
  EXPECT_TRUE(sent("POST", "/api/verticals/agribusiness/labour-logs/5/mark_paid/").empty());

  goOnline();
  tester.loop().await(SyncService::instance().syncPendingActions());
  // The second run should find nothing left to send. An action still queued after the first would
  // show up as a second mark_paid.
  tester.loop().await(SyncService::instance().syncPendingActions());
  const auto marks = sent("POST", "/api/verticals/agribusiness/labour-logs/5/mark_paid/");
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(json::parse(marks[0].body), json::object());
}

TEST_F(AgriPlansScreenTest, AMushroomBatchsPageShowsWhatWasDoneOnIt) {
  serveRows("mushroom-batches", json::array({{{"id", 12},
                                              {"batch_code", "B-007"},
                                              {"species", "Oyster"},
                                              {"status", "fruiting"},
                                              {"figures", {{"picked_kg", 12.5}}},
                                              {"money", {{"profit", "1500.00"}}}}}));
  open("/verticals/agribusiness/mushrooms");
  ASSERT_TRUE(pumpUntil([&] { return workspaceTabs() == Labels{"Batches", "Rooms", "Work", "Picked", "Losses", "Analysis"}; }))
      << shownTexts();
  ASSERT_TRUE(waitFor(find::text("B-007 Oyster")));
  // The figure is nested in the row, under figures.picked_kg, and is shown with its unit.
  EXPECT_TRUE(tester.exists(find::text("12.5 kg")));
  tap(find::text("B-007 Oyster"));
  ASSERT_TRUE(pumpUntil([&] {
    return detailsTabs() == Labels{"Details", "Analysis", "Work", "Work done", "Used on farm", "Picked", "Losses"};
  })) << shownTexts();
  // "Picked" names a workspace tab as well, so the tap is held to the tabs of the batch's page.
  tap(find::text("Picked").inside(find::key("agri-details-tabs")));
  EXPECT_TRUE(pumpUntil([&] {
    for (const auto& request : sent("GET", "/api/verticals/agribusiness/mushroom-harvests/")) {
      // The batch's id narrows the harvests; a request without it, such as one from the
      // workspace's own tab, does not count.
      if (request.param("batch") == "12") return true;
    }
    return false;
  }));
}

}  // namespace
