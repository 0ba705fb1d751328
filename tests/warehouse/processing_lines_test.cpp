// The processing lines without a screen: the units a product is counted in, typed amounts, the products a
// line holds per warehouse, the body entries, and the outcome's costs and balance.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/typed_amounts.hpp"
#include "core/utils/price_formatter.hpp"
#include "screens/production/processing/processing_lines.hpp"

namespace {

// `factor` is how many base units one of this unit makes, so 500 g at 0.001 are 0.5 kg. The code
// doubles as name and symbol, which keeps the expected labels short.
UnitOfMeasurement unit(std::int64_t id, std::string code, UnitCategory category, double factor, bool base = false,
                       bool active = true) {
  UnitOfMeasurement made;
  made.id = id;
  made.name = code;
  made.code = code;
  made.symbol = code;
  made.category = category;
  made.conversionFactor = factor;
  made.isBaseUnit = base;
  made.isActive = active;
  return made;
}

const UnitOfMeasurement kKg = unit(1, "kg", UnitCategory::weight, 1, true);
const UnitOfMeasurement kG = unit(2, "g", UnitCategory::weight, 0.001);
const UnitOfMeasurement kT = unit(3, "t", UnitCategory::weight, 1000);
// Inactive on purpose: it could be converted to kg, yet must not be offered as a choice.
const UnitOfMeasurement kOz = unit(4, "oz", UnitCategory::weight, 0.0283495, false, false);  // inactive
const UnitOfMeasurement kPcs = unit(5, "pcs", UnitCategory::quantity, 1, true);
const UnitOfMeasurement kL = unit(6, "L", UnitCategory::volume, 1, true);
// A base unit of its own category, so no other unit here converts to it and only packs add to its
// choices.
const UnitOfMeasurement kBox = unit(7, "box", UnitCategory::packaging, 1, true);

// `quantity` is counted in the product's own unit: a sack of 25 for a product kept in kg is 25 kg.
ProductPackSize pack(std::int64_t unitId, std::string name, double quantity) {
  ProductPackSize made;
  made.unitId = unitId;
  made.unitName = std::move(name);
  made.quantity = quantity;
  return made;
}

// Cost and price default to 0, which the outcome cases use for products without a value. `own` may
// be empty for a product that has no unit at all.
Product product(std::int64_t id, std::string name, std::optional<UnitOfMeasurement> own, double cost = 0, double price = 0) {
  Product made;
  made.id = id;
  made.name = std::move(name);
  made.unit = std::move(own);
  made.costPrice = cost;
  made.sellingPrice = price;
  return made;
}

// The amount goes in as text, as if typed, so the tests also pass through the reading of numbers.
// Without a `unitId` it counts in the product's own unit.
std::unique_ptr<ProcessingLine> line(const Product& chosen, std::string amount, std::string kind = "main",
                                     std::optional<std::int64_t> unitId = std::nullopt) {
  auto made = std::make_unique<ProcessingLine>(std::move(kind), chosen, unitId);
  made->amount.setText(std::move(amount));
  return made;
}

class ProcessingLinesTest : public ::testing::Test {
 protected:
  // The number format is shared by the whole process, so it is set back to its defaults before
  // each test and again afterwards. Otherwise a format left by one test would change the texts
  // expected in another.
  ProcessingLinesTest() {
    lines.units = {kKg, kG, kT, kOz, kPcs, kL, kBox};
    PriceFormatter::configure();
  }
  ~ProcessingLinesTest() override { PriceFormatter::configure(); }
  ProcessingLines lines;
};

}  // namespace

