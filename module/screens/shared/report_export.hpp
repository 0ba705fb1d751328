#pragma once
// Saving a generated report as a file: the PDF (A4 landscape; at most the first 1000 rows, cut at whole
// purchase documents) or the spreadsheet (every row, numbers kept as numbers), named after the report's
// title and the time, and handed to the save dialog. Both files are built on a worker thread: a report of
// thousands of rows takes seconds to lay out or compress, and the UI thread only waits for the bytes.
//
//   auto saved = co_await reports::saveReportDocument(document, ReportExportFormat::pdf, filterLabels);
//   // the saved file's path, or none when the user cancelled the dialog

#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "async/worker.hpp"
#include "data/services/business_scope.hpp"
#include "docs/pdf_document.hpp"
#include "docs/xlsx_writer.hpp"
#include "screens/shared/report_values.hpp"

enum class ReportExportFormat { excel, pdf };

namespace reports {

// "Excel" or "PDF".
std::string reportExportFormatName(ReportExportFormat format);
// "xlsx" or "pdf".
std::string reportExportExtension(ReportExportFormat format);

// The thread every report export builds its file on.
std::shared_ptr<async::Worker> reportExportWorker();

// The most rows a PDF prints; the spreadsheet holds them all.
inline constexpr std::size_t kReportPdfRowLimit = 1000;

// The suggested file name: the title in lower case with every run of other characters than a-z and 0-9 as
// one "_" (none at either end), "_", the local time as "yyyyMMdd_HHmmss", and the extension.
std::string reportFileName(std::string_view title, const std::tm& localTime, ReportExportFormat format);

// What `building` makes, while the business and session of `scope` (captured before the build began) are
// still in use; none after a switch of business or a sign-out meanwhile, so a file of one business is never
// offered for saving (or printing) under another. Every export that builds its file on a worker goes
// through it between the build and the dialog.
//
//   const BusinessScope scope = BusinessScope::capture();
//   async::Task<std::string> building = worker->run(std::move(build));
//   std::optional<std::string> bytes = co_await reports::builtUnderScope(scope, std::move(building));
//   if (!bytes) co_return;   // the business changed: nothing is asked
template <typename Built>
async::Task<std::optional<Built>> builtUnderScope(BusinessScope scope, async::Task<Built> building) {
  Built built = co_await std::move(building);
  if (!scope.isCurrent()) co_return std::nullopt;
  co_return std::optional<Built>(std::move(built));
}

// The file's bytes, built on the export worker.
async::Task<std::string> reportFileBytes(std::shared_ptr<const ReportDocument> document, ReportExportFormat format,
                                         ReportFilterLabels filterLabels);

// Builds the file and asks where to save it; the saved file's path, or none when the user cancels. A
// failure while building or saving reaches the caller and nothing is saved. Once the business or the session
// changed while the file was built, nothing is asked and none is answered.
async::Task<std::optional<std::string>> saveReportDocument(std::shared_ptr<const ReportDocument> document,
                                                           ReportExportFormat format, ReportFilterLabels filterLabels);

// ---- Spreadsheet

// The cell of a value: null as an empty text, integers as integer cells, other numbers as decimal cells,
// booleans as boolean cells, anything else as its own text.
docs::XlsxCell _excelCellValue(const ordered_json& value);
// The value written for a kind: "number", "money" and "percent" keep numbers and read number texts as
// numbers (plain, never divided by 100); other kinds give `_formatValue`. Null gives the empty text.
ordered_json _excelExportValue(const ordered_json& value, std::string_view kind);
// Appends rows of values through `_excelCellValue`.
void _writeExcelRows(docs::XlsxSheet& sheet, const std::vector<std::vector<ordered_json>>& rows);
// Writes a data sheet's first row, every cell up to `widths.size()` in the header style, and gives the
// column at each position of `widths` its width. Call it before any other row of the sheet.
void styleReportExcelSheet(docs::XlsxSheet& sheet, std::span<const double> widths, std::vector<docs::XlsxCell> header);
// The header style: bold white text, vertically centred, on dark slate blue.
docs::XlsxCell reportExcelHeaderCell(docs::XlsxCell cell);

void _writePurchaseReportExcel(docs::XlsxWriter& book, const ReportDocument& document);
void _writeOrderReportExcel(docs::XlsxWriter& book, const ReportDocument& document,
                            const std::optional<std::string>& cashierSelection);

// The workbook's bytes: "Summary", the data sheets of the report's shape, and "Notes" when there are notes.
// Fails with "Could not encode Excel workbook." and the reason when the writer cannot write it.
std::string _documentToExcel(const ReportDocument& document, const ReportFilterLabels& filterLabels);

// ---- PDF

// The blocks of a plain report table: one table up to seven columns; beyond that, the first column with
// each chunk of six more, numbered "#", each under a caption naming its first and last column.
std::vector<docs::Block> buildReportPdfTables(std::span<const ReportColumn> columns, std::span<const ordered_json> rows);

// The PDF's bytes, built on the calling thread (`_documentToPdf` runs it on the export worker).
std::string buildReportPdf(const ReportDocument& document, const ReportFilterLabels& filterLabels);
async::Task<std::string> _documentToPdf(std::shared_ptr<const ReportDocument> document, ReportFilterLabels filterLabels);

}  // namespace reports
