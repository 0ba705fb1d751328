/*
 * Holds the calculations and wording behind the menu screens as functions without widgets or
 * stored state. Typed text stays text in the drafts and is read through menuAmount() wherever a
 * number is needed, so checks, costs and the saved recipe agree on what an entry means. For a
 * recipe line the path runs from waste and unit to stock quantity, then to line cost, then to the
 * totals. The refusal functions return the first problem as a sentence, or nothing when saving may
 * go on. The builders do not refuse: they replace unreadable input with defaults, so the refusal
 * check belongs before them.
 */
#include "screens/verticals/restaurant/menu/menu_rules.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "screens/verticals/restaurant/batch_completion.hpp"

namespace {

// The bound of 1e15 stays within the range in which a double still holds each whole number
// exactly. Infinite and undefined values do not count as whole.
bool menuIsWhole(double value) { return std::isfinite(value) && std::floor(value) == value && std::abs(value) < 1e15; }

// Returns a pointer into the given list, valid only as long as that list is unchanged, or null for
// a missing or unknown id.
const UnitOfMeasurement* menuUnitById(const std::vector<UnitOfMeasurement>& units, std::optional<std::int64_t> id) {
  if (!id) return nullptr;
  for (const UnitOfMeasurement& unit : units) {
    if (unit.id == id) return &unit;
  }
  return nullptr;
}

std::int64_t menuWholeNumber(const std::string& text) {
  return readTypedWholeNumber(text).value_or(0);
}

}  // namespace

// ---- numbers and words ----

std::optional<double> menuAmount(std::string_view text) { return readTypedNumber(trimText(text)); }

std::string menuNumber(double value) {
  if (menuIsWhole(value)) return fmt::format("{:.0f}", value);
  return inTypedForm(fmt::format("{:.2f}", value));
}

std::string singularUnit(std::string_view word) {
  std::string out(word);
  // Only one trailing "s" is removed, and a lone "s" is kept so that the result does not become
  // empty: "portions" turns into "portion".
  if (out.size() > 1 && out.back() == 's') out.pop_back();
  return out;
}

// The limits belong to the better tone: 33 is still good, 40 is still fair, and only above 40 is
// it poor. Without a percentage the tone is muted.
MenuTone foodCostTone(std::optional<double> percent) {
  if (!percent) return MenuTone::muted;
  if (*percent > 40) return MenuTone::poor;
  if (*percent > 33) return MenuTone::fair;
  return MenuTone::good;
}

// ---- the recipe editor ----

std::string recipeQuantityText(double quantity) {
  // Keeps three decimals where menuNumber() keeps two, so a small amount such as 0.125 is not
  // rounded when it is put into an edit field.
  if (menuIsWhole(quantity)) return fmt::format("{:.0f}", quantity);
  return inTypedForm(fmt::format("{:.3f}", quantity));
}

RecipeLineDraft RecipeLineDraft::fromIngredient(const RecipeIngredient& ingredient) {
  RecipeLineDraft line{.productId = ingredient.product,
                       .productName = ingredient.productName,
                       .alsoSold = ingredient.isSellable,
                       .stockKept = ingredient.tracksStock,
                       .stockUnitId = ingredient.stockUnitId,
                       .stockUnitLabel = ingredient.stockUnit.empty() ? "units" : ingredient.stockUnit,
                       .unitCost = ingredient.unitCost,
                       .unitId = ingredient.unitRef,
                       .unitLabel = ingredient.unit,
                       .quantity = recipeQuantityText(ingredient.quantity)};
  // A loss of zero leaves the field blank, which wastePercent() reads back as 0.
  if (ingredient.wastagePercent != 0) line.waste = recipeQuantityText(ingredient.wastagePercent);
  return line;
}

// A newly added ingredient starts without a chosen unit, which means its stock unit, and without a
// quantity, which recipeSaveRefusal() will ask for.
RecipeLineDraft RecipeLineDraft::fromOption(const IngredientOption& option) {
  return {.productId = option.id,
          .productName = option.name,
          .alsoSold = option.isSellable,
          .stockKept = option.tracksStock,
          .stockUnitId = option.unit,
          .stockUnitLabel = option.unitLabel.empty() ? "units" : option.unitLabel,
          .unitCost = option.cost};
}