// Quantities show at most three decimals, rounded, with no trailing zeros: 1234.5678 becomes
// 1,234.568.
TEST(ProcessingLineTexts, QuantitiesTypedNumbersAndTheBalance) {
  EXPECT_EQ(processingQuantityText(1500), "1,500");
  EXPECT_EQ(processingQuantityText(2.5), "2.5");
  EXPECT_EQ(processingQuantityText(0.12345), "0.123");
  EXPECT_EQ(processingQuantityText(1234.5678), "1,234.568");
  {
    // The inner block ends the comma format before the typed numbers below, where "2,500" must
    // read as 2500 and not as 2.5.
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    EXPECT_EQ(processingQuantityText(1234.5678), "1\u00a0234,568") << "as the business writes numbers";
  }
  // Empty, unreadable and negative text all come out as 0, so this number alone cannot tell a
  // blank field from a mistake.
  for (const auto& [typed, number] : std::vector<std::pair<std::string, double>>{
           {"2.5", 2.5}, {"2,500", 2500}, {"2.5 kg", 2.5}, {"", 0}, {"abc", 0}, {"-2", 0}, {"1,234.568", 1234.568}}) {
    EXPECT_DOUBLE_EQ(processingTypedNumber(typed), number) << typed;
  }
  // This is the check that tells them apart: blank and 0 may be sent, "abc" and "-2" may not.
  for (const auto& [typed, sendable] : std::vector<std::pair<std::string, bool>>{
           {"", true}, {" ", true}, {"0", true}, {"2.5 kg", true}, {"abc", false}, {"-2", false}}) {
    EXPECT_EQ(processingAmountReads(typed), sendable) << typed;
  }
  EXPECT_EQ(processingBalanceText({.unit = "kg", .input = 100, .output = 60, .waste = 10, .processLoss = 30, .yieldPercent = 60}),
            "100 kg in → 60 kg out (60%) · 10 kg thrown away · 30 kg lost in the process");
  // Waste and loss are left out of the sentence when they are 0.
  EXPECT_EQ(processingBalanceText({.unit = "L", .input = 10, .output = 10, .yieldPercent = 100}), "10 L in → 10 L out (100%)");
}

TEST_F(ProcessingLinesTest, UnitChoicesOfAProduct) {
  Product maize = product(10, "Maize", kKg);
  // The packs are deliberately out of order. Unit 8 comes twice and the first, of 25, wins over
  // the one of 90. Unit 1 is the product's own unit, so its pack adds nothing.
  maize.packSizes = {pack(8, "Sack", 25), pack(1, "Kilo pack", 1), pack(9, "Bag", 50), pack(8, "Big sack", 90)};
  Product soap = product(11, "Soap", kBox);
  soap.packSizes = {pack(12, "Carton", 24)};
  const Product loose = product(12, "Loose", std::nullopt);
  using C = ProcessingUnitChoice;
  // Packs by size, each unit once (the own unit's pack and the second sack are left out), then the active
  // weight units that convert.
  EXPECT_EQ(lines.unitChoices(maize), (std::vector<C>{{std::nullopt, "kg", 1}, {8, "Sack (25 kg)", 25}, {9, "Bag (50 kg)", 50},
                                                      {2, "g", 0.001}, {3, "t", 1000}}));
  EXPECT_EQ(lines.unitChoices(soap), (std::vector<C>{{std::nullopt, "box", 1}, {12, "Carton (24 box)", 24}}));
  // A product without a unit still gets one choice, labelled "unit" with factor 1, so that an
  // amount can be entered for it.
  EXPECT_EQ(lines.unitChoices(loose), (std::vector<C>{{std::nullopt, "unit", 1}}));

  EXPECT_DOUBLE_EQ(lines.factorOf(maize, 8), 25);
  EXPECT_DOUBLE_EQ(lines.factorOf(maize, 77), 1);  // not offered
  // 2.5 typed with the unit on g counts 2.5 g; a unit word in the text changes nothing.
  EXPECT_DOUBLE_EQ(lines.stockQty(*line(maize, "2.5 kg", "main", 2)), 0.0025);
  // Two sacks of 25 kg.
  EXPECT_DOUBLE_EQ(lines.stockQty(*line(maize, "2", "main", 8)), 50);
  // A line without a product counts as 0.
  EXPECT_DOUBLE_EQ(lines.stockQty(ProcessingLine()), 0);

  EXPECT_EQ(lines.baseSymbol("weight"), "kg");
  EXPECT_EQ(lines.baseSymbol("volume"), "L");
  // The symbol must still be found when the units have not been read. The convertible units
  // disappear with them, leaving the own unit, the sack and the bag.
  lines.units = {};
  EXPECT_EQ(lines.baseSymbol("volume"), "L");
  EXPECT_EQ(lines.unitChoices(maize).size(), 3u);  // without the units only the packs remain
}

