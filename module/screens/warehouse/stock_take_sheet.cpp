/*
 * Turns a stock take's JSON into sorted count lines, and those lines into either a PDF for paper
 * or an XLSX workbook, behind a small dialog that offers both. The lines are built once, before
 * the dialog opens, and both builders take them ready-made, so paper and workbook list the items
 * in the same order. The builders touch no screen state, which lets the dialog run them on a
 * worker with copies of its data. Both export buttons go through one runner that refuses a second
 * start, closes the dialog on success and shows an error on failure.
 */
#include "screens/warehouse/stock_take_sheet.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <memory>

#include "async/worker.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/native/file_save_helper.hpp"
#include "data/services/native/printing.hpp"
#include "docs/pdf_document.hpp"
#include "docs/xlsx_writer.hpp"
#include "providers/stock_takes_provider.hpp"
#include "screens/shared/report_export.hpp"
#include "ui/controls.hpp"
#include "ui/layout.hpp"
#include "ui/overlay.hpp"
#include "ui/popup_hold.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"

namespace {

using json = nlohmann::json;

// A value as trimmed text: none or null give "".
std::string sheetText(const json& map, const char* key) {
  // A value that is no string is written as its JSON text, so an id sent as the number 42 and one
  // sent as the string "42" both come out as 42.
  const json& value = stockTakeField(map, key);
  if (value.is_null()) return {};
  return trimText(value.is_string() ? value.get<std::string>() : value.dump());
}

std::string takeNumber(const json& take) { return sheetText(take, "take_number"); }

// Whole values go through an integer, so 12.0 gives "12"; the bound of 1e15 keeps the cast far
// inside the range of long long. Other values get the shortest digits that read back as the same
// double: 2.5 gives "2.5".
std::string shortestNumber(double value) {
  if (value == std::floor(value) && std::fabs(value) < 1e15) return std::to_string(static_cast<long long>(value));
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) return {};
  return std::string(buffer, end);
}

// Fixed English names, so the printed date does not change with the device's language. A month
// outside 1 to 12 gives "" instead of reading past the table.
std::string monthName(int month) {
  static const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return month >= 1 && month <= 12 ? names[month - 1] : "";
}

// "5 Mar 2026, 14:07" in local time.
std::string printedText(Timestamp at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(at));
  std::tm local{};
  localtime_r(&seconds, &local);
  // Holds "14:07" and its closing zero, six bytes in all; a longer time format would need a larger
  // buffer, since strftime writes nothing useful when the text does not fit.
  char time[8];
  std::strftime(time, sizeof time, "%H:%M", &local);
  // std::tm counts months from 0 and years from 1900, hence the two additions: March is stored as
  // 2 and 2026 as 126.
  return std::to_string(local.tm_mday) + " " + monthName(local.tm_mon + 1) + " " + std::to_string(local.tm_year + 1900) + ", " + time;
}

docs::Block pdfText(std::string text, double size, bool bold = false, docs::HAlign align = docs::HAlign::left) {
  return docs::Text{.text = std::move(text), .style = {.size = size, .bold = bold}, .align = align};
}

}  // namespace

// The whole trimmed text must be a number. "2.50" gives "2.5", while "12 pcs" stops the parser
// before the end and gives "", as do a bare "+" and JSON true.
std::string countingSheetQuantity(const json& value) {
  if (value.is_null()) return {};
  const std::string text = trimText(value.is_string() ? value.get<std::string>() : value.dump());
  double number = 0;
  const char* begin = text.data();
  // from_chars takes a minus sign but no plus, so a leading plus is stepped over here: "+3" is
  // read from the "3".
  if (!text.empty() && text.front() == '+') ++begin;
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), number);
  // from_chars also accepts "inf" and "nan" as numbers; the isfinite test keeps them off the
  // sheet.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(number)) return {};
  return shortestNumber(number);
}

std::string countingSheetFileName(const json& take) { return "counting-sheet-" + takeNumber(take); }

