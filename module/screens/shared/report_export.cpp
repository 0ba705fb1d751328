/*
 * Turns a ReportDocument into the bytes of an Excel workbook or a PDF and hands them to
 * FileSaveHelper. saveReportDocument is the outer path: it has reportFileBytes build the bytes on
 * the shared export worker, then names the file and saves it. Both builders choose their layout by
 * the same tests, order details first, then purchase documents, then a plain table. The workbook
 * takes every row and keeps numbers as numeric cells, while the PDF prints formatted text and
 * stops near kReportPdfRowLimit. The document is only read, so the worker can share it with its
 * other holders.
 */
#include "screens/shared/report_export.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "core/utils/json_member.hpp"
#include "async/worker.hpp"
#include "core/utils/text.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/native/file_save_helper.hpp"
#include "docs/error.hpp"

namespace reports {

// One worker for every export: exports come one at a time, from the user's hand.
std::shared_ptr<async::Worker> reportExportWorker() {
  // Made on the first call and kept from then on; C++ makes the initialisation of a local static
  // happen once even when threads race for it. Every caller gets a pointer to the same worker.
  static const auto worker = std::make_shared<async::Worker>("report export");
  return worker;
}

namespace {


std::shared_ptr<async::Worker> exportWorker() { return reportExportWorker(); }

// A whole number written in a text ("12", "-3"), as an integer.
std::optional<int64_t> integerText(std::string_view text) {
  text = trimView(text);
  // std::from_chars takes a leading minus but no plus, so a plus is removed by hand. "+12" gives
  // 12.
  const bool plus = text.starts_with('+');
  if (plus) text.remove_prefix(1);
  // After a removed plus no second sign may follow; otherwise "+-3" would be read as -3.
  if (text.empty() || (plus && (text.front() == '+' || text.front() == '-'))) return std::nullopt;
  int64_t number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  // The whole text has to be used up: "12.5" stops at the point and gives none, as does a number
  // too large for int64_t. The caller can then try the text as a decimal number.
  if (error != std::errc() || stop != end) return std::nullopt;
  return number;
}

// ---- Spreadsheet styles

constexpr const char* kWhite = "FFFFFFFF";

// Changes the look of a finished cell and leaves its value alone, so a number or text can be
// marked after it was converted.
docs::XlsxCell cashierMarkCell(docs::XlsxCell cell) {
  cell.bold = true;
  cell.fontColor = "FF155B3B";
  cell.fill = "FFDDF4E5";
  return cell;
}

// The fill set here is also what makes styleReportExcelSheet pass over this cell, as it restyles
// header cells without a fill. The marking must therefore come before that call.
docs::XlsxCell cashierHeaderCell(docs::XlsxCell cell) {
  cell.bold = true;
  cell.fontColor = kWhite;
  cell.fill = "FF16804A";
  return cell;
}

void appendCells(docs::XlsxSheet& sheet, const std::vector<docs::XlsxCell>& cells) {
  sheet.appendRow(std::span<const docs::XlsxCell>(cells));
}

// ---- Spreadsheet sheets

struct OrderColumn {
  const char* header;
  // The member read from each row or item line with jsonMember.
  const char* key;
  // The kind given to _excelExportValue: "number" and "money" keep a value numeric, while "text"
  // and "date" go through _formatValue and end up as text.
  const char* kind;
  double width;
};

constexpr OrderColumn kOrderColumns[] = {
    {"Order ID", "order_id", "number", 14},          {"Order number", "order_number", "text", 20},
    {"Date / time", "created_at", "date", 22},       {"Status", "status", "text", 16},
    {"Order type", "order_type", "text", 16},        {"POS session", "session", "text", 20},
    {"Session status", "session_status", "text", 16}, {"Session cashier", "session_cashier", "text", 28},
    {"Register", "register", "text", 22},            {"Cashier", "cashier", "text", 28},
    {"Customer", "customer", "text", 24},            {"Payment method", "payment_method", "text", 18},
    {"Item count", "item_count", "number", 12},      {"Item quantity", "item_quantity", "number", 14},
    {"Subtotal", "order_subtotal", "money", 16},     {"Order discount", "order_discount", "money", 16},
    {"Order tax", "order_tax", "money", 16},         {"Order total", "order_total", "money", 16},
    {"Paid amount", "paid_amount", "money", 16},     {"Voided", "is_void", "text", 12},
    {"Refunded", "is_refunded", "text", 12},
};
// The place of "Cashier" in kOrderColumns, counted from 0. It indexes both the header and each
// row's cells, so a column added or removed before it must change this number too; "Session
// cashier" at 7 is a different column.
constexpr std::size_t kCashierColumn = 9;

// The item line columns after "Order ID", "Order number" and "Line #".
constexpr OrderColumn kItemColumns[] = {
    {"Type", "line_type", "text", 14},     {"Item", "name", "text", 34},          {"SKU", "sku", "text", 18},
    {"Quantity", "quantity", "number", 14}, {"Unit", "unit", "text", 14},          {"Unit price", "unit_price", "money", 16},
    {"Discount", "discount", "money", 16}, {"Tax", "tax", "money", 16},           {"Line total", "line_total", "money", 16},
};

// The sheet for reports that are neither order details nor purchase documents: one column per
// report column, one line per row. Widths and header are filled in the same loop so that they
// match index for index, which styleReportExcelSheet relies on.
void writeReportData(docs::XlsxWriter& book, const ReportDocument& document) {
  docs::XlsxSheet& sheet = book.addSheet("Report Data");
  std::vector<double> widths;
  std::vector<docs::XlsxCell> header;
  for (const ReportColumn& column : document.columns) {
    header.emplace_back(_reportColumnLabel(column));
    widths.push_back(_isNumericReportColumn(column) ? 19 : 32);
  }
  styleReportExcelSheet(sheet, widths, std::move(header));
  std::vector<docs::XlsxCell> cells;
  for (const ordered_json& row : document.rows) {
    // The vector is reused for each row, so it has to be emptied first or every line would repeat
    // the cells of those before it.
    cells.clear();
    for (const ReportColumn& column : document.columns)
      cells.push_back(_excelCellValue(_excelExportValue(jsonMember(row, column.key), column.type)));
    appendCells(sheet, cells);
  }
}

// Writes label and value pairs in two columns. `cashier` and `others` come from the same filter
// labels, split by the caller, so the cashier gets a marked row of its own at the top and the
// other filters are listed at the end.
void writeSummary(docs::XlsxWriter& book, const ReportDocument& document, const std::optional<std::string>& cashier,
                  const ReportFilterLabels& others) {
  docs::XlsxSheet& sheet = book.addSheet("Summary");
  sheet.setColumnWidth(0, 32);
  sheet.setColumnWidth(1, 48);
  const auto pair = [&sheet](std::string label, std::string value) {
    sheet.appendRow({docs::XlsxCell(std::move(label)), docs::XlsxCell(std::move(value))});
  };
  pair("Report", document.title);
  pair("Period", document.period.startDate + " to " + document.period.endDate);
  // A document without a generation time gets no "Generated" row at all, not an empty one.
  if (!document.generatedAt.empty()) pair("Generated", _formatGeneratedAt(document.generatedAt));
  if (cashier) sheet.appendRow({cashierMarkCell("FILTERED CASHIER"), cashierMarkCell(*cashier)});
  sheet.appendEmptyRow();
  pair("Summary", "Value");
  for (const ReportSummaryItem& item : document.summary) {
    // The `pair` helper makes text cells, so summary figures skip it: a "money" value arrives as a
    // number the spreadsheet can add up.
    sheet.appendRow({docs::XlsxCell(item.label), _excelCellValue(_excelExportValue(item.value, item.type))});
  }
  if (!others.empty()) {
    sheet.appendEmptyRow();
    pair("Applied filters", "Selection");
    for (const auto& [label, selection] : others) pair(label, selection);
  }
}

}  // namespace

std::string reportExportFormatName(ReportExportFormat format) { return format == ReportExportFormat::pdf ? "PDF" : "Excel"; }

std::string reportExportExtension(ReportExportFormat format) { return format == ReportExportFormat::pdf ? "pdf" : "xlsx"; }

// Builds a name from the title and a local time. Each run of other characters becomes one
// underscore, and one at either end is dropped: "Sales & Tax (All)" gives "sales_tax_all",
// followed by date, time and extension.
std::string reportFileName(std::string_view title, const std::tm& localTime, ReportExportFormat format) {
  std::string base;
  bool gap = false;
  for (const char c : title) {
    // The cast is needed because std::tolower is undefined for negative values, which plain char
    // can have for bytes outside ASCII. The range test below then treats such bytes as gaps unless
    // they come out as a to z or 0 to 9.
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) {
      base += lower;
      gap = false;
    } else if (!gap) {
      base += '_';
      gap = true;
    }
  }
  // One character at each end is enough, since `gap` never lets two underscores stand together. A
  // title without a letter or digit leaves the base empty, and the name then begins with the
  // underscore before the date.
  if (base.starts_with('_')) base.erase(0, 1);
  if (base.ends_with('_')) base.pop_back();
  // std::tm counts years from 1900 and months from 0, hence the additions: a tm_mon of 2 is
  // written 03. The zero padding makes names of the same title sort by time.
  return fmt::format("{}_{:04}{:02}{:02}_{:02}{:02}{:02}.{}", base, localTime.tm_year + 1900, localTime.tm_mon + 1,
                     localTime.tm_mday, localTime.tm_hour, localTime.tm_min, localTime.tm_sec,
                     reportExportExtension(format));
}

