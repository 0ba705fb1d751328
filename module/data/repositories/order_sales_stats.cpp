// Sales figures of the order repository: the server's daily figures and dashboard, kept as offline cache
// entries, and the dashboard the device computes from the orders and invoices it holds while the server
// cannot be reached; the profit-and-loss and sales reports (server only).
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>

#include "core/utils/parallel_runs.hpp"
#include "core/utils/text.hpp"
#include "data/models/pos/order_keys.hpp"
#include "data/models/tenant/payment_method_utils.hpp"
#include "data/repositories/order_repository.hpp"
#include "data/repositories/invoice_order.hpp"
#include "data/services/local_days.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "data/services/local_sales_figures.hpp"
#include "data/services/local_time.hpp"
#include "data/services/paging.hpp"
#include "data/repositories/modules/module_calls.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono;

// Supplies sales figures, from the server when it answers and otherwise from records held on the
// device. The calls for the daily figures and the dashboard store a good answer in the offline
// cache; when they fail they turn to the cached entry or to the local build, in an order that
// differs between the two. The local build merges queued sales with the stored order summaries,
// gathers the invoice figures and hands both, with the current time, to salesDashboard. The local
// daily figures are cut out of that dashboard. The two reports have neither a cache nor a local
// build here.
constexpr const char* kDailyStatsKey = "sales.daily_stats";
constexpr const char* kDashboardKey = "sales.dashboard_stats";
constexpr const char* kDailyStatsPath = "/api/orders/dashboard-stats/";
constexpr const char* kDashboardPath = "/api/orders/sales-dashboard/";
// Starts at Monday, while std::chrono::weekday encodes Sunday as 0, so the weekly figures shift
// the index before reading it.
constexpr std::array<const char*, 7> kDayNames{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// A pending or processing order already counts as a sale; only cancelled and refunded ones are
// left out.
bool isSellableOrder(const OrderSummary& order) {
  return order.status != OrderStatus::cancelled && order.status != OrderStatus::refunded;
}

double sumOrders(const std::vector<const OrderSummary*>& orders) {
  double sum = 0;
  for (const OrderSummary* order : orders) sum += order->total;
  return sum;
}

// Runs of whitespace yield no empty words: " Ann  Lee " gives "Ann" and "Lee", and blank text
// gives an empty list.
std::vector<std::string> wordsOf(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is emptied before the next word is
      // gathered.
      word.clear();
    } else {
      word += c;
    }
  }
  // The last word has no whitespace after it that would have made the loop store it.
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// Entries in the order their keys first appeared; each entry is summed as a plain record and becomes JSON
// only when listed.
template <typename Entry>
struct Tally {
  // Holds positions in entries, not pointers, because entries may move in memory as the vector
  // grows.
  std::unordered_map<std::string, std::size_t> index;
  std::vector<Entry> entries;

  // Calls create only when the key is new. The new position is entries.size() before the push, so
  // index and entries have to grow together. The returned reference holds only until another key
  // is added, so callers update the entry at once and keep no reference to it.
  template <typename Create>
  Entry& entry(std::string key, Create&& create) {
    const auto [at, added] = index.try_emplace(std::move(key), entries.size());
    if (added) entries.push_back(create());
    return entries[at->second];
  }
  // The stable sort keeps entries with equal figures in the order they first appeared. It moves
  // the entries out and leaves the index stale, hence the && that limits it to a tally being given
  // up.
  template <typename Field>
  std::vector<Entry> largestFirst(Field field) && {
    std::stable_sort(entries.begin(), entries.end(), [field](const Entry& a, const Entry& b) { return a.*field > b.*field; });
    return std::move(entries);
  }
};

// Totals of one product. The quantity and the revenue each go out under two names. The two name
// fields can differ: for a line with a blank name and SKU "A-1", product_name is "A-1" while
// product__name stays blank.
struct ProductFigures {
  std::string productName;
  std::string lineName;
  std::string sku;
  double quantity = 0;
  double revenue = 0;
  int orderCount = 0;
  json toJson() const {
    return json{{"product_name", productName}, {"product__name", lineName}, {"product_sku", sku},
                {"quantity_sold", quantity},   {"total_sold", quantity},    {"total_revenue", revenue},
                {"revenue", revenue},          {"order_count", orderCount}};
  }
};

