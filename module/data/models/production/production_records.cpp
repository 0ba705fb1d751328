/*
 * Turns JSON answers of the production area into records and writes the recipe bodies that go
 * back. Each fromJson hands a static field table to readFields, and the tables name the small
 * readers at the top, which settle what a missing, null or mistyped value becomes. Recipe,
 * RecipeCosting and ProductionBatch then add by hand the nested parts their tables cannot read.
 * Writing uses separate, shorter body tables, so a field that is read is not sent until it also
 * gets a row there. A list key of the wrong type throws, and nothing here catches it, so a bad
 * list inside a costing fails the whole recipe.
 */
#include "data/models/production/production_records.hpp"

#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/money.hpp"
#include "data/models/json_field_table.hpp"

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// A value json_value::text does not turn into text is kept as its JSON form, so an object or list
// still leaves something readable in the field instead of failing the record.
std::string productionText(const json& object, std::string_view key) {
  const json& value = jsonMember(object, key);
  if (value.is_null()) return {};
  if (auto text = json_value::text(value)) return std::move(*text);
  return value.dump();
}

// A text whose missing or empty value reads as `fallback`.
constexpr auto productionTextOr(const char* fallback) {
  // The closure keeps the pointer and not a copy of the text, so the fallback must live as long as
  // the field tables do; the string literals in the field lists meet that.
  return [fallback](const json& object, const char* key) {
    std::string text = productionText(object, key);
    return text.empty() ? std::string(fallback) : text;
  };
}

double productionNumber(const json& value) { return json_value::number(value).value_or(0); }
double productionNumber(const json& object, std::string_view key) { return productionNumber(jsonMember(object, key)); }

// Only null or a missing key is absent here. A value that is present but unreadable becomes 0, so
// a margin of "abc" reads as 0 while a margin of null stays unset.
std::optional<double> productionOptNumber(const json& object, std::string_view key) {
  const json& value = jsonMember(object, key);
  if (value.is_null()) return std::nullopt;
  return productionNumber(value);
}

std::optional<std::int64_t> productionOptInteger(const json& object, std::string_view key) {
  return json_value::wholeInteger(jsonMember(object, key));
}

// Merges absent and 0; use productionOptInteger where a caller must tell them apart, as the
// costing lines do.
std::int64_t productionInteger(const json& object, std::string_view key) {
  return productionOptInteger(object, key).value_or(0);
}

bool strictFlag(const json& object, std::string_view key) {
  return json_value::isTrue(jsonMember(object, key), FlagRule::booleanOnly());
}

// Tests for the literal false alone, so null, 0 and even the text "false" all read as true.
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
  // Points at the list itself without copying it, so the result must not outlive the JSON. A null
  // result means there is nothing to read.
  return &value;
}

// The record type is taken from what `read` returns, so any callable from JSON to a record fits.
// Skipped items leave no gap: a list of one object, 5 and null gives one record, and positions
// need not match the JSON.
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

// Keeps one text per item, unlike productionObjects, so the size stays that of the list;
// shortLabel counts on it. A list of null and "Rice" gives "null" and "Rice".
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

// The records of a list key's objects, each by `Record::fromJson`.
template <typename Record>
const auto productionRecords =
    [](const json& object, const char* key) { return productionObjects(object, key, Record::fromJson); };

// A time stamp, or the time of the read when there is none.
const auto timeOrNow = [](const json& object, const char* key) {
  // Each read without a usable stamp takes a new time, so two reads of the same batch may compare
  // unequal through scheduledFor.
  return json_value::timestamp(jsonMember(object, key)).value_or(currentTimestamp());
};

}  // namespace

std::string productionMethodWire(ProductionMethod method) {
  return method == ProductionMethod::batch ? "batch" : "made_to_order";
}

std::string productionMethodLabel(ProductionMethod method) {
  return method == ProductionMethod::batch ? "Made in batches only" : "Ready portions, then cooked to order";
}

// The match is exact, so "Batch" reads as madeToOrder, and a recipe read that way is written back
// as "made_to_order".
ProductionMethod productionMethodFrom(const json& value) {
  const auto text = json_value::text(value);
  return text && *text == "batch" ? ProductionMethod::batch : ProductionMethod::madeToOrder;
}

