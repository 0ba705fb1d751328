/*
 * Builds the sales report that the screen shows and the export writes, from an answer whose field
 * names may vary or from a list of orders. Lenient readers take the first usable value among
 * several keys. Orders are parsed first and sorted newest first; the figures, trend, payment mix
 * and products then come from the answer or, failing that, are worked out from those orders.
 * Filtering keeps a subset of the shared const orders and rebuilds the report from them alone.
 * Voided, cancelled and refunded orders stay in the list and the status mix but enter no computed
 * total.
 */
#include "screens/reports/sales_report_model.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>
#include <functional>
#include <map>
#include <unordered_map>

#include <fmt/format.h>

#include "core/utils/json_member.hpp"
#include "core/utils/text.hpp"
#include "data/models/tenant/payment_method_utils.hpp"

namespace sales_report {

namespace {

using namespace std::chrono;

constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};


long long roundedHalfAway(double value) {
  // llround has no defined result outside the range of long long, so infinities, NaN and values
  // beyond 9e18 give 0. Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
  if (!std::isfinite(value) || std::fabs(value) > 9e18) return 0;
  return static_cast<long long>(std::llround(value));
}

// floor, unlike a cast that cuts towards zero, also puts times before 1970 on the right day.
year_month_day dayOf(WallTime time) { return year_month_day{floor<days>(time)}; }
WallTime midnight(year_month_day day) { return WallTime(sys_days(day)); }

std::string monthShort(year_month_day day) { return std::string(kMonths[unsigned(day.month()) - 1]).substr(0, 3); }
std::string monthDay(year_month_day day) { return fmt::format("{} {}", monthShort(day), unsigned(day.day())); }

// Monday 1 .. Sunday 7.
unsigned isoWeekday(year_month_day day) { return weekday(sys_days(day)).iso_encoding(); }

// Weeks begin on Monday and week 1 is the one holding January 1, which can differ from the ISO
// number. With January 1 on a Sunday, w is 7: that day gives (0 + 7 + 6) / 7 = 1 and the Monday
// after it (1 + 7 + 6) / 7 = 2.
int weekNumber(year_month_day day) {
  const year_month_day january{day.year(), January, std::chrono::day{1}};
  const auto d = (sys_days(day) - sys_days(january)).count();
  const auto w = static_cast<long long>(isoWeekday(january));
  return static_cast<int>((d + w + 6) / 7);
}

std::string textOf(const json& value) {
  // dump would put quotes round a string, so strings are read directly. A number comes out as JSON
  // writes it, 42 as "42".
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

// Fixed digits for ISO parsing.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
  // The bounds check comes first, so callers may ask past the end of the text. `out` is written on
  // success alone.
  if (at + count > text.size()) return false;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    value = value * 10 + (text[i] - '0');
  }
  out = value;
  return true;
}

// Reads a date such as "2024-03-01", then optionally a time after "T" or a blank, seconds, a
// fraction, and "Z" or an offset. Anything left over makes the whole text fail instead of being
// ignored.
std::optional<WallTime> parseIso(std::string_view text) {
  int y = 0, mo = 0, d = 0;
  // The length check has to stand before the direct look at positions 4 and 7, since the first
  // call vouches for four characters only.
  if (!digits(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || !digits(text, 5, 2, mo) || text[7] != '-' ||
      !digits(text, 8, 2, d)) {
    return std::nullopt;
  }
  const year_month_day day{year{y}, month{unsigned(mo)}, std::chrono::day{unsigned(d)}};
  // Refuses days that the month does not have, such as 2023-02-29.
  if (!day.ok()) return std::nullopt;
  WallTime time = midnight(day);
  std::size_t at = 10;
  if (at == text.size()) return time;
  if (text[at] != 'T' && text[at] != ' ') return std::nullopt;
  int h = 0, mi = 0, s = 0;
  if (!digits(text, at + 1, 2, h) || at + 3 >= text.size() || text[at + 3] != ':' || !digits(text, at + 4, 2, mi)) {
    return std::nullopt;
  }
  if (h > 23 || mi > 59) return std::nullopt;
  at += 6;
  long long millis = 0;
  if (at < text.size() && text[at] == ':') {
    // 60 is let through for a leap second and rolls over into the next minute when the parts are
    // added up.
    if (!digits(text, at + 1, 2, s) || s > 60) return std::nullopt;
    at += 3;
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
      ++at;
      int places = 0;
      while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        // Digits after the third are read but dropped, and a short fraction is padded below:
        // ".123456" gives 123 milliseconds and ".5" gives 500.
        if (places < 3) millis = millis * 10 + (text[at] - '0');
        ++places;
        ++at;
      }
      if (places == 0) return std::nullopt;
      for (int p = places; p < 3; ++p) millis *= 10;
    }
  }
  time += hours(h) + minutes(mi) + seconds(s) + milliseconds(millis);
  if (at == text.size()) return time;
  if (text[at] == 'Z' && at + 1 == text.size()) return time;
  if (text[at] == '+' || text[at] == '-') {
    int oh = 0, om = 0;
    if (!digits(text, at + 1, 2, oh)) return std::nullopt;
    std::size_t next = at + 3;
    if (next < text.size() && text[next] == ':') ++next;
    if (next < text.size() && !digits(text, next, 2, om)) return std::nullopt;
    if (next < text.size()) next += 2;
    if (next != text.size()) return std::nullopt;
    const auto offset = hours(oh) + minutes(om);
    // Taking a positive offset off gives the UTC time: 10:00+02:00 becomes 08:00. A text without
    // an offset keeps the time as it is written.
    return text[at] == '+' ? time - offset : time + offset;
  }
  return std::nullopt;
}

