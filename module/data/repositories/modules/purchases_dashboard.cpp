// The purchases dashboard's snapshot, the ranking of top suppliers, and the readers of every cached
// record of one kind. Everything here reads the local purchase cache only.
#include "data/repositories/modules/purchases_dashboard.hpp"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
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

// What the ranking takes of one order: its supplier and its total.
struct OrderShare {
  std::optional<Id> supplier;
  double total = 0;
};

OrderShare shareOf(const json& order) {
  return {supplierOf(order), PurchasesRepository::doubleOf(jsonMember(order, "total_amount"))};
}

// A supplier's entry in the ranking, its total not yet set.
json entryOf(const json& supplier) {
  const Id id = PurchasesRepository::intOf(jsonMember(supplier, "id")).value_or(0);
  std::string name = LocalDbService::toText(jsonMember(supplier, "name"));
  if (name.empty()) name = LocalDbService::toText(jsonMember(supplier, "supplier_name"));
  json entry = json::object();
  entry["id"] = id;
  entry["supplier_id"] = id;
  entry["name"] = name;
  entry["supplier_name"] = name;
  entry["quality_rating"] = PurchasesRepository::doubleOf(jsonMember(supplier, "quality_rating"));
  entry["avg_lead_time_days"] = PurchasesRepository::doubleOf(jsonMember(supplier, "avg_lead_time_days"));
  entry["on_time_delivery_rate"] = PurchasesRepository::doubleOf(jsonMember(supplier, "on_time_delivery_rate"));
  return entry;
}

// The suppliers' entries (in the suppliers' order) with the totals of the orders' shares, added in the
// orders' order; the ten highest totals.
std::vector<json> rankedSuppliers(std::vector<json> entries, const std::vector<OrderShare>& shares) {
  std::map<Id, double> totals;
  for (const auto& share : shares) {
    if (share.supplier) totals[*share.supplier] += share.total;
  }
  for (auto& entry : entries) {
    const auto total = totals.find(entry["id"].get<Id>());
    entry["total_purchase_value"] = total == totals.end() ? 0.0 : total->second;
  }
  // Equal totals keep the suppliers' own order.
  std::stable_sort(entries.begin(), entries.end(), [](const json& a, const json& b) {
    return a["total_purchase_value"].get<double>() > b["total_purchase_value"].get<double>();
  });
  if (entries.size() > 10) entries.resize(10);
  return entries;
}

// The kinds a snapshot reads, in the order of `dashboardOf`'s arguments.
enum Kind : std::size_t { kSuppliers, kOrders, kInvoices, kReceipts, kPayments, kKinds };
const char* const kKindTypes[kKinds] = {"supplier", "purchase_order", "supplier_invoice", "goods_receipt", "purchase_payment"};

// A run of consecutive stored rows of one kind, numbered in the order they were read.
struct RowBatch {
  std::size_t number = 0;
  std::size_t kind = 0;
  std::vector<PurchaseSnapshotRow> rows;
};

// The batches between the database's thread, which reads them, and the threads that decode them.
class BatchQueue {
 public:
  void push(std::size_t kind, std::vector<PurchaseSnapshotRow> rows) {
    {
      const std::lock_guard lock(mutex_);
      batches_.push_back(RowBatch{pushed_++, kind, std::move(rows)});
    }
    ready_.notify_one();
  }
  // No more batches come: every waiting reader is let go once the queue is empty.
  void close() {
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }
  // The next batch; none once the queue is closed and empty.
  std::optional<RowBatch> pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return closed_ || !batches_.empty(); });
    if (batches_.empty()) return std::nullopt;
    RowBatch batch = std::move(batches_.front());
    batches_.pop_front();
    return batch;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<RowBatch> batches_;
  std::size_t pushed_ = 0;
  bool closed_ = false;
};

// What one batch gives: each row's typed record, figures' terms and what the ranking takes of it, and
// the records of its overdue orders and bills.
struct DecodedBatch {
  std::size_t kind = 0;
  std::vector<PurchasesDashboardFigures::Terms> terms;
  std::vector<json> entries;
  std::vector<OrderShare> shares;
  std::vector<PurchaseOrder> orders, overdueOrders;
  std::vector<SupplierInvoice> invoices, overdueInvoices;
  std::vector<GoodsReceipt> receipts;
  std::vector<PurchasePayment> payments;
};