namespace {

// The same field list declares the struct's members in the header, so key, default and reader stay
// together. The readers it names are local to this source, which is why the tables are built here
// and below those readers.
const auto kRecipeStageFields = std::tuple{TAVRIN_RECIPE_STAGE_FIELDS(TAVRIN_RECORD_FIELD, RecipeStage)};

}  // namespace

RecipeStage RecipeStage::fromJson(const json& json) { return readFields<RecipeStage>(json, kRecipeStageFields); }

namespace {

// ordered_json keeps insertion order, so the order of these rows matters to the body that is sent.
const auto kRecipeStageBody = std::tuple{
    writtenField("name", &RecipeStage::name),
    writtenField("standard_minutes", &RecipeStage::standardMinutes),
    writtenField("instructions", &RecipeStage::instructions),
};

}  // namespace

ordered_json RecipeStage::toJson() const { return writeFields(*this, kRecipeStageBody); }

namespace {

const auto kRecipeIngredientFields = std::tuple{TAVRIN_RECIPE_INGREDIENT_FIELDS(TAVRIN_RECORD_FIELD, RecipeIngredient)};

}  // namespace

RecipeIngredient RecipeIngredient::fromJson(const json& json) {
  return readFields<RecipeIngredient>(json, kRecipeIngredientFields);
}

namespace {

// Holds only what a client may set; names, prices and stock details of the line are read but not
// sent. A wastage of 2.5 goes out as 2.50, and empty notes leave their key out.
const auto kRecipeIngredientBody = std::tuple{
    writtenField("product", &RecipeIngredient::product),
    writtenField("quantity", &RecipeIngredient::quantity, Put::always, numberText),
    writtenField("unit", &RecipeIngredient::unit),
    writtenField("unit_ref", &RecipeIngredient::unitRef),
    writtenField("wastage_percent", &RecipeIngredient::wastagePercent, Put::always, twoDecimalText),
    writtenField("notes", &RecipeIngredient::notes, Put::ifNotEmpty),
};

}  // namespace

ordered_json RecipeIngredient::toJson() const { return writeFields(*this, kRecipeIngredientBody); }

namespace {

const auto kRecipeCostingFields = std::tuple{TAVRIN_RECIPE_COSTING_FIELDS(TAVRIN_RECORD_FIELD, RecipeCosting)};

}  // namespace

RecipeCosting RecipeCosting::fromJson(const json& json) {
  RecipeCosting costing = readFields<RecipeCosting>(json, kRecipeCostingFields);
  // The type is spelled in full because the parameter named json hides the alias in this function.
  if (const nlohmann::json* lines = productionList(json, "lines")) {
    for (const auto& line : *lines) {
      if (!line.is_object()) continue;
      const auto ingredient = productionOptInteger(line, "ingredient");
      // The map is keyed by this id, so a line without a whole number there has nowhere to go and
      // is dropped.
      if (!ingredient) continue;
      // Assignment through the index is what lets a later line win; emplace would keep the first
      // one.
      costing.lines[*ingredient] = RecipeCostLine{.cost = productionNumber(line, "cost"),
                                                  .stockQuantity = productionNumber(line, "stock_quantity"),
                                                  .stockUnit = productionText(line, "stock_unit")};
    }
  }
  return costing;
}

namespace {

const auto kRecipeFields = std::tuple{TAVRIN_RECIPE_FIELDS(TAVRIN_RECORD_FIELD, Recipe)};

}  // namespace

Recipe Recipe::fromJson(const json& json) {
  Recipe recipe = readFields<Recipe>(json, kRecipeFields);
  // Also catches a yield that could not be parsed, since that reads as 0. Only exactly 0 is
  // replaced; a negative yield passes unchanged.
  if (recipe.yieldQuantity == 0) recipe.yieldQuantity = 1;
  // The costing row of the field list has no key, so it is read here. A costing that is not an
  // object leaves the empty costing and does not fail the recipe.
  if (const nlohmann::json& costing = jsonMember(json, "costing"); costing.is_object()) {
    recipe.costing = RecipeCosting::fromJson(costing);
  }
  return recipe;
}

