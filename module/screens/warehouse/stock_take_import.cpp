/*
 * Turns a filled-in counting sheet into stored counts for a stock take. importCountedSheet asks
 * for the file and reads it on a worker, where countedSheetRows turns the workbook into rows of
 * text and readCountedSheet matches those rows to the take's lines. The resulting CountedSheet,
 * with its usable counts and its messages, goes to a dialog that stores nothing until the user
 * presses Save. The dialog then stores the counts one after another through the caller's `store`,
 * and passes a stored count to `apply`. Lifetime tokens are checked after the waits, because the
 * page or the dialog can go away in the meantime.
 */
#include "screens/warehouse/stock_take_import.hpp"

#include <map>
#include <memory>
#include <optional>
#include <set>

#include "async/worker.hpp"
#include "core/utils/import_parsing.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/native/file_dialogs.hpp"
#include "providers/stock_takes_provider.hpp"
#include "screens/shared/sheet_import_screen.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "ui/controls.hpp"
#include "ui/layout.hpp"
#include "ui/overlay.hpp"
#include "ui/scroll.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"
#include "core/utils/screen_text.hpp"

namespace {

using json = nlohmann::json;

// Used on both sides of the heading and SKU comparisons, so case and surrounding spaces make no
// difference there.
std::string clean(std::string_view text) { return lowerText(trimText(text)); }

// A heading that was not found and a row shorter than the header both read as an empty cell. The
// result is a reference into `row` or to the static empty string, so it must not outlive the row.
const std::string& cellAt(const std::vector<std::string>& row, std::optional<std::size_t> column) {
  static const std::string empty;
  if (!column || *column >= row.size()) return empty;
  return row[*column];
}

// "12.0" and "12.00" as "12".
std::string lineKey(std::string text) {
  text = trimText(text);
  const std::size_t point = text.find('.');
  // Only a fraction made up entirely of zeros is cut: "12.00" becomes "12", while "12.50" and
  // "12." stay as they are.
  if (point != std::string::npos && point + 1 < text.size() &&
      text.find_first_not_of('0', point + 1) == std::string::npos) {
    text.erase(point);
  }
  return text;
}

// A line map's `id` as the text a Line cell holds.
std::string idText(const json& map) {
  const json& id = stockTakeField(map, "id");
  if (id.is_string()) return id.get<std::string>();
  // A numeric id gets the same treatment as the Line cell, so an id held as 12.0 still matches a
  // cell that reads "12".
  if (id.is_number()) return lineKey(id.dump());
  return {};
}

// The id as an integer when it is a whole number (as a number or a text).
std::optional<std::int64_t> wholeId(const json& map) {
  const json& id = stockTakeField(map, "id");
  if (id.is_number_integer()) return id.get<std::int64_t>();
  if (id.is_number_float()) {
    const double value = id.get<double>();
    // The round trip through an integer tells whole values from the rest: 12.0 gives 12, while
    // 12.5 comes back as 12 and is refused.
    if (value == static_cast<double>(static_cast<std::int64_t>(value))) return static_cast<std::int64_t>(value);
    return std::nullopt;
  }
  if (id.is_string()) {
    const std::string text = trimText(id.get<std::string>());
    // Digits only, so a sign or a decimal point is refused. Eighteen digits always fit in 64 bits
    // (the largest value has nineteen), so std::stoll cannot overflow here.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18) return std::nullopt;
    return std::stoll(text);
  }
  return std::nullopt;
}

}  // namespace