// The lookup has three cases. A warehouse not yet read gives the general stock, 500. One that was
// read gives its own figure, 40. A product missing from a warehouse that was read counts as 0
// there, not as its general stock.
TEST_F(ProcessingLinesTest, ProductsPerWarehouseAndBodyEntries) {
  Product maize = product(10, "Maize", kKg);
  maize.stockQuantity = 500;
  Product flour = product(11, "Flour", kKg);
  lines.allProducts = {flour, maize};
  Product stocked = maize;
  stocked.stockQuantity = 40;
  Product empty = flour;
  empty.stockQuantity = 0;

  EXPECT_EQ(lines.productById(10, 3)->stockQuantity, 500);  // warehouse 3 not read yet
  lines.warehouseProducts[3] = {stocked};
  EXPECT_EQ(lines.productById(10, 3)->stockQuantity, 40);
  EXPECT_EQ(lines.productById(11, 3)->stockQuantity, 0);  // not stocked there
  EXPECT_EQ(lines.productById(11)->name, "Flour");
  EXPECT_FALSE(lines.productById(99, 3));
  EXPECT_FALSE(lines.productById(std::nullopt));

  // From here on flour is listed in warehouse 3 with nothing on hand, so the option lists have to
  // deal with a product of zero stock.
  lines.warehouseProducts[3].push_back(empty);
  const auto labels = [](const std::vector<ui::DropdownOption>& options) {
    std::vector<std::string> shown;
    for (const auto& option : options) shown.push_back(option.label + "|" + option.subtitle);
    return shown;
  };
  // The blank choice stays at the top even when the list is filtered.
  EXPECT_EQ(labels(lines.productOptions(3, {.onlyInStock = true})), (std::vector<std::string>{"Choose a product|", "Maize|40 kg here"}));
  EXPECT_EQ(labels(lines.productOptions(3, {.exclude = {10}, .keep = 11})),
            (std::vector<std::string>{"Choose a product|", "Flour|None here yet"}));
  EXPECT_EQ(labels(lines.productOptions(3, {})),
            (std::vector<std::string>{"Choose a product|", "Maize|40 kg here", "Flour|Not in this warehouse yet"}));

  // The amount is sent as typed, 2 of unit 9, and is not converted to kg. The unit id travels with
  // it. The json type sorts its keys, which makes the dumped text predictable.
  const auto bag = line(maize, "2", "by_product", 9);
  EXPECT_EQ(nlohmann::json(lines.linePayload(*bag).toJson()).dump(), R"({"kind":"by_product","product_id":10,"quantity":2.0,"unit_id":9})");
  lines.wasteLines.push_back(line(maize, "1"));
  // A waste line without an amount, or without a product as in the next one, is dropped from the
  // body, so only the first of the three remains.
  lines.wasteLines.push_back(line(maize, ""));
  lines.wasteLines.push_back(std::make_unique<ProcessingLine>());
  ASSERT_EQ(lines.wastePayload().size(), 1u);
  EXPECT_EQ(lines.wastePayload()[0].quantity, 1);
}