namespace {

// Ingredients and stages are put even when empty, so a recipe without lines still sends both keys.
const auto kRecipeCreateBody = std::tuple{
    writtenField("product", &Recipe::product),
    writtenField("name", &Recipe::name),
    writtenField("yield_quantity", &Recipe::yieldQuantity, Put::always, numberText),
    writtenField("yield_unit", &Recipe::yieldUnit),
    writtenField("production_method", &Recipe::productionMethod, Put::always, productionMethodWire),
    writtenField("prep_time_minutes", &Recipe::prepTimeMinutes),
    writtenField("process_time_minutes", &Recipe::processTimeMinutes),
    writtenField("instructions", &Recipe::instructions),
    writtenField("is_active", &Recipe::isActive),
    writtenField("ingredients", &Recipe::ingredients, Put::always, recordList),
    writtenField("stages", &Recipe::stages, Put::always, recordList),
};

}  // namespace

ordered_json Recipe::toCreateJson() const { return writeFields(*this, kRecipeCreateBody); }

namespace {

// Must stay above kMainMealFields, whose reader for the sides uses this table by name.
const auto kMainSideFields = std::tuple{TAVRIN_MAIN_SIDE_FIELDS(TAVRIN_RECORD_FIELD, MainSide)};

const auto kMainMealFields = std::tuple{TAVRIN_MAIN_MEAL_FIELDS(TAVRIN_RECORD_FIELD, MainMeal)};

}  // namespace

MainMeal MainMeal::fromJson(const json& json) { return readFields<MainMeal>(json, kMainMealFields); }

DishAvailability DishAvailability::fromJson(const json& json) {
  // Kept optional until canCook is settled. With can_make 8 and no can_cook, canCook is 8; a sent
  // can_cook of 0 stays 0; with neither, both are 0.
  const auto canMake = productionOptInteger(json, "can_make");
  return {.product = productionInteger(json, "product"),
          .canMake = canMake.value_or(0),
          .ready = productionInteger(json, "ready"),
          .canCook = productionOptInteger(json, "can_cook").value_or(canMake.value_or(0)),
          .missing = productionTexts(json, "missing")};
}

// Looks only at the missing list, not at canMake, so it is for the caller to decide when the label
// applies. The empty case returns first, which keeps front() valid and the subtraction from
// wrapping.
std::string DishAvailability::shortLabel() const {
  if (missing.empty()) return "No ingredients";
  if (missing.size() == 1) return "No " + missing.front();
  return "No " + missing.front() + " +" + std::to_string(missing.size() - 1);
}

namespace {

const auto kBatchInputFields = std::tuple{TAVRIN_BATCH_INPUT_FIELDS(TAVRIN_RECORD_FIELD, BatchInput)};

}  // namespace

BatchInput BatchInput::fromJson(const json& json) { return readFields<BatchInput>(json, kBatchInputFields); }

namespace {

const auto kBatchReportFields = std::tuple{TAVRIN_BATCH_REPORT_FIELDS(TAVRIN_RECORD_FIELD, BatchReport)};

}  // namespace

BatchReport BatchReport::fromJson(const json& json) { return readFields<BatchReport>(json, kBatchReportFields); }

namespace {

const auto kProductionBatchFields = std::tuple{TAVRIN_PRODUCTION_BATCH_FIELDS(TAVRIN_RECORD_FIELD, ProductionBatch)};

}  // namespace

ProductionBatch ProductionBatch::fromJson(const json& json) {
  ProductionBatch batch = readFields<ProductionBatch>(json, kProductionBatchFields);
  // Stays unset unless an object was sent, so a batch without a report differs from one whose
  // report is all zeros.
  if (const nlohmann::json& report = jsonMember(json, "report"); report.is_object()) {
    batch.report = BatchReport::fromJson(report);
  }
  return batch;
}

namespace {

const auto kIngredientOptionFields = std::tuple{TAVRIN_INGREDIENT_OPTION_FIELDS(TAVRIN_RECORD_FIELD, IngredientOption)};

}  // namespace

IngredientOption IngredientOption::fromJson(const json& json) {
  return readFields<IngredientOption>(json, kIngredientOptionFields);
}

namespace {

// Has no body table beside it, so adding a row changes what is read and no request.
const auto kStandardInputFields = std::tuple{TAVRIN_STANDARD_INPUT_FIELDS(TAVRIN_RECORD_FIELD, StandardInput)};

}  // namespace

StandardInput StandardInput::fromJson(const json& json) { return readFields<StandardInput>(json, kStandardInputFields); }
