// The purchases dashboard's snapshot, the ranking of top suppliers, and the readers of every cached
// record of one kind. Everything here reads the local purchase cache only.
#include "data/repositories/modules/purchases_dashboard.hpp"

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include "async/worker.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/parallel_runs.hpp"
#include "core/utils/text.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;
using Id = std::int64_t;

// Every map read, in order, a long list by a few threads; a map its reader refuses fails the whole read.
template <typename Record>
std::vector<Record> readEvery(const std::vector<json>& maps, Record (*reader)(const json&)) {
  std::vector<Record> records(maps.size());
  constexpr std::size_t kMapsPerThread = 2000;
  auto readRun = [&maps, &records, reader](std::size_t, std::size_t first, std::size_t last) {
    for (std::size_t at = first; at < last; ++at) records[at] = reader(maps[at]);
  };
  forEachParallelRun(parallelRunCount(maps.size(), kMapsPerThread), maps.size(), readRun);
  return records;
}

// The worker that reads a snapshot's records, away from the caller's loop.
async::Worker& snapshotReader() {
  static async::Worker worker("purchases snapshot");
  return worker;
}

// Every cached record of a kind, read.
template <typename Record>
async::Task<std::vector<Record>> everyCached(LocalPurchases* cache, async::LifetimeToken alive, std::string type,
                                             Record (*reader)(const json&)) {
  const std::vector<json> maps = co_await cache->getPurchaseCacheRecords(std::move(type));
  if (!alive) throw async::Cancelled();
  co_return readEvery(maps, reader);
}

// The supplier an order names: `supplier`, else `supplier_id`; a nested object gives its `id`.
std::optional<Id> supplierOf(const json& order) {
  for (const char* key : {"supplier", "supplier_id"}) {
    const json& value = jsonMember(order, key);
    const auto id = PurchasesRepository::intOf(value.is_object() ? jsonMember(value, "id") : value);
    if (id) return id;
  }
  return std::nullopt;
}

}  // namespace

std::vector<json> PurchasesRepository::topSuppliersOf(const std::vector<json>& suppliers, const std::vector<json>& orders) {
  std::map<Id, double> totals;
  for (const auto& order : orders) {
    if (const auto supplier = supplierOf(order)) totals[*supplier] += doubleOf(jsonMember(order, "total_amount"));
  }
  std::vector<json> entries;
  entries.reserve(suppliers.size());
  for (const auto& supplier : suppliers) {
    const Id id = intOf(jsonMember(supplier, "id")).value_or(0);
    std::string name = LocalDbService::toText(jsonMember(supplier, "name"));
    if (name.empty()) name = LocalDbService::toText(jsonMember(supplier, "supplier_name"));
    const auto total = totals.find(id);
    json entry = json::object();
    entry["id"] = id;
    entry["supplier_id"] = id;
    entry["name"] = name;
    entry["supplier_name"] = name;
    entry["total_purchase_value"] = total == totals.end() ? 0.0 : total->second;
    entry["quality_rating"] = doubleOf(jsonMember(supplier, "quality_rating"));
    entry["avg_lead_time_days"] = doubleOf(jsonMember(supplier, "avg_lead_time_days"));
    entry["on_time_delivery_rate"] = doubleOf(jsonMember(supplier, "on_time_delivery_rate"));
    entries.push_back(std::move(entry));
  }
  // Equal totals keep the suppliers' own order.
  std::stable_sort(entries.begin(), entries.end(), [](const json& a, const json& b) {
    return a["total_purchase_value"].get<double>() > b["total_purchase_value"].get<double>();
  });
  if (entries.size() > 10) entries.resize(10);
  return entries;
}