// Totals of one customer. The names and the email come from the first order met for the key, which
// is the newest one because the orders are sorted before they are summed.
struct CustomerFigures {
  std::string firstName;
  std::string lastName;
  std::string email;
  double totalSpent = 0;
  int orderCount = 0;
  json toJson() const {
    return json{{"customer__first_name", firstName}, {"customer__last_name", lastName}, {"customer__email", email},
                {"total_spent", totalSpent},         {"order_count", orderCount}};
  }
};

// Today's takings of one payment method, labelled with the spelling of the newest order that used
// it.
struct MethodFigures {
  std::string label;
  double total = 0;
  int orderCount = 0;
  json toJson() const { return json{{"payment_method", label}, {"total_amount", total}, {"order_count", orderCount}}; }
};

// The index of a month counted from year 0, so that months compare and subtract as numbers.
int monthIndex(const year_month& month) {
  // March 2024 gives 2024 * 12 + 3 - 1 = 24290 and December 2023 gives 24287, so they lie 3 months
  // apart across the year end.
  return static_cast<int>(month.year()) * 12 + static_cast<int>(static_cast<unsigned>(month.month())) - 1;
}

// Lists fewer than count when there are not that many entries, and an empty array when there are
// none.
template <typename Entry>
json firstOf(const std::vector<Entry>& entries, std::size_t count) {
  json list = json::array();
  for (std::size_t i = 0; i < entries.size() && i < count; ++i) list.push_back(entries[i].toJson());
  return list;
}

std::string yearMonth(const year_month& month) {
  return fmt::format("{:04d}-{:02d}", static_cast<int>(month.year()), static_cast<unsigned>(month.month()));
}

// How the invoices' figures come to the dashboard: in the invoice list's order already; in any order, one
// figure per invoice id; or in any order where the first figure of an id stands for that invoice. The
// dashboard puts them in the list's order first.
enum class InvoiceOrder { listed, unordered, unorderedWithRepeats };

// The dashboard of the orders and the invoices' figures, as `_salesDashboardOfSummaries` gives it.
json salesDashboard(std::vector<OrderSummary> all, std::vector<InvoiceFigures> invoices, InvoiceOrder invoiceOrder, Timestamp now);

}  // namespace

// Reduces full orders to summaries and takes the same path as stored summaries, so both sources
// are counted by one set of rules.
json OrderRepository::_salesDashboardOf(std::vector<Order> all, const std::vector<Invoice>& invoices, Timestamp now) {
  std::vector<OrderSummary> summaries;
  summaries.reserve(all.size());
  for (const auto& order : all) summaries.push_back(OrderSummary::of(order));
  return _salesDashboardOfSummaries(std::move(summaries), invoices, now);
}

// Passes the invoices as already listed, so they are neither sorted nor cleared of repeated ids;
// the caller has to give each invoice once.
json OrderRepository::_salesDashboardOfSummaries(std::vector<OrderSummary> all, const std::vector<Invoice>& invoices,
                                                  Timestamp now) {
  std::vector<InvoiceFigures> figures;
  figures.reserve(invoices.size());
  for (const auto& invoice : invoices) figures.push_back(InvoiceFigures::of(invoice));
  return salesDashboard(std::move(all), std::move(figures), InvoiceOrder::listed, now);
}

