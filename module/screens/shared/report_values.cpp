/*
 * Turns the loosely typed JSON cells of a server report into display text and regroups its rows
 * for layouts that show documents or orders. `_formatValue` chooses the text by kind and relies on
 * `_reportNumber`, which accepts JSON numbers and number texts alike, while the column predicates
 * decide which headers get a currency code. Purchase rows first pass through
 * `_purchaseReportGroups`; `details` and `sum` then read the rows each group points to, so the
 * caller's rows must stay in place meanwhile. Nothing is remembered between calls.
 */
#include "screens/shared/report_values.hpp"

#include <array>
#include <cctype>
#include <map>
#include <cmath>
#include <ctime>
#include <regex>

#include <fmt/format.h>

#include "core/utils/json_member.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/money.hpp"
#include "core/utils/number_format.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "data/services/local_time.hpp"

namespace reports {

namespace {

// Entries must be lower case, because the searched text is lowered first. A longer word containing
// an entry matches too, as "unpaid" does through "paid".
constexpr std::array<std::string_view, 15> kMoneyWords{"amount", "total", "subtotal", "tax",     "vat",
                                                       "discount", "cost", "price",   "revenue", "sales",
                                                       "profit",   "balance", "paid", "due",     "margin_value"};


// The own text of a value without surrounding blanks; null gives the empty text.
std::string trimmedText(const ordered_json& value) { return value.is_null() ? std::string() : trimText(_ownText(value)); }

// Infinity and NaN have no digits to group, so they bypass the thousands formatting.
std::string formatNumber(double number) {
  if (!std::isfinite(number)) return numberText(number);
  return formatShownNumber(number, 3);
}

bool holdsMoneyWord(std::string_view text) {
  const std::string lowered = lowerText(text);
  for (const auto word : kMoneyWords) {
    if (lowered.find(word) != std::string::npos) return true;
  }
  return false;
}

// Null or unreadable values count as 0, so a sum carries on past them and a `> 0` test simply
// fails.
double numberOrZero(const ordered_json& value) { return _reportNumber(value).value_or(0); }

}  // namespace

// Booleans, arrays and objects hold no number here. A text is rewrapped because `ordered_json` and
// `nlohmann::json` are different types.
std::optional<double> _reportNumber(const ordered_json& value) {
  if (value.is_number()) return value.get<double>();
  if (!value.is_string()) return std::nullopt;
  return json_value::number(nlohmann::json(value.get_ref<const std::string&>()));
}

std::string _formatValue(const ordered_json& value, std::string_view kind) {
  // Must come before the kinds: a null percent would otherwise print as zero with "%".
  if (value.is_null()) return {};
  const std::optional<double> number = _reportNumber(value);
  // A money value that holds no number shows what was sent, never an amount of 0.
  if (kind == "money") return number ? PriceFormatter::format(*number) : _ownText(value);
  // The value is already in percent units, so 12.5 is printed as 12.5 with two decimals, not
  // scaled by 100.
  if (kind == "percent") return PriceFormatter::formatWithoutSymbol(number.value_or(0), 2) + "%";
  if (kind == "number") return number ? formatNumber(*number) : _ownText(value);
  return _ownText(value);
}

// The declared type can only add a column, not exclude one: type "text" with the key "unit_price"
// is still money. This does not affect `_formatValue`, which looks only at the kind it is given.
bool _isMoneyReportColumn(const ReportColumn& column) {
  const std::string kind = lowerText(column.type);
  if (kind == "money" || kind == "currency") return true;
  return holdsMoneyWord(column.key) || holdsMoneyWord(column.label);
}

bool _isNumericReportColumn(const ReportColumn& column) {
  if (_isMoneyReportColumn(column)) return true;
  const std::string kind = lowerText(column.type);
  return kind == "number" || kind == "percent" || kind == "percentage" || kind == "decimal" || kind == "integer";
}

std::string _reportColumnLabel(const ReportColumn& column) {
  std::string base = trimText(column.label);
  if (base.empty()) base = column.key;
  if (!_isMoneyReportColumn(column)) return base;
  // Anchored at the end and limited to capitals: "Total (USD)" stays as it is, while "Total (net)"
  // still gets the currency code. Static, so the pattern is compiled once.
  static const std::regex namedCurrency(R"(\([A-Z]{3}\)$)");
  if (std::regex_search(base, namedCurrency)) return base;
  return PriceFormatter::withCurrency(base);
}

std::string _formatGeneratedAt(std::string_view text) {
  const auto instant = parseIsoTimestamp(text);
  if (!instant) return std::string(text);
  // Floor rounds towards the past, so half a second before 1970 becomes -1 rather than 0.
  const std::time_t whole = std::chrono::floor<std::chrono::seconds>(*instant).time_since_epoch().count();
  std::tm local{};
  // Fills a local buffer instead of the shared one of `localtime`, which matters because exports
  // are built on a worker thread.
  localtime_r(&whole, &local);
  return fmt::format("{} {} {}, {:02d}:{:02d}", local.tm_mday, monthAbbreviation(local.tm_mon), local.tm_year + 1900,
                     local.tm_hour, local.tm_min);
}

std::string _formatOrderDate(const ordered_json& value) {
  const std::string text = trimmedText(value);
  if (text.empty()) return text;
  return _formatGeneratedAt(text);
}

bool _isOrderDetailsReport(const ReportDocument& document) {
  return document.id == "sales.orders_detail" || document.id == "pos.session_orders";
}

bool _isReceiptReport(const ReportDocument& document) { return document.id == "purchases.goods_receipts"; }

bool _isPurchaseDocumentReport(const ReportDocument& document) {
  return _isReceiptReport(document) || document.id == "purchases.purchase_orders";
}

std::string _orderRowText(const ordered_json& row, std::string_view key, std::string_view fallback) {
  std::string text = trimmedText(jsonMember(row, key));
  return text.empty() ? std::string(fallback) : text;
}

std::string _orderStatusText(const ordered_json& row) {
  // Only a JSON boolean counts; the text "true" or the number 1 does not.
  const auto isTrue = [&row](std::string_view key) {
    const ordered_json& value = jsonMember(row, key);
    return value.is_boolean() && value.get<bool>();
  };
  // Tested first, so an order that is both voided and refunded reads "Voided".
  if (isTrue("is_void")) return "Voided";
  if (isTrue("is_refunded")) return "Refunded";
  return _orderRowText(row, "status", "Unknown");
}

std::vector<ordered_json> _orderItemLines(const ordered_json& row) {
  std::vector<ordered_json> lines;
  const ordered_json& itemLines = jsonMember(row, "item_lines");
  if (itemLines.is_array()) {
    for (const auto& line : itemLines) {
      if (line.is_object()) lines.push_back(line);
    }
    // An array without a single object falls through to the "items" text.
    if (!lines.empty()) return lines;
  }
  const std::string items = trimmedText(jsonMember(row, "items"));
  // This placeholder text would otherwise become an item of that name.
  if (items.empty() || items == "No item lines") return lines;
  std::size_t start = 0;
  // `start` may equal the size after a trailing separator: "Tea; Milk;" gives starts 0, 4 and 10,
  // and the last piece is empty and dropped.
  while (start <= items.size()) {
    const std::size_t end = items.find_first_of(";\n", start);
    const std::string piece = trimText(std::string_view(items).substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (!piece.empty()) lines.push_back(ordered_json{{"name", piece}});
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Facts come from the group's first row alone; differing values in later rows do not show.
std::vector<std::pair<std::string, std::string>> _PurchaseReportGroup::details(bool receipt) const {
  const ordered_json& row = header();
  std::vector<std::pair<std::string, std::string>> facts{
      {"Date", _formatValue(jsonMember(row, receipt ? "date" : "order_date"), "date")},
      {"Supplier", _orderRowText(row, "supplier")},
      {"Warehouse", _orderRowText(row, "warehouse")},
      {"Status", _orderRowText(row, "status")},
  };
  if (receipt) {
    facts.emplace_back("Purchase order", _orderRowText(row, "po_number"));
  } else {
    facts.emplace_back("Expected", _formatValue(jsonMember(row, "expected"), "date"));
  }
  std::erase_if(facts, [](const auto& fact) { return trimView(fact.second).empty() || fact.second == "—"; });
  return facts;
}

double _PurchaseReportGroup::sum() const {
  double total = 0.0;
  for (const ordered_json* row : rows) total += numberOrZero(jsonMember(*row, "with_tax"));
  return total;
}

std::vector<_PurchaseReportGroup> _purchaseReportGroups(const ReportDocument& document,
                                                        std::span<const ordered_json> rows) {
  const char* numberKey = _isReceiptReport(document) ? "receipt" : "po_number";
  std::vector<_PurchaseReportGroup> groups;
  // Maps a number to an index into `groups`, not a pointer, since the vector may move its elements
  // as it grows.
  std::map<std::string, std::size_t> placeOf;
  int unnumbered = 0;
  for (const ordered_json& row : rows) {
    std::string number = trimmedText(jsonMember(row, numberKey));
    // The counter gives every such row a key of its own, so blank numbers are not merged.
    if (number.empty()) number = "Unnumbered document " + std::to_string(++unnumbered);
    // An existing number keeps its index; a new one gets the current size, which is where the push
    // below places it. Rows A, B, A give group A with the first and third rows, then B.
    const auto [found, added] = placeOf.emplace(number, groups.size());
    if (added) groups.push_back({.number = std::move(number), .rows = {}});
    groups[found->second].rows.push_back(&row);
  }
  return groups;
}

// A receipt row with damaged 2, rejected 0 and batch "B7" gives "Damaged 2" and "Batch B7".
std::vector<std::string> _purchaseLineNotes(const ordered_json& row, bool receipt) {
  std::vector<std::string> notes;
  if (!receipt) {
    const ordered_json& discount = jsonMember(row, "discount");
    if (numberOrZero(discount) > 0) notes.push_back("Discount " + _formatValue(discount, "money"));
    return notes;
  }
  for (const auto& [key, label] : {std::pair{"damaged", "Damaged "}, std::pair{"rejected", "Rejected "}}) {
    const ordered_json& quantity = jsonMember(row, key);
    if (numberOrZero(quantity) > 0) notes.push_back(label + _formatValue(quantity, "number"));
  }
  if (std::string reason = _orderRowText(row, "reason"); !reason.empty()) notes.push_back(std::move(reason));
  if (std::string batch = _orderRowText(row, "batch"); !batch.empty()) notes.push_back("Batch " + batch);
  // The expiry is printed as sent, without date formatting.
  if (std::string expiry = _orderRowText(row, "expiry"); !expiry.empty()) notes.push_back("Expires " + expiry);
  return notes;
}

// The first match wins. An empty selection is still returned, distinct from none.
std::optional<std::string> _cashierFilterLabel(const ReportFilterLabels& filterLabels) {
  for (const auto& [label, selection] : filterLabels) {
    if (label == "Cashier") return selection;
  }
  return std::nullopt;
}

// Drops every "Cashier" entry, including repeats that `_cashierFilterLabel` did not return.
ReportFilterLabels _otherAppliedFilters(const ReportFilterLabels& filterLabels) {
  ReportFilterLabels others;
  for (const auto& filter : filterLabels) {
    if (filter.first != "Cashier") others.push_back(filter);
  }
  return others;
}

}  // namespace reports
