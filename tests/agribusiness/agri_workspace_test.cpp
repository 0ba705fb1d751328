// The farm workspaces on the headless tester over the loopback server: the crops workspace with its tabs,
// process strip, pages and search; a planting's row menu, its details page and its removal; the record
// table's paging, layout by width, add controls by rights and waiting marks; tabs kept by title when
// settings steps go off; and which record kinds open their details as a dialog.

#include <gtest/gtest.h>

#include <mutex>

#include <nlohmann/json.hpp>

#include "app/routes/pos_routes.hpp"
#include "core/components/table_card.hpp"
#include "core/components/standard_page.hpp"
#include "data/repositories/modules/agri_repository.hpp"
#include "providers/modules/agri_providers.hpp"
#include "screens/verticals/agribusiness/agribusiness_details.hpp"
#include "screens/verticals/agribusiness/agribusiness_modules.hpp"
#include "screens/verticals/agribusiness/agribusiness_table.hpp"
#include "screens/verticals/agribusiness/agribusiness_workspace.hpp"
#include "support/loopback_screen_test.hpp"
#include "ui/data_table.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;

// Requests for one record add its id after the last slash, so an exact match on this path in
// sent() finds list requests only.
constexpr const char* kCropCycles = "/api/verticals/agribusiness/crop-cycles/";

// Records the server holds for one resource, answered page by page with "search" matching "crop_name".
class ServedRecords {
 public:
  // set(), update() and page() take the same mutex, so a page is cut from the rows before a swap
  // or after it, never from a mixture.
  void set(std::vector<json> rows) {
    std::lock_guard lock(mutex_);
    rows_ = std::move(rows);
  }
  // Merges the given keys into the matching row and leaves its others: {"status": "active"} on
  // planting 7 keeps its crop name. An id that is not held changes nothing.
  void update(std::int64_t id, const json& changes) {
    std::lock_guard lock(mutex_);
    for (auto& row : rows_) {
      if (row["id"] == id) row.update(changes);
    }
  }
  // Only "page", "page_size" and "search" are read. A "status" filter has no effect on the answer,
  // so filter tests must look at the request that was sent, not at the rows that come back.
  json page(const httplib::Request& request) const {
    std::lock_guard lock(mutex_);
    const int page = request.has_param("page") ? std::stoi(request.get_param_value("page")) : 1;
    const int size = request.has_param("page_size") ? std::stoi(request.get_param_value("page_size")) : 20;
    const std::string search = request.has_param("search") ? request.get_param_value("search") : "";
    std::vector<json> matching;
    for (const auto& row : rows_) {
      // The match is a case-sensitive substring, and a row without a crop name counts as an empty
      // one, which only an empty search finds.
      if (search.empty() || row.value("crop_name", "").find(search) != std::string::npos) matching.push_back(row);
    }
    json results = json::array();
    // Pages count from 1. Page 3 at size 20 over 45 rows starts at index 40 and stops at 45,
    // giving five rows; a page beyond the end gives an empty list.
    for (std::size_t i = std::size_t((page - 1) * size); i < matching.size() && i < std::size_t(page * size); ++i) {
      results.push_back(matching[i]);
    }
    // The count is taken over all matching rows, not over this page, because the pager works out
    // its number of pages from it.
    return {{"count", matching.size()}, {"results", results}};
  }

 private:
  // Mutable because page() is const and still has to lock.
  mutable std::mutex mutex_;
  std::vector<json> rows_;
};

// Ids run from 1 to count and the name ends with the id, so a text such as "Maize 45" tells which
// page is on screen. The rows carry no "cost", which leaves a money column without a value.
std::vector<json> plantings(int count, const std::string& crop = "Maize") {
  std::vector<json> rows;
  for (int i = 1; i <= count; ++i) {
    rows.push_back({{"id", i}, {"crop_name", crop + " " + std::to_string(i)}, {"field_name", "North"}, {"status", "planned"}});
  }
  return rows;
}

// The default width lies above the 760 at which the table changes from cards to the data table.
struct AgriTableHostProps {
  AgriList list;
  double width = 1000;
};

// Holds the table in a box of fixed height whose width can change while the same table stays
// mounted, so a test can cross the layout limit without opening a new route.
class AgriTableHost final : public ui::StatefulViewOf<AgriTableHostProps> {
 public:
  ui::Node build(ui::BuildContext&) override {
    return ui::Align{.alignment = ui::alignment::topLeft,
                     .child = ui::SizedBox{.width = width_.value_or(props().width), .height = 800.0,
                                           .child = ui::view<AgriTable>(AgriTableProps{.list = props().list})}};
  }
  // From the first call on, the stored width wins over the one in the props.
  void setWidth(double width) {
    setState([&] { width_ = width; });
  }

