// Stock lines and movements: the forms they arrive in (server answer, local mirror row, record made
// offline) and their round trips, pages with odd values in text fields, units and counting units, and the
// quantity texts.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "data/models/warehouse/stock_item.hpp"
#include "stock/inventory_test_support.hpp"

namespace {

using json = nlohmann::json;
using inventory_test::at;
using inventory_test::writtenAndRead;

// A line of soap counted in boxes of 12 pieces, as the server sends it: nested product and unit, and a
// batch number sent as a number.
json soapLine() {
  // The numbers fit together: 28 available is 30 on hand less 2 reserved, and the value 4515 is 30
  // times the cost 150.5. The empty symbol and the nulls must read as absent, so the matching
  // entry in lineForms leaves those members unset. Several tests change a copy of this line, so a
  // value altered here also has to be altered there and in the written text.
  return {{"id", 31},
          {"warehouse", 4},
          {"warehouse_name", "Main store"},
          {"product", 9},
          {"product_details",
           {{"id", 9}, {"name", "Soap"}, {"sku", "SOAP-1"}, {"unit", 2},
            {"unit_details", {{"id", 2}, {"name", "Piece"}, {"code", "PC"}, {"symbol", ""}, {"category", "quantity"},
                              {"conversion_factor", 1}}}}},
          {"variant", 3},
          {"variant_name", "Lavender"},
          {"location", 8},
          {"location_details", {{"code", "A-01"}}},
          {"quantity_on_hand", 30},
          {"quantity_reserved", 2},
          {"quantity_available", 28},
          {"average_cost", 150.5},
          {"reorder_point", 10},
          {"reorder_quantity", nullptr},
          {"batch_number", 4711},
          {"expiry_date", "2027-06-30"},
          {"manufacture_date", nullptr},
          {"last_counted_at", "2026-01-10T12:00:00Z"},
          {"last_movement_at", "2026-02-01T09:30:00.5Z"},
          {"is_low_stock", false},
          {"is_out_of_stock", false},
          {"stock_value", 4515},
          {"counting_unit",
           {{"id", 5}, {"name", "Box"}, {"symbol", "bx"}, {"category", "packaging"}, {"factor", 12}, {"is_pack", true}}}};
}

// One arrival form of a line: what is read, what reading must give, and the name a failure is
// traced with. Members left out of an expected line keep their defaults, so each entry also states
// which fields must stay untouched.
struct LineForm {
  const char* form;
  json map;
  StockItem line;
};

std::vector<LineForm> lineForms() {
  // The order of the entries matters: the first one supplies the line whose written text is
  // checked, and index 2 supplies the carton line for the quantity texts, so add new forms at the
  // end. In the mirror row " 7 " and " Kilogram " must lose their blanks, and offline the carton
  // factor "24" must read as the number 24. The negative offline id has to survive the round trip
  // unchanged.
  return {
      {"server answer", soapLine(),
       {.id = 31, .warehouseId = 4, .warehouseName = "Main store", .productId = 9, .productName = "Soap",
        .productSku = "SOAP-1", .variantId = 3, .variantName = "Lavender", .locationId = 8, .locationCode = "A-01",
        .quantityOnHand = 30, .quantityReserved = 2, .quantityAvailable = 28, .averageCost = 150.5, .reorderPoint = 10,
        .batchNumber = "4711", .expiryDate = at("2027-06-30"), .lastCountedAt = at("2026-01-10T12:00:00Z"),
        .lastMovementAt = at("2026-02-01T09:30:00.5Z"), .stockValue = 4515, .unitId = 2, .unitName = "Piece",
        .unitCode = "PC", .unitCategory = "quantity", .unitConversionFactor = 1, .countingUnitId = 5,
        .countingUnitName = "Box", .countingUnitSymbol = "bx", .countingUnitCategory = "packaging",
        .countingUnitFactor = 12, .countingUnitIsPack = true}},
      // The mirror's columns over the stored form: flags as 1/0, numbers as text, times as local text.
      {"local mirror row",
       {{"id", 32}, {"warehouse_id", 4}, {"product_id", 10}, {"variant_id", nullptr}, {"location_id", nullptr},
        {"quantity_on_hand", 2.5}, {"quantity_reserved", 0.0}, {"quantity_available", 2.5}, {"is_low_stock", 1},
        {"is_out_of_stock", 0}, {"last_synced_at", "2026-03-01T09:15:00.000"}, {"warehouse", "4"},
        {"product", "10"}, {"product_name", "Sugar"}, {"product_sku", "SUG"}, {"average_cost", "1200.00"},
        {"reorder_point", "5"}, {"batch_number", "B-7"}, {"unit_id", " 7 "}, {"unit_name", " Kilogram "},
        {"unit_symbol", "kg"}, {"unit_category", "weight"}, {"stock_value", "3000"},
        {"last_movement_at", "2026-02-28T17:45:10.000"}},
       {.id = 32, .warehouseId = 4, .productId = 10, .productName = "Sugar", .productSku = "SUG",
        .quantityOnHand = 2.5, .quantityAvailable = 2.5, .averageCost = 1200, .reorderPoint = 5, .batchNumber = "B-7",
        .lastMovementAt = at("2026-02-28T17:45:10.000"), .isLowStock = true, .stockValue = 3000, .unitId = 7,
        .unitName = "Kilogram", .unitSymbol = "kg", .unitCategory = "weight"}},
      {"made offline",
       {{"id", -1735000000123456}, {"warehouse", 4}, {"product", 11}, {"product_name", "Matches"},
        {"quantity_on_hand", -3}, {"quantity_available", -3}, {"last_movement_at", "2026-03-01T09:15:00.123456"},
        {"counting_unit", {{"id", 6}, {"name", "Carton"}, {"factor", "24"}, {"is_pack", false}, {"category", "custom"}}}},
       {.id = -1735000000123456, .warehouseId = 4, .productId = 11, .productName = "Matches", .quantityOnHand = -3,
        .quantityAvailable = -3, .lastMovementAt = at("2026-03-01T09:15:00.123456"), .countingUnitId = 6,
        .countingUnitName = "Carton", .countingUnitCategory = "custom", .countingUnitFactor = 24,
        .countingUnitIsPack = false}},
  };
}

// The counting unit's fields that equality leaves out.
auto countingUnitTexts(const StockItem& line) {
  // The tuple holds references into the line, not copies, so the line must outlive the comparison.
  // Without this second check a wrong counting unit name, symbol, category or pack flag would slip
  // past a plain comparison of two lines.
  return std::tie(line.countingUnitName, line.countingUnitSymbol, line.countingUnitCategory, line.countingUnitIsPack);
}

TEST(StockLineRecords, EveryFormReadsAndWritesBackEqual) {
  // The range-based loop keeps the returned list alive until it ends, so the bindings can refer
  // into it.
  for (const auto& [form, map, expected] : lineForms()) {
    SCOPED_TRACE(form);
    const StockItem line = StockItem::fromJson(map);
    EXPECT_EQ(line, expected);
    EXPECT_EQ(countingUnitTexts(line), countingUnitTexts(expected));
    // The line that was read is what gets written, not the expected one, so this shows that
    // fromJson understands the keys toJson chooses, even where the input used other keys or
    // nesting.
    const StockItem back = writtenAndRead(line);
    EXPECT_EQ(back, line);
    EXPECT_EQ(countingUnitTexts(back), countingUnitTexts(line));
  }
}

TEST(StockLineRecords, WriteTheStoredKeysInOrder) {
  // The text comes from the expected line, so reading plays no part here. Unset members such as
  // the reorder quantity, manufacture date and unit symbol get no key, while false flags are
  // written. Times appear as local time without an offset: 12:00 UTC is expected as 14:00, so the
  // text holds only where local time is two hours ahead of UTC. The plain date becomes midnight of
  // the same day and is not shifted.
  EXPECT_EQ(lineForms().front().line.toJson().dump(),
            R"({"id":31,"warehouse":4,"warehouse_name":"Main store","product":9,"product_name":"Soap",)"
            R"("product_sku":"SOAP-1","variant":3,"variant_name":"Lavender","location":8,"location_code":"A-01",)"
            R"("quantity_on_hand":30.0,"quantity_reserved":2.0,"quantity_available":28.0,"average_cost":150.5,)"
            R"("reorder_point":10.0,"batch_number":"4711","expiry_date":"2027-06-30T00:00:00.000",)"
            R"("last_counted_at":"2026-01-10T14:00:00.000","last_movement_at":"2026-02-01T11:30:00.500",)"
            R"("is_low_stock":false,"is_out_of_stock":false,"stock_value":4515.0,"unit_id":2,"unit_name":"Piece",)"
            R"("unit_code":"PC","unit_category":"quantity","unit_conversion_factor":1.0,)"
            R"("counting_unit":{"id":5,"name":"Box","symbol":"bx","category":"packaging","factor":12.0,"is_pack":true}})");
}

// A scalar in a text field reads as its text; a list or object there reads as nothing. Only lines without
// a usable id (and rows that are not objects) are left out of a page.
TEST(StockLineRecords, APageWithOddTextFieldsReadsInFull) {
  json soap = soapLine();
  // The id arrives as text and still counts as usable. The SKU is too large for 32 bits and must
  // come out digit for digit, without an exponent or a decimal part.
  json sugar = {{"id", "33"},          {"product", 10},          {"batch_number", 12.5},
                {"variant_name", 5},   {"location_code", {{"code", "A"}}}, {"product_sku", 4006381333931}};
  json noId = {{"product", 11}, {"batch_number", "B-1"}};
  // Digits followed by a letter are not read as 33: the whole text is refused, the id becomes 0
  // and the row is dropped.
  json badId = {{"id", "33a"}, {"product", 12}};
  // Of six entries two are kept. The unusable ones stand between and after the good ones, so a
  // reader that stopped at the first bad entry would lose the sugar line.
  const json page = json::array({soap, "not a line", sugar, noId, badId, nullptr});

  const std::vector<StockItem> lines = readStockItems(page);
  ASSERT_EQ(lines.size(), 2u);
  // Reading through the page must give the same line as reading the object alone, so the page
  // reader adds no rules of its own to a kept line.
  EXPECT_EQ(lines[0], StockItem::fromJson(soap));
  EXPECT_EQ(lines[0].batchNumber, "4711");
  EXPECT_EQ(lines[1].id, 33);
  EXPECT_EQ(lines[1].batchNumber, "12.5");
  EXPECT_EQ(lines[1].variantName, "5");
  EXPECT_EQ(lines[1].locationCode, std::nullopt);
  EXPECT_EQ(lines[1].productSku, "4006381333931");
  // An answer that is not a list gives an empty result and does not throw.
  EXPECT_TRUE(readStockItems(json::object()).empty());
}

TEST(StockLineRecords, FlatAndNestedKeys) {
  // Taking json by value lets each case pass a braced list, which the parameter turns into an
  // object.
  const auto read = [](json map) { return StockItem::fromJson(map); };
  // The nested name is used only when the flat key is absent.
  EXPECT_EQ(read({{"warehouse_name", nullptr}, {"warehouse_details", {{"name", "Main"}}}}).warehouseName, "");
  EXPECT_EQ(read({{"warehouse_details", {{"name", "Main"}}}}).warehouseName, "Main");
  // A text where the details object belongs is ignored, and the name falls back to empty.
  EXPECT_EQ(read({{"warehouse_details", "Main"}}).warehouseName, "");

  // A product object gives its id, not its name, but serves the unit lookups.
  const StockItem soap = read({{"product", {{"id", 9}, {"name", "Soap"}, {"unit", {{"name", "Piece"}}}}}});
  // This differs from the source warehouse of a transfer, where an object in the id's place reads
  // as 0.
  EXPECT_EQ(soap.productId, 9);
  EXPECT_EQ(soap.productName, "");
  EXPECT_EQ(soap.unitName, "Piece");

  // Null and absent are different here: a null factor reads as 0, a missing key leaves the field
  // without a value. Code that uses the factor has to expect both.
  EXPECT_EQ(read({{"unit_conversion_factor", nullptr}}).unitConversionFactor, 0.0);
  EXPECT_EQ(read(json::object()).unitConversionFactor, std::nullopt);
  EXPECT_EQ(read({{"id", "12"}}).id, 12);
  // An unreadable id becomes 0, the value that marks a line as having no usable id. Optional ids
  // such as the unit's become empty instead, as the "x" case below shows.
  EXPECT_EQ(read({{"id", "12a"}}).id, 0);
  EXPECT_EQ(read({{"id", 5.0}}).id, 5);
  EXPECT_EQ(read({{"unit_id", " 7 "}}).unitId, 7);
  EXPECT_EQ(read({{"unit_id", "x"}}).unitId, std::nullopt);
  // A null key does not end the search for the unit id. It goes on to uom_id, which gives 4, and
  // that wins over the 2 inside the product.
  EXPECT_EQ(read({{"unit_id", nullptr}, {"uom_id", 4}, {"product", {{"unit_id", 2}}}}).unitId, 4);
  // A blank first unit text gives none even when a later one is filled.
  EXPECT_EQ(read({{"unit_details", {{"symbol", " "}}}, {"unit_symbol", "kg"}}).unitSymbol, std::nullopt);
  // For a stock line the mirror's variant_id column alone is not enough; the variant is taken from
  // the key "variant". Movements and transfer lines, by contrast, do read their product from
  // product_id.
  EXPECT_EQ(read({{"variant_id", 3}, {"location_id", 4}}).variantId, std::nullopt);
}

TEST(StockLineRecords, ACountingUnitIsInForceOnlyWithAFactorOtherThanOneAndAName) {
  // Each call starts from a fresh soap line and swaps in the given counting unit, so no case sees
  // what an earlier one left behind.
  const auto withCounting = [](json counting) {
    json line = soapLine();
    line["counting_unit"] = std::move(counting);
    return StockItem::fromJson(line);
  };
  // A factor of one, zero, below zero or not a number all end the same way: the factor is 1, the
  // id and name are dropped, and 30 is shown as "30 PC" with no boxes. Here the unit's code is
  // used, since the symbol is empty, and it is preferred to the name "Piece".
  for (const json& factor : {json(1), json(0), json(-3), json("abc")}) {
    const StockItem line = withCounting({{"id", 5}, {"name", "Box"}, {"factor", factor}});
    EXPECT_EQ(line.countingUnitFactor, 1) << factor;
    EXPECT_EQ(line.countingUnitId, std::nullopt) << factor;
    EXPECT_EQ(line.countingUnitName, std::nullopt) << factor;
    EXPECT_EQ(line.quantityWithUnit(30), "30 PC") << factor;
  }
  // A unit counts as a pack unless is_pack is the boolean false. A missing key and the number 0
  // both leave it a pack, so the mirror's 1/0 style of flag does not switch it off.
  EXPECT_TRUE(withCounting({{"name", "Box"}, {"factor", 12}}).countingUnitIsPack);
  EXPECT_TRUE(withCounting({{"name", "Box"}, {"factor", 12}, {"is_pack", 0}}).countingUnitIsPack);
  EXPECT_FALSE(withCounting({{"name", "Box"}, {"factor", 12}, {"is_pack", false}}).countingUnitIsPack);
  // A blank category falls back to "packaging" and does not stay blank.
  EXPECT_EQ(withCounting({{"name", "Box"}, {"factor", 12}, {"category", " "}}).countingUnitCategory, "packaging");

  // A counting unit with a blank name is not written, so its factor and id do not come back.
  const StockItem blank = withCounting({{"id", 5}, {"name", " "}, {"factor", 12}});
  EXPECT_EQ(blank.countingUnitFactor, 12);
  EXPECT_EQ(blank.countingUnitId, 5);
  const StockItem back = writtenAndRead(blank);
  EXPECT_EQ(back.countingUnitFactor, 1);
  EXPECT_EQ(back.countingUnitId, std::nullopt);
}

TEST(StockLineRecords, QuantitiesWithTheirUnits) {
  json piecesOnly = soapLine();
  // With the code gone and the symbol empty only the name is left, and a name is put in lower case
  // and made plural, unlike a code or symbol.
  piecesOnly["product_details"]["unit_details"]["code"] = nullptr;  // name 'Piece', no symbol or code
  const StockItem soap = StockItem::fromJson(piecesOnly);
  // With 12 pieces to a box, 30 splits into 2 boxes and 6 left over. A part that is zero is left
  // out, so 24 is just "2 boxes" and 5 just "5 pieces", but zero itself still reads "0 pieces".
  // For -30 the split is done on the size and one minus sign stands in front for both parts. One
  // box or one piece takes the singular.
  const std::pair<double, const char*> inBoxes[] = {
      {30, "2 boxes 6 pieces"}, {24, "2 boxes"}, {5, "5 pieces"}, {0, "0 pieces"}, {-30, "-2 boxes 6 pieces"},
      {12, "1 box"},            {13, "1 box 1 piece"},
  };
  for (const auto& [quantity, text] : inBoxes) EXPECT_EQ(soap.quantityWithUnit(quantity), text) << quantity;

  // The factor is 24 and the pack flag is false, so there is no split into whole cartons and
  // pieces: 48 gives 2 cartons and 6 gives 0.25.
  StockItem cartons = StockItem::fromJson(lineForms()[2].map);  // not a pack: the quantity in cartons
  EXPECT_EQ(cartons.quantityWithUnit(48), "2 cartons");
  EXPECT_EQ(cartons.quantityWithUnit(6), "0.25 cartons");

  // A symbol follows the number as it stands, with no plural. Without a unit only the number is
  // shown, with no trailing space.
  EXPECT_EQ(StockItem::fromJson({{"unit_symbol", "kg"}}).quantityWithUnit(2.5), "2.5 kg");
  EXPECT_EQ(StockItem::fromJson(json::object()).quantityWithUnit(2.5), "2.5");

  struct Names {
    std::optional<std::string> name, symbol, code;
    const char* display;
  };
  // The symbol comes before the code, and the chosen one is added in brackets after the name. It
  // is left out when it matches the name apart from case, as with "KG" and "kg". A blank symbol is
  // passed over for the code, and with no name the code stands alone.
  const Names names[] = {
      {"Kilogram", "kg", std::nullopt, "Kilogram (kg)"},
      {"KG", "kg", std::nullopt, "KG"},
      {std::nullopt, " ", "KG", "KG"},
      {"Piece", std::nullopt, "PC", "Piece (PC)"},
      {std::nullopt, std::nullopt, std::nullopt, ""},
  };
  for (const auto& n : names) {
    // The members are set directly, so the blank symbol reaches unitDisplayName. Through fromJson
    // it would already have become an empty optional.
    StockItem line;
    line.unitName = n.name;
    line.unitSymbol = n.symbol;
    line.unitCode = n.code;
    EXPECT_EQ(line.unitDisplayName(), n.display);
  }
}

TEST(StockQuantityText, AtMostThreeDecimals) {
  // Values are rounded, not cut: 0.1236 gives 0.124 and 2.9999 gives 3. Trailing zeros go only
  // after the decimal point, so 1000 stays whole. A tiny negative such as -0.0001 rounds to "0"
  // and must not show as "-0".
  const std::pair<double, const char*> cases[] = {
      {0, "0"},        {0.1236, "0.124"}, {-0.5, "-0.5"},      {1000, "1000"},  {12.5, "12.5"},
      {12, "12"},      {0.1234, "0.123"}, {100.05, "100.05"}, {-0.0001, "0"}, {2.9999, "3"},
  };
  for (const auto& [quantity, text] : cases) EXPECT_EQ(formatStockQuantity(quantity), text) << quantity;
}

// Like LineForm, with the signed quantity text the movement must show added as label.
struct MovementForm {
  const char* form;
  json map;
  StockMovement movement;
  const char* label;
};

std::vector<MovementForm> movementForms() {
  // The server's numeric performed_by and reference_id become the texts "12" and "5531". The
  // mirror row has only the _id columns for product and warehouse, so those must be read too, and
  // its blank unit code must vanish or the label would not be just "+12.5". Without a display text
  // the raw movement type takes its place. The offline movement holds a plain 2, and its minus
  // sign comes from the type "adjustment_out".
  return {
      {"server answer",
       {{"id", 90}, {"product", 9}, {"product_details", {{"name", "Soap"}, {"sku", "SOAP-1"}}}, {"warehouse", 4},
        {"warehouse_details", {{"name", "Main store"}}}, {"movement_type", "sale"}, {"movement_type_display", "Sale"},
        {"quantity", -3}, {"unit_cost", "150.5"}, {"quantity_before", 30}, {"quantity_after", 27},
        {"performed_by", 12}, {"reference_type", "order"}, {"reference_id", 5531}, {"reason", nullptr},
        {"notes", ""}, {"created_at", "2026-02-01T09:30:00Z"}, {"unit_code", "pcs"}, {"converted_quantity", 0.25},
        {"converted_unit_code", "box"}},
       {.id = 90, .productId = 9, .productName = "Soap", .productSku = "SOAP-1", .warehouseId = 4,
        .warehouseName = "Main store", .movementType = "sale", .movementTypeDisplay = "Sale", .quantity = -3,
        .unitCost = 150.5, .quantityBefore = 30, .quantityAfter = 27, .performedByName = "12",
        .referenceType = "order", .referenceId = "5531", .createdAt = at("2026-02-01T09:30:00Z"), .unitCode = "pcs",
        .convertedQuantity = 0.25, .convertedUnitCode = "box"},
       "-3 pcs (0.25 box)"},
      {"local mirror row",
       {{"id", 91}, {"warehouse_id", 4}, {"product_id", 10}, {"movement_type", "purchase_receipt"}, {"quantity", 12.5},
        {"created_at", "2026-02-28T17:45:10.000"}, {"last_synced_at", "2026-03-01T09:15:00.000"},
        {"product_name", "Sugar"}, {"warehouse_name", "Main store"}, {"quantity_before", "0"},
        {"quantity_after", "12.5"}, {"performed_by_name", "Bo"}, {"reason", "Delivery"}, {"unit_code", "  "}},
       {.id = 91, .productId = 10, .productName = "Sugar", .warehouseId = 4, .warehouseName = "Main store",
        .movementType = "purchase_receipt", .movementTypeDisplay = "purchase_receipt", .quantity = 12.5,
        .quantityAfter = 12.5, .performedByName = "Bo", .reason = "Delivery",
        .createdAt = at("2026-02-28T17:45:10.000")},
       "+12.5"},
      {"made offline",
       {{"id", -1735000000123456}, {"product", 11}, {"warehouse", 4}, {"movement_type", "adjustment_out"},
        {"quantity", 2}, {"reference_type", "adjustment"}, {"reference_id", "OFFLINE-1735000000123"},
        {"reason", "Damaged"}, {"created_at", "2026-03-01T09:15:00.123456"}},
       {.id = -1735000000123456, .productId = 11, .warehouseId = 4, .movementType = "adjustment_out",
        .movementTypeDisplay = "adjustment_out", .quantity = 2, .referenceType = "adjustment",
        .referenceId = "OFFLINE-1735000000123", .reason = "Damaged", .createdAt = at("2026-03-01T09:15:00.123456")},
       "-2"},
  };
}

// The unit fields that equality leaves out.
auto movementUnits(const StockMovement& movement) {
  // As with countingUnitTexts, these are references, so the movement has to stay alive while the
  // tuples are compared.
  return std::tie(movement.unitCode, movement.convertedQuantity, movement.convertedUnitCode);
}

TEST(StockMovementRecords, EveryFormReadsAndWritesBackEqual) {
  for (const auto& [form, map, expected, label] : movementForms()) {
    SCOPED_TRACE(form);
    const StockMovement movement = StockMovement::fromJson(map);
    EXPECT_EQ(movement, expected);
    EXPECT_EQ(movementUnits(movement), movementUnits(expected));
    EXPECT_EQ(movement.quantityLabel(), label);
    const StockMovement back = writtenAndRead(movement);
    EXPECT_EQ(back, movement);
    EXPECT_EQ(movementUnits(back), movementUnits(movement));
  }
  // Unlike most empty fields, reason and notes are written even when empty, so the null reason of
  // the server answer goes out as "". The time moves from 09:30 UTC to 11:30 and needs the same
  // local time zone as the stock line text.
  EXPECT_EQ(movementForms().front().movement.toJson().dump(),
            R"({"id":90,"product":9,"product_name":"Soap","product_sku":"SOAP-1","warehouse":4,)"
            R"("warehouse_name":"Main store","movement_type":"sale","movement_type_display":"Sale","quantity":-3.0,)"
            R"("unit_cost":150.5,"quantity_before":30.0,"quantity_after":27.0,"performed_by_name":"12",)"
            R"("reference_type":"order","reference_id":"5531","reason":"","notes":"",)"
            R"("created_at":"2026-02-01T11:30:00.000","unit_code":"pcs","converted_quantity":0.25,)"
            R"("converted_unit_code":"box"})");
}

TEST(StockMovementRecords, OddValuesReadWithoutFailing) {
  const StockMovement odd = StockMovement::fromJson({{"product_details", "Soap"},
                                                     {"performed_by", {{"id", 3}, {"email", "a@example.com"}}},
                                                     {"reason", 7},
                                                     {"notes", json::array()},
                                                     {"product", {{"id", 9}}}});
  EXPECT_EQ(odd.productName, "");
  // An object without a name gives no performer. The email is not used in its place, although a
  // transfer does use it for the person who requested it.
  EXPECT_EQ(odd.performedByName, std::nullopt);
  EXPECT_EQ(odd.reason, "7");
  // An empty list counts as no text, while the number 7 in the reason is kept as "7".
  EXPECT_EQ(odd.notes, "");
  EXPECT_EQ(odd.productId, 9);
  // A null name does not block the search: the text in performed_by is used next.
  EXPECT_EQ(StockMovement::fromJson({{"performed_by_name", nullptr}, {"performed_by", "Ann"}}).performedByName, "Ann");

  const auto label = [](const char* type, double quantity) {
    StockMovement movement;
    movement.movementType = type;
    movement.quantity = quantity;
    return movement.quantityLabel();
  };
  EXPECT_EQ(label("sale", -3), "-3");
  // The sign comes from the movement type and the number only gives the size, so an inbound -3 is
  // shown as "+3".
  EXPECT_EQ(label("transfer_in", -3), "+3");
  // The type is compared with case, so "Transfer_in" is not known as inbound and gets a minus.
  EXPECT_EQ(label("Transfer_in", 3), "-3");
  // These six types must show a plus. An inbound type unknown to quantityLabel would show as stock
  // going out, as the capitalised one above does.
  for (const char* inbound : {"purchase_receipt", "production", "return_from_customer", "transfer_in", "adjustment_in",
                              "opening_stock"}) {
    EXPECT_EQ(label(inbound, 1), "+1") << inbound;
  }
}

}  // namespace
