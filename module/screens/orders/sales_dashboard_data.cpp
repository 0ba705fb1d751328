/*
 * Turns the JSON answer of a sales query into typed dashboard data and the short texts that go
 * with it. _DashboardData::from reads every value through field and the _as converters, so a
 * missing key or a value of the wrong kind becomes an empty or zero figure instead of an
 * exception. Two answer shapes are accepted: keys for the chosen period come first, and
 * older-style today and weekly keys fill in when those are absent or empty. The formatting
 * functions keep no state between calls.
 */
#include "screens/orders/sales_dashboard_data.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "core/utils/price_formatter.hpp"
#include "core/utils/typed_number.hpp"
#include "core/utils/model_fields.hpp"
#include "data/services/local_time.hpp"

using json = nlohmann::json;

namespace {

// Returns a reference either into map or to one shared null value, so a lookup never throws and
// can be chained. The map must outlive the result; a temporary passed here would leave it
// dangling.
const json& field(const json& map, const char* key) {
  static const json missing;
  if (!map.is_object()) return missing;
  const auto found = map.find(key);
  return found == map.end() ? missing : *found;
}

// The text of a value, `fallback` only when it is missing (null).
std::string textOr(const json& map, const char* key, const char* fallback) {
  const json& value = field(map, key);
  return value.is_null() ? std::string(fallback) : jsonDumpText(value);
}

std::optional<Timestamp> dateOf(const json& value) { return parseIsoTimestamp(jsonDumpText(value)); }

// Only exactly one takes the singular, so zero reads as "0 orders".
std::string counted(std::int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // Text made only of whitespace has no first character to cut from, so it must leave here before
  // the substr arithmetic.
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

const char* weekdayAbbreviation(std::chrono::weekday day) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  // c_encoding counts from Sunday as 0, which is why the table starts with Sunday.
  return kDays[day.c_encoding()];
}

// Zero-based, so January gives 0, because chrono months count from 1.
int monthIndex(const Date& date) { return static_cast<int>(static_cast<unsigned>(date.month())) - 1; }

std::string dayMonth(const Date& date) {
  return fmt::format("{} {}", static_cast<unsigned>(date.day()), monthAbbreviation(monthIndex(date)));
}

std::string dayMonthYear(const Date& date) { return fmt::format("{} {}", dayMonth(date), static_cast<int>(date.year())); }

}  // namespace

const std::vector<SalesDashboardPeriod>& salesDashboardPeriods() {
  static const std::vector<SalesDashboardPeriod> kPeriods{
      {"today", "Today"},          {"yesterday", "Yesterday"},    {"last_7_days", "7 days"},
      {"last_30_days", "30 days"}, {"this_week", "This week"},    {"this_month", "This month"},
      {"last_month", "Last month"}, {"this_year", "This year"},   {"custom", "Custom"}};
  return kPeriods;
}

namespace sales_dashboard {

std::int64_t _asInt(const json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) return static_cast<std::int64_t>(value.get<std::uint64_t>());
  if (value.is_number_float()) {
    const double number = value.get<double>();
    if (!std::isfinite(number)) return 0;
    // The fraction is cut toward zero: 12.9 gives 12 and -12.9 gives -12. The clamp comes before
    // the cast because converting a double outside the 64-bit range is undefined behaviour.
    return static_cast<std::int64_t>(std::clamp(std::trunc(number), -9.2e18, 9.2e18));
  }
  const std::string text = jsonDumpText(value);
  std::int64_t parsed = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, parsed);
  // The whole text must be one integer that fits. "42" gives 42, while "42 pcs", an empty text or
  // an overflowing number gives 0.
  return error == std::errc() && stop == end && !text.empty() ? parsed : 0;
}

double _asDouble(const json& value) {
  if (value.is_number()) return value.get<double>();
  const std::string text = trimmed(jsonDumpText(value));
  if (text.empty()) return 0;
  char* stop = nullptr;
  const double parsed = std::strtod(text.c_str(), &stop);
  // strtod stops at the first character it can't use, so comparing stop with the end rejects
  // partly numeric text such as "12abc". The finite check also turns "inf" and "nan" into 0.
  return stop == text.c_str() + text.size() && std::isfinite(parsed) ? parsed : 0;
}

json _asMap(const json& value) { return value.is_object() ? value : json::object(); }

// Elements that are not objects are dropped, so callers can read keys from each row. A list
// holding nothing but such elements counts as empty.
json _asList(const json& value) {
  json list = json::array();
  if (!value.is_array()) return list;
  for (const auto& element : value) {
    if (element.is_object()) list.push_back(element);
  }
  return list;
}

}  // namespace sales_dashboard

