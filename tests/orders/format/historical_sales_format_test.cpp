// The past-sales spreadsheet: CSV records with quoted commas, quotes and line breaks, workbooks and their
// sheet, header names, each row's checks and numbers, the sale row and its import key, and the template
// and failed-rows workbooks read back.

#include <gtest/gtest.h>

#include <glib.h>

#include <string>
#include <vector>

#include "core/utils/import_parsing.hpp"
#include "core/utils/json.hpp"
#include "docs/error.hpp"
#include "docs/xlsx_writer.hpp"
#include "screens/sales_operations/historical_sales_format.hpp"

namespace {

using Row = std::vector<std::string>;

// Reads cells through the import's own text conversion. Rows are not padded, so a row written with
// two cells comes back with two, which the template checks rely on.
std::vector<Row> sheetTexts(const docs::Sheet& sheet) {
  std::vector<Row> rows;
  for (const auto& row : sheet.rows()) {
    Row texts;
    for (std::size_t column = 0; column < row.size(); ++column) texts.push_back(importCellText(row[column]));
    rows.push_back(texts);
  }
  return rows;
}

// Works out the digest apart from the code under test, as 40 hex digits.
std::string sha1(const std::string& text) {
  // GLib allocates the digest and the caller owns it, hence the copy into a string before it is
  // freed.
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA1, text.c_str(), static_cast<gssize>(text.size()));
  std::string out(digest);
  g_free(digest);
  return out;
}

// Fixes the column order of the row literals below. A literal may stop early, and the columns it
// leaves out count as empty.
const Row kHeaders = {"Sale date", "Product", "SKU", "Product ID", "Quantity", "Unit price",
                      "Customer name", "Customer phone", "Tax rate %", "Notes"};

// Builds one row as if it were the first below the headers, which makes it row 2 of the file. The
// counts start empty on each call, so an import key built here is that of a first occurrence.
SalesRowOutcome buildOne(const Row& row, const SalesNumberFormat& format = {}, bool dayFirst = true) {
  SalesKeyCounts counts;
  return buildHistoricalSalesRow(row, 0, mapHistoricalSalesHeaders(kHeaders), dayFirst, counts, format);
}

TEST(HistoricalSalesFormatTest, CsvRecordsKeepQuotedCommasQuotesAndLineBreaks) {
  struct Case {
    const char* name;
    std::string text;
    Row headers;
    std::vector<Row> rows;
  };
  // A quote opens a quoted cell only at the cell's start, so the inch mark in TV 15" is plain
  // text. In the third case lone CRs end the records, the no-break space is trimmed like a blank,
  // and the record holding just a comma is dropped as blank.
  const Case cases[] = {
      {"a line break inside quotes stays in its cell",
       "Date,Product,Qty\n2024-01-02,\"Tea\nlarge\",2\n2024-01-03,Milk,1\n",
       {"Date", "Product", "Qty"},
       {{"2024-01-02", "Tea\nlarge", "2"}, {"2024-01-03", "Milk", "1"}}},
      {"an inch mark unquoted and a doubled quote quoted",
       "Date,Product\r\n2024-01-02,TV 15\"\r\n2024-01-03,\"Screen 15\"\", black\"\r\n",
       {"Date", "Product"},
       {{"2024-01-02", "TV 15\""}, {"2024-01-03", "Screen 15\", black"}}},
      {"blank records dropped, cells trimmed, byte-order mark and lone CRs",
       "\xEF\xBB\xBF" " Date ,\xC2\xA0Qty\r\r2024-01-02 , 3 \r,\r",
       {"Date", "Qty"},
       {{"2024-01-02", "3"}}},
      {"only the header line", "Date,Qty\n", {"Date", "Qty"}, {}},
      {"an empty file has one empty header", "", {""}, {}},
      {"malformed UTF-8 is replaced", "Product\n\xFF" "x\n", {"Product"}, {{"\xEF\xBF\xBD" "x"}}},
  };
  for (const auto& one : cases) {
    const SalesSheet sheet = parseHistoricalSalesCsv(one.text);
    EXPECT_EQ(sheet.headers, one.headers) << one.name;
    EXPECT_EQ(sheet.rows, one.rows) << one.name;
  }
  // A quote that is never closed is an error; otherwise the rest of the file would disappear into
  // one cell.
  EXPECT_THROW(parseHistoricalSalesCsv("Date,Product\n2024-01-02,\"Tea\n"), docs::DocumentError);
}