// ---- Spreadsheet

docs::XlsxCell _excelCellValue(const ordered_json& value) {
  if (value.is_null()) return docs::XlsxCell(std::string());
  // Unsigned values are tested first because is_number_integer is true for them as well, and
  // reading one above INT64_MAX as int64_t would give a wrong number. Such a value is written as a
  // double, which keeps its size but may lose its last digits.
  if (value.is_number_unsigned()) {
    const auto number = value.get<uint64_t>();
    if (number <= static_cast<uint64_t>(INT64_MAX)) return docs::XlsxCell(static_cast<int64_t>(number));
    return docs::XlsxCell(static_cast<double>(number));
  }
  if (value.is_number_integer()) return docs::XlsxCell(value.get<int64_t>());
  // Integers are also numbers to this test, so it has to follow the integer cases or they would
  // all be written as doubles.
  if (value.is_number()) return docs::XlsxCell(value.get<double>());
  if (value.is_boolean()) return docs::XlsxCell(value.get<bool>());
  if (value.is_string()) return docs::XlsxCell(value.get_ref<const std::string&>());
  // What is left, such as arrays and objects, is written as text.
  return docs::XlsxCell(_ownText(value));
}

ordered_json _excelExportValue(const ordered_json& value, std::string_view kind) {
  // Null becomes an empty string for every kind, so a missing figure shows as a blank cell and not
  // as 0.
  if (value.is_null()) return std::string();
  if (kind == "number" || kind == "money" || kind == "percent") {
    // Numbers need no conversion. Other values that are not strings, such as booleans, also pass
    // unchanged and are left to _excelCellValue.
    if (value.is_number() || !value.is_string()) return value;
    const std::string& text = value.get_ref<const std::string&>();
    // Whole numbers are tried first so that long ones keep every digit: "9007199254740993" read as
    // a double would end in 2. A text like "12.50" fails here and is read as 12.5 on the next
    // line; one that is no number at all stays as it is.
    if (const auto whole = integerText(text)) return *whole;
    if (const auto number = _reportNumber(value)) return *number;
    return value;
  }
  return _formatValue(value, kind);
}

