// The menu screens on the headless tester against the loopback server: a recipe's details with its cost,
// the recipe editor converting a line in grams to its kilogram stock with the loss and sending an inactive
// recipe back inactive; a batch planned, started, finished through the sheet and cancelled; a combo put
// together, refused with a price that is no number and saved; the bakery's batches started, completed and
// cancelled with one call per tap.

#include <atomic>
#include <memory>
#include <mutex>
#include <map>
#include <optional>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "screens/verticals/bakery/bakery_screen.hpp"
#include "screens/verticals/restaurant/menu/menu_recipes_screen.hpp"
#include "screens/verticals/restaurant/menu/recipe_details_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/open_stock_lines.hpp"
#include "support/typed_amounts.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

// The figures hang together: 500 g with 20 % lost takes 500 / 0.8 = 625 g, or 0.625 kg, which at
// 4000 a kg costs 2500. Spread over 10 portions that is 250 each, 25 % of the price of 1000,
// leaving 750. Change one number and the tests that read the cost need the others changed with it.
// The blank line and the stray spaces in the instructions are deliberate input for the step count
// and the saved body.
const char* kStew = R"({"id": 3, "product": 50, "product_name": "Beef stew", "name": "Beef stew", "yield_quantity": "10",
  "yield_unit": "portions", "production_method": "made_to_order", "prep_time_minutes": 15, "process_time_minutes": 90,
  "instructions": "Brown the beef\n\n  Simmer  ", "is_active": false,
  "ingredients": [{"id": 31, "product": 9, "product_name": "Beef", "quantity": "500", "unit": "g", "unit_ref": 1,
                   "wastage_percent": "20", "stock_unit": "kg", "stock_unit_id": 2, "stock_unit_category": "weight",
                   "unit_cost": "4000", "tracks_stock": true}],
  "stages": [],
  "costing": {"total": "2500", "per_portion": "250", "selling_price": "1000", "food_cost_percent": "25", "margin": "750",
              "problems": ["Salt has no cost"], "lines": [{"ingredient": 31, "cost": "2500", "stock_quantity": "0.625", "stock_unit": "kg"}]}})";

