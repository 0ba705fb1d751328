// The factory pages: the dashboard's figures and the orders due next, the plan's split and make-or-buy
// choice, the bill of materials line and order, the costing settings body; then, on the headless tester
// against the loopback server, the dashboard showing the server's overview and saving the costing settings,
// the planning page making a short material in a new work order whose page opens, and the work orders page:
// its groups, search, late filter and done orders, and a plan retried under one key after a lost answer.

#include <gtest/gtest.h>

#include <algorithm>

#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/typed_amounts.hpp"
#include "core/utils/price_formatter.hpp"
#include "screens/production/manufacturing/factory_dashboard_screen.hpp"
#include "screens/production/manufacturing/factory_dialogs.hpp"
#include "screens/production/manufacturing/factory_products_screen.hpp"
#include "screens/production/manufacturing/manufacturing_screen.hpp"
#include "screens/production/manufacturing/manufacturing_shared.hpp"
#include "screens/production/manufacturing/planning_screen.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "support/loopback_screen_test.hpp"
#include "ui/pickers.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;
using Route = router::Route<ui::Node>;

TEST(FactoryDashboardRules, FiguresTheirTextsAndColours) {
  // The formatter's settings are shared by the whole test program, so the defaults are set before
  // texts such as "MK 1.5K" are compared.
  PriceFormatter::configure();
  struct Case {
    json overview;
    std::vector<std::string> values;
    std::vector<std::string> captions;
    std::vector<std::uint32_t> colors;
  };
  // The reject rate is a fraction, so 0.025 shows as 2.5%. Quantities are rounded to one decimal
  // and lose a trailing zero: 1234.56 gives "1234.6" and 1200.04 gives "1200". The second overview
  // leaves keys out, and they read as zero. The late and shortage colours change once their figure
  // is above zero.
  const std::vector<Case> cases{
      {{{"open", 4}, {"in_progress", 2}, {"late", 0}, {"due_this_week", 1}, {"made_30d", 1234.56}, {"reject_rate_30d", 0.025},
        {"shortages", 0}, {"wip_labour", 1500}},
       {"4", "0", "1234.6", "0"},
       {"2 in progress", "1 due this week", "2.5% rejected", "MK 1.5K labour in WIP"},
       {0xFF2564EB, 0xFF3B82F6, 0xFF10B981, 0xFF10B981}},
      {{{"late", 3}, {"made_30d", 1200.04}, {"shortages", 2}},
       {"0", "3", "1200", "2"},
       {"0 in progress", "0 due this week", "0.0% rejected", PriceFormatter::formatCompact(0) + " labour in WIP"},
       {0xFF2564EB, 0xFFEF4444, 0xFF10B981, 0xFFF59E0B}},
  };
  for (const Case& c : cases) {
    const std::vector<FactoryFigure> figures = factoryFigures(FactoryOverview::fromJson(c.overview));
    // Stops the test here if the count is wrong, because the loop indexes the expected lists by
    // the figure's position.
    ASSERT_EQ(figures.size(), 4u);
    for (std::size_t i = 0; i < figures.size(); ++i) {
      EXPECT_EQ(figures[i].value, c.values[i]) << c.overview.dump() << " #" << i;
      EXPECT_EQ(figures[i].caption, c.captions[i]) << c.overview.dump() << " #" << i;
      EXPECT_EQ(figures[i].color, c.colors[i]) << c.overview.dump() << " #" << i;
    }
    EXPECT_EQ(figures[3].route, "/verticals/manufacturing/planning");
  }
  {
    // The comma convention holds for this block, and the figures are built again under it because
    // their texts are formatted when they are made.
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    const std::vector<FactoryFigure> figures = factoryFigures(FactoryOverview::fromJson(cases[0].overview));
    EXPECT_EQ(figures[2].value, "1234,6");
    EXPECT_EQ(figures[2].caption, "2,5% rejected");
  }
  // A tab number outside the page's tabs falls back to the first, the dashboard.
  EXPECT_EQ(ManufacturingScreen::shownTab(7), 0);
  EXPECT_EQ(ManufacturingScreen::shownTab(2), 2);
}

TEST(FactoryDashboardRules, DueNextKeepsSixDatedFirstUndatedLast) {
  std::vector<WorkOrder> orders;
  // Seven orders for six places. By date they run 3, 6, 4, 7, 1, which leaves one place for the
  // undated ones; order 2 comes before 5 and takes it.
  const std::vector<std::pair<int, const char*>> dues{{1, "2026-03-09"}, {2, nullptr}, {3, "2026-03-05"}, {4, "2026-03-07"},
                                                      {5, nullptr},      {6, "2026-03-06"}, {7, "2026-03-08"}};
  for (const auto& [id, due] : dues) {
    json order{{"id", id}};
    // An undated order has no due_date key at all, rather than a null one.
    if (due) order["due_date"] = due;
    orders.push_back(WorkOrder::fromJson(order));
  }
  std::vector<std::int64_t> ids;
  for (const WorkOrder& order : dueNextOrders(orders)) ids.push_back(order.id());
  EXPECT_EQ(ids, (std::vector<std::int64_t>{3, 6, 4, 7, 1, 2}));
}