// ---- buckets ----

struct Bucket {
  double amount = 0;
  long long count = 0;
};

// Buckets in the order their labels were first met.
class Buckets {
 public:
  // The reference holds until the next new label is added, since that can move the entries. Update
  // the bucket before asking for another one.
  Bucket& operator[](const std::string& label) {
    const auto [found, added] = index_.try_emplace(label, entries_.size());
    if (added) entries_.emplace_back(label, Bucket{});
    return entries_[found->second].second;
  }
  std::vector<BreakdownItem> sorted() const {
    std::vector<BreakdownItem> items;
    for (const auto& [label, bucket] : entries_) items.push_back({label, bucket.amount, bucket.count});
    // A stable sort, so labels with equal amounts keep the order in which they were met.
    std::stable_sort(items.begin(), items.end(), [](const BreakdownItem& a, const BreakdownItem& b) { return a.amount > b.amount; });
    return items;
  }

 private:
  // Positions and not pointers, because the entries move when their vector grows.
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<std::pair<std::string, Bucket>> entries_;
};

bool compareTrendPoints(const TrendPoint& a, const TrendPoint& b) {
  // Dates are compared when both points have one, because as text "Apr 1, 2024" would come before
  // "Mar 31, 2024".
  if (a.date && b.date) return *a.date < *b.date;
  return a.label < b.label;
}

bool compareProductRank(const ProductRank& a, const ProductRank& b) {
  if (a.quantity != b.quantity) return a.quantity > b.quantity;
  return a.revenue > b.revenue;
}

std::string shortenLabel(const std::string& text) { return text.size() > 8 ? text.substr(0, 8) : text; }

std::string friendlyDateLabel(const json& value) {
  if (const auto date = parseDate(value)) return formatDate(*date);
  return titleize(textOf(value));
}

double readFirst(const json& object, std::initializer_list<const char*> keys, double fallback) {
  for (const char* key : keys) {
    // A value that does not read as a number is passed over, but a readable 0 is an answer and
    // ends the search.
    if (const auto value = toDouble(at(object, key))) return *value;
  }
  return fallback;
}

// An entry of a map answer: a bare value is the amount; an object gives its amount and count by keys.
std::pair<double, long long> mapEntryFigures(const json& entry, std::initializer_list<const char*> amountKeys,
                                             std::initializer_list<const char*> countKeys) {
  // For a bare value asMap gives an empty map, which leads to reading the entry itself: 120.5
  // gives that amount and a count of 0. An empty object takes the same path and gives 0 for both.
  const json& object = asMap(entry);
  if (object.empty()) return {toDouble(entry).value_or(0), 0};
  return {readFirst(object, amountKeys, 0), roundedHalfAway(readFirst(object, countKeys, 0))};
}

// A period that is not a full date keeps a text label: "2024-03" has no day to parse and shows as
// "2024 03" in both labels, while "2024-03-01" gives "Mar 1, 2024" and, for the short one, "Mar
// 1".
TrendPoint pointFor(const std::string& period, double amount, long long orders) {
  TrendPoint point;
  point.amount = amount;
  point.orders = orders;
  point.date = period.empty() ? std::nullopt : parseDate(json(period));
  point.label = period.empty() ? std::string("Period") : friendlyDateLabel(json(period));
  point.shortLabel = point.date ? monthDay(dayOf(*point.date)) : shortenLabel(titleize(period));
  return point;
}

std::vector<TrendPoint> trendFromList(const json& value) {
  std::vector<TrendPoint> points;
  for (const auto& element : asList(value)) {
    const json& entry = asMap(element);
    if (entry.empty()) continue;
    const std::string period = firstString({&at(entry, "date"), &at(entry, "day"), &at(entry, "week"), &at(entry, "month"),
                                            &at(entry, "period"), &at(entry, "label")});
    const double amount = readFirst(entry, {"sales", "revenue", "total_sales", "total_revenue", "amount", "value"}, 0);
    const long long orders = roundedHalfAway(readFirst(entry, {"orders", "order_count", "total_orders", "count"}, 0));
    // An entry without a period is kept under the label "Period" as long as it has figures; one
    // with nothing to show is dropped.
    if (period.empty() && !(amount > 0) && orders == 0) continue;
    points.push_back(pointFor(period, amount, orders));
  }
  std::stable_sort(points.begin(), points.end(), compareTrendPoints);
  return points;
}

std::vector<TrendPoint> trendFromMap(const json& value) {
  std::vector<TrendPoint> points;
  // The member names are the periods here, so they are parsed and labelled as a list entry's
  // period field would be.
  for (const auto& [key, entry] : asMap(value).items()) {
    const auto [amount, orders] =
        mapEntryFigures(entry, {"sales", "revenue", "total_sales", "total_revenue", "amount", "value"}, {"orders", "order_count", "count"});
    TrendPoint point;
    point.amount = amount;
    point.orders = orders;
    point.date = parseDate(json(key));
    point.label = friendlyDateLabel(json(key));
    point.shortLabel = point.date ? monthDay(dayOf(*point.date)) : shortenLabel(titleize(key));
    points.push_back(std::move(point));
  }
  std::stable_sort(points.begin(), points.end(), compareTrendPoints);
  return points;
}

