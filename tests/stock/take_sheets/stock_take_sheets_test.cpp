// The counting sheet and the counts that come back on it: lines in walking order, the workbook's rows, the
// rows of a filled-in sheet matched to this take's lines only (a sheet of another take is refused row by
// row), and one rule for typed counts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docs/xlsx_writer.hpp"
#include "screens/warehouse/stock_take_import.hpp"
#include "screens/warehouse/stock_take_sheet.hpp"

namespace {

using json = nlohmann::json;

const std::vector<json> kLines{{{"id", 12}, {"product_name", "Tea"}, {"product_sku", "TEA-1"}},
                               {{"id", 13}, {"product_name", "Sugar"}, {"product_sku", "SUG"}},
                               {{"id", 14}, {"product_name", "Salt"}, {"product_sku", "dup"}},
                               {{"id", 15}, {"product_name", "Rice"}, {"product_sku", "DUP"}},
                               {{"id", "x9"}, {"product_name", "Odd"}, {"product_sku", "ODD"}}};

TEST(CountedSheet, RowsAreMatchedToThisTakesLinesAndRefusedOneByOne) {
  const CountedSheetRows rows{
      {"Stock counting sheet", "ST-7"},
      {"Warehouse", "Main"},
      {},
      {"Line", "Product", " COUNTED ", "Notes", "SKU", "Counted quantity"},
      {"12.0", "Tea", "4", " top shelf "},          // row 5: by line, 12.0 is 12
      {"", "", "", "", "", ""},                      // row 6: nothing at all, not even blank
      {"   ", "Sugar", "", ""},                      // row 7: blank
      {"999", "Old tea", "3", "", "TEA-1"},          // row 8: a line of another take, SKU or not
      {"", "", "7", "", "sug"},                      // row 9: no line, by SKU in any case
      {"", "Salt", "1", "", "DUP"},                  // row 10: two lines with this SKU
      {"", "Ghost", "1", "", "NOPE"},                // row 11: unknown SKU
      {"12", "Tea again", "9"},                      // row 12: second count of 12
      {"13", "Sugar", "12,5"},                       // row 13: a decimal comma where the business writes a point
      {"13", "Sugar", "abc"},                        // row 14
      {"13", "Sugar", "-3"},                         // row 15
      {"x9", "", "2.5"},                             // row 16: an id that is no whole number is dropped
  };
  const CountedSheet sheet = readCountedSheet(rows, kLines);
  EXPECT_EQ(sheet.blankRows, 1);
  ASSERT_EQ(sheet.lines.size(), 2u);
  EXPECT_EQ(sheet.lines[0], (CountedLine{.itemId = 12, .productName = "Tea", .counted = 4, .notes = "top shelf"}));
  EXPECT_EQ(sheet.lines[1], (CountedLine{.itemId = 13, .productName = "Sugar", .counted = 7, .notes = ""}));
  EXPECT_EQ(sheet.errors, (std::vector<std::string>{
                              "Row 8 (Old tea): it is not on this stock take.",
                              "Row 10 (Salt): more than one item has this SKU.",
                              "Row 11 (Ghost): it is not on this stock take.",
                              "Row 12 (Tea again): this item is on the sheet twice; the first was kept.",
                              "Row 13 (Sugar): \"12,5\" is not a number.",
                              "Row 14 (Sugar): \"abc\" is not a number.",
                              "Row 15 (Sugar): a count cannot be below zero.",
                          }));

  // A refused first row does not take the line; a later good row does.
  const CountedSheet second = readCountedSheet({{"Line", "Counted"}, {"12", "x"}, {"12", "5"}}, kLines);
  ASSERT_EQ(second.lines.size(), 1u);
  EXPECT_DOUBLE_EQ(second.lines[0].counted, 5);
  EXPECT_EQ(second.lines[0].productName, "Tea");

  // The business's separators: "1.250,5" where decimals are written with a comma.
  const CountedSheet grouped =
      readCountedSheet({{"Line", "Counted"}, {"12", "1.250,5"}}, kLines, NumberConvention{.decimal = ",", .grouping = "."});
  ASSERT_EQ(grouped.lines.size(), 1u);
  EXPECT_DOUBLE_EQ(grouped.lines[0].counted, 1250.5);

  // No Counted column at all.
  const CountedSheet none = readCountedSheet({{"Line", "Product", "Counted quantity"}, {"12", "Tea", "3"}}, kLines);
  EXPECT_TRUE(none.lines.empty());
  EXPECT_EQ(none.errors, (std::vector<std::string>{"This file has no Counted column. Use the counting sheet."}));
}

TEST(CountingSheet, LinesGoInWalkingOrderAndTheWorkbookComesBackThroughItsHeader) {
  const json take{{"id", 7},
                  {"take_number", "ST-7"},
                  {"warehouse_name", "Main"},
                  {"items", json::array({{{"id", 3}, {"product_name", "zinc"}, {"location_code", "B1"}, {"category_name", "Metal"}, {"system_quantity", 12.0}},
                                         {{"id", 1}, {"product_name", "Apple"}, {"variant_name", "Red"}, {"location_code", "B1"}, {"category_name", "Metal"},
                                          {"system_quantity", "2.5"}},
                                         {{"id", 2}, {"product_name", "Pear"}, {"variant_name", " "}, {"system_quantity", "n/a"}},
                                         {{"id", "abc"}, {"product_name", "Plum"}, {"location_code", "A1"}},
                                         "skipped"})}};
  const std::vector<CountingSheetLine> lines = countingSheetLines(take);
  ASSERT_EQ(lines.size(), 4u);
  // No location first, then by location, category and product name in any case.
  EXPECT_EQ(lines[0].product, "Pear");
  EXPECT_EQ(lines[0].systemQuantity, "");
  EXPECT_EQ(lines[1].product, "Plum");
  EXPECT_FALSE(lines[1].id.has_value());
  EXPECT_EQ(lines[2].product, "Apple - Red");
  EXPECT_EQ(lines[2].systemQuantity, "2.5");
  EXPECT_EQ(lines[3].product, "zinc");
  EXPECT_EQ(lines[3].systemQuantity, "12");
  EXPECT_EQ(countingSheetFileName(take), "counting-sheet-ST-7");

  for (const bool system : {false, true}) {
    SCOPED_TRACE(system ? "with the system quantity" : "without");
    CountedSheetRows rows = countedSheetRows(buildCountingSheetExcel(take, lines, system), NumberConvention{});
    ASSERT_GE(rows.size(), 8u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Stock counting sheet", "ST-7"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"Warehouse", "Main"}));
    std::vector<std::string> header{"Line", "Product", "SKU", "Location", "Category"};
    if (system) header.push_back("System");
    header.insert(header.end(), {"Counted", "Notes"});
    EXPECT_EQ(rows[3], header);
    EXPECT_EQ(rows[4].at(0), "2");  // the Line column is the item's id
    // Filled in: Counted on two lines (one after the System column when shown), a note on one.
    const std::size_t counted = system ? 6 : 5;
    for (std::size_t r : {4u, 6u}) rows[r].resize(counted + 2);
    rows[4][counted] = "8";
    rows[6][counted] = "3";
    rows[6][counted + 1] = "behind the door";
    const CountedSheet sheet = readCountedSheet(rows, take["items"].get<std::vector<json>>());
    ASSERT_EQ(sheet.lines.size(), 2u);
    EXPECT_EQ(sheet.lines[0], (CountedLine{.itemId = 2, .productName = "Pear", .counted = 8, .notes = ""}));
    EXPECT_EQ(sheet.lines[1], (CountedLine{.itemId = 1, .productName = "Apple - Red", .counted = 3, .notes = "behind the door"}));
    EXPECT_EQ(sheet.blankRows, 2);
    EXPECT_TRUE(sheet.errors.empty());
  }

  const std::string pdf = buildCountingSheetPdf(take, lines, "Acme Ltd", true);
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
}

TEST(CountedSheet, TheFirstSheetWithRowsIsReadAndOtherBytesFail) {
  docs::XlsxWriter book;
  book.addSheet();
  docs::XlsxSheet& counts = book.addSheet();
  counts.appendRow({"SKU", "Counted"});
  counts.appendRow({docs::XlsxCell("tea-1"), docs::XlsxCell(12.5)});
  const std::string bytes = book.finish();
  // A number the spreadsheet stored reads the same whichever separators the business types with.
  for (const NumberConvention& convention : {NumberConvention{}, NumberConvention{.decimal = ",", .grouping = "."}}) {
    SCOPED_TRACE(convention.decimal);
    const CountedSheetRows rows = countedSheetRows(bytes, convention);
    ASSERT_EQ(rows.size(), 2u);
    const CountedSheet sheet = readCountedSheet(rows, kLines, convention);
    ASSERT_EQ(sheet.lines.size(), 1u);
    EXPECT_EQ(sheet.lines[0].itemId, 12);
    EXPECT_DOUBLE_EQ(sheet.lines[0].counted, 12.5);
  }
  EXPECT_ANY_THROW(countedSheetRows("not a workbook", NumberConvention{}));
}

}  // namespace