 private:
  std::optional<double> width_;
};

// Full rights over plantings but only the view right for field work and harvests. The three view
// rights bring the three tabs, and the lack of "add_harvestrecord" keeps "Record harvest" out of
// the row menu.
const std::vector<std::string> kCropRights{"view_cropcycle",   "add_cropcycle",      "change_cropcycle", "delete_cropcycle",
                                           "view_farmactivity", "view_harvestrecord"};

// Serves the module list, the settings and the planting list before a test opens its screen.
// Fixtures derived from it differ only in the rights they pass; tests add handlers for single
// records themselves.
class AgriWorkspaceTest : public LoopbackScreenTest {
 protected:
  explicit AgriWorkspaceTest(std::vector<std::string> rights = kCropRights) : LoopbackScreenTest(rights) {
    tester.setWindowSize({1280, 900});
    json modules = json::array({{{"key", "agribusiness_crops"}, {"is_enabled", true}}, {{"key", "purchases"}, {"is_enabled", true}}});
    // The module list is captured by value because the handler is called long after this
    // constructor has returned.
    auto listed = [modules](const httplib::Request&, httplib::Response& response) { testsupport::answer(response, 200, modules); };
    server.get("/api/tenant-config/business-modules/active/", listed);
    server.get("/api/tenant-config/business-modules/", listed);
    // The settings are read anew for each request, so a change made by setSettings() shows at the
    // next fetch.
    server.get("/api/verticals/agribusiness/settings/", [this](const httplib::Request&, httplib::Response& response) {
      std::lock_guard lock(settingsMutex_);
      testsupport::answer(response, 200, settings_);
    });
    // The handler shares ownership of the records. They are created by their member initializer,
    // which runs before this constructor's body, so the captured pointer is already set.
    server.get(kCropCycles, [records = records](const httplib::Request& request, httplib::Response& response) {
      testsupport::answer(response, 200, records->page(request));
    });
  }
  // Runs while settings_ and its mutex still exist. They are destroyed after this body and before
  // the base destructor, and the settings handler reaches them through "this".
  ~AgriWorkspaceTest() override { endScreen(); }

  // Changes only what the server will answer, and replaces the whole object. An open screen learns
  // of it when the test then calls agriChanged().
  void setSettings(json settings) {
    std::lock_guard lock(settingsMutex_);
    settings_ = std::move(settings);
  }
  void open(const std::string& location) {
    PosRouteBuilders builders;
    // Given as a function so that appRouter is dereferenced when the function is called, not while
    // the builders are being filled in.
    builders.router = [this]() -> ui::AppRouter& { return *appRouter; };
    startRouter(PosRoutes::routes(std::move(builders)), location);
  }
  // A table of `list` alone, `width` wide (the host's `width` may change later).
  void openTable(AgriList list, double width = 1000) {
    using Route = router::Route<ui::Node>;
    startRouter({Route{.path = "/table",
                       .builder = [list, width](const router::RouteState&) {
                         // The list and the width are captured by value, since the builder can run
                         // after openTable() has returned.
                         return ui::view<AgriTableHost>(AgriTableHostProps{.list = list, .width = width});
                       }}},
                "/table");
  }
  // Compares the path without its query, which is read through param(), and keeps the order of the
  // recorded requests, so back() is the latest match.
  std::vector<testsupport::RecordedRequest> sent(const std::string& method, const std::string& path) {
    std::vector<testsupport::RecordedRequest> found;
    for (const auto& request : server.requests()) {
      if (request.method == method && request.path == path) found.push_back(request);
    }
    return found;
  }
  // Moves on by one 16 ms frame after the tap, enough for a change made at once. What depends on
  // an answer from the server still needs waitFor() or pumpUntil().
  void tap(const ui::testing::Finder& finder) {
    tester.tap(finder);
    tester.pump(std::chrono::milliseconds(16));
  }
  bool pageShown() { return tester.exists(find::key("agri-cards")) || tester.exists(find::key("agri-data-table")); }

  std::shared_ptr<ServedRecords> records = std::make_shared<ServedRecords>();

 private:
  std::mutex settingsMutex_;
  // An empty object switches no step off, so a test that leaves the settings alone sees each tab
  // its rights allow.
  json settings_ = json::object();
};

