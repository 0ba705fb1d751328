#pragma once
// The counting sheet of a stock take: every line in walking order (by location, then category, then
// product), with empty Counted and Notes columns and, when asked for, the quantity the system expects. It
// goes to the print dialog as an A4 PDF, or is saved as an XLSX workbook, which is also the form in which
// counts come back (stock_take_import.hpp reads its header row and its Line, SKU, Product, Counted and
// Notes columns). It reads only the take the caller holds, so it works offline.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "ui/view.hpp"

struct CountingSheetLine {
  std::optional<std::int64_t> id;  // none when the item's id is no whole number
  std::string product;             // product and variant names joined with " - "
  std::string sku;
  std::string location;
  std::string category;
  std::string systemQuantity;  // "" when unknown

  bool operator==(const CountingSheetLine&) const = default;
};

// The take's items (maps only, counted or not) as sheet lines, sorted.
std::vector<CountingSheetLine> countingSheetLines(const nlohmann::json& take);
// A quantity as the sheet prints it: whole numbers without a point (12), others in their shortest exact
// form (2.5); "" for a value that is no number.
std::string countingSheetQuantity(const nlohmann::json& value);
// "counting-sheet-" and the take's number.
std::string countingSheetFileName(const nlohmann::json& take);

// The PDF's bytes. `printedAt` is the moment printed in the heading (now when none).
std::string buildCountingSheetPdf(const nlohmann::json& take, const std::vector<CountingSheetLine>& lines,
                                  const std::string& businessName, bool showSystemQuantity,
                                  std::optional<Timestamp> printedAt = std::nullopt);
// The workbook's bytes: one sheet, title rows, the header on row 4, one row per line.
std::string buildCountingSheetExcel(const nlohmann::json& take, const std::vector<CountingSheetLine>& lines,
                                    bool showSystemQuantity);

// The dialog that prints or saves the sheet; with nothing to count, an error message and no dialog.
// Completes when the dialog closes.
async::Task<void> showCountingSheetDialog(ui::BuildContext& context, nlohmann::json take, std::string businessName);
