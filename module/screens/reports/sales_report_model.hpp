#pragma once
// The sales report as the sales report screen, its panels and its exports read it: built from the server's
// sales-report answer (whose keys vary: every figure and list is looked up under several keys in a fixed
// order, and what the answer lacks is computed from the orders it carries), or from a list of orders when
// the report is narrowed by search text, payment method or status. Pure computation, no state.
//
//   auto report = std::make_shared<const SalesReport>(SalesReport::fromRaw(answer, request));
//   auto shown = SalesReport::filtered(report, request, "cash", "ann", "all");   // may be `report` itself
//
// Dates are wall-clock date-times (`WallTime`): a text without a zone keeps its own fields, a time stamp
// with "Z" or an offset gives its UTC fields; keys, labels and buckets read those fields as they stand.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/utils/json.hpp"

namespace sales_report {

using json = nlohmann::json;
using WallTime = std::chrono::sys_time<std::chrono::milliseconds>;

// ---- readers: none of them fails ----

// A number, or a text that is a plain number (an optional "-", digits with optional "," thousands groups,
// an optional "." fraction); anything else, a text such as "MK 1,250" or "1.234,50" included, is none.
std::optional<double> toDouble(const json& value);
double firstDouble(std::initializer_list<const json*> values, double fallback = 0);
// The first value that reads, rounded half away from zero.
long long firstInt(std::initializer_list<const json*> values, long long fallback = 0);
// The first usable text: an object gives its "full_name", "name", "label" or "title"; any other value its
// text trimmed, unless empty or "null".
std::string firstString(std::initializer_list<const json*> values, std::string fallback = {});
// An object as it is, else an empty object; a list as it is, else an empty list.
const json& asMap(const json& value);
const json& asList(const json& value);
// The value under `key`, or null.
const json& at(const json& object, const char* key);
// The first of `keys` whose value is not null, or null.
const json& firstPresent(const json& object, std::initializer_list<const char*> keys);

// ISO 8601 date or date-time; none for a blank text or one that does not parse.
std::optional<WallTime> parseDate(const json& value);
// "yyyy-MM-dd".
std::string dateKey(WallTime date);
// "MMM d, yyyy" ("Mar 4, 2024").
std::string formatDate(WallTime date);
// "partially_refunded" → "Partially Refunded", "MOBILE-money" → "Mobile Money", blank → "Unknown".
std::string titleize(std::string_view text);
// The wall-clock time now, in local time.
WallTime nowLocal();

// ---- records ----

struct ReportSummary {
  double revenue = 0;
  long long orderCount = 0;
  double averageOrderValue = 0;
  long long itemsSold = 0;
  double tax = 0;
  double discounts = 0;
  double netSales = 0;
  double costOfGoodsSold = 0;
  double grossProfit = 0;
  double grossMarginPercent = 0;
  double operatingExpenses = 0;
  double netProfit = 0;
  double netMarginPercent = 0;
};

struct ReportOrder {
  std::string id;
  std::string number;
  std::string customer;
  std::string cashier;
  std::string paymentMethod;
  std::vector<std::pair<std::string, double>> payments;  // per payment label, in insertion order
  std::string status;
  WallTime date{};
  bool dated = true;  // false: the order carried no date and is dated when the report was built
  double subtotal = 0;
  double tax = 0;
  double discount = 0;
  double total = 0;
  long long itemCount = 0;
  std::vector<json> items;

  // Made once by `fromMap`: what the report's search looks in, lower-cased.
  std::string searchIndex;

  static ReportOrder fromMap(const json& order);
  std::string searchText() const;
  std::string paymentMethodLabel() const;
  // Void, cancelled and refunded orders are no sales: they count only in the status mix.
  bool countsAsSale() const;
};

struct TrendPoint {
  std::string label;
  std::string shortLabel;
  double amount = 0;
  long long orders = 0;
  std::optional<WallTime> date;
};

struct BreakdownItem {
  std::string label;
  double amount = 0;
  long long count = 0;
};

struct ProductRank {
  std::string name;
  double quantity = 0;
  double revenue = 0;
};

struct ProductBandData {
  std::string key;  // "top", "moderate", "least"
  std::string title;
  std::string subtitle;
  int startRank = 1;
  std::vector<ProductRank> products;
};

struct SalesReportRequest {
  WallTime start{};  // midnight of the first day
  WallTime end{};    // 23:59:59.999 of the last day
  std::string groupBy = "day";

  bool operator==(const SalesReportRequest& other) const;
  std::size_t hashValue() const;
};

// "month" over 90 days, "week" over 31, else "day", counting calendar days of the range inclusively.
std::string bestGroupByForRange(WallTime start, WallTime end);
// The same calendar day at 23:59:59.999.
WallTime endOfDay(WallTime date);

class SalesReport {
 public:
  WallTime start{};
  WallTime end{};
  ReportSummary summary;
  std::vector<TrendPoint> trend;
  std::vector<BreakdownItem> paymentMix;
  std::vector<ProductRank> topProducts;
  std::vector<std::shared_ptr<const ReportOrder>> orders;  // newest first
  std::vector<BreakdownItem> statusMix;
  // Rebuilt from a subset of the orders: the profit figures are unknown (the exports write "n/a").
  bool isFiltered = false;

  static SalesReport fromRaw(const json& answer, const SalesReportRequest& request);
  static SalesReport fromOrders(WallTime start, WallTime end, std::vector<std::shared_ptr<const ReportOrder>> orders,
                                const SalesReportRequest& request);

  // `report` itself when no filter is active ("all" for both pickers and an empty search), else a report
  // of the matching orders, which it shares with `report`.
  static std::shared_ptr<const SalesReport> filtered(std::shared_ptr<const SalesReport> report,
                                                     const SalesReportRequest& request, std::string_view paymentMethod,
                                                     std::string_view search, std::string_view status);

  std::vector<std::string> statusOptions() const;
  std::vector<std::string> paymentMethodOptions() const;
  std::vector<ProductBandData> productPerformanceBands() const;
};

// Orders ranked by sales total per customer ("Walk-in customer" for none) or cashier ("Unknown cashier").
std::vector<BreakdownItem> rankOrdersByCustomer(const std::vector<std::shared_ptr<const ReportOrder>>& orders);
std::vector<BreakdownItem> rankOrdersByCashier(const std::vector<std::shared_ptr<const ReportOrder>>& orders);

}  // namespace sales_report
