// Saving a report as a spreadsheet or a PDF: the workbook's sheets, typed cells and styles read back from
// the bytes, the PDF's text and pages, the file names, and the save dialog through a fake file service.

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "async/manual_loop.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/services/api_service.hpp"
#include "data/services/native/native_bytes.hpp"
#include "docs/pdf_preview.hpp"
#include "docs/xlsx_reader.hpp"
#include "docs/zip_archive.hpp"
#include "embedding/channel_registry.hpp"
#include "net/fake_transport.hpp"
#include "screens/reports/sales_report_export.hpp"
#include "screens/shared/report_export.hpp"

namespace {

using namespace reports;
using ordered_json = nlohmann::ordered_json;

// Columns are keyed c0, c1, ... and labelled A, B, ..., so labels stay letters for up to 26
// columns. The second column is a number, the others are text.
ReportDocument plainDocument(std::size_t rows, std::size_t columns = 3) {
  ReportDocument document;
  document.id = "sales.daily_summary";
  document.title = "Daily summary";
  document.period = {"2025-03-01", "2025-03-05"};
  for (std::size_t c = 0; c < columns; ++c)
    document.columns.push_back({fmt::format("c{}", c), std::string(1, static_cast<char>('A' + c)), c == 1 ? "number" : "text"});
  for (std::size_t r = 0; r < rows; ++r) {
    ordered_json row = ordered_json::object();
    // The number column holds the row number, the others "row1.", "row2." and so on. The full stop
    // matters to the searches below: "row1." is not found inside "row10.", so a hit means exactly
    // that row.
    for (std::size_t c = 0; c < columns; ++c) row[fmt::format("c{}", c)] = c == 1 ? ordered_json(r + 1) : ordered_json(fmt::format("row{}.", r + 1));
    document.rows.push_back(std::move(row));
  }
  return document;
}

std::vector<std::string> sheetNames(const docs::Workbook& book) {
  std::vector<std::string> names;
  for (const auto& sheet : book.sheets) names.push_back(sheet.name());
  return names;
}

// Reads one column from top to bottom, spacer rows included. These come back as empty texts, so
// the expected lists also fix the blank lines of a sheet.
std::vector<std::string> columnTexts(const docs::Sheet& sheet, std::size_t column) {
  std::vector<std::string> texts;
  for (std::size_t r = 0; r < sheet.rows().size(); ++r) texts.emplace_back(sheet.cell(r, column).text());
  return texts;
}

// Only the plain blank is removed. Line breaks and the page marks stay.
std::string withoutBlanks(std::string text) {
  std::erase(text, ' ');
  return text;
}

// The pages' text, without blanks (the extracted text joins the cells of a table row): compare with
// `withoutBlanks` of the wanted text.
std::string pdfText(const std::string& bytes, int* pages = nullptr) {
  // Reads the finished bytes back as a document. The form feed after each page keeps a phrase from
  // being matched across two pages, and the page count is handed out only when asked for.
  docs::PdfPages pdf(bytes);
  if (pages) *pages = pdf.pageCount();
  std::string text;
  for (int i = 0; i < pdf.pageCount(); ++i) text += pdf.pageText(i) + "\f";
  return withoutBlanks(std::move(text));
}

// The text must come from `pdfText`, which has no blanks left. The wanted text loses its own here,
// so callers can write it as it reads on the page.
bool shows(const std::string& text, std::string wanted) { return text.find(withoutBlanks(std::move(wanted))) != std::string::npos; }

// Counts matches that don't overlap, since each search resumes behind the last match. The wanted
// text needs at least one character other than a blank, or the search would not move on.
std::size_t occurrences(const std::string& text, std::string wanted) {
  wanted = withoutBlanks(std::move(wanted));
  std::size_t count = 0;
  for (auto at = text.find(wanted); at != std::string::npos; at = text.find(wanted, at + wanted.size())) ++count;
  return count;
}

class ReportExportTest : public ::testing::Test {
 protected:
  ReportExportTest() { PriceFormatter::configure(); }
  // Handlers registered by the tests capture local variables by reference, so the channel registry
  // is reset before another test can reach them. The formatter is shared too and is set up again.
  ~ReportExportTest() override {
    PriceFormatter::configure();
    engine::ChannelRegistry::instance().reset();
  }
};

TEST_F(ReportExportTest, WorkbookSummaryAndPlainSheetKeepNumbersAsNumbers) {
  ReportDocument document = plainDocument(2);
  // The two extra columns land at indexes 3 and 4, where the data sheet is checked below.
  document.columns.push_back({"share", "Share", "percent"});
  document.columns.push_back({"amount", "Amount", "money"});
  // The rows mix a real number, a number given as text, a word in a number column and a text that
  // starts like a formula. The first two must become numbers and the others must stay text.
  document.rows[0]["share"] = 12.5;
  document.rows[0]["amount"] = "1250.5";
  document.rows[1]["share"] = "n/a";
  document.rows[1]["c0"] = "=SUM(A1:A9)";
  document.generatedAt = "";
  // The declared type decides the cell, not the JSON type: 7 declared as text is written as text,
  // "12" declared as number becomes an integer, and "n/a" stays text though declared as money.
  document.summary = {{"Revenue", "1250.5", "money"}, {"Orders", 7, "text"}, {"Margin", "n/a", "money"}, {"Count", "12", "number"}};
  document.notes = {"Voided orders are left out."};
  // The cashier filter gets a row of its own near the top of the summary, and the other filters
  // are listed under "Applied filters".
  const ReportFilterLabels filters{{"Register", "Front desk"}, {"Cashier", "Ana"}};

  const std::string bytes = _documentToExcel(document, filters);
  const docs::Workbook book = docs::readXlsx(bytes);
  EXPECT_EQ(sheetNames(book), (std::vector<std::string>{"Summary", "Report Data", "Notes"}));

  const docs::Sheet& summary = *book.sheet("Summary");
  // The order of this list gives the row numbers used below: the cashier is row 2, the figures are
  // rows 5 to 8, and the register is row 11.
  EXPECT_EQ(columnTexts(summary, 0), (std::vector<std::string>{"Report", "Period", "FILTERED CASHIER", "", "Summary", "Revenue",
                                                              "Orders", "Margin", "Count", "", "Applied filters", "Register"}));
  EXPECT_EQ(summary.cell(1, 1).text(), "2025-03-01 to 2025-03-05");
  EXPECT_EQ(summary.cell(2, 1).text(), "Ana");
  EXPECT_EQ(summary.cell(5, 1).type(), docs::CellType::decimal);
  EXPECT_DOUBLE_EQ(summary.cell(5, 1).decimal(), 1250.5);
  EXPECT_EQ(summary.cell(6, 1).type(), docs::CellType::text);
  EXPECT_EQ(summary.cell(6, 1).text(), "7");
  EXPECT_EQ(summary.cell(7, 1).text(), "n/a");
  EXPECT_EQ(summary.cell(8, 1).type(), docs::CellType::integer);
  EXPECT_EQ(summary.cell(11, 1).text(), "Front desk");

  const docs::Sheet& data = *book.sheet("Report Data");
  // A heading row and two data rows. The size is asserted because the lines after it read cells
  // from all three.
  ASSERT_EQ(data.rows().size(), 3u);
  // The heading is the same label the grid on screen uses for a money column.
  EXPECT_EQ(data.cell(0, 4).text(), _reportColumnLabel(document.columns[4]));
  EXPECT_EQ(data.cell(1, 1).type(), docs::CellType::integer);
  EXPECT_DOUBLE_EQ(data.cell(1, 3).decimal(), 12.5);  // a percentage stays as shown, not divided by 100
  EXPECT_DOUBLE_EQ(data.cell(1, 4).decimal(), 1250.5);
  EXPECT_EQ(data.cell(2, 3).text(), "n/a");
  EXPECT_EQ(data.cell(2, 0).text(), "=SUM(A1:A9)");
  // Row 0 is not a note, so the first one is in row 1.
  EXPECT_EQ(book.sheet("Notes")->cell(1, 0).text(), "Voided orders are left out.");

  // The formula guard and the styles are in the workbook's style sheet.
  const std::string styles = docs::ZipReader(bytes).read("xl/styles.xml");
  for (const char* wanted : {"quotePrefix=\"1\"", "rgb=\"FF263B53\"", "rgb=\"FF155B3B\"", "rgb=\"FFDDF4E5\"", "vertical=\"center\""})
    EXPECT_NE(styles.find(wanted), std::string::npos) << wanted;
}

// Without filters, notes or figures the summary ends at its own heading and there is no Notes
// sheet. The data sheet is still made, with its heading row alone.
TEST_F(ReportExportTest, WorkbookWithoutFiltersOrNotesHasTheShortSummaryAndAnEmptyDataSheet) {
  const ReportDocument document = plainDocument(0);
  const docs::Workbook book = docs::readXlsx(_documentToExcel(document, {}));
  EXPECT_EQ(sheetNames(book), (std::vector<std::string>{"Summary", "Report Data"}));
  EXPECT_EQ(columnTexts(*book.sheet("Summary"), 0), (std::vector<std::string>{"Report", "Period", "", "Summary"}));
  ASSERT_EQ(book.sheet("Report Data")->rows().size(), 1u);
  EXPECT_EQ(book.sheet("Report Data")->cell(0, 2).text(), "C");
}

TEST_F(ReportExportTest, OrderWorkbookKeepsEachOrdersCashierAndListsItemLines) {
  ReportDocument document;
  document.id = "sales.orders_detail";
  document.title = "Orders";
  // One column is declared, yet the Orders sheet below has 21. The order export has its own fixed
  // set of columns and reads the rows' fields directly.
  document.columns = {{"order_number", "Order", "text"}};
  document.rows = {
      ordered_json{{"order_id", 41}, {"order_number", "ORD-41"}, {"cashier", "Ben"}, {"order_total", "99.5"}, {"is_void", true},
                   {"item_lines", {{{"name", "Tea"}, {"quantity", 2}, {"line_total", 10}}, {{"name", "Cake"}, {"quantity", "1"}}}}},
      ordered_json{{"order_id", 42}, {"order_number", "ORD-42"}, {"cashier", "Ana"}},
  };
  // The filter names Ana while the first order was Ben's, so a mix-up between the filter and an
  // order's own cashier would show in the Orders sheet.
  const docs::Workbook book = docs::readXlsx(_documentToExcel(document, {{"Cashier", "Ana"}}));
  EXPECT_EQ(sheetNames(book), (std::vector<std::string>{"Summary", "Orders", "Order Items"}));
  // The cashier is the only filter, so no "Applied filters" part follows.
  EXPECT_EQ(columnTexts(*book.sheet("Summary"), 0), (std::vector<std::string>{"Report", "Period", "FILTERED CASHIER", "", "Summary"}));
  const docs::Sheet& orders = *book.sheet("Orders");
  ASSERT_EQ(orders.rows().size(), 3u);
  EXPECT_EQ(orders.rows()[0].size(), 21u);
  EXPECT_EQ(orders.cell(0, 9).text(), "Cashier");
  EXPECT_EQ(columnTexts(orders, 9), (std::vector<std::string>{"Cashier", "Ben", "Ana"}));
  EXPECT_EQ(orders.cell(1, 0).integer(), 41);
  // The total was given as text and is written as a number, while the void flag becomes the word
  // "true".
  EXPECT_DOUBLE_EQ(orders.cell(1, 17).decimal(), 99.5);
  EXPECT_EQ(orders.cell(1, 19).text(), "true");
  const docs::Sheet& items = *book.sheet("Order Items");
  ASSERT_EQ(items.rows().size(), 3u);  // the order without lines has none
  // Each item line repeats the number of its order, so the sheet can be sorted or filtered alone.
  EXPECT_EQ(items.cell(2, 1).text(), "ORD-41");
  EXPECT_EQ(items.cell(2, 2).integer(), 2);  // "Line #"
  EXPECT_EQ(items.cell(2, 4).text(), "Cake");
  // A quantity given as the text "1" is written as an integer.
  EXPECT_EQ(items.cell(2, 6).integer(), 1);
  EXPECT_EQ(items.cell(1, 11).integer(), 10);
}

// The id chooses between the purchase order and goods receipt layouts, so the caller passes it.
// The columns are those of an order, and a receipt test replaces them.
ReportDocument purchaseDocument(const char* id, std::vector<ordered_json> rows) {
  ReportDocument document;
  document.id = id;
  document.title = "Purchases";
  document.columns = {{"po_number", "PO", "text"},  {"supplier", "Supplier", "text"}, {"item", "Item", "text"},
                      {"quantity", "Qty", "number"}, {"with_tax", "With tax", "money"}};
  document.rows = std::move(rows);
  return document;
}

TEST_F(ReportExportTest, PurchaseWorkbooksGroupLinesIntoDocuments) {
  // PO-1 has its two lines on either side of PO-2's, so grouping has to go by number and not by
  // neighbouring rows.
  const ReportDocument orders = purchaseDocument(
      "purchases.purchase_orders",
      {ordered_json{{"po_number", "PO-1"}, {"supplier", "Mill"}, {"item", "Flour"}, {"quantity", 2}, {"with_tax", 10.25}},
       ordered_json{{"po_number", "PO-2"}, {"supplier", "Farm"}, {"item", "Eggs"}, {"quantity", 1}, {"with_tax", "4"}},
       ordered_json{{"po_number", "PO-1"}, {"supplier", "Mill"}, {"item", "Salt"}, {"quantity", 1}, {"with_tax", 1.5}}});
  const docs::Workbook book = docs::readXlsx(_documentToExcel(orders, {}));
  EXPECT_EQ(sheetNames(book), (std::vector<std::string>{"Summary", "Purchase Orders", "Order Items"}));
  const docs::Sheet& documents = *book.sheet("Purchase Orders");
  // Documents are listed in the order their first line appears.
  EXPECT_EQ(columnTexts(documents, 0), (std::vector<std::string>{"PO number", "PO-1", "PO-2"}));
  EXPECT_EQ(documents.cell(0, 2).text(), "Lines");
  EXPECT_EQ(documents.cell(1, 2).type(), docs::CellType::integer);
  // The line count is a whole number, while the sum with tax is a decimal: 10.25 + 1.5 = 11.75.
  EXPECT_EQ(documents.cell(1, 2).integer(), 2);
  EXPECT_EQ(documents.cell(1, 3).type(), docs::CellType::decimal);
  EXPECT_DOUBLE_EQ(documents.cell(1, 3).decimal(), 11.75);
  const docs::Sheet& lines = *book.sheet("Order Items");
  EXPECT_EQ(columnTexts(lines, 0), (std::vector<std::string>{"PO number", "PO-1", "PO-1", "PO-2"}));
  // Lines follow their document, so Salt, the third row of the report, comes before Eggs.
  EXPECT_EQ(columnTexts(lines, 1), (std::vector<std::string>{"Item", "Flour", "Salt", "Eggs"}));

  // Neither row has a receipt number. They are not merged under an empty one: each becomes a
  // document of its own, with a running number for a name and one line.
  ReportDocument receipts = purchaseDocument("purchases.goods_receipts", {ordered_json{{"product", "Flour"}}, ordered_json{{"product", "Salt"}}});
  receipts.columns = {{"receipt", "Receipt", "text"}, {"product", "Product", "text"}};
  const docs::Workbook received = docs::readXlsx(_documentToExcel(receipts, {}));
  EXPECT_EQ(sheetNames(received), (std::vector<std::string>{"Summary", "Receipts", "Receipt Items"}));
  const docs::Sheet& receiptSheet = *received.sheet("Receipts");
  EXPECT_EQ(columnTexts(receiptSheet, 0),
            (std::vector<std::string>{"Receipt number", "Unnumbered document 1", "Unnumbered document 2"}));
  EXPECT_EQ(receiptSheet.cell(2, 1).integer(), 1);
}

TEST_F(ReportExportTest, ALongDocumentPrintsItsFirstThousandRowsAndTheSheetHoldsThemAll) {
  // 500 rows over the print limit, so the PDF has to be cut and to say so.
  const ReportDocument document = plainDocument(1500);
  int pages = 0;
  const std::string text = pdfText(buildReportPdf(document, {}), &pages);
  EXPECT_TRUE(shows(text, "PDF includes the first 1000 of 1500 rows. Export Excel for the full dataset."));
  EXPECT_TRUE(shows(text, "row1000."));
  EXPECT_FALSE(shows(text, "row1001."));
  // One page would make the first and last page marks below the same and prove nothing about the
  // numbering.
  ASSERT_GT(pages, 1);
  // The first page already names the total, so the number of pages must be known by the time its
  // mark is written.
  EXPECT_TRUE(shows(text, "Page 1 of " + std::to_string(pages)));
  EXPECT_TRUE(shows(text, fmt::format("Page {0} of {0}", pages)));

  const docs::Workbook book = docs::readXlsx(_documentToExcel(document, {}));
  EXPECT_EQ(sheetNames(book), (std::vector<std::string>{"Summary", "Report Data"}));
  // All 1500 rows and the heading: the print limit doesn't apply to the workbook.
  EXPECT_EQ(book.sheet("Report Data")->rows().size(), 1501u);

  // Exactly 1000 rows still fit, so the last one is printed and the notice is absent.
  const std::string exact = pdfText(buildReportPdf(plainDocument(1000), {}));
  EXPECT_TRUE(shows(exact, "row1000."));
  EXPECT_FALSE(shows(exact, "PDF includes"));
}

TEST_F(ReportExportTest, WideTablesPrintInChunksOfSixBesideTheFirstColumn) {
  // Seven columns are the first and six beside it, which fit into one table. It has no range
  // caption and no row-number column.
  const std::string seven = pdfText(buildReportPdf(plainDocument(2, 7), {}));
  EXPECT_FALSE(shows(seven, "B - G"));
  EXPECT_FALSE(shows(seven, "#"));

  // The eighth column no longer fits, so the table is split: B to G in one chunk and H alone in
  // the next, captioned "H - H". The "#" column now appears as well.
  ReportDocument wide = plainDocument(2, 8);
  wide.notes = {"Figures in MK."};
  wide.summary = {{"Rows", 2, "number"}};
  const std::string eight = pdfText(buildReportPdf(wide, {}));
  // These searches go straight to the stripped text, so the captions are written without blanks.
  const auto b = eight.find("B-G");
  const auto h = eight.find("H-H");
  // A position that wasn't found is the largest possible value, so both are asserted before they
  // are compared.
  ASSERT_NE(b, std::string::npos);
  ASSERT_NE(h, std::string::npos);
  EXPECT_LT(b, h);
  EXPECT_TRUE(shows(eight, "#"));
  EXPECT_TRUE(shows(eight, "- Figures in MK."));
  EXPECT_TRUE(shows(eight, "Metric"));

  // Without columns there is nothing to print, not even a caption.
  EXPECT_TRUE(buildReportPdfTables({}, {}).empty());
  EXPECT_EQ(buildReportPdfTables(wide.columns, wide.rows).size(), 2u * 4u);  // caption, space, table, space each
}

TEST_F(ReportExportTest, APurchaseDocumentIsNeverCutAtTheRowLimit) {
  std::vector<ordered_json> rows;
  // 999 orders of one line each, then one order of three lines, make 1002 rows. The limit of 1000
  // would fall after the first line of PO-LAST.
  for (int i = 1; i <= 999; ++i)
    rows.push_back(ordered_json{{"po_number", fmt::format("PO-{}", i)}, {"item", "Flour"}, {"with_tax", 1}});
  for (int i = 0; i < 3; ++i) rows.push_back(ordered_json{{"po_number", "PO-LAST"}, {"item", "Salt"}, {"with_tax", 100}});
  const ReportDocument document = purchaseDocument("purchases.purchase_orders", std::move(rows));
  const std::string text = pdfText(buildReportPdf(document, {}));
  // The cut moves back to the end of the last whole document, so the notice says 999 and not 1000.
  EXPECT_TRUE(shows(text, "PDF includes the first 999 of 1002 rows."));
  EXPECT_TRUE(shows(text, "PO-999"));
  EXPECT_FALSE(shows(text, "PO-LAST"));
  // Salt is bought only on PO-LAST, so no line of that order may have been printed by itself.
  EXPECT_FALSE(shows(text, "Salt"));
}

TEST_F(ReportExportTest, OrderPdfShowsTheFilteredCashierAboveEachOrdersOwnAndFallbacks) {
  ReportDocument document;
  document.id = "sales.orders_detail";
  document.title = "Orders";
  document.description = "Every order of the week";
  // The first order has a cashier but no items. The second has no cashier, is refunded and has an
  // item with a blank name, so between them they reach each fallback text checked below.
  document.rows = {ordered_json{{"order_number", "ORD-7"}, {"cashier", "Ben"}},
                   ordered_json{{"order_number", "ORD-8"}, {"is_refunded", true},
                                {"item_lines", {{{"name", "  "}, {"quantity", 2}, {"unit", "kg"}, {"line_total", 3}}}}}};
  const std::string text = pdfText(buildReportPdf(document, {{"Cashier", "Ana"}, {"Register", "Front"}}));
  for (const char* wanted : {"FILTERED CASHIER", "Applied filters", "Front", "Orders and item details", "Unknown",
                             "No item details available", "Refunded", "Unnamed item", "2 kg", "Every order of the week"})
    EXPECT_TRUE(shows(text, wanted)) << wanted;
  // The box names the filter's cashier; each order keeps its own, and one without a cashier names none.
  EXPECT_TRUE(shows(text, "Ben"));
  // Once, in the box: the filter's cashier is neither repeated under "Applied filters" nor lent to
  // the order that has none, which shows "Unknown".
  EXPECT_EQ(occurrences(text, "Ana"), 1u);
  const std::string bare = pdfText(buildReportPdf(document, {}));
  // The document has no figures, so its PDF has no summary part either.
  for (const char* absent : {"FILTERED CASHIER", "Applied filters", "Summary"}) EXPECT_FALSE(shows(bare, absent)) << absent;
  EXPECT_TRUE(shows(bare, "Ben"));
}

TEST_F(ReportExportTest, FileNamesComeFromTheTitleAndTheLocalTime) {
  // A fixed time makes the whole name predictable. `std::tm` counts years from 1900 and months
  // from 0, so 2 is March and prints as 03.
  std::tm at{};
  at.tm_year = 2025 - 1900;
  at.tm_mon = 2;
  at.tm_mday = 5;
  at.tm_hour = 14;
  at.tm_min = 7;
  at.tm_sec = 5;
  struct Case {
    const char* title;
    ReportExportFormat format;
    const char* name;
  };
  // Letters are made lower case, and each run of other characters becomes one underscore, with
  // none kept at the ends. A title without letters leaves nothing before the underscore that leads
  // to the date.
  const Case cases[] = {
      {"Sales \u2013 Daily Summary!", ReportExportFormat::pdf, "sales_daily_summary_20250305_140705.pdf"},
      {"Sales \u2013 Daily Summary!", ReportExportFormat::excel, "sales_daily_summary_20250305_140705.xlsx"},
      {"!!! \u2013 ???", ReportExportFormat::pdf, "_20250305_140705.pdf"},
      {"Stock/by warehouse", ReportExportFormat::excel, "stock_by_warehouse_20250305_140705.xlsx"},
  };
  for (const Case& c : cases) EXPECT_EQ(reportFileName(c.title, at, c.format), c.name) << c.title;
}

TEST_F(ReportExportTest, SavingHandsTheBuiltFileToTheSaveDialog) {
  struct Call {
    std::string method;
    nlohmann::json arguments;
  };
  std::vector<Call> calls;
  // The handler reads this by reference when it is called, so changing it later changes what the
  // dialog answers.
  nlohmann::json answer = "/home/ana/report";
  engine::ChannelRegistry::instance().registerHandler(
      "tavrin/file_selector", [&](const std::string& method, const nlohmann::json& arguments) -> async::Task<nlohmann::json> {
        calls.push_back({method, arguments});
        co_return answer;
      });
  // The loop runs each export to its end, the handler's coroutine included, and returns the
  // result.
  async::ManualLoop loop;
  auto document = std::make_shared<const ReportDocument>(plainDocument(3));

  // The path chosen in the dialog is passed back as the export's result.
  EXPECT_EQ(loop.await(saveReportDocument(document, ReportExportFormat::pdf, {})), "/home/ana/report");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "saveFile");
  EXPECT_EQ(calls[0].arguments["title"], "Save PDF report");
  // The name uses the current time here, so only its shape is checked: eight digits of date and
  // six of time.
  EXPECT_TRUE(std::regex_match(calls[0].arguments["suggestedName"].get<std::string>(), std::regex(R"(daily_summary_\d{8}_\d{6}\.pdf)")));
  // The bytes travel as encoded text in the message, so they are decoded before being read as a
  // PDF. Finding the third row shows that the file was built from this document.
  EXPECT_NE(pdfText(decodeNativeBytes(calls[0].arguments["bytes"].get<std::string>())).find("row3."), std::string::npos);

