/*
 * Turns a loaded comparison into plain data that a table can draw as it stands. shownQuotations
 * picks and orders the columns, buildRfqQuoteMatrix then fills one cell per requested item and
 * column, and totalIsBest answers from the result. rfqHighlights works apart from the matrix: its
 * positions count in the list its caller passes, so they match matrix columns only if that list
 * has the same order. Nothing is kept between calls.
 */
#include "screens/purchases/rfq_quote_matrix.hpp"

#include "core/utils/number_format.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

// In portal mode a status without supplier wording, such as "expired", falls through to the shared
// lines below. The same status can read differently by reader: "rejected" gives "Not selected" in
// the portal and "Declined" elsewhere.
std::string quotationStatusLabel(const SupplierQuotation& quotation, bool portal) {
  const std::string& status = quotation.status;
  if (portal) {
    if (status == "received" || status == "under_review") return "Waiting for decision";
    if (status == "selected") return "Accepted";
    if (status == "rejected") return "Not selected";
    if (status == "converted_to_po") return "Ordered";
    if (status == "revision_requested") return "Revision requested";
  }
  if (status == "converted_to_po") return "Ordered";
  if (status == "selected") return "Accepted";
  if (status == "rejected") return "Declined";
  return quotation.statusDisplay.empty() ? status : quotation.statusDisplay;
}

ui::Color quotationStatusColor(const std::string& status) {
  if (status == "revision_requested") return ui::Color::rgb(0xF59E0B);
  if (status == "received") return ui::Color::rgb(0x2196F3);
  if (status == "under_review") return ui::Color::rgb(0xFF9800);
  if (status == "selected") return ui::Color::rgb(0x10B981);
  if (status == "rejected") return ui::Color::rgb(0xEF4444);
  if (status == "expired") return ui::Color::rgb(0x64748B);
  if (status == "converted_to_po") return ui::Color::rgb(0x3F51B5);
  return ui::Color::rgb(0x9E9E9E);
}

std::string rfqQuantityText(double quantity) { return formatWholeOrTwoDecimals(quantity); }

std::string rfqDaysText(std::int64_t days) { return std::to_string(days) + (days == 1 ? " day" : " days"); }

std::vector<SupplierQuotation> shownQuotations(const RfqComparison& comparison, bool showDeclined) {
  if (!showDeclined) return comparison.comparable();
  std::vector<SupplierQuotation> all = comparison.quotations;
  // Sorts the copy, so the comparison keeps its own order; stable sorting leaves equal totals as
  // they came.
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.totalAmount < b.totalAmount; });
  return all;
}

RfqHighlights rfqHighlights(const std::vector<SupplierQuotation>& comparable) {
  RfqHighlights winners;
  std::size_t mostAvailable = 0;
  for (std::size_t i = 0; i < comparable.size(); ++i) {
    const SupplierQuotation& quotation = comparable[i];
    // The unset test comes first because it guards the dereference after it. The strict comparison
    // keeps the earlier of two equals: totals 120, 100, 100 give position 1. An empty list leaves
    // all three winners unset.
    if (!winners.lowestTotal || quotation.totalAmount < comparable[*winners.lowestTotal].totalAmount) winners.lowestTotal = i;
    if (!winners.fastestDelivery || quotation.leadTimeDays < comparable[*winners.fastestDelivery].leadTimeDays) {
      winners.fastestDelivery = i;
    }
    const std::size_t available = quotation.availableLineCount();
    if (!winners.mostItemsAvailable || available > mostAvailable) {
      winners.mostItemsAvailable = i;
      mostAvailable = available;
    }
  }
  return winners;
}

bool RfqQuoteMatrix::totalIsBest(std::size_t column) const {
  if (column >= shown.size() || !lowestTotal) return false;
  // Exact equality of doubles works here because lowestTotal was copied from one of these totals,
  // not calculated.
  return shown[column].status != "rejected" && shown[column].totalAmount == *lowestTotal;
}

namespace {

std::string availabilityText(const std::string& availability) {
  if (availability == "in_stock") return {};
  if (availability == "partial") return "Partial";
  if (availability == "backorder") return "Backorder";
  return availability;
}

// Each quotation's first line per requested item.
using LineIndex = std::unordered_map<std::int64_t, const SupplierQuotationLine*>;

// The index holds pointers into quotation.lines, so the quotation must outlive it unchanged. Lines
// without a requested item are left out, and try_emplace ignores a second line for the same item.
LineIndex indexLines(const SupplierQuotation& quotation) {
  LineIndex index;
  index.reserve(quotation.lines.size());
  for (const auto& line : quotation.lines) {
    if (line.rfqItem) index.try_emplace(*line.rfqItem, &line);
  }
  return index;
}

}  // namespace

RfqQuoteMatrix buildRfqQuoteMatrix(const RfqComparison& comparison, bool showDeclined) {
  RfqQuoteMatrix matrix;
  matrix.shown = shownQuotations(comparison, showDeclined);
  std::vector<LineIndex> indexes;
  indexes.reserve(matrix.shown.size());
  for (const auto& quotation : matrix.shown) {
    // Pushed before the rejected check so that every shown quotation has an index, and so a cell
    // in each row. The pointers lead into matrix.shown, which must stay untouched until the rows
    // are filled.
    indexes.push_back(indexLines(quotation));
    if (quotation.status == "rejected") continue;
    if (!matrix.lowestTotal || quotation.totalAmount < *matrix.lowestTotal) matrix.lowestTotal = quotation.totalAmount;
  }
  matrix.rows.reserve(comparison.rfq.items.size());
  for (const auto& item : comparison.rfq.items) {
    RfqMatrixRow row{.item = item, .cells = {}, .bestUnitPrice = std::nullopt};
    row.cells.reserve(indexes.size());
    for (const auto& index : indexes) {
      RfqMatrixCell cell;
      const auto found = index.find(item.id);
      if (found != index.end()) {
        const SupplierQuotationLine& line = *found->second;
        if (!line.isAvailable()) {
          cell.kind = RfqMatrixCell::Kind::unavailable;
        } else {
          cell.kind = RfqMatrixCell::Kind::priced;
          cell.unitCost = line.unitCost;
          cell.lineTotal = line.lineTotal;
          if (line.quantity != item.quantity) cell.quotedQuantity = line.quantity;
          cell.availability = availabilityText(line.availability);
          if (!row.bestUnitPrice || line.unitCost < *row.bestUnitPrice) row.bestUnitPrice = line.unitCost;
        }
      }
      row.cells.push_back(std::move(cell));
    }
    if (row.bestUnitPrice) {
      // Marking needs a second pass, as the lowest price is known only after the whole row is
      // read. Unit costs 12, 10, 10 mark both tens.
      for (auto& cell : row.cells) cell.best = cell.kind == RfqMatrixCell::Kind::priced && cell.unitCost == *row.bestUnitPrice;
    }
    matrix.rows.push_back(std::move(row));
  }
  return matrix;
}