// Cells follow the JSON type alone, with no column kind applied: a string "12" stays text here,
// whereas _excelExportValue with "number" would make it 12.
void _writeExcelRows(docs::XlsxSheet& sheet, const std::vector<std::vector<ordered_json>>& rows) {
  std::vector<docs::XlsxCell> cells;
  for (const auto& row : rows) {
    cells.clear();
    for (const ordered_json& value : row) cells.push_back(_excelCellValue(value));
    appendCells(sheet, cells);
  }
}

docs::XlsxCell reportExcelHeaderCell(docs::XlsxCell cell) {
  cell.bold = true;
  cell.fontColor = kWhite;
  cell.fill = "FF263B53";
  cell.centerVertically = true;
  return cell;
}

// Sets the widths and appends the header as the sheet's next row, so it must be called before any
// data row. `widths` sets how far the loop goes: a header cell beyond its end is still written but
// gets no style.
void styleReportExcelSheet(docs::XlsxSheet& sheet, std::span<const double> widths, std::vector<docs::XlsxCell> header) {
  for (std::size_t i = 0; i < widths.size(); ++i) {
    sheet.setColumnWidth(static_cast<uint32_t>(i), widths[i]);
    // A cell that already has a fill keeps its own look; this is how the filtered cashier's header
    // stays different from the rest.
    if (i < header.size() && header[i].fill.empty()) header[i] = reportExcelHeaderCell(std::move(header[i]));
  }
  appendCells(sheet, header);
}

// Splits a purchase report into two sheets: one line per document with its totals, then one line
// per item. Both begin with the document number, so an item line can be matched to its document.
void _writePurchaseReportExcel(docs::XlsxWriter& book, const ReportDocument& document) {
  const bool receipt = _isReceiptReport(document);
  const std::string numberKey = receipt ? "receipt" : "po_number";
  // The columns that describe the document and not a line. In a receipt report "po_number" is one
  // of these facts, while in an order report it is the document number itself.
  const std::vector<std::string> documentKeys{numberKey, receipt ? "date" : "order_date", receipt ? "po_number" : "expected",
                                              "supplier", "warehouse", "status"};
  const auto isDocumentKey = [&](const std::string& key) {
    return std::find(documentKeys.begin(), documentKeys.end(), key) != documentKeys.end();
  };
  // These point into document.columns, so they hold only while the document is alive and its
  // columns are unchanged.
  std::vector<const ReportColumn*> documentColumns;
  std::vector<const ReportColumn*> lineColumns;
  for (const ReportColumn& column : document.columns) {
    // Columns that are not document facts belong to the lines. The number's own column goes into
    // neither list, because each sheet writes group.number as its first cell and would show it
    // twice.
    if (!isDocumentKey(column.key)) {
      lineColumns.push_back(&column);
    } else if (column.key != numberKey) {
      documentColumns.push_back(&column);
    }
  }
  const std::vector<_PurchaseReportGroup> groups = _purchaseReportGroups(document, document.rows);
  const std::string numberHeader = receipt ? "Receipt number" : "PO number";

  docs::XlsxSheet& documents = book.addSheet(receipt ? "Receipts" : "Purchase Orders");
  std::vector<docs::XlsxCell> header{docs::XlsxCell(numberHeader)};
  std::vector<double> widths{23};
  for (const ReportColumn* column : documentColumns) {
    header.emplace_back(column->label);
    widths.push_back(column->key == "supplier" ? 32 : 20);
  }
  header.emplace_back("Lines");
  header.emplace_back("Lines total with tax");
  // Widths for the two closing columns, "Lines" and "Lines total with tax"; the header and each
  // row must end with the same two.
  widths.insert(widths.end(), {12, 23});
  styleReportExcelSheet(documents, widths, std::move(header));
  std::vector<docs::XlsxCell> cells;
  for (const _PurchaseReportGroup& group : groups) {
    // Replaces the previous document's cells with just this number, so the vector starts each row
    // at one cell.
    cells.assign(1, docs::XlsxCell(group.number));
    for (const ReportColumn* column : documentColumns)
      cells.push_back(_excelCellValue(_excelExportValue(jsonMember(group.header(), column->key), column->type)));
    cells.emplace_back(static_cast<int64_t>(group.rows.size()));
    cells.push_back(_excelCellValue(_excelExportValue(group.sum(), "money")));
    appendCells(documents, cells);
  }

  docs::XlsxSheet& lines = book.addSheet(receipt ? "Receipt Items" : "Order Items");
  // The header was moved into the first sheet; assign gives it a known content again whatever the
  // move left behind.
  header.assign(1, docs::XlsxCell(numberHeader));
  widths.assign(1, 23);
  for (const ReportColumn* column : lineColumns) {
    header.emplace_back(_reportColumnLabel(*column));
    const bool wide = column->key == "item" || column->key == "product" || column->key == "reason";
    widths.push_back(wide ? 36 : 18);
  }
  styleReportExcelSheet(lines, widths, std::move(header));
  for (const _PurchaseReportGroup& group : groups) {
    for (const ordered_json* row : group.rows) {
      cells.assign(1, docs::XlsxCell(group.number));
      for (const ReportColumn* column : lineColumns)
        cells.push_back(_excelCellValue(_excelExportValue(jsonMember(*row, column->key), column->type)));
      appendCells(lines, cells);
    }
  }
}

