#include "data/models/production/production_records.hpp"

#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/money.hpp"

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

std::string productionText(const json& object, std::string_view key) {
  const json& value = jsonMember(object, key);
  if (value.is_null()) return {};
  if (auto text = json_value::text(value)) return std::move(*text);
  return value.dump();
}

double productionNumber(const json& value) { return json_value::number(value).value_or(0); }
double productionNumber(const json& object, std::string_view key) { return productionNumber(jsonMember(object, key)); }

std::optional<double> productionOptNumber(const json& object, std::string_view key) {
  const json& value = jsonMember(object, key);
  if (value.is_null()) return std::nullopt;
  return productionNumber(value);
}

std::optional<std::int64_t> productionOptInteger(const json& object, std::string_view key) {
  return json_value::wholeInteger(jsonMember(object, key));
}

std::int64_t productionInteger(const json& object, std::string_view key) {
  return productionOptInteger(object, key).value_or(0);
}

bool strictFlag(const json& object, std::string_view key) {
  return json_value::isTrue(jsonMember(object, key), FlagRule::booleanOnly());
}

bool lenientFlag(const json& object, std::string_view key) {
  const json& value = jsonMember(object, key);
  return !(value.is_boolean() && !value.get<bool>());
}

// A list key: missing or null is empty; anything but a list fails the record.
const json* productionList(const json& object, std::string_view key) {
  const json& value = jsonMember(object, key);
  if (value.is_null()) return nullptr;
  if (!value.is_array()) {
    throw JsonReadError("\"" + std::string(key) + "\" must be a list, not " + value.type_name());
  }
  return &value;
}

template <typename Read>
auto productionObjects(const json& object, std::string_view key, Read read) {
  using Record = std::decay_t<std::invoke_result_t<Read&, const json&>>;
  std::vector<Record> records;
  if (const json* list = productionList(object, key)) {
    records.reserve(list->size());
    for (const auto& item : *list) {
      if (item.is_object()) records.push_back(read(item));
    }
  }
  return records;
}

std::vector<std::string> productionTexts(const json& object, std::string_view key) {
  std::vector<std::string> texts;
  if (const json* list = productionList(object, key)) {
    texts.reserve(list->size());
    for (const auto& item : *list) {
      if (item.is_null()) {
        texts.emplace_back("null");
      } else if (auto text = json_value::text(item)) {
        texts.push_back(std::move(*text));
      } else {
        texts.push_back(item.dump());
      }
    }
  }
  return texts;
}

ordered_json optionalInteger(const std::optional<std::int64_t>& value) {
  return value ? ordered_json(*value) : ordered_json(nullptr);
}

}  // namespace

std::string productionMethodWire(ProductionMethod method) {
  return method == ProductionMethod::batch ? "batch" : "made_to_order";
}

std::string productionMethodLabel(ProductionMethod method) {
  return method == ProductionMethod::batch ? "Made in batches only" : "Ready portions, then cooked to order";
}

ProductionMethod productionMethodFrom(const json& value) {
  const auto text = json_value::text(value);
  return text && *text == "batch" ? ProductionMethod::batch : ProductionMethod::madeToOrder;
}

RecipeStage RecipeStage::fromJson(const json& json) {
  return {.name = productionText(json, "name"),
          .standardMinutes = productionInteger(json, "standard_minutes"),
          .instructions = productionText(json, "instructions")};
}

ordered_json RecipeStage::toJson() const {
  ordered_json body = ordered_json::object();
  body["name"] = name;
  body["standard_minutes"] = standardMinutes;
  body["instructions"] = instructions;
  return body;
}

RecipeIngredient RecipeIngredient::fromJson(const json& json) {
  return {.id = productionOptInteger(json, "id"),
          .product = productionInteger(json, "product"),
          .productName = productionText(json, "product_name"),
          .quantity = productionNumber(json, "quantity"),
          .unit = productionText(json, "unit"),
          .unitRef = productionOptInteger(json, "unit_ref"),
          .wastagePercent = productionNumber(json, "wastage_percent"),
          .notes = productionText(json, "notes"),
          .isRawMaterial = lenientFlag(json, "is_raw_material"),
          .isSellable = strictFlag(json, "is_sellable"),
          .tracksStock = lenientFlag(json, "tracks_stock"),
          .stockUnit = productionText(json, "stock_unit"),
          .stockUnitId = productionOptInteger(json, "stock_unit_id"),
          .stockUnitCategory = productionText(json, "stock_unit_category"),
          .unitCost = productionNumber(json, "unit_cost"),
          .sellingPrice = productionNumber(json, "selling_price")};
}

