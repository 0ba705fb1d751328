// The purchasing dashboard's figures from a device holding 20,000 purchase orders (with 300 suppliers and
// 5,000 each of invoices, receipts and payments): the store's read of each kind, once, and the figures
// computed from it (target: 500 ms), beside a bare sqlite3 program that reads the same five kinds' stored
// copies, decodes them with the same JSON library and computes the same figures. The dashboard's whole
// snapshot (figures, every record read, top suppliers, overdue lists; target: 300 ms) is measured the
// same way against a bare program that also reads the records and ranks the suppliers.
//
// Run by hand:
//
//   build-bench/bench/purchases_figures_bench --benchmark_repetitions=3

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "async/manual_loop.hpp"
#include "data/local/purchases/local_purchases.hpp"
#include "data/repositories/modules/purchases_dashboard.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/local_time.hpp"
#include "harness/bare_sqlite.hpp"
#include "harness/bench_store.hpp"
#include "harness/loop_run.hpp"
#include "harness/median.hpp"

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kOrders = 20'000;
constexpr int kSuppliers = 300;
constexpr int kOthers = 5'000;

async::ManualLoop& benchLoop() {
  static async::ManualLoop loop;
  return loop;
}

// A task run to its end on the bench's loop and its result moved out (bench::finish hands back a copy,
// which would time the copying of a whole snapshot too).
template <typename T>
T finished(async::Task<T> task) {
  benchLoop().runUntil([&task] { return task.ready(); }, std::chrono::minutes(4));
  return benchLoop().await(std::move(task));
}

// A day of the year before now, spread over the records.
std::string day(int n) { return formatLocalDate(wallClockNow() - std::chrono::hours(24 * (n % 365))); }

const char* const kStatuses[] = {"draft", "pending", "approved", "ordered", "confirmed", "partial", "received", "cancelled"};

std::vector<json> records(const char* type, int count) {
  std::vector<json> made;
  made.reserve(count);
  for (int id = 1; id <= count; ++id) {
    json record{{"id", id}, {"supplier", 1 + id % kSuppliers}, {"status", kStatuses[id % 8]}, {"created_at", day(id)}};
    const std::string_view kind = type;
    if (kind == "supplier") {
      record = {{"id", id}, {"name", fmt::format("Supplier {}", id)}, {"status", id % 10 == 0 ? "inactive" : "active"}};
    } else if (kind == "purchase_order") {
      record["po_number"] = fmt::format("PO-{:06}", id);
      record["order_date"] = day(id);
      record["expected_delivery_date"] = day(id - 7);
      record["total_amount"] = 100.0 + id % 900;
      record["items"] = json::array({{{"product", id % 500}, {"quantity", 4}, {"unit_cost", 25}}});
    } else if (kind == "supplier_invoice") {
      record["invoice_number"] = fmt::format("INV-{:06}", id);
      record["status"] = id % 3 == 0 ? "paid" : "pending";
      record["due_date"] = day(id - 30);
      record["amount_due"] = id % 3 == 0 ? 0.0 : 250.0;
    } else if (kind == "goods_receipt") {
      record["receipt_number"] = fmt::format("GRN-{:06}", id);
      record["receipt_date"] = day(id);
    } else {
      record["payment_number"] = fmt::format("PAY-{:06}", id);
      record["payment_date"] = day(id);
      record["amount"] = 75.5;
    }
    made.push_back(std::move(record));
  }
  return made;
}

const char* const kKinds[] = {"supplier", "purchase_order", "supplier_invoice", "goods_receipt", "purchase_payment"};

const std::filesystem::path& store() {
  static const std::filesystem::path file = bench::freshStore(benchLoop(), "purchases", "figures", [] {
    const int counts[] = {kSuppliers, kOrders, kOthers, kOthers, kOthers};
    for (int i = 0; i < 5; ++i) {
      bench::finish(benchLoop(), LocalDbService::instance().area<LocalPurchases>().insertPurchaseCacheRecords(kKinds[i], records(kKinds[i], counts[i])));
    }
  });
  return file;
}

// The stored copies of each of the five kinds, decoded.
std::vector<std::vector<json>> readKinds(sqlite3_stmt* select) {
  std::vector<std::vector<json>> kinds;
  for (const char* kind : kKinds) {
    std::vector<json> rows;
    sqlite3_bind_text(select, 1, kind, -1, SQLITE_STATIC);
    while (sqlite3_step(select) == SQLITE_ROW) {
      rows.push_back(json::parse(reinterpret_cast<const char*>(sqlite3_column_text(select, 0))));
    }
    sqlite3_reset(select);
    kinds.push_back(std::move(rows));
  }
  return kinds;
}