// Writes a workbook from sheet names and rows, with each cell made from a string, so a quantity
// such as 2 is stored as text too.
std::string workbook(const std::vector<std::pair<std::string, std::vector<Row>>>& sheets) {
  docs::XlsxWriter book;
  for (const auto& [name, rows] : sheets) {
    // Taken by reference, so the rows are added to the sheet inside the book and not to a copy.
    docs::XlsxSheet& sheet = book.addSheet(name);
    for (const auto& row : rows) {
      std::vector<docs::XlsxCell> cells;
      for (const auto& text : row) cells.emplace_back(text);
      sheet.appendRow(cells);
    }
  }
  return book.finish();
}

TEST(HistoricalSalesFormatTest, WorkbooksAreReadFromTheSalesSheetElseTheFirst) {
  // The sales sheet is found by name although it stands second and is written in capitals with
  // blanks around it. Its blank row is dropped.
  const SalesSheet named = parseHistoricalSalesWorkbook(
      workbook({{"Products", {{"Product"}, {"Tea"}}}, {" SALES ", {{"Date", "Qty"}, {"", ""}, {"2024-01-02", "2"}}}}));
  EXPECT_EQ(named.headers, (Row{"Date", "Qty"}));
  EXPECT_EQ(named.rows, (std::vector<Row>{{"2024-01-02", "2"}}));
  EXPECT_EQ(parseHistoricalSalesWorkbook(workbook({{"Data", {{"A"}}}, {"Other", {{"B"}}}})).headers, Row{"A"});
  // An empty sheet gives no headers at all, unlike an empty CSV, which gives one empty header.
  const SalesSheet empty = parseHistoricalSalesWorkbook(workbook({{"Sales", {}}}));
  EXPECT_TRUE(empty.headers.empty());
  EXPECT_THROW(parseHistoricalSalesWorkbook("not a workbook"), docs::DocumentError);
}

TEST(HistoricalSalesFormatTest, HeadersMapExactlyAndTheFirstColumnWins) {
  // The star, the bracketed remark and the outer blanks are ignored when matching. Columns 3 and 4
  // repeat the date and the quantity, already taken by columns 1 and 0, so they map to nothing.
  const SalesColumnMapping mapping = mapHistoricalSalesHeaders(
      {"Qty*", "  Sale Date ", "SKU (optional)", "Sale date (dd/mm)", "Quantity", "Description", "VAT %", "id", "Mobile"});
  const SalesColumnMapping expected = {{"quantity", 0},     {"date", 1},     {"product_sku", 2}, {"product_name", 5},
                                       {"tax_rate", 6},     {"product_id", 7}, {"customer_phone", 8}};
  EXPECT_EQ(mapping, expected);
  // The template's own headers need no manual mapping.
  const SalesColumnMapping fromTemplate = mapHistoricalSalesHeaders(
      {"Sale date", "Product", "Quantity", "Unit price", "Customer name", "Customer phone", "Tax rate %", "Notes"});
  // Eight headers and eight entries, so no header was left unmapped and no two fell on the same
  // field.
  EXPECT_EQ(fromTemplate.size(), 8u);
  EXPECT_TRUE(missingSalesColumns(fromTemplate).empty());
  EXPECT_TRUE(salesMappingHasProduct(fromTemplate));
  // The product is not listed among the missing columns; the separate check below answers for it.
  EXPECT_EQ(missingSalesColumns({{"quantity", 0}}), (Row{"Sale Date", "Unit Price"}));
  EXPECT_FALSE(salesMappingHasProduct({{"date", 0}}));
  // The two label functions differ for this field: one hands back the field's own key, the other
  // gives a readable name.
  EXPECT_EQ(salesImportFieldLabel("product_sku"), "product_sku");
  EXPECT_EQ(salesPreviewFieldLabel("product_sku"), "Product code");
}