ordered_json RecipeIngredient::toJson() const {
  ordered_json body = ordered_json::object();
  body["product"] = product;
  body["quantity"] = numberText(quantity);
  body["unit"] = unit;
  body["unit_ref"] = optionalInteger(unitRef);
  body["wastage_percent"] = twoDecimalText(wastagePercent);
  if (!notes.empty()) body["notes"] = notes;
  return body;
}

RecipeCosting RecipeCosting::fromJson(const json& json) {
  RecipeCosting costing{.total = productionNumber(json, "total"),
                        .perPortion = productionNumber(json, "per_portion"),
                        .sellingPrice = productionNumber(json, "selling_price"),
                        .foodCostPercent = productionOptNumber(json, "food_cost_percent"),
                        .margin = productionOptNumber(json, "margin"),
                        .problems = productionTexts(json, "problems")};
  if (const nlohmann::json* lines = productionList(json, "lines")) {
    for (const auto& line : *lines) {
      if (!line.is_object()) continue;
      const auto ingredient = productionOptInteger(line, "ingredient");
      if (!ingredient) continue;
      costing.lines[*ingredient] = RecipeCostLine{.cost = productionNumber(line, "cost"),
                                                  .stockQuantity = productionNumber(line, "stock_quantity"),
                                                  .stockUnit = productionText(line, "stock_unit")};
    }
  }
  return costing;
}

Recipe Recipe::fromJson(const json& json) {
  Recipe recipe{.id = productionInteger(json, "id"),
                .product = productionInteger(json, "product"),
                .productName = productionText(json, "product_name"),
                .name = productionText(json, "name"),
                .yieldQuantity = productionNumber(json, "yield_quantity"),
                .yieldUnit = productionText(json, "yield_unit"),
                .productionMethod = productionMethodFrom(jsonMember(json, "production_method")),
                .prepTimeMinutes = productionInteger(json, "prep_time_minutes"),
                .processTimeMinutes = productionInteger(json, "process_time_minutes"),
                .instructions = productionText(json, "instructions"),
                .isActive = lenientFlag(json, "is_active"),
                .ingredients = productionObjects(json, "ingredients", RecipeIngredient::fromJson),
                .stages = productionObjects(json, "stages", RecipeStage::fromJson),
                .isCombo = strictFlag(json, "is_combo"),
                .readyPortions = productionNumber(json, "ready_portions"),
                .sellingPrice = productionNumber(json, "selling_price"),
                .separatePrice = productionOptNumber(json, "separate_price"),
                .category = productionOptInteger(json, "category")};
  if (recipe.yieldQuantity == 0) recipe.yieldQuantity = 1;
  if (recipe.yieldUnit.empty()) recipe.yieldUnit = "portions";
  if (const nlohmann::json& costing = jsonMember(json, "costing"); costing.is_object()) {
    recipe.costing = RecipeCosting::fromJson(costing);
  }
  return recipe;
}

ordered_json Recipe::toCreateJson() const {
  ordered_json body = ordered_json::object();
  body["product"] = product;
  body["name"] = name;
  body["yield_quantity"] = numberText(yieldQuantity);
  body["yield_unit"] = yieldUnit;
  body["production_method"] = productionMethodWire(productionMethod);
  body["prep_time_minutes"] = prepTimeMinutes;
  body["process_time_minutes"] = processTimeMinutes;
  body["instructions"] = instructions;
  body["is_active"] = isActive;
  ordered_json lines = ordered_json::array();
  for (const auto& ingredient : ingredients) lines.push_back(ingredient.toJson());
  body["ingredients"] = std::move(lines);
  ordered_json routing = ordered_json::array();
  for (const auto& stage : stages) routing.push_back(stage.toJson());
  body["stages"] = std::move(routing);
  return body;
}