// The cost to share is the inputs plus the extra cost, less the waste at its cost and the
// by-products at theirs. What remains is divided among the main outputs by quantity or by selling
// value.
TEST_F(ProcessingLinesTest, OutcomeCostsAndBalance) {
  const Product maize = product(10, "Maize", kKg, 2);
  const Product flour = product(11, "Flour", kKg, 0, 10);
  const Product gradeB = product(12, "Grade B", kKg, 0, 30);
  const Product bran = product(13, "Bran", kKg, 1.5);
  const Product sugar = product(14, "Sugar", kG, 0, 0);
  const Product buns = product(15, "Buns", kPcs);
  const Product oil = product(16, "Oil", kL);

  // `costPerUnit` has one entry for each output that counts, in order. An empty `balance` means
  // that no balance can be drawn up, for instance when kg and litres meet.
  struct Case {
    const char* name;
    std::vector<ProcessingInputRecord> inputs;
    std::vector<std::tuple<Product, std::string, std::string>> outputs;  // product, amount, kind
    std::vector<std::pair<Product, std::string>> waste;
    std::string extra;
    std::string split;
    std::vector<double> costPerUnit;
    double wasteCost;
    std::string balance;
  };
  // 10 kg at 2 each, so most cases start from a cost of 20.
  const std::vector<ProcessingInputRecord> tenKg{{maize, 10, 2}};
  // Worked through: with 1 kg of waste, 20 + 5 - 2 leaves 23 for 8 kg. With 2 kg of bran at 1.5,
  // 25 - 3 leaves 22 for 8 kg. Bran worth 3 from an input of 2 is cut to 2, or 1 per kg, and the
  // main output gets 0. By selling value, 5 kg at 10 and 5 kg at 30 split 20 into 5 and 15, or 1
  // and 3 per kg. For 1 kg and 500 g, a cost of 3 over 1.5 kg is 2 per kg and 0.002 per g.
  const std::vector<Case> cases{
      {"one main output carries input and extra cost", tenKg, {{flour, "8", "main"}}, {}, "5", "quantity", {3.125}, 0,
       "10 kg in → 8 kg out (80%) · 2 kg lost in the process"},
      {"waste is written off", tenKg, {{flour, "8", "main"}}, {{maize, "1"}}, "5", "quantity", {23.0 / 8}, 2,
       "10 kg in → 8 kg out (80%) · 1 kg thrown away · 1 kg lost in the process"},
      {"waste above the input is valued at the input", tenKg, {}, {{maize, "12"}}, "", "quantity", {}, 20,
       "What came out and was thrown away (12 kg) is more than went in (10 kg). Check the amounts and their units."},
      {"a by-product at its cost price", tenKg, {{flour, "8", "main"}, {bran, "2", "by_product"}}, {}, "5", "quantity",
       {22.0 / 8, 1.5}, 0, "10 kg in → 10 kg out (100%)"},
      {"by-products worth more than the cost share it exactly", {{maize, 1, 2}}, {{flour, "1", "main"}, {bran, "2", "by_product"}},
       {}, "", "quantity", {0, 1}, 0, "What came out and was thrown away (3 kg) is more than went in (1 kg). Check the amounts and their units."},
      {"only by-products share the whole cost", tenKg, {{bran, "4", "by_product"}, {flour, "4", "by_product"}}, {}, "", "quantity",
       {2.5, 2.5}, 0, "10 kg in → 8 kg out (80%) · 2 kg lost in the process"},
      {"split by selling value", tenKg, {{flour, "5", "main"}, {gradeB, "5", "main"}}, {}, "", "value", {1, 3}, 0,
       "10 kg in → 10 kg out (100%)"},
      {"by value with no prices falls back to quantity", tenKg, {{bran, "5", "main"}, {maize, "5", "main"}}, {}, "", "value", {2, 2}, 0,
       "10 kg in → 10 kg out (100%)"},
      {"quantity by weight across kg and g", {{maize, 1.5, 2}}, {{flour, "1", "main"}, {sugar, "500", "main"}}, {}, "", "quantity",
       {2, 0.002}, 0, "1.5 kg in → 1.5 kg out (100%)"},
      {"kg and pieces: plain amounts, no balance", tenKg, {{flour, "5", "main"}, {buns, "15", "main"}}, {}, "", "quantity", {1, 1}, 0, ""},
      {"weight and volume mixed: no balance", tenKg, {{oil, "3", "main"}}, {}, "", "quantity", {20.0 / 3}, 0, ""},
      {"10 in, 9 out, 2 thrown away: the warning", tenKg, {{flour, "9", "main"}}, {{maize, "2"}}, "", "quantity", {16.0 / 9}, 4,
       "What came out and was thrown away (11 kg) is more than went in (10 kg). Check the amounts and their units."},
      {"within the tolerance no warning", tenKg, {{flour, "10.0004", "main"}}, {}, "", "quantity", {20 / 10.0004}, 0,
       "10 kg in → 10 kg out (100.004%)"},
      {"nothing went in", {}, {{flour, "1", "main"}}, {}, "", "quantity", {0}, 0,
       "What came out and was thrown away (1 kg) is more than went in (0 kg). Check the amounts and their units."},
      {"a waste line of 0 still takes part in the balance check", tenKg, {{flour, "8", "main"}}, {{buns, ""}}, "", "quantity", {2.5}, 0, ""},
  };
  for (const Case& c : cases) {
    // All cases share the fixture's `lines`, so the waste of the previous case has to go first.
    // The extra cost and the split are overwritten below in every round.
    lines.wasteLines.clear();
    for (const auto& [wasted, amount] : c.waste) lines.wasteLines.push_back(line(wasted, amount));
    lines.processingCosts.setText(c.extra);
    lines.costSplit = c.split;
    ProcessingLineList outputs;
    for (const auto& [made, amount, kind] : c.outputs) outputs.push_back(line(made, amount, kind));
    outputs.push_back(std::make_unique<ProcessingLine>());  // an empty line counts for nothing
    // Inputs and outputs are passed in, while the waste, the extra cost and the split are read
    // from `lines`. These must therefore be set before the call.
    const ProcessingOutcome outcome = lines.computeOutcome(c.inputs, outputs);
    // Guards the indexing below, and shows that the empty line added above produced no output
    // entry.
    ASSERT_EQ(outcome.outputs.size(), c.costPerUnit.size()) << c.name;
    for (std::size_t i = 0; i < c.costPerUnit.size(); ++i) EXPECT_NEAR(outcome.outputs[i].costPerUnit, c.costPerUnit[i], 1e-9) << c.name;
    EXPECT_NEAR(outcome.wasteCost, c.wasteCost, 1e-9) << c.name;
    EXPECT_EQ(outcome.balanceText, c.balance) << c.name;
    // The warning text and the flag must agree in each case, so the expected flag is derived from
    // how the expected text begins.
    EXPECT_EQ(outcome.overBalance, c.balance.starts_with("What came out")) << c.name;
  }
}