TEST(PlanningRules, SplitCostAndMakeOrBuy) {
  // A null action leaves the key out, which gives a material for which the plan suggests nothing.
  const auto material = [](int product, double shortBy, const char* action, double unitCost) {
    json m{{"product", product}, {"name", "M" + std::to_string(product)}, {"short", shortBy}, {"unit_cost", unitCost}};
    if (action) m["action"] = action;
    return PlanMaterial::fromJson(m);
  };
  // Product 1 costs 5 x 2 = 10. Product 2 is short of nothing and counts as covered, product 3 is
  // to be made and adds nothing despite its unit cost, and product 4 has a cost of 0. The total to
  // buy is 10.
  const PlanSplit split = splitPlan({material(1, 5, "buy", 2), material(2, 0, "buy", 9), material(3, 4, "make", 7), material(4, 1.5, "buy", 0)});
  ASSERT_EQ(split.shortOnes.size(), 3u);
  EXPECT_EQ(split.shortOnes[1].product, 3);
  ASSERT_EQ(split.covered.size(), 1u);
  EXPECT_DOUBLE_EQ(split.costToBuy, 10);
  EXPECT_DOUBLE_EQ(splitPlan({material(3, 4, "make", 7)}).costToBuy, 0);

  // Two recipes make product 3, and the first in the list, 71, is the one expected. None makes
  // product 9.
  const std::vector<Recipe> recipes{Recipe::fromJson({{"id", 70}, {"product", 8}}), Recipe::fromJson({{"id", 71}, {"product", 3}}),
                                    Recipe::fromJson({{"id", 72}, {"product", 3}})};
  struct Case {
    PlanMaterial material;
    bool canMake, canBuy;
    std::optional<std::int64_t> makeWith;  // the recipe of "Make"
    bool buy;
  };
  // Making needs the action "make", permission to make and a recipe for the product. If one of
  // these fails the offer falls back to buying, and with buying not allowed either there is none.
  // A covered material gets no offer whatever its action.
  const std::vector<Case> cases{
      {material(3, 4, "make", 0), true, true, 71, false},
      {material(9, 4, "make", 0), true, true, std::nullopt, true},   // no recipe makes it
      {material(3, 4, "buy", 0), true, true, std::nullopt, true},
      {material(3, 4, nullptr, 0), true, true, std::nullopt, true},
      {material(3, 4, "make", 0), false, true, std::nullopt, true},  // recipes not loaded
      {material(3, 0, "make", 0), true, true, std::nullopt, false},  // covered
      {material(3, 4, "make", 0), false, false, std::nullopt, false},
  };
  for (const Case& c : cases) {
    const std::optional<PlanMaterialAction> action = planMaterialAction(c.material, recipes, c.canMake, c.canBuy);
    const std::string what = std::to_string(c.material.product) + " " + c.material.action.value_or("-") + " " + std::to_string(c.canMake);
    // The asserts come before the recipe is read, since both the action and its recipe may be
    // empty.
    if (c.makeWith) {
      ASSERT_TRUE(action && action->make && action->recipe) << what;
      EXPECT_EQ(action->recipe->id, *c.makeWith) << what;
    } else if (c.buy) {
      ASSERT_TRUE(action) << what;
      EXPECT_FALSE(action->make) << what;
    } else {
      EXPECT_FALSE(action) << what;
    }
  }
}