std::vector<TrendPoint> trendFromOrders(const SalesReportRequest& request,
                                        const std::vector<std::shared_ptr<const ReportOrder>>& orders) {
  struct TrendBucket {
    std::string label, shortLabel;
    WallTime start{};
    double amount = 0;
    long long orders = 0;
  };
  // One bucket per month, week or day, under a key made from its start. A period without sales
  // gets no bucket, and so no point in the trend.
  std::map<std::string, TrendBucket> buckets;
  for (const auto& order : orders) {
    // An order without a date counts in the totals but has no place in time.
    if (!order->dated || !order->countsAsSale()) continue;
    const year_month_day day = dayOf(order->date);
    std::string key;
    TrendBucket fresh;
    if (request.groupBy == "month") {
      key = fmt::format("{}-{:02d}", int(day.year()), unsigned(day.month()));
      const year_month_day first{day.year(), day.month(), std::chrono::day{1}};
      fresh = {fmt::format("{} {}", kMonths[unsigned(day.month()) - 1], int(day.year())), monthShort(day), midnight(first)};
    } else if (request.groupBy == "week") {
      // Steps back to the Monday of the week: a Wednesday has weekday 3, so 2 days come off. Keyed
      // by that Monday, a week across New Year stays one bucket.
      const year_month_day monday{sys_days(day) - days(isoWeekday(day) - 1)};
      const year_month_day sunday{sys_days(monday) + days(6)};
      key = dateKey(midnight(monday));
      fresh = {monthDay(monday) + " - " + monthDay(sunday), "W" + std::to_string(weekNumber(day)), midnight(monday)};
    } else {
      // Any other grouping, "day" included, ends up here.
      key = dateKey(midnight(day));
      fresh = {formatDate(midnight(day)), monthDay(day), midnight(day)};
    }
    // The labels prepared above are used when the key is new; otherwise the bucket keeps those of
    // the first order met.
    auto [found, added] = buckets.try_emplace(key, std::move(fresh));
    found->second.amount += order->total;
    found->second.orders += 1;
  }
  std::vector<TrendPoint> points;
  for (const auto& [key, bucket] : buckets) points.push_back({bucket.label, bucket.shortLabel, bucket.amount, bucket.orders, bucket.start});
  std::stable_sort(points.begin(), points.end(), compareTrendPoints);
  return points;
}

std::vector<BreakdownItem> breakdownEntry(std::vector<BreakdownItem> items) {
  std::stable_sort(items.begin(), items.end(), [](const BreakdownItem& a, const BreakdownItem& b) { return a.amount > b.amount; });
  return items;
}

// The first readable key wins, so the order matters. As a constant of the namespace, the list and
// the array behind it live for the whole run, and it can be handed on freely.
const std::initializer_list<const char*> kBreakdownAmountKeys = {"total_amount", "amount", "sales", "total_sales", "revenue", "value"};

std::vector<BreakdownItem> breakdownFromList(const json& value) {
  std::vector<BreakdownItem> items;
  for (const auto& element : asList(value)) {
    const json& entry = asMap(element);
    if (entry.empty()) continue;
    const std::string label = firstString({&at(entry, "payment_method"), &at(entry, "method"), &at(entry, "label"), &at(entry, "name")},
                                          "Unknown");
    const double amount = readFirst(entry, kBreakdownAmountKeys, 0);
    const long long count = roundedHalfAway(readFirst(entry, {"order_count", "orders", "count"}, 0));
    // Methods with neither takings nor orders are left out. An answer holding nothing but such
    // entries therefore counts as empty, and paymentMixOf moves on to its next source.
    if (amount > 0 || count != 0) items.push_back({titleize(label), amount, count});
  }
  return breakdownEntry(std::move(items));
}

std::vector<BreakdownItem> breakdownFromMap(const json& value) {
  std::vector<BreakdownItem> items;
  for (const auto& [key, entry] : asMap(value).items()) {
    const auto [amount, count] = mapEntryFigures(entry, kBreakdownAmountKeys, {"order_count", "orders", "count"});
    if (amount > 0 || count != 0) items.push_back({titleize(key), amount, count});
  }
  return breakdownEntry(std::move(items));
}

std::vector<BreakdownItem> paymentMixOf(const json& answer, const std::vector<std::shared_ptr<const ReportOrder>>& orders) {
  const json& source = firstPresent(answer, {"payment_methods", "payment_methods_breakdown", "payment_method_breakdown"});
  // Both shapes are tried without asking for the type, since the reader for the wrong shape finds
  // nothing. When neither gives an entry, the mix is added up from the orders.
  if (!source.is_null()) {
    if (auto items = breakdownFromList(source); !items.empty()) return items;
    if (auto items = breakdownFromMap(source); !items.empty()) return items;
  }
  Buckets buckets;
  for (const auto& order : orders) {
    if (!order->countsAsSale()) continue;
    for (const auto& [label, amount] : order->payments) {
      // A split order adds one to the count of each method it was paid with, so the counts can add
      // up to more than the number of orders.
      Bucket& bucket = buckets[label];
      bucket.amount += amount;
      bucket.count += 1;
    }
  }
  return buckets.sorted();
}

std::vector<BreakdownItem> statusMixOf(const std::vector<std::shared_ptr<const ReportOrder>>& orders) {
  Buckets buckets;
  for (const auto& order : orders) {
    Bucket& bucket = buckets[titleize(order->status)];
    // The amount repeats the count, so that `sorted` ranks the statuses by number of orders.
    // Voided and refunded orders are counted here too, unlike in the sales figures.
    bucket.amount += 1;
    bucket.count += 1;
  }
  return buckets.sorted();
}

const json& productObjectOf(const json& entry) { return asMap(firstPresent(entry, {"product_details", "product"})); }