// Every row parsed once and its map freed as soon as it has been read.
DecodedBatch decode(RowBatch batch, const PurchasesDashboardFigures& figures) {
  DecodedBatch out;
  out.kind = batch.kind;
  out.terms.reserve(batch.rows.size());
  for (auto& row : batch.rows) {
    const json map = LocalPurchases::purchaseSnapshotRowToMap(kKindTypes[batch.kind], std::move(row));
    switch (batch.kind) {
      case kSuppliers:
        out.terms.push_back(figures.ofSupplier(map));
        out.entries.push_back(entryOf(map));
        break;
      case kOrders:
        out.terms.push_back(figures.ofOrder(map));
        out.shares.push_back(shareOf(map));
        out.orders.push_back(PurchaseOrder::fromJson(map));
        // The terms count an order overdue exactly when isOverdueOrder holds, and a bill likewise.
        if (out.terms.back().overdueOrders) out.overdueOrders.push_back(out.orders.back());
        break;
      case kInvoices:
        out.terms.push_back(figures.ofInvoice(map));
        out.invoices.push_back(SupplierInvoice::fromJson(map));
        if (out.terms.back().overdueInvoices) out.overdueInvoices.push_back(out.invoices.back());
        break;
      case kReceipts:
        out.terms.push_back(figures.ofReceipt(map));
        out.receipts.push_back(GoodsReceipt::fromJson(map));
        break;
      default:
        out.terms.push_back(figures.ofPayment(map));
        out.payments.push_back(PurchasePayment::fromJson(map));
        break;
    }
  }
  return out;
}

template <typename Record>
void append(std::vector<Record>& to, std::vector<Record>& from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// The snapshot of the batches the queue hands out until it is closed. A few threads decode them as they
// come, so that decoding goes on while the database's thread is still reading, and the kinds side by side;
// the batches are then put together in the order they were read, and the terms and shares added up on
// one thread, so that each sum is the one `dashboardOf` and `topSuppliersOf` make.
PurchasesDashboardSnapshot snapshotOf(BatchQueue& queue, Timestamp now) {
  const PurchasesDashboardFigures figures(now);
  std::mutex mutex;
  std::map<std::size_t, DecodedBatch> decoded;
  auto decodeRun = [&](std::size_t, std::size_t, std::size_t) {
    while (std::optional<RowBatch> batch = queue.pop()) {
      const std::size_t number = batch->number;
      DecodedBatch one = decode(std::move(*batch), figures);
      const std::lock_guard lock(mutex);
      decoded.emplace(number, std::move(one));
    }
  };
  const std::size_t threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  try {
    forEachParallelRun(threads, threads, decodeRun);
  } catch (...) {
    // The rows still queued are passed over; the reading ends at its own pace.
    while (queue.pop()) {
    }
    throw;
  }
  PurchasesDashboardSnapshot snapshot;
  std::array<std::size_t, kKinds> counts{};
  PurchasesDashboardFigures::Terms sum;
  std::vector<json> entries;
  std::vector<OrderShare> shares;
  for (auto& [number, batch] : decoded) {
    counts[batch.kind] += batch.terms.size();
    for (const auto& terms : batch.terms) sum += terms;
    append(entries, batch.entries);
    append(shares, batch.shares);
    append(snapshot.purchaseOrders, batch.orders);
    append(snapshot.overduePurchaseOrders, batch.overdueOrders);
    append(snapshot.supplierInvoices, batch.invoices);
    append(snapshot.overdueSupplierInvoices, batch.overdueInvoices);
    append(snapshot.goodsReceipts, batch.receipts);
    append(snapshot.payments, batch.payments);
  }
  snapshot.summary = PurchasesDashboardFigures::figuresOf(sum, counts[kSuppliers], counts[kOrders], counts[kInvoices],
                                                          counts[kReceipts], counts[kPayments]);
  snapshot.topSuppliers = rankedSuppliers(std::move(entries), shares);
  return snapshot;
}

}  // namespace

std::vector<json> PurchasesRepository::topSuppliersOf(const std::vector<json>& suppliers, const std::vector<json>& orders) {
  std::vector<json> entries;
  entries.reserve(suppliers.size());
  for (const auto& supplier : suppliers) entries.push_back(entryOf(supplier));
  std::vector<OrderShare> shares;
  shares.reserve(orders.size());
  for (const auto& order : orders) shares.push_back(shareOf(order));
  return rankedSuppliers(std::move(entries), shares);
}

async::Task<PurchasesDashboardSnapshot> PurchasesRepository::getDashboardSnapshot() {
  const async::LifetimeToken alive = lifetime_.token();
  // Each kind read once, in one step of the database's thread, and decoded on the snapshot's worker while
  // it is read.
  auto queue = std::make_shared<BatchQueue>();
  auto build = [queue, now = wallClockNow()] { return snapshotOf(*queue, now); };
  async::Task<PurchasesDashboardSnapshot> building = snapshotReader().run(std::move(build));
  std::vector<std::string> types(std::begin(kKindTypes), std::end(kKindTypes));
  auto take = [queue](std::size_t kind, std::vector<PurchaseSnapshotRow> rows) { queue->push(kind, std::move(rows)); };
  auto done = [queue] { queue->close(); };
  constexpr std::size_t kRowsPerBatch = 500;
  std::exception_ptr readFailure;
  try {
    co_await localDb.area<LocalPurchases>().readPurchaseSnapshotRows(std::move(types), std::move(take), std::move(done), kRowsPerBatch);
  } catch (...) {
    readFailure = std::current_exception();
  }
  // Closed here too for a reading that never reached the database.
  queue->close();
  PurchasesDashboardSnapshot snapshot = co_await std::move(building);
  if (readFailure) std::rethrow_exception(readFailure);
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
