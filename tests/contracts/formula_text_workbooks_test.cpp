// The workbooks built from what users typed or named (a past import's failed rows, the past imports'
// templates, a stock take's counting sheet and its report) mark text that begins with "=", "+", "-" or "@"
// as literal text, so that a spreadsheet never takes a customer's or a product's name for a formula, also
// when the cell is edited to fix a row.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/import_files.hpp"
#include "data/models/catalogue/product.hpp"
#include "docs/xlsx_reader.hpp"
#include "docs/zip_archive.hpp"
#include "screens/expenses/expense_import_format.hpp"
#include "screens/sales_operations/historical_sales_format.hpp"
#include "screens/warehouse/stock_take_report_documents.hpp"
#include "screens/warehouse/stock_take_sheet.hpp"

namespace {

using json = nlohmann::json;

struct Case {
  const char* name;
  std::string text;  // the formula-looking text the workbook holds
  std::function<std::string()> build;
};

// Whether the workbook holds `text` as a text cell and its style sheet marks a cell as literal text.
void expectLiteral(const std::string& bytes, const std::string& text) {
  const docs::Workbook book = docs::readXlsx(bytes);
  bool found = false;
  for (const auto& sheet : book.sheets) {
    for (const auto& row : sheet.rows()) {
      for (const auto& cell : row.filled()) found = found || (cell.type() == docs::CellType::text && cell.text() == text);
    }
  }
  EXPECT_TRUE(found) << text << " is not in the workbook as text";
  EXPECT_NE(docs::ZipReader(bytes).read("xl/styles.xml").find("quotePrefix=\"1\""), std::string::npos)
      << text << " is not marked as literal text";
}

TEST(FormulaTextWorkbooks, TextThatLooksLikeAFormulaIsWrittenAsLiteralText) {
  Product product;
  product.id = 1;
  product.name = "@Tea";
  product.sellingPrice = 900;
  const json take{{"take_number", "ST-1"}, {"warehouse_name", "Main"}};
  const json report{{"take_number", "ST-1"},
                    {"warehouse_name", "Main"},
                    {"lines", json::array({{{"id", 1}, {"name", "Tea"}, {"system", 4}, {"counted", 2}, {"variance", -2},
                                            {"kind", "short"}, {"notes", "-2 torn bags"}}})}};
  const std::vector<Case> cases{
      {"a past import's failed rows", "=HYPERLINK(\"http://x.example\",\"pay\")",
       [] {
         return buildFailedRowsWorkbook("Failed rows", {"Sale date", "Customer name"},
                                        {{"", "=HYPERLINK(\"http://x.example\",\"pay\")"}}, {{0, "Sale date is missing."}});
       }},
      {"the past sales' template", "@Tea", [&] { return buildHistoricalSalesTemplate({product}, {product}).value_or(""); }},
      {"the past expenses' template", "+Fuel", [] { return buildHistoricalExpensesTemplate({"+Fuel"}, {"+Fuel"}, {}).value_or(""); }},
      {"a counting sheet", "=1+2",
       [&] { return buildCountingSheetExcel(take, {{.id = 7, .product = "=1+2", .sku = "T", .location = "", .category = "", .systemQuantity = ""}}, false); }},
      {"a stock take's report", "-2 torn bags", [&] { return buildStockTakeReportExcel(report); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = c.build();
    ASSERT_FALSE(bytes.empty());
    expectLiteral(bytes, c.text);
  }
}

}  // namespace