double RecipeLineDraft::amount() const { return menuAmount(quantity).value_or(0); }

// Blank means no loss, while unreadable text or a value outside 0 to below 100 gives none. Callers
// can thus tell "no loss" from "wrong entry". Exactly 100 has to be refused because the stock
// calculation divides by 100 minus the loss.
std::optional<double> RecipeLineDraft::wastePercent() const {
  if (trimText(waste).empty()) return 0.0;
  const std::optional<double> loss = menuAmount(waste);
  if (!loss || *loss < 0 || *loss >= 100) return std::nullopt;
  return loss;
}

std::string recipeLossError(const RecipeLineDraft& line) {
  return line.wastePercent() ? std::string() : std::string("Enter a loss from 0 to below 100");
}

// Turns the typed amount into what leaves the stock, in the stock unit and with the loss added. It
// gives none if the loss is invalid or the units cannot be converted into each other.
std::optional<double> recipeLineStockQuantity(const RecipeLineDraft& line, const std::vector<UnitOfMeasurement>& units) {
  const std::optional<double> loss = line.wastePercent();
  if (!loss) return std::nullopt;
  double quantity = line.amount();
  // With no chosen unit, or with the stock unit itself, the amount is already in the stock unit
  // and the unit list is not needed.
  if (line.unitId && line.unitId != line.stockUnitId) {
    const UnitOfMeasurement* chosen = menuUnitById(units, line.unitId);
    if (!chosen) return std::nullopt;
    const UnitOfMeasurement* stock = menuUnitById(units, line.stockUnitId);
    if (!stock || stock->category != chosen->category || !(stock->conversionFactor > 0)) return std::nullopt;
    // Goes through the category's common base. With factors 1 for grams and 1000 for kilograms,
    // 500 g becomes 500 * 1 / 1000 = 0.5 kg.
    quantity = quantity * chosen->conversionFactor / stock->conversionFactor;
  }
  // The recipe amount is what remains after the loss, so more must be taken: 0.5 at a loss of 20
  // gives 0.5 * 100 / 80 = 0.625, not 0.6.
  if (*loss > 0) quantity = quantity * 100 / (100 - *loss);
  return quantity;
}

std::optional<double> recipeLineCost(const RecipeLineDraft& line, const std::vector<UnitOfMeasurement>& units) {
  const std::optional<double> quantity = recipeLineStockQuantity(line, units);
  if (!quantity) return std::nullopt;
  return *quantity * line.unitCost;
}

std::string recipeUnitLabel(const UnitOfMeasurement& unit) { return unit.displaySymbol(); }

// Lists the units a line can be entered in. Entries the unit list cannot supply come first, so
// that the line's current unit is still selectable when the list is empty or lacks it.
std::vector<RecipeUnitEntry> recipeUnitEntries(const RecipeLineDraft& line, const std::vector<UnitOfMeasurement>& units) {
  std::vector<RecipeUnitEntry> offered;
  const UnitOfMeasurement* stock = menuUnitById(units, line.stockUnitId);
  if (stock) {
    // In these three categories, sharing a category does not make units interchangeable, so only
    // the stock unit itself is offered.
    const bool convertible = stock->category != UnitCategory::quantity && stock->category != UnitCategory::packaging &&
                             stock->category != UnitCategory::custom;
    for (const UnitOfMeasurement& unit : units) {
      if (!unit.isActive || !unit.id) continue;
      if (unit.id == stock->id || (convertible && unit.category == stock->category)) {
        offered.push_back({.id = unit.id, .label = recipeUnitLabel(unit)});
      }
    }
  }
  auto isOffered = [&offered](std::optional<std::int64_t> id) {
    return std::any_of(offered.begin(), offered.end(), [id](const RecipeUnitEntry& entry) { return id && entry.id == id; });
  };
  std::vector<RecipeUnitEntry> entries;
  // An entry without an id stands for "the stock unit" when that unit is not among those offered,
  // for example because it is inactive.
  if (!isOffered(line.stockUnitId)) entries.push_back({.id = std::nullopt, .label = line.stockUnitLabel});
  if (line.unitId && line.unitId != line.stockUnitId && !isOffered(line.unitId)) {
    entries.push_back({.id = line.unitId, .label = line.unitLabel.empty() ? "unit" : line.unitLabel});
  }
  entries.insert(entries.end(), offered.begin(), offered.end());
  return entries;
}