// Writes one line per order, then a second sheet with one line per item. Each item line repeats
// the order's id and number, so the two sheets can be joined or filtered on them.
void _writeOrderReportExcel(docs::XlsxWriter& book, const ReportDocument& document,
                            const std::optional<std::string>& cashierSelection) {
  docs::XlsxSheet& orders = book.addSheet("Orders");
  std::vector<docs::XlsxCell> header;
  std::vector<double> widths;
  for (const OrderColumn& column : kOrderColumns) {
    header.emplace_back(column.header);
    widths.push_back(column.width);
  }
  // The filtered cashier's column stands out; each cell keeps the order's own cashier.
  if (cashierSelection) header[kCashierColumn] = cashierHeaderCell(std::move(header[kCashierColumn]));
  styleReportExcelSheet(orders, widths, std::move(header));
  std::vector<docs::XlsxCell> cells;
  for (const ordered_json& row : document.rows) {
    cells.clear();
    for (const OrderColumn& column : kOrderColumns)
      cells.push_back(_excelCellValue(_excelExportValue(jsonMember(row, column.key), column.kind)));
    if (cashierSelection) cells[kCashierColumn] = cashierMarkCell(std::move(cells[kCashierColumn]));
    appendCells(orders, cells);
  }

  docs::XlsxSheet& items = book.addSheet("Order Items");
  header = {docs::XlsxCell("Order ID"), docs::XlsxCell("Order number"), docs::XlsxCell("Line #")};
  widths = {14, 20, 10};
  for (const OrderColumn& column : kItemColumns) {
    header.emplace_back(column.header);
    widths.push_back(column.width);
  }
  styleReportExcelSheet(items, widths, std::move(header));
  for (const ordered_json& row : document.rows) {
    // An order without item lines adds nothing to this sheet, though it still has its row in
    // "Orders".
    const std::vector<ordered_json> lines = _orderItemLines(row);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // "Line #" counts from 1 and starts again with each order: the second item of any order is
      // 2.
      cells = {_excelCellValue(_excelExportValue(jsonMember(row, "order_id"), "number")),
               _excelCellValue(_excelExportValue(jsonMember(row, "order_number"), "text")),
               docs::XlsxCell(static_cast<int64_t>(i + 1))};
      for (const OrderColumn& column : kItemColumns)
        cells.push_back(_excelCellValue(_excelExportValue(jsonMember(lines[i], column.key), column.kind)));
      appendCells(items, cells);
    }
  }
}

std::string _documentToExcel(const ReportDocument& document, const ReportFilterLabels& filterLabels) {
  try {
    // Cells of user data that look like formulas stay literal text.
    docs::XlsxWriter book({.guardFormulaText = true});
    const std::optional<std::string> cashier = _cashierFilterLabel(filterLabels);
    // Written first, so it is the workbook's first sheet whatever kind of report follows.
    writeSummary(book, document, cashier, _otherAppliedFilters(filterLabels));
    if (_isOrderDetailsReport(document)) {
      _writeOrderReportExcel(book, document, cashier);
    } else if (_isPurchaseDocumentReport(document)) {
      _writePurchaseReportExcel(book, document);
    } else {
      writeReportData(book, document);
    }
    if (!document.notes.empty()) {
      docs::XlsxSheet& notes = book.addSheet("Notes");
      notes.appendRow({docs::XlsxCell("Notes")});
      for (const std::string& note : document.notes) notes.appendRow({docs::XlsxCell(note)});
    }
    // Every sheet is named, so the writer adds no default "Sheet1".
    std::string bytes = book.finish();
    // Thrown as a DocumentError so that the handler below gives it the same wording as a failure
    // of the writer itself.
    if (bytes.empty()) throw docs::DocumentError("the workbook is empty");
    return bytes;
  } catch (const docs::DocumentError& error) {
    // Only errors of the document library are reworded; anything else, such as running out of
    // memory, passes through unchanged.
    throw std::runtime_error(fmt::format("Could not encode Excel workbook. {}", failureText(error)));
  }
}

// ---- PDF

