// The production records read from their JSON forms: numbers given as text, whole reals, the strict and the
// lenient flags, list keys of the wrong type (which fail the record) and the defaults of bad values; and the
// bodies the recipe records write.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/json_fields.hpp"
#include "data/models/production/production_records.hpp"

namespace {

using json = nlohmann::json;

// Malformed text makes nlohmann throw its own parse error here, before a record is read, so a typo
// in a fixture cannot pass for a JsonReadError in the checks below.
json parsed(const char* text) { return json::parse(text); }

}  // namespace

// A row's JSON holds just the keys it is about; its other expected values are the defaults: id 0,
// a yield of 1 in "portions", made to order, active, no combo and no category.
TEST(ProductionRecords, RecipeFromItsJsonForms) {
  // The rows fill these fields by position, so moving a field means reordering the values of the
  // whole table.
  struct Case {
    const char* name;
    const char* json;
    std::int64_t id;
    double yield;
    std::string yieldUnit;
    ProductionMethod method;
    bool active;
    bool combo;
    std::optional<std::int64_t> category;
  };
  // Integers depend on the JSON type as well as the value: the number 4.0 reads as category 4,
  // while the text "2.0" reads as none. Text may carry spaces or a plus sign, so " 12 " is 12 and
  // "+3" is 3. An unreadable id falls to 0, but an unreadable category stays unset. A yield of 0
  // is replaced by 1, just like one that is missing or no number.
  const std::vector<Case> cases{
      {"numbers as text", R"({"id": " 12 ", "yield_quantity": "2.5", "yield_unit": "trays", "production_method": "batch",
                              "category": "+3"})",
       12, 2.5, "trays", ProductionMethod::batch, true, false, 3},
      {"a whole real reads as its integer", R"({"id": 12.0, "category": 4.0})", 12, 1, "portions",
       ProductionMethod::madeToOrder, true, false, 4},
      {"a fraction and a text with a fraction are no integer", R"({"id": 2.5, "category": "2.0"})", 0, 1, "portions",
       ProductionMethod::madeToOrder, true, false, std::nullopt},
      {"a yield of 0, an empty unit", R"({"yield_quantity": 0, "yield_unit": ""})", 0, 1, "portions",
       ProductionMethod::madeToOrder, true, false, std::nullopt},
      {"a yield that is no number, a null one", R"({"yield_quantity": "lots", "prep_time_minutes": null})", 0, 1,
       "portions", ProductionMethod::madeToOrder, true, false, std::nullopt},
      {"a capitalised or numeric method", R"({"production_method": "Batch", "yield_quantity": null})", 0, 1,
       "portions", ProductionMethod::madeToOrder, true, false, std::nullopt},
      {"flags: the lenient one false only for false, the strict one true only for true",
       R"({"is_active": "false", "is_combo": "true", "production_method": 1})", 0, 1, "portions",
       ProductionMethod::madeToOrder, true, false, std::nullopt},
      {"the literals", R"({"is_active": false, "is_combo": true})", 0, 1, "portions", ProductionMethod::madeToOrder,
       false, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Bad scalar values must not throw here: they turn into defaults, and an exception would end
    // the test before the remaining rows run.
    const Recipe recipe = Recipe::fromJson(parsed(c.json));
    EXPECT_EQ(recipe.id, c.id);
    EXPECT_DOUBLE_EQ(recipe.yieldQuantity, c.yield);
    EXPECT_EQ(recipe.yieldUnit, c.yieldUnit);
    EXPECT_EQ(recipe.productionMethod, c.method);
    EXPECT_EQ(recipe.isActive, c.active);
    EXPECT_EQ(recipe.isCombo, c.combo);
    EXPECT_EQ(recipe.category, c.category);
  }

  // Nested records: objects only, the costing when it is an object; the second line of an ingredient wins.
  const Recipe full = Recipe::fromJson(parsed(R"({
      "ingredients": [{"id": "4", "product": 9, "quantity": "0.25", "is_raw_material": "no", "is_sellable": "true"}, 7,
                      {"product": 10, "is_raw_material": false, "tracks_stock": false, "unit_ref": 3}],
      "stages": [{"name": "Boil", "standard_minutes": "15"}, "skip"],
      "costing": {"total": "10.5", "food_cost_percent": null, "margin": 2, "problems": ["No cost", 3, null],
                  "lines": [{"ingredient": 4, "cost": 1}, {"ingredient": "x", "cost": 9}, {"ingredient": 4, "cost": "2.5",
                            "stock_quantity": 0.3, "stock_unit": "kg"}]},
      "separate_price": "12"})"));
  // Three entries go in and two come out, because the bare 7 is dropped; product 10 therefore sits
  // at index 1. The assertion stops the test before the indexing below could run past the end.
  ASSERT_EQ(full.ingredients.size(), 2u);
  EXPECT_EQ(full.ingredients[0].id, 4);
  EXPECT_DOUBLE_EQ(full.ingredients[0].quantity, 0.25);
  EXPECT_TRUE(full.ingredients[0].isRawMaterial);   // lenient: only false is false
  EXPECT_FALSE(full.ingredients[0].isSellable);     // strict: only true is true
  EXPECT_TRUE(full.ingredients[0].tracksStock);
  // An ingredient without an id keeps it unset, where a recipe without one reads as 0.
  EXPECT_FALSE(full.ingredients[1].id.has_value());
  EXPECT_FALSE(full.ingredients[1].isRawMaterial);
  EXPECT_FALSE(full.ingredients[1].tracksStock);
  EXPECT_EQ(full.ingredients[1].unitRef, 3);
  // The text "skip" is left out of the stages, "15" reads as 15 minutes, and the instructions that
  // were not given become an empty text.
  EXPECT_EQ(full.stages, (std::vector<RecipeStage>{{"Boil", 15, ""}}));
  EXPECT_DOUBLE_EQ(full.costing.total, 10.5);
  EXPECT_FALSE(full.costing.foodCostPercent.has_value());
  EXPECT_EQ(full.costing.margin, 2.0);
  // Unlike the lists of nested records, the problems drop nothing: an entry that is no text is
  // kept in its JSON spelling, so 3 becomes "3" and null becomes "null".
  EXPECT_EQ(full.costing.problems, (std::vector<std::string>{"No cost", "3", "null"}));
  // The lines are keyed by ingredient id. The one with "x" has no usable id and is left out, so
  // its cost of 9 appears nowhere; of the two for ingredient 4, the cost of 2.5 replaces the 1.
  EXPECT_EQ(full.costing.lines, (std::map<std::int64_t, RecipeCostLine>{{4, {2.5, 0.3, "kg"}}}));
  EXPECT_EQ(full.separatePrice, 12.0);

  // A costing that is no object at all counts as absent and gives the default costing, without
  // failing the recipe.
  for (const char* costing : {R"({"costing": null})", R"({"costing": [1, 2]})", R"({"costing": "cheap"})"}) {
    EXPECT_EQ(Recipe::fromJson(parsed(costing)).costing, RecipeCosting{}) << costing;
  }
}