TEST(FactoryProductsRules, BillLineAndOrder) {
  const auto stages = [](std::vector<int> minutes) {
    json list = json::array();
    for (int m : minutes) list.push_back({{"name", "S"}, {"standard_minutes", m}});
    return list;
  };
  const auto items = [](int count) {
    json list = json::array();
    for (int i = 0; i < count; ++i) list.push_back({{"product", i + 1}, {"quantity", 1}});
    return list;
  };
  // 30 and 60 minutes add up to 1.5 h, while a stage of 0 minutes shows no time at all. A yield of
  // 0 with no unit reads as 1 portion, one of a thing is written in the singular, and a recipe
  // without stages has no stage part.
  const std::vector<std::pair<json, std::string>> cases{
      {{{"yield_quantity", 50}, {"yield_unit", "bags"}, {"ingredients", items(3)}, {"stages", stages({30, 60})}},
       "batch of 50 bags · 3 materials · 2 stages, 1.5 h"},
      {{{"yield_quantity", 0}, {"ingredients", items(1)}, {"stages", stages({0})}}, "batch of 1 portion · 1 material · 1 stage"},
      {{{"yield_quantity", 2.5}, {"yield_unit", "kg"}}, "batch of 2.5 kg · 0 materials"},
  };
  for (const auto& [recipe, line] : cases) EXPECT_EQ(billSummaryLine(Recipe::fromJson(recipe)), line) << recipe.dump();

  std::vector<std::string> names;
  // The order goes by product name alone and is case-sensitive: the empty name comes first, then
  // "Cake", then "bread". The recipe name "Dough" does not affect the order; the loop uses it just
  // to label the bill with no product name.
  for (const Recipe& r : billsByProductName({Recipe::fromJson({{"product_name", "bread"}}), Recipe::fromJson({{"product_name", "Cake"}}),
                                             Recipe::fromJson({{"product_name", ""}, {"name", "Dough"}})})) {
    names.push_back(r.productName.empty() ? r.name : r.productName);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Dough", "Cake", "bread"}));
}

// The line under a card's progress bar names the stage in hand; without one it says all are done only when
// every stage is.
TEST(WorkOrderCardRules, TheStageLineSaysWhatIsTrue) {
  // The done count and the current stage are passed apart from the stage statuses, as the server
  // sends them in a progress object of their own. A null current leaves that key out.
  const auto order = [](std::vector<const char*> statuses, int done, const char* current) {
    json stages = json::array();
    const char* names[] = {"Mixing", "Baking", "Packing"};
    for (std::size_t i = 0; i < statuses.size(); ++i) stages.push_back({{"name", names[i]}, {"status", statuses[i]}});
    json progress{{"done", done}};
    if (current) progress["current"] = current;
    return WorkOrder::fromJson({{"status", "planned"}, {"stages", stages}, {"progress", progress}});
  };
  // With one stage done and none current, the line names the first stage not yet done as next. The
  // order's own status is "planned" in all four cases, so the text follows the stages and the
  // progress.
  const std::vector<std::pair<WorkOrder, std::string>> cases{
      {order({"", "", ""}, 0, nullptr), "0 of 3 · Not started"},
      {order({"done", "", ""}, 1, nullptr), "1 of 3 · Next: Baking"},
      {order({"done", "in_progress", ""}, 1, "Baking"), "1 of 3 · Baking"},
      {order({"done", "done", "done"}, 3, nullptr), "3 of 3 · All stages done - ready to finish"},
  };
  for (const auto& [o, line] : cases) EXPECT_EQ(workOrderProgressLine(o), line);
}

TEST(FactorySettingsRules, BodyOfASave) {
  // An empty amount is saved as "0.00" and a blank lot prefix as "LOT". "12.345" is rounded to two
  // decimals, and the comma in "1,500" is read as a thousands separator.
  EXPECT_EQ(factorySettingsBody({"12.345", "", "1,500", "  "}).value().dump(),
            R"({"overhead_per_labour_hour":"12.35","overhead_per_unit":"0.00","default_labour_rate":"1500.00","lot_prefix":"LOT"})");
  // A negative amount is let through, and the prefix is trimmed but keeps its capitals as typed.
  EXPECT_EQ(factorySettingsBody({"0.5", "-2", "0", " bAt "}).value().dump(),
            R"({"overhead_per_labour_hour":"0.50","overhead_per_unit":"-2.00","default_labour_rate":"0.00","lot_prefix":"bAt"})");
  // An amount that does not read is never saved as 0.00.
  for (const auto& texts : std::vector<std::array<std::string, kFactorySettingsFieldCount>>{
           {"abc", "1", "1", ""}, {"1", "1,5", "1", ""}, {"1", "1", "2.5x", "LOT"}}) {
    // The bad text sits in a different amount field each time, and one is enough to refuse the
    // whole body. "1,5" fails where "1,500" is read, because a single digit after the comma is no
    // thousands group.
    EXPECT_FALSE(factorySettingsBody(texts)) << texts[0] << " " << texts[1] << " " << texts[2];
  }
}

// The factory's server: an overview, two open orders, a plan, one bill of materials and the settings.
class FactoryPagesTest : public LoopbackScreenTest {
 protected:
  // One handler answers GET, POST and PATCH from the JSON members below, so a test sets up its
  // server by changing those members. The two permissions are handed to the base fixture for the
  // signed-in user.
  FactoryPagesTest() : LoopbackScreenTest({"view_productionbatch", "change_productionbatch"}) {
    PriceFormatter::configure();
    const auto reply = [this](const httplib::Request& req, httplib::Response& res) {
      // Requests are handled on the server's own threads while the test body reads and changes the
      // same members, so both sides take this mutex.
      std::lock_guard lock(mutex);
      // Writes are recorded before they are answered, so a request that gets a 503 is in the list
      // too. sent and keys grow together: the same index in both is the same request. Reads stay
      // out, which lets an empty list prove that nothing was saved.
      if (req.method != "GET") {
        sent.push_back(req.method + " " + req.path + " " + req.body);
        keys.push_back(req.get_header_value("X-Idempotency-Key"));
      }
      const std::string p = req.path;
      if (p == "/api/production/manufacturing/overview/") return answer(res, 200, overview);
      if (p == "/api/production/manufacturing/plan/") return answer(res, 200, plan);
      if (p == "/api/production/manufacturing/settings/") {
        // The body replaces the stored settings as a whole, with no merging, so a later read
        // returns exactly what the page sent.
        if (req.method == "PATCH") settings = json::parse(req.body);
        return answer(res, 200, settings);
      }
      if (p == "/api/production/work-orders/" && req.method == "GET") {
        statusesRead.push_back(req.get_param_value("status"));
        // The list of done orders still answers while the open one fails.
        if (failOpenOrders && req.get_param_value("status") == "open") return answer(res, 500, {{"detail", "Server error."}});
        return answer(res, 200, req.get_param_value("status") == "done" ? doneOrders : orders);
      }
      // Reached by the POST alone, since GET has returned above, so reads do not use up the count.
      // With failedPlans at 1 the first POST gets 503 and the next falls through to the 201 below.
      if (p == "/api/production/work-orders/" && failedPlans-- > 0) return answer(res, 503, {{"detail", "Try again shortly"}});
      if (p == "/api/production/work-orders/") return answer(res, 201, {{"id", 42}, {"number", "WO-0042"}, {"status", "planned"}});
      if (p == "/api/production/recipes/") {
        // Recipe 7 makes product 9, the Dough the plan is short of, which is what lets the
        // planning page offer "Make". Its 2 per portion gives the material estimate there.
        return answer(res, 200, {{"next", nullptr}, {"results", json::array({{{"id", 7}, {"product", 9}, {"product_name", "Dough"},
                                                                               {"yield_unit", "kg"}, {"costing", {{"per_portion", 2}}}},
                                                                              {{"id", 8}, {"product", 10}, {"product_name", "Cake"},
                                                                               {"yield_quantity", 12}, {"yield_unit", "slices"}}})}});
      }
      // Any other path answers with an empty list, so requests the page makes on the side do not
      // fail a test.
      return answer(res, 200, json::array());
    };
    server.get(".*", reply);
    server.post(".*", reply);
    server.patch(".*", reply);
  }
  // Ends the screen while the mutex and JSON members still exist. They are destroyed before the
  // base class's destructor runs, and the handler uses them through this.
  ~FactoryPagesTest() override { endScreen(); }

  void show(const std::string& initial) {
    const auto page = [](int tab) {
      return [tab](const router::RouteState&) -> ui::Node { return ui::view<ManufacturingScreen>(ManufacturingScreenProps{.tab = tab}); };
    };
    startRouter({Route{.path = "/verticals/manufacturing/dashboard", .builder = page(0)},
                 Route{.path = "/verticals/manufacturing/work-orders", .builder = page(1)},
                 Route{.path = "/verticals/manufacturing/planning", .builder = page(2)},
                 Route{.path = "/verticals/manufacturing/products", .builder = page(3)},
                 Route{.path = "/verticals/manufacturing/work-orders/:id", .builder = [](const router::RouteState& s) -> ui::Node {
                         return ui::Text{.text = "order page " + s.pathParameters.at("id")};
                       }}},
                initial);
  }
  // Returns a copy made under the lock. The mutex is not recursive, so a test must not hold it
  // when it calls this.
  std::vector<std::string> writes() {
    std::lock_guard lock(mutex);
    return sent;
  }
  const TavrinStatCard& figure(const char* key) { return tester.one(find::key(key)).node().as<TavrinStatCard>(); }
  std::string fieldText(const char* key) { return tester.one(find::key(key)).node().as<ui::TextField>().controller->text(); }

  std::mutex mutex;
  // The daily amounts add up to 100.5, the total the dashboard test looks for. Late and shortages
  // are above zero, so both show their warning colours.
  json overview{{"open", 5},
                {"in_progress", 2},
                {"late", 3},
                {"due_this_week", 4},
                {"made_30d", 820.5},
                {"reject_rate_30d", 0.04},
                {"shortages", 1},
                {"wip_labour", 300},
                {"daily", json::array({{{"date", "2026-03-04"}, {"made", 40}}, {{"date", "2026-03-05"}, {"made", 60.5}}})},
                {"top_products", json::array({{{"name", "Maize flour"}, {"made", 250}}})}};
  // Order 5 is planned and has a due date; order 6 is in progress and has none. That puts 5 first
  // under "Due next" and one order in each group of the work orders page.
  json orders = json::array({{{"id", 5}, {"number", "WO-0005"}, {"product_name", "Bread"}, {"status", "planned"}, {"planned_quantity", 10},
                              {"unit", "loaves"}, {"due_date", "2026-03-07"}},
                             {{"id", 6}, {"number", "WO-0006"}, {"product_name", "Buns"}, {"status", "in_progress"}, {"planned_quantity", 4},
                              {"unit", "trays"}}});
  // Flour is to be bought (5 short at 2 each), Dough is to be made and Salt is covered. Order 6 is
  // missing from the readiness list, and the planning page takes that to mean its materials are
  // there.
  json plan{{"materials", json::array({{{"product", 31}, {"name", "Flour"}, {"unit", "kg"}, {"required", 20}, {"on_hand", 15}, {"short", 5},
                                        {"action", "buy"}, {"unit_cost", 2}},
                                       {{"product", 9}, {"name", "Dough"}, {"unit", "kg"}, {"required", 12.5}, {"short", 12.5}, {"action", "make"}},
                                       {{"product", 33}, {"name", "Salt"}, {"unit", "kg"}, {"required", 1}, {"on_hand", 3}, {"short", 0}}})},
            {"work_orders", json::array({{{"work_order", 5}, {"ready", false}, {"missing", json::array({"Flour", "Sugar"})}}})}};
  // The labour rate is a bare "0" here but is sent back as "0.00", so a save writes amounts in one
  // form whatever the server held.
  json settings{{"overhead_per_labour_hour", "50.00"}, {"overhead_per_unit", "0.00"}, {"default_labour_rate", "0"}, {"lot_prefix", "BATCH"}};
  json doneOrders = json::array({{{"id", 3}, {"number", "WO-0003"}, {"product_name", "Rolls"}, {"status", "completed"},
                                  {"planned_quantity", 40}, {"actual_quantity", 40}, {"unit_cost", 1.5}}});
  // How many POSTs of a work order are answered with 503 before one succeeds.
  int failedPlans = 0;
  bool failOpenOrders = false;
  std::vector<std::string> statusesRead;
  std::vector<std::string> sent;
  std::vector<std::string> keys;
};

TEST_F(FactoryPagesTest, TheDashboardShowsTheServersOverviewAndSavesTheCostingSettings) {
  show("/verticals/manufacturing/dashboard");
  ASSERT_TRUE(waitFor(find::key("factory-late"))) << shownTexts();
  EXPECT_EQ(figure("factory-open").value, "5");
  EXPECT_EQ(figure("factory-late").caption, "4 due this week");
  EXPECT_EQ(figure("factory-late").color, ui::Color::argb(0xFFEF4444));
  EXPECT_EQ(figure("factory-made").value, "820.5");
  EXPECT_EQ(figure("factory-short").color, ui::Color::argb(0xFFF59E0B));
  // The two daily amounts, 40 and 60.5, added together.
  EXPECT_TRUE(tester.exists(find::text("100.5 good units")));
  EXPECT_TRUE(tester.exists(find::text("Maize flour")));
  // Due next: the dated order first, with what the plan says it is short of.
  ASSERT_TRUE(waitFor(find::key("work-order-short-5"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Short of Flour, Sugar")));
  EXPECT_TRUE(tester.exists(find::key("due-next-6")));
  EXPECT_LT(tester.rectOf(find::key("due-next-5")).y, tester.rectOf(find::key("due-next-6")).y);

  tester.tap(find::key("factory-settings-open"));
  ASSERT_TRUE(waitFor(find::key("factory-overhead-hour"))) << shownTexts();
  EXPECT_EQ(fieldText("factory-overhead-hour"), "50.00");
  // An amount of zero opens as an empty field, though the server holds "0.00"; an empty field is
  // saved as "0.00" again.
  EXPECT_EQ(fieldText("factory-overhead-unit"), "");
  EXPECT_EQ(fieldText("factory-lot-prefix"), "BATCH");
  // Text that is not a number never reaches the field.
  tester.enterText(find::key("factory-overhead-hour"), "abc");
  EXPECT_EQ(fieldText("factory-overhead-hour"), "50.00");
  tester.enterText(find::key("factory-overhead-unit"), "12.345");
  tester.tap(find::key("factory-settings-save"));
  ASSERT_TRUE(waitFor(find::text("Costing settings saved"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("factory-settings")));
  // One request carries all four settings, including those left alone. Its keys arrive in
  // alphabetical order, unlike the body checked in BodyOfASave, so the expected text differs in
  // order.
  EXPECT_EQ(writes(), (std::vector<std::string>{
                          R"(PATCH /api/production/manufacturing/settings/ {"default_labour_rate":"0.00","lot_prefix":"BATCH","overhead_per_labour_hour":"50.00","overhead_per_unit":"12.35"})"}));
}

// Open work orders that cannot be read are said as such under the dashboard's "Due next" and the plan's
// "Can they start?", never as none; once the server answers, "Try again" there lists them.
struct OpenOrdersCard {
  // Becomes the end of the test's name, so it must be unique and made of letters, digits and
  // underscores, as GoogleTest requires.
  const char* name;
  const char* route;
  const char* failed;  // the key of the card's failure
  const char* none;    // the key of its "No open work orders."
  const char* listed;  // the key of order 5's row once read
};
class OpenOrdersCardTest : public FactoryPagesTest, public ::testing::WithParamInterface<OpenOrdersCard> {};

TEST_P(OpenOrdersCardTest, SaysItsWorkOrdersCouldNotBeReadRatherThanNone) {
  const OpenOrdersCard& card = GetParam();
  {
    std::lock_guard lock(mutex);
    failOpenOrders = true;
  }
  show(card.route);
  ASSERT_TRUE(waitFor(find::key(card.failed))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Could not load the open work orders")));
  EXPECT_FALSE(tester.exists(find::key(card.none)));
  {
    // The server is mended before the tap, so the retry is the request that finds the orders. The
    // lock is needed because the screen is running and may be asking at this moment.
    std::lock_guard lock(mutex);
    failOpenOrders = false;
  }
  // Scrolls the area holding the failed card before its button is tapped; where scroll areas are
  // nested, the last match is taken.
  tester.scroll(find::type<ui::Scroll>().containing(find::key(card.failed)).last(), {0, 600});
  // Limited to this card, so that a "Try again" elsewhere on the page cannot be the one tapped.
  tester.tap(find::text("Try again").inside(find::key(card.failed)));
  ASSERT_TRUE(waitFor(find::key(card.listed))) << shownTexts();
}

INSTANTIATE_TEST_SUITE_P(DashboardAndPlan, OpenOrdersCardTest,
                         ::testing::Values(OpenOrdersCard{"DueNext", "/verticals/manufacturing/dashboard", "due-next-failed", "due-next-none", "due-next-5"},
                                           OpenOrdersCard{"CanTheyStart", "/verticals/manufacturing/planning", "plan-orders-failed", "plan-no-orders",
                                                          "plan-ready-5"}),
                         [](const ::testing::TestParamInfo<OpenOrdersCard>& info) { return std::string(info.param.name); });

// In a business that writes decimals with a comma the costing settings open as it writes them and save
// unchanged.
TEST_F(FactoryPagesTest, TheCostingSettingsOfACommaBusinessSaveAsTheyOpened) {
  // Replaces the defaults set by the fixture's constructor, and must come before the screen is
  // shown so that its texts are written with a comma.
  PriceFormatter::configure({.thousandsSeparator = " ", .decimalSeparator = ","});
  {
    std::lock_guard lock(mutex);
    settings["overhead_per_labour_hour"] = "50.50";
  }
  show("/verticals/manufacturing/dashboard");
  ASSERT_TRUE(waitFor(find::key("factory-settings-open"))) << shownTexts();
  tester.tap(find::key("factory-settings-open"));
  ASSERT_TRUE(waitFor(find::key("factory-overhead-hour"))) << shownTexts();
  // The server's "50.50" opens as "50,50" and must go back as "50.50" below. If the comma were
  // taken as a thousands separator on saving, the amount would change without anyone editing it.
  EXPECT_EQ(fieldText("factory-overhead-hour"), "50,50");
  tester.tap(find::key("factory-settings-save"));
  ASSERT_TRUE(waitFor(find::text("Costing settings saved"))) << shownTexts();
  // Puts the shared formatter back for tests outside this fixture; those inside it reset it in
  // their constructor.
  PriceFormatter::configure();
  EXPECT_EQ(writes(), (std::vector<std::string>{
                          R"(PATCH /api/production/manufacturing/settings/ {"default_labour_rate":"0.00","lot_prefix":"BATCH","overhead_per_labour_hour":"50.50","overhead_per_unit":"0.00"})"}));
}

// Open while the server is out of reach and its figures change: once the connection check finds it again,
// the dashboard shows the new figures without Refresh being pressed.
TEST_F(FactoryPagesTest, TheDashboardOpenAcrossAnOutageShowsTheServersFiguresAfterIt) {
  ConnectivityService::instance().init();  // the connection check runs as in the program
  show("/verticals/manufacturing/dashboard");
  ASSERT_TRUE(waitFor(find::key("factory-open"))) << shownTexts();
  EXPECT_EQ(figure("factory-open").value, "5");
  ASSERT_TRUE(goOfflineOnceSettled());
  pumpFor(std::chrono::seconds(3));
  {
    // The figure changes while the server is out of reach, so a 9 on the page can only come from a
    // read made after the connection returns.
    std::lock_guard lock(mutex);
    overview["open"] = 9;
  }
  // Both the server and the simulated network have to be back before the connection check can
  // succeed.
  server.setReachable(true);
  networkAvailable = true;
  // The card is looked up before its value is read, because figure() needs it on the page and the
  // dashboard may be redrawing.
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::key("factory-open")) && figure("factory-open").value == "9"; }))
      << shownTexts();
  EXPECT_TRUE(ConnectivityService::instance().isConnected());
}

TEST_F(FactoryPagesTest, PlanningMakesAShortMaterialInANewWorkOrderAndOpensIt) {
  show("/verticals/manufacturing/planning");
  ASSERT_TRUE(waitFor(find::key("plan-make-9"))) << shownTexts();
  // Flour and Dough are short and Salt is not. The cost below is Flour's 5 x 2 = 10; Dough adds
  // nothing because it is to be made.
  EXPECT_TRUE(tester.exists(find::text("Short: 2")));
  EXPECT_TRUE(tester.exists(find::text("About " + PriceFormatter::format(10) + " to buy at today's costs")));
  EXPECT_TRUE(tester.exists(find::key("plan-buy-31")));
  EXPECT_TRUE(tester.exists(find::text("Covered")));
  EXPECT_FALSE(tester.exists(find::key("plan-buy-33")));
  ASSERT_TRUE(waitFor(find::key("plan-ready-6")));
  EXPECT_EQ(tester.one(find::key("plan-ready-line-5")).textContent(), "Waiting for Flour, Sugar");
  EXPECT_EQ(tester.one(find::key("plan-ready-line-6")).textContent(), "Materials are there");

  tester.tap(find::key("plan-make-9"));
  ASSERT_TRUE(waitFor(find::key("new-order-quantity"))) << shownTexts();
  // The dialog opens with the amount the plan is short of. At 2 per portion, 12.5 comes to the 25
  // in materials expected next, once the recipe has been read.
  EXPECT_EQ(fieldText("new-order-quantity"), "12.5");
  ASSERT_TRUE(waitFor(find::text("About " + PriceFormatter::format(25) + " in materials"))) << shownTexts();
  // A quantity of 0 is refused on the page itself: the message appears and no request is sent.
  tester.enterText(find::key("new-order-quantity"), "0");
  tester.tap(find::key("new-order-save"));
  ASSERT_TRUE(waitFor(find::text("Choose what to make and how many.")));
  EXPECT_TRUE(writes().empty());
  tester.enterText(find::key("new-order-quantity"), "1,500");
  tester.tap(find::key("new-order-save"));
  // 42 is the id in the server's 201 answer, so this shows that the page opens the order just
  // created.
  ASSERT_TRUE(waitFor(find::text("order page 42"))) << shownTexts();
  EXPECT_EQ(writes(), (std::vector<std::string>{
                          R"(POST /api/production/work-orders/ {"notes":"","priority":"normal","quantity":"1500.0","recipe":7})"}));
  // Taken after writes() has returned, since that locks the same mutex.
  std::lock_guard lock(mutex);
  EXPECT_FALSE(keys.at(0).empty());
}

TEST_F(FactoryPagesTest, TheProductsPageListsTheBillsByProductAndMakesOne) {
  show("/verticals/manufacturing/products");
  ASSERT_TRUE(waitFor(find::key("bill-7"))) << shownTexts();
  // The server lists Dough (7) before Cake (8); the page puts them in order of product name.
  EXPECT_LT(tester.rectOf(find::key("bill-8")).y, tester.rectOf(find::key("bill-7")).y);
  EXPECT_EQ(tester.one(find::key("bill-line-8")).textContent(), "batch of 12 slices · 0 materials");
  tester.tap(find::key("bill-make-7"));
  ASSERT_TRUE(waitFor(find::key("new-order-recipe"))) << shownTexts();
  // The dropdown holds the recipe's id as text. Opened from a bill, the dialog has its recipe
  // chosen but no quantity, whereas planning fills in both.
  EXPECT_EQ(tester.one(find::key("new-order-recipe").first()).node().as<ui::Dropdown>().value, "7");
  EXPECT_EQ(fieldText("new-order-quantity"), "");
  tester.tap(find::key("new-order-cancel"));
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_FALSE(tester.exists(find::key("new-work-order")));
  EXPECT_TRUE(writes().empty());
}

}  // namespace

TEST_F(FactoryPagesTest, TheWorkOrdersPageGroupsSearchesFiltersAndSwitchesToTheDoneOrders) {
  // These changes come before show(), so the first read already has them. "Proofing" is one of
  // order 5's stages but order 6's current one, which the search below relies on.
  orders[0]["lot_number"] = "LOT-2026-017";
  orders[0]["stages"] = json::array({{{"name", "Mixing"}}, {{"name", "Proofing"}}, {{"name", "Baking"}}});
  orders[0]["progress"] = {{"done", 0}};
  orders[1]["progress"] = {{"done", 1}, {"current", "Proofing"}};
  orders[1]["is_late"] = true;
  orders.push_back({{"id", 9}, {"number", "WO-0009"}, {"product_name", "Pies"}, {"status", "on_hold"}});
  show("/verticals/manufacturing/work-orders");
  ASSERT_TRUE(waitFor(find::key("work-order-6"))) << shownTexts();
  // The order on hold is in the server's answer but belongs to neither group, so each counts 1.
  EXPECT_EQ(tester.one(find::key("work-orders-waiting-title")).textContent(), "Waiting to start  1");
  EXPECT_EQ(tester.one(find::key("work-orders-in-progress-title")).textContent(), "In progress  1");
  EXPECT_FALSE(tester.exists(find::key("work-order-9")));
  // Side by side on a desktop window, waiting on the left; the plan's readiness on the waiting order.
  EXPECT_LT(tester.rectOf(find::key("work-order-5")).x, tester.rectOf(find::key("work-order-6")).x);
  ASSERT_TRUE(waitFor(find::key("work-order-short-5"))) << shownTexts();
  // A planned order with no stage started is not "ready to finish".
  EXPECT_EQ(tester.one(find::key("work-order-stage-5")).textContent(), "0 of 3 · Not started");

  // The search covers the lot number, the current stage, the order number and the product, without
  // regard to case. "proof" finds 6 alone: having a stage of that name, as order 5 does, is not
  // enough.
  const std::vector<std::pair<std::string, std::vector<int>>> searches{{"2026-017", {5}}, {"proof", {6}}, {"wo-000", {5, 6}}, {"bread", {5}}};
  for (const auto& [search, shown] : searches) {
    tester.enterText(find::hint("Find by number, product or lot"), search);
    // Gives the page time to apply the text before both orders are checked, the hidden one
    // included.
    pumpFor(std::chrono::milliseconds(50));
    for (int id : {5, 6}) {
      const bool expected = std::find(shown.begin(), shown.end(), id) != shown.end();
      EXPECT_EQ(tester.exists(find::key("work-order-" + std::to_string(id))), expected) << search << " " << id;
    }
  }
  tester.enterText(find::hint("Find by number, product or lot"), "");
  pumpFor(std::chrono::milliseconds(50));
  tester.tap(find::key("chip-Late"));
  // Waits for order 5 to go, as it is not late, and then checks that the late order 6 is still
  // there.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("work-order-5")); })) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("work-order-6")));

  // On a phone the groups stack, in progress first.
  tester.tap(find::key("chip-all"));
  // Narrow enough for the stacked layout. The order of the groups turns round: waiting is first on
  // a wide window, in progress is first here.
  tester.setWindowSize({420, 900});
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::key("work-order-5")); })) << shownTexts();
  EXPECT_LT(tester.rectOf(find::key("work-orders-in-progress-title")).y, tester.rectOf(find::key("work-orders-waiting-title")).y);

  tester.setWindowSize({1280, 720});
  tester.tap(find::key("work-orders-done"));
  ASSERT_TRUE(waitFor(find::key("work-order-unit-cost-3"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("work-order-5")));
  std::lock_guard lock(mutex);
  // The done orders come from a new request with status "done", not from filtering the open list
  // already read.
  EXPECT_EQ(statusesRead.back(), "done");
}

