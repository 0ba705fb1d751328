// The farm home page, a workspace's analysis, the profit and loss reports and the farm configuration on the
// headless tester over the program's route table and the loopback server: what the home page waits on and
// where its taps go, the period an analysis asks for, the farms ranked by profit with a tap opening one
// farm, and the settings a switch and the list editor send.

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <atomic>
#include <thread>

#include <nlohmann/json.hpp>

#include "screens/verticals/agribusiness/agribusiness_configuration.hpp"
#include "screens/verticals/agribusiness/agribusiness_dashboard.hpp"
#include "screens/verticals/agribusiness/farm_profit_loss_screen.hpp"
#include "agribusiness/agri_screen_fixture.hpp"
#include "support/typed_amounts.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;

// Drives the farm pages on the headless tester against the loopback server. A test first serves
// its JSON answers, then opens a route, waits for a key or a text, taps, and reads back the
// requests the server took. The settings helpers belong together: acceptPatches installs the PATCH
// handler, the handler raises answered_ for each answer, patchesLanded waits on that count and
// patches returns the bodies. acceptPatches has to come before the tap that saves, or no handler
// of this fixture is there to count.
class AgriFarmPagesScreenTest : public AgriRecordsScreenTest {
 protected:
  // The rights are a parameter so that the read-only fixture below can pass a shorter list. The
  // submodules are fixed: crops and dairy are on, which is why the tests may expect those cards
  // and must not find beekeeping.
  explicit AgriFarmPagesScreenTest(std::vector<std::string> rights = {"view_farm", "view_cropcycle", "view_farmactivity",
                                                                      "change_farmsettings"})
      : AgriRecordsScreenTest(rights, {"agribusiness_crops", "agribusiness_dairy"}) {}
  // The settings handler counts its answers in this fixture.
  ~AgriFarmPagesScreenTest() override { endScreen(); }

  // Pumps one 16 ms frame after the tap, so that what the tap changes at once is there for the
  // next finder. What depends on a server answer still needs a waitFor or pumpUntil of its own.
  void tap(const ui::testing::Finder& finder) {
    tester.tap(finder);
    tester.pump(std::chrono::milliseconds(16));
  }
  // Polls rather than compares once, because the location may change some frames after the tap. On
  // false the callers print the location that was reached.
  bool locationIs(const std::string& location) {
    return pumpUntil([&] { return appRouter->location() == location; });
  }
  // The bodies come in the order of the request log, which need not be the order of the taps when
  // two saves overlap. json::parse throws on a body that is not JSON, so a malformed PATCH fails
  // the test.
  std::vector<json> patches() {
    std::vector<json> bodies;
    for (const auto& request : sent("PATCH", "/api/verticals/agribusiness/settings/")) bodies.push_back(json::parse(request.body));
    return bodies;
  }
  // The settings PATCH answers after `delay`, taking the change into the served settings.
  void acceptPatches(std::chrono::milliseconds delay = {}) {
    // The delay keeps a save running long enough for a second tap to fall inside it. The count
    // goes up last: once a test sees it, the change is already in the served settings.
    server.patch("/api/verticals/agribusiness/settings/", [this, delay](const httplib::Request& request, httplib::Response& response) {
      std::this_thread::sleep_for(delay);
      patchSettings(json::parse(request.body));
      testsupport::answer(response, 200, json::object());
      ++answered_;
    });
  }
  // Every PATCH answered and its answer taken in by the page.
  bool patchesLanded(int count) {
    // The handler counts before its response has left the server, so the count alone would be too
    // early and the transport must be idle too. The count has to be equal: with two expected, a
    // third answered PATCH leaves this false.
    return pumpUntil([&] { return answered_ == count && transport->transfersInFlight() == 0; });
  }
  // Presses on the centre of the row and moves in six equal steps with a frame after each, so the
  // list sees a run of moves and not one jump. With a dy of 60 the pointer climbs 10 at a time,
  // from from.y - 10 to from.y - 60, where it is released.
  void dragUp(const ui::testing::Finder& row, double dy) {
    const ui::Offset from = tester.rectOf(row).center();
    tester.engine().dispatchPointer({.kind = ui::PointerKind::down, .position = from});
    tester.pump();
    for (int i = 1; i <= 6; ++i) {
      tester.engine().dispatchPointer({.kind = ui::PointerKind::move, .position = {from.x, from.y - dy * i / 6}});
      tester.pump();
    }
    tester.engine().dispatchPointer({.kind = ui::PointerKind::up, .position = {from.x, from.y - dy}});
    tester.pump();
  }