// Problems in the sheet's content are collected as messages in `errors`, and the remaining rows
// are still read. The two indexes point into `lineMaps`, which must stay unchanged during the
// call; the returned sheet holds copies only.
CountedSheet readCountedSheet(const CountedSheetRows& rows, const std::vector<json>& lineMaps, const NumberConvention& convention) {
  CountedSheet sheet;
  std::optional<std::size_t> headerRow;
  // The header is the first row with a cell that reads exactly "counted" after cleaning, so titles
  // or remarks above it are skipped.
  for (std::size_t r = 0; r < rows.size() && !headerRow; ++r) {
    for (const auto& cell : rows[r]) {
      if (clean(cell) == "counted") {
        headerRow = r;
        break;
      }
    }
  }
  if (!headerRow) {
    sheet.errors.push_back("This file has no Counted column. Use the counting sheet.");
    return sheet;
  }
  std::map<std::string, std::optional<std::size_t>> columns{{"line", {}}, {"sku", {}}, {"product", {}}, {"counted", {}}, {"notes", {}}};
  const auto& header = rows[*headerRow];
  for (std::size_t c = 0; c < header.size(); ++c) {
    auto found = columns.find(clean(header[c]));
    // Columns may stand in any order and unknown headings are ignored. When a heading appears
    // twice, the leftmost one counts.
    if (found != columns.end() && !found->second) found->second = c;
  }
  std::map<std::string, const json*> byId;
  // Keeps every line that has the SKU, so that a SKU shared by several lines can be reported
  // instead of picking one of them.
  std::map<std::string, std::vector<const json*>> bySku;
  for (const auto& map : lineMaps) {
    if (!map.is_object()) continue;
    if (const std::string id = idText(map); !id.empty()) byId.emplace(id, &map);
    const std::string sku = clean(stockTakeText(map, "product_sku"));
    if (!sku.empty()) bySku[sku].push_back(&map);
  }
  // Ids already accepted from this sheet. An id enters only after its row has passed the count
  // checks, so if row 5 holds "abc" and row 6 holds "4" for the same item, row 5 is reported and
  // row 6 is kept.
  std::set<std::int64_t> taken;
  for (std::size_t r = *headerRow + 1; r < rows.size(); ++r) {
    const auto& row = rows[r];
    bool blank = true;
    for (const auto& cell : row) blank = blank && trimView(cell).empty();
    // Rows with nothing but spaces are dropped here, before `blankRows`, which counts only rows
    // that have some text but no count.
    if (blank) continue;
    const std::string product = trimText(cellAt(row, columns["product"]));
    const std::string count = trimText(cellAt(row, columns["counted"]));
    // An empty count means "not counted", never 0. This comes before the line is looked up, so an
    // uncounted row gives no message even if it matches nothing on the take.
    if (count.empty()) {
      ++sheet.blankRows;
      continue;
    }
    // `r` starts at 0 while spreadsheet rows are numbered from 1, so r = 4 is reported as "Row 5".
    // Rows must therefore reach this function without gaps.
    const std::string label = "Row " + std::to_string(r + 1) + (product.empty() ? "" : " (" + product + ")");
    const std::optional<double> countValue = readTypedNumber(count, convention);
    if (!countValue) {
      sheet.errors.push_back(label + ": \"" + count + "\" is not a number.");
      continue;
    }
    if (*countValue < 0) {
      sheet.errors.push_back(label + ": a count cannot be below zero.");
      continue;
    }
    const json* line = nullptr;
    const std::string lineCell = lineKey(cellAt(row, columns["line"]));
    // A filled Line cell decides alone: if its id is unknown the row is reported, and the SKU is
    // not tried. The SKU is used only when the Line cell is empty.
    if (!lineCell.empty()) {
      if (auto found = byId.find(lineCell); found != byId.end()) line = found->second;
    } else if (const std::string sku = clean(cellAt(row, columns["sku"])); !sku.empty()) {
      if (auto found = bySku.find(sku); found != bySku.end()) {
        if (found->second.size() > 1) {
          sheet.errors.push_back(label + ": more than one item has this SKU.");
          continue;
        }
        line = found->second.front();
      }
    }
    if (!line) {
      sheet.errors.push_back(label + ": it is not on this stock take.");
      continue;
    }
    const auto itemId = wholeId(*line);
    if (!itemId) continue;
    if (!taken.insert(*itemId).second) {
      sheet.errors.push_back(label + ": this item is on the sheet twice; the first was kept.");
      continue;
    }
    CountedLine counted;
    counted.itemId = *itemId;
    // The name typed in the sheet comes first, so that messages in the dialog match what the user
    // sees in the file.
    counted.productName = !product.empty() ? product : stockTakeText(*line, "product_name", "Item");
    counted.counted = *countValue;
    counted.notes = trimText(cellAt(row, columns["notes"]));
    sheet.lines.push_back(std::move(counted));
  }
  return sheet;
}

