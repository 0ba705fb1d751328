// Reading sheets of wanted items for a request for quotation: columns found by their header names, row
// numbers and messages, the items sheet of a workbook, CSV line ends and a byte-order mark, the template
// workbook, and the products made for rows that match none.
#include <gtest/gtest.h>

#include <map>

#include "async/manual_loop.hpp"
#include "core/utils/import_parsing.hpp"
#include "docs/xlsx_writer.hpp"
#include "screens/purchases/rfq_item_import_reading.hpp"

namespace {

const NumberConvention kPoint{.decimal = ".", .grouping = ","};

Product product(std::int64_t id, std::string name, double cost = 0, std::string sku = {}) {
  Product p;
  p.id = id;
  p.name = std::move(name);
  p.costPrice = cost;
  p.sku = std::move(sku);
  return p;
}

struct ReadCase {
  const char* what;
  SheetTexts rows;
  std::vector<std::string> products;  // the product texts of the rows kept
  std::vector<int> rowNumbers;
  std::vector<std::string> problems;
};

TEST(RfqItemReading, ColumnsRowsAndMessages) {
  const std::vector<ReadCase> cases{
      {"synonyms", {{"Item Name", "QTY", "Unit cost", "Remarks"}, {"Gloves", "1,500", "2.5", "Box of 50"}},
       {"Gloves"}, {2}, {}},
      {"a currency in the header is no synonym", {{"Product", "Quantity", "Target Cost (MWK)"}, {"Gloves", "2", "x"}},
       {"Gloves"}, {2}, {}},
      {"blank rows above the header still count", {{}, {"", " "}, {"Product", "Qty"}, {"Mask", "3"}}, {"Mask"}, {4}, {}},
      {"row problems", {{"Product", "Qty", "Cost"},
                        {"Tape", "0", ""},
                        {"", "many", ""},
                        {"Glue", "2", "-2"},
                        {"Pens", "2", "cheap"},
                        {"Ink", "4", ""},
                        {"Chalk", "1,5", "2,50"}},
       {"Ink"}, {6},
       {"Row 2: quantity must be more than 0.", "Row 3: product is required; quantity must be a number.",
        "Row 4: target cost must be zero or a positive number.", "Row 5: target cost must be zero or a positive number.",
        "Row 7: quantity must be a number; target cost must be zero or a positive number."}},
      {"header only", {{"Product", "Quantity"}, {"", ""}}, {}, {}, {"No item rows found."}},
      {"only blank rows", {{}, {" ", ""}}, {}, {}, {"The file is empty."}},
      {"one column missing", {{"Product", "Notes"}, {"Tape", ""}}, {}, {},
       {"Missing required column: Quantity. Use the template, or name the columns Product and Quantity."}},
      {"both missing", {{"Thing", "Amount"}}, {}, {},
       {"Missing required columns: Product, Quantity. Use the template, or name the columns Product and Quantity."}},
  };
  for (const auto& c : cases) {
    const RfqImportReading reading = readRfqImportRows(c.rows, {}, kPoint);
    std::vector<std::string> texts;
    std::vector<int> numbers;
    for (const auto& row : reading.rows) {
      texts.push_back(row.productText);
      numbers.push_back(row.rowNumber);
    }
    EXPECT_EQ(texts, c.products) << c.what;
    EXPECT_EQ(numbers, c.rowNumbers) << c.what;
    EXPECT_EQ(reading.problems, c.problems) << c.what;
  }
}

TEST(RfqItemReading, ValuesTheRowsKeep) {
  // Cost wins over Price; a quantity with thousands commas; an empty target cost is none, 0 is kept.
  const SheetTexts rows{{"Price", "Product", "Qty", "Cost", "Notes"},
                        {"9", " Gloves ", "1,500", "", " blue "},
                        {"9", "Paracetamol 500mg tablets", "2.5", "0", ""}};
  std::vector<Product> catalogue{product(7, "Paracetamol 500mg tablets", 4), product(0, "Gloves")};
  catalogue[1].id.reset();
  const RfqImportReading reading = readRfqImportRows(rows, catalogue, kPoint);
  ASSERT_EQ(reading.rows.size(), 2u);
  EXPECT_EQ(reading.rows[0].productText, "Gloves");
  EXPECT_EQ(reading.rows[0].quantity, 1500);
  EXPECT_FALSE(reading.rows[0].targetCost);
  EXPECT_EQ(reading.rows[0].notes, "blue");
  // A catalogue product without an id is never matched.
  EXPECT_FALSE(reading.rows[0].matchedProduct);
  EXPECT_EQ(reading.rows[1].targetCost, 0.0);
  ASSERT_TRUE(reading.rows[1].matchedProduct);
  EXPECT_EQ(reading.rows[1].matchedProduct->id, 7);

  // Where the business writes decimals with a comma, so are the sheet's numbers read.
  const RfqImportReading comma = readRfqImportRows({{"Product", "Qty", "Cost"}, {"Gloves", "1.500", "2,50"}, {"Tape", "1,5", ""}},
                                                   {}, {.decimal = ",", .grouping = "."});
  ASSERT_EQ(comma.rows.size(), 2u);
  EXPECT_EQ(comma.rows[0].quantity, 1500);
  EXPECT_EQ(comma.rows[0].targetCost, 2.5);
  EXPECT_EQ(comma.rows[1].quantity, 1.5);
}

std::string workbook(const std::vector<std::pair<std::string, SheetTexts>>& sheets) {
  docs::XlsxWriter book;
  for (const auto& [name, rows] : sheets) {
    auto& sheet = book.addSheet(name);
    for (const auto& row : rows) {
      std::vector<docs::XlsxCell> cells(row.begin(), row.end());
      sheet.appendRow(cells);
    }
  }
  return book.finish();
}

TEST(RfqItemReading, FilesOfEachKind) {
  // The items sheet (any case, trimmed) over the first; else the first.
  const std::string two = workbook({{"Instructions", {{"Read me"}}}, {"ITEMS ", {{"Product", "Qty"}, {"Tape", "2"}}}});
  EXPECT_EQ(rfqSheetRows("list.xlsx", two, kPoint), (SheetTexts{{"Product", "Qty"}, {"Tape", "2"}}));
  const std::string one = workbook({{"Sheet9", {{"Product", "Qty"}}}, {"Other", {{"x"}}}});
  EXPECT_EQ(rfqExcelRows(one, kPoint), (SheetTexts{{"Product", "Qty"}}));
  EXPECT_THROW(rfqExcelRows("not a workbook", kPoint), std::exception);

  // Quantities the spreadsheet stored as numbers read as typed under the business's separators.
  docs::XlsxWriter numbers;
  numbers.addSheet("items").appendRow({docs::XlsxCell("Tape"), docs::XlsxCell(2.5)});
  const NumberConvention comma{.decimal = ",", .grouping = "."};
  EXPECT_EQ(rfqExcelRows(numbers.finish(), comma), (SheetTexts{{"Tape", "2,5"}}));

  // CSV: a byte-order mark does not hide the first header; LF, CR LF and a lone CR end lines.
  const SheetTexts csv = rfqCsvRows("\xEF\xBB\xBFProduct,Qty\r\n\"Tape, brown\",2\rGlue,3");
  ASSERT_EQ(csv.size(), 3u);
  EXPECT_EQ(csv[1], (std::vector<std::string>{"Tape, brown", "2"}));
  const RfqImportReading reading = readRfqImportRows(csv, {}, kPoint);
  EXPECT_EQ(reading.rows.size(), 2u);
  EXPECT_TRUE(reading.problems.empty());

  for (const auto& [name, accepted] : std::vector<std::pair<std::string, bool>>{
           {"items.CSV", true}, {"a.b.xlsx", true}, {"old.xls", true}, {"items", false}, {"items.txt", false}, {"xlsx", true}}) {
    EXPECT_EQ(isRfqImportFile(name), accepted) << name;
  }
}

SheetTexts sheetOf(const docs::Workbook& book, const std::string& name) {
  for (const auto& sheet : book.sheets) {
    if (sheet.name() == name) return importSheetTexts(sheet);
  }
  ADD_FAILURE() << "no sheet " << name;
  return {};
}

TEST(RfqItemReading, TheTemplate) {
  docs::Workbook empty = decodeSpreadsheet(rfqItemTemplateBytes({}));
  ASSERT_EQ(empty.sheets.size(), 3u);
  EXPECT_EQ(empty.sheets[0].name(), "Items");
  EXPECT_EQ(empty.sheets[1].name(), "Your Products");
  EXPECT_EQ(empty.sheets[2].name(), "How to fill in");
  EXPECT_EQ(sheetOf(empty, "Items"), (SheetTexts{{"Product", "Quantity", "Target Cost", "Notes"},
                                                  {"Paracetamol 500mg tablets", "10", "", "Boxes of 100"}}));
  EXPECT_EQ(sheetOf(empty, "Your Products"), (SheetTexts{{"Product", "Cost Price"}}));
  EXPECT_EQ(sheetOf(empty, "How to fill in").size(), 6u);

  // Examples from the first two named products; the list sorted by name ignoring case. A name that a
  // spreadsheet would run as a formula stays text.
  const std::vector<Product> catalogue{product(1, ""), product(2, "zinc tablets", 3.5), product(3, "Amoxicillin", 0),
                                       product(4, "=HYPERLINK(\"x\")", 1)};
  docs::Workbook book = decodeSpreadsheet(rfqItemTemplateBytes(catalogue));
  EXPECT_EQ(sheetOf(book, "Items"), (SheetTexts{{"Product", "Quantity", "Target Cost", "Notes"},
                                                 {"zinc tablets", "10", "3.5"},
                                                 {"Amoxicillin", "10"}}));
  const SheetTexts listed = sheetOf(book, "Your Products");
  ASSERT_EQ(listed.size(), 5u);
  EXPECT_EQ(listed[1], (std::vector<std::string>{"", "0.0"}));
  EXPECT_EQ(listed[2], (std::vector<std::string>{"=HYPERLINK(\"x\")", "1.0"}));
  EXPECT_EQ(listed[3][0], "Amoxicillin");
  EXPECT_EQ(listed[4][0], "zinc tablets");
}

RfqImportRow row(int number, std::string text, std::optional<double> cost = std::nullopt, std::optional<Product> match = std::nullopt) {
  return RfqImportRow{.rowNumber = number, .productText = std::move(text), .quantity = 2, .targetCost = cost, .matchedProduct = std::move(match)};
}

TEST(RfqItemImport, RowsAreMatchedCreatedOnceOrLeftOut) {
  async::ManualLoop loop;
  std::vector<std::pair<std::string, double>> made;
  RfqProductCreator create = [&made](std::string name, double cost) -> async::Task<Product> {
    made.emplace_back(name, cost);
    if (name == "Broken") throw std::runtime_error("Exception: Name already used");
    co_return product(100 + static_cast<std::int64_t>(made.size()), name, cost);
  };
  std::vector<int> progress;
  const std::vector<RfqImportRow> rows{row(2, "Paper A4", 5), row(3, "Broken"), row(4, "paper a4"),
                                       row(5, "Stapler", std::nullopt, product(9, "Stapler", 12)),
                                       row(6, "BROKEN", 1), row(7, "Ink")};
  const RfqImportOutcome outcome = loop.await(importRfqRows(rows, create, [&](int done) { progress.push_back(done); }));
  // One product per text in any letter case, named as first written, costed from its row (0 without one).
  EXPECT_EQ(made, (std::vector<std::pair<std::string, double>>{{"Paper A4", 5}, {"Broken", 0}, {"Ink", 0}}));
  EXPECT_EQ(progress, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(outcome.failures, std::vector<std::string>{"Broken: Name already used"});
  EXPECT_EQ(outcome.createdNames, (std::vector<std::string>{"Paper A4", "Ink"}));
  ASSERT_EQ(outcome.items.size(), 4u);
  EXPECT_EQ(outcome.items[0].product.id, 101);
  EXPECT_EQ(outcome.items[1].product.id, 101);
  EXPECT_TRUE(outcome.items[1].newProduct);
  // A row without a target takes its matched product's cost; a new product's row keeps none.
  EXPECT_EQ(outcome.items[1].targetCost, 5.0);
  EXPECT_EQ(outcome.items[2].targetCost, 12.0);
  EXPECT_FALSE(outcome.items[2].newProduct);
  EXPECT_FALSE(outcome.items[3].targetCost);
  EXPECT_EQ(rfqNewProductCount(rows), 3);
}

}  // namespace
