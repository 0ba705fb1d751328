// The herd, pond and hive workspaces on the headless tester over the loopback server: each workspace's
// tabs, a dairy herd's details with its cows going as the farm settings switch single animals off, and a
// flock made from a daily record's picker while offline, replayed before the record that names it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "providers/modules/agri_providers.hpp"
#include "screens/verticals/agribusiness/agribusiness_animal_records.hpp"
#include "screens/verticals/agribusiness/agribusiness_details.hpp"
#include "screens/verticals/agribusiness/agribusiness_form_sheet.hpp"
#include "screens/verticals/agribusiness/agribusiness_table.hpp"
#include "screens/verticals/agribusiness/agribusiness_workspace.hpp"
#include "agribusiness/agri_screen_fixture.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;

// Drives the animal screens by taps and typed text, then checks both what is shown and what
// reached the loopback server. The fixture passes these rights and five module keys to its base,
// and its helpers read the request log back as parsed bodies or as a position in arrival order.
// The first test walks the workspaces and stays on the dairy one for its later steps. The second
// is one chain: a flock saved offline gets a temporary id, the record takes that id, and the sync
// must swap it for the server's 501, which the closing edit then uses.
const std::vector<std::string> kAnimalRights{
    "view_livestockherd",  "add_livestockherd",        "change_livestockherd", "view_livestockanimal",
    "view_livestockhealthrecord", "add_livestockhealthrecord", "view_aquaculturepond", "view_fishstockingrecord",
    "view_fishpondrecord", "view_fishharvest",         "view_apiary",          "view_hive",
    "view_hiveinspection", "view_honeyharvest"};

class AgriAnimalScreensTest : public AgriRecordsScreenTest {
 protected:
  AgriAnimalScreensTest()
      : AgriRecordsScreenTest(kAnimalRights, {"agribusiness_livestock", "agribusiness_poultry", "agribusiness_dairy",
                                              "agribusiness_aquaculture", "agribusiness_beekeeping"}) {}

  // Taps the control of the sheet on top.
  void tapTop(const std::string& key) {
    // A flock sheet opened from the record's picker lies over the record sheet, and both carry
    // keys such as agri-form-next. The last match is the upper sheet's; with one sheet open it is
    // simply that sheet's control.
    tester.tap(find::key(key).last());
    tester.pump(std::chrono::milliseconds(16));
  }
  // An empty or malformed body makes json::parse throw, which fails the test, so this suits only
  // calls that carry JSON.
  std::vector<json> bodiesOf(const std::string& method, const std::string& path) {
    std::vector<json> bodies;
    for (const auto& request : sent(method, path)) bodies.push_back(json::parse(request.body));
    return bodies;
  }
  // Index in the server's requests of the first `method` to `path`; -1 when none came.
  int firstRequest(const std::string& method, const std::string& path) {
    // Copied once, so positions stay steady while the loop runs. Two results can be compared to
    // tell which request arrived first.
    const auto requests = server.requests();
    for (std::size_t i = 0; i < requests.size(); ++i) {
      if (requests[i].method == method && requests[i].path == path) return static_cast<int>(i);
    }
    return -1;
  }
};