MainMeal MainMeal::fromJson(const json& json) {
  return {.id = productionInteger(json, "id"),
          .name = productionText(json, "name"),
          .price = productionNumber(json, "price"),
          .sides = productionObjects(json, "sides", [](const nlohmann::json& side) {
            return MainSide{.id = productionInteger(side, "id"),
                            .name = productionText(side, "name"),
                            .price = productionNumber(side, "price")};
          })};
}

DishAvailability DishAvailability::fromJson(const json& json) {
  const auto canMake = productionOptInteger(json, "can_make");
  return {.product = productionInteger(json, "product"),
          .canMake = canMake.value_or(0),
          .ready = productionInteger(json, "ready"),
          .canCook = productionOptInteger(json, "can_cook").value_or(canMake.value_or(0)),
          .missing = productionTexts(json, "missing")};
}

std::string DishAvailability::shortLabel() const {
  if (missing.empty()) return "No ingredients";
  if (missing.size() == 1) return "No " + missing.front();
  return "No " + missing.front() + " +" + std::to_string(missing.size() - 1);
}

BatchInput BatchInput::fromJson(const json& json) {
  return {.product = productionInteger(json, "product"),
          .productName = productionText(json, "product_name"),
          .variance = productionNumber(json, "variance"),
          .unitCost = productionNumber(json, "unit_cost"),
          .stockUnit = productionText(json, "stock_unit")};
}

BatchReport BatchReport::fromJson(const json& json) {
  return {.planned = productionNumber(json, "planned"),
          .made = productionNumber(json, "made"),
          .yieldPercent = productionOptNumber(json, "yield_percent"),
          .unitCost = productionNumber(json, "unit_cost"),
          .standardUnitCost = productionOptNumber(json, "standard_unit_cost")};
}

ProductionBatch ProductionBatch::fromJson(const json& json) {
  ProductionBatch batch{.id = productionInteger(json, "id"),
                        .recipe = productionInteger(json, "recipe"),
                        .warehouseName = productionText(json, "warehouse_name"),
                        .status = productionText(json, "status"),
                        .plannedQuantity = productionNumber(json, "planned_quantity"),
                        .actualQuantity = productionOptNumber(json, "actual_quantity"),
                        .inputCost = productionOptNumber(json, "input_cost"),
                        .unitCost = productionOptNumber(json, "unit_cost"),
                        .scheduledFor = json_value::timestamp(jsonMember(json, "scheduled_for")).value_or(currentTimestamp()),
                        .notes = productionText(json, "notes"),
                        .inputs = productionObjects(json, "inputs", BatchInput::fromJson)};
  if (batch.status.empty()) batch.status = "planned";
  if (const nlohmann::json& report = jsonMember(json, "report"); report.is_object()) {
    batch.report = BatchReport::fromJson(report);
  }
  return batch;
}

IngredientOption IngredientOption::fromJson(const json& json) {
  IngredientOption option{.id = productionInteger(json, "id"),
                          .name = productionText(json, "name"),
                          .isRawMaterial = strictFlag(json, "is_raw_material"),
                          .isSellable = strictFlag(json, "is_sellable"),
                          .tracksStock = lenientFlag(json, "tracks_stock"),
                          .unit = productionOptInteger(json, "unit"),
                          .unitLabel = productionText(json, "unit_label"),
                          .unitCategory = productionText(json, "unit_category"),
                          .cost = productionNumber(json, "cost"),
                          .price = productionNumber(json, "price"),
                          .onHand = productionNumber(json, "on_hand")};
  if (option.unitLabel.empty()) option.unitLabel = "units";
  return option;
}

StandardInput StandardInput::fromJson(const json& json) {
  StandardInput input{.product = productionInteger(json, "product"),
                      .productName = productionText(json, "product_name"),
                      .quantity = productionNumber(json, "quantity"),
                      .unitLabel = productionText(json, "unit_label"),
                      .tracksStock = lenientFlag(json, "tracks_stock"),
                      .unitCost = productionNumber(json, "unit_cost"),
                      .onHand = productionNumber(json, "on_hand")};
  if (input.unitLabel.empty()) input.unitLabel = "units";
  return input;
}
