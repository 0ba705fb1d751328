/*
 * Turns a finished sales report into a file and takes it through the save dialog. Excel and PDF
 * are laid out from one list of tables, while the CSV writes its own sections; the summary figures
 * come from a list shared by all three, which keeps their order and the "n/a" rule alike. An
 * export runs from the screen's exporter to the building of the bytes, under a business scope
 * captured beforehand, and then to the save helper picked by file extension. The report is shared
 * and const, so the PDF can be built on another thread meanwhile.
 */
#include "screens/reports/sales_report_export.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "core/utils/money.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/native/file_save_helper.hpp"
#include "docs/csv.hpp"
#include "docs/error.hpp"
#include "docs/pdf_document.hpp"
#include "docs/xlsx_writer.hpp"
#include "screens/shared/report_export.hpp"
#include "ui/overlay.hpp"

namespace sales_report {

namespace {

constexpr const char* kNotAvailable = "n/a";

// Rounded half away from zero, as the screens show it; never "-0.00".
std::string amount(double value) { return twoDecimalText(value); }

// A data text as a CSV field: quoted when it must be, and a text that a spreadsheet would take for a formula
// with a leading "'". The report's own figures are written as they stand.
std::string csvField(const std::string& text) { return docs::csvField(text, docs::CsvWriteOptions{.guardFormulaText = true}); }

// One summary line with two captions, since the CSV and the tables word some figures differently
// ("Tax" and "Tax collected"). The flag marks figures that a report rebuilt from orders does not
// work out.
struct Figure {
  const char* csvName;
  const char* tableName;
  Cell value;
  bool profit;  // unknown in a filtered report
};

// The type of a value decides how it prints: counts are whole numbers and the rest are doubles, so
// 12 orders read "12" in the CSV and a revenue of 12 reads "12.00".
std::vector<Figure> figures(const SalesReport& report) {
  const ReportSummary& s = report.summary;
  return {{"Revenue", "Revenue", s.revenue, false},
          {"Orders", "Orders", s.orderCount, false},
          {"Average Order Value", "Average order value", s.averageOrderValue, false},
          {"Items Sold", "Items sold", s.itemsSold, false},
          {"Tax", "Tax collected", s.tax, false},
          {"Discounts", "Discounts", s.discounts, false},
          {"Net Sales", "Net sales", s.netSales, false},
          {"Cost Of Goods Sold", "Cost of goods sold", s.costOfGoodsSold, true},
          {"Gross Profit", "Gross profit", s.grossProfit, true},
          {"Gross Margin %", "Gross margin %", s.grossMarginPercent, true},
          {"Operating Expenses", "Operating expenses", s.operatingExpenses, true},
          {"Net Profit", "Net profit", s.netProfit, true},
          {"Net Margin %", "Net margin %", s.netMarginPercent, true}};
}

// Adds no CSV quoting, which suits the summary's own numbers; a text that comes from data has to
// go through csvField instead.
std::string cellText(const Cell& cell) {
  if (const auto* text = std::get_if<std::string>(&cell)) return *text;
  if (const auto* whole = std::get_if<long long>(&cell)) return std::to_string(*whole);
  return amount(std::get<double>(cell));
}

bool isNumber(const Cell& cell) { return !std::holds_alternative<std::string>(cell); }

std::vector<std::vector<Cell>> breakdownRows(const std::vector<BreakdownItem>& items) {
  std::vector<std::vector<Cell>> rows;
  for (const auto& item : items) rows.push_back({item.label, item.amount, item.count});
  return rows;
}

docs::Text pdfText(std::string value, double size, bool bold = false, std::optional<docs::Color> colour = std::nullopt) {
  return docs::Text{.text = std::move(value), .style = {.size = size, .bold = bold, .color = colour}};
}

constexpr docs::Color kGrey = docs::Color::rgb(0x616161);

}  // namespace

// Built once on the first call and kept for the whole run, so callers may hold on to the
// reference.
const std::vector<ReportExportFormat>& reportExportFormats() {
  static const std::vector<ReportExportFormat> all{ReportExportFormat::csv, ReportExportFormat::excel, ReportExportFormat::pdf};
  return all;
}

std::string formatLabel(ReportExportFormat format) {
  switch (format) {
    case ReportExportFormat::csv:
      return "CSV";
    case ReportExportFormat::excel:
      return "Excel";
    case ReportExportFormat::pdf:
      return "PDF";
  }
  // Reached only by a value outside the enum. The switch has no default label, so a compiler can
  // warn when a format is added without a case.
  return "PDF";
}

std::string formatExtension(ReportExportFormat format) {
  switch (format) {
    case ReportExportFormat::csv:
      return "csv";
    case ReportExportFormat::excel:
      return "xlsx";
    case ReportExportFormat::pdf:
      return "pdf";
  }
  return "pdf";
}

std::string saveDialogTitle(ReportExportFormat format) { return "Save sales report " + formatLabel(format); }

std::string exportFileName(const SalesReport& report, ReportExportFormat format) {
  // The dates are the report's own period, which can come from the answer and so differ from the
  // one asked for.
  return "sales_report_" + dateKey(report.start) + "_" + dateKey(report.end) + "." + formatExtension(format);
}

std::string toCsv(const SalesReport& report) {
  // Sections are set apart by an empty line and start with a heading row. Captions and date keys
  // go in unquoted because they hold no comma, quote or line break.
  std::vector<std::string> lines{"Sales Report", "Start Date," + dateKey(report.start), "End Date," + dateKey(report.end), "",
                                 "Metric,Value"};
  for (const Figure& figure : figures(report)) {
    // Decided figure by figure: in a filtered report the revenue still prints its amount while the
    // gross profit prints "n/a".
    const std::string value = figure.profit && report.isFiltered ? std::string(kNotAvailable) : cellText(figure.value);
    lines.push_back(std::string(figure.csvName) + "," + value);
  }
  lines.insert(lines.end(), {"", "Trend,Revenue,Orders"});
  for (const auto& point : report.trend) lines.push_back(csvField(point.label) + "," + amount(point.amount) + "," + std::to_string(point.orders));
  lines.insert(lines.end(), {"", "Payment Method,Amount,Orders"});
  for (const auto& item : report.paymentMix) lines.push_back(csvField(item.label) + "," + amount(item.amount) + "," + std::to_string(item.count));
  lines.insert(lines.end(), {"", "Product Band,Product,Quantity,Revenue"});
  // The band title is repeated for each product, so a row still tells its band after sorting in a
  // spreadsheet. Quantities can be fractions and print with two decimals, 3 as "3.00".
  for (const auto& band : report.productPerformanceBands()) {
    for (const auto& product : band.products) {
      lines.push_back(band.title + "," + csvField(product.name) + "," + amount(product.quantity) + "," + amount(product.revenue));
    }
  }
  lines.insert(lines.end(), {"", "Cashier,Revenue,Orders"});
  // Cashiers and customers are ranked from the orders on the spot, without voided, cancelled and
  // refunded ones; the order list at the end of the file keeps those.
  for (const auto& item : rankOrdersByCashier(report.orders)) {
    lines.push_back(csvField(item.label) + "," + amount(item.amount) + "," + std::to_string(item.count));
  }
  lines.insert(lines.end(), {"", "Customer,Revenue,Orders"});
  for (const auto& item : rankOrdersByCustomer(report.orders)) {
    lines.push_back(csvField(item.label) + "," + amount(item.amount) + "," + std::to_string(item.count));
  }
  lines.insert(lines.end(), {"", "Status,Orders"});
  // The status mix carries its count in the amount, so it is printed without decimals: "4" and not
  // "4.00".
  for (const auto& item : report.statusMix) lines.push_back(csvField(item.label) + "," + fmt::format("{:.0f}", item.amount));
  lines.insert(lines.end(), {"", "Order,Date,Customer,Payment,Status,Total"});
  for (const auto& order : report.orders) {
    lines.push_back(csvField(order->number) + "," + dateKey(order->date) + "," + csvField(order->customer) + "," +
                    csvField(order->paymentMethodLabel()) + "," + csvField(order->status) + "," + amount(order->total));
  }
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The line feed goes between lines, so the text does not end in one.
    if (i > 0) text.push_back('\n');
    text += lines[i];
  }
  return text;
}