// Returns the id of the entry to mark as selected. None is a real answer here: it matches the
// entry without an id that recipeUnitEntries() adds for a stock unit it could not offer.
std::optional<std::int64_t> recipeUnitShown(const RecipeLineDraft& line, const std::vector<RecipeUnitEntry>& entries) {
  if (line.unitId && line.unitId != line.stockUnitId) return line.unitId;
  const bool stockOffered = std::any_of(entries.begin(), entries.end(), [&line](const RecipeUnitEntry& entry) {
    return entry.id && entry.id == line.stockUnitId;
  });
  return stockOffered ? line.stockUnitId : std::nullopt;
}

void chooseRecipeUnit(RecipeLineDraft& line, std::optional<std::int64_t> chosen, const std::vector<UnitOfMeasurement>& units) {
  // The stock unit is stored as "no unit chosen", so the two ways of picking it lead to the same
  // draft.
  if (!chosen || chosen == line.stockUnitId) {
    line.unitId.reset();
    return;
  }
  line.unitId = chosen;
  for (const UnitOfMeasurement& unit : units) {
    if (unit.id == chosen) line.unitLabel = recipeUnitLabel(unit);
  }
}

RecipeCostFigures recipeCostFigures(const std::vector<RecipeLineDraft>& lines, const std::vector<UnitOfMeasurement>& units,
                                    std::string_view makesText, double sellingPrice) {
  RecipeCostFigures figures;
  // A line whose cost cannot be worked out counts as 0, so the total covers only the lines that
  // could be converted.
  for (const RecipeLineDraft& line : lines) figures.total += recipeLineCost(line, units).value_or(0);
  const double makes = menuAmount(makesText).value_or(0);
  // Guards the division while the yield is blank or zero. With a total of 12, a yield of 4 and a
  // price of 10, one unit costs 3, the food cost is 30 percent and the margin is 7.
  figures.perUnit = makes > 0 ? figures.total / makes : 0;
  if (sellingPrice > 0) figures.foodCostPercent = 100 * figures.perUnit / sellingPrice;
  figures.tone = foodCostTone(figures.foodCostPercent);
  figures.margin = sellingPrice - figures.perUnit;
  return figures;
}

// Checks in a fixed order and reports only the first problem. All amounts are checked before any
// loss, so a missing amount in the last line is named before a wrong loss in the first.
std::optional<std::string> recipeSaveRefusal(const RecipeDraft& draft) {
  if (!draft.dishId) return draft.factory ? "Choose the product this makes." : "Choose the dish this recipe makes.";
  if (trimText(draft.name).empty() || !(menuAmount(draft.makes).value_or(0) > 0)) return "Give the recipe a name and what it makes.";
  if (draft.lines.empty()) return "Add at least one ingredient.";
  for (const RecipeLineDraft& line : draft.lines) {
    if (!(line.amount() > 0)) return "Enter how much " + line.productName + " the recipe uses.";
  }
  for (const RecipeLineDraft& line : draft.lines) {
    if (!line.wastePercent()) return "Enter a loss from 0 to below 100 % for " + line.productName + ".";
  }
  return std::nullopt;
}