// Takes the first sheet that has any rows and ignores the others. Blank rows are carried over to
// keep the row numbers right. Number cells are written out in `convention`, so readCountedSheet
// must be given the same one to read them back. A workbook without rows gives an empty result,
// which readCountedSheet reports as having no Counted column.
CountedSheetRows countedSheetRows(std::string workbookBytes, const NumberConvention& convention) {
  const CellTextOptions asTyped{.wholeDecimalsAsDigits = false, .numbersTypedIn = convention};
  const docs::Workbook book = decodeSpreadsheet(std::move(workbookBytes));
  for (const auto& sheet : book.sheets) {
    if (sheet.rows().empty()) continue;
    CountedSheetRows rows;
    rows.reserve(sheet.rows().size());
    for (const auto& row : sheet.rows()) {
      std::vector<std::string> texts;
      texts.reserve(row.size());
      for (std::size_t c = 0; c < row.size(); ++c) texts.push_back(importCellText(row[c], asTyped));
      rows.push_back(std::move(texts));
    }
    return rows;
  }
  return {};
}

// ---- the dialog ----

namespace {

struct ImportDialogProps {
  CountedSheet sheet;
  ApplyCountedLine apply;
  StoreCountedLine store;
};

// Moves from ready to saving to done and never back. A count that failed is listed but not tried
// again by this dialog; another attempt needs a new import.
class ImportDialog final : public ui::StatefulViewOf<ImportDialogProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> start();

  int saved_ = 0;
  bool saving_ = false;
  bool done_ = false;
  std::vector<std::string> failures_;
};

async::Task<void> ImportDialog::start() {
  // A second press while saving, or after it, does nothing, so the counts are not sent twice from
  // one dialog.
  if (saving_ || done_ || props().sheet.lines.empty()) co_return;
  const auto alive = lifetime();
  // The lines and callbacks are copied into the coroutine, so the loop does not depend on the
  // view's props while it is suspended.
  const std::vector<CountedLine> lines = props().sheet.lines;
  const StoreCountedLine store = props().store;
  const ApplyCountedLine apply = props().apply;
  setState([&] { saving_ = true; });
  for (const CountedLine& line : lines) {
    std::optional<std::string> failure;
    try {
      co_await store(line);
      // The wait may have outlived the dialog; in that case the stored count is not applied, and
      // the coroutine ends without touching the view.
      if (!alive.alive()) co_return;
      apply(line);
    } catch (const std::exception& error) {
      // A failure belongs to its line alone: the loop goes on with the next one. An exception from
      // `apply` lands here too, and that line is then listed as failed.
      failure = failureText(error, FailedWork::write);
    }
    // Once the dialog is gone, nothing more is stored.
    if (!alive.alive()) co_return;
    setState([&] {
      if (failure) {
        failures_.push_back(line.productName + ": " + *failure);
      } else {
        ++saved_;
      }
    });
  }
  setState([&] {
    saving_ = false;
    done_ = true;
  });
}