// A comma or point counts as grouping only where the digits fit. Under the usual format 1,500 is
// 1500, but 12,5 has no full group of three and is refused, not guessed at.
TEST(HistoricalSalesFormatTest, DecimalsFollowTheBusinessSeparatorsAndRefuseAnAmbiguousComma) {
  const SalesNumberFormat usual;
  const SalesNumberFormat european{.thousands = ".", .decimal = ","};
  struct Case {
    const char* text;
    // A reference, so the two formats above have to be declared before the cases and outlive them.
    const SalesNumberFormat& format;
    std::optional<double> value;
  };
  // With the point as thousands separator 1.500 is 1500, yet 12.5 is still read as 12.5, because
  // the point is not followed by three digits.
  const Case cases[] = {
      {"1,234.50", usual, 1234.5}, {"1,500", usual, 1500},     {"12.50", usual, 12.5},   {" 2 ", usual, 2},
      {"12,5", usual, std::nullopt}, {"1,23,456", usual, std::nullopt}, {"1.2.3", usual, std::nullopt},
      {"abc", usual, std::nullopt}, {"-3", usual, std::nullopt}, {"", usual, std::nullopt},
      {"12,5", european, 12.5},    {"1.234,50", european, 1234.5}, {"12.5", european, 12.5},  // a number cell's text
      {"1.500", european, 1500},
  };
  for (const auto& one : cases) EXPECT_EQ(readSalesDecimal(one.text, one.format), one.value) << one.text;

  // Whole numbers are written with .0, so 2 and 2.0 give the same text. That matters because this
  // text goes into the import key.
  const char* const texts[][2] = {{"2", "2.0"}, {"1500", "1500.0"}, {"12.5", "12.5"}, {"0.1", "0.1"},
                                  {"1e21", "1e+21"}, {"1e-7", "1e-7"}, {"0.000001", "0.000001"}, {"0", "0.0"}};
  for (const auto& [number, text] : texts) EXPECT_EQ(salesNumberText(std::stod(number)), text) << number;
}

TEST(HistoricalSalesFormatTest, RowsAreCheckedInOrderAndRefusedWithTheirMessage) {
  struct Case {
    Row row;
    std::string message;
    // How the row is named to the user: by its product, else by its SKU (T-1), else by its number
    // (Row 2).
    std::string label;
  };
  //          date          product   sku    id    qty       price    customer phone  tax     notes
  const Case cases[] = {
      {{"", "Tea", "", "", "2", "5"}, "Sale date is missing.", "Tea"},
      {{"31/31/2024", "Tea", "", "", "2", "5"},
       "Could not read the sale date \"31/31/2024\". Use a date like 2024-03-15.", "Tea"},
      {{"2024-03-15", "Tea", "", "", "0", "5"}, "Quantity must be a number greater than zero.", "Tea"},
      {{"2024-03-15", "Tea", "", "", "12,5", "5"}, "Quantity must be a number greater than zero.", "Tea"},
      {{"2024-03-15", "", "T-1", "", "2", ""}, "Unit price is missing or not a number.", "T-1"},
      {{"2024-03-15", "", "", "", "2", "5"}, "Product is missing.", "Row 2"},
      {{"2024-03-15", "Tea", "", "", "2", "5", "", "", "ten%"}, "Tax rate \"ten\" is not a number.", "Tea"},
      {{"2024-03-15", "Tea", "T-1", "", "2", "0"}, "", "Tea"},  // a price of 0 passes
  };
  for (const auto& one : cases) {
    const SalesRowOutcome outcome = buildOne(one.row);
    EXPECT_EQ(outcome.message, one.message) << one.row[0] << " " << one.row[4];
    EXPECT_EQ(outcome.label, one.label);
    // A row has either a sale or a message, not both and not neither.
    EXPECT_EQ(outcome.sale.has_value(), one.message.empty());
  }
  // Under the business's own separators the same quantity is 12.5.
  const auto european = buildOne({"2024-03-15", "Tea", "", "", "12,5", "5"}, {.thousands = ".", .decimal = ","});
  // Stops the test here, since the next line reads through the optional.
  ASSERT_TRUE(european.sale);
  // The sale holds its quantity as text with a point, whatever separators the file used.
  EXPECT_EQ((*european.sale)["quantity"], "12.5");
}