// Holds what the server "knows" as plain JSON members which the handlers read and change, so a
// screen that reads again sees the effect of its own calls. The constructor registers what the
// recipe details need; a test adds the routes of other screens before it calls openAt, because a
// screen starts reading as soon as it is shown.
class MenuScreensTest : public LoopbackScreenTest {
 protected:
  MenuScreensTest() : LoopbackScreenTest({"add_product", "production.change_productionbatch"}) {
    PriceFormatter::configure();
    tester.setWindowSize({1280, 1600});
    // The read gives the same stew each time and the PUT only echoes its body without storing it.
    // A test therefore checks a save by the request that was sent, not by what a later read shows.
    server.get("/api/production/recipes/3/", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, json::parse(kStew)); });
    server.put("/api/production/recipes/3/", [](const httplib::Request& req, httplib::Response& res) { answer(res, 200, json::parse(req.body)); });
    // The details word this as "2 ready, and ingredients to cook 4 more.", from ready and
    // can_cook.
    server.get("/api/production/availability/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"product", 50}, {"can_make", 6}, {"ready", 2}, {"can_cook", 4}}}));
    });
    server.get("/api/products/categories/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 6}, {"name", "Mains"}, {"is_active", true}}}));
    });
    // The conversion factors are in grams: an amount in g is divided by 1000 to reach a stock kept
    // in kg. The stew's line needs both units to show what it takes from the stock.
    server.get("/api/products/units/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 1}, {"name", "Gram"}, {"code", "g"}, {"symbol", "g"}, {"category", "weight"}, {"conversion_factor", 1},
                                     {"is_active", true}},
                                    {{"id", 2}, {"name", "Kilogram"}, {"code", "kg"}, {"symbol", "kg"}, {"category", "weight"},
                                     {"conversion_factor", 1000}, {"is_active", true}}}));
    });
    // The default warehouse comes second on purpose. A form that simply took the first entry would
    // send 4, and the batch test expects 1.
    server.get("/api/warehouse/warehouses/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 2}, {"next", nullptr},
                        {"results", {{{"id", 4}, {"name", "Store"}, {"is_default", false}}, {{"id", 1}, {"name", "Kitchen"}, {"is_default", true}}}}});
    });
    server.get("/api/production/batches/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      answer(res, 200, batches);
    });
    // The batch is put in the list before the answer is sent or lost, so after a lost answer the
    // next read does show it. The id is fixed at 8, which the tests rely on in keys such as
    // batch-start-8. It goes in front of batch 9.
    server.post("/api/production/batches/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      json batch{{"id", 8}, {"recipe", 3}, {"status", "planned"}, {"planned_quantity", json::parse(req.body)["planned_quantity"]},
                 {"scheduled_for", "2026-03-05T09:30:00"}};
      batches.insert(batches.begin(), batch);
      // exchange reads the flag and clears it in one step, so one lost answer is used up by one
      // request and the next press is answered normally.
      if (loseNextBatch.exchange(false)) return testsupport::loseAnswer(res);
      answer(res, 201, batch);
    });
    // One handler serves three actions: the first group of the pattern is the batch's id and the
    // second the action. The pattern admits no other action, so the ifs need no fallback. An id
    // that is not in the list falls out of the loop to the 404.
    server.post(R"(/api/production/batches/(\d+)/(start|cancel|complete)/)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      const int id = std::stoi(req.matches[1]);
      const std::string action = req.matches[2];
      for (json& batch : batches) {
        if (batch["id"] != id) continue;
        if (action == "start") batch["status"] = "in_progress";
        if (action == "cancel") batch["status"] = "cancelled";
        if (action == "complete") {
          batch["status"] = "completed";
          // The report is fixed and is not worked out from the batch: a batch planned at 1000
          // still reports 9.5 made of 10, hence 95 %. The tests expect these numbers whatever
          // quantity was planned.
          batch["report"] = {{"planned", 10}, {"made", 9.5}, {"yield_percent", 95}, {"unit_cost", 260}, {"standard_unit_cost", 250}};
          // The negative variance means less was used than the recipe says. Its worth on the
          // screen is 0.25 x 4000 = 1000.
          batch["inputs"] = {{{"product", 9}, {"product_name", "Beef"}, {"variance", "-0.25"}, {"unit_cost", 4000}, {"stock_unit", "kg"}}};
        }
        // As with a new batch, the status has already changed here, so a lost answer leaves a
        // change the client has not been told of.
        if (loseNextBatch.exchange(false)) return testsupport::loseAnswer(res);
        return answer(res, 200, batch);
      }
      answer(res, 404, {{"detail", "Not found."}});
    });
    server.get("/api/production/recipes/3/standard/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"inputs", json::array({{{"product", 9}, {"product_name", "Beef"}, {"quantity", "5"}, {"unit_label", "kg"},
                                                 {"tracks_stock", true}, {"unit_cost", "4000"}, {"on_hand", "50"}}})}});
    });
  }
  // The screen goes first, while the server can still answer it. The server must be stopped in
  // this destructor and not later: the handlers use batches, mains and the mutex through this, and
  // those members are destroyed as soon as this body ends, before the base class is torn down.
  ~MenuScreensTest() override {
    endScreen();
    server.stop();
  }

  // Puts the three screens under test behind one router and starts at the given location. The
  // details take their recipe id from the path, and stoll throws if that part is not a number, so
  // pass something like "/verticals/restaurant/menu/3".
  void openAt(const std::string& location) {
    startRouter({Route{.path = "/menu", .builder = [](const router::RouteState&) { return ui::view<MenuRecipesScreen>(MenuRecipesScreenProps{}); }},
                 Route{.path = "/verticals/restaurant/menu/:id",
                       .builder = [](const router::RouteState& s) {
                         return ui::view<RecipeDetailsScreen>(RecipeDetailsScreenProps{.recipeId = std::stoll(s.pathParameters.at("id"))});
                       }},
                 Route{.path = "/bakery", .builder = [](const router::RouteState&) { return ui::view<BakeryScreen>(BakeryScreenProps{}); }}},
                location);
  }
  // The key must sit on the Text node itself, since the node is read as a ui::Text. For an input
  // use fieldText, which looks for the editable part inside the keyed widget.
  std::string text(const std::string& key) { return tester.one(find::key(key)).node().as<ui::Text>().text; }
  std::string fieldText(const std::string& key) { return tester.one(find::type<ui::EditableText>().inside(find::key(key))).textContent(); }
  // Counts by method as well as path because a list and its create share one path: a GET that
  // reads the batches again must not count as a batch created.
  std::size_t sent(const std::string& method, const std::string& path) {
    std::size_t count = 0;
    for (const auto& request : server.requestsTo(path)) count += request.method == method ? 1 : 0;
    return count;
  }
  // Each match overwrites the one before, so the last request of that method remains. Without a
  // match the result is a JSON null, which differs from the empty object some tests expect. A
  // matching request has to carry JSON, as parse throws on an empty body.
  json lastBody(const std::string& method, const std::string& path) {
    json body;
    for (const auto& request : server.requestsTo(path)) {
      if (request.method == method) body = json::parse(request.body);
    }
    return body;
  }

  // The mains tab's reads and the save of Chicken's sides (41), which makes the main with Rice (42).
  void serveMains() {
    // No recipes at all: the menu opens on its empty list and the mains tab is the part under
    // test.
    server.get("/api/production/recipes/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"results", json::array()}, {"next", nullptr}});
    });
    server.get("/api/production/mains/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      answer(res, 200, mains);
    });
    // A read without both query values is refused with a 400, so the dishes appear only if the
    // editor asked for the full list and for the one meant for mains. Flour is there to be left
    // out, being not sellable.
    server.get("/api/production/ingredients/", [](const httplib::Request& req, httplib::Response& res) {
      if (req.get_param_value("all") != "1" || req.get_param_value("for_mains") != "1") return answer(res, 400, {{"detail", "query"}});
      answer(res, 200, json::array({{{"id", 41}, {"name", "Chicken"}, {"is_sellable", true}, {"price", "2000"}},
                                    {{"id", 42}, {"name", "Rice"}, {"is_sellable", true}, {"price", "500"}},
                                    {{"id", 43}, {"name", "Flour"}, {"is_sellable", false}}}));
    });
    // The result is fixed and the body is not looked at, so a test checks the sent sides through
    // lastBody. The mains are changed before the answer may be lost, which lets the tab show
    // Chicken even when the editor heard nothing.
    server.put("/api/production/mains/41/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      mains = json::array({{{"id", 41}, {"name", "Chicken"}, {"price", 2000}, {"sides", {{{"id", 42}, {"name", "Rice"}, {"price", 500}}}}}});
      if (loseNextSave.exchange(false)) return testsupport::loseAnswer(res);
      answer(res, 200, mains[0]);
    });
  }

  // Each row covers a case of the production list: 1 is planned without a date, 2 is running, has
  // a date and lacks a recipe name, and 3 has a fractional quantity. Row 2 must stay at index 1,
  // where the stock lines test changes it directly.
  json bakeryBatches = json::array({{{"id", 1}, {"recipe", 5}, {"recipe_name", "Loaf"}, {"status", "planned"}, {"planned_quantity", 24}},
                                    {{"id", 2}, {"recipe", 5}, {"status", "in_progress"}, {"planned_quantity", 24}, {"scheduled_for", "2025-03-05"}},
                                    {{"id", 3}, {"recipe", 6}, {"recipe_name", "Buns"}, {"status", "planned"}, {"planned_quantity", 2.5}}});
  json mains = json::array();
  // The two lose flags are atomic because a test sets them without taking the mutex while a
  // handler may be reading them.
  std::atomic<bool> loseNextSave{false};
  std::atomic<bool> loseNextBatch{false};
  // Both refuse flags start set and are cleared by the first refusal, so the first cancel and the
  // first complete of a bakery batch fail and the following ones go through. They are read and
  // written under the mutex.
  bool refuseCancel = true;
  bool refuseComplete = true;
  // Guards the JSON lists, the refuse flags and the values that tests share with their own
  // handlers. Requests are handled apart from the test's own code, so take it before touching any
  // of these from a test while the server runs.
  std::mutex mutex;
  // Batch 9 is there from the start and planned, so a test can wait for batch-start-9 as the sign
  // that the batches have been read.
  json batches = json::array({{{"id", 9}, {"recipe", 3}, {"status", "planned"}, {"planned_quantity", 4}, {"scheduled_for", "2026-03-04T08:00:00"}}});
};

