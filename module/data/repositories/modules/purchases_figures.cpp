// The purchasing figures computed on the device from the local copies (the dashboard, overdue orders and
// invoices, a supplier's figures), and the two reads that need the server: the last costs of products
// and the exports the server renders.
#include <charconv>
#include <set>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "async/log.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/text.hpp"
#include "data/models/json_field_table.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "data/services/api_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/local_time.hpp"
#include "data/services/sync_pull.hpp"
#include "net/file_kind.hpp"

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;
using Id = std::int64_t;

// Statuses are matched exactly against this text, letter case included, so "Active" would not
// count as "active".
std::string statusOf(const json& record) { return LocalDbService::toText(jsonMember(record, "status")); }

bool isAny(const std::string& status, std::initializer_list<const char*> statuses) {
  for (const char* one : statuses) {
    if (status == one) return true;
  }
  return false;
}

// A date or a date and time (a date alone is local midnight); none when the value does not read as one.
std::optional<Timestamp> instantOf(const json& value) {
  // The type test comes first because `get_ref` throws on a JSON value that is not a string; a
  // number or null is simply no date.
  if (!value.is_string()) return std::nullopt;
  return parseIsoTimestamp(value.get_ref<const std::string&>());
}

// Amounts go through the same conversion as the totals in the supplier ranking, so both read a
// stored value alike.
double amountOf(const json& record, const char* key) { return PurchasesRepository::doubleOf(jsonMember(record, key)); }

// Local midnight of the first day of the month `now` falls in, and of the next month's.
std::pair<Timestamp, Timestamp> monthOf(Timestamp now) {
  // The day is dropped before the month is advanced, so a `now` of 31 January cannot land on a 31
  // February. The year rolls over by itself: December 2024 gives 1 December 2024 and 1 January
  // 2025. Both ends are local midnights worked out separately, so the month's length and clock
  // changes need no arithmetic here.
  const Date today = localDateOf(now);
  std::chrono::year_month month = today.year() / today.month();
  const Timestamp start = localMidnight(month / std::chrono::day{1});
  month += std::chrono::months{1};
  return {start, localMidnight(month / std::chrono::day{1})};
}

// The whole text must be one integer: "42" and "-5" are read, while "", " 42", "+42", "42a" and a
// number too large for 64 bits give none.
std::optional<Id> strictInteger(const std::string& text) {
  Id value = 0;
  const char* end = text.data() + text.size();
  const auto [last, error] = std::from_chars(text.data(), end, value);
  // `last` stops at the first character that is not part of the number, so comparing it with `end`
  // is what rejects "42a".
  if (error != std::errc() || last != end || text.empty()) return std::nullopt;
  return value;
}

// A string body is handed on byte for byte, null becomes empty, and anything else becomes its JSON
// text, which the export's content check then judges like any other body.
std::string bytesOf(const ApiResponse& answer) {
  if (answer.data.is_string()) return answer.data.get<std::string>();
  if (answer.data.is_null()) return {};
  return answer.data.dump();
}

}  // namespace

// An order of any other status, an empty one included, can be overdue, but only if its expected
// date reads. The comparison is strict, and a date alone stands for its local midnight: expected
// 2024-05-10 is not overdue at 00:00 that day, but is at 09:00.
bool PurchasesRepository::isOverdueOrder(const json& order, Timestamp now) {
  if (isAny(statusOf(order), {"received", "cancelled", "rejected"})) return false;
  const auto expected = instantOf(jsonMember(order, "expected_delivery_date"));
  return expected && *expected < now;
}

// A disputed bill is never overdue, though `ofInvoice` still counts what it owes. A bill without a
// readable due date is not overdue either.
bool PurchasesRepository::isOverdueInvoice(const json& invoice, Timestamp now) {
  if (isAny(statusOf(invoice), {"paid", "disputed"})) return false;
  const auto due = instantOf(jsonMember(invoice, "due_date"));
  return due && *due < now;
}