namespace {

using docs::Block;
using PdfColor = docs::Color;

constexpr PdfColor kGrey = PdfColor::rgb(0x616161);
constexpr PdfColor kFactGrey = PdfColor::rgb(0x757575);
constexpr PdfColor kCashierText = PdfColor::rgb(0x1B5E20);
constexpr PdfColor kCashierFill = PdfColor::rgb(0xE8F5E9);
constexpr PdfColor kCashierRule = PdfColor::rgb(0x388E3C);
constexpr PdfColor kOrange = PdfColor::rgb(0xEF6C00);
constexpr PdfColor kHeaderFill = PdfColor::rgb(0xEEEEEE);
constexpr PdfColor kSummaryFill = PdfColor::rgb(0xE0E0E0);
constexpr PdfColor kTableLine = PdfColor::rgb(0xE0E0E0);
constexpr PdfColor kOrderRule = PdfColor::rgb(0xBDBDBD);

// The width of one fact box under an order and the gap between two, in the page's points; together
// they decide how many fit on a line.
constexpr double kFactWidth = 130;
constexpr double kFactGap = 12;

docs::Text text(std::string value, double size, bool bold = false, std::optional<PdfColor> colour = std::nullopt,
                docs::HAlign align = docs::HAlign::left) {
  return docs::Text{.text = std::move(value), .style = {.size = size, .bold = bold, .color = colour}, .align = align};
}

docs::Spacer space(double height) { return docs::Spacer{.height = height}; }

// A table of texts framed by grid lines (filters, summary, order items).
docs::Table gridTable(std::vector<docs::TableColumn> columns, std::vector<std::vector<docs::TableCell>> rows, double size,
                      PdfColor headerFill, double lineWidth) {
  return docs::Table{.columns = std::move(columns),
                     .rows = std::move(rows),
                     .style = {.size = size},
                     .headerStyle = {.size = size, .bold = true},
                     .headerFill = headerFill,
                     .cellPadding = docs::EdgeInsets::all(5),
                     .lines = docs::TableLines{.width = lineWidth, .color = kTableLine, .vertical = true}};
}

// A report table: lines between rows only.
docs::Table reportTable(std::vector<docs::TableColumn> columns, std::vector<std::vector<docs::TableCell>> rows) {
  return docs::Table{.columns = std::move(columns),
                     .rows = std::move(rows),
                     .style = {.size = 9},
                     .headerStyle = {.size = 9, .bold = true},
                     .headerFill = kHeaderFill,
                     .cellPadding = docs::EdgeInsets::all(5),
                     .lines = docs::TableLines{.width = 0.4, .color = kTableLine, .vertical = false}};
}

docs::TableColumn reportTableColumn(const ReportColumn& column) {
  const bool numeric = _isNumericReportColumn(column);
  // Text columns get one and a half times the share of numeric ones, and numbers are set to the
  // right so that their digits line up.
  return {_reportColumnLabel(column), docs::ColumnWidth::flex(numeric ? 1 : 1.5),
          numeric ? docs::HAlign::right : docs::HAlign::left};
}

// Boxes of `width` side by side, `gap` apart, wrapping onto further lines 4 points apart.
Block wrapped(std::vector<Block> cells, double width, double gap, double available) {
  // A line of n boxes has n - 1 gaps, so one gap is added to the available width before dividing.
  // For the facts this is (793.89 + 12) / (130 + 12), about 5.7, so five stand on a line. The
  // minimum of 1 keeps the loop below moving when a box is wider than the page.
  const auto perLine = std::max<std::size_t>(1, static_cast<std::size_t>((available + gap) / (width + gap)));
  docs::Column lines{.children = {}, .gap = 4};
  for (std::size_t start = 0; start < cells.size(); start += perLine) {
    docs::Row line{.children = {}, .gap = gap};
    for (std::size_t i = start; i < std::min(cells.size(), start + perLine); ++i) line.children.push_back(cells[i]);
    lines.children.emplace_back(std::move(line));
  }
  return lines;
}

// The content width of an A4 landscape page with margins of 24 points.
constexpr double kContentWidth = 841.89 - 48;

// Each order names its own cashier, as the spreadsheet's rows do; the filter's selection stands in the box
// above the orders.
std::vector<Block> orderBlock(const ordered_json& row) {
  // Lays out one order as a heading with its total, the known facts, the item table and a closing
  // rule. The blocks are returned in reading order and must be added in that order.
  std::vector<Block> blocks;
  blocks.emplace_back(space(6));
  blocks.emplace_back(docs::Row{.children = {docs::Expanded{.flex = 1, .child = text(_orderRowText(row, "order_number", "Order"), 11, true)},
                                             text(_formatValue(jsonMember(row, "order_total"), "money"), 11, true)},
                                .gap = 8});
  blocks.emplace_back(space(5));
  const std::pair<const char*, std::string> facts[] = {
      {"Date / time", _formatOrderDate(jsonMember(row, "created_at"))},
      {"Status", _orderStatusText(row)},
      {"Customer", _orderRowText(row, "customer")},
      {"Cashier", _orderRowText(row, "cashier")},
      {"POS session", _orderRowText(row, "session")},
      {"Register", _orderRowText(row, "register")},
      {"Payment", _orderRowText(row, "payment_method")},
  };
  std::vector<Block> cells;
  for (const auto& [label, value] : facts) {
    // Empty facts are left out before wrapping, so the later ones move up and leave no hole. With
    // all seven present, five stand on the first line and two on the second.
    if (trimView(value).empty()) continue;
    cells.emplace_back(docs::Box{.child = docs::Column{.children = {text(label, 7, false, kFactGrey), text(value, 8)}},
                                 .padding = {0, 2, 0, 2},
                                 .width = kFactWidth});
  }
  if (!cells.empty()) blocks.push_back(wrapped(std::move(cells), kFactWidth, kFactGap, kContentWidth));
  blocks.emplace_back(space(4));

  std::vector<std::vector<docs::TableCell>> rows;
  for (const ordered_json& line : _orderItemLines(row)) {
    std::string name = _orderRowText(line, "name", "Unnamed item");
    std::string quantity;
    // A missing quantity leaves the cell blank, and its unit is left out with it; otherwise the
    // unit follows the number, as in "3 box".
    if (const ordered_json& value = jsonMember(line, "quantity"); !value.is_null()) {
      quantity = _formatValue(value, "number");
      if (std::string unit = _orderRowText(line, "unit"); !unit.empty()) quantity += " " + unit;
    }
    rows.push_back({std::move(name), _orderRowText(line, "sku"), std::move(quantity),
                    _formatValue(jsonMember(line, "unit_price"), "money"), _formatValue(jsonMember(line, "discount"), "money"),
                    _formatValue(jsonMember(line, "tax"), "money"), _formatValue(jsonMember(line, "line_total"), "money")});
  }
  // Keeps the table from being a bare header when the order has no lines. The row needs seven
  // cells, one for each column below.
  if (rows.empty()) rows.push_back({"No item details available", "", "", "", "", "", ""});
  const auto left = docs::HAlign::left;
  const auto right = docs::HAlign::right;
  docs::Table items = gridTable({{"Item", docs::ColumnWidth::flex(3.0), left},
                                 {"SKU", docs::ColumnWidth::flex(1.2), left},
                                 {"Qty / unit", docs::ColumnWidth::flex(1.1), left},
                                 {"Unit price", docs::ColumnWidth::flex(1.35), right},
                                 {"Discount", docs::ColumnWidth::flex(1.2), right},
                                 {"Tax", docs::ColumnWidth::flex(1.1), right},
                                 {"Line total", docs::ColumnWidth::flex(1.4), right}},
                                std::move(rows), 7, kHeaderFill, 0.35);
  // The item tables are set tighter than the other grid tables, with 4 in place of 5 above and
  // below the text.
  items.cellPadding = {5, 4, 5, 4};
  items.repeatHeader = false;
  blocks.emplace_back(std::move(items));
  // The rule sits in the middle of a band 16 points high.
  blocks.emplace_back(docs::Divider{.thickness = 0.5, .color = kOrderRule, .spaceAbove = 6 + 7.75, .spaceBelow = 7.75 + 8});
  return blocks;
}

// Lays out one purchase document: number and total, its facts, then its lines. `receipt` switches
// the member names and the quantity heading, so it must match the report the group was made from.
std::vector<Block> purchaseBlock(const _PurchaseReportGroup& group, bool receipt) {
  std::vector<Block> blocks;
  blocks.emplace_back(space(8));
  blocks.emplace_back(docs::Row{.children = {docs::Expanded{.flex = 1, .child = text(group.number, 12, true)},
                                             text("Lines total with tax  " + _formatValue(group.sum(), "money"), 10, true)},
                                .gap = 8,
                                .align = docs::VAlign::center});
  const auto details = group.details(receipt);
  if (!details.empty()) {
    blocks.emplace_back(space(4));
    std::vector<docs::Span> spans;
    // All facts become spans of a single text, not separate boxes, so they can wrap like words.
    // The first one has no gap before it.
    for (std::size_t i = 0; i < details.size(); ++i) {
      // Facts stand apart by a wide gap and wrap between facts as a line of text does.
      spans.push_back({.text = (i > 0 ? "\u2003\u2003\u2003\u2003" : "") + details[i].first + "  " + details[i].second});
    }
    blocks.emplace_back(docs::Text{.text = {}, .style = {.size = 9, .lineSpacing = 4}, .spans = std::move(spans)});
  }
  blocks.emplace_back(space(6));
  std::vector<std::vector<docs::TableCell>> rows;
  for (const ordered_json* line : group.rows) {
    std::string item = _orderRowText(*line, receipt ? "product" : "item", "Unnamed item");
    // Each note goes on a new line below the item name, within the same cell.
    for (const std::string& note : _purchaseLineNotes(*line, receipt)) item += "\n" + note;
    // The first quantity is the accepted one on a receipt and the ordered one on an order. The
    // unit is added to it alone; the received quantity beside it is a bare number.
    std::string first = _formatValue(jsonMember(*line, receipt ? "accepted" : "quantity"), "number");
    if (std::string unit = _orderRowText(*line, "unit"); !unit.empty()) first += " " + unit;
    rows.push_back({std::move(item), _orderRowText(*line, "code"), std::move(first),
                    _formatValue(jsonMember(*line, "received"), "number"), _formatValue(jsonMember(*line, "unit_cost"), "money"),
                    _formatValue(jsonMember(*line, "tax"), "money"), _formatValue(jsonMember(*line, "with_tax"), "money")});
  }
  const auto right = docs::HAlign::right;
  blocks.emplace_back(reportTable({{"Item", docs::ColumnWidth::flex(2.8)},
                                   {"Code", docs::ColumnWidth::flex(1.0)},
                                   {receipt ? "Accepted qty" : "Ordered qty", docs::ColumnWidth::flex(1.3), right},
                                   {"Received qty", docs::ColumnWidth::flex(0.9), right},
                                   {"Unit cost", docs::ColumnWidth::flex(1.1), right},
                                   {"Tax", docs::ColumnWidth::flex(1.1), right},
                                   {"With tax", docs::ColumnWidth::flex(1.2), right}},
                                  std::move(rows)));
  blocks.emplace_back(space(12));
  return blocks;
}

// The purchase documents the PDF prints: whole documents, in order, while their rows stay within the row
// limit (the first document always, however long), so that every printed total is the document's own.
std::vector<_PurchaseReportGroup> printedGroups(std::vector<_PurchaseReportGroup> groups, std::size_t& printedRows) {
  // `printedRows` is an output and is set afresh here, so the value the caller had in it does not
  // matter.
  printedRows = 0;
  std::size_t kept = 0;
  for (; kept < groups.size(); ++kept) {
    const std::size_t size = groups[kept].rows.size();
    // Stops at the first document that does not fit, even if a later, shorter one would, so the
    // printed ones stay a run from the start. Were the limit 100, documents of 60, 30 and 20 rows
    // would print two, with printedRows at 90. The test of `kept` lets the first one through at
    // any length.
    if (kept > 0 && printedRows + size > kReportPdfRowLimit) break;
    printedRows += size;
  }
  groups.resize(kept);
  return groups;
}

}  // namespace