 private:
  // Written by the server's handler and read by the waiting test, hence atomic. As a member of
  // this class it is gone before the base destructor runs, so the destructor above calls
  // endScreen() while the handler's counter still exists.
  std::atomic<int> answered_{0};
};

TEST_F(AgriFarmPagesScreenTest, TheHomePageShowsWhatWaitsAndItsCardsAndTapsMoveTheLocation) {
  // The figures come in mixed forms: 1.0 has to read as a whole 1 with the singular "job", and the
  // text "1,200" counts as a number and keeps its comma.
  serveAnswer("/api/verticals/agribusiness/dashboard/", {{"overdue_activity_count", 1.0},
                                                         {"harvest_due_count", "1,200"},
                                                         {"hive_inspection_due_count", 3},  // beekeeping is off
                                                         {"unpaid_sales_total", "250.00"},
                                                         {"active_cycle_count", 4},
                                                         {"dairy_animal_count", 12}});
  serveAnswer("/api/verticals/agribusiness/analysis/overview/",
              {{"kpis", json::array({{{"label", "Sold"}, {"value", "1,500"}, {"format", "money"}}})}});
  open("/verticals/agribusiness/dashboard");
  ASSERT_TRUE(waitFor(find::text("Your farm today"))) << shownTexts();
  // The heading can be up before the dashboard's answer, so the first waiting item gets a wait of
  // its own. The checks after it read the same answer and need none.
  ASSERT_TRUE(waitFor(find::text("1 job of field work past the day")));
  EXPECT_TRUE(tester.exists(find::text("1,200 plantings ready to harvest soon")));
  EXPECT_TRUE(tester.exists(find::text("Buyers owe you MK 250.00")));
  EXPECT_FALSE(tester.exists(find::textContaining("to check")));
  EXPECT_FALSE(tester.exists(find::text("Nothing is waiting on you.")));
  // The finders are held to one card by its key, because "12" or "Crops" could also stand
  // elsewhere on the page.
  EXPECT_TRUE(tester.exists(find::text("Crops").inside(find::key("agri-card-Crops"))));
  EXPECT_TRUE(tester.exists(find::text("12").inside(find::key("agri-card-Dairy"))));
  EXPECT_FALSE(tester.exists(find::key("agri-card-Beekeeping")));
  // The three months' money, asked for by days.
  ASSERT_TRUE(waitFor(find::text("MK 1,500.00"))) << shownTexts();
  const auto overview = sent("GET", "/api/verticals/agribusiness/analysis/overview/");
  ASSERT_FALSE(overview.empty());
  EXPECT_EQ(overview.back().param("days"), "91");
  EXPECT_FALSE(overview.back().param("period"));

  tap(find::text("1 job of field work past the day"));
  EXPECT_TRUE(locationIs("/verticals/agribusiness/crops?tab=Field work")) << appRouter->location();
  // The first tap moved the location away, so the test returns to the home page and waits for the
  // card before it taps again.
  appRouter->go("/verticals/agribusiness/dashboard");
  ASSERT_TRUE(waitFor(find::key("agri-card-Dairy")));
  tap(find::key("agri-card-Dairy"));
  EXPECT_TRUE(locationIs("/verticals/agribusiness/dairy")) << appRouter->location();
}