// Both `dashboardOf` and the snapshot add up their records through this operator, so a term that
// is not added here would be missing from the figures of both.
PurchasesDashboardFigures::Terms& PurchasesDashboardFigures::Terms::operator+=(const Terms& other) {
  activeSuppliers += other.activeSuppliers;
  pendingOrders += other.pendingOrders;
  approvedOrders += other.approvedOrders;
  overdueOrders += other.overdueOrders;
  overdueInvoices += other.overdueInvoices;
  receiptsThisMonth += other.receiptsThisMonth;
  // A record that adds nothing to a sum adds 0, which leaves every sum as it was (a sum that starts at 0
  // never becomes -0): the sums are those of adding only the records that count, in their order.
  valuePending += other.valuePending;
  valueThisMonth += other.valueThisMonth;
  amountDue += other.amountDue;
  paidThisMonth += other.paidThisMonth;
  return *this;
}

// The month's bounds are worked out once, so all records of one build are judged against the same
// moment even if midnight passes meanwhile. The `of...` methods are const and only read these
// fields, which lets the snapshot's decoding threads share one object without a lock.
PurchasesDashboardFigures::PurchasesDashboardFigures(Timestamp now) : now_(now) {
  std::tie(monthStart_, monthEnd_) = monthOf(now);
}

// The range is half open: with `now` in May, 1 May 00:00 and 31 May 23:59 count, while 1 June
// 00:00 belongs to June. A value that does not read as a date is in no month.
bool PurchasesDashboardFigures::inMonth(const json& value) const {
  const auto instant = instantOf(value);
  return instant && *instant >= monthStart_ && *instant < monthEnd_;
}

PurchasesDashboardFigures::Terms PurchasesDashboardFigures::ofSupplier(const json& supplier) const {
  // Only suppliers the business deals with: neither inactive nor blacklisted ones, nor those of no status.
  return Terms{.activeSuppliers = statusOf(supplier) == "active" ? 1 : 0};
}

// One order can feed several terms at once. An approved order of 300, dated this month and
// expected yesterday, gives approvedOrders 1, valuePending 300, valueThisMonth 300 and
// overdueOrders 1.
PurchasesDashboardFigures::Terms PurchasesDashboardFigures::ofOrder(const json& order) const {
  const std::string status = statusOf(order);
  const double total = amountOf(order, "total_amount");
  Terms terms;
  terms.pendingOrders = status == "pending" ? 1 : 0;
  terms.approvedOrders = status == "approved" ? 1 : 0;
  // The pending value covers more statuses than the pending count: an ordered or confirmed order
  // adds its total here but to neither of the two counts above.
  if (isAny(status, {"pending", "approved", "ordered", "confirmed"})) terms.valuePending = total;
  // Cancelled is the only status kept out of the month's value, so an order already received still
  // adds its total.
  if (status != "cancelled" && inMonth(jsonMember(order, "order_date"))) terms.valueThisMonth = total;
  // The snapshot fills its list of overdue orders from this term, while `getOverduePurchaseOrders`
  // calls the test itself; sharing one test keeps the count and both lists in agreement.
  terms.overdueOrders = PurchasesRepository::isOverdueOrder(order, now_) ? 1 : 0;
  return terms;
}

PurchasesDashboardFigures::Terms PurchasesDashboardFigures::ofInvoice(const json& invoice) const {
  Terms terms;
  // Every bill still owes its amount due, a disputed one too; a paid one owes nothing.
  if (statusOf(invoice) != "paid") terms.amountDue = amountOf(invoice, "amount_due");
  // The two terms follow different rules: a disputed bill with 120 due and a past due date gives
  // amountDue 120 and overdueInvoices 0.
  terms.overdueInvoices = PurchasesRepository::isOverdueInvoice(invoice, now_) ? 1 : 0;
  return terms;
}

PurchasesDashboardFigures::Terms PurchasesDashboardFigures::ofReceipt(const json& receipt) const {
  return Terms{.receiptsThisMonth = inMonth(jsonMember(receipt, "receipt_date")) ? 1 : 0};
}

PurchasesDashboardFigures::Terms PurchasesDashboardFigures::ofPayment(const json& payment) const {
  Terms terms;
  // Only the payment's date decides; its status is not looked at.
  if (inMonth(jsonMember(payment, "payment_date"))) terms.paidThisMonth = amountOf(payment, "amount");
  return terms;
}