TEST_F(AgriAnimalScreensTest, EachWorkspaceShowsItsTabsAndCowsGoWithTheSingleAnimalsStep) {
  // Dairy comes last so that the loop leaves the test on its workspace, where the herd is looked
  // for next.
  const std::vector<std::pair<std::string, std::vector<std::string>>> workspaces{
      {"livestock", {"Herds", "Animals", "Daily records", "Health", "Analysis"}},
      {"poultry", {"Flocks", "Eggs and daily", "Health", "Analysis"}},
      {"aquaculture", {"Ponds", "Stocking", "Feed and checks", "Harvests", "Analysis"}},
      {"beekeeping", {"Apiaries", "Hives", "Checks", "Honey", "Analysis"}},
      {"dairy", {"Herds", "Cows", "Milk and daily", "Health", "Analysis"}},
  };
  serveRows("livestock-herds", json::array({{{"id", 8}, {"name", "Top kraal"}, {"quantity", 24}, {"status", "quarantine"}}}));
  open("/verticals/agribusiness/livestock");
  for (const auto& [key, tabs] : workspaces) {
    appRouter->go("/verticals/agribusiness/" + key);
    // tabs = tabs copies the structured binding into the lambda, since C++17 does not let a
    // binding be captured by name. The titles must match in order as well as in content.
    EXPECT_TRUE(pumpUntil([&, tabs = tabs] { return workspaceTabs() == tabs; })) << key << ": " << shownTexts();
  }
  // The dairy herd's status reads as the server's word; its page lists its cows.
  ASSERT_TRUE(waitFor(find::text("Top kraal")));
  // Looked for inside the pill, so the same word elsewhere on the screen would not satisfy the
  // check.
  EXPECT_TRUE(tester.exists(find::text("Quarantine").inside(find::type<AgriStatusPill>())));
  tester.tap(find::text("Top kraal"));
  ASSERT_TRUE(waitFor(find::key("agri-details-page")));
  auto detailsTabs = [&] { return tester.view<AgriDetailsPage>().tabTitles(); };
  ASSERT_TRUE(pumpUntil([&] { return detailsTabs() == std::vector<std::string>{"Details", "Analysis", "Milk and daily", "Health", "Cows"}; }));

  // The setting is put in place before agriChanged announces a change, so a reload finds the new
  // value. The open details page must then lose Cows without being opened again.
  setSettings({{"steps", {{"individual_animals", false}}}});
  agriChanged(providers());
  EXPECT_TRUE(pumpUntil([&] { return detailsTabs() == std::vector<std::string>{"Details", "Analysis", "Milk and daily", "Health"}; }));
  tester.tap(find::key("agri-details-back"));
  ASSERT_TRUE(pumpUntil([&] { return workspaceTabs() == std::vector<std::string>{"Herds", "Milk and daily", "Health", "Analysis"}; }))
      << shownTexts();
  // The strip keeps its three steps, and the milk step still opens the milk tab.
  ASSERT_TRUE(waitFor(find::key("agri-step-3")));
  // Step and tab numbers differ. Counting from 0, Milk and daily was tab 2 while Cows was shown
  // and is tab 1 now, so a step tied to the fixed index 2 would open Health instead.
  tester.tap(find::key("agri-step-2"));
  EXPECT_TRUE(pumpUntil([&] { return tester.view<AgriWorkspaceView>().selectedTab() == 1; }));
}