// Cells keep their types here instead of being printed, so the workbook gets real numbers and the
// PDF can tell number columns from text. The order of the tables is also the order of the sheets
// and of the PDF sections.
std::vector<ReportTable> reportTables(const SalesReport& report) {
  std::vector<ReportTable> tables;
  ReportTable summary{"Summary", "Summary", {"Metric", "Value"}, {}};
  for (const Figure& figure : figures(report)) {
    summary.rows.push_back({std::string(figure.tableName), figure.profit && report.isFiltered ? Cell(std::string(kNotAvailable)) : figure.value});
  }
  tables.push_back(std::move(summary));
  ReportTable trend{"Revenue Trend", "Trend", {"Period", "Revenue", "Orders"}, {}};
  for (const auto& point : report.trend) trend.rows.push_back({point.label, point.amount, point.orders});
  tables.push_back(std::move(trend));
  tables.push_back({"Payment Mix", "Payments", {"Payment method", "Revenue", "Orders"}, breakdownRows(report.paymentMix)});
  ReportTable products{"Product Performance", "Products", {"Band", "Product", "Quantity", "Revenue"}, {}};
  for (const auto& band : report.productPerformanceBands()) {
    for (const auto& product : band.products) products.rows.push_back({band.title, product.name, product.quantity, product.revenue});
  }
  tables.push_back(std::move(products));
  tables.push_back({"Cashier Performance", "Cashiers", {"Cashier", "Revenue", "Orders"}, breakdownRows(rankOrdersByCashier(report.orders))});
  tables.push_back({"Customer Spend", "Customers", {"Customer", "Revenue", "Orders"}, breakdownRows(rankOrdersByCustomer(report.orders))});
  ReportTable statuses{"Order Status", "Statuses", {"Status", "Orders"}, {}};
  // The mix holds the count as a double; rounding it back makes an integer cell.
  for (const auto& item : report.statusMix) statuses.rows.push_back({item.label, static_cast<long long>(std::llround(item.amount))});
  tables.push_back(std::move(statuses));
  ReportTable orders{"Orders", "Orders",
                     {"Order", "Date", "Customer", "Cashier", "Payment", "Status", "Subtotal", "Tax", "Discount", "Total", "Items"}, {}};
  for (const auto& order : report.orders) {
    // Cells are matched to headers by position, so a new column needs its header and its cell at
    // the same place in both lists.
    orders.rows.push_back({order->number, dateKey(order->date), order->customer, order->cashier, order->paymentMethodLabel(),
                           titleize(order->status), order->subtotal, order->tax, order->discount, order->total, order->itemCount});
  }
  tables.push_back(std::move(orders));
  return tables;
}

