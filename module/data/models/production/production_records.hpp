#pragma once
// The records of the production area below /api/production/: recipes (dish recipes, combos and bills of
// materials share one record) with their ingredient lines, stages and costing; mains with their sides;
// what can be made of each dish now; production batches with their inputs and outcome; the products that
// may be chosen as recipe inputs; a recipe's standard inputs for a number of portions.
//
// Every reader is tolerant: a missing or mistyped scalar takes its default.
//  - text: null is the empty text, any other value its text form;
//  - number: a JSON number, else its text parsed as a decimal number; 0 when that fails;
//  - integer: a JSON integer, a whole JSON real (3.0 reads 3; 2.5 is absent), or a text holding an optionally
//    signed whole number; absent otherwise (fields with a fallback take 0);
//  - a strict flag is true only for the JSON literal true, a lenient flag is false only for the literal false.
// The one exception: a list key ("ingredients", "stages", "problems", "lines", "sides", "missing", "inputs")
// holding anything but a list or null fails the whole record with `JsonReadError`. Items of object lists that
// are not objects are skipped.
//
//   Recipe recipe = Recipe::fromJson(answer);
//   api.put("/api/production/recipes/7/", recipe.toCreateJson());

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/record_fields.hpp"

enum class ProductionMethod { madeToOrder, batch };

// "made_to_order" or "batch".
std::string productionMethodWire(ProductionMethod method);
// "Ready portions, then cooked to order" or "Made in batches only".
std::string productionMethodLabel(ProductionMethod method);
// The member whose wire value is exactly the value's text; anything else is `madeToOrder`.
ProductionMethod productionMethodFrom(const nlohmann::json& value);

#define TAVRIN_RECIPE_STAGE_FIELDS(F, R) \
  F(R, std::string, name, {}, "name", productionText) \
  F(R, std::int64_t, standardMinutes, 0, "standard_minutes", productionInteger) \
  F(R, std::string, instructions, {}, "instructions", productionText)
struct RecipeStage {
  TAVRIN_RECIPE_STAGE_FIELDS(TAVRIN_RECORD_MEMBER, RecipeStage)

  static RecipeStage fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toJson() const;
  bool operator==(const RecipeStage&) const = default;
};

// One input line of a recipe, or one item of a combo.
#define TAVRIN_RECIPE_INGREDIENT_FIELDS(F, R) \
  F(R, std::optional<std::int64_t>, id, std::nullopt, "id", productionOptInteger) /* absent on a line not saved yet */ \
  F(R, std::int64_t, product, 0, "product", productionInteger) \
  F(R, std::string, productName, {}, "product_name", productionText) \
  F(R, double, quantity, 0, "quantity", field_read::number) \
  F(R, std::string, unit, {}, "unit", productionText) \
  F(R, std::optional<std::int64_t>, unitRef, std::nullopt, "unit_ref", productionOptInteger) /* absent: the stock unit */ \
  F(R, double, wastagePercent, 0, "wastage_percent", field_read::number) \
  F(R, std::string, notes, {}, "notes", productionText) \
  F(R, bool, isRawMaterial, true, "is_raw_material", lenientFlag) \
  F(R, bool, isSellable, false, "is_sellable", strictFlag) \
  F(R, bool, tracksStock, true, "tracks_stock", lenientFlag) \
  F(R, std::string, stockUnit, {}, "stock_unit", productionText) \
  F(R, std::optional<std::int64_t>, stockUnitId, std::nullopt, "stock_unit_id", productionOptInteger) \
  F(R, std::string, stockUnitCategory, {}, "stock_unit_category", productionText) \
  F(R, double, unitCost, 0, "unit_cost", field_read::number) \
  F(R, double, sellingPrice, 0, "selling_price", field_read::number)
struct RecipeIngredient {
  TAVRIN_RECIPE_INGREDIENT_FIELDS(TAVRIN_RECORD_MEMBER, RecipeIngredient)

  static RecipeIngredient fromJson(const nlohmann::json& json);
  // product, quantity (double text), unit, unit_ref (null when absent), wastage_percent (two decimals), and
  // notes when there are any.
  nlohmann::ordered_json toJson() const;
  bool operator==(const RecipeIngredient&) const = default;
};

struct RecipeCostLine {
  double cost = 0;
  double stockQuantity = 0;
  std::string stockUnit = {};
  bool operator==(const RecipeCostLine&) const = default;
};

// What the server works out a recipe costs; the empty costing is all zero with no lines.
#define TAVRIN_RECIPE_COSTING_FIELDS(F, R) \
  F(R, double, total, 0, "total", field_read::number) \
  F(R, double, perPortion, 0, "per_portion", field_read::number) \
  F(R, double, sellingPrice, 0, "selling_price", field_read::number) \
  F(R, std::optional<double>, foodCostPercent, std::nullopt, "food_cost_percent", productionOptNumber) \
  F(R, std::optional<double>, margin, std::nullopt, "margin", productionOptNumber) \
  F(R, std::vector<std::string>, problems, {}, "problems", productionTexts)