TEST_F(AgriWorkspaceTest, TheCropsWorkspaceShowsItsTabsAndPagesFortyFiveRowsInThreeAndSearchesAfterAPause) {
  // At 20 rows a page, 45 records make pages of 20, 20 and 5.
  records->set(plantings(45));
  open("/verticals/agribusiness/crops");
  ASSERT_TRUE(waitFor(find::text("Maize 1")));
  for (const char* title : {"Plantings", "Field work", "Harvests"}) EXPECT_TRUE(tester.exists(find::text(title))) << title;
  for (const char* step : {"agri-step-1", "agri-step-2", "agri-step-3"}) EXPECT_TRUE(tester.exists(find::key(step))) << step;
  // The purchases module is on, but the crops workspace links to none of it; the data table from 760.
  EXPECT_TRUE(tester.exists(find::key("agri-data-table")));
  EXPECT_TRUE(tester.exists(find::key("agri-add")));
  EXPECT_FALSE(tester.exists(find::key("agri-add-fab")));

  // Reads the values the pager was built with instead of the text it draws.
  const auto& pager = tester.one(find::key("agri-pager")).node().as<TablePaginationBar>();
  EXPECT_EQ(pager.pageCount, 3);
  EXPECT_EQ(pager.totalCount, 45);
  EXPECT_EQ(pager.itemWord, "plantings");
  auto& table = tester.view<AgriTable>();
  // Jumps straight to the last page, which holds records 41 to 45.
  table._setPage(3);
  ASSERT_TRUE(waitFor(find::text("Maize 45")));
  EXPECT_EQ(tester.one(find::key("agri-data-table")).node().as<ui::DataTable>().rowCount, 5);
  const auto pages = sent("GET", kCropCycles);
  EXPECT_EQ(pages.back().param("page"), "3");
  EXPECT_EQ(pages.back().param("page_size"), "20");

  // The rows are swapped without agriChanged(), so the beans can reach the screen only through the
  // request that the search sends.
  records->set(plantings(3, "Beans"));
  // The second entry follows with no time in between, so it has to replace the first, and the
  // spaces around the word must not reach the server.
  tester.enterText(find::key("agri-search"), "  Bea");
  tester.enterText(find::key("agri-search"), "  Beans ");
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(table.search(), "");  // still within the pause
  ASSERT_TRUE(waitFor(find::text("Beans 2")));
  // The table stood on page 3, which a search with three matches does not have, so a new search
  // has to start from page 1.
  EXPECT_EQ(table.page(), 1);
  // Each search is noted with its page. The single entry "Beans@1" proves that "Bea" was never
  // sent, that the text was trimmed, and that page 3 was not asked for with the new word.
  std::vector<std::string> searches;
  for (const auto& request : sent("GET", kCropCycles)) {
    if (request.param("search")) searches.push_back(*request.param("search") + "@" + request.param("page").value_or(""));
  }
  EXPECT_EQ(searches, (std::vector<std::string>{"Beans@1"}));
  EXPECT_FALSE(tester.exists(find::key("agri-pager")));
}