namespace {

// The summed terms' keys in the figures, in their order.
const auto kTermKeys = std::tuple{
    writtenField("active_suppliers", &PurchasesDashboardFigures::Terms::activeSuppliers),
    writtenField("pending_purchase_orders", &PurchasesDashboardFigures::Terms::pendingOrders),
    writtenField("approved_purchase_orders", &PurchasesDashboardFigures::Terms::approvedOrders),
    writtenField("total_po_value_pending", &PurchasesDashboardFigures::Terms::valuePending),
    writtenField("total_po_value_this_month", &PurchasesDashboardFigures::Terms::valueThisMonth),
    writtenField("total_invoice_amount_due", &PurchasesDashboardFigures::Terms::amountDue),
    writtenField("overdue_purchase_orders", &PurchasesDashboardFigures::Terms::overdueOrders),
    writtenField("overdue_invoices", &PurchasesDashboardFigures::Terms::overdueInvoices),
    writtenField("goods_receipts_this_month", &PurchasesDashboardFigures::Terms::receiptsThisMonth),
    writtenField("payments_this_month", &PurchasesDashboardFigures::Terms::paidThisMonth),
};

}  // namespace

// The record counts are passed separately because `Terms` holds only what is added per record.
ordered_json PurchasesDashboardFigures::figuresOf(const Terms& sum, std::size_t suppliers, std::size_t orders,
                                                  std::size_t invoices, std::size_t receipts, std::size_t payments) {
  ordered_json figures = ordered_json::object();
  // One record of any kind is enough: no suppliers but a single payment still gives true.
  figures["has_local_data"] = suppliers + orders + invoices + receipts + payments > 0;
  figures["total_suppliers"] = suppliers;
  // An ordered object keeps the order of insertion, so these keys follow the two written above.
  writeFieldsInto(figures, sum, kTermKeys);
  return figures;
}

// Floating-point sums depend on the order of adding, so the records of each kind are taken in list
// order, as the snapshot does. The order of the kinds does not matter, since each money term is
// fed by one kind only: orders, bills or payments.
ordered_json PurchasesRepository::dashboardOf(const std::vector<json>& suppliers, const std::vector<json>& orders,
                                              const std::vector<json>& invoices, const std::vector<json>& receipts,
                                              const std::vector<json>& payments, Timestamp now) {
  const PurchasesDashboardFigures figures(now);
  PurchasesDashboardFigures::Terms sum;
  for (const auto& supplier : suppliers) sum += figures.ofSupplier(supplier);
  for (const auto& order : orders) sum += figures.ofOrder(order);
  for (const auto& invoice : invoices) sum += figures.ofInvoice(invoice);
  for (const auto& receipt : receipts) sum += figures.ofReceipt(receipt);
  for (const auto& payment : payments) sum += figures.ofPayment(payment);
  return PurchasesDashboardFigures::figuresOf(sum, suppliers.size(), orders.size(), invoices.size(), receipts.size(),
                                              payments.size());
}

async::Task<ordered_json> PurchasesRepository::getPurchasesDashboard() {
  // The token is taken before the first wait, because afterwards the repository, and `lifetime_`
  // with it, may be gone.
  const async::LifetimeToken alive = lifetime_.token();
  // Each kind read once, whole; every figure is computed from these.
  std::vector<std::vector<json>> kinds;
  // The positions in this list are the indexes passed to `dashboardOf` below, so the two must
  // change together.
  for (const char* type : {"supplier", "purchase_order", "supplier_invoice", "goods_receipt", "purchase_payment"}) {
    kinds.push_back(co_await localDb.area<LocalPurchases>().getPurchaseCacheDocuments(type));
    // Checked after each read, before the next round touches `localDb` again.
    if (!alive) throw async::Cancelled();
  }
  co_return dashboardOf(kinds[0], kinds[1], kinds[2], kinds[3], kinds[4], wallClockNow());
}

async::Task<std::vector<PurchaseOrder>> PurchasesRepository::getOverduePurchaseOrders() {
  const async::LifetimeToken alive = lifetime_.token();
  std::vector<json> orders = co_await localDb.area<LocalPurchases>().getPurchaseCacheRecords("purchase_order");
  if (!alive) throw async::Cancelled();
  // The clock is read after the wait, so a slow read is not judged by an old time.
  const Timestamp now = wallClockNow();
  // Filtering the plain maps first means that only overdue orders are turned into typed records;
  // those left keep the cache's order.
  std::erase_if(orders, [now](const json& order) { return !isOverdueOrder(order, now); });
  co_return readRecords(orders, &PurchaseOrder::fromJson, "purchase_order");
}