TEST_F(AgriFarmPagesScreenTest, AWorkspacesAnalysisTabAsksByTheChosenPeriodAndKeepsItAcrossTabs) {
  // Only objects count as figures, so the bare string "skipped" must be passed over without harm
  // to the figure beside it. The chart has a title but an empty series, which counts as no data.
  serveAnswer("/api/verticals/agribusiness/analysis/crops/",
              {{"kpis", json::array({{{"label", "Yield"}, {"value", 12.5}, {"format", "percent"}, {"tone", "good"}}, "skipped"})},
               {"charts", json::array({{{"title", "Empty"}, {"kind", "period"}, {"series", json::array()}}})}});
  // Reads the request log afresh on each call, so it can serve as a growing count inside
  // pumpUntil.
  auto asked = [&] { return sent("GET", "/api/verticals/agribusiness/analysis/crops/"); };
  open("/verticals/agribusiness/crops");
  ASSERT_TRUE(waitFor(find::text("Analysis").inside(find::key("agri-tabs"))));
  EXPECT_TRUE(asked().empty()) << "the tab loads once it is opened";
  tap(find::text("Analysis").inside(find::key("agri-tabs")));
  ASSERT_TRUE(waitFor(find::text("12.5%"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Yield")));
  EXPECT_TRUE(tester.exists(find::key("agri-analysis-empty")));  // its one chart has nothing to draw
  ASSERT_EQ(asked().size(), 1u);
  EXPECT_EQ(asked()[0].param("days"), "91");

  tap(find::key("agri-range-This year"));
  ASSERT_TRUE(pumpUntil([&] { return asked().size() == 2; }));
  // The year replaces the default of 91 days: period is set and days is gone, so the two never
  // limit one request together here.
  EXPECT_EQ(asked()[1].param("period"), "year");
  EXPECT_FALSE(asked()[1].param("days"));
  tap(find::key("agri-range-All time"));
  ASSERT_TRUE(pumpUntil([&] { return asked().size() == 3; }));
  // All time is the absence of a limit, so neither days nor period is sent.
  EXPECT_TRUE(asked()[2].params.empty());

  tap(find::text("Field work").inside(find::key("agri-tabs")));
  tap(find::text("Analysis").inside(find::key("agri-tabs")));
  // A request that should not happen cannot be waited for. The 100 ms of frames give a needless
  // reload the time to show up in the log before it is counted.
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_EQ(asked().size(), 3u) << "the chosen period stays, and so does its answer";
}

// A farm's margin reads as the business writes decimals, in the list and on the farm's page.
TEST_F(AgriFarmPagesScreenTest, TheReportsMarginsAreWrittenAsTheBusinessWritesDecimals) {
  // The margin comes as the text "62.5" in the list and as the number -12.5 on the farm's page, so
  // both forms have to end up with a decimal comma.
  serveAnswer("/api/verticals/agribusiness/farms/profit-loss/",
              {{"totals", {{"revenue", 3000}, {"costs", 1700}, {"profit", 1300}}},
               {"farms", json::array({{{"farm", 5}, {"name", "River"}, {"revenue", 2500}, {"costs", 1000}, {"profit", 1500},
                                       {"margin_pct", "62.5"}}})}});
  serveAnswer("/api/verticals/agribusiness/farms/5/profit-loss/", {{"revenue", 1200}, {"costs", 1350}, {"profit", -150}, {"margin_pct", -12.5}});
  // Set before the page opens and in force until the test ends. The served JSON keeps its decimal
  // points; only what is shown changes.
  const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
  open("/verticals/agribusiness/reports");
  ASSERT_TRUE(waitFor(find::key("pnl-farm-River"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining(" · 62,5%"))) << shownTexts();
  tap(find::key("pnl-farm-River"));
  ASSERT_TRUE(waitFor(find::text("Loss (-12,5%)"))) << shownTexts();
}

TEST_F(AgriFarmPagesScreenTest, TheReportsListFarmsByProfitAndATapOpensOneFarm) {
  // Hill comes first in the answer but loses 200 while River earns 1,500, so the ranking has to be
  // made by the page. The string between them is no row and is passed over, and River's amounts
  // are texts with grouping commas.
  serveAnswer("/api/verticals/agribusiness/farms/profit-loss/",
              {{"totals", {{"revenue", 3000}, {"costs", 1700}, {"profit", 1300}, {"margin_pct", 43}}},
               {"farms", json::array({{{"farm", 3}, {"name", "Hill"}, {"revenue", 500}, {"costs", 700}, {"profit", -200}},
                                      "not a farm",
                                      {{"farm", 5}, {"name", "River"}, {"revenue", "2,500"}, {"costs", 1000}, {"profit", "1,500.00"},
                                       {"margin_pct", 60}}})},
               {"unassigned", {{"revenue", 0}, {"costs", 0}}}});
  serveAnswer("/api/verticals/agribusiness/farms/5/profit-loss/",
              {{"revenue", "1,200.00"}, {"costs", "n/a"}, {"profit", -1500}, {"margin_pct", -12.5}});
  open("/verticals/agribusiness/reports");
  ASSERT_TRUE(waitFor(find::key("pnl-farm-River"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Farms profit & loss")));
  // A smaller y lies higher on the page.
  EXPECT_LT(tester.rectOf(find::key("pnl-farm-River")).y, tester.rectOf(find::key("pnl-farm-Hill")).y);
  EXPECT_TRUE(tester.exists(find::text("Revenue MK 2,500.00 - costs MK 1,000.00 · 60%")));
  EXPECT_TRUE(tester.exists(find::text("Profit").inside(find::key("pnl-box-Profit"))));  // no margin on the totals
  // The unassigned part is all zeros, and its row is then left out.
  EXPECT_FALSE(tester.exists(find::text("Not tied to a farm")));
  // This year so far.
  const auto all = sent("GET", "/api/verticals/agribusiness/farms/profit-loss/");
  ASSERT_EQ(all.size(), 1u);
  // Asserted and not just expected, because the next line dereferences the parameter. There
  // substr(4) cuts off the year, turning 2026-01-01 into -01-01, so the check holds in whichever
  // year the test runs.
  ASSERT_TRUE(all[0].param("start_date"));
  EXPECT_EQ(all[0].param("start_date")->substr(4), "-01-01");
  EXPECT_TRUE(all[0].param("end_date"));

  tap(find::key("pnl-farm-River"));
  ASSERT_TRUE(waitFor(find::text("River - profit & loss"))) << shownTexts();
  // The farm's answer carries no name, so the title above comes from the tapped row and does not
  // prove that the amounts are in. The revenue box does.
  ASSERT_TRUE(waitFor(find::text("MK 1,200.00").inside(find::key("pnl-box-Revenue")))) << shownTexts();
  // Costs that cannot be read show a dash. A zero would look like a farm without costs.
  EXPECT_TRUE(tester.exists(find::text("-").inside(find::key("pnl-box-Costs"))));
  // A negative profit turns the label from "Profit" to "Loss", with the margin and its sign in
  // brackets.
  EXPECT_TRUE(tester.exists(find::text("Loss (-12.5%)")));
  EXPECT_TRUE(tester.exists(find::text("Record expense")));
  EXPECT_EQ(sent("GET", "/api/verticals/agribusiness/farms/5/profit-loss/").size(), 1u);

  // The farm's page lies over the report: its controls come last.
  tap(find::key("pnl-preset-all").last());
  ASSERT_TRUE(pumpUntil([&] { return sent("GET", "/api/verticals/agribusiness/farms/5/profit-loss/").size() == 2; }));
  const auto again = sent("GET", "/api/verticals/agribusiness/farms/5/profit-loss/").back();
  EXPECT_FALSE(again.param("start_date"));
  EXPECT_FALSE(again.param("end_date"));
  EXPECT_TRUE(waitFor(find::text("All dates").inside(find::key("pnl-range").last())));
  // The preset acts on the farm's page alone: the report beneath still stands at its one request.
  EXPECT_EQ(sent("GET", "/api/verticals/agribusiness/farms/profit-loss/").size(), 1u);
}

TEST_F(AgriFarmPagesScreenTest, AFarmRowsProfitAndLossOpensThatFarmsPageOverTheList) {
  // One farm is served, so the row menu's key can only mean River's menu.
  serveRows("farms", json::array({{{"id", 5}, {"name", "River"}}}));
  serveAnswer("/api/verticals/agribusiness/farms/5/profit-loss/", json::object());
  open("/verticals/agribusiness/farms");
  ASSERT_TRUE(waitFor(find::text("River")));
  tap(find::key("agri-row-menu"));
  ASSERT_TRUE(waitFor(find::text("Profit and loss")));
  tap(find::text("Profit and loss"));
  ASSERT_TRUE(waitFor(find::text("River - profit & loss"))) << shownTexts();
  // An empty answer: zeros, the "Profit" label and empty cards.
  ASSERT_TRUE(waitFor(find::text("MK 0.00").inside(find::key("pnl-box-Profit"))));
  EXPECT_TRUE(tester.exists(find::text("Nothing in this period.").inside(find::key("pnl-Expenses"))));
  EXPECT_EQ(sent("GET", "/api/verticals/agribusiness/farms/5/profit-loss/").size(), 1u);
  tap(find::key("pnl-back"));
  EXPECT_TRUE(pumpUntil([&] { return !tester.exists(find::key("farm-profit-loss")); }));
  EXPECT_TRUE(tester.exists(find::text("River")));
}

TEST_F(AgriFarmPagesScreenTest, ASwitchSendsItsStepOnceHoweverOftenItIsPressedWhileSaving) {
  // An answer takes 300 ms and a tap pumps one 16 ms frame, so the second press on crop_seasons
  // falls inside the first save.
  acceptPatches(std::chrono::milliseconds(300));
  open("/verticals/agribusiness/configuration");
  ASSERT_TRUE(waitFor(find::key("agri-step-crop_seasons"))) << shownTexts();
  tap(find::key("agri-step-crop_seasons"));
  tap(find::key("agri-step-crop_seasons"));
  // A save that is running holds back its own step only. Three taps therefore give two PATCHes.
  tap(find::key("agri-step-crop_fields"));
  ASSERT_TRUE(patchesLanded(2));
  // Both answers are in by now. The further 100 ms let a late third PATCH appear before the bodies
  // are counted.
  pumpFor(std::chrono::milliseconds(100));
  // The two steps save side by side, so their requests may reach the server in either order.
  const auto bodies = patches();
  ASSERT_EQ(bodies.size(), 2u);
  // Each body names its own step alone, so two saves side by side do not write over each other's
  // value.
  EXPECT_THAT(bodies, ::testing::UnorderedElementsAre(json{{"steps", {{"crop_seasons", false}}}},
                                                      json{{"steps", {{"crop_fields", false}}}}));
}

TEST_F(AgriFarmPagesScreenTest, AListSavedAfterAddingRenamingAndDraggingGoesOnceInTheEditorsOrder) {
  // An entry pairs a stored value with a shown label. Renaming touches the label only, which is
  // why the saved body below still has value "a" next to "A2".
  setSettings({{"lists", {{"crops", json::array({{{"value", "a"}, {"label", "A"}}, {{"value", "b"}, {"label", "B"}}})}}}});
  acceptPatches(std::chrono::milliseconds(300));
  open("/verticals/agribusiness/configuration");
  ASSERT_TRUE(waitFor(find::text("Our lists")));
  tap(find::text("Our lists"));
  ASSERT_TRUE(waitFor(find::text("A, B").inside(find::key("agri-list-crops")))) << shownTexts();
  tap(find::key("agri-list-crops"));
  ASSERT_TRUE(waitFor(find::key("agri-list-editor")));

  tester.enterText(find::key("agri-list-add-field"), "  ");
  tap(find::key("agri-list-add"));  // spaces add nothing
  tester.enterText(find::key("agri-list-add-field"), "C");
  tap(find::key("agri-list-add"));
  ASSERT_TRUE(waitFor(find::text("C").inside(find::key("agri-list-editor"))));
  tap(find::key("agri-list-item-0"));
  ASSERT_TRUE(waitFor(find::key("agri-config-field")));
  tester.enterText(find::key("agri-config-field"), " A2 ");
  tap(find::key("agri-config-save"));
  ASSERT_TRUE(waitFor(find::text("A2").inside(find::key("agri-list-editor"))));
  const double top = tester.rectOf(find::text("A2")).y;
  // The distance is taken from the rows as they are laid out, plus 10 so that C ends above the
  // first row and not level with it. With C at 300 and A2 at 200, the drag is 110 long.
  dragUp(find::text("C").inside(find::key("agri-list-editor")), tester.rectOf(find::text("C")).y - top + 10);
  // Stops here if the drag moved nothing, so that a wrong order in the body is not put down to
  // saving.
  ASSERT_LT(tester.rectOf(find::text("C")).y, tester.rectOf(find::text("A2")).y);

  tap(find::key("agri-list-save"));
  tap(find::key("agri-list-save"));  // while the first save runs
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("agri-list-editor")); })) << shownTexts();
  const auto bodies = patches();
  // Two taps on save give one PATCH, since the second falls within the 300 ms of the first.
  ASSERT_EQ(bodies.size(), 1u);
  // C is new and has no stored value yet, so only its label goes out, while a and b keep theirs.
  // The list is sent whole, and its order is the order in the editor.
  EXPECT_EQ(bodies[0], (json{{"lists",
                              {{"crops", json::array({{{"label", "C"}},
                                                      {{"value", "a"}, {"label", "A2"}},
                                                      {{"value", "b"}, {"label", "B"}}})}}}}));
}

// The same page and helpers without change_farmsettings: the settings can be read, but neither a
// switch nor a number may be changed.
class AgriFarmPagesReadOnlyTest : public AgriFarmPagesScreenTest {
 protected:
  AgriFarmPagesReadOnlyTest() : AgriFarmPagesScreenTest({"view_farm"}) {}
};

TEST_F(AgriFarmPagesReadOnlyTest, WithoutTheRightToChangeSettingsNothingIsSent) {
  setSettings({{"numbers", {{"harvest_soon_days", 14}}}});
  // The handler is installed although no PATCH is expected, so a save that did go out would be
  // answered and logged like any other.
  acceptPatches();
  open("/verticals/agribusiness/configuration");
  ASSERT_TRUE(waitFor(find::key("agri-step-crop_seasons"))) << shownTexts();
  // The stored 14 proves that the settings are in. Without this wait the taps below might do
  // nothing merely because the page was still loading.
  EXPECT_TRUE(waitFor(find::text("14").inside(find::key("agri-number-harvest_soon_days"))));
  tap(find::key("agri-step-crop_seasons"));
  tap(find::key("agri-number-harvest_soon_days"));
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_FALSE(tester.exists(find::key("agri-config-dialog")));
  EXPECT_TRUE(patches().empty());
}

}  // namespace