// An "items" value that is no array gives an empty list, which showCountingSheetDialog() treats as
// nothing to count. Missing texts become "", so a sparse item still gets its line.
std::vector<CountingSheetLine> countingSheetLines(const json& take) {
  std::vector<CountingSheetLine> lines;
  const json& items = stockTakeField(take, "items");
  if (!items.is_array()) return lines;
  for (const auto& item : items) {
    if (!item.is_object()) continue;
    CountingSheetLine line;
    const std::string id = sheetText(item, "id");
    std::int64_t parsed = 0;
    const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), parsed);
    // The id counts only when the parser used all of its text: "42" gives 42, while "42a" and
    // "4.5" stop early and leave the line without an id.
    if (!id.empty() && error == std::errc() && end == id.data() + id.size()) line.id = parsed;
    const std::string product = sheetText(item, "product_name");
    const std::string variant = sheetText(item, "variant_name");
    // The separator appears only when both names are there; with one of them empty the other
    // stands alone, and with both empty the product is "".
    line.product = product.empty() ? variant : variant.empty() ? product : product + " - " + variant;
    line.sku = sheetText(item, "product_sku");
    line.location = sheetText(item, "location_code");
    line.category = sheetText(item, "category_name");
    line.systemQuantity = countingSheetQuantity(stockTakeField(item, "system_quantity"));
    lines.push_back(std::move(line));
  }
  // Stable, so lines equal in location, category and product keep the order they had in the take
  // and repeated prints agree. An empty location sorts before the others, which puts items without
  // a place at the top. Letter case is ignored for the product only.
  std::stable_sort(lines.begin(), lines.end(), [](const CountingSheetLine& a, const CountingSheetLine& b) {
    if (a.location != b.location) return a.location < b.location;
    if (a.category != b.category) return a.category < b.category;
    return lowerText(a.product) < lowerText(b.product);
  });
  return lines;
}

// Rows are matched to columns by position alone. A column added or moved here needs the same
// change in the row loop below, under the same condition.
std::string buildCountingSheetPdf(const json& take, const std::vector<CountingSheetLine>& lines, const std::string& businessName,
                                  bool showSystemQuantity, std::optional<Timestamp> printedAt) {
  const std::string number = takeNumber(take);
  docs::PdfDocument pdf({.format = docs::PageFormat::a4(docs::Orientation::portrait, docs::EdgeInsets::all(28)),
                         .title = "Counting sheet " + number,
                         .style = {.font = "Helvetica", .size = 9, .color = docs::colors::black}});
  // The parts are joined with bars, for example "ST-7  |  Main store  |  Printed 5 Mar 2026,
  // 14:07". A take without a warehouse name leaves that part out instead of printing an empty one.
  std::vector<std::string> parts{number};
  if (const std::string warehouse = sheetText(take, "warehouse_name"); !warehouse.empty()) parts.push_back(warehouse);
  parts.push_back("Printed " + printedText(printedAt.value_or(currentTimestamp())));
  std::string subline;
  for (std::size_t i = 0; i < parts.size(); ++i) subline += (i ? "  |  " : "") + parts[i];
  // The texts are captured as copies, so the callback does not depend on this function's locals
  // whenever the document calls it.
  pdf.setHeader([businessName, subline](const docs::PageInfo&) -> docs::Block {
    return docs::Column{.children = {docs::Row{.children = {docs::Expanded{.child = pdfText("Stock counting sheet", 15, true)},
                                                            pdfText(businessName, 10, false, docs::HAlign::right)}},
                                     docs::Spacer{.height = 3}, pdfText(subline, 9), docs::Spacer{.height = 10}}};
  });
  pdf.setFooter([](const docs::PageInfo& page) -> docs::Block {
    const std::string blank(22, '_');
    return docs::Row{.children = {docs::Expanded{.child = pdfText("Counted by: " + blank + "   Checked by: " + blank, 9)},
                                  pdfText("Page " + std::to_string(page.number) + " of " + std::to_string(page.count), 9, false,
                                          docs::HAlign::right)}};
  });
  std::vector<docs::TableColumn> columns{{"#", docs::ColumnWidth::fixed(24)},
                                         {"Product", docs::ColumnWidth::flex(4)},
                                         {"SKU", docs::ColumnWidth::flex(1.6)},
                                         {"Location", docs::ColumnWidth::flex(1.4)}};
  // The system quantity stands between Location and Counted. The row loop tests the same flag at
  // the same place; if the two differed, counts would be written under the wrong heading.
  if (showSystemQuantity) columns.push_back({"System", docs::ColumnWidth::flex(1.1), docs::HAlign::right});
  columns.push_back({"Counted", docs::ColumnWidth::flex(1.4)});
  columns.push_back({"Notes", docs::ColumnWidth::flex(2.0)});
  std::vector<std::vector<docs::TableCell>> rows;
  rows.reserve(lines.size());
  int position = 0;
  for (const auto& line : lines) {
    std::vector<docs::TableCell> row{std::to_string(++position), line.product, line.sku, line.location};
    if (showSystemQuantity) row.emplace_back(line.systemQuantity);
    // Two empty cells, for Counted and Notes, keep the row as long as the column list and leave
    // boxes to write in.
    row.emplace_back("");
    row.emplace_back("");
    rows.push_back(std::move(row));
  }
  pdf.add(docs::Table{.columns = std::move(columns),
                      .rows = std::move(rows),
                      .style = {.size = 8.5},
                      .headerStyle = {.size = 8.5, .bold = true},
                      .headerFill = docs::Color::rgb(0xEEEEEE),
                      .cellPadding = docs::EdgeInsets::symmetric(4, 6),
                      .lines = docs::TableLines{.width = 0.5, .color = docs::colors::grey},
                      .repeatHeader = true});
  return pdf.build();
}