std::vector<ProductRank> topProductsOf(const json& answer, const std::vector<std::shared_ptr<const ReportOrder>>& orders) {
  std::vector<ProductRank> ranks;
  const json& listed = asList(at(answer, "top_products"));
  // A ranking in the answer is taken when it lists something; otherwise the lines of the orders
  // that count as sales are added up.
  if (!listed.empty()) {
    for (const auto& element : listed) {
      const json& entry = asMap(element);
      if (entry.empty()) continue;
      const json& product = productObjectOf(entry);
      ranks.push_back({firstString({&at(entry, "product__name"), &at(entry, "product_name"), &at(entry, "name"), &at(product, "name")},
                                   "Unnamed product"),
                       firstDouble({&at(entry, "quantity_sold"), &at(entry, "total_quantity"), &at(entry, "quantity"),
                                    &at(entry, "qty"), &at(entry, "total_sold")}),
                       firstDouble({&at(entry, "total_revenue"), &at(entry, "revenue"), &at(entry, "total_sales"),
                                    &at(entry, "sales"), &at(entry, "total_amount"), &at(entry, "amount")})});
    }
  } else {
    std::unordered_map<std::string, std::size_t> index;
    for (const auto& order : orders) {
      if (!order->countsAsSale()) continue;
      for (const auto& line : order->items) {
        const json& product = productObjectOf(line);
        const std::string name = firstString({&at(line, "product_name"), &at(line, "name"), &at(product, "name")}, "Unnamed product");
        // A line without a quantity counts as one piece. Its revenue is the first readable total,
        // or else price times quantity: a price of 4.50 and a quantity of 2 give 9.
        const double quantity = readFirst(line, {"quantity", "qty"}, 1);
        double revenue = 0;
        if (const auto total = [&]() -> std::optional<double> {
              for (const char* key : {"total_price", "line_total", "subtotal", "total", "amount"}) {
                if (const auto value = toDouble(at(line, key))) return value;
              }
              return std::nullopt;
            }()) {
          revenue = *total;
        } else {
          revenue = readFirst(line, {"unit_price", "price"}, 0) * quantity;
        }
        // Lines are merged by product name. `index` holds positions because `ranks` grows while it
        // is being filled.
        const auto [found, added] = index.try_emplace(name, ranks.size());
        if (added) ranks.push_back({name, 0, 0});
        ranks[found->second].quantity += quantity;
        ranks[found->second].revenue += revenue;
      }
    }
  }
  std::stable_sort(ranks.begin(), ranks.end(), compareProductRank);
  return ranks;
}

std::vector<std::shared_ptr<const ReportOrder>> parseOrders(const json& answer) {
  std::vector<std::shared_ptr<const ReportOrder>> orders;
  // An empty "orders" list still counts as present, so the other two keys are not looked at in
  // that case.
  for (const auto& element : asList(firstPresent(answer, {"orders", "results", "recent_orders"}))) {
    const json& order = asMap(element);
    if (order.empty()) continue;
    orders.push_back(std::make_shared<const ReportOrder>(ReportOrder::fromMap(order)));
  }
  return orders;
}

void newestFirst(std::vector<std::shared_ptr<const ReportOrder>>& orders) {
  // Orders of the same moment keep their place. This order also settles ties in the rankings,
  // which list equal amounts as they were first met.
  std::stable_sort(orders.begin(), orders.end(), [](const auto& a, const auto& b) { return a->date > b->date; });
}

std::vector<BreakdownItem> rankOrdersByLabel(const std::vector<std::shared_ptr<const ReportOrder>>& orders,
                                             const std::function<std::string(const ReportOrder&)>& labelOf) {
  Buckets buckets;
  for (const auto& order : orders) {
    if (!order->countsAsSale()) continue;
    std::string label = trimText(labelOf(*order));
    if (label.empty()) label = "Unknown";
    Bucket& bucket = buckets[label];
    bucket.amount += order->total;
    bucket.count += 1;
  }
  return buckets.sorted();
}

std::vector<std::string> distinctSorted(const std::vector<std::string>& texts) {
  std::vector<std::string> kept;
  for (const auto& text : texts) {
    std::string value = trimText(text);
    // "All" is dropped because `filtered` reads that word as no filter, so an option of that name
    // could not be picked.
    if (value.empty() || lowerText(value) == "all") continue;
    if (std::find(kept.begin(), kept.end(), value) == kept.end()) kept.push_back(std::move(value));
  }
  std::stable_sort(kept.begin(), kept.end(), [](const std::string& a, const std::string& b) { return titleize(a) < titleize(b); });
  return kept;
}

}  // namespace

// ---- readers ----

