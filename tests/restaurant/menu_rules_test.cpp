// The rules of the menu editors and lists: a recipe line in stock units with its loss, the units a line is
// offered, the cost summary's food-cost edges, a recipe save's checks and the recipe it sends; combo sums,
// names and refusals; the recipe card lines, batch labels and actions, notable batch inputs; the bakery's
// sheet entries, badges and quantity texts, and its strict reader.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/utils/json_fields.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/models/bakery/bakery_records.hpp"
#include "screens/verticals/bakery/bakery_screen.hpp"
#include "screens/verticals/restaurant/batch_completion.hpp"
#include "screens/verticals/restaurant/menu/menu_recipes_screen.hpp"
#include "screens/verticals/restaurant/menu/menu_rules.hpp"
#include "screens/verticals/restaurant/menu/recipe_details_screen.hpp"
#include "support/typed_amounts.hpp"

namespace {

using json = nlohmann::json;

// Runs the menu, combo, batch and bakery rules on hand-built drafts and records, and compares the
// amounts, texts, refusals and JSON they give. The recipe tests share one small set of units and a
// flour line stocked in kilograms at 2000 each, so a cost can be worked out by hand: line amount
// to stock quantity, then to cost, then to cost per unit made. Several tests read typed numbers,
// which depend on the separators in force; those set the price format or a convention first. The
// save test changes one draft step by step, so its later results rest on the earlier ones.
UnitOfMeasurement menuRulesUnit(std::int64_t id, const char* symbol, UnitCategory category, double factor, bool active = true) {
  UnitOfMeasurement unit;
  unit.id = id;
  unit.code = symbol;
  unit.symbol = symbol;
  unit.category = category;
  unit.conversionFactor = factor;
  unit.isActive = active;
  return unit;
}

// Grams and kilograms weigh, litres hold, pieces and packs count.
std::vector<UnitOfMeasurement> menuRulesUnits() {
  // A factor counts how many of the category's base unit one unit holds, so 500 g is 500 x 1 /
  // 1000 = 0.5 kg. Three units are there for the edges: mg is inactive, box is packaging and not a
  // quantity, and lb has a factor of 0, which cannot be divided by.
  return {menuRulesUnit(1, "g", UnitCategory::weight, 1),        menuRulesUnit(2, "kg", UnitCategory::weight, 1000),
          menuRulesUnit(3, "l", UnitCategory::volume, 1),        menuRulesUnit(4, "pc", UnitCategory::quantity, 1),
          menuRulesUnit(5, "mg", UnitCategory::weight, 0.001, false), menuRulesUnit(6, "box", UnitCategory::packaging, 1),
          menuRulesUnit(7, "lb", UnitCategory::weight, 0)};
}

// A line without a unit is measured in its stock unit, kilograms here. Quantity and loss stay the
// texts that were typed, so the tests can pass malformed ones.
RecipeLineDraft flour(std::string quantity, std::optional<std::int64_t> unit, std::string waste = "") {
  return {.productId = 9, .productName = "Flour", .stockUnitId = 2, .stockUnitLabel = "kg", .unitCost = 2000, .unitId = unit,
          .quantity = std::move(quantity), .waste = std::move(waste)};
}

TEST(RecipeLines, AmountsConvertToTheStockUnitAndGrossUpForTheirLoss) {
  // Sets the separators that the typed amounts below are read with; "1,500" has to mean one and a
  // half thousand.
  PriceFormatter::configure();
  struct Case {
    RecipeLineDraft line;
    std::optional<double> stock;
  };
  // The loss is taken from what goes in, so the amount is divided by what remains and not raised
  // by the percentage: 0.5 / (1 - 0.20) = 0.625, where adding 20 % would give 0.6. With half lost,
  // 2 becomes 4.
  const std::vector<Case> cases{
      {flour("500", 1), 0.5},
      {flour("500", 1, "20"), 0.625},
      {flour("2", std::nullopt, "50"), 4.0},
      {flour("1,500", 1), 1.5},                   // the business groups with ","
      {flour("1,5", 1), 0.0},                     // not read as 15
      {flour("1", 3), std::nullopt},              // litres are not weights
      {flour("1", 99), std::nullopt},             // a unit the business does not have
      {flour("1", 1, "100"), std::nullopt},       // a loss of 100 would make the line infinite
      {flour("1", 1, "150"), std::nullopt},
      {flour("1", 1, "-5"), std::nullopt},
      {flour("1", 1, "abc"), std::nullopt},
  };
  const auto units = menuRulesUnits();
  for (const Case& c : cases) {
    const auto stock = recipeLineStockQuantity(c.line, units);
    // No value and zero are different answers. An unreadable quantity counts as 0, while a unit
    // that cannot be converted or a loss out of range gives nothing. The check also has to stop
    // here, as the values are dereferenced below.
    ASSERT_EQ(stock.has_value(), c.stock.has_value()) << c.line.quantity << " " << c.line.waste;
    if (c.stock) {
      EXPECT_NEAR(*stock, *c.stock, 1e-12) << c.line.quantity << " " << c.line.waste;
      // The cost is the stock quantity, loss included, times the unit cost: 0.625 x 2000 = 1250.
      EXPECT_NEAR(*recipeLineCost(c.line, units), *c.stock * 2000, 1e-9);
    }
  }
  RecipeLineDraft noFactor = flour("1", 1);
  noFactor.stockUnitId = 7;  // a stock unit without a factor
  EXPECT_EQ(recipeLineStockQuantity(noFactor, units), std::nullopt);
  EXPECT_EQ(recipeLossError(flour("1", 1, "100")), "Enter a loss from 0 to below 100");
  // An empty text means the loss is accepted; anything below 100 is, fractions included.
  EXPECT_EQ(recipeLossError(flour("1", 1, "99.5")), "");
}

TEST(RecipeLines, OnlyUnitsOfTheStockUnitsCategoryAreOffered) {
  const auto units = menuRulesUnits();
  using E = RecipeUnitEntry;
  // The inactive mg is left out although it weighs, and litres and pieces are of another category.
  // The lb is offered even though its factor is 0.
  EXPECT_EQ(recipeUnitEntries(flour("1", std::nullopt), units), (std::vector<E>{{1, "g"}, {2, "kg"}, {7, "lb"}}));
  RecipeLineDraft pieces{.productName = "Egg", .stockUnitId = 4, .stockUnitLabel = "pc"};
  // Packaging is a category apart from quantity, so a line counted in pieces is not offered the
  // box.
  EXPECT_EQ(recipeUnitEntries(pieces, units), (std::vector<E>{{4, "pc"}}));
  // Neither the stock unit nor the line's unit is in the business's list, as may happen with a
  // stored recipe.
  RecipeLineDraft unknown{.productName = "Salt", .stockUnitId = 42, .stockUnitLabel = "sachet", .unitId = 77, .unitLabel = ""};
  // The unknown stock unit gets an entry without an id, under its own label, and the line's unit
  // stays selectable under the fallback text "unit". The present choice is therefore still in the
  // list.
  EXPECT_EQ(recipeUnitEntries(unknown, units), (std::vector<E>{{std::nullopt, "sachet"}, {77, "unit"}}));
}

// The drop-down shows one of its entries chosen: a line in its stock unit shows that unit as offered (not a
// blank "Select"); picking the stock unit, as offered or as its own entry, leaves the line in its stock unit.
TEST(RecipeLines, TheUnitShownIsOneOfTheEntriesAndTheStockUnitPickedClearsTheLinesOwn) {
  const auto units = menuRulesUnits();
  RecipeLineDraft line = flour("1", std::nullopt);  // stocked in kg
  // The line has no unit of its own, yet the entry to show is kilograms, found through the stock
  // unit.
  EXPECT_EQ(recipeUnitShown(line, recipeUnitEntries(line, units)), 2);
  chooseRecipeUnit(line, 1, units);
  EXPECT_EQ(line.unitId, 1);
  EXPECT_EQ(line.unitLabel, "g");
  EXPECT_EQ(recipeUnitShown(line, recipeUnitEntries(line, units)), 1);
  // The stock unit can be picked by its id, 2, or as the entry without an id. Both must end in the
  // same state.
  for (const std::optional<std::int64_t> stock : {std::optional<std::int64_t>(2), std::optional<std::int64_t>()}) {
    // Puts the line back to grams in each round, so that the next call has a unit to clear.
    chooseRecipeUnit(line, 1, units);
    chooseRecipeUnit(line, stock, units);
    EXPECT_EQ(line.unitId, std::nullopt) << "picked the stock unit as " << stock.value_or(0);
    EXPECT_EQ(recipeUnitShown(line, recipeUnitEntries(line, units)), 2);
  }
  RecipeLineDraft unknown{.productName = "Salt", .stockUnitId = 42, .stockUnitLabel = "sachet"};
  EXPECT_EQ(recipeUnitShown(unknown, recipeUnitEntries(unknown, units)), std::nullopt) << "the stock unit's own entry";
}

TEST(RecipeCost, FoodCostTonesAndPerUnitFollowTheTypedMakes) {
  struct Case {
    const char* makes;
    double price;
    double perUnit;
    std::optional<double> percent;
    MenuTone tone;
  };
  // One kilogram of flour costs 2000.
  const std::vector<Case> cases{
      {"5", 0, 400, std::nullopt, MenuTone::muted}, {"5", 1000, 400, 40.0, MenuTone::fair},
      {"2", 6060.6060606, 1000, 100 * 1000 / 6060.6060606, MenuTone::good},  // exactly 33 % or less
      {"0", 1000, 0, 0.0, MenuTone::good},
  };
  const auto units = menuRulesUnits();
  for (const Case& c : cases) {
    const RecipeCostFigures figures = recipeCostFigures({flour("1", std::nullopt)}, units, c.makes, c.price);
    EXPECT_DOUBLE_EQ(figures.total, 2000) << c.makes;
    EXPECT_NEAR(figures.perUnit, c.perUnit, 1e-9) << c.makes;
    EXPECT_EQ(figures.tone, c.tone) << c.makes << " " << c.price;
  }
  // Both limits belong to the better tone: 33 is still good and 40 still fair.
  EXPECT_EQ(foodCostTone(33), MenuTone::good);
  EXPECT_EQ(foodCostTone(33.1), MenuTone::fair);
  EXPECT_EQ(foodCostTone(40), MenuTone::fair);
  EXPECT_EQ(foodCostTone(40.1), MenuTone::poor);
  EXPECT_EQ(singularUnit("portions"), "portion");
  // A lone "s" is kept, since dropping its last letter would leave no unit to show.
  EXPECT_EQ(singularUnit("s"), "s");
}

TEST(RecipeSave, ChecksComeInOrderAndAnEditedRecipeKeepsItsStateAndMethod) {
  const auto units = menuRulesUnits();
  // Starts out with several faults at once: no dish, a blank yield unit, cooking minutes that are
  // no number and a second line without a quantity. The first refusal shows which check comes
  // first.
  RecipeDraft draft{.dishId = std::nullopt, .name = "Bread", .makes = "10", .of = "  ", .prepMinutes = "15", .cookingMinutes = "x",
                    .steps = "  Knead  ", .lines = {flour("500", 1, "20"), flour("", std::nullopt)}};
  struct Step {
    std::function<void(RecipeDraft&)> change;
    std::optional<std::string> refusal;
  };
  // Each change works on the draft as the step before left it, mending one fault and sometimes
  // adding the next. Reordering the steps would change the refusals, and the recipe built
  // afterwards needs the final state.
  const std::vector<Step> steps{
      {[](RecipeDraft&) {}, "Choose the dish this recipe makes."},
      {[](RecipeDraft& d) { d.dishId = 50; d.makes = "0"; }, "Give the recipe a name and what it makes."},
      {[](RecipeDraft& d) { d.makes = "1,5"; }, "Give the recipe a name and what it makes."},
      {[](RecipeDraft& d) { d.makes = "10"; d.name = " "; }, "Give the recipe a name and what it makes."},
      {[](RecipeDraft& d) { d.name = "Bread"; }, "Enter how much Flour the recipe uses."},
      {[](RecipeDraft& d) { d.lines[1].quantity = "2"; d.lines[1].productName = "Rye"; d.lines[1].waste = "100"; },
       "Enter a loss from 0 to below 100 % for Rye."},
      {[](RecipeDraft& d) { d.lines[1].waste = ""; }, std::nullopt},
  };
  for (const Step& step : steps) {
    step.change(draft);
    EXPECT_EQ(recipeSaveRefusal(draft), step.refusal);
  }
  // In factory mode the missing target is called a product and not a dish.
  EXPECT_EQ(recipeSaveRefusal(RecipeDraft{.factory = true}), "Choose the product this makes.");
  EXPECT_EQ(recipeSaveRefusal(RecipeDraft{.dishId = 1, .name = "A", .makes = "1"}), "Add at least one ingredient.");

  // The steps above have left dish 50, a yield of 10 and two complete lines, the second now 2 in
  // the stock unit.
  const Recipe fresh = recipeFromDraft(draft, units);
  // Compared as text, so key order and number format count too. The blank yield unit becomes
  // "portions", the minutes "x" become 0, the steps are trimmed, and an empty loss is sent as
  // "0.00". The line in its stock unit sends the label kg with a null unit_ref.
  EXPECT_EQ(fresh.toCreateJson().dump(),
            R"({"product":50,"name":"Bread","yield_quantity":"10.0","yield_unit":"portions","production_method":"made_to_order",)"
            R"("prep_time_minutes":15,"process_time_minutes":0,"instructions":"Knead","is_active":true,"ingredients":[)"
            R"({"product":9,"quantity":"500.0","unit":"g","unit_ref":1,"wastage_percent":"20.00"},)"
            R"({"product":9,"quantity":"2.0","unit":"kg","unit_ref":null,"wastage_percent":"0.00"}],"stages":[]})");

  // Differs from a fresh recipe in its state, method and stages, so any of these being overwritten
  // with the defaults would show.
  Recipe stored;
  stored.id = 12;
  stored.isActive = false;
  stored.productionMethod = ProductionMethod::batch;
  stored.stages = {{.name = "Proof", .standardMinutes = 60}};
  // The draft itself has no field set for these values in this test; they have to come from the
  // original recipe.
  draft.original = stored;
  const Recipe edited = recipeFromDraft(draft, units);
  EXPECT_EQ(edited.id, 12);
  EXPECT_FALSE(edited.isActive);
  EXPECT_EQ(edited.productionMethod, ProductionMethod::batch);
  EXPECT_EQ(edited.stages, stored.stages) << "recipe mode sends the stages back unchanged";

  draft.factory = true;
  draft.original.reset();
  // Names are trimmed and a stage with a blank name is dropped, minutes and all. Minutes must be
  // whole, so "2.5" is not rounded but becomes 0.
  draft.stages = {{.name = " Cutting ", .minutes = "12"}, {.name = "  ", .minutes = "5"}, {.name = "Finishing", .minutes = "2.5"}};
  // Without an original, factory mode still gives the batch method, where the fresh recipe above
  // was made to order.
  const Recipe bill = recipeFromDraft(draft, units);
  EXPECT_EQ(bill.productionMethod, ProductionMethod::batch);
  EXPECT_EQ(bill.stages, (std::vector<RecipeStage>{{.name = "Cutting", .standardMinutes = 12}, {.name = "Finishing", .standardMinutes = 0}}));
}

TEST(ComboRules, SumsSavingsAndRefusals) {
  PriceFormatter::configure();
  const std::vector<ComboLine> lines{{.product = 1, .name = "Chicken", .price = 2000, .cost = 900, .quantity = 1},
                                     {.product = 2, .name = "Rice", .price = 500, .cost = 150, .quantity = 2}};
  // Quantities count in both sums: 2000 + 2 x 500 = 3000 apart, and 900 + 2 x 150 = 1200 in cost.
  // At 2400 the saving is 600, which is 20 % of the 3000 and not of the combo price.
  const ComboSums sums = ComboSums::of(lines, 2400);
  EXPECT_DOUBLE_EQ(sums.separate, 3000);
  EXPECT_DOUBLE_EQ(sums.cost, 1200);
  EXPECT_EQ(comboSavingRow(sums).amount, PriceFormatter::format(600) + " (20%)");
  // Above the separate price the label changes and the amount stays positive, 3100 - 3000 = 100,
  // with no minus sign to read.
  const ComboSavingRow more = comboSavingRow(ComboSums::of(lines, 3100));
  EXPECT_EQ(more.label, "Costs more than apart by");
  EXPECT_EQ(more.amount, PriceFormatter::format(100));
  EXPECT_FALSE(more.good);
  // An equal price counts on the saving side, with an amount of zero.
  const ComboSavingRow equal = comboSavingRow(ComboSums::of(lines, 3000));
  EXPECT_EQ(equal.label, "The customer saves");
  EXPECT_EQ(equal.amount, PriceFormatter::format(0));
  // With nothing in the combo the separate price is 0, so there is no percentage to divide out.
  EXPECT_EQ(ComboSums::of({}, 0).savingPercent(), std::nullopt);

  const std::vector<ComboLine> one{{.product = 1, .quantity = 1}};
  // Two of the same product are enough for a combo: the pieces are counted, not the different
  // products.
  const std::vector<ComboLine> two{{.product = 1, .quantity = 2}};
  struct Case {
    const char* name;
    std::vector<ComboLine> lines;
    const char* price;
    std::optional<std::string> refusal;
  };
  // A blank price and an unreadable one get different messages. A negative number gets the same
  // one as a word.
  const std::vector<Case> cases{
      {" ", two, "10", "Give the combo a name."},
      {"Set", one, "10", "A combo has more than one thing in it."},
      {"Set", two, "10", std::nullopt},
      {"Set", lines, "1,500", std::nullopt},
      {"Set", two, " ", "Enter the combo price."},
      {"Set", two, "ten", "Enter the combo price as a number of 0 or more."},
      {"Set", two, "-5", "Enter the combo price as a number of 0 or more."},
  };
  for (const Case& c : cases) EXPECT_EQ(comboSaveRefusal(c.name, c.lines, c.price), c.refusal) << c.name << " " << c.price;
  EXPECT_EQ(comboPrice("1,500"), 1500);
  // The text for the field has no grouping, and decimals only where the price has them.
  EXPECT_EQ(comboPriceText(2500), "2500");
  EXPECT_EQ(comboPriceText(12.5), "12.50");
}

TEST(MenuCards, LinesLabelsActionsAndNotableInputs) {
  PriceFormatter::configure();
  Recipe combo;
  combo.isCombo = true;
  // A quantity of 1 is left unsaid, whole numbers go without decimals and a fraction is shown with
  // two.
  combo.ingredients = {{.productName = "Chicken", .quantity = 1}, {.productName = "Rice", .quantity = 2}, {.productName = "Soda", .quantity = 0.5}};
  EXPECT_EQ(recipeCardLine(combo), "Chicken + 2 x Rice + 0.50 x Soda");
  struct Yield {
    double quantity;
    const char* unit;
    const char* line;
  };
  // The unit loses its plural only when exactly 1 is made, and "kg" has none to lose.
  for (const Yield& y : {Yield{1, "portions", "Made in batches only · makes 1 portion"}, Yield{1, "kg", "Made in batches only · makes 1 kg"},
                         Yield{2.5, "portions", "Made in batches only · makes 2.50 portions"}}) {
    Recipe batch;
    batch.productionMethod = ProductionMethod::batch;
    batch.yieldQuantity = y.quantity;
    batch.yieldUnit = y.unit;
    EXPECT_EQ(recipeCardLine(batch), y.line);
  }
  Recipe toOrder;
  toOrder.readyPortions = 4;
  // Only the number of ingredients is shown on this card, so empty ones will do.
  toOrder.ingredients.resize(3);
  EXPECT_EQ(recipeCardLine(toOrder), "4 ready · then cooked to order · 3 ingredients");

  struct Status {
    const char* status;
    const char* label;
    bool start, finish, cancel;
  };
  // A batch can be finished straight from planned, without being started first. An unknown status
  // offers nothing, and its label is the raw word in capitals with the underscore kept.
  for (const Status& s : {Status{"planned", "PLANNED", true, true, true}, Status{"in_progress", "IN PROGRESS", false, true, true},
                          Status{"completed", "COMPLETED", false, false, false}, Status{"cancelled", "CANCELLED", false, false, false},
                          Status{"on_hold", "ON_HOLD", false, false, false}}) {
    EXPECT_EQ(batchStatusLabel(s.status), s.label);
    const BatchTileActions a = batchTileActions(s.status);
    EXPECT_EQ(std::tie(a.start, a.finish, a.cancel), std::tie(s.start, s.finish, s.cancel)) << s.status;
  }
  // The widths sit on the edges: three columns from 1100, two just below it, and one at 719.
  EXPECT_EQ(recipeGridColumns(1100), 3);
  EXPECT_EQ(recipeGridColumns(1099), 2);
  EXPECT_EQ(recipeGridColumns(719), 1);
  EXPECT_EQ(plannedBatchQuantity("1,000"), 1000);
  // A planned batch must be more than zero. "1,0" is refused as wrong grouping and not read as 10
  // or 1.
  for (const char* refused : {"0", "-2", "abc", "", "1,0"}) EXPECT_EQ(plannedBatchQuantity(refused), std::nullopt) << refused;

  // What counts is the size of the difference times the unit cost, whatever its sign: Beef 0.25 x
  // 5000 = 1250, Rice 300, Onion 200, Oil 10, Pepper 1. Salt would come to 400, but its difference
  // of 0.0004 is too small to be listed.
  const std::vector<BatchInput> inputs{{.product = 1, .productName = "Beef", .variance = -0.25, .unitCost = 5000, .stockUnit = "kg"},
                                       {.product = 2, .productName = "Onion", .variance = 2, .unitCost = 100, .stockUnit = "kg"},
                                       {.product = 3, .productName = "Salt", .variance = 0.0004, .unitCost = 1e6, .stockUnit = "kg"},
                                       {.product = 4, .productName = "Oil", .variance = 1, .unitCost = 10, .stockUnit = "l"},
                                       {.product = 5, .productName = "Rice", .variance = -1, .unitCost = 300, .stockUnit = "kg"},
                                       {.product = 6, .productName = "Pepper", .variance = 1, .unitCost = 1, .stockUnit = "g"}};
  const std::vector<BatchInput> notable = notableBatchInputs(inputs);
  // Stops here if the count is off, since the lines below index four entries. They come out by
  // worth, largest first, and not in the order of the inputs.
  ASSERT_EQ(notable.size(), 4u);
  EXPECT_EQ(notable[0].productName, "Beef");
  EXPECT_EQ(notable[1].productName, "Rice");
  EXPECT_EQ(notable[2].productName, "Onion");
  EXPECT_EQ(notable[3].productName, "Oil");
  // The sign stands on the quantity alone; the money is given as a positive amount and the words
  // say which way it went.
  EXPECT_EQ(notableInputLine(notable[0]), "Beef: -0.25 kg (less than the recipe, " + PriceFormatter::format(1250) + ")");
  EXPECT_EQ(notableInputLine(notable[2]), "Onion: +2 kg (more than the recipe, " + PriceFormatter::format(200) + ")");

  // The yield's tone follows the unrounded value: 97.6 reads 98% yet is fair.
  for (const auto& [yield, tone] : std::vector<std::pair<double, YieldTone>>{{97.6, YieldTone::fair}, {98, YieldTone::good},
                                                                              {90, YieldTone::fair}, {89.9, YieldTone::poor}}) {
    EXPECT_EQ(yieldTone(yield), tone) << yield;
  }
  // A batch without a yield has a tone of its own, so it is not coloured as a poor one.
  EXPECT_EQ(yieldTone(std::nullopt), YieldTone::none);

  DishAvailability none{.canMake = 0, .missing = {"Beef", "Rice"}};
  EXPECT_EQ(recipeAvailabilityLine(none).text,
            "Cannot be served: none ready, and short of Beef, Rice to cook it. Cook a batch, or receive or count the stock.");
  // What can be made is the ready portions plus those that can still be cooked, 2 + 4 = 6 in the
  // next case, and the sentence names the two parts separately.
  EXPECT_EQ(recipeAvailabilityLine({.canMake = 4, .ready = 0, .canCook = 4}).text, "None ready; ingredients to cook 4.");
  EXPECT_EQ(recipeAvailabilityLine({.canMake = 6, .ready = 2, .canCook = 4}).text, "2 ready, and ingredients to cook 4 more.");
  EXPECT_EQ(recipeDetailsRoute(3), "/verticals/restaurant/menu/3");
}

TEST(BakeryRules, SheetEntriesBadgesQuantitiesAndTheStrictReader) {
  struct Entries {
    const char* status;
    bool start, complete, cancel;
  };
  // Here a planned batch must be started before it can be completed, unlike the restaurant's
  // batches above. An unknown status can still be cancelled.
  for (const Entries& e : {Entries{"planned", true, false, true}, Entries{"in_progress", false, true, true},
                           Entries{"completed", false, false, false}, Entries{"cancelled", false, false, false},
                           Entries{"paused", false, false, true}}) {
    const BakerySheetEntries got = bakerySheetEntries(e.status);
    EXPECT_EQ(std::tie(got.start, got.complete, got.cancel), std::tie(e.start, e.complete, e.cancel)) << e.status;
  }
  EXPECT_EQ(bakeryStatusBadge("in_progress"), "IN PROGRESS");
  struct Quantity {
    double value;
    const char* offered;
    const char* card;
  };
  // The same number has two forms: the one offered in the field drops a trailing zero, while the
  // card shows at least one decimal.
  for (const Quantity& q : {Quantity{24, "24", "24.0"}, Quantity{2.125, "2.125", "2.125"}, Quantity{2.5, "2.5", "2.5"}}) {
    EXPECT_EQ(bakeryQuantityText(q.value), q.offered);
    EXPECT_EQ(bakeryNumberText(q.value), q.card);
  }
  EXPECT_EQ(bakeryProducedQuantity(" 24 "), 24);
  // Nothing produced is a valid result for a bake, where a planned batch quantity of 0 is refused.
  EXPECT_EQ(bakeryProducedQuantity("0"), 0);
  for (const char* refused : {"", "abc", "-1"}) EXPECT_EQ(bakeryProducedQuantity(refused), std::nullopt) << refused;
  // A quantity or price put in a field for editing reads back as itself under either convention, and a typed
  // one reads under the business's separators.
  {
    using namespace typed_amounts;
    for (const Convention convention : kConventions) {
      const ScopedConvention scoped(convention);
      // 1234.5 is the telling value: a grouping mark or the wrong decimal sign in the field would
      // be read back as another number or as none.
      for (const double value : {0.25, 2.125, 1234.5, 24.0}) {
        EXPECT_EQ(bakeryProducedQuantity(bakeryQuantityText(value)), value) << value << " under " << nameOf(convention);
        EXPECT_EQ(menuAmount(recipeQuantityText(value)), value) << value << " under " << nameOf(convention);
      }
      // Prices are written with two decimals, so the list leaves out 2.125, which would not come
      // back unchanged.
      for (const double price : {0.25, 1234.5, 24.0}) {
        EXPECT_EQ(comboPrice(comboPriceText(price)), price) << price << " under " << nameOf(convention);
        StandardInput input;
        input.quantity = price;
        // The used amount starts as the standard quantity put into text, so an untouched row has
        // to give that quantity back.
        EXPECT_EQ(BatchInputRow::fromStandardInput(input).usedValue(), price) << price << " under " << nameOf(convention);
      }
      for (const Case& c : decimalCases()) {
        EXPECT_EQ(bakeryProducedQuantity(c.text), c.under(convention)) << c.text << " under " << nameOf(convention);
      }
    }
  }
  // Day and month come without leading zeros. A text that is no date is shown as it stands.
  EXPECT_EQ(bakeryShortDate("2025-03-05"), "5/3/2025");
  EXPECT_EQ(bakeryShortDate("soon"), "soon");

  // The list may come wrapped in "results" or, as for the recipes below, bare. Absent fields get
  // defaults: a name made from the recipe's id, and the status planned.
  const auto batches = readBakeryList<bakery::ProductionBatch>(json::parse(R"({"results": [{"id": 4, "recipe": 9}]})"));
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].recipeName, "Recipe #9");
  EXPECT_EQ(batches[0].status, "planned");
  const auto recipes = readBakeryList<BakeryRecipe>(json::parse(R"([{"id": 1, "name": "Loaf", "prep_time_minutes": 20, "bake_time_minutes": 25}])"));
  // The record does not say whether it is active, and then it counts as active.
  EXPECT_TRUE(recipes[0].isActive);
  // Absent and wrong are treated differently: a missing optional field gets its default, but one
  // of the wrong type throws, be it a number in quotes, a fractional id or a number for a time. A
  // record without an id and an object without "results" throw as well.
  for (const char* broken : {R"([{"id": "1"}])", R"([{"id": 1, "planned_quantity": "2"}])", R"([{"id": 1, "recipe": 2.5}])",
                             R"([{"id": 1, "started_at": 5}])", R"({"items": []})", R"([{"name": "no id"}])"}) {
    EXPECT_THROW(readBakeryList<bakery::ProductionBatch>(json::parse(broken)), JsonReadError) << broken;
  }
  EXPECT_THROW(readBakeryList<BakeryRecipe>(json::parse(R"([{"id": 1, "is_active": "yes"}])")), JsonReadError);
}

}  // namespace
