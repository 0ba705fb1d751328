#pragma once
// The sales report saved as a file: a CSV text, an XLSX workbook of eight sheets or an A4 landscape PDF of
// the same eight tables, named after the report's period and handed to the save dialog. A report narrowed
// by a filter has no profit figures: the files say "n/a" for them rather than a false 0.
//
//   SalesReportExport exporter;   // one per screen: one export at a time
//   co_await exporter.run(context(), lifetime(), shownReport, sales_report::ReportExportFormat::pdf);

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "data/models/reports/report_records.hpp"
#include "screens/reports/sales_report_model.hpp"
#include "ui/view.hpp"

namespace sales_report {

enum class ReportExportFormat { csv, excel, pdf };
const std::vector<ReportExportFormat>& reportExportFormats();
// "CSV", "Excel", "PDF"; "csv", "xlsx", "pdf"; "Save sales report CSV", ...
std::string formatLabel(ReportExportFormat format);
std::string formatExtension(ReportExportFormat format);
std::string saveDialogTitle(ReportExportFormat format);

// "sales_report_2024-03-01_2024-03-07.csv".
std::string exportFileName(const SalesReport& report, ReportExportFormat format);

// The CSV: line-fed lines, amounts with two decimals, data texts quoted as needed (and a text that would
// read as a formula behind a "'").
std::string toCsv(const SalesReport& report);

using Cell = std::variant<std::string, long long, double>;
struct ReportTable {
  std::string title;
  std::string sheetName;
  std::vector<std::string> headers;
  std::vector<std::vector<Cell>> rows;
};
// Summary, Revenue Trend, Payment Mix, Product Performance, Cashier Performance, Customer Spend, Order
// Status and Orders, in that order.
std::vector<ReportTable> reportTables(const SalesReport& report);
// A column per header, keyed by its position; "number" when some row holds a number there.
std::vector<ReportColumn> salesExportColumns(const ReportTable& table);
// Sheet names without [ ] : * ? / \, trimmed, "Report" for none, at most 31 characters.
std::string safeSheetName(std::string_view name);

// Fails with "Could not encode Excel workbook" when the workbook cannot be written.
std::string buildSalesReportExcel(const SalesReport& report);
std::string buildSalesReportPdfNow(const SalesReport& report);
// Built on the report export thread.
async::Task<std::string> buildSalesReportPdf(std::shared_ptr<const SalesReport> report);

// The saved location, none when the user cancels the dialog.
async::Task<std::optional<std::string>> saveReportBytes(std::string bytes, std::string fileName);
// The report's file in `format`, built and handed to the save dialog under the report's name; none when the
// user cancels, or when the business or the session changed while the file was built (nothing is asked).
async::Task<std::optional<std::string>> saveSalesReport(std::shared_ptr<const SalesReport> report, ReportExportFormat format);

// The screen's export: one at a time; the outcome in a snack bar on `context` while `alive` holds.
class SalesReportExport {
 public:
  bool exporting() const { return exporting_; }
  // Called when `exporting()` changes, to redraw the export control.
  std::function<void()> onChange;

  async::Task<void> run(ui::BuildContext& context, async::LifetimeToken alive, std::shared_ptr<const SalesReport> report,
                        ReportExportFormat format);

 private:
  bool exporting_ = false;
};

}  // namespace sales_report