std::optional<double> toDouble(const json& value) {
  if (value.is_number()) return value.get<double>();
  // Booleans, null, lists and objects give no number. Neither does text with anything besides the
  // number, though blanks round it are trimmed.
  if (!value.is_string()) return std::nullopt;
  const std::string text = trimText(value.get_ref<const std::string&>());
  // A plain number: "-", digits (grouped by "," in threes, or not at all), and a "." fraction.
  std::string plain;
  std::size_t at = 0;
  if (at < text.size() && text[at] == '-') plain.push_back(text[at++]);
  const std::size_t intStart = at;
  std::size_t groupDigits = 0;
  bool grouped = false;
  while (at < text.size() && (std::isdigit(static_cast<unsigned char>(text[at])) || text[at] == ',')) {
    if (text[at] == ',') {
      // One to three digits may stand before the first comma and exactly three between commas:
      // "1,234,567" passes and "1234,567" does not. The check after the loop covers the last group
      // and refuses "12,34".
      if ((grouped ? groupDigits != 3 : (groupDigits == 0 || groupDigits > 3))) return std::nullopt;
      grouped = true;
      groupDigits = 0;
    } else {
      plain.push_back(text[at]);
      ++groupDigits;
    }
    ++at;
  }
  if (grouped && groupDigits != 3) return std::nullopt;
  const bool intDigits = at > intStart;
  bool fractionDigits = false;
  if (at < text.size() && text[at] == '.') {
    plain.push_back('.');
    ++at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
      plain.push_back(text[at++]);
      fractionDigits = true;
    }
  }
  // A sign or letter the loops did not take leaves text over and fails here, as in "+5", "$5" and
  // "1e3". A lone "-" or "." fails for want of a digit, while ".5" passes.
  if (at != text.size() || (!intDigits && !fractionDigits)) return std::nullopt;
  if (plain.back() == '.') plain.pop_back();
  double parsed = 0;
  // from_chars ignores the locale, so the point is the decimal mark whatever the language of the
  // device. A number too large for a double is refused.
  const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), parsed);
  if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(parsed)) return std::nullopt;
  return parsed;
}

double firstDouble(std::initializer_list<const json*> values, double fallback) {
  for (const json* value : values) {
    if (const auto read = toDouble(*value)) return *read;
  }
  return fallback;
}

long long firstInt(std::initializer_list<const json*> values, long long fallback) {
  for (const json* value : values) {
    // Rounds and does not cut, so a quantity of "2.5" reads as 3.
    if (const auto read = toDouble(*value)) return roundedHalfAway(*read);
  }
  return fallback;
}

std::string firstString(std::initializer_list<const json*> values, std::string fallback) {
  for (const json* value : values) {
    if (value->is_null()) continue;
    // An object stands for its name, looked up by the same rules one level down; without a name
    // the search goes on to the next value. A customer sent as an object and one sent as plain
    // text thus read alike.
    if (value->is_object()) {
      std::string named = firstString({&at(*value, "full_name"), &at(*value, "name"), &at(*value, "label"), &at(*value, "title")});
      if (!named.empty()) return named;
      continue;
    }
    std::string text = trimText(textOf(*value));
    // The word "null", in upper or lower case, counts as missing, as does a text of blanks.
    if (!text.empty() && lowerText(text) != "null") return text;
  }
  return fallback;
}

const json& asMap(const json& value) {
  // The shared empty object lets a value of another type be read and looped over as if it had no
  // members. What is returned refers to `value` or to this static, so the result must not outlive
  // the value passed in.
  static const json empty = json::object();
  return value.is_object() ? value : empty;
}

const json& asList(const json& value) {
  static const json empty = json::array();
  return value.is_array() ? value : empty;
}

const json& at(const json& object, const char* key) { return jsonMember(object, key); }

const json& firstPresent(const json& object, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const json& value = at(object, key);
    // Null counts as absent, while 0, an empty text and an empty list count as present and end the
    // search.
    if (!value.is_null()) return value;
  }
  return at(object, "");
}

std::optional<WallTime> parseDate(const json& value) {
  if (value.is_null()) return std::nullopt;
  // A number is read as text as well, so 20240301 or a count of seconds has no dashes and gives no
  // date.
  const std::string text = trimText(textOf(value));
  if (text.empty()) return std::nullopt;
  return parseIso(text);
}

std::string dateKey(WallTime date) {
  const year_month_day day = dayOf(date);
  // Padded with zeros, so that keys sort by date when compared as text. It also serves as the
  // bucket key of the trend and as part of the export's file name.
  return fmt::format("{:04d}-{:02d}-{:02d}", int(day.year()), unsigned(day.month()), unsigned(day.day()));
}

std::string formatDate(WallTime date) {
  const year_month_day day = dayOf(date);
  return fmt::format("{} {}, {}", monthShort(day), unsigned(day.day()), int(day.year()));
}

std::string titleize(std::string_view text) {
  std::string spaced = trimText(text);
  for (char& c : spaced) {
    // With this and the change of case below, "gift-card" and "GIFT_CARD" both become "Gift Card".
    if (c == '_' || c == '-') c = ' ';
  }
  std::string result;
  std::size_t at = 0;
  while (at < spaced.size()) {
    while (at < spaced.size() && std::isspace(static_cast<unsigned char>(spaced[at]))) ++at;
    std::size_t end = at;
    while (end < spaced.size() && !std::isspace(static_cast<unsigned char>(spaced[end]))) ++end;
    if (end > at) {
      if (!result.empty()) result.push_back(' ');
      result.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(spaced[at]))));
      for (std::size_t i = at + 1; i < end; ++i) result.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(spaced[i]))));
    }
    at = end;
  }
  // The result is never empty: a text of blanks or dashes gives "Unknown", so it can serve as a
  // label or a bucket name without a check.
  return result.empty() ? std::string("Unknown") : result;
}

WallTime nowLocal() {
  const auto now = system_clock::now();
  const std::time_t whole = system_clock::to_time_t(now);
  std::tm local{};
  // localtime_r fills this function's own struct, where localtime would share one between threads.
  // The fields count years from 1900 and months from 0, hence the additions below.
  localtime_r(&whole, &local);
  const year_month_day day{year{local.tm_year + 1900}, month{unsigned(local.tm_mon + 1)}, std::chrono::day{unsigned(local.tm_mday)}};
  const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  return midnight(day) + hours(local.tm_hour) + minutes(local.tm_min) + seconds(local.tm_sec) + milliseconds(millis);
}