TEST_F(MenuScreensTest, TheDetailsShowTheCostAndAnInactiveRecipeEditedStaysInactive) {
  openAt("/verticals/restaurant/menu/3");
  ASSERT_TRUE(waitFor(find::text("Cost a portion"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text(PriceFormatter::format(250))));
  // 250 of a price of 1000 is 25 %, which is within the 33 % the label names.
  EXPECT_TRUE(tester.exists(find::text("On target (33% or less)")));
  // Follows from the one entry in the costing's problems; the total is still shown beside it.
  EXPECT_TRUE(tester.exists(find::text("The cost is incomplete")));
  EXPECT_TRUE(tester.exists(find::text("INACTIVE")));
  EXPECT_EQ(text("recipe-ingredient-cost-31"), PriceFormatter::format(2500));
  // The availability comes from its own request and may arrive after the recipe, so it is waited
  // for instead of being checked at once.
  ASSERT_TRUE(waitFor(find::text("2 ready, and ingredients to cook 4 more."))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("recipe-step-2")));
  EXPECT_FALSE(tester.exists(find::key("recipe-step-3"))) << "the blank line is not a step";
  ASSERT_TRUE(waitFor(find::key("batch-start-9"))) << shownTexts();

  tester.tap(find::key("recipe-edit"));
  ASSERT_TRUE(waitFor(find::key("recipe-line-takes-1"))) << shownTexts();
  // The line can only be converted once the units have been read, so this polls: 500 g / (1 -
  // 0.20) = 625 g, then / 1000 = 0.625 kg. The editor works this out itself and must agree with
  // the server's stock_quantity.
  ASSERT_TRUE(pumpUntil([&] { return text("recipe-line-takes-1") == "takes 0.625 kg"; })) << shownTexts();
  EXPECT_EQ(text("recipe-line-cost-1"), PriceFormatter::format(2500));
  EXPECT_EQ(text("recipe-food-cost-text"), "Food cost 25.0% of the price");

  // A loss of 100 would take endless stock: the line is not costed and the save is refused.
  tester.enterText(find::key("recipe-line-loss-1"), "100");
  EXPECT_EQ(text("recipe-line-cost-1"), "-");
  tester.tap(find::key("recipe-save"));
  ASSERT_TRUE(waitFor(find::text("Enter a loss from 0 to below 100 % for Beef."))) << shownTexts();
  // Puts back the loaded loss, so that the body below shows a recipe nobody changed.
  tester.enterText(find::key("recipe-line-loss-1"), "20");
  tester.tap(find::key("recipe-save"));
  ASSERT_TRUE(pumpUntil([&] { return sent("PUT", "/api/production/recipes/3/") == 1; })) << shownTexts();
  // Comparing the whole body also shows what is left out: the ids, product names, stock units and
  // costing that came with the read. Amounts go back as strings written from numbers, so "10"
  // returns as "10.0" and the loss as "20.00". The instructions lose their outer spaces but keep
  // the blank line and the indent within. The is_active of false must survive, or saving would put
  // the dish back on sale.
  EXPECT_EQ(lastBody("PUT", "/api/production/recipes/3/"),
            json::parse(R"({"product": 50, "name": "Beef stew", "yield_quantity": "10.0", "yield_unit": "portions",
              "production_method": "made_to_order", "prep_time_minutes": 15, "process_time_minutes": 90,
              "instructions": "Brown the beef\n\n  Simmer", "is_active": false,
              "ingredients": [{"product": 9, "quantity": "500.0", "unit": "g", "unit_ref": 1, "wastage_percent": "20.00"}],
              "stages": []})"));
  ASSERT_TRUE(waitFor(find::text("Recipe saved"))) << shownTexts();
}

// The food cost reads as the business writes decimals, on the recipe and while it is edited.
TEST_F(MenuScreensTest, TheFoodCostIsWrittenAsTheBusinessWritesDecimals) {
  // Holds until the end of the test and is made before the screen opens, so that everything is
  // drawn under the comma convention.
  const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
  openAt("/verticals/restaurant/menu/3");
  ASSERT_TRUE(waitFor(find::text("Cost a portion"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("25,0%"))) << shownTexts();
  tester.tap(find::key("recipe-edit"));
  ASSERT_TRUE(waitFor(find::key("recipe-food-cost-text"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return text("recipe-food-cost-text") == "Food cost 25,0% of the price"; })) << text("recipe-food-cost-text");
}

TEST_F(MenuScreensTest, ANewRecipeTakesItsDishNameRefusesTheDishAsIngredientAndIsCreated) {
  // The list is empty and stays so: the create below only echoes its body. The test is about the
  // editor and what it sends.
  server.get("/api/production/recipes/", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, {{"results", json::array()}, {"next", nullptr}});
  });
  server.get("/api/production/ingredients/", [](const httplib::Request&, httplib::Response& res) {
    // Beef stew is sellable and Beef is a raw material, so the two pickers can be told apart: the
    // dish picker must hide Beef while the ingredient picker offers both.
    answer(res, 200, json::array({{{"id", 50}, {"name", "Beef stew"}, {"is_sellable", true}, {"price", "1000"}},
                                  {{"id", 9}, {"name", "Beef"}, {"is_raw_material", true}, {"unit", 2}, {"unit_label", "kg"}, {"cost", "4000"}}}));
  });
  server.post("/api/production/recipes/", [](const httplib::Request& req, httplib::Response& res) { answer(res, 201, json::parse(req.body)); });
  openAt("/menu");
  ASSERT_TRUE(waitFor(find::text("New dish recipe"))) << shownTexts();
  tester.tap(find::key("menu-new"));
  ASSERT_TRUE(waitFor(find::key("recipe-dish"))) << shownTexts();
  EXPECT_EQ(fieldText("recipe-of"), "portions");
  tester.tap(find::key("recipe-dish"));
  ASSERT_TRUE(waitFor(find::key("product-option-50"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("product-option-9"))) << "a dish is a sellable product";
  tester.tap(find::key("product-option-50"));
  // Choosing the dish fills in the recipe's name, which was not typed anywhere in this test.
  ASSERT_TRUE(pumpUntil([&] { return fieldText("recipe-name") == "Beef stew"; })) << shownTexts();
  // The dish itself is tried first and must be refused, then Beef is accepted. Waiting for the
  // search field to go away keeps the second round from tapping "add" under a picker that is still
  // open.
  for (int product : {50, 9}) {
    tester.tap(find::key("recipe-add-line"));
    ASSERT_TRUE(waitFor(find::key("product-option-" + std::to_string(product)))) << shownTexts();
    tester.tap(find::key("product-option-" + std::to_string(product)));
    pumpUntil([&] { return !tester.exists(find::key("product-option-search")); });
  }
  ASSERT_TRUE(waitFor(find::text("A dish cannot be its own ingredient."))) << shownTexts();
  // Beef gets number 1, so the refused dish left no line behind.
  ASSERT_TRUE(waitFor(find::key("recipe-line-amount-1"))) << shownTexts();
  tester.tap(find::key("recipe-save"));
  ASSERT_TRUE(waitFor(find::text("Enter how much Beef the recipe uses."))) << shownTexts();
  // With no loss, 2 kg at 4000 cost 8000. The yield is 1 portion, so that is also the cost per
  // portion, and against the price of 1000 it makes 800 %. The food cost is not capped at 100.
  tester.enterText(find::key("recipe-line-amount-1"), "2");
  EXPECT_EQ(text("recipe-line-takes-1"), "takes 2 kg");
  EXPECT_EQ(text("recipe-per-unit"), PriceFormatter::format(8000));
  EXPECT_EQ(text("recipe-food-cost-text"), "Food cost 800.0% of the price");
  tester.tap(find::key("recipe-save"));
  ASSERT_TRUE(pumpUntil([&] { return sent("POST", "/api/production/recipes/") == 1; })) << shownTexts();
  // What the user never touched goes out with its default: a yield of 1 portion, no times, no
  // stages, a loss of 0 and active. The unit is the stock label "kg" and unit_ref is null, unlike
  // the stew's line, which refers to a unit.
  EXPECT_EQ(lastBody("POST", "/api/production/recipes/"),
            json::parse(R"({"product": 50, "name": "Beef stew", "yield_quantity": "1.0", "yield_unit": "portions",
              "production_method": "made_to_order", "prep_time_minutes": 0, "process_time_minutes": 0, "instructions": "",
              "is_active": true, "ingredients": [{"product": 9, "quantity": "2.0", "unit": "kg", "unit_ref": null, "wastage_percent": "0.00"}],
              "stages": []})"));
}