std::vector<ReportColumn> salesExportColumns(const ReportTable& table) {
  std::vector<ReportColumn> columns;
  for (std::size_t i = 0; i < table.headers.size(); ++i) {
    // One number is enough: in a filtered report the Value column mixes amounts with "n/a" and is
    // still a number column. A table without rows gets text columns throughout.
    const bool number = std::any_of(table.rows.begin(), table.rows.end(), [i](const auto& row) { return i < row.size() && isNumber(row[i]); });
    columns.push_back({std::to_string(i), table.headers[i], number ? "number" : "text"});
  }
  return columns;
}

std::string safeSheetName(std::string_view name) {
  std::string cleaned(name);
  // Replacing comes before trimming, so a forbidden character at either end goes away with the
  // blanks: "/Q1/Q2/" becomes "Q1 Q2". A name with nothing else in it ends up as "Report".
  for (char& c : cleaned) {
    if (std::string_view("[]:*?/\\").find(c) != std::string_view::npos) c = ' ';
  }
  const auto first = cleaned.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "Report";
  cleaned = cleaned.substr(first, cleaned.find_last_not_of(" \t\r\n") - first + 1);
  return cleaned.size() > 31 ? cleaned.substr(0, 31) : cleaned;
}

std::string buildSalesReportExcel(const SalesReport& report) {
  try {
    docs::XlsxWriter book({.guardFormulaText = true});
    for (const ReportTable& table : reportTables(report)) {
      docs::XlsxSheet& sheet = book.addSheet(safeSheetName(table.sheetName));
      std::vector<double> widths;
      // Widths are listed in header order; text columns get the wider one.
      for (const ReportColumn& column : salesExportColumns(table)) widths.push_back(column.type == "number" ? 19 : 32);
      std::vector<docs::XlsxCell> header(table.headers.begin(), table.headers.end());
      reports::styleReportExcelSheet(sheet, widths, std::move(header));
      for (const auto& row : table.rows) {
        std::vector<docs::XlsxCell> cells;
        for (const Cell& cell : row) {
          if (const auto* whole = std::get_if<long long>(&cell)) {
            // The cast names the type because int64_t is long on some platforms, a type distinct
            // from long long. The count stays an integer and does not pass through double.
            cells.emplace_back(static_cast<int64_t>(*whole));
          } else if (const auto* number = std::get_if<double>(&cell)) {
            cells.emplace_back(*number);
          } else {
            cells.emplace_back(std::get<std::string>(cell));
          }
        }
        sheet.appendRow(cells);
      }
    }
    // Every sheet is named, so the writer adds no default "Sheet1".
    std::string bytes = book.finish();
    // Thrown inside the try, so an empty result is reworded by the handler below just like a
    // failure of the writer. Exceptions of other types pass through unchanged.
    if (bytes.empty()) throw docs::DocumentError("the workbook is empty");
    return bytes;
  } catch (const docs::DocumentError& error) {
    throw std::runtime_error(fmt::format("Could not encode Excel workbook. {}", failureText(error)));
  }
}