// ---- orders ----

ReportOrder ReportOrder::fromMap(const json& order) {
  ReportOrder made;
  // When the customer is a plain text, asMap gives an empty object here and the reads below fall
  // through to the order's own fields. The cashier works the same way.
  const json& customer = asMap(firstPresent(order, {"customer_details", "customer"}));
  const json& cashier = asMap(firstPresent(order, {"cashier_details", "cashier"}));
  for (const auto& element : asList(firstPresent(order, {"items_data", "items", "order_items", "line_items"}))) {
    if (const json& line = asMap(element); !line.empty()) made.items.push_back(line);
  }
  made.id = firstString({&at(order, "id")});
  made.total = firstDouble({&at(order, "total"), &at(order, "grand_total"), &at(order, "amount")});
  made.paymentMethod = firstString({&at(order, "payment_method_label"), &at(order, "payment_method_name"), &at(order, "payment_method")},
                                   "Unknown");
  // Held in a variable because firstString takes addresses. An id of 17 gives "#17"; without an id
  // it is null and gets passed over, which leaves "Order".
  const json hashId = made.id.empty() ? json() : json("#" + made.id);
  made.number = firstString({&at(order, "order_number"), &at(order, "receipt_number"), &at(order, "reference"), &hashId}, "Order");
  made.customer = firstString({&at(customer, "full_name"), &at(customer, "name"), &at(customer, "customer_name"),
                               &at(order, "customer_name"), &at(order, "customer")},
                              "Walk-in customer");
  made.cashier = firstString({&at(cashier, "full_name"), &at(cashier, "name"), &at(order, "cashier_name"), &at(order, "cashier")},
                             "Unknown cashier");
  made.status = firstString({&at(order, "status")}, "completed");
  if (const auto date = parseDate(firstPresent(order, {"created_at", "completed_at", "date"}))) {
    made.date = *date;
  } else {
    // An undated order takes the present time, so it can be sorted and printed like the others;
    // the cleared flag keeps it out of the trend.
    made.date = nowLocal();
    made.dated = false;
  }
  made.subtotal = firstDouble({&at(order, "subtotal")});
  made.tax = firstDouble({&at(order, "tax"), &at(order, "total_tax")});
  made.discount = firstDouble({&at(order, "discount"), &at(order, "total_discount")});
  long long counted = 0;
  // A line without a quantity counts as one, so a line of 2 and a line without a figure make 3.
  // The sum is used when the order gives no count of its own.
  for (const auto& line : made.items) counted += firstInt({&at(line, "quantity"), &at(line, "qty")}, 1);
  made.itemCount = firstInt({&at(order, "item_count"), &at(order, "items_count")}, counted);
  const json& method = at(order, "payment_method");
  if (method.is_string() && method.get_ref<const std::string&>() == "split") {
    const json& splits = at(asMap(at(order, "fiscal_metadata")), "split_tenders");
    for (const Tender& tender : PaymentMethodUtils::splitTenders(splits, made.total)) {
      // Tenders of the same name are merged, cash of 10 and of 5 into one entry of 15, so an order
      // appears once under each method.
      const auto found = std::find_if(made.payments.begin(), made.payments.end(), [&](const auto& e) { return e.first == tender.name; });
      if (found == made.payments.end()) {
        made.payments.emplace_back(tender.name, tender.amount);
      } else {
        found->second += tender.amount;
      }
    }
  } else {
    // Any other order gets a single entry for its whole total, so the payment mix and the payment
    // filter read both kinds in the same way.
    made.payments.emplace_back(made.paymentMethod, made.total);
  }
  // Comes last because the text is made from the fields above. While the index is empty searchText
  // builds it; later calls return this stored copy.
  made.searchIndex = made.searchText();
  return made;
}

std::string ReportOrder::searchText() const {
  if (!searchIndex.empty()) return searchIndex;
  std::string text = id + " " + number + " " + customer + " " + cashier + " " + paymentMethod + " " + status;
  for (const auto& line : items) {
    const json& product = asMap(at(line, "product"));
    text += " " + firstString({&at(line, "product_name"), &at(line, "name"), &at(product, "name"), &at(line, "sku"), &at(product, "sku")});
  }
  return lowerText(std::move(text));
}

std::string ReportOrder::paymentMethodLabel() const { return paymentMethod.empty() ? std::string("Unknown") : titleize(paymentMethod); }

bool ReportOrder::countsAsSale() const {
  const std::string state = lowerText(trimText(status));
  // A status that is not listed counts as a sale, an unknown one included. A new status that is no
  // sale has to be added here, which then takes it out of the totals, the trend and the rankings
  // together.
  return state != "void" && state != "voided" && state != "cancelled" && state != "canceled" && state != "refunded";
}

// ---- requests ----

bool SalesReportRequest::operator==(const SalesReportRequest& other) const {
  // Requests are equal when they cover the same days with the same grouping; the time of day is
  // ignored. hashValue uses the same three texts, and the two must change together, or equal
  // requests could get different hashes.
  return dateKey(start) == dateKey(other.start) && dateKey(end) == dateKey(other.end) && groupBy == other.groupBy;
}

std::size_t SalesReportRequest::hashValue() const {
  const std::hash<std::string> hash;
  std::size_t value = hash(dateKey(start));
  value = value * 31 + hash(dateKey(end));
  return value * 31 + hash(groupBy);
}