TEST_F(MenuScreensTest, OnANarrowWindowTheRecipeEditorIsAPageWithItsCostBar) {
  server.get("/api/production/recipes/", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, {{"results", json::array()}, {"next", nullptr}});
  });
  // Replaces the 1280 set by the constructor, and does so before the screen is opened so that it
  // is laid out narrow from the start.
  tester.setWindowSize({800, 1400});
  openAt("/menu");
  ASSERT_TRUE(waitFor(find::text("New dish recipe"))) << shownTexts();
  tester.tap(find::key("menu-new"));
  ASSERT_TRUE(waitFor(find::key("recipe-bar-cost"))) << shownTexts();
  // Without ingredients the cost is a formatted zero and not the dash shown for a line that cannot
  // be costed.
  EXPECT_EQ(text("recipe-bar-cost"), PriceFormatter::format(0) + " per portion");
  EXPECT_TRUE(tester.exists(find::text("New recipe")));
  EXPECT_TRUE(tester.exists(find::text("Save")));
  // The empty form is refused at the missing dish, before any complaint about name or ingredients.
  // No route for a create is registered here, as nothing should be sent.
  tester.tap(find::key("recipe-save"));
  ASSERT_TRUE(waitFor(find::text("Choose the dish this recipe makes."))) << shownTexts();
  tester.tap(find::key("recipe-back"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("recipe-bar-cost")); })) << shownTexts();
}

TEST_F(MenuScreensTest, DeletingAsksFirstAndSendsOneDelete) {
  // A 204 has no body, so the screen must report the deletion without reading an answer.
  server.del("/api/production/recipes/3/", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  openAt("/verticals/restaurant/menu/3");
  ASSERT_TRUE(waitFor(find::key("recipe-more"))) << shownTexts();
  tester.tap(find::key("recipe-more"));
  ASSERT_TRUE(waitFor(find::text("Delete the recipe"))) << shownTexts();
  tester.tap(find::text("Delete the recipe"));
  ASSERT_TRUE(waitFor(find::text("Delete Beef stew?"))) << shownTexts();
  tester.tap(find::key("recipe-keep"));
  // The count is read only after the dialog has gone, so that the "keep" tap has been dealt with
  // by then.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Delete Beef stew?")); }));
  EXPECT_EQ(sent("DELETE", "/api/production/recipes/3/"), 0u);
  tester.tap(find::key("recipe-more"));
  ASSERT_TRUE(waitFor(find::text("Delete the recipe"))) << shownTexts();
  tester.tap(find::text("Delete the recipe"));
  ASSERT_TRUE(waitFor(find::key("recipe-delete-confirm"))) << shownTexts();
  tester.tap(find::key("recipe-delete-confirm"));
  ASSERT_TRUE(waitFor(find::text("Beef stew deleted"))) << shownTexts();
  // Counts over the whole test: the round that ended with "keep" added nothing and the confirmed
  // one added one.
  EXPECT_EQ(sent("DELETE", "/api/production/recipes/3/"), 1u);
}

TEST_F(MenuScreensTest, ABatchIsPlannedStartedFinishedAndAnotherCancelled) {
  openAt("/verticals/restaurant/menu/3");
  ASSERT_TRUE(waitFor(find::key("batch-start-9"))) << shownTexts();
  tester.tap(find::key("recipe-new-batch"));
  ASSERT_TRUE(waitFor(find::key("batch-quantity"))) << shownTexts();
  // The quantity is proposed from the recipe's yield of 10.
  EXPECT_EQ(fieldText("batch-quantity"), "10.0");
  tester.enterText(find::key("batch-quantity"), "abc");
  tester.tap(find::key("batch-create"));
  ASSERT_TRUE(waitFor(find::text("Enter valid quantity"))) << shownTexts();
  // Under the convention in force here the comma groups thousands, so this is 1000 and not 1.
  tester.enterText(find::key("batch-quantity"), "1,000");
  // The warehouses come by a request of their own. Saving before the default is filled in could
  // send a batch without a warehouse.
  ASSERT_TRUE(waitFor(find::text("Kitchen"))) << "the default warehouse is chosen" << shownTexts();
  tester.tap(find::key("batch-create"));
  ASSERT_TRUE(pumpUntil([&] { return sent("POST", "/api/production/batches/") == 1; })) << shownTexts();
  const json created = lastBody("POST", "/api/production/batches/");
  EXPECT_EQ(created["recipe"], 3);
  // The quantity is sent as a number, as a JSON string would not compare equal to 1000.0. The
  // recipe body, in contrast, writes its amounts as strings.
  EXPECT_EQ(created["planned_quantity"], 1000.0);
  EXPECT_EQ(created["warehouse"], 1);
  // The moment depends on the clock, so just its presence as a string is checked.
  EXPECT_TRUE(created["scheduled_for"].is_string());

  ASSERT_TRUE(waitFor(find::key("batch-start-8"))) << shownTexts();
  tester.tap(find::key("batch-start-8"));
  // Both conditions together: the start button may vanish for a moment while the list is redrawn,
  // and only the finish button shows that the new status has arrived.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("batch-start-8")) && tester.exists(find::key("batch-finish-8")); }))
      << shownTexts();
  EXPECT_EQ(sent("POST", "/api/production/batches/8/start/"), 1u);
  EXPECT_EQ(text("batch-status-8"), "IN PROGRESS");

  tester.tap(find::key("batch-finish-8"));
  ASSERT_TRUE(waitFor(find::key("batch-facts-9"))) << shownTexts();
  // Finished as the sheet proposes it, with no amounts typed in.
  tester.tap(find::key("batch-finish"));
  ASSERT_TRUE(waitFor(find::key("batch-result-made-8"))) << shownTexts();
  EXPECT_EQ(sent("POST", "/api/production/batches/8/complete/"), 1u);
  // These three texts come from the fixture's fixed report, not from the 1000 planned above.
  EXPECT_EQ(text("batch-result-made-8"), "9.5 of 10 portions");
  EXPECT_EQ(text("batch-result-yield-8"), "95%");
  // The key joins batch 8 and product 9. The amount is the size of the variance times the unit
  // cost, 0.25 x 4000 = 1000, with the direction told in words.
  EXPECT_EQ(text("batch-result-input-8-9"), "Beef: -0.25 kg (less than the recipe, " + PriceFormatter::format(1000) + ")");

  tester.tap(find::key("batch-cancel-9"));
  // Existence is checked before the text because text() needs the node, and the list may be
  // between two states while it is polled.
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::key("batch-status-9")) && text("batch-status-9") == "CANCELLED"; })) << shownTexts();
  EXPECT_EQ(sent("POST", "/api/production/batches/9/cancel/"), 1u);
  // A cancelled batch no longer offers to be cancelled.
  EXPECT_FALSE(tester.exists(find::key("batch-cancel-9")));
}