namespace {

json salesDashboard(std::vector<OrderSummary> all, std::vector<InvoiceFigures> invoices, InvoiceOrder invoiceOrder, Timestamp now) {
  // Done before anything is counted, so the dropped orders are missing from every figure below,
  // local_order_count included.
  std::erase_if(all, [](const OrderSummary& order) { return !isSellableOrder(order); });
  std::vector<OrderSummary>& orders = all;
  // Newest first matters beyond display: the first order met for a product, customer or payment
  // method supplies its name or label.
  const auto newerFirst = [](const OrderSummary& a, const OrderSummary& b) { return a.createdAt > b.createdAt; };
  // The stored summaries come newest first already.
  if (!std::is_sorted(orders.begin(), orders.end(), newerFirst)) std::stable_sort(orders.begin(), orders.end(), newerFirst);

  // A local calendar date held as sys_days, so the arithmetic below counts whole days even where a
  // clock change makes a day shorter or longer than 24 hours.
  const sys_days today{localDateOf(now)};
  // Six days back plus today makes seven: if today is 10 March, the week starts on 4 March.
  const sys_days weekStart = today - days(6);
  const year_month_day todayDate{today};
  const year_month thisMonth{todayDate.year(), todayDate.month()};
  const int thisMonthIndex = monthIndex(thisMonth);
  const Timestamp todayStart = localMidnight(todayDate);

  // The four groups of figures below do not depend on one another: over many orders and invoices each group
  // is summed on a thread of its own, each sum still adding the orders (or invoices) in their order.
  std::array<std::vector<const OrderSummary*>, 7> ofDay;      // [n]: n days before today
  std::array<std::vector<const OrderSummary*>, 12> ofMonth;   // [n]: n months before this month
  // These lists, like the two arrays above, point into orders, which must not be resized or
  // reordered from here on.
  std::vector<const OrderSummary*> todays;
  std::vector<const OrderSummary*> week;
  int open = 0;
  json methodList = json::array();
  // One pass: each order counts for its day of the last seven and its month of the last twelve.
  auto sumPeriods = [&] {
    LocalDays localDays;
    for (const auto& order : orders) {
      const sys_days day = localDays.of(order.createdAt);
      // The upper bound keeps out orders dated after today. Their day difference would be
      // negative, and the cast would turn it into an index far beyond the array.
      if (day >= weekStart && day <= today) {
        week.push_back(&order);
        ofDay[static_cast<std::size_t>((today - day).count())].push_back(&order);
        if (day == today) todays.push_back(&order);
      }
      const year_month_day date{day};
      // With March 2024 as this month, an order of April 2023 gives 24290 - 24279 = 11, the last
      // slot; March 2023 gives 12 and is left out, as is a later month with its negative result.
      const int monthsBefore = thisMonthIndex - monthIndex(year_month{date.year(), date.month()});
      if (monthsBefore >= 0 && monthsBefore < 12) ofMonth[static_cast<std::size_t>(monthsBefore)].push_back(&order);
      // Counted whatever the order's date, unlike the day and month groups.
      if (order.status == OrderStatus::pending || order.status == OrderStatus::processing) ++open;
    }
    Tally<MethodFigures> methods;
    for (const OrderSummary* order : todays) {
      // A name stored on the order wins; only when it is missing or blank is a label derived from
      // the payment method, which may itself be absent.
      const std::string named = trimText(order->paymentMethodName.value_or(""));
      const std::string label =
          named.empty() ? PaymentMethodUtils::label(order->paymentMethod ? std::optional<std::string_view>(*order->paymentMethod)
                                                                         : std::nullopt)
                        : named;
      // The lower-case key lets "Cash" and "cash" share one entry.
      MethodFigures& method = methods.entry(lowerText(label), [&] { return MethodFigures{.label = label}; });
      method.total += order->total;
      ++method.orderCount;
    }
    // Listed in order of first appearance, not by amount as products and customers are.
    for (const auto& method : methods.entries) methodList.push_back(method.toJson());
  };

  std::vector<ProductFigures> topProducts;
  auto sumProducts = [&] {
    Tally<ProductFigures> products;
    for (const auto& order : orders) {
      for (const auto& line : order.lines) {
        const std::string_view sku = trimView(line.sku);
        const std::string_view name = trimView(line.name);
        // The SKU identifies the product and the name stands in only when the SKU is blank.
        // Trimming and lower case make "AB-1 " and "ab-1" one product, and a renamed product keeps
        // one entry as long as its SKU stays.
        std::string key = lowerText(sku.empty() ? name : sku);
        // A line with neither SKU nor name belongs to no product, though its amount still counts
        // through the order's total.
        if (key.empty()) continue;
        ProductFigures& product = products.entry(std::move(key), [&] {
          // Built from the newest line of the product, so a changed name shows in its latest form.
          return ProductFigures{.productName = std::string(name.empty() ? sku : name), .lineName = line.name, .sku = line.sku};
        });
        product.quantity += line.quantity;
        product.revenue += line.totalPrice;
        ++product.orderCount;
      }
    }
    topProducts = std::move(products).largestFirst(&ProductFigures::revenue);
  };

  std::vector<CustomerFigures> topCustomers;
  auto sumCustomers = [&] {
    Tally<CustomerFigures> customers;
    for (const auto& order : orders) {
      const std::string_view name = trimView(order.customerName);
      const std::string_view email = trimView(order.customerEmail);
      // The email identifies the customer, then the name; orders with neither share one "walk-in"
      // entry. An order with an email and another with only the name therefore land in two
      // entries, even for the same person.
      std::string key = !email.empty() ? lowerText(email) : !name.empty() ? lowerText(name) : std::string("walk-in");
      CustomerFigures& customer = customers.entry(std::move(key), [&] {
        // The first word becomes the first name and the rest the last name: "Ann Mary Lee" gives
        // "Ann" and "Mary Lee". Without a name the first name is "Walk-in", even if there is an
        // email.
        const auto words = wordsOf(name);
        std::string last;
        for (std::size_t i = 1; i < words.size(); ++i) last += (i > 1 ? " " : "") + words[i];
        return CustomerFigures{.firstName = words.empty() ? std::string("Walk-in") : words[0], .lastName = last,
                               .email = std::string(email)};
      });
      customer.totalSpent += order.total;
      ++customer.orderCount;
    }
    topCustomers = std::move(customers).largestFirst(&CustomerFigures::totalSpent);
  };

  int paid = 0;
  int overdue = 0;
  double due = 0;
  auto sumInvoices = [&] {
    // Repeats have to go before the sort, because only the incoming order tells which figure of an
    // id came first and so stands for the invoice.
    if (invoiceOrder == InvoiceOrder::unorderedWithRepeats) invoices = firstOfEachId(std::move(invoices));
    if (invoiceOrder != InvoiceOrder::listed) sortInvoicesNewestFirst(invoices);
    for (const auto& invoice : invoices) {
      // An invoice with nothing left to pay counts as paid whatever its status says.
      if (invoice.status == InvoiceStatus::paid || !(invoice.amountDue > 0)) ++paid;
      // The due date is compared with the start of today, so an invoice due today is not overdue
      // yet. The overdue status alone is not enough: an amount must still be open.
      if (invoice.amountDue > 0 && (invoice.status == InvoiceStatus::overdue || (invoice.dueDate && *invoice.dueDate < todayStart))) ++overdue;
      // An overpaid invoice counts as 0 and does not lower what others owe: amounts of 50 and -20
      // give 50, not 30.
      due += std::max(invoice.amountDue, 0.0);
    }
  };

  // The std::function objects hold copies of the lambdas, but these capture by reference, so the
  // results land in the locals above. Each part writes its own results, and the list of invoices
  // is changed by the invoice part alone while no other part reads it. A further part has to keep
  // to this, since the parts may run at the same time.
  const std::array<std::function<void()>, 4> parts{sumProducts, sumCustomers, sumPeriods, sumInvoices};
  // Orders and invoices count together: 3000 orders and 2000 invoices reach the limit, and below
  // it a single run is asked for, without spreading the parts over threads.
  constexpr std::size_t kRecordsForThreads = 5000;
  forEachParallelRun(orders.size() + invoices.size() >= kRecordsForThreads ? parallelRunCount(parts.size(), 1) : 1, parts.size(),
                     [&parts](std::size_t, std::size_t first, std::size_t last) {
                       for (std::size_t part = first; part < last; ++part) parts[part]();
                     });

  // The results of the parts are read from here on, so all of them must have finished.
  const double todayRevenue = sumOrders(todays);

  json weekly = json::array();
  // Oldest day first, from six days ago to today. A day without sales is still listed, with a
  // revenue of 0.
  for (int n = 6; n >= 0; --n) {
    const sys_days day = today - days(n);
    const auto& inDay = ofDay[static_cast<std::size_t>(n)];
    // Sunday, encoded as 0, becomes (0 + 6) % 7 = 6 and Monday, encoded as 1, becomes 0, matching
    // kDayNames.
    const weekday weekDay{day};
    weekly.push_back({{"date", formatIsoDate(year_month_day{day})},
                      {"day_name", kDayNames[(weekDay.c_encoding() + 6) % 7]},
                      {"revenue", sumOrders(inDay)},
                      {"order_count", inDay.size()}});
  }

  json monthly = json::array();
  for (int n = 11; n >= 0; --n) {
    // The subtraction carries over the year: 11 months before March 2024 is April 2023.
    const year_month month = thisMonth - months(n);
    const auto& inMonth = ofMonth[static_cast<std::size_t>(n)];
    monthly.push_back({{"month", yearMonth(month)},
                       {"month_name", monthAbbreviation(static_cast<int>(static_cast<unsigned>(month.month())) - 1)},
                       {"revenue", sumOrders(inMonth)},
                       {"order_count", inMonth.size()}});
  }

  // The average is 0 on a day without orders, which avoids dividing by zero. total_invoices is
  // read after the invoice part has run, so repeated ids are already gone, and offline_source
  // marks the figures as made on the device.
  return json{{"today_revenue", todayRevenue},
              {"today_orders", todays.size()},
              {"average_order_value", todays.empty() ? 0.0 : todayRevenue / static_cast<double>(todays.size())},
              {"open_orders", open},
              {"last_7_days_revenue", sumOrders(week)},
              {"last_7_days_orders", week.size()},
              {"weekly_revenue", std::move(weekly)},
              {"monthly_revenue", std::move(monthly)},
              {"top_products", firstOf(topProducts, 15)},
              {"top_selling_products", firstOf(topProducts, 5)},
              {"payment_methods_breakdown", std::move(methodList)},
              {"top_customers", firstOf(topCustomers, 5)},
              {"invoice_stats",
               {{"total_invoices", invoices.size()},
                {"paid_invoices", paid},
                {"overdue_invoices", overdue},
                {"total_amount_due", due}}},
              {"offline_source", true},
              {"local_order_count", orders.size()}};
}

}  // namespace