TEST(HistoricalSalesFormatTest, TheSaleRowAndItsImportKey) {
  const SalesRowOutcome built = buildOne({" 15/03/2024", "Green Tea", "TEA-1", "", "1,234.50", "1,500", "Ann Banda",
                                          "0991 234", "16%", "paid cash"});
  ASSERT_TRUE(built.sale);
  // What the key is made from: date, product id, SKU, name, quantity, price, tax, customer and
  // phone, with names and SKU in lower case and the percent sign gone. The number after # tells
  // equal rows apart. The notes are not part of it.
  const std::string keyText = R"(["2024-03-15","","tea-1","green tea","1234.5","1500.0","16","ann banda","0991 234"])";
  // Comparing the dumped text pins the order of the fields as well as their values. The sale
  // itself keeps the names and the SKU as typed, unlike the key.
  EXPECT_EQ((*built.sale).dump(),
            R"({"row":2,"import_key":")" + sha1(keyText + "#1") +
                R"(","transaction_date":"2024-03-15","product_sku":"TEA-1","product_name":"Green Tea","quantity":"1234.5",)"
                R"("unit_price":"1500.0","tax_rate":"16","customer_name":"Ann Banda","customer_phone":"0991 234","notes":"paid cash"})");

  // Which differences make another sale: case and outer blanks do not, the phone and the tax text do.
  struct Case {
    const char* name;
    Row row;
    bool sameKey;
  };
  const Row base = {"2024-03-15", "Green Tea", "TEA-1", "", "2", "5", "Ann Banda", "0991", "16"};
  // Quantities and prices are compared as numbers, so 2.0 equals 2, but the tax is compared as
  // text, so 16.0 differs from 16.
  const Case cases[] = {
      {"names in another case", {"2024-03-15", "GREEN tea", "tea-1", "", "2", "5", "ANN banda", "0991", "16"}, true},
      {"blanks around cells", {" 2024-03-15 ", " Green Tea", "TEA-1 ", "", " 2", "5 ", " Ann Banda ", "0991", " 16 "}, true},
      {"the same date written another way", {"15/03/2024", "Green Tea", "TEA-1", "", "2.0", "5.00", "Ann Banda", "0991", "16"}, true},
      {"a percent sign on the tax", {"2024-03-15", "Green Tea", "TEA-1", "", "2", "5", "Ann Banda", "0991", "16 %"}, true},
      {"another phone", {"2024-03-15", "Green Tea", "TEA-1", "", "2", "5", "Ann Banda", "0992", "16"}, false},
      {"no tax text", {"2024-03-15", "Green Tea", "TEA-1", "", "2", "5", "Ann Banda", "0991", ""}, false},
      {"another tax text", {"2024-03-15", "Green Tea", "TEA-1", "", "2", "5", "Ann Banda", "0991", "16.0"}, false},
      {"a product id", {"2024-03-15", "Green Tea", "TEA-1", "7", "2", "5", "Ann Banda", "0991", "16"}, false},
  };
  const std::string baseKey = (*buildOne(base).sale)["import_key"];
  EXPECT_EQ(baseKey.size(), 40u);
  for (const auto& one : cases) {
    const std::string key = (*buildOne(one.row).sale)["import_key"];
    EXPECT_EQ(key == baseKey, one.sameKey) << one.name;
  }

  // Identical rows in one file are told apart, and a second pass gives the same keys in the same order.
  const std::vector<Row> rows = {base, base, {"2024-03-16", "Milk", "", "", "1", "2"}};
  const auto mapping = mapHistoricalSalesHeaders(kHeaders);
  const auto first = buildHistoricalSalesRows(rows, mapping, true);
  // The counts start afresh with each call. Were they carried over, a second import of the same
  // file would get new keys.
  const auto again = buildHistoricalSalesRows(rows, mapping, true);
  EXPECT_EQ((*first[0].sale)["import_key"], baseKey);
  EXPECT_NE((*first[1].sale)["import_key"], baseKey);
  for (std::size_t at = 0; at < rows.size(); ++at) EXPECT_EQ((*first[at].sale)["import_key"], (*again[at].sale)["import_key"]);
  // Index 2 is row 4 of the file: rows are numbered from 1 and the headers take the first.
  EXPECT_EQ((*first[2].sale)["row"], 4);
}

TEST(HistoricalSalesFormatTest, DatesFollowTheDayOrderAndTemplateRowsLeftUnusedAreIgnored) {
  EXPECT_EQ(isoDate(*parseSaleDate("04/05/2025", true)), "2025-05-04");
  EXPECT_EQ(isoDate(*parseSaleDate("04/05/2025", false)), "2025-04-05");
  // A real calendar date, but refused all the same as too early for a sale.
  EXPECT_FALSE(parseSaleDate("1980-01-01", true));

  const auto mapping = mapHistoricalSalesHeaders({"Sale date", "Product", "Quantity", "Unit price"});
  std::size_t dropped = 0;
  // The milk row has a price but neither date nor quantity, as a template row nobody filled in,
  // and is dropped. The sugar row has a quantity, so it is kept and its missing date can be
  // reported.
  const auto kept = keptSalesRows({{"2024-01-02", "Tea", "2", "5"}, {"", "Milk", "", "3"}, {"", "Sugar", "1", "2"}}, mapping, &dropped);
  EXPECT_EQ(kept, (std::vector<Row>{{"2024-01-02", "Tea", "2", "5"}, {"", "Sugar", "1", "2"}}));
  EXPECT_EQ(dropped, 1u);
}