async::Task<std::vector<SupplierInvoice>> PurchasesRepository::getOverdueSupplierInvoices() {
  const async::LifetimeToken alive = lifetime_.token();
  std::vector<json> invoices = co_await localDb.area<LocalPurchases>().getPurchaseCacheRecords("supplier_invoice");
  if (!alive) throw async::Cancelled();
  const Timestamp now = wallClockNow();
  // Paid and disputed bills drop out here, so this list can cover less than the dashboard's amount
  // due.
  std::erase_if(invoices, [now](const json& invoice) { return !isOverdueInvoice(invoice, now); });
  co_return readRecords(invoices, &SupplierInvoice::fromJson, "supplier_invoice");
}

// The figures come from the local copies whenever the supplier's record or one of its orders is
// cached. Otherwise the server is asked if online, and when offline the local figures are built
// all the same, with an empty name and no orders.
async::Task<ordered_json> PurchasesRepository::getSupplierPerformance(Id supplierId) {
  const async::LifetimeToken alive = lifetime_.token();
  auto& cache = localDb.area<LocalPurchases>();
  const auto supplier = co_await cache.getPurchaseCacheRecord("supplier", supplierId);
  if (!alive) throw async::Cancelled();
  const PurchaseCacheQuery ofSupplier{.supplierId = supplierId};
  const auto orders = co_await cache.getPurchaseCacheRecords("purchase_order", ofSupplier);
  if (!alive) throw async::Cancelled();
  const auto invoices = co_await cache.getPurchaseCacheRecords("supplier_invoice", ofSupplier);
  if (!alive) throw async::Cancelled();
  if (orders.empty() && !supplier) {
    const bool online = co_await isOnline();
    if (!alive) throw async::Cancelled();
    if (online) {
      // Nothing of the supplier is known here: the server's figures, or none.
      try {
        const std::string path = "/api/purchases/suppliers/" + std::to_string(supplierId) + "/performance/";
        const ApiResponse answer = co_await apiService.get(path);
        if (!alive) throw async::Cancelled();
        // An answer that is not an object becomes an empty one, which lacks even `supplier_id`.
        co_return answer.data.is_object() ? answer.data : ordered_json::object();
      } catch (const async::Cancelled&) {
        // Passed on first, because the handler below would otherwise turn a cancellation into
        // empty figures.
        throw;
      } catch (...) {
        if (!alive) throw;
        isOfflineFailure(std::current_exception());
        co_return ordered_json::object();
      }
    }
  }
  ordered_json figures = ordered_json::object();
  figures["supplier_id"] = supplierId;
  std::string name;
  if (supplier) {
    name = LocalDbService::toText(jsonMember(*supplier, "name"));
    // The same fallback as in the ranking's entries, so a supplier carries the same name in both.
    if (name.empty()) name = LocalDbService::toText(jsonMember(*supplier, "supplier_name"));
  }
  figures["supplier_name"] = name;
  // Every cached order and bill of the supplier is added whatever its status, unlike the
  // dashboard's sums, which leave some statuses out.
  double value = 0, outstanding = 0;
  for (const auto& order : orders) value += amountOf(order, "total_amount");
  for (const auto& invoice : invoices) outstanding += amountOf(invoice, "amount_due");
  figures["total_purchase_orders"] = orders.size();
  figures["total_purchase_value"] = value;
  figures["outstanding_balance"] = outstanding;
  co_return figures;
}