TEST_F(MenuScreensTest, ACombosItemsNameAndPriceAreFilledInAndItsBodyIsSent) {
  server.get("/api/production/recipes/", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, {{"results", json::array()}, {"next", nullptr}});
  });
  server.get("/api/production/ingredients/", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, json::array({{{"id", 41}, {"name", "Chicken"}, {"is_sellable", true}, {"price", "2000"}, {"cost", "900"}},
                                  {{"id", 42}, {"name", "Rice"}, {"is_sellable", true}, {"price", "500"}, {"cost", "150"}}}));
  });
  server.post("/api/production/recipes/combos/", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 201, {{"id", 70}, {"name", "Chicken with Rice"}, {"is_combo", true}});
  });
  openAt("/menu");
  ASSERT_TRUE(waitFor(find::text("No recipes yet"))) << shownTexts();
  tester.tap(find::text("Combos"));
  ASSERT_TRUE(waitFor(find::text("New combo"))) << shownTexts();
  tester.tap(find::key("menu-new"));
  ASSERT_TRUE(waitFor(find::key("combo-add"))) << shownTexts();
  // The quantity fields are numbered by position and not by product: 41 - 40 = 1 and 42 - 40 = 2.
  // Waiting for the new row also makes sure that the pick has landed before the next one starts.
  for (int product : {41, 42}) {
    tester.tap(find::key("combo-add"));
    ASSERT_TRUE(waitFor(find::key("product-option-" + std::to_string(product)))) << shownTexts();
    tester.tap(find::key("product-option-" + std::to_string(product)));
    ASSERT_TRUE(waitFor(find::key("combo-quantity-" + std::to_string(product - 40)))) << shownTexts();
  }
  // Neither field was typed: the name joins the items and the price is their sum, 2000 + 500.
  EXPECT_EQ(fieldText("combo-name"), "Chicken with Rice");
  EXPECT_EQ(fieldText("combo-price"), "2500");
  tester.enterText(find::key("combo-price"), "ten");
  tester.tap(find::key("combo-save"));
  ASSERT_TRUE(waitFor(find::text("Enter the combo price as a number of 0 or more."))) << shownTexts();
  EXPECT_EQ(sent("POST", "/api/production/recipes/combos/"), 0u);
  tester.enterText(find::key("combo-price"), "2,400");
  // The items cost 2500 apart, so 2400 saves 100, and 100 / 2500 is 4 %. It is worked out as the
  // price is typed, before anything is sent.
  EXPECT_EQ(text("combo-saving"), PriceFormatter::format(100) + " (4%)");
  tester.tap(find::key("combo-save"));
  ASSERT_TRUE(pumpUntil([&] { return sent("POST", "/api/production/recipes/combos/") == 1; })) << shownTexts();
  // The grouped "2,400" goes out as "2400.00". No category was chosen, which is sent as null and
  // not left out.
  EXPECT_EQ(lastBody("POST", "/api/production/recipes/combos/"),
            json::parse(R"({"name": "Chicken with Rice", "price": "2400.00", "category": null, "description": "", "is_active": true,
              "items": [{"product": 41, "quantity": "1.0"}, {"product": 42, "quantity": "1.0"}]})"));
  ASSERT_TRUE(waitFor(find::text("Chicken with Rice saved: it sells at the till"))) << shownTexts();
}

// A new recipe and a new combo whose answers were lost: the editor says it may have been recorded and the
// menu is read again; other entries are then held back, and the same entries pressed again go under the
// first press's key, so the server makes one recipe and one combo.
TEST_F(MenuScreensTest, ANewRecipeOrComboWhoseAnswerWasLostHoldsChangedEntriesBackAndGoesAgainUnderTheEditorsKey) {
  server.get("/api/production/recipes/", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, {{"results", json::array()}, {"next", nullptr}});
  });
  server.get("/api/production/ingredients/", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, json::array({{{"id", 50}, {"name", "Beef stew"}, {"is_sellable", true}, {"price", "1000"}},
                                  {{"id", 41}, {"name", "Chicken"}, {"is_sellable", true}, {"price", "2000"}},
                                  {{"id", 42}, {"name", "Rice"}, {"is_sellable", true}, {"price", "500"}},
                                  {{"id", 9}, {"name", "Beef"}, {"is_raw_material", true}, {"unit", 2}, {"unit_label", "kg"}, {"cost", "4000"}}}));
  });
  // The server records each create once per key, and loses the answer to the first.
  auto records = std::make_shared<std::map<std::string, std::set<std::string>>>();
  // Builds a handler bound to one path, so that recipes and combos lose their first answer
  // separately. The records are held by shared_ptr because the handlers stay registered until the
  // fixture's destructor stops the server, when this test's locals are already gone.
  auto made = [this, records](const std::string& path) {
    return [this, records, path](const httplib::Request& req, httplib::Response& res) {
      bool first = false;
      {
        std::lock_guard lock(mutex);
        // Must be read before the insert below, after which the set is never empty. A request
        // without the header gives an empty string, which is recorded too and is what the check
        // for "" at the end looks for.
        first = (*records)[path].empty();
        (*records)[path].insert(req.get_header_value("X-Idempotency-Key"));
      }
      if (first) return testsupport::loseAnswer(res);
      json record = json::parse(req.body);
      record["id"] = 70;
      answer(res, 201, record);
    };
  };
  server.post("/api/production/recipes/", made("/api/production/recipes/"));
  server.post("/api/production/recipes/combos/", made("/api/production/recipes/combos/"));
  // An ASSERT in a lambda only leaves that lambda, so a failed pick does not stop its caller by
  // itself. The ASSERT_NO_FATAL_FAILURE around fill is what ends the test.
  auto pick = [this](const std::string& add, int product) {
    tester.tap(find::key(add));
    ASSERT_TRUE(waitFor(find::key("product-option-" + std::to_string(product)))) << shownTexts();
    tester.tap(find::key("product-option-" + std::to_string(product)));
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("product-option-search")); })) << shownTexts();
  };
  // What differs between the two editors, so that one loop can run the same steps on both: where
  // it opens, where it saves, how it is filled in, the keys of its name field and save button, and
  // the message of a successful save.
  struct Editor {
    const char* tab;
    std::string path;
    std::function<void()> fill;
    std::string name;
    std::string save;
    std::string saved;
  };
  // The fill functions capture the test's locals by reference, pick included, which is fine as
  // they are called only while this test runs.
  const std::vector<Editor> editors{
      {"Dishes", "/api/production/recipes/",
       [&] {
         tester.tap(find::key("recipe-dish"));
         ASSERT_TRUE(waitFor(find::key("product-option-50"))) << shownTexts();
         tester.tap(find::key("product-option-50"));
         ASSERT_TRUE(pumpUntil([&] { return fieldText("recipe-name") == "Beef stew"; })) << shownTexts();
         pick("recipe-add-line", 9);
         ASSERT_TRUE(waitFor(find::key("recipe-line-amount-1"))) << shownTexts();
         tester.enterText(find::key("recipe-line-amount-1"), "2");
       },
       "recipe-name", "recipe-save", "Recipe saved"},
      {"Combos", "/api/production/recipes/combos/",
       [&] {
         pick("combo-add", 41);
         pick("combo-add", 42);
         ASSERT_TRUE(pumpUntil([&] { return fieldText("combo-name") == "Chicken with Rice"; })) << shownTexts();
       },
       "combo-name", "combo-save", "Chicken with Rice saved: it sells at the till"},
  };
  openAt("/menu");
  for (const Editor& editor : editors) {
    SCOPED_TRACE(editor.tab);
    tester.tap(find::text(editor.tab));
    ASSERT_TRUE(waitFor(find::key("menu-new"))) << shownTexts();
    tester.tap(find::key("menu-new"));
    ASSERT_TRUE(waitFor(find::key(editor.save))) << shownTexts();
    ASSERT_NO_FATAL_FAILURE(editor.fill());
    const std::string name = fieldText(editor.name);
    // Taken just before the press, so that a read made while the tab was opening cannot pass for
    // the one after the lost answer. Both editors count the same list.
    const std::size_t reads = sent("GET", "/api/production/recipes/");
    tester.tap(find::key(editor.save));
    ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
    ASSERT_TRUE(pumpUntil([&] { return sent("GET", "/api/production/recipes/") > reads; })) << "the menu is read again";
    // The typed entries must survive, since saving them again unchanged is the way to repeat the
    // same create.
    EXPECT_EQ(fieldText(editor.name), name) << "the editor lost what was typed";

    // Other entries after the lost answer: nothing is sent, and the user is told to look at the menu first.
    tester.enterText(find::key(editor.name), name + " special");
    tester.tap(find::key(editor.save));
    ASSERT_TRUE(waitFor(find::text("The last one may have been recorded - check the list before saving it again"))) << shownTexts();
    EXPECT_EQ(sent("POST", editor.path), 1u) << "changed entries were sent after a lost answer";

    // The same entries again are the same record: the server hears the first press's key.
    tester.enterText(find::key(editor.name), name);
    tester.tap(find::key(editor.save));
    ASSERT_TRUE(waitFor(find::text(editor.saved))) << shownTexts();
    // Three presses but two requests: the one whose answer was lost and the repeat. The press with
    // the changed name was held back.
    EXPECT_EQ(sent("POST", editor.path), 2u);
    // The handlers write the records under this mutex. The lock ends with this round of the loop,
    // and has to, because the next editor's requests need it.
    std::lock_guard lock(mutex);
    // Two requests with one key make a set of one. A fresh key on the repeat would make it two.
    EXPECT_EQ((*records)[editor.path].size(), 1u) << "the server holds more than one record of the create";
    EXPECT_FALSE((*records)[editor.path].contains("")) << "a create went without a key";
  }
}