// Builds the record to save from the typed draft. An id of 0 marks a new recipe, and an empty unit
// of yield becomes "portions".
Recipe recipeFromDraft(const RecipeDraft& draft, const std::vector<UnitOfMeasurement>& units) {
  Recipe recipe;
  recipe.id = draft.original ? draft.original->id : 0;
  recipe.product = draft.dishId.value_or(0);
  recipe.name = trimText(draft.name);
  recipe.yieldQuantity = menuAmount(draft.makes).value_or(0);
  const std::string of = trimText(draft.of);
  recipe.yieldUnit = of.empty() ? "portions" : of;
  // An existing recipe keeps its production method and active flag from the original; only a new
  // one derives the method from the kind of draft.
  if (draft.original) {
    recipe.productionMethod = draft.original->productionMethod;
    recipe.isActive = draft.original->isActive;
  } else {
    recipe.productionMethod = draft.factory ? ProductionMethod::batch : ProductionMethod::madeToOrder;
    recipe.isActive = true;
  }
  recipe.prepTimeMinutes = menuWholeNumber(draft.prepMinutes);
  recipe.processTimeMinutes = menuWholeNumber(draft.cookingMinutes);
  recipe.instructions = trimText(draft.steps);
  for (const RecipeLineDraft& line : draft.lines) {
    RecipeIngredient ingredient;
    ingredient.product = line.productId;
    ingredient.quantity = line.amount();
    const UnitOfMeasurement* chosen = menuUnitById(units, line.unitId);
    ingredient.unit = chosen ? recipeUnitLabel(*chosen) : line.stockUnitLabel;
    ingredient.unitRef = line.unitId;
    ingredient.wastagePercent = std::clamp(line.wastePercent().value_or(0), 0.0, 99.0);
    recipe.ingredients.push_back(std::move(ingredient));
  }
  if (draft.factory) {
    for (const RecipeDraft::Stage& stage : draft.stages) {
      const std::string name = trimText(stage.name);
      // A stage row without a name is skipped and does not block saving.
      if (name.empty()) continue;
      recipe.stages.push_back({.name = name, .standardMinutes = menuWholeNumber(stage.minutes), .instructions = ""});
    }
  } else if (draft.original) {
    // Outside the factory case the draft's stages are not read, so the original's are carried
    // over; otherwise saving would drop them.
    recipe.stages = draft.original->stages;
  }
  return recipe;
}

// ---- the combo editor ----

ComboSums ComboSums::of(const std::vector<ComboLine>& lines, double price) {
  // Sums price and cost by quantity: two at 3 and one at 6 make a separate price of 12.
  ComboSums sums{.price = price};
  for (const ComboLine& line : lines) {
    sums.separate += line.price * line.quantity;
    sums.cost += line.cost * line.quantity;
  }
  return sums;
}

std::optional<double> ComboSums::savingPercent() const {
  // Without a positive separate price there is nothing to take a percentage of. For 12 apart and 9
  // together the result is 25; a combo that costs more gives a negative value.
  if (!(separate > 0)) return std::nullopt;
  return (separate - price) * 100 / separate;
}

std::optional<double> comboPrice(std::string_view text) {
  const std::optional<double> price = menuAmount(text);
  if (!price || *price < 0) return std::nullopt;
  return price;
}

std::optional<std::string> comboSaveRefusal(std::string_view name, const std::vector<ComboLine>& lines, std::string_view priceText) {
  if (trimText(name).empty()) return "Give the combo a name.";
  // Counts pieces and not lines, so a single product with quantity 2 is enough for a combo.
  double count = 0;
  for (const ComboLine& line : lines) count += line.quantity;
  if (count < 2) return "A combo has more than one thing in it.";
  if (trimText(priceText).empty()) return "Enter the combo price.";
  if (!comboPrice(priceText)) return "Enter the combo price as a number of 0 or more.";
  return std::nullopt;
}

std::string comboPriceText(double price) { return inTypedForm(menuNumber(price)); }

// Says in words whether the combo is cheaper, which is why the amount is shown without a sign. An
// equal price counts as good, with a saving of zero and no percentage.
ComboSavingRow comboSavingRow(const ComboSums& sums) {
  const double difference = sums.separate - sums.price;
  ComboSavingRow row;
  row.good = difference >= 0;
  row.label = row.good ? "The customer saves" : "Costs more than apart by";
  row.amount = PriceFormatter::format(difference == 0 ? 0.0 : std::abs(difference));
  if (difference > 0) {
    if (const std::optional<double> percent = sums.savingPercent()) {
      // Adding 0.5 and taking the floor rounds halves up, so 12.5 shows as 13; formatting alone
      // would give 12.
      row.amount += " (" + fmt::format("{:.0f}", std::floor(*percent + 0.5)) + "%)";
    }
  }
  return row;
}