TEST(HistoricalSalesFormatTest, TheTemplateAndTheFailedRowsWorkbookReadBack) {
  Product tea;
  tea.id = 1;
  tea.name = "tea";
  tea.sellingPrice = 1500;
  tea.taxRate = 16.5;
  // The unit is optional and has to be created before its name can be set.
  tea.unit = UnitOfMeasurement{};
  tea.unit->name = "Cup";
  // Has no price, tax or unit, to show which cells are then left empty.
  Product free;
  free.id = 2;
  free.name = "Bread";
  // The catalogue comes first and the selected products second.
  const auto bytes = buildHistoricalSalesTemplate({tea, free}, {tea, free});
  ASSERT_TRUE(bytes);
  const docs::Workbook book = decodeSpreadsheet(*bytes);
  ASSERT_EQ(book.sheets.size(), 3u);
  EXPECT_EQ(book.sheets[0].name(), "Sales");
  // Selected products are filled in without date or quantity, the two cells the import looks at to
  // drop an unused row. Bread's price is left blank here but appears as 0.0 in the product list
  // below.
  EXPECT_EQ(sheetTexts(book.sheets[0]),
            (std::vector<Row>{{"Sale date", "Product", "Quantity", "Unit price", "Customer name", "Customer phone", "Tax rate %", "Notes"},
                              {"", "tea", "", "1500.0", "", "", "16.5"},
                              {"", "Bread"}}));
  EXPECT_EQ(book.sheets[1].name(), "Products");
  // Sorted by name, so Bread comes before tea although tea was given first.
  EXPECT_EQ(sheetTexts(book.sheets[1]), (std::vector<Row>{{"Product", "Selling price", "Unit"}, {"Bread", "0.0"}, {"tea", "1500.0", "Cup"}}));
  EXPECT_EQ(book.sheets[2].name(), "How to fill in");
  const auto help = sheetTexts(book.sheets[2]);
  ASSERT_EQ(help.size(), 10u);
  EXPECT_EQ(help[0][0], "How to fill in this template");
  EXPECT_EQ(help[9][0].substr(0, 33), "8. Save as Excel (.xlsx) rather t");
  // The blank template lists the catalogue only; with an empty catalogue the selected products are listed.
  EXPECT_EQ(sheetTexts(decodeSpreadsheet(*buildHistoricalSalesTemplate({tea}, {})).sheets[0]).size(), 1u);
  // The header row and Bread.
  EXPECT_EQ(sheetTexts(decodeSpreadsheet(*buildHistoricalSalesTemplate({}, {free})).sheets[1]).size(), 2u);

  const Row headers = {"Date", "Product", "Qty"};
  // One row is too long and one too short. The extra cell is cut and the short row is padded, so
  // that the two added columns line up under their headers.
  const std::vector<Row> rows = {{"2024-01-02", "Tea", "2"}, {"bad", "Milk", "1", "extra"}, {"2024-01-03"}};
  // Failures are named by row index, here in reverse, and come out in the file's order. Index 1 is
  // shown as row 3 of the original file, after the header row.
  const auto failed = decodeSpreadsheet(buildFailedSalesRowsWorkbook(headers, rows, {{2, "Quantity must be a number greater than zero."},
                                                                                     {1, "Could not read the sale date"}}));
  ASSERT_EQ(failed.sheets.size(), 1u);
  EXPECT_EQ(failed.sheets[0].name(), "Failed rows");
  EXPECT_EQ(sheetTexts(failed.sheets[0]),
            (std::vector<Row>{{"Date", "Product", "Qty", "Row in original file", "Error"},
                              {"bad", "Milk", "1", "3", "Could not read the sale date"},
                              {"2024-01-03", "", "", "4", "Quantity must be a number greater than zero."}}));
  // A lower-case extension is cut off, and a name that is nothing else falls back to sales. The
  // match depends on case, so March.CSV stays whole.
  EXPECT_EQ(failedSalesRowsFileName("report.xlsx"), "report_failed_rows.xlsx");
  EXPECT_EQ(failedSalesRowsFileName(".csv"), "sales_failed_rows.xlsx");
  EXPECT_EQ(failedSalesRowsFileName("March.CSV"), "March.CSV_failed_rows.xlsx");
}

}  // namespace