std::vector<Block> buildReportPdfTables(std::span<const ReportColumn> columns, std::span<const ordered_json> rows) {
  std::vector<Block> blocks;
  // Without columns there is no table to draw, whatever the number of rows.
  if (columns.empty()) return blocks;
  const auto cellsOf = [](const ordered_json& row, std::span<const ReportColumn> shown) {
    std::vector<docs::TableCell> cells;
    cells.reserve(shown.size() + 2);
    for (const ReportColumn& column : shown) cells.emplace_back(_formatValue(jsonMember(row, column.key), column.type));
    return cells;
  };
  // Up to seven columns share one table. Wider reports are split below into tables that have the
  // row number, the first column and at most six others.
  if (columns.size() <= 7) {
    std::vector<docs::TableColumn> header;
    for (const ReportColumn& column : columns) header.push_back(reportTableColumn(column));
    std::vector<std::vector<docs::TableCell>> body;
    body.reserve(rows.size());
    for (const ordered_json& row : rows) body.push_back(cellsOf(row, columns));
    blocks.emplace_back(reportTable(std::move(header), std::move(body)));
    return blocks;
  }
  const ReportColumn& anchor = columns.front();
  // Starts at 1 because the first column is the anchor and is repeated in each table. With 15
  // columns the chunks are 1 to 6, 7 to 12, and 13 to 14.
  for (std::size_t start = 1; start < columns.size(); start += 6) {
    const std::span<const ReportColumn> chunk = columns.subspan(start, std::min<std::size_t>(6, columns.size() - start));
    // Names the chunk by its first and last column; a chunk of a single column shows that label on
    // both sides.
    blocks.emplace_back(text(chunk.front().label + " - " + chunk.back().label, 11, true));
    blocks.emplace_back(space(5));
    std::vector<docs::TableColumn> header{{"#", docs::ColumnWidth::fixed(30)}, reportTableColumn(anchor)};
    for (const ReportColumn& column : chunk) header.push_back(reportTableColumn(column));
    std::vector<std::vector<docs::TableCell>> body;
    body.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // The row number counts from 1 and is the same in every chunk's table, so a reader can
      // follow one row across them even when anchor values repeat.
      std::vector<docs::TableCell> cells{docs::TableCell(std::to_string(i + 1)),
                                         docs::TableCell(_formatValue(jsonMember(rows[i], anchor.key), anchor.type))};
      for (docs::TableCell& cell : cellsOf(rows[i], chunk)) cells.push_back(std::move(cell));
      body.push_back(std::move(cells));
    }
    blocks.emplace_back(reportTable(std::move(header), std::move(body)));
    blocks.emplace_back(space(16));
  }
  return blocks;
}