// Costs are an extra the caller can do without: no products, no connection, a failed request or an
// ended lifetime all give an empty map, not an exception. A product the answer does not name has
// no entry.
async::Task<std::map<Id, SupplierCostInfo>> PurchasesRepository::lastSupplierCosts(Id supplierId, std::vector<Id> productIds,
                                                                                   std::optional<std::string> exclude,
                                                                                   std::optional<std::string> source) {
  const async::LifetimeToken alive = lifetime_.token();
  std::map<Id, SupplierCostInfo> costs;
  std::string asked;
  std::set<Id> seen;
  for (const Id id : productIds) {
    // Repeats are dropped and the first order kept: 7, 3, 7 asks for "7,3".
    if (seen.insert(id).second) asked += (asked.empty() ? "" : ",") + std::to_string(id);
  }
  if (asked.empty()) co_return costs;
  const bool online = co_await isOnline();
  if (!alive || !online) co_return costs;
  try {
    ApiCall call;
    call.queryParameters = json{{"products", asked}};
    // An empty text is treated like an absent one, and the parameter is left out.
    if (exclude && !exclude->empty()) call.queryParameters["exclude"] = *exclude;
    if (source && !source->empty()) call.queryParameters["source"] = *source;
    const std::string path = "/api/purchases/suppliers/" + std::to_string(supplierId) + "/last-costs/";
    const ApiResponse answer = co_await apiService.get(path, std::move(call));
    if (!alive || !answer.data.is_object()) co_return costs;
    for (const auto& [key, value] : answer.data.items()) {
      const auto product = strictInteger(key);
      // A key that is not a whole number is skipped without losing the other products.
      if (!product) continue;
      SupplierCostInfo info;
      if (value.is_object()) {
        // A point that does not read is none; the other one still counts.
        for (const auto& [name, point] : {std::pair{"this_supplier", &info.thisSupplier}, std::pair{"any_supplier", &info.anySupplier}}) {
          try {
            *point = SupplierCostPoint::fromJson(pull::plainJson(value.value(name, ordered_json())));
          } catch (const std::exception& error) {
            async::logDebug("A last cost of product {} could not be read: {}", *product, error.what());
          }
        }
      }
      // A product whose value is not an object still gets an entry, holding an untouched
      // `SupplierCostInfo`.
      costs[*product] = std::move(info);
    }
  } catch (...) {
    if (alive) isOfflineFailure(std::current_exception());
    // A failure midway leaves no half-filled map. A cancellation is caught here as well and ends
    // the same way.
    costs.clear();
  }
  co_return costs;
}

// Any kind other than "supplier" and "receipts" exports the purchase orders. The bytes are
// returned only when status, size and content all fit; otherwise an exception is thrown.
async::Task<std::string> PurchasesRepository::exportPurchases(PurchasesExportQuery query) {
  std::string path = "/api/purchases/purchase-orders/export/";
  if (query.kind == "supplier") {
    path = "/api/purchases/suppliers/" + (query.supplierId ? std::to_string(*query.supplierId) : std::string()) + "/orders-export/";
  } else if (query.kind == "receipts") {
    path = "/api/purchases/goods-receipts/export/";
  }
  ApiCall call;
  call.queryParameters = json{{"as", query.format}};
  // The supplier's own export already names the supplier in its path, so the filter is sent for
  // the other kinds only.
  if (query.supplierId && query.kind != "supplier") call.queryParameters["supplier"] = *query.supplierId;
  if (query.warehouseId) call.queryParameters["warehouse"] = *query.warehouseId;
  if (query.status && !query.status->empty()) call.queryParameters["status"] = *query.status;
  if (query.startDate) call.queryParameters["start_date"] = formatLocalDate(*query.startDate);
  if (query.endDate) call.queryParameters["end_date"] = formatLocalDate(*query.endDate);
  call.options.rawBody = true;
  call.options.receiveTimeout = std::chrono::seconds(120);
  // Every answer is judged here; a 401 still goes to the API client, which renews the session once.
  call.options.acceptStatus = [](int status) { return status != 401; };
  ApiResponse answer;
  try {
    answer = co_await apiService.get(std::move(path), std::move(call));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
  const std::string bytes = bytesOf(answer);
  const bool pdf = query.format == "pdf";
  // A status of 200 is not enough, since the body could be an error text: it must also look like
  // the format asked for. Any format but "pdf" is checked as a spreadsheet.
  if (answer.status == 200 && bytes.size() > 4 && net::looksLike(bytes, pdf ? net::FileKind::pdf : net::FileKind::xlsx)) co_return bytes;
  // A 404 gets its own message, apart from the general one, which carries the status: a 500 reads
  // "Could not export (500)."
  if (answer.status == 404) throw std::runtime_error(kExportMissing);
  throw std::runtime_error("Could not export (" + std::to_string(answer.status) + ").");
}