TEST_F(AgriWorkspaceTest, PlantedTodayRecordsThePatchAndRemoveAsksFirst) {
  records->set({{{"id", 7}, {"crop_name", "Maize"}, {"status", "planned"}}});
  // The body is merged into the served row, so the list shows the new status when it is read again
  // after the action.
  server.patch(R"(/api/verticals/agribusiness/crop-cycles/7/)", [records = records](const httplib::Request& request, httplib::Response& response) {
    records->update(7, json::parse(request.body));
    testsupport::answer(response, 200, {{"id", 7}, {"status", "active"}});
  });
  server.del(R"(/api/verticals/agribusiness/crop-cycles/7/)", [records = records](const httplib::Request&, httplib::Response& response) {
    // Emptying the rows is what later brings up the text for a list without plantings.
    records->set({});
    response.status = 204;
  });
  open("/verticals/agribusiness/crops");
  ASSERT_TRUE(waitFor(find::text("Maize")));

  tap(find::key("agri-row-menu"));
  ASSERT_TRUE(waitFor(find::text("Planted today")));
  // The list's own actions, then "Edit", then "Remove".
  EXPECT_LT(tester.rectOf(find::text("Planted today")).y, tester.rectOf(find::text("Edit")).y);
  EXPECT_LT(tester.rectOf(find::text("Edit")).y, tester.rectOf(find::text("Remove")).y);
  // One match and no more: a second "Finished" would be the menu action, which a planned planting
  // must not offer.
  EXPECT_EQ(tester.count(find::text("Finished")), 1u);  // the filter chip: the action is for a growing planting
  EXPECT_FALSE(tester.exists(find::text("Record harvest")));  // needs "add_harvestrecord"
  tap(find::text("Planted today"));
  // Looks inside a status pill only, because the same word in another place, such as a chip, would
  // end the wait too early.
  ASSERT_TRUE(waitFor(find::text("Growing").inside(find::type<AgriStatusPill>())));
  const auto patches = sent("PATCH", "/api/verticals/agribusiness/crop-cycles/7/");
  // Stops the test here if nothing was sent, since the next line reads the first element.
  ASSERT_EQ(patches.size(), 1u);
  // Compares the whole body, so an extra key would fail the test; the order of the keys does not
  // matter.
  EXPECT_EQ(json::parse(patches[0].body), (json{{"status", "active"}, {"planting_date", agriToday()}}));

  // "Remove" asks; "Keep it" sends nothing. A second press while the question is open asks nothing more.
  auto& menu = tester.view<AgriRowMenu>();
  // Builds the choices from a row written out here, so they can be run without opening the menu.
  auto choices = _rowChoices(menu, providers(), plantingsList(), {{"id", 7}, {"crop_name", "Maize"}, {"status", "active"}});
  // The next lines run the last choice, so it must be certain that this is "Remove" and not some
  // other action.
  ASSERT_EQ(choices.back().label, "Remove");
  // Started without waiting for the end, because the question is answered only by the tap further
  // down.
  async::spawn(choices.back().run(), "remove");
  async::spawn(choices.back().run(), "remove again");
  ASSERT_TRUE(waitFor(find::text("Remove Maize?")));
  // A second open question would bring a second "Keep it" button.
  EXPECT_EQ(tester.count(find::text("Keep it")), 1u);
  tap(find::key("agri-remove-keep"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Remove Maize?")); }));
  EXPECT_TRUE(sent("DELETE", "/api/verticals/agribusiness/crop-cycles/7/").empty());

  // Goes through the menu this time, from the row to the confirmed removal.
  tap(find::key("agri-row-menu"));
  ASSERT_TRUE(waitFor(find::text("Remove")));
  tap(find::text("Remove"));
  ASSERT_TRUE(waitFor(find::key("agri-remove-confirm")));
  tap(find::key("agri-remove-confirm"));
  ASSERT_TRUE(waitFor(find::text("Write down what you plant, and where. It takes a minute.")));
  // Exactly one request, from the confirmed removal; the two runs above that ended with "Keep it"
  // added none.
  EXPECT_EQ(sent("DELETE", "/api/verticals/agribusiness/crop-cycles/7/").size(), 1u);
  EXPECT_TRUE(tester.exists(find::key("agri-empty-add")));
}

TEST_F(AgriWorkspaceTest, APlantingOpensAPageWithItsListsAndItsChoicesAndRemovingClosesIt) {
  // The list row carries empty notes, while the single record below has no such key at all. In
  // both forms the line must be missing from the page.
  records->set({{{"id", 7}, {"crop_name", "Maize"}, {"status", "planned"}, {"variety", "H614"}, {"notes", ""}}});
  server.get(R"(/api/verticals/agribusiness/crop-cycles/7/)", [](const httplib::Request&, httplib::Response& response) {
    testsupport::answer(response, 200, {{"id", 7}, {"crop_name", "Maize"}, {"status", "planned"}, {"variety", "H614"}});
  });
  // Answers without changing the served rows. This test checks that the page closes, not that the
  // row leaves the list.
  server.del(R"(/api/verticals/agribusiness/crop-cycles/7/)", [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
  open("/verticals/agribusiness/crops");
  ASSERT_TRUE(waitFor(find::text("Maize")));
  tap(find::text("Maize"));
  ASSERT_TRUE(waitFor(find::key("agri-details-page")));
  // The record's own tabs come first, then its child lists in their order.
  EXPECT_EQ(tester.view<AgriDetailsPage>().tabTitles(), (std::vector<std::string>{"Details", "Analysis", "Field work", "Harvests"}));
  // Facts: the record's title column is not repeated, an empty column is left out.
  EXPECT_TRUE(tester.exists(find::key("agri-line-Variety")));
  EXPECT_FALSE(tester.exists(find::key("agri-line-Crop")));
  EXPECT_FALSE(tester.exists(find::key("agri-line-Notes")));
  // The status is shown as a tile, not as one of the fact lines.
  EXPECT_TRUE(tester.exists(find::key("agri-tile-Status")));

  // "Remove" from the page's own buttons closes the page once the record has gone.
  tap(find::text("Remove").inside(find::key("agri-choices")));
  ASSERT_TRUE(waitFor(find::key("agri-remove-confirm")));
  tap(find::key("agri-remove-confirm"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("agri-details-page")); }));
  EXPECT_EQ(sent("DELETE", "/api/verticals/agribusiness/crop-cycles/7/").size(), 1u);
}

TEST_F(AgriWorkspaceTest, OfflineANewPlantingShowsTheWaitingMarkAndARefusedOneReadsNotSynced) {
  // The served row carries the failure mark itself, so no refused save has to be played through
  // first.
  records->set({{{"id", 3}, {"crop_name", "Sorghum"}, {"status", "planned"}, {"_sync_failed", true}}});
  open("/verticals/agribusiness/crops");
  ASSERT_TRUE(waitFor(find::text("Sorghum")));
  EXPECT_TRUE(tester.exists(find::text("Not synced")));
  EXPECT_FALSE(tester.exists(find::text("Waiting to reach the server")));

  ASSERT_TRUE(goOfflineOnceSettled());
  auto repository = providers().read(agriRepositoryProvider);
  auto saved = repository->create("crop-cycles", {{"crop_name", "Cassava"}, {"status", "planned"}});
  // The save runs on the loop that this test drives, so it has to be pumped until it is ready
  // before the result can be taken.
  ASSERT_TRUE(pumpUntil([&] { return saved.ready(); }));
  const json cassava = std::move(saved).take();
  // A missing key reads as false here, so the test also fails if the record comes back without its
  // mark.
  ASSERT_EQ(cassava.value("_pending", false), true);
  // The planting was created on the repository directly, not through the form, so the open table
  // is told here to read its list again.
  agriChanged(providers());
  ASSERT_TRUE(waitFor(find::text("Cassava")));
  // Read without a pointer resting on it: the word is on the row.
  EXPECT_EQ(tester.count(find::text("Waiting to reach the server")), 1u);

  // A harvest waits under it: removing the planting is refused in the snack bar and nothing changes.
  auto harvest = repository->create("harvests", {{"crop_cycle", cassava["id"]}, {"quantity", 5}});
  ASSERT_TRUE(pumpUntil([&] { return harvest.ready(); }));
  std::move(harvest).take();
  // Passes the row just as create() returned it, so the removal works on the same local id that
  // the harvest refers to.
  auto choices = _rowChoices(tester.view<AgriTable>(), providers(), plantingsList(), cassava);
  ASSERT_EQ(choices.back().label, "Remove");
  async::spawn(choices.back().run(), "remove");
  ASSERT_TRUE(waitFor(find::key("agri-remove-confirm")));
  // The refusal comes after the question: the removal has to be confirmed before the snack bar
  // appears.
  tap(find::key("agri-remove-confirm"));
  ASSERT_TRUE(waitFor(find::textContaining("record made under it still waits")));
  // Reads the list once more; had the refused removal dropped the planting, its row would be lost
  // with this reload.
  agriChanged(providers());
  tester.pump(std::chrono::milliseconds(16));
  ASSERT_TRUE(waitFor(find::text("Cassava")));
}

TEST_F(AgriWorkspaceTest, OnlyTheCoreLinksOfSwitchedOnModulesShowAndTheyMoveTheLocation) {
  // A copy of the crops workspace, so its links can be replaced for this test alone.
  AgriWorkspace workspace = *agriWorkspaceFor("crops", {"agribusiness_crops"});
  // The last value of each link names the module it needs. "purchases" is among the modules the
  // server reports as enabled and "inventory" is not, so only the first link may show.
  workspace.links = {{"Buy inputs", "shopping_cart", "/purchases/orders/create", "purchases"},
                     {"Stock", "warehouse", "/warehouse/stock-levels", "inventory"}};
  using Route = router::Route<ui::Node>;
  startRouter({Route{.path = "/workspace",
                     .builder = [workspace](const router::RouteState&) {
                       return ui::view<AgriWorkspaceView>(
                           AgriWorkspaceViewProps{.workspace = workspace, .activeSubmodules = {"agribusiness_crops"}});
                     }}},
              "/workspace");
  ASSERT_TRUE(waitFor(find::text("Buy inputs")));
  EXPECT_FALSE(tester.exists(find::text("Stock")));
  tap(find::text("Buy inputs"));
  // Only "/workspace" has a route here, so the check is on the location and not on a purchases
  // screen.
  EXPECT_EQ(appRouter->location(), "/purchases/orders/create");
}

// ---- tabs kept by title ----

class AgriFarmsWorkspaceTest : public AgriWorkspaceTest {
 protected:
  // One view right for each of the three tabs: farms, field plots and seasons.
  AgriFarmsWorkspaceTest() : AgriWorkspaceTest({"view_farm", "view_fieldplot", "view_season"}) {}
};

TEST_F(AgriFarmsWorkspaceTest, TheRequestedTabIsFoundInAnyCaseAndKeptByTitleWhileStepsGoOff) {
  open("/verticals/agribusiness/farms?tab=seASons");
  ASSERT_TRUE(waitFor(find::type<AgriWorkspaceView>()));
  auto& workspace = tester.view<AgriWorkspaceView>();
  // Waits for the full set of tabs first, because the index checked next has a meaning only among
  // all three.
  ASSERT_TRUE(pumpUntil([&] { return workspace.tabTitles().size() == 3; }));
  EXPECT_EQ(workspace.selectedTab(), 2);

  // Another list's step goes off: the selection stays on "Seasons", now the second tab.
  setSettings({{"steps", {{"crop_fields", false}}}});
  agriChanged(providers());
  ASSERT_TRUE(pumpUntil([&] { return workspace.tabTitles() == std::vector<std::string>{"Farms", "Seasons"}; }));
  // The old index 2 would lie beyond the two tabs left, so the selection has to be found again by
  // its title.
  EXPECT_EQ(workspace.selectedTab(), 1);

  // The selected list's step goes off: the first tab, and no tab bar for one tab.
  setSettings({{"steps", {{"crop_fields", false}, {"crop_seasons", false}}}});
  agriChanged(providers());
  ASSERT_TRUE(pumpUntil([&] { return workspace.tabTitles() == std::vector<std::string>{"Farms"}; }));
  EXPECT_EQ(workspace.selectedTab(), 0);
  // One more frame, so the missing tab bar is checked on a screen built after the titles changed.
  tester.pump(std::chrono::milliseconds(16));
  EXPECT_FALSE(tester.exists(find::key("agri-tabs")));
}

class AgriWithoutListRightsTest : public AgriWorkspaceTest {
 protected:
  // Without "view_farmactivity" there is no "Field work" tab, the middle one of the three.
  AgriWithoutListRightsTest() : AgriWorkspaceTest({"view_cropcycle", "view_harvestrecord"}) {}
};

TEST_F(AgriWithoutListRightsTest, AStepWithoutItsTabLeavesTheStripAndTheRestAreNumberedFromOne) {
  open("/verticals/agribusiness/crops");
  ASSERT_TRUE(waitFor(find::key("agri-process")));
  EXPECT_TRUE(tester.exists(find::text("Plant")));
  EXPECT_FALSE(tester.exists(find::text("Look after")));
  // Harvests, third in the full strip, now carries the number 2 in its text as well as in its key.
  EXPECT_TRUE(tester.exists(find::text("2").inside(find::key("agri-step-2"))));
  EXPECT_FALSE(tester.exists(find::key("agri-step-3")));
  tap(find::key("agri-step-2"));
  // The second step must open the second of the tabs that are left, so the index follows the shown
  // tabs and not the full list.
  ASSERT_TRUE(pumpUntil([&] { return tester.view<AgriWorkspaceView>().selectedTab() == 1; }));
  EXPECT_EQ(tester.view<AgriWorkspaceView>().tabTitles()[1], "Harvests");
}

class AgriNoRightsTest : public AgriWorkspaceTest {
 protected:
  // A right that belongs to the farms workspace, so the user has rights but none for a crops list.
  AgriNoRightsTest() : AgriWorkspaceTest({"view_farm"}) {}
};

TEST_F(AgriNoRightsTest, WithoutTheViewRightOfAnyListTheAccessMessageShows) {
  open("/verticals/agribusiness/crops");
  ASSERT_TRUE(waitFor(find::text("You do not have access to these records. Ask your administrator.")));
  EXPECT_FALSE(tester.exists(find::key("agri-tabs")));
  EXPECT_FALSE(tester.exists(find::key("agri-process")));
}

// ---- the record table on its own ----

AgriList thingsList(int columns = 3) {
  // Borrows the planting resource and model, so the fixture's list handler and its planting rights
  // apply. It has no children, analysis, filter or actions; tests add the one they need.
  AgriList list{.title = "Things",
                .icon = "inventory_2",
                .resource = "crop-cycles",
                .model = "cropcycle",
                .form = [] { return AgriForm{.title = "New thing", .resource = "crop-cycles"}; },
                .addLabel = "New thing",
                .emptyText = "No things yet."};
  list.columns.push_back(AgriColumn::text("Crop", "crop_name"));
  list.columns.push_back(AgriColumn::money("Cost", "cost"));
  list.columns.push_back(AgriColumn::status("Status", "status"));
  // The three columns above are there in any case: 8 gives five extras, 9 gives six, and 2 still
  // gives three columns.
  for (int i = 3; i < columns; ++i) list.columns.push_back(AgriColumn::text("Extra " + std::to_string(i), "extra"));
  return list;
}

TEST_F(AgriWorkspaceTest, PagingFromTwentyOneRecordsAndTheDataTableFromSevenHundredSixty) {
  // Twenty rows fill one page exactly and 760 is the smallest width for the data table, so both
  // limits are tested from their inner side.
  records->set(plantings(20));
  openTable(thingsList(), 760);
  ASSERT_TRUE(waitFor(find::text("Maize 1")));
  EXPECT_FALSE(tester.exists(find::key("agri-pager")));
  EXPECT_TRUE(tester.exists(find::key("agri-data-table")));
  EXPECT_FALSE(tester.exists(find::key("agri-cards")));
  // A money column without a value shows "-"; a status column without one shows no pill.
  EXPECT_TRUE(tester.exists(find::text("-")));

  // One row more and one unit less in width: 21 rows need two pages, and 759 brings the cards.
  records->set(plantings(21));
  agriChanged(providers());
  // Resizes the mounted table, so the change of layout is tested on the same view.
  tester.view<AgriTableHost>().setWidth(759);
  ASSERT_TRUE(waitFor(find::key("agri-pager")));
  EXPECT_EQ(tester.one(find::key("agri-pager")).node().as<TablePaginationBar>().pageCount, 2);
  ASSERT_TRUE(waitFor(find::key("agri-cards")));
  EXPECT_FALSE(tester.exists(find::key("agri-data-table")));

  // The second record has no status, so two rows must give one pill.
  records->set({{{"id", 1}, {"crop_name", "Rice"}, {"status", "paid"}}, {{"id", 2}, {"crop_name", "Oats"}}});
  agriChanged(providers());
  ASSERT_TRUE(waitFor(find::text("Rice")));
  ASSERT_EQ(tester.count(find::type<AgriStatusPill>()), 1u);
  EXPECT_EQ(tester.one(find::type<AgriStatusPill>()).node().as<AgriStatusPill>().color, ui::Color::argb(0xFF10B981));
}

TEST_F(AgriWorkspaceTest, TheFilterChipsStartFromAllAndATappedChipReturnsToPageOne) {
  records->set(plantings(45));
  AgriList list = thingsList();
  // The first word of each pair goes into the chip's key and the table's filter, the second is its
  // label; "status" is the query parameter that carries the choice.
  list.filter = AgriFilter{"status", {{"planned", "Planned"}, {"active", "Growing"}}};
  openTable(list);
  ASSERT_TRUE(waitFor(find::text("Maize 1")));
  auto& table = tester.view<AgriTable>();
  tap(find::key("agri-filter-planned"));
  EXPECT_EQ(table.filter(), "planned");
  // Leaves page 1 so that the next tap has something to reset. The served rows ignore the filter,
  // so a second page exists under it too.
  table._setPage(2);
  tap(find::key("agri-filter-planned"));  // the selected chip again
  EXPECT_EQ(table.filter(), "planned");
  EXPECT_EQ(table.page(), 1);
  tap(find::key("agri-filter-all"));
  // "All" is the absence of a filter, not a value of its own, so the request below must carry no
  // "status" at all.
  EXPECT_EQ(table.filter(), std::nullopt);
  // The first load has been recorded by now, so back() has an element to read.
  ASSERT_TRUE(pumpUntil([&] { return sent("GET", kCropCycles).back().param("status") == std::nullopt; }));
  EXPECT_TRUE(sent("GET", kCropCycles).size() >= 2);
}

class AgriViewOnlyTest : public AgriWorkspaceTest {
 protected:
  // Leaves out the add and delete rights over plantings, so "Edit" is the standard choice that
  // remains.
  AgriViewOnlyTest() : AgriWorkspaceTest({"view_cropcycle", "change_cropcycle"}) {}
};

TEST_F(AgriViewOnlyTest, WithoutTheAddRightThereIsNoAddControlAndTheMenuHasNoRemove) {
  records->set({});
  // Window and table are both narrow, the case in which a user with the add right gets the
  // floating button.
  tester.setWindowSize({400, 800});
  openTable(thingsList(), 400);
  ASSERT_TRUE(waitFor(find::text("No things yet.")));
  EXPECT_FALSE(tester.exists(find::key("agri-add")));
  EXPECT_FALSE(tester.exists(find::key("agri-add-fab")));
  EXPECT_FALSE(tester.exists(find::key("agri-empty-add")));

  records->set(plantings(1));
  agriChanged(providers());
  ASSERT_TRUE(waitFor(find::text("Maize 1")));
  tap(find::key("agri-row-menu"));
  ASSERT_TRUE(waitFor(find::text("Edit")));
  EXPECT_FALSE(tester.exists(find::text("Remove")));

  auto& table = tester.view<AgriTable>();
  // Collects the labels straight from the choices, so other lists and rows can be checked without
  // drawing a menu for each.
  auto labels = [&](const AgriList& list, const AgriRow& row) {
    std::vector<std::string> shown;
    for (const auto& choice : _rowChoices(table, providers(), list, row)) shown.push_back(choice.label);
    return shown;
  };
  // Actions that need other rights stay out; "Planted today" only for a planned planting.
  EXPECT_EQ(labels(plantingsList(), plantings(1)[0]), (std::vector<std::string>{"Planted today", "Edit"}));
  // A growing planting offers "Finished" where a planned one offers "Planted today"; the change
  // right covers both.
  EXPECT_EQ(labels(plantingsList(), {{"id", 1}, {"status", "active"}}), (std::vector<std::string>{"Finished", "Edit"}));
  AgriList fixed = thingsList();
  // This takes away "Edit", the last choice left, since the list has no actions and the user may
  // not delete.
  fixed.editable = false;
  EXPECT_TRUE(labels(fixed, plantings(1)[0]).empty());
}

TEST_F(AgriWorkspaceTest, OnANarrowWindowTheAddControlFloatsUnlessTheTableIsEmbedded) {
  records->set(plantings(2));
  // The window is narrowed together with the table, unlike the tests that only give the table less
  // width in a wide window.
  tester.setWindowSize({400, 800});
  openTable(thingsList(), 400);
  ASSERT_TRUE(waitFor(find::text("Maize 1")));
  EXPECT_TRUE(tester.exists(find::key("agri-add-fab")));
  EXPECT_FALSE(tester.exists(find::key("agri-add")));
}

// ---- details as a dialog or a page; status colours ----

TEST(AgriDetailsRules, EightColumnsWithoutChildrenOrAnalysisOpenADialog) {
  // Eight columns is the largest number that still opens a dialog, and nine is the first that
  // opens a page.
  AgriList eight = thingsList(8);
  AgriList nine = thingsList(9);
  AgriList withChildren = thingsList(2);
  // The function returns no lists, yet the page is chosen: the rule is given only the list and no
  // row, so it goes by whether the function is set.
  withChildren.children = [](const AgriRow&) { return std::vector<AgriList>{}; };
  AgriList withAnalysis = thingsList(2);
  withAnalysis.analysis = [](const AgriRow&) { return std::nullopt; };
  EXPECT_TRUE(agriDetailsInDialog(eight));
  EXPECT_FALSE(agriDetailsInDialog(nine));
  EXPECT_FALSE(agriDetailsInDialog(withChildren));
  EXPECT_FALSE(agriDetailsInDialog(withAnalysis));
  // Plantings have child lists and an analysis, so they open the page with tabs seen above.
  EXPECT_FALSE(agriDetailsInDialog(plantingsList()));
}

TEST(AgriDetailsRules, StatusWordsTakeTheirColourInAnyCase) {
  // "Paid" and "IN_STORAGE" cover capitals. A word that is not known and an empty one share the
  // same colour, so a status never goes without one.
  const struct {
    const char* word;
    std::uint32_t argb;
  } cases[] = {{"Paid", 0xFF10B981}, {"paid", 0xFF10B981}, {"IN_STORAGE", 0xFF3B82F6}, {"weighed", 0xFFF59E0B},
               {"severe", 0xFFEF4444}, {"unknown", 0xFF64748B}, {"", 0xFF64748B}};
  // The word is added to the message because each case fails on this same line.
  for (const auto& c : cases) EXPECT_EQ(agriStatusColor(c.word), ui::Color::argb(c.argb)) << c.word;
}

TEST_F(AgriWorkspaceTest, ASimpleRecordOpensADialogThatClosesAfterAChoiceThatChangedData) {
  records->set(plantings(1));
  // Only the answer matters here; the served row stays "planned", since the test is about the
  // dialog closing.
  server.patch(R"(/api/verticals/agribusiness/crop-cycles/1/)", [](const httplib::Request&, httplib::Response& response) {
    testsupport::answer(response, 200, {{"id", 1}, {"status", "active"}});
  });
  AgriList list = thingsList();
  // The body comes from a function rather than a fixed value, as an action may need something
  // worked out when it is pressed, such as today's date.
  list.actions = {_patchAction("Start", "play_arrow", "crop-cycles", [] { return json{{"status", "active"}}; }, {})};
  openTable(list);
  ASSERT_TRUE(waitFor(find::text("Maize 1")));
  tap(find::text("Maize 1"));
  ASSERT_TRUE(waitFor(find::key("agri-details-dialog")));
  EXPECT_TRUE(tester.exists(find::tooltip("Close")));
  tap(find::text("Start").inside(find::key("agri-choices")));
  // The dialog has to close by itself: the test presses nothing after "Start".
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("agri-details-dialog")); }));
  EXPECT_EQ(sent("PATCH", "/api/verticals/agribusiness/crop-cycles/1/").size(), 1u);
}

}  // namespace