TEST(ProductionRecords, AListKeyOfTheWrongTypeFailsTheWholeRecord) {
  struct Case {
    const char* name;
    std::function<void()> read;
  };
  // The two costing rows show that a wrong list inside a nested object fails the outer recipe too,
  // although a costing of the wrong type would itself be tolerated.
  const std::vector<Case> cases{
      {"recipe ingredients", [] { Recipe::fromJson(parsed(R"({"ingredients": "flour"})")); }},
      {"recipe stages", [] { Recipe::fromJson(parsed(R"({"stages": {"name": "Boil"}})")); }},
      {"costing problems", [] { Recipe::fromJson(parsed(R"({"costing": {"problems": "none"}})")); }},
      {"costing lines", [] { Recipe::fromJson(parsed(R"({"costing": {"lines": 5}})")); }},
      {"main sides", [] { MainMeal::fromJson(parsed(R"({"sides": {}})")); }},
      {"dish missing", [] { DishAvailability::fromJson(parsed(R"({"missing": "rice"})")); }},
      {"batch inputs", [] { ProductionBatch::fromJson(parsed(R"({"inputs": true})")); }},
  };
  for (const auto& c : cases) EXPECT_THROW(c.read(), JsonReadError) << c.name;
  // Missing and null lists are empty.
  EXPECT_TRUE(Recipe::fromJson(parsed(R"({"ingredients": null})")).ingredients.empty());
  // An absent key takes the same path as null: the record is read and its list is empty.
  EXPECT_TRUE(MainMeal::fromJson(parsed(R"({"name": "Rice"})")).sides.empty());
}