async::Task<std::vector<OrderSummary>> OrderRepository::durableOrderSummaries() {
  std::vector<Order> pending = co_await _getPendingOfflineOrders();
  auto stored = co_await localDb.area<LocalSalesDocuments>().listOrderSummaries();
  // Without stored summaries the full orders are read and reduced here; the pending list read
  // above plays no part on this path.
  if (!stored) {
    OrderFilters everyOrder;
    std::vector<Order> orders = co_await _getDurableOfflineOrders(std::nullopt, std::nullopt, std::move(everyOrder));
    std::vector<OrderSummary> summaries;
    summaries.reserve(orders.size());
    for (const auto& order : orders) summaries.push_back(OrderSummary::of(order));
    co_return summaries;
  }
  // The order of the decoded list: the queued sales (each standing for the stored order of its id) merged
  // into the stored summaries, newest first, then by id.
  std::set<std::int64_t> queuedIds;
  // The ids have to be collected before pending is moved into _dedupeOrders.
  for (const auto& order : pending) queuedIds.insert(order.id);
  std::vector<Order> queued = _dedupeOrders(std::move(pending));
  std::stable_sort(queued.begin(), queued.end(), _compareOrdersNewestFirst);
  if (queued.empty()) co_return std::move(*stored);
  std::vector<OrderSummary> summaries;
  summaries.reserve(stored->size() + queued.size());
  std::size_t q = 0;
  // One pass over two lists, which works only if the stored summaries are sorted newest first like
  // the queued ones. Stored orders of 10:00 and 08:00 with a queued one of 09:00 come out as
  // 10:00, 09:00, 08:00; at equal times the larger id goes first.
  for (auto& summary : *stored) {
    // A queued sale replaces the stored order of the same id, which would otherwise be counted
    // twice.
    if (queuedIds.contains(summary.id)) continue;
    while (q < queued.size() && (queued[q].createdAt != summary.createdAt ? queued[q].createdAt > summary.createdAt
                                                                           : queued[q].id > summary.id)) {
      summaries.push_back(OrderSummary::of(queued[q++]));
    }
    summaries.push_back(std::move(summary));
  }
  while (q < queued.size()) summaries.push_back(OrderSummary::of(queued[q++]));
  co_return summaries;
}