TEST_F(AgriAnimalScreensTest, AFlockMadeOfflineFromTheDailyRecordsPickerReachesTheServerBeforeTheRecordThatNamesIt) {
  // Echoes the posted flock with the id 501, the number that has to replace the temporary one in
  // the record.
  server.post("/api/verticals/agribusiness/livestock-herds/", [](const httplib::Request& request, httplib::Response& response) {
    json saved = json::parse(request.body);
    saved["id"] = 501;
    testsupport::answer(response, 201, saved);
  });
  server.post("/api/verticals/agribusiness/livestock-health-records/", [](const httplib::Request& request, httplib::Response& response) {
    json saved = json::parse(request.body);
    saved["id"] = 900;
    testsupport::answer(response, 201, saved);
  });
  server.patch("/api/verticals/agribusiness/livestock-herds/501/", [](const httplib::Request& request, httplib::Response& response) {
    json saved = json::parse(request.body);
    saved["id"] = 501;
    testsupport::answer(response, 200, saved);
  });
  openHost();
  host().open(dailyRecordForm("poultry"));
  ASSERT_TRUE(waitFor(find::key("agri-add-herd")));
  EXPECT_TRUE(tester.exists(find::text("Which flock? *")));
  // The form opens while online; the connection goes before the flock is saved, so both saves
  // below have to wait for the sync.
  ASSERT_TRUE(goOfflineOnceSettled());

  tapTop("agri-add-herd");
  ASSERT_TRUE(waitFor(find::text("New flock")));
  EXPECT_FALSE(tester.exists(find::text("What animals? *")));
  tester.enterText(find::key("agri-field-name").last(), "Layers house 1");
  tester.enterText(find::key("agri-field-quantity").last(), "1200");
  // Two taps, as the flock form has two steps before its check page.
  tapTop("agri-form-next");
  tapTop("agri-form-next");
  ASSERT_TRUE(waitFor(find::key("agri-check-page")));
  tapTop("agri-form-save");
  // One sheet left means the flock sheet has closed. Only then does view<AgriFormSheet>() below
  // mean the record's sheet.
  ASSERT_TRUE(pumpUntil([&] { return tester.count(find::type<AgriFormSheet>()) == 1; }));
  const json flock = tester.view<AgriFormSheet>().values().at("herd");
  ASSERT_TRUE(flock.is_number_integer());
  // A negative id stands for a flock the server has not numbered yet, so it cannot be mistaken for
  // a server id such as 501.
  EXPECT_LT(flock.get<std::int64_t>(), 0);

  // The record opens on eggs: "Counted in" is not asked.
  tapTop("agri-form-next");
  ASSERT_TRUE(waitFor(find::key("agri-field-quantity")));
  EXPECT_FALSE(tester.exists(find::text("Counted in")));
  tester.enterText(find::key("agri-field-quantity"), "30");
  tapTop("agri-form-next");
  ASSERT_TRUE(waitFor(find::key("agri-check-page")));
  tapTop("agri-form-save");
  ASSERT_TRUE(pumpUntil([&] { return host().outcome->closed; }));
  ASSERT_TRUE(host().outcome->result);
  EXPECT_EQ((*host().outcome->result)["_pending"], true);
  // -1 shows that the flock is still held on this side although both sheets have closed.
  EXPECT_EQ(firstRequest("POST", "/api/verticals/agribusiness/livestock-herds/"), -1);

  goOnline();
  tester.loop().await(SyncService::instance().syncPendingActions());
  ASSERT_TRUE(pumpUntil([&] { return firstRequest("POST", "/api/verticals/agribusiness/livestock-health-records/") >= 0; }));
  // A flock that was never sent would give -1 and pass this comparison too; the single body
  // required below proves that it was sent.
  EXPECT_LT(firstRequest("POST", "/api/verticals/agribusiness/livestock-herds/"),
            firstRequest("POST", "/api/verticals/agribusiness/livestock-health-records/"));
  const auto herds = bodiesOf("POST", "/api/verticals/agribusiness/livestock-herds/");
  ASSERT_EQ(herds.size(), 1u);
  // Only the name and quantity were typed. The form itself adds the active status and, for
  // poultry, the species it did not ask for.
  EXPECT_EQ(herds[0],
            (json{{"name", "Layers house 1"}, {"quantity", 1200}, {"status", "active"}, {"species", "poultry"}}));
  const auto records = bodiesOf("POST", "/api/verticals/agribusiness/livestock-health-records/");
  ASSERT_EQ(records.size(), 1u);
  // The negative id has become 501. The typed 30 goes as the decimal text "30.0", whereas the
  // flock's 1200 stays a whole number.
  EXPECT_EQ(records[0], (json{{"herd", 501},
                                                 {"record_type", "production"},
                                                 {"record_date", agriToday()},
                                                 {"description", "Eggs"},
                                                 {"quantity", "30.0"},
                                                 {"unit", "eggs"}}));

  // An edit of the flock says nothing of its species.
  host().open(herdForm("poultry"), {},
              json{{"id", 501}, {"name", "Layers house 1"}, {"quantity", 1200}, {"species", "poultry"}, {"status", "active"}});
  ASSERT_TRUE(waitFor(find::text("Edit flock")));
  tester.enterText(find::key("agri-field-quantity"), "1190");
  tapTop("agri-form-next");
  tapTop("agri-form-next");
  ASSERT_TRUE(waitFor(find::key("agri-check-page")));
  tapTop("agri-form-save");
  ASSERT_TRUE(pumpUntil([&] { return host().outcome->closed; }));
  const auto edits = bodiesOf("PATCH", "/api/verticals/agribusiness/livestock-herds/501/");
  ASSERT_EQ(edits.size(), 1u);
  const json& edit = edits[0];
  EXPECT_EQ(edit.at("quantity"), 1190);
  // The row did hold a species, so its absence here shows that the form leaves it out of an edit.
  EXPECT_FALSE(edit.contains("species"));
}

}  // namespace