TEST(ProductionRecords, DishAvailabilityAndItsShortLabel) {
  struct Case {
    const char* json;
    std::int64_t canMake, canCook;
    std::string label;
  };
  // Cookable portions fall back to the makeable ones when can_cook is absent or unreadable ("x"
  // with a can_make of "4" gives 4 and 4), but a given 0 stays 0. A can_make of 2.5 is no integer
  // and reads as 0. The label names the first missing ingredient and counts the rest, so three
  // missing give "No Rice +2"; it does not look at the portions, which is why 3 makeable ones
  // still read "No ingredients".
  const std::vector<Case> cases{
      {R"({"product": 5, "can_make": 3, "ready": 1})", 3, 3, "No ingredients"},
      {R"({"can_make": 3.0, "can_cook": 0, "missing": ["Rice"]})", 3, 0, "No Rice"},
      {R"({"can_make": 2.5, "missing": ["Rice", "Beans", "Salt"]})", 0, 0, "No Rice +2"},
      {R"({"can_make": "4", "can_cook": "x"})", 4, 4, "No ingredients"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const DishAvailability dish = DishAvailability::fromJson(parsed(c.json));
    EXPECT_EQ(dish.canMake, c.canMake);
    EXPECT_EQ(dish.canCook, c.canCook);
    EXPECT_EQ(dish.shortLabel(), c.label);
  }
}

TEST(ProductionRecords, OtherRecordsTakeTheirDefaults) {
  // "soon" is no readable time, so the batch takes the current moment instead. The second taken
  // off leaves room for a fallback that is rounded down.
  const auto before = std::chrono::system_clock::now() - std::chrono::seconds(1);
  const ProductionBatch batch = ProductionBatch::fromJson(parsed(R"({"status": "", "scheduled_for": "soon",
      "actual_quantity": null, "input_cost": "12.5", "inputs": [{"product": "3", "variance": "-0.5"}, 4],
      "report": {"planned": 10, "made": "9", "yield_percent": 90}})"));
  EXPECT_EQ(batch.status, "planned");
  EXPECT_FALSE(batch.isCompleted());
  EXPECT_GE(batch.scheduledFor, before);
  EXPECT_FALSE(batch.actualQuantity.has_value());
  EXPECT_EQ(batch.inputCost, 12.5);
  // The bare 4 is dropped, and the texts "3" and "-0.5" are read as numbers; a variance may be
  // negative.
  EXPECT_EQ(batch.inputs, (std::vector<BatchInput>{{3, "", -0.5, 0, ""}}));
  ASSERT_TRUE(batch.report.has_value());
  EXPECT_EQ(batch.report->made, 9);
  EXPECT_EQ(batch.report->yieldPercent, 90.0);
  EXPECT_FALSE(batch.report->standardUnitCost.has_value());
  // A status the model has no special case for is kept as it came; only an empty one turned into
  // "planned" above. A report that is a list counts as no report and does not fail the batch.
  EXPECT_EQ(ProductionBatch::fromJson(parsed(R"({"status": "on_hold", "report": []})")).status, "on_hold");
  EXPECT_FALSE(ProductionBatch::fromJson(parsed(R"({"report": []})")).report.has_value());

  // On an option the raw-material flag is strict, the stock flag lenient.
  const IngredientOption option = IngredientOption::fromJson(parsed(R"({"id": 7, "name": "Soda", "unit_label": "",
      "unit": "2", "cost": "0.8", "is_sellable": true})"));
  // Neither this flag nor tracks_stock is in the JSON, so the strict one falls to false and the
  // lenient one to true.
  EXPECT_FALSE(option.isRawMaterial);
  EXPECT_TRUE(option.isSellable);
  EXPECT_TRUE(option.tracksStock);
  EXPECT_EQ(option.unit, 2);
  EXPECT_EQ(option.unitLabel, "units");
  EXPECT_DOUBLE_EQ(option.cost, 0.8);

  const MainMeal main = MainMeal::fromJson(parsed(R"({"id": 1, "name": "Stew", "price": "9.5",
      "sides": [{"id": "2", "name": "Rice", "price": 1}, "chips"]})"));
  EXPECT_EQ(main.sides, (std::vector<MainSide>{{2, "Rice", 1}}));
  EXPECT_EQ(StandardInput::fromJson(parsed(R"({"unit_label": "", "tracks_stock": 0})")).unitLabel, "units");
}

TEST(ProductionRecords, RecipeBodiesAsTheServerReadsThem) {
  Recipe recipe = Recipe::fromJson(parsed(R"({"id": 40, "product": 5, "product_name": "Stew", "name": "Beef stew",
      "yield_quantity": 2, "yield_unit": "pots", "production_method": "batch", "prep_time_minutes": 20,
      "process_time_minutes": 90, "instructions": "Slowly", "is_active": true, "is_combo": true, "selling_price": 9,
      "category": 3,
      "ingredients": [{"id": 1, "product": 9, "quantity": 2, "unit": "kg", "wastage_percent": 5, "notes": ""},
                      {"product": 10, "quantity": 0.25, "unit": "l", "unit_ref": 4, "wastage_percent": 12.5,
                       "notes": "fresh"},
                      {"product": 11, "quantity": 0.0000001, "unit": "g"}],
      "stages": [{"name": "Brown", "standard_minutes": 10, "instructions": "Hot pan"}]})"));
  // Comparing the dumped text pins the key order as well as the values. Quantities are written as
  // text in their shortest form with at least one decimal (2 is "2.0", 0.0000001 is "1e-7"),
  // wastage with exactly two (5 is "5.00"). A missing unit_ref is sent as null, while empty notes
  // are left out. The recipe's id, product name, combo flag, selling price and category, and the
  // ids of its ingredients, are not part of the body.
  EXPECT_EQ(recipe.toCreateJson().dump(),
            R"({"product":5,"name":"Beef stew","yield_quantity":"2.0","yield_unit":"pots","production_method":"batch",)"
            R"("prep_time_minutes":20,"process_time_minutes":90,"instructions":"Slowly","is_active":true,)"
            R"("ingredients":[{"product":9,"quantity":"2.0","unit":"kg","unit_ref":null,"wastage_percent":"5.00"},)"
            R"({"product":10,"quantity":"0.25","unit":"l","unit_ref":4,"wastage_percent":"12.50","notes":"fresh"},)"
            R"({"product":11,"quantity":"1e-7","unit":"g","unit_ref":null,"wastage_percent":"0.00"}],)"
            R"("stages":[{"name":"Brown","standard_minutes":10,"instructions":"Hot pan"}]})");
  // Very large quantities also switch to an exponent, here with a plus sign, in place of a long
  // row of zeros.
  recipe.yieldQuantity = 1e21;
  recipe.productionMethod = ProductionMethod::madeToOrder;
  const auto body = recipe.toCreateJson();
  EXPECT_EQ(body["yield_quantity"], "1e+21");
  EXPECT_EQ(body["production_method"], "made_to_order");
  EXPECT_EQ(productionMethodLabel(ProductionMethod::batch), "Made in batches only");
  EXPECT_EQ(productionMethodLabel(ProductionMethod::madeToOrder), "Ready portions, then cooked to order");
}