async::Task<json> OrderRepository::_buildLocalSalesDashboardStats() {
  std::vector<OrderSummary> orders = co_await durableOrderSummaries();
  // The invoices' figures as the decoded list would give them: the queued sales' invoices first, each
  // standing for the stored invoice of its id, in the list's order.
  std::vector<InvoiceFigures> invoices;
  auto stored = co_await storedInvoiceFigures(localDb);
  bool queuedInFront = false;
  if (stored) {
    for (const auto& invoice : co_await _getPendingOfflineInvoices()) invoices.push_back(InvoiceFigures::of(invoice));
    queuedInFront = !invoices.empty();
    if (!queuedInFront) {
      // Only the vector inside is moved; the optional itself still holds a value, which the choice
      // of invoiceOrder below depends on.
      invoices = std::move(*stored);
    } else {
      // Stored figures go behind the queued ones, because the first figure of an id is the one
      // that is kept.
      invoices.insert(invoices.end(), stored->begin(), stored->end());
    }
  } else {
    InvoiceFilters everyInvoice;
    for (const auto& invoice : co_await _getDurableOfflineInvoices(std::nullopt, std::nullopt, std::move(everyInvoice))) {
      invoices.push_back(InvoiceFigures::of(invoice));
    }
  }
  // The stored figures come in the table's order, one per invoice id, and the queued sales' invoices in front
  // of them may stand for some.
  const InvoiceOrder invoiceOrder = !stored         ? InvoiceOrder::listed
                                    : queuedInFront ? InvoiceOrder::unorderedWithRepeats
                                                    : InvoiceOrder::unordered;
  // Read once, so that every figure shares the same "today" even if midnight passes during the
  // sums.
  const Timestamp now = wallClockNow();
  // Moves the lists out, so it can run only once. The references stay valid because the locals
  // live in this coroutine's frame until the awaited run is over.
  auto sum = [&orders, &invoices, invoiceOrder, now] {
    return salesDashboard(std::move(orders), std::move(invoices), invoiceOrder, now);
  };
  co_return co_await decoder().run(sum);
}

