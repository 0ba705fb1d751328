#pragma once
// The rules of the menu editors and lists, apart from their views: a recipe line's amount in stock units
// and its cost, the units a line may be given in, the cost summary and the checks of a recipe save; a
// combo's sums and its checks; the texts of the recipe cards and batch tiles; the food-cost and yield tones.
//
//   RecipeLineDraft line = RecipeLineDraft::fromOption(flour);
//   line.quantity = "500"; line.unitId = gramsId;
//   std::optional<double> kg = recipeLineStockQuantity(line, units);   // 0.5

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/models/catalogue/unit_of_measurement.hpp"
#include "data/models/production/production_records.hpp"

// ---- numbers and words ----

// A typed amount read under the business's separators; none for a blank text or one that does not read.
std::optional<double> menuAmount(std::string_view text);
// Whole numbers without decimals, others with two: "4", "2.50".
std::string menuNumber(double value);
// Drops a final "s" of a word longer than one letter: "portions" → "portion", "s" stays.
std::string singularUnit(std::string_view word);

enum class MenuTone { muted, good, fair, poor };
// No percentage muted; above 40 poor; above 33 fair; else good.
MenuTone foodCostTone(std::optional<double> percent);

// ---- the recipe editor ----

// One ingredient or material being edited.
struct RecipeLineDraft {
  std::int64_t productId = 0;
  std::string productName = {};
  bool alsoSold = false;
  bool stockKept = true;
  std::optional<std::int64_t> stockUnitId = {};
  std::string stockUnitLabel = "units";
  double unitCost = 0;
  std::optional<std::int64_t> unitId = {};  // none: the stock unit
  std::string unitLabel = {};               // the chosen unit's word as stored
  std::string quantity = {};                // the typed amount
  std::string waste = {};                   // the typed loss, in percent

  static RecipeLineDraft fromIngredient(const RecipeIngredient& ingredient);
  static RecipeLineDraft fromOption(const IngredientOption& option);

  // The typed amount, 0 when blank or unreadable.
  double amount() const;
  // The typed loss; 0 when blank; none when it does not read or is outside 0 (included) to 100 (excluded).
  std::optional<double> wastePercent() const;
};

// A quantity as the editor writes it: whole numbers without decimals, others with three ("0.625"; "0,625"
// where the business writes decimals with a comma).
std::string recipeQuantityText(double quantity);
// The message under a loss field, or empty when the loss is usable.
std::string recipeLossError(const RecipeLineDraft& line);

// The line's amount in stock units, grossed up for its loss; none when it cannot be converted (a unit not
// among the business's units, of another category than the stock unit's, a stock unit without a positive
// factor) or the loss is unusable.
std::optional<double> recipeLineStockQuantity(const RecipeLineDraft& line, const std::vector<UnitOfMeasurement>& units);
std::optional<double> recipeLineCost(const RecipeLineDraft& line, const std::vector<UnitOfMeasurement>& units);

// One entry of a line's unit drop-down; no id stands for the stock unit.
struct RecipeUnitEntry {
  std::optional<std::int64_t> id = {};
  std::string label = {};
  bool operator==(const RecipeUnitEntry&) const = default;
};
// The entries in order: the stock unit when it is not offered, the line's own unit when it is set, differs
// from the stock unit and is not offered, then the offered units (the stock unit and, unless its category
// is quantity, packaging or custom, the active units of its category).
std::vector<RecipeUnitEntry> recipeUnitEntries(const RecipeLineDraft& line, const std::vector<UnitOfMeasurement>& units);
// The id of the entry among `entries` (`recipeUnitEntries`) the drop-down shows chosen: the line's own unit when
// it has one other than the stock unit, else the stock unit as offered, else the stock unit's entry (none).
std::optional<std::int64_t> recipeUnitShown(const RecipeLineDraft& line, const std::vector<RecipeUnitEntry>& entries);
// The line after the entry `chosen` was picked (none: the stock unit's entry): the stock unit, picked as either
// entry, clears the line's own unit; any other unit becomes it, with its label from `units`.
void chooseRecipeUnit(RecipeLineDraft& line, std::optional<std::int64_t> chosen, const std::vector<UnitOfMeasurement>& units);
// The label of a unit of the list: its symbol, else its code.
std::string recipeUnitLabel(const UnitOfMeasurement& unit);

struct RecipeCostFigures {
  double total = 0;
  double perUnit = 0;
  std::optional<double> foodCostPercent = {};
  MenuTone tone = MenuTone::muted;
  double margin = 0;
};
RecipeCostFigures recipeCostFigures(const std::vector<RecipeLineDraft>& lines, const std::vector<UnitOfMeasurement>& units,
                                    std::string_view makesText, double sellingPrice);

// What the editor holds when "Save" is pressed.
struct RecipeDraft {
  bool factory = false;
  std::optional<Recipe> original = {};  // the recipe being edited
  std::optional<std::int64_t> dishId = {};
  std::string name = {};
  std::string makes = {};
  std::string of = {};
  std::string prepMinutes = {};
  std::string cookingMinutes = {};
  std::string steps = {};
  std::vector<RecipeLineDraft> lines = {};
  struct Stage {
    std::string name = {};
    std::string minutes = {};
  };
  std::vector<Stage> stages = {};
};
// The first reason the draft cannot be saved, or none.
std::optional<std::string> recipeSaveRefusal(const RecipeDraft& draft);
// The recipe the draft saves as. An edited recipe keeps its active flag and its production method.
Recipe recipeFromDraft(const RecipeDraft& draft, const std::vector<UnitOfMeasurement>& units);

// ---- the combo editor ----

struct ComboLine {
  std::int64_t product = 0;
  std::string name = {};
  double price = 0;
  double cost = 0;
  double quantity = 1;
};

struct ComboSums {
  double separate = 0;
  double cost = 0;
  double price = 0;
  static ComboSums of(const std::vector<ComboLine>& lines, double price);
  std::optional<double> savingPercent() const;
};

// The price text read under the business's separators; none when blank, unreadable or negative.
std::optional<double> comboPrice(std::string_view text);
// The first reason the combo cannot be saved, or none.
std::optional<std::string> comboSaveRefusal(std::string_view name, const std::vector<ComboLine>& lines, std::string_view priceText);
// The price as the field shows it: whole without decimals, else with two.
std::string comboPriceText(double price);
// "The customer saves 300 (25%)" and the like: the label and the amount text.
struct ComboSavingRow {
  std::string label;
  std::string amount;
  bool good = true;
};
ComboSavingRow comboSavingRow(const ComboSums& sums);

// ---- the recipe cards and batch tiles ----

// The muted line of a recipe card.
std::string recipeCardLine(const Recipe& recipe);
// "PLANNED", "IN PROGRESS", ...; any other status in upper case.
std::string batchStatusLabel(std::string_view status);
// Which buttons a batch tile offers.
struct BatchTileActions {
  bool start = false;
  bool finish = false;
  bool cancel = false;
};
BatchTileActions batchTileActions(std::string_view status);
// "Tue 5 Mar, 9:30 AM".
std::string batchTimeText(Timestamp at);

// ---- the batch result ----

// The inputs that departed from the recipe by more than 0.0005, largest cost effect first, at most four.
std::vector<BatchInput> notableBatchInputs(const std::vector<BatchInput>& inputs);
// "Beef: +2 kg (more than the recipe, MK 10.00)".
std::string notableInputLine(const BatchInput& input);