std::string buildCountingSheetExcel(const json& take, const std::vector<CountingSheetLine>& lines, bool showSystemQuantity) {
  // Names and SKUs are free text, and a spreadsheet may take a cell that begins with an equals
  // sign as a formula, so the writer is asked to guard such text.
  docs::XlsxWriter book({.guardFormulaText = true});
  docs::XlsxSheet& sheet = book.addSheet();
  // Two title rows and an empty one put the header on row 4. An extra title row here would move
  // it, and the counts that come back are read by that header.
  sheet.appendRow({docs::XlsxCell("Stock counting sheet"), docs::XlsxCell(takeNumber(take))});
  sheet.appendRow({docs::XlsxCell("Warehouse"), docs::XlsxCell(sheetText(take, "warehouse_name"))});
  sheet.appendEmptyRow();
  std::vector<docs::XlsxCell> header{"Line", "Product", "SKU", "Location", "Category"};
  if (showSystemQuantity) header.emplace_back("System");
  header.emplace_back("Counted");
  header.emplace_back("Notes");
  sheet.appendRow(header);
  for (const auto& line : lines) {
    std::vector<docs::XlsxCell> row;
    // The id is written as a number with the format "0", so it shows as plain digits. A line
    // without an id gets an empty text cell, because leaving the cell out would shift the rest of
    // the row to the left.
    row.push_back(line.id ? docs::XlsxCell(*line.id, "0") : docs::XlsxCell(std::string()));
    row.emplace_back(line.product);
    row.emplace_back(line.sku);
    row.emplace_back(line.location);
    row.emplace_back(line.category);
    if (showSystemQuantity) row.emplace_back(line.systemQuantity);
    row.emplace_back();
    row.emplace_back();
    sheet.appendRow(row);
  }
  return book.finish();
}

// ---- the dialog ----

namespace {

// The dialog's own copies. The lines are already sorted, and nothing here points back into the
// caller's data.
struct CountingSheetDialogProps {
  json take;
  std::vector<CountingSheetLine> lines;
  std::string businessName;
};

// Holds the switch and the busy flag; print() and excel() make the file, while run() handles what
// they have in common: the lock, closing and errors.
class CountingSheetDialog final : public ui::StatefulViewOf<CountingSheetDialogProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  using Action = std::function<async::Task<void>()>;
  async::Task<void> run(Action action);
  async::Task<void> print();
  async::Task<void> excel();

  bool showSystem_ = false;
  // True from the start of an export until it fails. After a success it stays set, so the buttons
  // remain disabled while the dialog closes.
  bool busy_ = false;
  // Shared, so that a running export can hold the worker itself and does not need the dialog to
  // outlive it.
  std::shared_ptr<async::Worker> worker_ = std::make_shared<async::Worker>("counting sheet");
};

async::Task<void> CountingSheetDialog::run(Action action) {
  const ui::PopupHold heldOpen(context());
  // The buttons are disabled only at the next build; a second tap before that ends here.
  if (busy_) co_return;
  const auto alive = lifetime();
  // Taken before the wait, so the close further down is aimed at this dialog's own popup.
  ui::PopupHandle popup = ui::popupOf(context());
  setState([&] { busy_ = true; });
  std::string failure;
  bool failed = false;
  try {
    co_await action();
  } catch (const std::exception& error) {
    failed = true;
    failure = failureText(error, FailedWork::write);
  }
  // The dialog may be gone after the wait. Members and context() are out of bounds from here
  // unless this check passes.
  if (!alive.alive()) co_return;
  if (!failed) {
    popup.close();
    co_return;
  }
  // Enables the buttons again before the message is shown, so the user can try once more with the
  // same settings.
  setState([&] { busy_ = false; });
  AppSnackBar::showError(context(), "Could not make the sheet: " + failure);
}