async::Task<PurchasesDashboardSnapshot> PurchasesRepository::getDashboardSnapshot() {
  const async::LifetimeToken alive = lifetime_.token();
  auto& cache = localDb.area<LocalPurchases>();
  // Each kind read once, whole, in the cache's order; every figure and list comes from these.
  std::vector<std::vector<json>> kinds;
  for (const char* type : {"supplier", "purchase_order", "supplier_invoice", "goods_receipt", "purchase_payment"}) {
    kinds.push_back(co_await cache.getPurchaseCacheRecords(type));
    if (!alive) throw async::Cancelled();
  }
  auto build = [kinds = std::move(kinds), now = wallClockNow()]() mutable {
    const auto& [suppliers, orders, invoices, receipts, payments] =
        std::tie(kinds[0], kinds[1], kinds[2], kinds[3], kinds[4]);
    PurchasesDashboardSnapshot snapshot;
    snapshot.summary = dashboardOf(suppliers, orders, invoices, receipts, payments, now);
    snapshot.purchaseOrders = readEvery(orders, &PurchaseOrder::fromJson);
    snapshot.goodsReceipts = readEvery(receipts, &GoodsReceipt::fromJson);
    snapshot.supplierInvoices = readEvery(invoices, &SupplierInvoice::fromJson);
    snapshot.payments = readEvery(payments, &PurchasePayment::fromJson);
    snapshot.topSuppliers = topSuppliersOf(suppliers, orders);
    for (std::size_t i = 0; i < orders.size(); ++i) {
      if (isOverdueOrder(orders[i], now)) snapshot.overduePurchaseOrders.push_back(snapshot.purchaseOrders[i]);
    }
    for (std::size_t i = 0; i < invoices.size(); ++i) {
      if (isOverdueInvoice(invoices[i], now)) snapshot.overdueSupplierInvoices.push_back(snapshot.supplierInvoices[i]);
    }
    // The maps are freed on the worker once the snapshot is handed back, not on the caller's loop.
    snapshotReader().post([spent = std::move(kinds)] {});
    return snapshot;
  };
  PurchasesDashboardSnapshot snapshot = co_await snapshotReader().run(std::move(build));
  if (!alive) throw async::Cancelled();
  co_return snapshot;
}

async::Task<std::vector<json>> PurchasesRepository::getTopSuppliers() {
  const async::LifetimeToken alive = lifetime_.token();
  auto& cache = localDb.area<LocalPurchases>();
  const std::vector<json> suppliers = co_await cache.getPurchaseCacheRecords("supplier");
  if (!alive) throw async::Cancelled();
  const std::vector<json> orders = co_await cache.getPurchaseCacheRecords("purchase_order");
  if (!alive) throw async::Cancelled();
  co_return topSuppliersOf(suppliers, orders);
}

// The typed readers fail, like the snapshot, on a cached record their reader refuses.
async::Task<std::vector<PurchaseOrder>> PurchasesRepository::getCachedPurchaseOrders() {
  co_return co_await everyCached(&localDb.area<LocalPurchases>(), lifetime_.token(), "purchase_order", &PurchaseOrder::fromJson);
}

async::Task<std::vector<GoodsReceipt>> PurchasesRepository::getCachedGoodsReceipts() {
  co_return co_await everyCached(&localDb.area<LocalPurchases>(), lifetime_.token(), "goods_receipt", &GoodsReceipt::fromJson);
}

async::Task<std::vector<SupplierInvoice>> PurchasesRepository::getCachedSupplierInvoices() {
  co_return co_await everyCached(&localDb.area<LocalPurchases>(), lifetime_.token(), "supplier_invoice", &SupplierInvoice::fromJson);
}

async::Task<std::vector<PurchasePayment>> PurchasesRepository::getCachedPurchasePayments() {
  co_return co_await everyCached(&localDb.area<LocalPurchases>(), lifetime_.token(), "purchase_payment", &PurchasePayment::fromJson);
}

async::Task<std::optional<Supplier>> PurchasesRepository::getCachedSupplierByEmail(std::optional<std::string> email) {
  const std::string wanted = lowerText(trimText(email.value_or("")));
  if (wanted.empty()) co_return std::nullopt;
  const async::LifetimeToken alive = lifetime_.token();
  const std::vector<json> suppliers = co_await localDb.area<LocalPurchases>().getPurchaseCacheRecords("supplier");
  if (!alive) throw async::Cancelled();
  for (const auto& supplier : suppliers) {
    if (lowerText(trimText(LocalDbService::toText(jsonMember(supplier, "email")))) == wanted) {
      co_return Supplier::fromJson(supplier);
    }
  }
  co_return std::nullopt;
}