std::string buildReportPdf(const ReportDocument& document, const ReportFilterLabels& filterLabels) {
  // The margin of 24 on each side and the landscape A4 format are also built into kContentWidth,
  // so a change here must be made there too or the fact boxes will wrap at the wrong width.
  docs::PdfDocument pdf({.format = docs::PageFormat::a4(docs::Orientation::landscape, docs::EdgeInsets::all(24)),
                         .title = document.title,
                         .style = {.font = "Helvetica", .size = 10, .color = docs::colors::black}});
  pdf.setFooter([](const docs::PageInfo& page) -> Block {
    return text(fmt::format("Page {} of {}", page.number, page.count), 8, false, kGrey, docs::HAlign::right);
  });

  docs::Column heading{.children = {text(document.title, 22, true)}};
  if (!document.description.empty()) {
    heading.children.emplace_back(space(4));
    heading.children.emplace_back(text(document.description, 10, false, kGrey));
  }
  pdf.add(docs::Row{.children = {docs::Expanded{.flex = 1, .child = std::move(heading)},
                                 text(document.period.startDate + " to " + document.period.endDate, 10, true)},
                    .gap = 16});
  if (!document.generatedAt.empty()) {
    pdf.add(space(4));
    pdf.add(text("Generated " + _formatGeneratedAt(document.generatedAt), 9, false, kFactGrey));
  }
  const std::optional<std::string> cashier = _cashierFilterLabel(filterLabels);
  if (cashier) {
    pdf.add(space(10));
    pdf.add(docs::Box{.child = docs::Row{.children = {text("FILTERED CASHIER", 8, true, kCashierText),
                                                      docs::Expanded{.flex = 1, .child = text(*cashier, 12, true, kCashierText)}},
                                         .gap = 12,
                                         .align = docs::VAlign::center},
                      .padding = {3 + 10, 8, 10, 8},
                      .fill = kCashierFill,
                      .border = {.left = {3, kCashierRule}}});
  }
  const ReportFilterLabels others = _otherAppliedFilters(filterLabels);
  if (!others.empty()) {
    pdf.add(space(10));
    pdf.add(text("Applied filters", 11, true));
    pdf.add(space(4));
    std::vector<std::vector<docs::TableCell>> rows;
    for (const auto& [label, selection] : others) rows.push_back({label, selection});
    pdf.add(gridTable({{"Filter"}, {"Selection"}}, std::move(rows), 8, kHeaderFill, 0.4));
  }
  pdf.add(space(16));
  if (!document.summary.empty()) {
    pdf.add(text("Summary", 13, true));
    pdf.add(space(6));
    std::vector<std::vector<docs::TableCell>> rows;
    for (const ReportSummaryItem& item : document.summary) rows.push_back({item.label, _formatValue(item.value, item.type)});
    pdf.add(gridTable({{"Metric"}, {"Value"}}, std::move(rows), 8, kSummaryFill, 0.5));
    pdf.add(space(16));
  }

  const bool orders = _isOrderDetailsReport(document);
  pdf.add(text(orders ? "Orders and item details" : "Report data", 13, true));
  const std::size_t total = document.rows.size();
  // Cuts by plain rows for orders and ordinary tables. Purchase reports do not use this span, as a
  // cut in the middle of a document would leave it with a partial total.
  const std::span<const ordered_json> firstRows(document.rows.data(), std::min(total, kReportPdfRowLimit));
  std::vector<Block> body;
  // Holds for the row-based layouts; printedGroups overwrites it with the rows of the documents it
  // kept.
  std::size_t printed = firstRows.size();
  if (orders) {
    for (const ordered_json& row : firstRows) {
      for (Block& block : orderBlock(row)) body.push_back(std::move(block));
    }
  } else if (_isPurchaseDocumentReport(document)) {
    const bool receipt = _isReceiptReport(document);
    // All rows are grouped before the cut, so each printed group is complete. The count may pass
    // kReportPdfRowLimit when the first document alone is longer than that.
    for (const _PurchaseReportGroup& group : printedGroups(_purchaseReportGroups(document, document.rows), printed)) {
      for (Block& block : purchaseBlock(group, receipt)) body.push_back(std::move(block));
    }
  } else {
    body = buildReportPdfTables(document.columns, firstRows);
  }
  // The body is built before this point but added after it, because the notice stands above the
  // rows and needs the final count. When all rows were printed there is no notice.
  if (printed < total) {
    pdf.add(space(4));
    pdf.add(text(fmt::format("PDF includes the first {} of {} rows. Export Excel for the full dataset.", printed, total), 9,
                 false, kOrange));
  }
  pdf.add(space(6));
  for (Block& block : body) pdf.add(std::move(block));

  if (!document.notes.empty()) {
    pdf.add(space(16));
    pdf.add(text("Notes", 13, true));
    pdf.add(space(4));
    for (const std::string& note : document.notes) {
      pdf.add(text("- " + note, 9, false, kGrey));
      pdf.add(space(3));
    }
  }
  return pdf.build();
}