// ---- the recipe cards and batch tiles ----

std::string recipeCardLine(const Recipe& recipe) {
  // A combo lists its contents, leaving out a quantity of 1, as in "Burger + 2 x Cola". Batch
  // recipes and dishes cooked to order get their own wording below.
  if (recipe.isCombo) {
    std::string line;
    for (const RecipeIngredient& ingredient : recipe.ingredients) {
      if (!line.empty()) line += " + ";
      line += ingredient.quantity == 1 ? ingredient.productName : menuNumber(ingredient.quantity) + " x " + ingredient.productName;
    }
    return line;
  }
  if (recipe.productionMethod == ProductionMethod::batch) {
    std::string unit = recipe.yieldUnit;
    if (recipe.yieldQuantity == 1 && !unit.empty() && unit.back() == 's') unit.pop_back();
    return "Made in batches only · makes " + menuNumber(recipe.yieldQuantity) + " " + unit;
  }
  return menuNumber(recipe.readyPortions) + " ready · then cooked to order · " +
         countText(static_cast<double>(recipe.ingredients.size()), "ingredient");
}

std::string batchStatusLabel(std::string_view status) {
  // Needs its own case because upper-casing alone would keep the underscore. An unknown status is
  // still shown, in capitals.
  if (status == "in_progress") return "IN PROGRESS";
  std::string out(status);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A planned batch can be finished without being started first. Completed, cancelled and unknown
// statuses get no actions, since the defaults are returned.
BatchTileActions batchTileActions(std::string_view status) {
  if (status == "planned") return {.start = true, .finish = true, .cancel = true};
  if (status == "in_progress") return {.start = false, .finish = true, .cancel = true};
  return {};
}

std::string batchTimeText(Timestamp at) {
  const std::time_t whole = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(at));
  std::tm local{};
  localtime_r(&whole, &local);
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Turns the 24-hour value into a 12-hour one: 0 and 12 both show as 12, and 13:05 becomes "1:05
  // PM".
  int hour = local.tm_hour % 12;
  if (hour == 0) hour = 12;
  return fmt::format("{} {} {}, {}:{:02d} {}", kDays[local.tm_wday % 7], local.tm_mday, kMonths[local.tm_mon % 12], hour, local.tm_min,
                     local.tm_hour < 12 ? "AM" : "PM");
}

// ---- the batch result ----

std::vector<BatchInput> notableBatchInputs(const std::vector<BatchInput>& inputs) {
  std::vector<BatchInput> notable;
  for (const BatchInput& input : inputs) {
    // Differences of up to 0.0005 in either direction are treated as none.
    if (std::abs(input.variance) > 0.0005) notable.push_back(input);
  }
  // Ordered by the money involved and not by quantity: 0.1 off at a unit cost of 50 (5) comes
  // before 2 off at a cost of 1 (2). Equal amounts keep their input order, and at most four are
  // returned.
  std::stable_sort(notable.begin(), notable.end(), [](const BatchInput& a, const BatchInput& b) {
    return std::abs(a.variance * a.unitCost) > std::abs(b.variance * b.unitCost);
  });
  if (notable.size() > 4) notable.resize(4);
  return notable;
}

// The plus sign is added by hand. The money is shown as an absolute amount because "more" or
// "less" already gives the direction.
std::string notableInputLine(const BatchInput& input) {
  const bool more = input.variance > 0;
  return input.productName + ": " + (more ? "+" : "") + batchQuantityText(input.variance) + " " + input.stockUnit + " (" +
         (more ? "more" : "less") + " than the recipe, " + PriceFormatter::format(std::abs(input.variance * input.unitCost)) + ")";
}
