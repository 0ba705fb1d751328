#pragma once
// Counts brought back on a counting sheet: a workbook's rows are matched to the lines of the current
// stock take, shown in a dialog, and on the user's word stored one line at a time, in sheet order, each
// awaited before the next. The dialog shows the progress; a line that fails is listed and the run goes
// on; once the dialog is gone (the page left, the business switched) nothing more is stored.
//
// A row matches its line by the Line column, which must name a line of this take (a sheet of another
// take is refused row by row); only a row without a Line value is matched by its SKU. Counts are read as
// typed numbers under the business's separators (core/utils/typed_number.hpp).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/utils/typed_number.hpp"

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "ui/view.hpp"

struct CountedLine {
  std::int64_t itemId = 0;
  std::string productName;
  double counted = 0;
  std::string notes;

  bool operator==(const CountedLine&) const = default;
};

struct CountedSheet {
  std::vector<CountedLine> lines;
  int blankRows = 0;                // rows with something in them but no count
  std::vector<std::string> errors;  // one per refused row, in sheet order

  bool operator==(const CountedSheet&) const = default;
};

using CountedSheetRows = std::vector<std::vector<std::string>>;

// The counts of a sheet's rows against the take's line maps (`id`, `product_sku`, `product_name`).
CountedSheet readCountedSheet(const CountedSheetRows& rows, const std::vector<nlohmann::json>& lineMaps,
                              const NumberConvention& convention = {});
// The cell texts of the first sheet of the workbook that has any rows, numbers as typed under `convention`;
// none when every sheet is empty. Fails on bytes that are no workbook.
CountedSheetRows countedSheetRows(std::string workbookBytes, const NumberConvention& convention);

// Stores one count: completes when stored, fails with the message to list.
using StoreCountedLine = std::function<async::Task<void>(CountedLine)>;
// Puts a stored count on the lines shown.
using ApplyCountedLine = std::function<void(const CountedLine&)>;

// Picks an XLSX file, reads it and shows the dialog; completes when the dialog closes, or at once when no
// file is picked or it cannot be read ("This file could not be read as Excel."). `context` belongs to the
// view whose lifetime `alive` is: it is used only while that view lives.
async::Task<void> importCountedSheet(ui::BuildContext& context, async::LifetimeToken alive, std::vector<nlohmann::json> lineMaps,
                                     ApplyCountedLine apply, StoreCountedLine store);
// The dialog alone, for a sheet already read.
async::Task<void> showCountedSheetDialog(ui::BuildContext& context, CountedSheet sheet, ApplyCountedLine apply,
                                         StoreCountedLine store);