std::string buildSalesReportPdfNow(const SalesReport& report) {
  docs::PdfDocument pdf({.format = docs::PageFormat::a4(docs::Orientation::landscape, docs::EdgeInsets::all(24)),
                         .title = "Sales Report",
                         .style = {.font = "Helvetica", .size = 10, .color = docs::colors::black}});
  pdf.add(pdfText("Sales Report", 22, true));
  pdf.add(docs::Spacer{.height = 4});
  pdf.add(pdfText(formatDate(report.start) + " to " + formatDate(report.end), 10, false, kGrey));
  pdf.add(docs::Spacer{.height = 14});
  for (const ReportTable& table : reportTables(report)) {
    pdf.add(pdfText(table.title, 13, true));
    pdf.add(docs::Spacer{.height = 6});
    // An empty section keeps its heading and says that it has no records, so a reader can tell it
    // from one that was left out.
    if (table.rows.empty()) {
      pdf.add(pdfText("No records for this section.", 9, false, kGrey));
    } else {
      // The PDF tables look cells up by column key, so each cell is stored under its position,
      // "0", "1" and so on. These are the keys salesExportColumns hands out, and the two must stay
      // in step.
      std::vector<nlohmann::ordered_json> records;
      for (const auto& row : table.rows) {
        nlohmann::ordered_json record = nlohmann::ordered_json::object();
        for (std::size_t i = 0; i < row.size(); ++i) {
          std::visit([&](const auto& value) { record[std::to_string(i)] = value; }, row[i]);
        }
        records.push_back(std::move(record));
      }
      const std::vector<ReportColumn> columns = salesExportColumns(table);
      for (docs::Block& block : reports::buildReportPdfTables(columns, records)) pdf.add(std::move(block));
    }
    pdf.add(docs::Spacer{.height = 14});
  }
  return pdf.build();
}