struct RecipeCosting {
  TAVRIN_RECIPE_COSTING_FIELDS(TAVRIN_RECORD_MEMBER, RecipeCosting)
  // Keyed by the ingredient line's id; a later line of the same ingredient replaces an earlier one.
  std::map<std::int64_t, RecipeCostLine> lines = {};

  static RecipeCosting fromJson(const nlohmann::json& json);
  bool operator==(const RecipeCosting&) const = default;
};

#define TAVRIN_RECIPE_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", productionInteger) \
  F(R, std::int64_t, product, 0, "product", productionInteger) \
  F(R, std::string, productName, {}, "product_name", productionText) \
  F(R, std::string, name, {}, "name", productionText) \
  F(R, double, yieldQuantity, 1, "yield_quantity", field_read::number) /* 0 reads 1 */ \
  F(R, std::string, yieldUnit, "portions", "yield_unit", productionTextOr("portions")) \
  F(R, ProductionMethod, productionMethod, ProductionMethod::madeToOrder, "production_method", onValue(productionMethodFrom)) \
  F(R, std::int64_t, prepTimeMinutes, 0, "prep_time_minutes", productionInteger) \
  F(R, std::int64_t, processTimeMinutes, 0, "process_time_minutes", productionInteger) \
  F(R, std::string, instructions, {}, "instructions", productionText) \
  F(R, bool, isActive, true, "is_active", lenientFlag) \
  F(R, std::vector<RecipeIngredient>, ingredients, {}, "ingredients", productionRecords<RecipeIngredient>) \
  F(R, std::vector<RecipeStage>, stages, {}, "stages", productionRecords<RecipeStage>) \
  F(R, RecipeCosting, costing, {}) \
  F(R, bool, isCombo, false, "is_combo", strictFlag) \
  F(R, double, readyPortions, 0, "ready_portions", field_read::number) \
  F(R, double, sellingPrice, 0, "selling_price", field_read::number) \
  F(R, std::optional<double>, separatePrice, std::nullopt, "separate_price", productionOptNumber) /* a combo's items bought one by one */ \
  F(R, std::optional<std::int64_t>, category, std::nullopt, "category", productionOptInteger)
struct Recipe {
  TAVRIN_RECIPE_FIELDS(TAVRIN_RECORD_MEMBER, Recipe)

  static Recipe fromJson(const nlohmann::json& json);
  // The body of a create or update, keys in the server's order; the id, names of products, costing, combo
  // flag, ready portions, prices and category are not sent.
  nlohmann::ordered_json toCreateJson() const;
  bool operator==(const Recipe&) const = default;
};

#define TAVRIN_MAIN_SIDE_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", productionInteger) \
  F(R, std::string, name, {}, "name", productionText) \
  F(R, double, price, 0, "price", field_read::number)
struct MainSide {
  TAVRIN_MAIN_SIDE_FIELDS(TAVRIN_RECORD_MEMBER, MainSide)
  bool operator==(const MainSide&) const = default;
};

// A main dish with the sides that come with it.
#define TAVRIN_MAIN_MEAL_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", productionInteger) \
  F(R, std::string, name, {}, "name", productionText) \
  F(R, double, price, 0, "price", field_read::number) \
  F(R, std::vector<MainSide>, sides, {}, "sides", [](const json& object, const char* key) { return productionObjects(object, key, [](const json& side) { return readFields<MainSide>(side, kMainSideFields); }); })
struct MainMeal {
  TAVRIN_MAIN_MEAL_FIELDS(TAVRIN_RECORD_MEMBER, MainMeal)

  static MainMeal fromJson(const nlohmann::json& json);
  bool operator==(const MainMeal&) const = default;
};

// What can be served of one dish now.
struct DishAvailability {
  std::int64_t product = 0;
  std::int64_t canMake = 0;  // ready portions plus those that can be cooked
  std::int64_t ready = 0;
  std::int64_t canCook = 0;  // absent: can_make
  std::vector<std::string> missing = {};

  static DishAvailability fromJson(const nlohmann::json& json);
  // "No ingredients"; "No Rice"; "No Rice +2".
  std::string shortLabel() const;
  bool operator==(const DishAvailability&) const = default;
};

#define TAVRIN_BATCH_INPUT_FIELDS(F, R) \
  F(R, std::int64_t, product, 0, "product", productionInteger) \
  F(R, std::string, productName, {}, "product_name", productionText) \
  F(R, double, variance, 0, "variance", field_read::number) /* actual less standard quantity */ \
  F(R, double, unitCost, 0, "unit_cost", field_read::number) \
  F(R, std::string, stockUnit, {}, "stock_unit", productionText)