async::Task<json> OrderRepository::_buildLocalDailyStats() {
  const json dashboard = co_await _buildLocalSalesDashboardStats();
  // Reads a missing or non-numeric field as 0 and turns whole numbers such as the order count into
  // doubles.
  const auto number = [&dashboard](const char* key) {
    const auto found = dashboard.find(key);
    return found != dashboard.end() && found->is_number() ? found->get<double>() : 0.0;
  };
  co_return json{{"total_sales", number("today_revenue")},
                 {"order_count", number("today_orders")},
                 {"average_order_value", number("average_order_value")},
                 {"offline_source", true}};
}

// Offline, the figures are computed on the device without looking at the cache. The cached entry
// is used only when the server failed in a way that does not count as offline, and without one the
// original failure is thrown.
async::Task<json> OrderRepository::getDailyStats() {
  // Taken before the request, so the request and its cache entry belong to the same business even
  // if the selection changes while waiting.
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  if (!co_await isOnline()) co_return co_await _buildLocalDailyStats();
  // A catch handler cannot contain co_await, so the failure is kept and dealt with after the try
  // block.
  std::exception_ptr failure;
  std::string key = offlineCacheKeyIn(scope, kDailyStatsKey);
  try {
    ApiCall call{.scope = scope};
    const ApiResponse answer = co_await apiService.get(kDailyStatsPath, std::move(call));
    if (answer.status != 200 || !answer.data.is_object()) throw std::runtime_error("Failed to load stats");
    json stats(answer.data);
    co_await cacheOfflineDataIn(scope, key, stats);
    co_return stats;
  } catch (...) {
    failure = std::current_exception();
  }
  if (isOfflineFailure(failure)) co_return co_await _buildLocalDailyStats();
  if (auto cached = co_await getOfflineData(std::move(key), json::value_t::object)) co_return *cached;
  rethrowTyped(failure);
}