TEST_F(MenuScreensTest, AMainIsChosenItsSidesTickedAndSaved) {
  // The routes must be in place before the menu opens and starts to read.
  serveMains();
  openAt("/menu");
  tester.tap(find::text("Mains & sides"));
  ASSERT_TRUE(waitFor(find::text("No mains with sides yet"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("mains-search"))) << "no search over an empty list";
  tester.tap(find::key("menu-new"));
  ASSERT_TRUE(waitFor(find::key("main-dish-41"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("main-dish-43"))) << "only sellable dishes";
  // Nothing is chosen yet; picking the main alone does not enable the button either, as the check
  // further down shows.
  EXPECT_FALSE(tester.one(find::key("main-save")).node().as<ui::Button>().enabled);
  tester.tap(find::key("main-dish-41"));
  ASSERT_TRUE(waitFor(find::key("main-side-42"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Selected main")));
  EXPECT_FALSE(tester.one(find::key("main-save")).node().as<ui::Button>().enabled) << "a new main needs a side";
  tester.tap(find::key("main-side-42"));
  ASSERT_TRUE(pumpUntil([&] { return tester.one(find::key("main-save")).node().as<ui::Button>().enabled; })) << shownTexts();
  tester.tap(find::key("main-save"));
  ASSERT_TRUE(pumpUntil([&] { return sent("PUT", "/api/production/mains/41/") == 1; })) << shownTexts();
  // The main is named by the path and the body holds just the ids of its sides.
  EXPECT_EQ(lastBody("PUT", "/api/production/mains/41/"), json::parse(R"({"sides": [42]})"));
  ASSERT_TRUE(waitFor(find::text("Chicken now includes Rice."))) << shownTexts();
  ASSERT_TRUE(waitFor(find::key("main-card-41"))) << "the tab loads the mains again" << shownTexts();
  // Part of a name is enough and case does not matter: "ric" finds Rice, and with it the Chicken
  // it belongs to.
  tester.enterText(find::key("mains-search"), "ric");
  EXPECT_TRUE(tester.exists(find::key("main-card-41"))) << "a side's name finds its main";
  tester.enterText(find::key("mains-search"), "fish");
  EXPECT_TRUE(tester.exists(find::text("No main or side matches \"fish\".")));
}

// The server saved the sides but the answer was lost: the editor says it may have been recorded and keeps the
// ticks, the tab behind reads the mains again, and the save pressed again goes under the same key.
TEST_F(MenuScreensTest, ABatchPlannedOrStartedWhoseAnswerWasLostSaysItMayHaveBeenMadeAndTheBatchesAreReadAgain) {
  // Set before the screen opens, but reads do not use it up: it waits for the first POST on the
  // batches, here the create.
  loseNextBatch = true;
  openAt("/verticals/restaurant/menu/3");
  ASSERT_TRUE(waitFor(find::key("batch-start-9"))) << shownTexts();
  tester.tap(find::key("recipe-new-batch"));
  ASSERT_TRUE(waitFor(find::key("batch-quantity"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Kitchen"))) << shownTexts();
  // Taken before the press, to tell the read after the lost answer from those made on opening.
  const std::size_t readsBefore = sent("GET", "/api/production/batches/");
  tester.tap(find::key("batch-create"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  // Batch 8 shows although its create was never answered, because the server had stored it before
  // dropping the answer.
  ASSERT_TRUE(waitFor(find::key("batch-start-8"))) << "the batches are read again" << shownTexts();
  EXPECT_GT(sent("GET", "/api/production/batches/"), readsBefore);
  EXPECT_TRUE(tester.exists(find::key("batch-quantity"))) << "the form closed over a batch that may have been made";
  EXPECT_FALSE(tester.exists(find::textContaining("Could not create batch")));
  tester.tap(find::key("batch-form-cancel"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("batch-quantity")); })) << shownTexts();
  // The next part waits for the same words, so the old message has to be gone first; otherwise
  // that wait would be met at once by a leftover.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::textContaining("It may have been recorded")); })) << shownTexts();

  // A start whose answer is lost: said, and the batch shows as the server holds it.
  loseNextBatch = true;
  tester.tap(find::key("batch-start-9"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  // The server already holds batch 9 as in progress, so the start button disappears once the list
  // has been read again.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("batch-start-9")); })) << "the batches are read again" << shownTexts();
  EXPECT_FALSE(tester.exists(find::textContaining("Could not update batch")));
  // The lost start was not repeated behind the user's back.
  EXPECT_EQ(sent("POST", "/api/production/batches/9/start/"), 1u);
}

TEST_F(MenuScreensTest, ANewBatchWhoseAnswerWasLostHoldsChangedEntriesBackAndGoesAgainUnderTheFormsKey) {
  loseNextBatch = true;
  openAt("/verticals/restaurant/menu/3");
  ASSERT_TRUE(waitFor(find::key("batch-start-9"))) << shownTexts();
  tester.tap(find::key("recipe-new-batch"));
  ASSERT_TRUE(waitFor(find::key("batch-quantity"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Kitchen"))) << shownTexts();
  // Sent with the proposed 10.0 untouched; these are the entries the form has to recognise later.
  tester.tap(find::key("batch-create"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::key("batch-start-8"))) << shownTexts();

  // Other entries after the lost answer are not a batch of their own yet: the user is told to look first.
  tester.enterText(find::key("batch-quantity"), "12");
  tester.tap(find::key("batch-create"));
  ASSERT_TRUE(waitFor(find::text("The last one may have been recorded - check the list before saving it again"))) << shownTexts();
  // Still the first request alone: the press with 12 was stopped before it reached the server.
  EXPECT_EQ(sent("POST", "/api/production/batches/"), 1u);

  // The same entries again are the same batch: the server hears the first press's key.
  tester.enterText(find::key("batch-quantity"), "10.0");
  tester.tap(find::key("batch-create"));
  ASSERT_TRUE(pumpUntil([&] { return sent("POST", "/api/production/batches/") == 2; })) << shownTexts();
  const auto posts = server.requestsTo("/api/production/batches/");
  std::vector<std::string> keys;
  for (const auto& request : posts) {
    // The path also received the GETs that read the list, so those are passed over.
    if (request.method == "POST") keys.push_back(request.header("X-Idempotency-Key"));
  }
  ASSERT_EQ(keys.size(), 2u);
  // Two missing keys would be equal as well, so the first is checked for being there before the
  // two are compared.
  EXPECT_FALSE(keys[0].empty());
  EXPECT_EQ(keys[1], keys[0]);
}

TEST_F(MenuScreensTest, AMainsSaveWhoseAnswerWasLostKeepsTheEditorReadsTheMainsAndRetriesUnderItsKey) {
  serveMains();
  // The first PUT stores the sides and loses its answer; the flag is then clear, so the second is
  // answered.
  loseNextSave = true;
  openAt("/menu");
  tester.tap(find::text("Mains & sides"));
  ASSERT_TRUE(waitFor(find::text("No mains with sides yet"))) << shownTexts();
  tester.tap(find::key("menu-new"));
  ASSERT_TRUE(waitFor(find::key("main-dish-41"))) << shownTexts();
  tester.tap(find::key("main-dish-41"));
  ASSERT_TRUE(waitFor(find::key("main-side-42"))) << shownTexts();
  tester.tap(find::key("main-side-42"));
  ASSERT_TRUE(pumpUntil([&] { return tester.one(find::key("main-save")).node().as<ui::Button>().enabled; })) << shownTexts();
  tester.tap(find::key("main-save"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  // The card can only come from a new read, as the list was empty when the tab opened and the save
  // itself was never answered.
  ASSERT_TRUE(waitFor(find::key("main-card-41"))) << "the tab reads the mains again" << shownTexts();
  ASSERT_TRUE(tester.one(find::key("main-save")).node().as<ui::Button>().enabled) << shownTexts();

  tester.tap(find::key("main-save"));
  ASSERT_TRUE(waitFor(find::text("Chicken now includes Rice."))) << shownTexts();
  const auto puts = server.requestsTo("/api/production/mains/41/");
  ASSERT_EQ(puts.size(), 2u);
  EXPECT_FALSE(puts[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(puts[1].header("X-Idempotency-Key"), puts[0].header("X-Idempotency-Key"));
  // One key stands for one set of entries, so the repeated body has to be the same too.
  EXPECT_EQ(puts[1].body, puts[0].body);
}

// Under a business that writes "1 234,5".
TEST_F(MenuScreensTest, BakeryBatchesStartCompleteWith24AndCancelWithOneCallEach) {
  const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
  server.get("/api/verticals/bakery/recipes/", [](const httplib::Request&, httplib::Response& res) {
    // The yield is written with the comma as "12,0" and the total time is 20 + 25 = 45 minutes.
    answer(res, 200, json::array({{{"id", 5}, {"name", "Loaf"}, {"yield_quantity", 12}, {"prep_time_minutes", 20}, {"bake_time_minutes", 25},
                                   {"is_active", false}}}));
  });
  server.get("/api/verticals/bakery/batches/", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex);
    answer(res, 200, {{"results", bakeryBatches}});
  });
  server.post(R"(/api/verticals/bakery/batches/(\d+)/(start|complete|cancel)/)", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    const int id = std::stoi(req.matches[1]);
    const std::string action = req.matches[2];
    // The refusals return before the loop, so a refused batch keeps its status and a later read
    // shows it unchanged.
    if (action == "cancel" && refuseCancel) {
      refuseCancel = false;
      return answer(res, 400, {{"detail", "The oven is on"}});
    }
    if (action == "complete" && refuseComplete) {
      refuseComplete = false;
      return answer(res, 400, {{"detail", "The batch is still in the oven"}});
    }
    for (json& batch : bakeryBatches) {
      if (batch["id"] != id) continue;
      // The pattern leaves cancel as the one action that can reach the last branch.
      batch["status"] = action == "start" ? "in_progress" : action == "complete" ? "completed" : "cancelled";
      return answer(res, 200, batch);
    }
  });
  openAt("/bakery");
  ASSERT_TRUE(waitFor(find::text("Yield: 12,0  -  45 min total"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Inactive")));
  tester.tap(find::text("Production"));
  ASSERT_TRUE(waitFor(find::key("bakery-batch-1"))) << shownTexts();
  EXPECT_EQ(text("bakery-planned-1"), "Planned: 24,0");
  // The date is written day first and without leading zeros: 2025-03-05 becomes 5/3/2025. Batch 1
  // has no date and its text ends after the quantity.
  EXPECT_EQ(text("bakery-planned-2"), "Planned: 24,0  -  5/3/2025");
  // Batch 2 has no recipe_name, so its recipe's id stands in for the name.
  EXPECT_TRUE(tester.exists(find::text("Recipe #5")));

  tester.longPress(find::key("bakery-batch-1"));
  ASSERT_TRUE(waitFor(find::key("bakery-start"))) << shownTexts();
  // A planned batch can be started but not completed yet.
  EXPECT_FALSE(tester.exists(find::key("bakery-complete")));
  tester.tap(find::key("bakery-start"));
  ASSERT_TRUE(pumpUntil([&] { return sent("POST", "/api/verticals/bakery/batches/1/start/") == 1; })) << shownTexts();
  // The body is an empty object. Had nothing been sent, lastBody would give null and the
  // comparison would fail.
  EXPECT_EQ(lastBody("POST", "/api/verticals/bakery/batches/1/start/"), json::object());

  // The sheet opens from the card's "More actions" button too.
  tester.tap(find::key("bakery-more-2"));
  ASSERT_TRUE(waitFor(find::key("bakery-complete"))) << shownTexts();
  tester.tap(find::key("bakery-complete"));
  ASSERT_TRUE(waitFor(find::key("bakery-actual"))) << shownTexts();
  // The planned amount is proposed without the ",0" that the card shows.
  EXPECT_EQ(fieldText("bakery-actual"), "24");
  tester.enterText(find::key("bakery-actual"), "-1");
  tester.tap(find::key("bakery-complete-confirm"));
  EXPECT_TRUE(tester.exists(find::key("bakery-actual"))) << "a negative output keeps the dialog open";
  tester.enterText(find::key("bakery-actual"), "23,5");
  tester.tap(find::key("bakery-complete-confirm"));
  // A refusal is said in the dialog, which keeps the quantity for the next press.
  ASSERT_TRUE(waitFor(find::key("bakery-complete-failure"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining("The batch is still in the oven"))) << shownTexts();
  EXPECT_EQ(fieldText("bakery-actual"), "23,5");
  tester.tap(find::key("bakery-complete-confirm"));
  // Two in total, the refused press and the repeated one; the -1 above was stopped in the dialog
  // and never counted.
  ASSERT_TRUE(pumpUntil([&] { return sent("POST", "/api/verticals/bakery/batches/2/complete/") == 2; })) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("bakery-actual")); })) << shownTexts();
  // "23,5" is read with the comma as decimal mark and sent as the number 23.5.
  EXPECT_EQ(lastBody("POST", "/api/verticals/bakery/batches/2/complete/"), json::parse(R"({"actual_quantity": 23.5})"));

  // A refused cancel is told and the batch stays as it was; the next one goes through.
  tester.longPress(find::key("bakery-batch-3"));
  ASSERT_TRUE(waitFor(find::key("bakery-cancel"))) << shownTexts();
  tester.tap(find::key("bakery-cancel"));
  ASSERT_TRUE(waitFor(find::textContaining("Failed: "))) << shownTexts();
  EXPECT_EQ(sent("POST", "/api/verticals/bakery/batches/3/cancel/"), 1u);
  // The status stays as the server holds it: nothing is shown as cancelled before the server
  // agrees.
  EXPECT_FALSE(tester.exists(find::text("CANCELLED")));
  tester.longPress(find::key("bakery-batch-3"));
  ASSERT_TRUE(waitFor(find::key("bakery-cancel"))) << shownTexts();
  tester.tap(find::key("bakery-cancel"));
  // No date follows the 2,5, as batch 3 has none. The status is waited for along with it, because
  // the planned text alone was already there before the cancel.
  ASSERT_TRUE(pumpUntil([&] { return text("bakery-planned-3") == "Planned: 2,5" && tester.exists(find::text("CANCELLED")); })) << shownTexts();
  EXPECT_EQ(sent("POST", "/api/verticals/bakery/batches/3/cancel/"), 2u);
  EXPECT_EQ(lastBody("POST", "/api/verticals/bakery/batches/3/cancel/"), json::object());
  // Checked once more at the end, so that a late repeat of an earlier call would be noticed too.
  EXPECT_EQ(sent("POST", "/api/verticals/bakery/batches/1/start/"), 1u);
  EXPECT_EQ(sent("POST", "/api/verticals/bakery/batches/2/complete/"), 2u);
}

// A completed batch's loaves show in the stock lines open elsewhere, as the server holds them.
TEST_F(MenuScreensTest, ACompletedBakeryBatchShowsInTheOpenStockLines) {
  // Shared with the two handlers below, which stay registered after this test's locals are gone.
  // They read and change it under the mutex.
  auto loavesOnHand = std::make_shared<double>(0);
  server.get("/api/verticals/bakery/recipes/", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, json::array()); });
  server.get("/api/verticals/bakery/batches/", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex);
    answer(res, 200, {{"results", bakeryBatches}});
  });
  // Answers for batch 2 alone and adds a fixed 23 without reading the body, so the amount typed
  // further down has to be 23 for the story to hold.
  server.post("/api/verticals/bakery/batches/2/complete/", [this, loavesOnHand](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex);
    *loavesOnHand += 23;
    bakeryBatches[1]["status"] = "completed";
    answer(res, 200, bakeryBatches[1]);
  });
  server.get("/api/warehouse/stock-items/", [this, loavesOnHand](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex);
    // Built anew on each read, so a client sees the loaves of the batch only if it asks again
    // after the completion.
    const json line{{"id", 750}, {"warehouse", 1}, {"warehouse_name", "Main"}, {"product", 50}, {"product_name", "Loaf"},
                    {"quantity_on_hand", *loavesOnHand}, {"quantity_reserved", 0}, {"quantity_available", *loavesOnHand}};
    answer(res, 200, {{"count", 1}, {"next", nullptr}, {"results", json::array({line})}});
  });
  openAt("/bakery");
  // Stands in for another place that keeps the stock lines open. It is made after openAt, because
  // it takes the providers of the running app.
  testsupport::OpenStockLines stock(providers());
  const auto loaves = [&stock] { return stock.onHand(50); };
  // The old amount has to be seen first: only then does the 23 at the end show that lines already
  // loaded were brought up to date.
  ASSERT_TRUE(pumpUntil([&] { return loaves() == 0.0; })) << "the stock lines never loaded";
  tester.tap(find::text("Production"));
  ASSERT_TRUE(waitFor(find::key("bakery-more-2"))) << shownTexts();
  tester.tap(find::key("bakery-more-2"));
  ASSERT_TRUE(waitFor(find::key("bakery-complete"))) << shownTexts();
  tester.tap(find::key("bakery-complete"));
  ASSERT_TRUE(waitFor(find::key("bakery-actual"))) << shownTexts();
  // Replaces the proposed 24.
  tester.enterText(find::key("bakery-actual"), "23");
  tester.tap(find::key("bakery-complete-confirm"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("bakery-actual")); })) << shownTexts();
  // Nothing in this test asks for the stock again, so the new amount can only arrive because
  // completing the batch made the open lines read anew.
  EXPECT_TRUE(pumpUntil([&] { return loaves() == 23.0; })) << "the stock lines still show the stock before the batch";
}

}  // namespace