void BM_PurchasesDashboard_Tavrin(benchmark::State& state) {
  store();
  PurchasesRepository repository;
  std::vector<double> times;
  for (auto _ : state) {
    const auto started = Clock::now();
    const auto figures = bench::finish(benchLoop(), repository.getPurchasesDashboard());
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    if (figures["total_suppliers"] != kSuppliers) state.SkipWithError("wrong figures");
  }
  state.counters["median_ms"] = bench::median(times);
}

// The baseline: each kind's stored copies read on a bare connection and decoded, then the same figures.
// Same as ours: the store's file, each kind's copies read by one statement prepared once, decoded, the same figures.
void BM_PurchasesDashboard_Bare(benchmark::State& state) {
  sqlite3* db = bench::openBare(store());
  sqlite3_stmt* select = nullptr;
  bench::checkSqlite(sqlite3_prepare_v2(db, "SELECT data_json FROM purchase_records_cache WHERE entity_type = ?", -1, &select, nullptr), db);
  std::vector<double> times;
  for (auto _ : state) {
    const auto started = Clock::now();
    const std::vector<std::vector<json>> kinds = readKinds(select);
    const auto figures = PurchasesRepository::dashboardOf(kinds[0], kinds[1], kinds[2], kinds[3], kinds[4], wallClockNow());
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    if (figures["total_suppliers"] != kSuppliers) state.SkipWithError("wrong figures");
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  state.counters["median_ms"] = bench::median(times);
}


void BM_PurchasesSnapshot_Tavrin(benchmark::State& state) {
  store();
  PurchasesRepository repository;
  std::vector<double> times;
  for (auto _ : state) {
    const auto started = Clock::now();
    const auto snapshot = finished(repository.getDashboardSnapshot());
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    if (snapshot.purchaseOrders.size() != kOrders || snapshot.topSuppliers.size() != 10) state.SkipWithError("wrong snapshot");
  }
  state.counters["median_ms"] = bench::median(times);
}

// The baseline: the stored copies of each kind read newest first on a bare connection, decoded, read as
// records, and the same figures, ranking and overdue lists computed.
// Same as ours: each kind's copies read newest first, prepared once, decoded into records, the same figures and lists.
void BM_PurchasesSnapshot_Bare(benchmark::State& state) {
  sqlite3* db = bench::openBare(store());
  sqlite3_stmt* select = nullptr;
  bench::checkSqlite(sqlite3_prepare_v2(db, "SELECT data_json FROM purchase_records_cache WHERE entity_type = ? ORDER BY COALESCE(primary_date, created_at, updated_at) DESC, id DESC",
                                        -1, &select, nullptr),
                     db);
  std::vector<double> times;
  for (auto _ : state) {
    const auto started = Clock::now();
    const std::vector<std::vector<json>> kinds = readKinds(select);
    const Timestamp now = wallClockNow();
    PurchasesDashboardSnapshot snapshot;
    snapshot.summary = PurchasesRepository::dashboardOf(kinds[0], kinds[1], kinds[2], kinds[3], kinds[4], now);
    for (const auto& map : kinds[1]) snapshot.purchaseOrders.push_back(PurchaseOrder::fromJson(map));
    for (const auto& map : kinds[2]) snapshot.supplierInvoices.push_back(SupplierInvoice::fromJson(map));
    for (const auto& map : kinds[3]) snapshot.goodsReceipts.push_back(GoodsReceipt::fromJson(map));
    for (const auto& map : kinds[4]) snapshot.payments.push_back(PurchasePayment::fromJson(map));
    snapshot.topSuppliers = PurchasesRepository::topSuppliersOf(kinds[0], kinds[1]);
    for (std::size_t i = 0; i < kinds[1].size(); ++i) {
      if (PurchasesRepository::isOverdueOrder(kinds[1][i], now)) snapshot.overduePurchaseOrders.push_back(snapshot.purchaseOrders[i]);
    }
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    if (snapshot.purchaseOrders.size() != kOrders) state.SkipWithError("wrong snapshot");
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  state.counters["median_ms"] = bench::median(times);
}

BENCHMARK(BM_PurchasesDashboard_Tavrin)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_PurchasesDashboard_Bare)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_PurchasesSnapshot_Tavrin)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_PurchasesSnapshot_Bare)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