// When known to be offline, a cached answer for the same filters comes before the local build. If
// the request itself fails as offline, the local build is used at once; after any other failure
// the cached answer is tried and then the failure is thrown.
async::Task<json> OrderRepository::getSalesDashboardStats(std::optional<std::string> period,
                                                          std::optional<Timestamp> startDate,
                                                          std::optional<Timestamp> endDate) {
  json query = json::object();
  if (period) query["period"] = *period;
  if (startDate) query["start_date"] = formatLocalDate(*startDate);
  if (endDate) query["end_date"] = formatLocalDate(*endDate);
  // The filters are part of the cache key, so answers for different periods do not overwrite one
  // another. A call without filters passes no query at all.
  std::optional<json> keyQuery;
  if (!query.empty()) keyQuery = query;
  const std::string key = co_await offlineCacheKey(kDashboardKey, keyQuery);

  if (!co_await isOnline()) {
    std::string cacheKey = key;
    if (auto cached = co_await getOfflineData(std::move(cacheKey), json::value_t::object)) co_return *cached;
    co_return co_await _buildLocalSalesDashboardStats();
  }
  std::exception_ptr failure;
  try {
    ApiCall call;
    if (!query.empty()) call.queryParameters = query;
    const ApiResponse answer = co_await apiService.get(kDashboardPath, std::move(call));
    if (answer.status != 200 || !answer.data.is_object()) throw std::runtime_error("Failed to load sales dashboard stats");
    json stats(answer.data);
    std::string cacheKey = key;
    co_await cacheOfflineData(std::move(cacheKey), stats);
    co_return stats;
  } catch (...) {
    failure = std::current_exception();
  }
  if (isOfflineFailure(failure)) co_return co_await _buildLocalSalesDashboardStats();
  std::string cacheKey = key;
  if (auto cached = co_await getOfflineData(std::move(cacheKey), json::value_t::object)) co_return *cached;
  rethrowTyped(failure);
}

// Shared by both reports. Failures go to the caller with nothing stored to fall back on, and the
// text in unexpected is thrown for an answer other than 200.
async::Task<json> OrderRepository::fetchReport(std::string path, json query, std::string unexpected) {
  std::exception_ptr failure;
  try {
    const ApiResponse answer = co_await getWithQuery(apiService, std::move(path), std::move(query));
    if (answer.status != 200) throw std::runtime_error(unexpected);
    co_return answerObject(answer);
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowTyped(failure);
}

async::Task<json> OrderRepository::getProfitLossReport(std::optional<Timestamp> startDate,
                                                       std::optional<Timestamp> endDate) {
  json query = json::object();
  if (startDate) query["start_date"] = formatLocalDate(*startDate);
  if (endDate) query["end_date"] = formatLocalDate(*endDate);
  co_return co_await fetchReport("/api/orders/profit-loss/", std::move(query), "Failed to load profit/loss report");
}

async::Task<json> OrderRepository::getSalesReport(std::optional<Timestamp> startDate, std::optional<Timestamp> endDate,
                                                  std::string groupBy) {
  json query = json::object();
  if (startDate) query["start_date"] = formatLocalDate(*startDate);
  if (endDate) query["end_date"] = formatLocalDate(*endDate);
  // Sent on every call, even when empty, while the two dates are sent only when given.
  query["group_by"] = std::move(groupBy);
  co_return co_await fetchReport("/api/orders/sales-report/", std::move(query), "Failed to load sales report");
}
