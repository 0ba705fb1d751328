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

enum class ProductionMethod { madeToOrder, batch };

// "made_to_order" or "batch".
std::string productionMethodWire(ProductionMethod method);
// "Ready portions, then cooked to order" or "Made in batches only".
std::string productionMethodLabel(ProductionMethod method);
// The member whose wire value is exactly the value's text; anything else is `madeToOrder`.
ProductionMethod productionMethodFrom(const nlohmann::json& value);

struct RecipeStage {
  std::string name = {};
  std::int64_t standardMinutes = 0;
  std::string instructions = {};

  static RecipeStage fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toJson() const;
  bool operator==(const RecipeStage&) const = default;
};

// One input line of a recipe, or one item of a combo.
struct RecipeIngredient {
  std::optional<std::int64_t> id = std::nullopt;  // absent on a line not saved yet
  std::int64_t product = 0;
  std::string productName = {};
  double quantity = 0;
  std::string unit = {};
  std::optional<std::int64_t> unitRef = std::nullopt;  // absent: the stock unit
  double wastagePercent = 0;
  std::string notes = {};
  bool isRawMaterial = true;
  bool isSellable = false;
  bool tracksStock = true;
  std::string stockUnit = {};
  std::optional<std::int64_t> stockUnitId = std::nullopt;
  std::string stockUnitCategory = {};
  double unitCost = 0;
  double sellingPrice = 0;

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
struct RecipeCosting {
  double total = 0;
  double perPortion = 0;
  double sellingPrice = 0;
  std::optional<double> foodCostPercent = std::nullopt;
  std::optional<double> margin = std::nullopt;
  std::vector<std::string> problems = {};
  // Keyed by the ingredient line's id; a later line of the same ingredient replaces an earlier one.
  std::map<std::int64_t, RecipeCostLine> lines = {};

  static RecipeCosting fromJson(const nlohmann::json& json);
  bool operator==(const RecipeCosting&) const = default;
};

struct Recipe {
  std::int64_t id = 0;
  std::int64_t product = 0;
  std::string productName = {};
  std::string name = {};
  double yieldQuantity = 1;            // 0 reads 1
  std::string yieldUnit = "portions";  // empty reads "portions"
  ProductionMethod productionMethod = ProductionMethod::madeToOrder;
  std::int64_t prepTimeMinutes = 0;
  std::int64_t processTimeMinutes = 0;
  std::string instructions = {};
  bool isActive = true;
  std::vector<RecipeIngredient> ingredients = {};
  std::vector<RecipeStage> stages = {};
  RecipeCosting costing = {};
  bool isCombo = false;
  double readyPortions = 0;
  double sellingPrice = 0;
  std::optional<double> separatePrice = std::nullopt;  // a combo's items bought one by one
  std::optional<std::int64_t> category = std::nullopt;

  static Recipe fromJson(const nlohmann::json& json);
  // The body of a create or update, keys in the server's order; the id, names of products, costing, combo
  // flag, ready portions, prices and category are not sent.
  nlohmann::ordered_json toCreateJson() const;
  bool operator==(const Recipe&) const = default;
};

struct MainSide {
  std::int64_t id = 0;
  std::string name = {};
  double price = 0;
  bool operator==(const MainSide&) const = default;
};

// A main dish with the sides that come with it.
struct MainMeal {
  std::int64_t id = 0;
  std::string name = {};
  double price = 0;
  std::vector<MainSide> sides = {};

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

struct BatchInput {
  std::int64_t product = 0;
  std::string productName = {};
  double variance = 0;  // actual less standard quantity
  double unitCost = 0;
  std::string stockUnit = {};

  static BatchInput fromJson(const nlohmann::json& json);
  bool operator==(const BatchInput&) const = default;
};

struct BatchReport {
  double planned = 0;
  double made = 0;
  std::optional<double> yieldPercent = std::nullopt;
  double unitCost = 0;
  std::optional<double> standardUnitCost = std::nullopt;

  static BatchReport fromJson(const nlohmann::json& json);
  bool operator==(const BatchReport&) const = default;
};

// One production run of a recipe.
struct ProductionBatch {
  std::int64_t id = 0;
  std::int64_t recipe = 0;
  std::string warehouseName = {};
  std::string status = "planned";  // "planned", "in_progress", "completed", "cancelled"; others pass through
  double plannedQuantity = 0;
  std::optional<double> actualQuantity = std::nullopt;
  std::optional<double> inputCost = std::nullopt;
  std::optional<double> unitCost = std::nullopt;
  Timestamp scheduledFor = {};  // missing or unreadable: the time of reading
  std::string notes = {};
  std::vector<BatchInput> inputs = {};
  std::optional<BatchReport> report = std::nullopt;

  static ProductionBatch fromJson(const nlohmann::json& json);
  bool isCompleted() const { return status == "completed"; }
  bool operator==(const ProductionBatch&) const = default;
};

// A product offered as a recipe input, a combo item or a main's side.
struct IngredientOption {
  std::int64_t id = 0;
  std::string name = {};
  bool isRawMaterial = false;  // strict here, lenient on an ingredient line
  bool isSellable = false;
  bool tracksStock = true;
  std::optional<std::int64_t> unit = std::nullopt;
  std::string unitLabel = "units";  // empty reads "units"
  std::string unitCategory = {};
  double cost = 0;
  double price = 0;
  double onHand = 0;

  static IngredientOption fromJson(const nlohmann::json& json);
  bool operator==(const IngredientOption&) const = default;
};

// One input of a recipe scaled to a number of portions.
struct StandardInput {
  std::int64_t product = 0;
  std::string productName = {};
  double quantity = 0;
  std::string unitLabel = "units";
  bool tracksStock = true;
  double unitCost = 0;
  double onHand = 0;

  static StandardInput fromJson(const nlohmann::json& json);
  bool operator==(const StandardInput&) const = default;
};