struct BatchInput {
  TAVRIN_BATCH_INPUT_FIELDS(TAVRIN_RECORD_MEMBER, BatchInput)

  static BatchInput fromJson(const nlohmann::json& json);
  bool operator==(const BatchInput&) const = default;
};

#define TAVRIN_BATCH_REPORT_FIELDS(F, R) \
  F(R, double, planned, 0, "planned", field_read::number) \
  F(R, double, made, 0, "made", field_read::number) \
  F(R, std::optional<double>, yieldPercent, std::nullopt, "yield_percent", productionOptNumber) \
  F(R, double, unitCost, 0, "unit_cost", field_read::number) \
  F(R, std::optional<double>, standardUnitCost, std::nullopt, "standard_unit_cost", productionOptNumber)
struct BatchReport {
  TAVRIN_BATCH_REPORT_FIELDS(TAVRIN_RECORD_MEMBER, BatchReport)

  static BatchReport fromJson(const nlohmann::json& json);
  bool operator==(const BatchReport&) const = default;
};

// One production run of a recipe.
#define TAVRIN_PRODUCTION_BATCH_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", productionInteger) \
  F(R, std::int64_t, recipe, 0, "recipe", productionInteger) \
  F(R, std::string, warehouseName, {}, "warehouse_name", productionText) \
  F(R, std::string, status, "planned", "status", productionTextOr("planned")) /* "planned", "in_progress", "completed", "cancelled"; others pass through */ \
  F(R, double, plannedQuantity, 0, "planned_quantity", field_read::number) \
  F(R, std::optional<double>, actualQuantity, std::nullopt, "actual_quantity", productionOptNumber) \
  F(R, std::optional<double>, inputCost, std::nullopt, "input_cost", productionOptNumber) \
  F(R, std::optional<double>, unitCost, std::nullopt, "unit_cost", productionOptNumber) \
  F(R, Timestamp, scheduledFor, {}, "scheduled_for", timeOrNow) /* missing or unreadable: the time of reading */ \
  F(R, std::string, notes, {}, "notes", productionText) \
  F(R, std::vector<BatchInput>, inputs, {}, "inputs", productionRecords<BatchInput>) \
  F(R, std::optional<BatchReport>, report, std::nullopt)
struct ProductionBatch {
  TAVRIN_PRODUCTION_BATCH_FIELDS(TAVRIN_RECORD_MEMBER, ProductionBatch)

  static ProductionBatch fromJson(const nlohmann::json& json);
  bool isCompleted() const { return status == "completed"; }
  bool operator==(const ProductionBatch&) const = default;
};

// A product offered as a recipe input, a combo item or a main's side.
#define TAVRIN_INGREDIENT_OPTION_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", productionInteger) \
  F(R, std::string, name, {}, "name", productionText) \
  F(R, bool, isRawMaterial, false, "is_raw_material", strictFlag) /* strict here, lenient on an ingredient line */ \
  F(R, bool, isSellable, false, "is_sellable", strictFlag) \
  F(R, bool, tracksStock, true, "tracks_stock", lenientFlag) \
  F(R, std::optional<std::int64_t>, unit, std::nullopt, "unit", productionOptInteger) \
  F(R, std::string, unitLabel, "units", "unit_label", productionTextOr("units")) \
  F(R, std::string, unitCategory, {}, "unit_category", productionText) \
  F(R, double, cost, 0, "cost", field_read::number) \
  F(R, double, price, 0, "price", field_read::number) \
  F(R, double, onHand, 0, "on_hand", field_read::number)
struct IngredientOption {
  TAVRIN_INGREDIENT_OPTION_FIELDS(TAVRIN_RECORD_MEMBER, IngredientOption)

  static IngredientOption fromJson(const nlohmann::json& json);
  bool operator==(const IngredientOption&) const = default;
};

// One input of a recipe scaled to a number of portions.
#define TAVRIN_STANDARD_INPUT_FIELDS(F, R) \
  F(R, std::int64_t, product, 0, "product", productionInteger) \
  F(R, std::string, productName, {}, "product_name", productionText) \
  F(R, double, quantity, 0, "quantity", field_read::number) \
  F(R, std::string, unitLabel, "units", "unit_label", productionTextOr("units")) \
  F(R, bool, tracksStock, true, "tracks_stock", lenientFlag) \
  F(R, double, unitCost, 0, "unit_cost", field_read::number) \
  F(R, double, onHand, 0, "on_hand", field_read::number)
struct StandardInput {
  TAVRIN_STANDARD_INPUT_FIELDS(TAVRIN_RECORD_MEMBER, StandardInput)

  static StandardInput fromJson(const nlohmann::json& json);
  bool operator==(const StandardInput&) const = default;
};