using sales_dashboard::_asDouble;
using sales_dashboard::_asInt;
using sales_dashboard::_asList;
using sales_dashboard::_asMap;

_Summary _Summary::from(const json& map) {
  return {.revenue = _asDouble(field(map, "revenue")),
          .orders = _asInt(field(map, "orders")),
          .averageOrderValue = _asDouble(field(map, "average_order_value")),
          .itemsSold = _asDouble(field(map, "items_sold")),
          .customers = _asInt(field(map, "customers"))};
}

std::string _DashboardData::rangeText() const { return _rangeText(startDate, endDate); }
std::string _DashboardData::previousRangeText() const { return _rangeText(previousStartDate, previousEndDate); }

_DashboardData _DashboardData::from(const json& answer) {
  const json range = _asMap(field(answer, "range"));
  const json summary = _asMap(field(answer, "summary"));
  const json previous = _asMap(field(answer, "previous_summary"));
  const json invoices = _asMap(field(answer, "invoice_stats"));

  _DashboardData data;
  // An empty summary object is treated like a missing one. The fallback keys carry only revenue,
  // orders and average, so items sold and customers are not set on that path.
  if (!summary.empty()) {
    data.summary = _Summary::from(summary);
  } else {
    data.summary = {.revenue = _asDouble(field(answer, "today_revenue")),
                    .orders = _asInt(field(answer, "today_orders")),
                    .averageOrderValue = _asDouble(field(answer, "average_order_value"))};
  }

  const json trend = _asList(field(answer, "trend"));
  if (!trend.empty()) {
    for (const auto& point : trend) {
      data.trend.push_back({.label = textOr(point, "label", ""),
                            .revenue = _asDouble(field(point, "revenue")),
                            .orders = _asInt(field(point, "orders"))});
    }
  } else {
    for (const auto& point : _asList(field(answer, "weekly_revenue"))) {
      std::string label = textOr(point, "day_name", "");
      // Tests for null rather than for empty text, so a day_name that is present but blank stays
      // blank and does not fall back to the date.
      if (field(point, "day_name").is_null()) label = textOr(point, "date", "");
      data.trend.push_back({.label = std::move(label),
                            .revenue = _asDouble(field(point, "revenue")),
                            .orders = _asInt(field(point, "order_count"))});
    }
  }

  data.periodLabel = textOr(range, "label", "Today");
  data.startDate = dateOf(field(range, "start_date"));
  data.endDate = dateOf(field(range, "end_date"));
  data.previousStartDate = dateOf(field(range, "previous_start_date"));
  data.previousEndDate = dateOf(field(range, "previous_end_date"));
  // With no earlier figures, previous is left unassigned instead of being filled with zeros.
  // changeFace tells the two apart: no value reads "No comparison", while a zero against current
  // sales reads "New this period".
  if (!previous.empty()) data.previous = _Summary::from(previous);
  data.trendGranularity = textOr(answer, "trend_granularity", "day");

  for (const auto& row : _asList(field(answer, "top_products"))) {
    data.topProducts.push_back({.name = textOr(row, "product_name", "Product"),
                                .detail = _formatQty(_asDouble(field(row, "total_sold"))) + " sold",
                                .amount = _asDouble(field(row, "total_revenue"))});
  }
  for (const auto& row : _asList(field(answer, "top_customers"))) {
    std::string name;
    for (const char* key : {"customer__first_name", "customer__last_name"}) {
      const std::string part = jsonDumpText(field(row, key));
      // Blank parts are skipped before the separator is added, so a customer with just one name
      // gets no stray space. If both are blank, the email is used, then "Customer".
      if (trimmed(part).empty()) continue;
      if (!name.empty()) name += " ";
      name += part;
    }
    if (name.empty()) name = textOr(row, "customer__email", "Customer");
    data.topCustomers.push_back({.name = std::move(name),
                                 .detail = counted(_asInt(field(row, "order_count")), "order", "orders"),
                                 .amount = _asDouble(field(row, "total_spent"))});
  }
  for (const auto& row : _asList(field(answer, "payment_methods_breakdown"))) {
    data.paymentMethods.push_back({.name = _paymentLabel(jsonDumpText(field(row, "payment_method"))),
                                   .detail = counted(_asInt(field(row, "order_count")), "sale", "sales"),
                                   .amount = _asDouble(field(row, "total_amount"))});
  }
  // Largest amount first; the stable sort keeps methods with equal amounts in the order of the
  // answer.
  std::stable_sort(data.paymentMethods.begin(), data.paymentMethods.end(),
                   [](const _RankRow& a, const _RankRow& b) { return a.amount > b.amount; });

  const json& open = field(answer, "open_orders");
  // Falls back only on null, so an explicit open_orders of 0 is kept even when pending_orders is
  // larger.
  data.openOrders = _asInt(open.is_null() ? field(answer, "pending_orders") : open);
  data.overdueInvoices = _asInt(field(invoices, "overdue_invoices"));
  data.amountOwed = _asDouble(field(invoices, "total_amount_due"));

  // The device's own figures answer any period with today and the last seven days; the hub must not
  // present them as the chosen period's.
  data.offline = field(answer, "offline_source") == json(true) && range.empty() && summary.empty();
  return data;
}