std::string bestGroupByForRange(WallTime start, WallTime end) {
  // Both ends count, so March 1 to 31 makes 31 days and goes by day. 32 to 90 days go by week, and
  // 91 or more by month. The absolute value lets swapped dates give the same result.
  const auto d = std::llabs((sys_days(dayOf(end)) - sys_days(dayOf(start))).count()) + 1;
  if (d > 90) return "month";
  if (d > 31) return "week";
  return "day";
}

WallTime endOfDay(WallTime date) { return midnight(dayOf(date)) + days(1) - milliseconds(1); }

// ---- reports ----

SalesReport SalesReport::fromRaw(const json& answer, const SalesReportRequest& request) {
  SalesReport report;
  const json& period = asMap(at(answer, "period"));
  const json& s = asMap(at(answer, "summary"));
  report.orders = parseOrders(answer);
  newestFirst(report.orders);
  // Sums over the orders that count as sales. They serve as fallbacks where the answer gives no
  // figure of its own.
  double sumTotals = 0, sumTax = 0, sumDiscounts = 0;
  long long sumItems = 0;
  for (const auto& order : report.orders) {
    if (!order->countsAsSale()) continue;
    sumTotals += order->total;
    sumTax += order->tax;
    sumDiscounts += order->discount;
    sumItems += order->itemCount;
  }
  const long long sales = static_cast<long long>(std::count_if(report.orders.begin(), report.orders.end(),
                                                              [](const auto& o) { return o->countsAsSale(); }));
  ReportSummary& f = report.summary;
  // Figures are looked for in the summary first, then at the top level of the answer. Revenue and
  // the order count have to be set before the average and the margins, which are worked out from
  // them.
  f.revenue = firstDouble({&at(s, "total_revenue"), &at(s, "total_sales"), &at(s, "gross_sales"), &at(answer, "total_revenue"),
                           &at(answer, "total_sales")},
                          sumTotals);
  f.orderCount = firstInt({&at(s, "total_orders"), &at(s, "order_count"), &at(answer, "total_orders"), &at(answer, "order_count")},
                          sales);
  f.itemsSold = firstInt({&at(s, "total_items_sold"), &at(s, "items_sold"), &at(answer, "total_items_sold"), &at(answer, "items_sold")},
                         sumItems);
  // Without orders the fallback is 0, which avoids a division by zero; a revenue of 300 over 12
  // orders gives 25.
  f.averageOrderValue = firstDouble({&at(s, "average_order_value"), &at(s, "avg_order_value"), &at(answer, "average_order_value"),
                                     &at(answer, "avg_order_value")},
                                    f.orderCount < 1 ? 0 : f.revenue / static_cast<double>(f.orderCount));
  f.tax = firstDouble({&at(s, "total_tax"), &at(s, "tax_collected"), &at(answer, "total_tax"), &at(answer, "tax_collected")}, sumTax);
  f.discounts = firstDouble({&at(s, "total_discounts"), &at(s, "total_discount"), &at(s, "discounts"), &at(answer, "total_discounts")},
                            sumDiscounts);
  f.netSales = firstDouble({&at(s, "net_sales"), &at(s, "net_revenue"), &at(answer, "net_sales")}, f.revenue);
  f.costOfGoodsSold = firstDouble({&at(s, "cost_of_goods_sold"), &at(s, "cogs"), &at(answer, "cost_of_goods_sold")});
  f.grossProfit = firstDouble({&at(s, "gross_profit"), &at(answer, "gross_profit")});
  // The fallback needs the gross profit set just above: 50 on a revenue of 200 gives 25 percent.
  // With no revenue it is 0.
  f.grossMarginPercent = firstDouble({&at(s, "gross_margin_percent"), &at(answer, "gross_margin_percent")},
                                     f.revenue == 0 ? 0 : f.grossProfit / f.revenue * 100);
  f.operatingExpenses = firstDouble({&at(s, "operating_expenses"), &at(answer, "operating_expenses")});
  f.netProfit = firstDouble({&at(s, "net_profit"), &at(answer, "net_profit")}, f.grossProfit - f.operatingExpenses);
  f.netMarginPercent = firstDouble({&at(s, "net_margin_percent"), &at(answer, "net_margin_percent")},
                                   f.revenue == 0 ? 0 : f.netProfit / f.revenue * 100);
  // The first date present is the one that gets parsed. If it is unreadable, the date of the
  // request is used and the remaining keys are not tried.
  report.start = parseDate(firstPresent(period, {"start_date"}).is_null()
                               ? firstPresent(answer, {"period_start", "start_date"})
                               : at(period, "start_date"))
                     .value_or(request.start);
  report.end = parseDate(firstPresent(period, {"end_date"}).is_null() ? firstPresent(answer, {"period_end", "end_date"})
                                                                       : at(period, "end_date"))
                   .value_or(request.end);
  // The first key whose list gives a point wins. An empty or unreadable list does not end the
  // search; after these keys come the ones holding maps, and then the orders themselves.
  for (const char* key : {"daily_breakdown", "sales_trend", "revenue_trend", "weekly_revenue", "monthly_revenue", "sales_by_period"}) {
    if (report.trend = trendFromList(at(answer, key)); !report.trend.empty()) break;
  }
  if (report.trend.empty()) {
    for (const char* key : {"sales_by_day", "sales_by_date", "hourly_sales"}) {
      if (report.trend = trendFromMap(at(answer, key)); !report.trend.empty()) break;
    }
  }
  if (report.trend.empty()) report.trend = trendFromOrders(request, report.orders);
  report.paymentMix = paymentMixOf(answer, report.orders);
  report.topProducts = topProductsOf(answer, report.orders);
  report.statusMix = statusMixOf(report.orders);
  return report;
}