ui::Node ImportDialog::build(ui::BuildContext& context) {
  using namespace ui;
  const auto& colors = context.theme().colors;
  const CountedSheet& sheet = props().sheet;
  const int total = static_cast<int>(sheet.lines.size());
  Nodes parts;
  if (!saving_ && !done_) {
    parts.push_back(Text{.key = "counted-sheet-ready", .text = countText(total, "count") + " ready to save."});
    if (sheet.blankRows > 0) {
      parts.push_back(Text{.key = "counted-sheet-blank",
                           .text = countText(sheet.blankRows, "row") + (sheet.blankRows == 1 ? " has no count and will be left as it is." : " have no count and will be left as they are."),
                           .style = {.size = 12, .color = colors.onSurfaceVariant}});
    }
  } else {
    parts.push_back(Text{.key = "counted-sheet-progress", .text = std::to_string(saved_) + " of " + std::to_string(total) + " saved."});
    // Only stored counts move the bar: with three lines and one failure it ends at 2 of 3. Without
    // the cast, the integer division would stay at 0 until the last count.
    parts.push_back(LinearProgress{.key = "counted-sheet-bar", .value = total == 0 ? 1.0 : static_cast<double>(saved_) / total});
  }
  // Put together anew on each build, sheet problems first, so store failures join the list while
  // saving is still running.
  std::vector<std::string> attention = sheet.errors;
  attention.insert(attention.end(), failures_.begin(), failures_.end());
  if (!attention.empty()) {
    parts.push_back(Text{.key = "counted-sheet-attention", .text = countText(static_cast<double>(attention.size()), "row") + (attention.size() == 1 ? " needs" : " need") + " attention:",
                         .style = {.weight = 700}});
    Nodes messages;
    for (const auto& message : attention) messages.push_back(Text{.text = message, .style = {.size = 12}});
    parts.push_back(Box{.maxHeight = 180,
                        .child = Scroll{.key = "counted-sheet-messages",
                                        .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                        .mainAxisSize = MainAxisSize::min, .children = std::move(messages)}}});
  }
  Nodes actions;
  if (done_) {
    // The callbacks ask the view for its context when they run, since they are called after this
    // build has returned.
    actions.push_back(Button{.key = "counted-sheet-done", .label = "Done", .onPressed = [this] { closePopup(this->context()); }});
  } else {
    actions.push_back(Button{.key = "counted-sheet-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                             .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_});
    actions.push_back(Button{.key = "counted-sheet-save",
                             .label = saving_ ? "Saving..." : "Save " + countText(total, "count"),
                             .onPressed = [this] { async::spawn(start(), "storing counted sheet"); },
                             .enabled = !saving_ && total > 0});
  }
  Node dialog = AlertDialog{.key = "counted-sheet-dialog",
                     .title = done_ ? "Counts saved" : "Counted sheet",
                     .content = SizedBox{.width = 460,
                                         .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                         .mainAxisSize = MainAxisSize::min, .children = std::move(parts)}},
                     .actions = std::move(actions)};
  return escapeCancels(std::move(dialog), saving_, [this] { closePopup(this->context()); });
}

}  // namespace

async::Task<void> showCountedSheetDialog(ui::BuildContext& context, CountedSheet sheet, ApplyCountedLine apply,
                                         StoreCountedLine store) {
  ImportDialogProps props{std::move(sheet), std::move(apply), std::move(store)};
  // The builder holds its own copy of the props, so it can be called after this statement and more
  // than once.
  ui::OverlayBuilder builder = [props](ui::BuildContext&) -> ui::Node { return ui::view<ImportDialog>(props); };
  // A tap outside does not close the dialog, which would end the saving partway.
  ui::DialogOptions options{.barrierDismissible = false, .maxWidth = 520};
  co_await ui::showDialog(context, options, std::move(builder));
}

async::Task<void> importCountedSheet(ui::BuildContext& context, async::LifetimeToken alive, std::vector<json> lineMaps,
                                     ApplyCountedLine apply, StoreCountedLine store) {
  OpenFileOptions options{.title = "Open the counted sheet", .typeGroups = {{.label = "Excel", .extensions = {"xlsx"}}}};
  std::optional<std::string> path;
  try {
    path = co_await FileDialogs::openFile(options);
  } catch (const std::exception&) {
    // A file dialog that fails is treated like a cancelled one: the import ends without a message.
    path.reset();
  }
  if (!path || !alive.alive()) co_return;
  auto worker = std::make_shared<async::Worker>("counted sheet reader");
  std::optional<CountedSheet> sheet;
  try {
    // The captures are evaluated here, before the work is handed over, so the worker uses the
    // number convention that was current at this point and owns its line maps.
    auto read = [file = *path, lineMaps = std::move(lineMaps), convention = NumberConvention::current()] {
      return readCountedSheet(countedSheetRows(readImportFile(file), convention), lineMaps, convention);
    };
    sheet = co_await worker->run(std::move(read));
  } catch (const std::exception&) {
    sheet.reset();
  }
  // `context` may be used only while the page lives, so this check has to come before both the
  // error message and the dialog.
  if (!alive.alive()) co_return;
  // Only a file that could not be opened or decoded ends here. One that was read but has no usable
  // counts still opens the dialog, with its messages and Save disabled.
  if (!sheet) {
    AppSnackBar::showError(context, "This file could not be read as Excel.");
    co_return;
  }
  co_await showCountedSheetDialog(context, std::move(*sheet), std::move(apply), std::move(store));
}