std::string _rangeText(const std::optional<Timestamp>& start, const std::optional<Timestamp>& end) {
  // Both ends are needed; with either missing the text is empty.
  if (!start || !end) return {};
  const Date first = localDateOf(*start);
  const Date last = localDateOf(*end);
  if (first == last) {
    return fmt::format("{} {}", weekdayAbbreviation(std::chrono::weekday(std::chrono::sys_days(first))), dayMonthYear(first));
  }
  // The first year is written only when the years differ: 1 to 7 March 2025 shows 2025 once, while
  // 28 December 2024 to 3 January 2025 shows both years.
  const std::string from = first.year() == last.year() ? dayMonth(first) : dayMonthYear(first);
  return from + " \u2013 " + dayMonthYear(last);
}

std::string _paymentLabel(const std::string& method) {
  std::string spaced = method;
  std::replace(spaced.begin(), spaced.end(), '_', ' ');
  // Trimming after the replacement also removes underscores at the edges, so "_" ends up as
  // "Other".
  spaced = trimmed(spaced);
  if (spaced.empty()) return "Other";
  std::string result;
  std::size_t start = 0;
  while (true) {
    const std::size_t stop = spaced.find(' ', start);
    std::string piece = spaced.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
    if (!piece.empty()) {
      // Only the first letter of each word changes: "mobile_money" becomes "Mobile Money". The
      // unsigned char cast is needed because toupper is undefined for negative char values.
      piece[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(piece[0])));
    }
    if (start > 0) result += " ";
    result += piece;
    if (stop == std::string::npos) break;
    start = stop + 1;
  }
  return result;
}

std::string _formatQty(double quantity) {
  std::string text = fmt::format("{:.2f}", std::isfinite(quantity) ? quantity : 0.0);
  // The first run of zeros that ends the text, with a point right before it.
  std::size_t cut = text.size();
  while (cut > 0 && text[cut - 1] == '0') --cut;
  // Without trailing zeros, as in "1.25", the text is kept whole. Otherwise "2.50" is cut to "2.5"
  // and "10.00" to "10"; the point stops the run, so zeros of the whole part survive.
  if (cut == text.size()) return inTypedForm(text);
  if (cut > 0 && text[cut - 1] == '.') --cut;
  if (cut == 0) return "0";
  return inTypedForm(text.substr(0, cut));
}

ChangeFace changeFace(double current, const std::optional<double>& previous) {
  if (!previous) return {"No comparison", ChangeTone::muted};
  const double p = *previous;
  // Both zero cases must be settled before the division by p below.
  if (p == 0 && current == 0) return {"No sales either period", ChangeTone::muted};
  if (p == 0) return {"New this period", ChangeTone::up};
  const double change = (current - p) / p * 100;
  const double magnitude = std::abs(change);
  if (!std::isfinite(change) || magnitude < 0.5) return {"Same as before", ChangeTone::muted};
  // The number carries no sign; the tone alone gives the direction. From 200 to 211 is 5.5 percent
  // and keeps one decimal, from 200 to 250 shows "25% vs previous", and 200 to 200.8 is under the
  // half-percent limit.
  std::string number = magnitude < 10 ? PriceFormatter::formatWithoutSymbol(magnitude, 1) : fmt::format("{:.0f}", magnitude);
  return {number + "% vs previous", change > 0 ? ChangeTone::up : ChangeTone::down};
}

int trendLabelStep(std::size_t count) {
  if (count <= 8) return 1;
  if (count <= 16) return 2;
  // Rounds count / 8 up, so taking every step-th point yields at most eight labels: 30 points give
  // 37 / 8 = 4, hence points 0, 4 and so on to 28. The result is at least 1, even for an empty
  // trend.
  return static_cast<int>((count + 7) / 8);
}
