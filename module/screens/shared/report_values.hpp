#pragma once
// The value rules every view of a server report shares (table, cards, chart, PDF and spreadsheet), so
// that a value reads the same everywhere: values by kind, numeric and money columns and their headers,
// the two time stamp texts, the report shapes with layouts of their own (order details, purchase
// documents, goods receipts), the grouping of purchase rows into documents with their facts, total and
// line notes, the item lines of an order row, and the applied filters of an export. All are pure: they
// read their arguments and the money format of `PriceFormatter`.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/utils/json.hpp"
#include "data/models/reports/report_records.hpp"

namespace reports {

// (label, selection) pairs of the filters an export prints, in the screen's order.
using ReportFilterLabels = std::vector<std::pair<std::string, std::string>>;

// The number a value holds: a number itself, or a text read as a decimal number; none otherwise.
std::optional<double> _reportNumber(const ordered_json& value);

// A value as text by its kind (compared exactly): "money" through `PriceFormatter.format`; "percent" with
// two decimals under the business's separators and "%"; "number" grouped by thousands with up to three decimals; any other kind, and a
// money or number value that holds no number, its own text. Null gives the empty text.
std::string _formatValue(const ordered_json& value, std::string_view kind);

// A money column: kind "money" or "currency" (any case), or a key or label holding a money word
// ("amount", "total", "tax", "due", ...; plain substring search).
bool _isMoneyReportColumn(const ReportColumn& column);
// Money columns and the kinds "number", "percent", "percentage", "decimal" and "integer" (any case).
bool _isNumericReportColumn(const ReportColumn& column);
// The trimmed label (the key when blank); a money column's gets " (CODE)" unless it already ends in a
// code of three capitals in parentheses.
std::string _reportColumnLabel(const ReportColumn& column);

// An ISO 8601 time stamp in local time as "5 Mar 2025, 14:07"; any other text unchanged.
std::string _formatGeneratedAt(std::string_view text);
// The value's trimmed text formatted as `_formatGeneratedAt` does when it is a time stamp; else trimmed.
std::string _formatOrderDate(const ordered_json& value);

bool _isOrderDetailsReport(const ReportDocument& document);
bool _isReceiptReport(const ReportDocument& document);
// Goods receipts and purchase orders.
bool _isPurchaseDocumentReport(const ReportDocument& document);

// The row's trimmed own text under `key`; `fallback` when it is missing, null or blank.
std::string _orderRowText(const ordered_json& row, std::string_view key, std::string_view fallback = {});
// "Voided" when "is_void" is the boolean true, else "Refunded" when "is_refunded" is, else the status text
// ("Unknown" when blank).
std::string _orderStatusText(const ordered_json& row);
// The order's item lines: the maps of "item_lines", else the pieces of the "items" text split at ";" and
// line breaks, each as a line with only a "name".
std::vector<ordered_json> _orderItemLines(const ordered_json& row);

// One purchase document of a purchase-order or goods-receipt report: the rows of one number. It refers to
// the rows it was built from and lives no longer than they do.
struct _PurchaseReportGroup {
  std::string number;  // or "Unnumbered document n"
  std::vector<const ordered_json*> rows;  // in report order; never empty

  const ordered_json& header() const { return *rows.front(); }
  // Date, supplier, warehouse and status, then the purchase order (receipt) or expected date (order);
  // blank values and "—" left out.
  std::vector<std::pair<std::string, std::string>> details(bool receipt) const;
  // The total with tax of every row.
  double sum() const;
};
// The documents of the rows, in order of first appearance; every row without a number is a document of its
// own.
std::vector<_PurchaseReportGroup> _purchaseReportGroups(const ReportDocument& document, std::span<const ordered_json> rows);
// The texts under a line's item name: damaged and rejected quantities, reason, batch and expiry for a
// receipt; the discount for an order.
std::vector<std::string> _purchaseLineNotes(const ordered_json& row, bool receipt);

// The selection of the filter labelled exactly "Cashier", if any; and every other filter in order.
std::optional<std::string> _cashierFilterLabel(const ReportFilterLabels& filterLabels);
ReportFilterLabels _otherAppliedFilters(const ReportFilterLabels& filterLabels);

}  // namespace reports