  answer = nullptr;  // cancelled
  EXPECT_EQ(loop.await(saveReportDocument(document, ReportExportFormat::excel, {})), std::nullopt);
  // The dialog was asked even though it was then cancelled. The arguments checked below are from
  // that second call.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].arguments["title"], "Save Excel report");
  EXPECT_TRUE(std::regex_match(calls[1].arguments["suggestedName"].get<std::string>(), std::regex(R"(daily_summary_\d{8}_\d{6}\.xlsx)")));
  const docs::Workbook book = docs::readXlsx(decodeNativeBytes(calls[1].arguments["bytes"].get<std::string>()));
  // Three rows and the heading.
  EXPECT_EQ(book.sheet("Report Data")->rows().size(), 4u);
}

// A file still being built when the user switches business or signs out is never handed to the save dialog
// of the business or session in use by then: the export answers none. Under the same business it is saved.
TEST_F(ReportExportTest, AFileBuiltWhileTheBusinessChangedIsNeverOfferedForSaving) {
  // Each request for a save dialog leaves its title here, so an empty list means no file was
  // offered.
  std::vector<std::string> titles;
  engine::ChannelRegistry::instance().registerHandler(
      "tavrin/file_selector", [&](const std::string&, const nlohmann::json& arguments) -> async::Task<nlohmann::json> {
        titles.push_back(arguments.value("title", ""));
        co_return nlohmann::json("/home/ana/report");
      });
  async::ManualLoop loop;
  // A fake transport stands in for the network, so signing out or changing the business reaches no
  // server.
  ApiService::reset(std::make_shared<net::FakeTransport>());
  auto& api = ApiService::instance();
  auto document = std::make_shared<const ReportDocument>(plainDocument(3));
  auto sales = std::make_shared<const sales_report::SalesReport>();
  using Export = std::function<async::Task<std::optional<std::string>>()>;
  // Each entry starts its export only when called, because every round below needs a new one begun
  // under "acme".
  const struct {
    const char* name;
    Export start;
  } exports[] = {
      {"report PDF", [&] { return saveReportDocument(document, ReportExportFormat::pdf, {}); }},
      {"report workbook", [&] { return saveReportDocument(document, ReportExportFormat::excel, {}); }},
      {"sales PDF", [&] { return sales_report::saveSalesReport(sales, sales_report::ReportExportFormat::pdf); }},
  };
  const struct {
    const char* name;
    std::function<void()> change;
  } changes[] = {
      {"switched", [&] { api.setTenantSchema("shop"); }},
      {"signed out", [&] {
         (void)api.invalidateAuthentication();
         // The session is open again before the export is awaited, so the file meets a later
         // session and not merely a closed one.
         api.reopenSession();
       }},
  };
  for (const auto& change : changes) {
    for (const auto& made : exports) {
      SCOPED_TRACE(std::string(made.name) + ", " + change.name);
      // The round before left another business or a new session, so each one starts by choosing
      // "acme" again.
      api.setTenantSchema("acme");
      async::Task<std::optional<std::string>> saving = made.start();  // acme's file, on its way
      // The change must come after the start and before the wait. Earlier, the export would belong
      // to the new business; later, it would already be finished.
      change.change();
      EXPECT_EQ(loop.await(std::move(saving)), std::nullopt);
    }
  }
  // The message reads the first title only when the check fails, and then there is one.
  EXPECT_TRUE(titles.empty()) << "a save dialog was asked for a file of the business left: " << titles.front();

  // The same kind of export with no change in between is saved, so the refusals above come from
  // the change and not from the setup.
  api.setTenantSchema("acme");
  EXPECT_EQ(loop.await(saveReportDocument(document, ReportExportFormat::pdf, {})), "/home/ana/report");
  EXPECT_EQ(loop.await(sales_report::saveSalesReport(sales, sales_report::ReportExportFormat::pdf)), "/home/ana/report");
  // Two dialogs in the whole test, both from the exports just made.
  EXPECT_EQ(titles, (std::vector<std::string>{"Save PDF report", "Save sales report PDF"}));
  // The service is shared by the whole program and the fixture doesn't reset it, so the fake
  // transport is removed here.
  ApiService::reset();
}

}  // namespace