SalesReport SalesReport::fromOrders(WallTime start, WallTime end, std::vector<std::shared_ptr<const ReportOrder>> orders,
                                    const SalesReportRequest& request) {
  SalesReport report;
  report.start = start;
  report.end = end;
  // Marks the profit figures as unknown: nothing below works out costs or expenses, and the export
  // prints "n/a" for them.
  report.isFiltered = true;
  newestFirst(orders);
  report.orders = std::move(orders);
  ReportSummary& f = report.summary;
  for (const auto& order : report.orders) {
    if (!order->countsAsSale()) continue;
    f.revenue += order->total;
    f.orderCount += 1;
    f.itemsSold += order->itemCount;
    f.tax += order->tax;
    f.discounts += order->discount;
  }
  f.averageOrderValue = f.orderCount == 0 ? 0 : f.revenue / static_cast<double>(f.orderCount);
  // The totals are after discount already: net sales are what the orders took.
  f.netSales = f.revenue;
  // An answer without members sends both helpers below to the path that counts from the orders.
  static const json kNoAnswer = json::object();
  report.trend = trendFromOrders(request, report.orders);
  report.paymentMix = paymentMixOf(kNoAnswer, report.orders);
  report.topProducts = topProductsOf(kNoAnswer, report.orders);
  report.statusMix = statusMixOf(report.orders);
  return report;
}

std::shared_ptr<const SalesReport> SalesReport::filtered(std::shared_ptr<const SalesReport> report, const SalesReportRequest& request,
                                                         std::string_view paymentMethod, std::string_view search,
                                                         std::string_view status) {
  const std::string wanted = lowerText(trimText(search));
  const std::string payment = lowerText(trimText(paymentMethod));
  const std::string state = lowerText(trimText(status));
  // Hands back the same report, with the answer's own figures and profits. For payment and status
  // the word "all" means no filter and an empty text does not; for the search it is the empty
  // text.
  if (wanted.empty() && payment == "all" && state == "all") return report;
  std::vector<std::shared_ptr<const ReportOrder>> kept;
  for (const auto& order : report->orders) {
    if (!wanted.empty() && (order->searchIndex.empty() ? order->searchText() : order->searchIndex).find(wanted) == std::string::npos) {
      continue;
    }
    // One matching tender is enough, so a split order is found under each of its methods. The
    // rebuilt report then counts its full total, not just the part paid that way.
    if (payment != "all" &&
        std::none_of(order->payments.begin(), order->payments.end(), [&](const auto& e) { return lowerText(e.first) == payment; })) {
      continue;
    }
    if (state != "all" && lowerText(trimText(order->status)) != state) continue;
    // Copies the pointer and not the order, so both reports share it.
    kept.push_back(order);
  }
  return std::make_shared<const SalesReport>(fromOrders(report->start, report->end, std::move(kept), request));
}

std::vector<std::string> SalesReport::statusOptions() const {
  std::vector<std::string> texts;
  for (const auto& order : orders) texts.push_back(order->status);
  return distinctSorted(texts);
}

std::vector<std::string> SalesReport::paymentMethodOptions() const {
  std::vector<std::string> texts;
  for (const auto& order : orders) {
    for (const auto& [label, amount] : order->payments) texts.push_back(label);
  }
  return distinctSorted(texts);
}

std::vector<ProductBandData> SalesReport::productPerformanceBands() const {
  std::vector<ProductRank> ranks = topProducts;
  std::stable_sort(ranks.begin(), ranks.end(), compareProductRank);
  const auto n = static_cast<long long>(ranks.size());
  if (n == 0) return {};
  // Rounded thirds, with at least one product in the top band. 10 products give a = 3 and b = 7,
  // so bands of 3, 4 and 3; 2 products give a = b = 1, so one at the top, one at the bottom and no
  // middle band.
  const long long a = std::max<long long>(1, roundedHalfAway(static_cast<double>(n) / 3.0));
  const long long b = std::max<long long>(a, roundedHalfAway(2.0 * static_cast<double>(n) / 3.0));
  auto slice = [&](long long from, long long to) {
    return std::vector<ProductRank>(ranks.begin() + from, ranks.begin() + std::min(to, n));
  };
  std::vector<ProductBandData> bands{{"top", "Top selling", "Fastest moving products by quantity sold.", 1, slice(0, a)}};
  if (b > a) {
    // The number is the rank at which the band begins, counted from 1: with 10 products the middle
    // band starts at 4 and the last at 8.
    bands.push_back({"moderate", "Moderate selling", "Products moving steadily but below the leaders.", static_cast<int>(a + 1),
                     slice(a, b)});
  }
  if (b < n) {
    bands.push_back({"least", "Least selling", "Slow movers that may need review or promotion.", static_cast<int>(b + 1), slice(b, n)});
  }
  return bands;
}

std::vector<BreakdownItem> rankOrdersByCustomer(const std::vector<std::shared_ptr<const ReportOrder>>& orders) {
  return rankOrdersByLabel(orders, [](const ReportOrder& order) {
    const std::string name = trimText(order.customer);
    return name.empty() ? std::string("Walk-in customer") : name;
  });
}

std::vector<BreakdownItem> rankOrdersByCashier(const std::vector<std::shared_ptr<const ReportOrder>>& orders) {
  return rankOrdersByLabel(orders, [](const ReportOrder& order) {
    const std::string name = trimText(order.cashier);
    return name.empty() ? std::string("Unknown cashier") : name;
  });
}

}  // namespace sales_report