async::Task<std::string> _documentToPdf(std::shared_ptr<const ReportDocument> document, ReportFilterLabels filterLabels) {
  const std::shared_ptr<async::Worker> worker = exportWorker();
  // The lambda refers to the coroutine's own parameters. They live in its frame, which stays in
  // place while the co_await waits for the worker, so the references hold for the whole build.
  auto build = [&document, &filterLabels] { return buildReportPdf(*document, filterLabels); };
  co_return co_await worker->run(build);
}

async::Task<std::string> reportFileBytes(std::shared_ptr<const ReportDocument> document, ReportExportFormat format,
                                         ReportFilterLabels filterLabels) {
  // The document can be moved here because this branch returns; the Excel path below still needs
  // it.
  if (format == ReportExportFormat::pdf) co_return co_await _documentToPdf(std::move(document), std::move(filterLabels));
  const std::shared_ptr<async::Worker> worker = exportWorker();
  // Captures by reference on the same ground as in _documentToPdf: the frame owns both values
  // until the worker is done.
  auto build = [&document, &filterLabels] { return _documentToExcel(*document, filterLabels); };
  co_return co_await worker->run(build);
}

async::Task<std::optional<std::string>> saveReportDocument(std::shared_ptr<const ReportDocument> document,
                                                           ReportExportFormat format, ReportFilterLabels filterLabels) {
  // Captured before the build starts, so that builtUnderScope is given the scope the export was
  // asked in and not one read after the wait.
  const BusinessScope scope = BusinessScope::capture();
  // The document is copied as a shared pointer and not moved, since its title is still needed for
  // the file name.
  async::Task<std::string> building = reportFileBytes(document, format, std::move(filterLabels));
  std::optional<std::string> bytes = co_await builtUnderScope(scope, std::move(building));
  // No bytes means that nothing is saved, and the caller gets none. A build that throws does not
  // come this way; its error goes on to the caller.
  if (!bytes) co_return std::nullopt;
  // Read after the build, so the stamp in the name is the time the bytes were ready, not the time
  // the export was asked for.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // Fills the local struct; plain localtime would return a buffer shared with the rest of the
  // process, which another thread could overwrite.
  localtime_r(&now, &local);
  std::string fileName = reportFileName(document->title, local, format);
  std::string title = "Save " + reportExportFormatName(format) + " report";
  if (format == ReportExportFormat::pdf) co_return co_await FileSaveHelper::savePdf(std::move(*bytes), std::move(fileName), std::move(title));
  co_return co_await FileSaveHelper::saveExcel(std::move(*bytes), std::move(fileName), std::move(title));
}

}  // namespace reports
