// The packaging form's arithmetic without a window: amounts typed with unit words, the content prefill,
// the check and its messages, the request and the offline run a save sends, and the texts of the
// stock-change preview and of the history's run cards.

#include <gtest/gtest.h>

#include <tuple>

#include "core/utils/pack_units.hpp"
#include "core/utils/price_formatter.hpp"
#include "support/typed_amounts.hpp"
#include "screens/production/packaging/packaging_form_model.hpp"
#include "screens/production/packaging/packaging_screen.hpp"

namespace {

using json = nlohmann::json;

UnitOfMeasurement unit(std::int64_t id, std::string name, std::string code, std::string symbol, UnitCategory category,
                       double factor) {
  UnitOfMeasurement u;
  u.id = id;
  u.name = std::move(name);
  u.code = std::move(code);
  u.symbol = std::move(symbol);
  u.category = category;
  u.conversionFactor = factor;
  return u;
}
const UnitOfMeasurement kKilogram = unit(1, "Kilogram", "kg", "kg", UnitCategory::weight, 1);
const UnitOfMeasurement kGram = unit(2, "Gram", "g", "g", UnitCategory::weight, 0.001);
const UnitOfMeasurement kLitre = unit(3, "Litre", "l", "L", UnitCategory::volume, 1);
const UnitOfMeasurement kMillilitre = unit(4, "Millilitre", "ml", "ml", UnitCategory::volume, 0.001);
const UnitOfMeasurement kPiece = unit(5, "Piece", "pc", "", UnitCategory::quantity, 1);
const UnitOfMeasurement kPack = unit(6, "Pack", "pack", "", UnitCategory::packaging, 1);

// The stock is given in the product's own counted unit: 2000 with kGram means 2 kg. Passing
// std::nullopt makes a product that has no unit at all.
Product stocked(std::int64_t id, std::string name, std::optional<UnitOfMeasurement> counted, double stock) {
  Product p;
  p.id = id;
  p.name = std::move(name);
  p.unit = std::move(counted);
  p.stockQuantity = stock;
  return p;
}

// 12 kg of rice in Main (1), packed into the shop (2).
class PackagingAmounts : public ::testing::Test {
 protected:
  // Both warehouses and the bulk product are chosen here because _problem() reports those choices
  // before it looks at the lines. A test that adds one good line therefore starts with nothing
  // wrong.
  PackagingAmounts() {
    form.units = {kKilogram, kGram, kLitre, kMillilitre, kPiece, kPack};
    form.warehouses = {WarehouseListItem{.id = 1, .name = "Main"}, WarehouseListItem{.id = 2, .name = "Shop"}};
    form.sourceWarehouseId = 1;
    form.targetWarehouseId = 2;
    form.bulk = stocked(7, "Rice", kKilogram, 12);
  }
  // Adds a draft to the form; the default 20 × 0.5 kg = 10 kg fits the 12 kg in stock. Each draft
  // is held through its own pointer, so the returned reference survives later additions, but not
  // form.lines.clear() or the removal of that draft. Setting the text does not split off a unit
  // word: a test that needs this calls _onContentTyped itself.
  PackagingLineDraft& line(std::optional<Product> made = stocked(9, "Rice 500 g", kPack, 0), std::string count = "20",
                           std::string contains = "0.5") {
    auto draft = std::make_unique<PackagingLineDraft>();
    draft->product = std::move(made);
    draft->howMany.setText(std::move(count));
    draft->contains.setText(std::move(contains));
    form.lines.push_back(std::move(draft));
    return *form.lines.back();
  }
  PackagingFormModel form;
};

TEST_F(PackagingAmounts, QuantitiesAreGroupedOrRoundedToThreeDecimals) {
  // Only whole numbers get group separators: 1250 becomes "1,250" while 1250.5 stays "1250.5". The
  // sum 0.1 + 0.2 is not exactly 0.3 in binary, so it shows that the rounding hides the remainder.
  const std::vector<std::pair<double, std::string>> cases{
      {1250, "1,250"}, {1250.5, "1250.5"}, {0.1 + 0.2, "0.3"}, {1.23456, "1.235"}, {1234567, "1,234,567"}, {0, "0"}, {-1500, "-1,500"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(PackagingFormModel::_qty(value), text) << value;
  {
    // The block limits the comma convention to these two checks. The group separator expected here
    // is a non-breaking space, not a plain one.
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    EXPECT_EQ(PackagingFormModel::_qty(1250), "1\u00a0250");
    EXPECT_EQ(PackagingFormModel::_qty(1250.5), "1250,5");
  }
  // The wording is "pack" whatever the product is counted in, here pieces or no unit at all, and
  // only the count decides between singular and plural.
  EXPECT_EQ(form._packsText(stocked(3, "Jar", kPiece, 0), 1), "1 pack");
  EXPECT_EQ(form._packsText(stocked(3, "Jar", kPiece, 0), 2), "2 packs");
  EXPECT_EQ(form._packsText(stocked(3, "Jar", std::nullopt, 0), 2), "2 packs");
}

// What is typed into "Each contains" for a product counted in kilograms.
TEST_F(PackagingAmounts, AUnitWordTypedWithTheContentMovesIntoTheUnitChoice) {
  struct Case {
    const char* typed;
    const char* textAfter;
    // Empty when no other unit was chosen. That holds for "0.5 kgs", because the kilogram is
    // already the unit of the bulk product, and for text that could not be read, which stays in
    // the field as typed.
    std::optional<std::int64_t> unitAfter;
    double content;  // in kilograms
    std::optional<std::string> problem;
  };
  const std::string unknownBoxes = "\"boxes\" in \"Each contains\" for Rice 500 g is not a unit we know. Type only the "
                                   "number and pick the unit next to it.";
  const std::string unknownG = "\"g\" in \"Each contains\" for Rice 500 g is not a unit we know. Type only the number and "
                               "pick the unit next to it.";
  // A unit word moves out only when a number comes with it. "g" alone names a known unit but has
  // no number, so it stays in the field, counts as 0 and gets the same message as an unknown word.
  const std::vector<Case> cases{
      {"500 g", "500", 2, 0.5, std::nullopt},
      {"500 gms", "500", 2, 0.5, std::nullopt},
      {"500g", "500", 2, 0.5, std::nullopt},
      {"0.5 kgs", "0.5", std::nullopt, 0.5, std::nullopt},
      {"500 boxes", "500 boxes", std::nullopt, 0, unknownBoxes},
      {"g", "g", std::nullopt, 0, unknownG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Lines from the case before would add to _packed() and list product 9 twice, so each case
    // starts from an empty list.
    form.lines.clear();
    PackagingLineDraft& made = line(stocked(9, "Rice 500 g", kPack, 0), "20", c.typed);
    form._onContentTyped(made);
    EXPECT_EQ(made.contains.text(), c.textAfter);
    EXPECT_EQ(made.contentUnit ? made.contentUnit->id : std::nullopt, c.unitAfter);
    EXPECT_DOUBLE_EQ(form._lineContent(made), c.content);
    // For the 500 g cases this is 20 × 0.5 = 10 kg, within the stock, so _problem() below has no
    // shortage to report. An unreadable content takes out nothing.
    EXPECT_DOUBLE_EQ(form._packed(), 20 * c.content);
    EXPECT_EQ(form._problem(), c.problem);
  }
  EXPECT_EQ(form._bulkText(10), "10 kg");
}

// A content put in its field reads back as the same number under either business: a grouping "," would
// read as a decimal point where decimals take a comma.
TEST_F(PackagingAmounts, AContentPutInItsFieldReadsBackUnderTheBusinessesSeparators) {
  for (const auto convention : typed_amounts::kConventions) {
    SCOPED_TRACE(typed_amounts::nameOf(convention));
    const typed_amounts::ScopedConvention scoped(convention);
    form.lines.clear();
    PackagingLineDraft& made = line(stocked(9, "Rice 500 g", kPack, 0), "20", "");
    // 1500.5 has both a thousand to group and a decimal part, so a text written with the wrong
    // separators would read back as another number.
    form._setContent(made, 1500.5);
    EXPECT_DOUBLE_EQ(form._lineContent(made), 1500.5) << made.contains.text();
    // The draft still holds the prefilled content, so the typed gram must replace its unit: 1500 ×
    // 0.001 = 1.5 kg.
    made.contains.setText("1500 g");
    form._onContentTyped(made);
    EXPECT_DOUBLE_EQ(form._lineContent(made), 1.5) << made.contains.text();
  }
}

// Where the business writes "1 500,5", the content left in the field after its unit word moves out reads
// back as the same amount.
TEST_F(PackagingAmounts, TheContentLeftAfterItsUnitWordReadsInTheBusinessesSeparators) {
  // These separators belong to PriceFormatter and not to the form, so they outlast the fixture.
  // The call without arguments at the end of the test keeps them from reaching later tests.
  PriceFormatter::configure({.thousandsSeparator = " ", .decimalSeparator = ","});
  form.bulk = stocked(8, "Milk", kLitre, 40);
  const std::vector<std::tuple<const char*, const char*, double>> cases{{"1500 ml", "1500", 1.5}, {"0,5 l", "0,5", 0.5}};
  for (const auto& [typed, textAfter, litres] : cases) {
    SCOPED_TRACE(typed);
    form.lines.clear();
    PackagingLineDraft& made = line(stocked(10, "Milk pack", kPack, 0), "4", typed);
    form._onContentTyped(made);
    EXPECT_EQ(made.contains.text(), textAfter);
    EXPECT_NEAR(form._lineContent(made), litres, 1e-9);
  }
  form.lines.clear();
  PackagingLineDraft& prefilled = line(stocked(10, "Milk pack", kPack, 0), "", "");
  // 0.2505 l is less than one litre, so it is written in millilitres: 0.2505 / 0.001 = 250.5,
  // shown with the decimal comma. The comparison below allows a tiny difference because 0.001 has
  // no exact binary form.
  form._setContent(prefilled, 0.2505);
  EXPECT_EQ(prefilled.contains.text(), "250,5");
  EXPECT_NEAR(form._lineContent(prefilled), 0.2505, 1e-9);
  PriceFormatter::configure();
}

// Where the business groups its thousands with a space ("1 250,5"), a count, a content and a waste typed
// with the groups read whole, with a unit word after them or without.
TEST_F(PackagingAmounts, AmountsTypedWithBlankGroupsReadWhole) {
  const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
  // The stock is raised because the amounts below need 1250 × 1.2505 kg + 1.25 kg = 1564.375 kg.
  // With the fixture's 12 kg, the check would report a shortage.
  form.bulk = stocked(7, "Rice", kKilogram, 5000);
  PackagingLineDraft& made = line(stocked(9, "Rice 500 g", kPack, 0), "1 250", "");
  EXPECT_DOUBLE_EQ(form._lineQuantity(made), 1250);
  made.howMany.setText("1\u00a0250 packs");
  EXPECT_DOUBLE_EQ(form._lineQuantity(made), 1250);
  // The number left in the field loses its group blank but keeps the decimal comma, and still
  // reads as 1250.5 g = 1.2505 kg.
  made.contains.setText("1 250,5 g");
  form._onContentTyped(made);
  EXPECT_EQ(made.contains.text(), "1250,5");
  EXPECT_EQ(made.contentUnit->id, 2);
  EXPECT_NEAR(form._lineContent(made), 1.2505, 1e-9);
  form.wasted = true;
  // No handler runs for the waste here: _waste() reads the unit word from the text itself and
  // converts 1250 g to 1.25 kg.
  form.wasteText.setText("1 250 g");
  EXPECT_NEAR(form._waste(), 1.25, 1e-9);
  EXPECT_EQ(form._problem(), std::nullopt);
  EXPECT_EQ(form.requestBody("k")["lines"][0]["quantity"], 1250.0);

  // A blank counts as a group separator only before exactly three digits, so "12 5" and "1 25 g"
  // give no number. "1.250" gives none either, as the point has no place in this convention. The
  // word is returned even when the number fails, which lets a message quote it.
  const std::vector<std::tuple<const char*, std::optional<double>, const char*>> cases{
      {"500 g", 500, "g"}, {"1 250 g", 1250, "g"}, {"1 250", 1250, ""}, {"12 5", std::nullopt, ""}, {"1 25 g", std::nullopt, "g"},
      {"1.250", std::nullopt, ""}, {"g", std::nullopt, "g"}};
  for (const auto& [text, number, word] : cases) {
    const TypedAmount typed = TypedAmount::parse(text);
    EXPECT_EQ(typed.number, number) << text;
    EXPECT_EQ(typed.word, word) << text;
  }
}

TEST_F(PackagingAmounts, TheContentIsPrefilledInTheLargestUnitBelowOneBaseUnit) {
  form.bulk = stocked(8, "Milk", kLitre, 40);
  PackagingLineDraft& made = line(stocked(10, "Milk 250 ml", kPack, 0), "", "");
  // The content is passed in litres, the bulk product's unit, and 0.25 l is written as 250 with
  // the millilitre chosen.
  form._setContent(made, 0.25);
  EXPECT_EQ(made.contains.text(), "250");
  EXPECT_EQ(made.contentUnit->id, 4);
  // From one litre up the base unit is used and the earlier choice must be cleared: a millilitre
  // left behind would turn 2 into 0.002 l.
  form._setContent(made, 2);
  EXPECT_EQ(made.contains.text(), "2");
  EXPECT_FALSE(made.contentUnit);
  // Zero means there is nothing to prefill, so what the field already holds is kept.
  form._setContent(made, 0);
  EXPECT_EQ(made.contains.text(), "2");
}

TEST_F(PackagingAmounts, TheCheckNamesTheFirstThingStillWrong) {
  EXPECT_EQ(form._problem(), "Add the products you made.");
  PackagingLineDraft& made = line(stocked(9, "Rice 500 g", kPack, 0), "12 packs", "0.5");
  EXPECT_DOUBLE_EQ(form._lineQuantity(made), 12);
  EXPECT_EQ(form._problem(), std::nullopt);
  // Using up the stock exactly is allowed; only going over it is refused.
  made.howMany.setText("24");  // 12 kg: all of the stock
  EXPECT_EQ(form._problem(), std::nullopt);
  form.wasted = true;
  EXPECT_EQ(form._problem(), "Enter how much was wasted, or answer No.");
  // One gram of waste is added to the 12 kg packed, giving 12.001 kg, so waste counts against the
  // stock too.
  form.wasteText.setText("1 g");
  EXPECT_EQ(form._problem(), "This needs 12.001 kg of Rice, but only 12 kg is in stock.");
  form.wasteText.setText("1 boxes");
  EXPECT_EQ(form._problem(), "\"boxes\" in the wasted amount is not a unit we know. Type only the number and pick the unit next to it.");
  form.wasted = false;  // the text left in the field counts nothing
  EXPECT_DOUBLE_EQ(form._waste(), 0);
  EXPECT_EQ(form._problem(), std::nullopt);

  line(stocked(9, "Rice 500 g", kPack, 0), "1", "0.5");
  // Lowering the first count brings the need to 2 × 0.5 + 1 × 0.5 = 1.5 kg, so a shortage cannot
  // hide the message about the repeated product.
  made.howMany.setText("2");
  EXPECT_EQ(form._problem(), "Each product can be listed only once.");
  form.lines.pop_back();
  line(stocked(11, "Rice 1 kg", kPack, 0), "", "1");
  EXPECT_EQ(form._problem(), "Enter how many Rice 1 kg you made.");
  form.lines.back()->howMany.setText("2");
  form.lines.back()->contains.setText("");
  EXPECT_EQ(form._problem(), "Enter how much one Rice 1 kg contains.");
  // From here each step clears an earlier choice and leaves the later faults in place. The new
  // message must win each time, which fixes the order: source warehouse, bulk product, target
  // warehouse, then the lines.
  form.targetWarehouseId.reset();
  EXPECT_EQ(form._problem(), "Choose where the new products go.");
  form.bulk.reset();
  EXPECT_EQ(form._problem(), "Choose the product you are packing.");
  form.sourceWarehouseId.reset();
  EXPECT_EQ(form._problem(), "Choose the warehouse to take stock from.");
}

// A draft with numbers but no product made takes nothing out, is not sent and is not checked.
TEST_F(PackagingAmounts, ADraftWithoutAProductMadeLeavesNothingInTheRun) {
  line(stocked(9, "Rice 500 g", kPack, 0), "10", "500 g");
  form._onContentTyped(*form.lines.back());
  line(std::nullopt, "30", "1");  // 30 kg, more than the stock
  form.wasted = true;
  form.wasteText.setText("250 g");
  form.notes.setText("  Morning  ");
  EXPECT_DOUBLE_EQ(form._packed(), 5);
  EXPECT_EQ(form._problem(), std::nullopt);
  const json body = form.requestBody("171-9");
  // The used amount is 10 × 0.5 kg packed plus 0.25 kg wasted = 5.25 kg. Contents go out in the
  // bulk product's unit and not as typed, notes are trimmed, and comparing the whole body also
  // catches an extra key or line.
  EXPECT_EQ(body, (json{{"source_product_id", 7}, {"source_warehouse_id", 1}, {"target_warehouse_id", 2}, {"source_used", 5.25},
                        {"notes", "Morning"}, {"client_key", "171-9"},
                        {"lines", json::array({{{"product_id", 9}, {"quantity", 10.0}, {"content", 0.5}}})}}));
  // The run number is built from the client key, which ties the local run to the request body made
  // with that key. The caller supplies the id, and the warehouse names are looked up in the form's
  // list.
  const PackagingRun run = form.offlineRun("171-9", -55, Timestamp{});
  EXPECT_EQ(run.runNumber, "OFFLINE-171-9");
  EXPECT_EQ(run.id, -55);
  EXPECT_TRUE(run.pendingSync);
  EXPECT_EQ(run.sourceWarehouseName, "Main");
  EXPECT_EQ(run.targetWarehouseName, "Shop");
  EXPECT_DOUBLE_EQ(run.lossQuantity, 0.25);
  EXPECT_EQ(run.sourceUsedDisplay, "5.25 kg");
  ASSERT_EQ(run.lines.size(), 1u);
  EXPECT_DOUBLE_EQ(run.lines[0].contentPerUnit, 0.5);

  // The amount left is 12 - 5.25 = 6.75 kg. Product 9 has no stock yet, so its entry carries no
  // total for afterwards.
  const PackagingStockChange preview = form.preview();
  EXPECT_EQ(preview.taken, "5.25 kg");
  EXPECT_EQ(preview.leftAfter, "6.75 kg");
  EXPECT_EQ(preview.wasted, "0.25 kg");
  ASSERT_EQ(preview.added.size(), 1u);
  EXPECT_FALSE(preview.added[0].after);
}

// A product counted by weight before its first packing shows its stock in packs.
TEST_F(PackagingAmounts, StockHeldByWeightIsCountedInPacks) {
  // 2000 g is 2 kg, which makes 2 / 0.5 = 4 packs held; the 4 made now bring the preview to 8.
  PackagingLineDraft& made = line(stocked(9, "Rice 500 g", kGram, 2000), "4", "0.5");
  EXPECT_DOUBLE_EQ(form._packsHeld(made), 4);
  EXPECT_EQ(form.preview().added.at(0).after, "8 packs");
  // A product already counted in packs keeps its stock figure: 3 stays 3 and is not divided by the
  // content of 2 kg.
  PackagingLineDraft& counted = line(stocked(12, "Rice bag", kPack, 3), "1", "2");
  EXPECT_DOUBLE_EQ(form._packsHeld(counted), 3);
}

// The unit a product is still counted in reads as a count of it.
TEST(PackagingTexts, TheCountedNoteNamesTheUnitsInThePlural) {
  // The unit name is put in lower case and gets a plural ending only if it lacks one, so
  // "Kilograms" does not gain a second "s".
  EXPECT_EQ(packagingCountedNote("Soap", "Piece"), "Soap is counted in pieces now. From this packaging on it is counted in packs.");
  EXPECT_EQ(packagingCountedNote("Rice", "Kilograms"), "Rice is counted in kilograms now. From this packaging on it is counted in packs.");
}

TEST(PackagingTexts, ThePreviewWordsItsBlocks) {
  struct Case {
    PackagingStockChange change;
    std::string takenHeading, leftLine, addedHeading;
  };
  // The second case has no warehouse names, so both headings fall back to "stock". The wasted part
  // appears in the line only when there is a waste text.
  const std::vector<Case> cases{
      {{.sourceName = "Main", .leftAfter = "2 kg", .targetName = "Main"}, "Taken out of Main", "2 kg left after this", "Added to Main"},
      {{.leftAfter = "2 kg", .wasted = "0.5 kg"}, "Taken out of stock", "Includes 0.5 kg wasted · 2 kg left after this", "Added to stock"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.change.takenHeading(), c.takenHeading);
    EXPECT_EQ(c.change.leftLine(), c.leftLine);
    EXPECT_EQ(c.change.addedHeading(), c.addedHeading);
  }
  EXPECT_EQ(PackagingStockChange::afterLine({.productName = "Jar", .amount = "2 packs"}), "New in this warehouse");
  EXPECT_EQ(PackagingStockChange::afterLine({.productName = "Jar", .amount = "2 packs", .after = "5 packs"}),
            "Added to the stock already there: 5 packs after this");
}

TEST(PackagingTexts, RunCardsShowTheirFacts) {
  const PackagingRun base{.id = 40, .runNumber = "PK-40", .sourceWarehouse = 1, .sourceWarehouseName = "Main",
                          .targetWarehouse = 1, .targetWarehouseName = "Main", .sourceProductName = "Rice",
                          .sourceUsed = 10, .sourceUsedDisplay = "10 kg",
                          .lines = {{.product = 9, .productName = "Rice 500 g", .quantity = 1250}}};
  // Copies of the base run change only the facts under test. A different target adds the arrow and
  // second name, and the loss is a bare number, so it shows without a unit.
  PackagingRun moved = base;
  moved.targetWarehouse = 2;
  moved.targetWarehouseName = "Shop";
  moved.lossQuantity = 0.5;
  moved.performedByName = "Ann";
  moved.notes = "Morning";
  moved.lines[0].quantity = 2.25;
  PackagingRun pending = base;
  pending.pendingSync = true;
  pending.runNumber = "OFFLINE-1-2";
  // Without the display text the card falls back to the plain quantity, 10 with no unit. A pending
  // run also leaves its offline number out of the facts.
  pending.sourceUsedDisplay.clear();
  pending.notes = "Late";
  const std::vector<std::pair<PackagingRun, PackagingRunCardText>> cases{
      {base, {.title = "Rice", .facts = "PK-40 - Main", .packed = {"1,250 × Rice 500 g"}, .taken = "Taken from stock: 10 kg"}},
      {moved, {.title = "Rice", .facts = "PK-40 - Main → Shop", .packed = {"2.25 × Rice 500 g"},
               .taken = "Taken from stock: 10 kg · lost while packing: 0.5", .by = "By Ann · Morning"}},
      {pending, {.title = "Rice", .pending = true, .facts = "Main", .packed = {"1,250 × Rice 500 g"},
                 .taken = "Taken from stock: 10", .by = "Late"}},
  };
  // Whole card texts are compared, so a field that a case leaves out must be empty on the card as
  // well.
  for (const auto& [run, text] : cases) EXPECT_EQ(packagingRunCardText(run), text) << run.runNumber;
}

}  // namespace
