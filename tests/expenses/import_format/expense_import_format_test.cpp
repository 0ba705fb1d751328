// The past-expenses spreadsheet: CSV lines and files, workbooks and their sheet, header names, each row's
// checks and payload with its import key, and the template and failed-rows workbooks read back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/utils/import_parsing.hpp"
#include "core/utils/json.hpp"
#include "docs/xlsx_writer.hpp"
#include "screens/expenses/expense_import_format.hpp"

namespace {

using Row = std::vector<std::string>;

// Turns a decoded sheet into plain strings through importCellText, so the expectations below can
// be written as vectors of text. Each row keeps the length the sheet gives it: nothing is padded,
// and a row that ends after two cells compares equal to a Row of two.
std::vector<Row> sheetTexts(const docs::Sheet& sheet) {
  std::vector<Row> rows;
  for (const auto& row : sheet.rows()) {
    Row texts;
    for (std::size_t column = 0; column < row.size(); ++column) texts.push_back(importCellText(row[column]));
    rows.push_back(texts);
  }
  return rows;
}

TEST(ExpenseImportFormatTest, CsvLinesAndFiles) {
  struct Case {
    const char* line;
    Row fields;
  };
  // Blanks around a field go, but a comma inside quotes stays part of the field, and a doubled
  // quote inside quotes yields one quote mark. An empty line is one empty field, not zero fields.
  const Case cases[] = {
      {"a, b ,c", {"a", "b", "c"}},
      {R"(  "Rent, March" ,5)", {"Rent, March", "5"}},
      {R"("say ""hi""",x)", {R"(say "hi")", "x"}},
      {R"(ab"c,d"e,f)", {"abc,de", "f"}},  // a quote mid-field turns quoting on
      {"", {""}},
      {"\xEF\xBB\xBF" "Date,\xC2\xA0" "Amount\xE2\x80\x83", {"Date", "Amount"}},  // BOM, no-break and em spaces
  };
  for (const auto& one : cases) EXPECT_EQ(expenseCsvLine(one.line), one.fields) << one.line;

  // Neither the empty line nor the one holding two spaces becomes a row, so four lines after the
  // header give two rows.
  const ExpenseSheet unix = parseExpenseCsv("Date,Amount\n2024-01-02,5\n\n  \n2024-01-03,6\n");
  EXPECT_EQ(unix.headers, (Row{"Date", "Amount"}));
  EXPECT_EQ(unix.rows, (std::vector<Row>{{"2024-01-02", "5"}, {"2024-01-03", "6"}}));
  EXPECT_EQ(parseExpenseCsv("Date,Amount\r\n2024-01-02,5\r\n\r\n2024-01-03,6\r\n").rows, unix.rows);
  // Old-style CR endings, here without a closing line break, so the last row has to be taken at
  // the end of the text as well as at a break.
  EXPECT_EQ(parseExpenseCsv("Date,Amount\r2024-01-02,5\r\r2024-01-03,6").rows, unix.rows);
  EXPECT_EQ(parseExpenseCsv("\xEF\xBB\xBF" "Date,Amount\n").headers, (Row{"Date", "Amount"}));

  const ExpenseSheet empty = parseExpenseCsv("");
  // Empty text still has a header row: one header with an empty name, as the empty line gives
  // above.
  EXPECT_EQ(empty.headers, (Row{""}));
  EXPECT_TRUE(empty.rows.empty());
  // Malformed UTF-8 is replaced, not refused.
  EXPECT_EQ(parseExpenseCsv("Date\n\xFF" "x\n").rows, (std::vector<Row>{{"\xEF\xBF\xBD" "x"}}));
}

// Builds the bytes of a workbook in memory. The sheets come as a vector of pairs rather than a map
// because their order matters: the reader falls back to the first one.
std::string workbook(const std::vector<std::pair<std::string, std::vector<Row>>>& sheets) {
  docs::XlsxWriter book;
  for (const auto& [name, rows] : sheets) {
    docs::XlsxSheet& sheet = book.addSheet(name);
    for (const auto& row : rows) {
      std::vector<docs::XlsxCell> cells(row.begin(), row.end());
      sheet.appendRow(cells);
    }
  }
  return book.finish();
}

TEST(ExpenseImportFormatTest, WorkbooksAreReadFromTheExpensesSheetElseTheFirst) {
  // No sheet is called Expenses here, so the first is read. Its last row holds two empty cells and
  // is dropped like a blank CSV line.
  const ExpenseSheet data = parseExpenseWorkbook(workbook({{"Data", {{"Date", "Amount"}, {"2024-01-02", "5"}, {"", ""}}}}));
  EXPECT_EQ(data.headers, (Row{"Date", "Amount"}));
  EXPECT_EQ(data.rows, (std::vector<Row>{{"2024-01-02", "5"}}));

  // The sheet name matches despite its blanks and capitals, and it wins over the Summary sheet in
  // front of it.
  const ExpenseSheet second = parseExpenseWorkbook(
      workbook({{"Summary", {{"Total"}, {"99"}}}, {" EXPENSES ", {{"Description"}, {"Fuel"}}}}));
  EXPECT_EQ(second.headers, (Row{"Description"}));
  EXPECT_EQ(second.rows, (std::vector<Row>{{"Fuel"}}));

  const ExpenseSheet headerOnly = parseExpenseWorkbook(workbook({{"Expenses", {{"Date", "Amount"}}}}));
  EXPECT_EQ(headerOnly.headers, (Row{"Date", "Amount"}));
  EXPECT_TRUE(headerOnly.rows.empty());
  // Any exception derived from std::exception passes; the test fixes that bad bytes throw, not the
  // type or the text.
  EXPECT_THROW(parseExpenseWorkbook("not a workbook"), std::exception);
}

TEST(ExpenseImportFormatTest, HeadersMapToFieldsAndTheLeftmostWins) {
  // The mapping goes from field name to zero-based column. The "(optional)" suffix does not keep a
  // header from being recognised.
  const ExpenseColumnMapping own = mapHistoricalExpenseHeaders(
      {"Expense date", "Category", "Description", "Amount", "Tax amount (optional)", "Paid with",
       "Reference (optional)", "Notes", "Product (optional)"});
  EXPECT_EQ(own, (ExpenseColumnMapping{{"date", 0}, {"category_name", 1}, {"description", 2}, {"amount", 3},
                                       {"tax_amount", 4}, {"payment_method", 5}, {"reference", 6}, {"notes", 7},
                                       {"product", 8}}));
  EXPECT_TRUE(expenseMappingIsComplete(own));

  // Five headers give three entries: "  AMOUNT* " in column 0 beats "Amount (MWK)" in column 1,
  // and "Date" in column 2 beats "Expense date" in column 3.
  const ExpenseColumnMapping odd = mapHistoricalExpenseHeaders({"  AMOUNT* ", "Amount (MWK)", "Date", "Expense date", "category id"});
  EXPECT_EQ(odd, (ExpenseColumnMapping{{"amount", 0}, {"date", 2}, {"category_id", 4}}));
  EXPECT_FALSE(expenseMappingIsComplete(odd));  // no description
}

// The order of these headers must match the cells that row() returns. Tests also reach into rows
// by number: 6 is "Paid with" and 8 is "Notes".
const ExpenseColumnMapping kMapping = mapHistoricalExpenseHeaders(
    {"Date", "Category", "Category ID", "Description", "Amount", "Tax", "Paid with", "Reference", "Notes", "Product"});

// The parameters are not in column order: categoryId comes sixth but lands in column 2, and
// description comes fifth but lands in column 3. Payment, notes and the empty product are fixed.
Row row(std::string date, std::string category, std::string amount, std::string tax = "", std::string description = "Office rent",
        std::string categoryId = "", std::string reference = "R-1") {
  return {date, category, categoryId, description, amount, tax, "cash", reference, "paid late", ""};
}

TEST(ExpenseImportFormatTest, RowsAreCheckedInOrderAndRefusedWithTheirMessage) {
  struct Case {
    Row cells;
    const char* message;
  };
  // Each row has a single fault, so the message tells which check refused it. 31/02/2024 has the
  // right shape but names a day that does not exist, and the message repeats it as typed.
  const Case cases[] = {
      {row("", "Rent", "5"), "Expense date is missing."},
      {row("31/02/2024", "Rent", "5"), "Could not read the date \"31/02/2024\". Use a date like 2024-03-15."},
      {row("2024-03-15", "", "5"), "Category is missing."},
      {row("2024-03-15", "Rent", "5", "", ""), "Description is missing."},
      {row("2024-03-15", "Rent", "0"), "Amount must be a number greater than zero."},
      {row("2024-03-15", "Rent", "-20"), "Amount must be a number greater than zero."},
      {row("2024-03-15", "Rent", "MK 500"), "Amount must be a number greater than zero."},
      {row("2024-03-15", "Rent", ""), "Amount must be a number greater than zero."},
      {row("2024-03-15", "Rent", "inf"), "Amount must be a number greater than zero."},
      {row("2024-03-15", "Rent", "5", "abc"), "Tax amount \"abc\" is not a number."},
      {row("2024-03-15", "Rent", "5", "-3"), "Tax amount \"-3\" is not a number."},
  };
  for (const auto& one : cases) {
    // Fresh counts for each case, so the emptiness checked below is down to this row alone. A
    // count advanced by a refused row would change the import key of a later, accepted twin.
    ExpenseKeyCounts counts;
    const ExpenseRowOutcome outcome = buildHistoricalExpenseRow(one.cells, 0, kMapping, true, counts);
    EXPECT_FALSE(outcome.payload) << one.message;
    EXPECT_EQ(outcome.message, one.message);
    EXPECT_TRUE(counts.empty()) << "a refused row advances no count";
  }
}

TEST(ExpenseImportFormatTest, PayloadsAndTheirImportKeys) {
  ExpenseKeyCounts counts;
  // Index 0 becomes row 2, since the header takes row 1. The date is read day first, " Rent "
  // loses its blanks and "1,500" becomes "1500.0".
  const auto first = buildHistoricalExpenseRow(row("15/03/2024", " Rent ", "1,500"), 0, kMapping, true, counts);
  ASSERT_TRUE(first.payload) << first.message;
  // Comparing the dump fixes the order of the keys as well as their values. Empty tax, product and
  // category id are left out of it.
  EXPECT_EQ(first.payload->dump(),
            R"({"row":2,"import_key":"063fea68c6c0cdf7a0b67e7e3c7b386eaca9ac1d","expense_date":"2024-03-15",)"
            R"("category":"Rent","description":"Office rent","amount":"1500.0","payment_method":"cash",)"
            R"("reference":"R-1","notes":"paid late"})");
  EXPECT_EQ(first.label, "Office rent");
  // The same expense again in the file counts twice; payment method and notes are not part of the key.
  Row twin = row("2024-03-15", "RENT", "1500");
  twin[6] = "bank";
  // Shares counts with the first row, which is what makes this the second occurrence. The date
  // format, the case of the category and the thousands comma differ between the two and must not
  // make them different expenses.
  const auto second = buildHistoricalExpenseRow(twin, 1, kMapping, true, counts);
  ASSERT_TRUE(second.payload);
  EXPECT_EQ((*second.payload)["import_key"], "ab47d346409ccb4edc9149c79bed47c76fc14184");
  EXPECT_EQ((*second.payload)["row"], 3);

  // Non-ASCII text is hashed as written, lower-cased; a category id alone is sent as its text.
  ExpenseKeyCounts fresh;
  // The amount "1,250.50" is sent as "1250.5", while the tax "1,000" is sent as "1000" with no
  // ".0" added. The empty reference is still sent, as an empty text.
  const auto accented =
      buildHistoricalExpenseRow(row("2024-03-15", "", "1,250.50", "1,000", "Thé vert Ü", "7", ""), 5, kMapping, true, fresh);
  ASSERT_TRUE(accented.payload) << accented.message;
  EXPECT_EQ(accented.payload->dump(),
            R"({"row":7,"import_key":"940ce87b53cd593ed9f095cb5a0ed8e9f65ebfcd","expense_date":"2024-03-15",)"
            R"("category_id":"7","description":"Thé vert Ü","amount":"1250.5","tax_amount":"1000",)"
            R"("payment_method":"cash","reference":"","notes":"paid late"})");

  // A row without description or category is labelled by its number.
  ExpenseKeyCounts other;
  // This row is refused for its missing date, yet it has a label: index 5 plus 2 gives "Row 7".
  EXPECT_EQ(buildHistoricalExpenseRow(row("", "", "5", "", ""), 5, kMapping, true, other).label, "Row 7");
}

TEST(ExpenseImportFormatTest, OnlyRowsWithADateAnAmountOrADescriptionAreKept) {
  std::size_t dropped = 0;
  Row notesOnly(10, "");
  notesOnly[8] = "spare row";
  // The spare row has notes alone and the third row a category alone, so both are dropped. The
  // third also stops after two cells, and the columns it lacks count as empty.
  const auto kept = keptExpenseRows({row("2024-03-15", "Rent", "5"), notesOnly, Row{"", "Rent"}, row("", "", "", "", "Fuel")},
                                    kMapping, &dropped);
  EXPECT_EQ(kept.size(), 2u);
  EXPECT_EQ(dropped, 2u);
  EXPECT_EQ(expenseAmountText(1500), "1500.0");
  EXPECT_EQ(expenseAmountText(1500.5), "1500.5");
  // Large whole amounts keep plain digits with ".0" and do not switch to exponent form.
  EXPECT_EQ(expenseAmountText(10000000), "10000000.0");
  EXPECT_EQ(expenseAmountText(0.1), "0.1");
}

TEST(ExpenseImportFormatTest, TheTemplateAndTheFailedRowsWorkbookReadBack) {
  // The lists come unsorted and in mixed case, and are written sorted without regard to case:
  // fuel, Rent, utilities. The pre-filled names keep the order given, Rent before Fuel.
  const auto bytes = buildHistoricalExpensesTemplate({"utilities", "Rent", "fuel"}, {"Rent", "Fuel"},
                                                     {{"Tea", "T1"}, {"apple", "A1"}});
  ASSERT_TRUE(bytes);
  const docs::Workbook book = decodeSpreadsheet(*bytes);
  ASSERT_EQ(book.sheets.size(), 4u);
  EXPECT_EQ(book.sheets[0].name(), "Expenses");
  EXPECT_EQ(book.sheets[3].name(), "How to fill in");
  const auto expenses = sheetTexts(book.sheets[0]);
  ASSERT_EQ(expenses.size(), 3u);
  EXPECT_EQ(mapHistoricalExpenseHeaders(expenses[0]).size(), 9u);
  // A pre-filled row holds a category and nothing else, so one left untouched is dropped by
  // keptExpenseRows when the template comes back.
  EXPECT_EQ(expenses[1], (Row{"", "Rent"}));
  EXPECT_EQ(expenses[2], (Row{"", "Fuel"}));
  EXPECT_EQ(sheetTexts(book.sheets[1]), (std::vector<Row>{{"Category"}, {"fuel"}, {"Rent"}, {"utilities"}}));
  EXPECT_EQ(sheetTexts(book.sheets[2]), (std::vector<Row>{{"Product"}, {"apple"}, {"Tea"}}));
  const auto help = sheetTexts(book.sheets[3]);
  ASSERT_EQ(help.size(), 12u);
  EXPECT_EQ(help[0], (Row{"How to fill in this template"}));
  // A blank row may read back with no cells or with one empty cell; both are accepted.
  EXPECT_TRUE(help[1].empty() || help[1] == Row{""});

  // Without a category list the pre-filled names are listed.
  const auto prefilledOnly = decodeSpreadsheet(*buildHistoricalExpensesTemplate({}, {"Rent"}, {}));
  EXPECT_EQ(sheetTexts(prefilledOnly.sheets[1]), (std::vector<Row>{{"Category"}, {"Rent"}}));

  const std::vector<std::string> headers = {"Date", "Amount", "Memo"};
  const std::vector<Row> rows = {{"2024-01-01", "5"}, {"bad", "7", "x", "beyond"}, {"", "0", "y"}};
  // Each failure is a zero-based row index with its message. They are given as 2, 1 and come out
  // in file order, index 1 as row 3. The cell "beyond", past the last header, is cut so the two
  // added columns stay aligned.
  const auto failed = decodeSpreadsheet(buildFailedExpenseRowsWorkbook(
      headers, rows, {{2, "Expense date is missing."}, {1, "Could not read the date \"bad\". Use a date like 2024-03-15."}}));
  ASSERT_EQ(failed.sheets.size(), 1u);
  EXPECT_EQ(failed.sheets[0].name(), "Expenses");
  EXPECT_EQ(sheetTexts(failed.sheets[0]),
            (std::vector<Row>{{"Date", "Amount", "Memo", "Row in original file", "Error"},
                              {"bad", "7", "x", "3", "Could not read the date \"bad\". Use a date like 2024-03-15."},
                              {"", "0", "y", "4", "Expense date is missing."}}));
  // Read again, it maps as the uploaded file did.
  const ExpenseSheet again = parseExpenseWorkbook(buildFailedExpenseRowsWorkbook(headers, rows, {{1, "x"}}));
  EXPECT_EQ(mapHistoricalExpenseHeaders(again.headers), mapHistoricalExpenseHeaders(headers));
}

}  // namespace