TEST_F(FactoryPagesTest, AnOnHoldOnlyListShowsTwoEmptyGroupsAndAnEmptyListItsText) {
  orders = json::array({{{"id", 9}, {"number", "WO-0009"}, {"product_name", "Pies"}, {"status", "on_hold"}}});
  doneOrders = json::array();
  show("/verticals/manufacturing/work-orders");
  ASSERT_TRUE(waitFor(find::key("work-orders-waiting-title"))) << shownTexts();
  // The list is not empty, so both groups are drawn with a count of 0 even though its one order
  // appears in neither.
  EXPECT_EQ(tester.one(find::key("work-orders-waiting-title")).textContent(), "Waiting to start  0");
  EXPECT_EQ(tester.one(find::key("work-orders-in-progress-title")).textContent(), "In progress  0");
  tester.tap(find::key("work-orders-done"));
  ASSERT_TRUE(waitFor(find::text("Nothing finished yet."))) << shownTexts();
}

TEST_F(FactoryPagesTest, PlanningFromTheWorkOrdersPageRetriesUnderOneKeyAndOpensTheNewOrder) {
  // The first POST is answered with 503 and the second with the new order.
  failedPlans = 1;
  show("/verticals/manufacturing/work-orders");
  ASSERT_TRUE(waitFor(find::key("work-orders-new"))) << shownTexts();
  tester.tap(find::key("work-orders-new"));
  ASSERT_TRUE(waitFor(find::key("new-order-recipe"))) << shownTexts();
  // Waits until both recipes are among the options; before that the dropdown has no "7" to choose.
  ASSERT_TRUE(pumpUntil([&] { return tester.one(find::key("new-order-recipe").first()).node().as<ui::Dropdown>().options.size() == 2; }));
  // Makes the choice by calling the dropdown's handler directly with the recipe's id as text,
  // without opening the menu.
  tester.one(find::key("new-order-recipe").first()).node().as<ui::Dropdown>().onChanged(std::string("7"));
  tester.enterText(find::key("new-order-quantity"), "3");
  tester.tap(find::key("new-order-save"));
  // Waits for the server to have the request and for the page to show its error. The lock is
  // released between looks, so the handler can get on with its answer.
  ASSERT_TRUE(pumpUntil([&] {
    std::lock_guard lock(mutex);
    return !sent.empty() && tester.exists(find::key("new-order-error"));
  })) << shownTexts();
  // Saved again with nothing edited, so this is the same plan sent once more and not a second one.
  tester.tap(find::key("new-order-save"));
  ASSERT_TRUE(waitFor(find::text("order page 42"))) << shownTexts();
  std::lock_guard lock(mutex);
  // At least two rather than exactly two, which leaves room for further attempts; each of them
  // must carry the first one's key, so the server can tell a repeat from a new order.
  ASSERT_GE(keys.size(), 2u);
  for (const std::string& key : keys) EXPECT_EQ(key, keys.front());
  EXPECT_FALSE(keys.front().empty());
  EXPECT_EQ(sent.back(), R"(POST /api/production/work-orders/ {"notes":"","priority":"normal","quantity":"3.0","recipe":7})");
}