async::Task<std::string> buildSalesReportPdf(std::shared_ptr<const SalesReport> report) {
  const std::shared_ptr<async::Worker> worker = reports::reportExportWorker();
  // Capturing by reference works because `report` is a parameter of this coroutine and stays in
  // its frame until the build has been awaited.
  auto build = [&report] { return buildSalesReportPdfNow(*report); };
  co_return co_await worker->run(build);
}

async::Task<std::optional<std::string>> saveReportBytes(std::string bytes, std::string fileName) {
  // The extension is copied out before the name is moved on, and lower-cased, so "March.PDF" is
  // saved as a PDF. A name without a dot, or with another extension, goes to the plain byte save
  // at the end.
  const auto dot = fileName.rfind('.');
  std::string extension = dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == "csv") co_return co_await FileSaveHelper::saveCsv(std::move(bytes), std::move(fileName), saveDialogTitle(ReportExportFormat::csv));
  if (extension == "xlsx") {
    co_return co_await FileSaveHelper::saveExcel(std::move(bytes), std::move(fileName), saveDialogTitle(ReportExportFormat::excel));
  }
  if (extension == "pdf") co_return co_await FileSaveHelper::savePdf(std::move(bytes), std::move(fileName), saveDialogTitle(ReportExportFormat::pdf));
  co_return co_await FileSaveHelper::saveBytes(std::move(bytes), std::move(fileName));
}

namespace {

// CSV and Excel are built right here, without a change of thread; the PDF goes to the export
// worker.
async::Task<std::string> salesReportBytes(std::shared_ptr<const SalesReport> report, ReportExportFormat format) {
  if (format == ReportExportFormat::csv) co_return toCsv(*report);
  if (format == ReportExportFormat::excel) co_return buildSalesReportExcel(*report);
  co_return co_await buildSalesReportPdf(std::move(report));
}

}  // namespace

async::Task<std::optional<std::string>> saveSalesReport(std::shared_ptr<const SalesReport> report, ReportExportFormat format) {
  // Captured before the build begins, so that a change of business or session during it is noticed
  // and no dialog opens for the old one.
  const BusinessScope scope = BusinessScope::capture();
  // The report is copied into the build and not moved, because its period is needed for the file
  // name afterwards.
  async::Task<std::string> building = salesReportBytes(report, format);
  std::optional<std::string> bytes = co_await reports::builtUnderScope(scope, std::move(building));
  if (!bytes) co_return std::nullopt;
  co_return co_await saveReportBytes(std::move(*bytes), exportFileName(*report, format));
}

async::Task<void> SalesReportExport::run(ui::BuildContext& context, async::LifetimeToken alive,
                                         std::shared_ptr<const SalesReport> report, ReportExportFormat format) {
  // The flag is set before the first suspension, so a second call while a build or a dialog is
  // under way finds it and returns without a message.
  if (exporting_) co_return;
  exporting_ = true;
  if (onChange) onChange();
  std::optional<std::string> saved;
  std::string failure;
  bool failed = false;
  try {
    saved = co_await saveSalesReport(std::move(report), format);
  } catch (const std::exception& error) {
    failed = true;
    failure = failureText(error);
  }
  // The screen may have closed during the wait, and `context` and this object with it. Nothing of
  // either is touched in that case, the flag and the callback included.
  if (!alive) co_return;
  // A cancelled dialog is neither a failure nor a saved file, so it shows no message.
  if (failed) {
    ui::showSnackBar(context, ui::SnackBar{.message = "Could not export report: " + failure, .kind = ui::SnackBarKind::error,
                                           .background = ui::Color::rgb(0xEF4444)});
  } else if (saved) {
    ui::showSnackBar(context, ui::SnackBar{.message = formatLabel(format) + " report saved. Open it from the folder you selected."});
  }
  // Cleared before the callback, so that the redraw it asks for already sees the export as
  // finished.
  exporting_ = false;
  if (onChange) onChange();
}

}  // namespace sales_report
