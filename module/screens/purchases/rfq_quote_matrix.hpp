#pragma once
// What the quote comparison shows, worked out from a loaded comparison without drawing anything: the
// quotations shown (comparable ones, or all with "show declined"), the three winners of the highlight
// badges, and the item-by-item matrix with each item's lowest unit price. The quotation lines are indexed by
// requested item once per quotation, so a matrix of n items and m quotations costs n × m look-ups.
//
// Also the wording and colours of quotation statuses, which the request's page and the portal use too.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/models/purchases/procurement.hpp"
#include "ui/backend.hpp"

// The status of a quotation in words; `portal` takes the supplier's wording where it has one.
std::string quotationStatusLabel(const SupplierQuotation& quotation, bool portal = false);
ui::Color quotationStatusColor(const std::string& status);

// A requested or quoted quantity: whole numbers without decimals, others with two ("2", "2.50").
std::string rfqQuantityText(double quantity);
// "1 day", "0 days", "3 days".
std::string rfqDaysText(std::int64_t days);

// The quotations the matrix shows: the comparable ones, or with `showDeclined` every one, cheapest first
// (equal totals in the server's order).
std::vector<SupplierQuotation> shownQuotations(const RfqComparison& comparison, bool showDeclined);

// The positions, in `comparable`, of the quotations that win each badge; on a tie the earlier one wins.
struct RfqHighlights {
  std::optional<std::size_t> lowestTotal;
  std::optional<std::size_t> fastestDelivery;
  std::optional<std::size_t> mostItemsAvailable;
};
RfqHighlights rfqHighlights(const std::vector<SupplierQuotation>& comparable);

struct RfqMatrixCell {
  enum class Kind { notQuoted, unavailable, priced };
  Kind kind = Kind::notQuoted;
  double unitCost = 0;
  double lineTotal = 0;
  // The quoted quantity, only when it differs from the requested one.
  std::optional<double> quotedQuantity;
  // "Partial", "Backorder", another availability as sent; empty for "in_stock".
  std::string availability;
  // The unit cost equals the row's lowest exactly.
  bool best = false;
};

struct RfqMatrixRow {
  RequestForQuotationItem item;
  // One per shown quotation, in the shown order.
  std::vector<RfqMatrixCell> cells;
  std::optional<double> bestUnitPrice;
};

struct RfqQuoteMatrix {
  std::vector<SupplierQuotation> shown;
  std::vector<RfqMatrixRow> rows;
  // The lowest total among the shown quotations that are not rejected.
  std::optional<double> lowestTotal;
  // Whether the shown quotation's total is that lowest total (never for a rejected one).
  bool totalIsBest(std::size_t column) const;
};
RfqQuoteMatrix buildRfqQuoteMatrix(const RfqComparison& comparison, bool showDeclined);