// Everything the build needs is copied into the closure, so the worker never reads the dialog's
// members, and a later turn of the switch does not reach a sheet already being made. The business
// scope is captured first, before any wait, so the result is checked against the business that was
// current at the tap.
async::Task<void> CountingSheetDialog::print() {
  const BusinessScope scope = BusinessScope::capture();
  auto worker = worker_;
  std::string job = countingSheetFileName(props().take);
  auto build = [take = props().take, lines = props().lines, name = props().businessName, system = showSystem_] {
    return buildCountingSheetPdf(take, lines, name, system);
  };
  async::Task<std::string> building = worker->run(std::move(build));
  std::optional<std::string> pdf = co_await reports::builtUnderScope(scope, std::move(building));
  // No result is not an exception, so run() closes the dialog as after a success, without a
  // message.
  if (!pdf) co_return;
  const docs::PageFormat a4 = docs::PageFormat::a4();
  co_await Printing::printPdf(std::move(*pdf), std::move(job), a4);
}

async::Task<void> CountingSheetDialog::excel() {
  const BusinessScope scope = BusinessScope::capture();
  auto worker = worker_;
  const std::string name = countingSheetFileName(props().take);
  auto build = [take = props().take, lines = props().lines, system = showSystem_] {
    return buildCountingSheetExcel(take, lines, system);
  };
  async::Task<std::string> building = worker->run(std::move(build));
  std::optional<std::string> bytes = co_await reports::builtUnderScope(scope, std::move(building));
  if (!bytes) co_return;
  // The take's number is free text and could hold a character such as "/", which a file name can't
  // carry, so the name is passed through safeFileName() with its extension.
  std::string fileName = FileSaveHelper::safeFileName(name + ".xlsx");
  co_await FileSaveHelper::saveExcel(std::move(*bytes), std::move(fileName));
}

ui::Node CountingSheetDialog::build(ui::BuildContext& context) {
  using namespace ui;
  const auto& colors = context.theme().colors;
  const bool enabled = !busy_;
  // Button callbacks are plain functions, so the coroutine is started here and left to run; its
  // outcome reaches the user through run(), not through the callback.
  auto start = [this](Action action) { async::spawn(run(std::move(action)), "counting sheet"); };
  Node content = SizedBox{
      .width = 420,
      .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                      .children = {Text{.key = "counting-sheet-count",
                                        .text = countText(props().lines.size(), "item") + " to count, in order of location."},
                                   Switch{.key = "counting-sheet-system", .value = showSystem_,
                                          .onChanged = [this](bool on) { setState([&] { showSystem_ = on; }); },
                                          .enabled = enabled, .label = "Show the system quantity"},
                                   Text{.text = "Off gives a more honest count: people write what they see, not what the screen expects.",
                                        .style = {.size = 12, .color = colors.onSurfaceVariant}}}}};
  return AlertDialog{
      .key = "counting-sheet-dialog",
      .title = "Counting sheet",
      .content = std::move(content),
      .actions = {Button{.key = "counting-sheet-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = [this] { closePopup(this->context()); }, .enabled = enabled},
                  Button{.key = "counting-sheet-excel", .label = "Excel", .icon = "table_chart", .variant = ButtonVariant::outlined,
                         .onPressed = [this, start] { start([this] { return excel(); }); }, .enabled = enabled},
                  Button{.key = "counting-sheet-print", .label = "Print", .icon = "print",
                         .onPressed = [this, start] { start([this] { return print(); }); }, .enabled = enabled, .loading = busy_}}};
}

}  // namespace

// The take and the name come by value, because the coroutine goes on while the dialog is open and
// may outlast the caller's variables.
async::Task<void> showCountingSheetDialog(ui::BuildContext& context, json take, std::string businessName) {
  std::vector<CountingSheetLine> lines = countingSheetLines(take);
  if (lines.empty()) {
    AppSnackBar::showError(context, "This stock take has nothing to count yet.");
    co_return;
  }
  // The lines were made from the take above; only after that may the take be moved away.
  CountingSheetDialogProps props{std::move(take), std::move(lines), std::move(businessName)};
  // The builder keeps its own copy of the props and copies from it at each call, so it can be
  // called more than once.
  ui::OverlayBuilder builder = [props](ui::BuildContext&) -> ui::Node { return ui::view<CountingSheetDialog>(props); };
  ui::DialogOptions options{.barrierDismissible = true};
  co_await ui::showDialog(context, options, std::move(builder));
}
