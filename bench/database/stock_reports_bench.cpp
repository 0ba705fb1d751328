// The stock reports the inventory screens watch, computed on the device over 100,000 cached stock lines
// (offline, so the device's copy answers), side by side with bare sqlite3 running the same statements on
// the same file:
//
// - the low-stock report, the expiring lines and the device's dashboard, one recompute each
//   (target: 300 ms each); `ui_cpu_ms` is the loop thread's own CPU time in that recompute, the SQL and
//   the row conversion running on the database's worker;
// - a burst of 20 stock notices 15 ms apart: `recomputes` counts the recomputes of each report (target: 1).
//
// Each benchmark reports its median in milliseconds as a counter. Run by hand:
//
//   build-bench/bench/stock_reports_bench

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "async/manual_loop.hpp"
#include "data/database/stock_line_columns.hpp"
#include "data/services/local_time.hpp"
#include "data/services/sync_service.hpp"
#include "harness/bare_sqlite.hpp"
#include "harness/loop_run.hpp"
#include "harness/median.hpp"
#include "harness/offline_services.hpp"
#include "providers/inventory_providers.hpp"
#include "state/provider.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kLines = 100'000;

// Five warehouses (the fifth inactive), 20,000 products, and 100,000 lines: a fifth at or below their
// level, one in fifty expiring within the month.
void fill(bench::OfflineServices& s) {
  s.sql("INSERT INTO warehouses (id, name, code, is_active) VALUES (1, 'Main', 'M', 1), (2, 'North', 'N', 1), "
        "(3, 'South', 'S', 1), (4, 'East', 'E', 1), (5, 'Closed', 'C', 0)");
  s.sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
        "INSERT INTO products (id, name, sku, low_stock_threshold, reorder_point, track_inventory) "
        "SELECT i, 'Product ' || i, 'SKU' || i, 10, 5, 1 FROM n");
  const std::string soon = formatIsoDate(localDateOf(wallClockNow() + std::chrono::days(10)));
  const std::string later = formatIsoDate(localDateOf(wallClockNow() + std::chrono::days(400)));
  s.sql(fmt::format("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0}) "
                    "INSERT INTO stock_items (id, warehouse_id, product_id, quantity_on_hand, quantity_available, "
                    "is_low_stock, data_json) SELECT i, 1 + i % 5, 1 + i % 20000, i % 50, i % 50, 0, "
                    "json_object('product_name', 'Product ' || (1 + i % 20000), 'warehouse_name', 'W' || (1 + i % 5), "
                    "'reorder_point', 5, 'stock_value', 12.5, 'expiry_date', "
                    "CASE WHEN i % 50 = 0 THEN '{1}' ELSE '{2}' END) FROM n",
                    kLines, soon, later));
  s.sql(std::string("UPDATE stock_items SET ") + kStockLineColumnsFromForm);
}

bench::OfflineServices& services() {
  static bench::OfflineServices shared("stock_reports");
  static const bool filled = (fill(shared), true);
  (void)filled;
  return shared;
}

// Each iteration invalidates the provider and runs the loop until its new value is published; reports the
// wall and the loop thread's CPU medians.
template <typename P>
void measureProvider(benchmark::State& state, const P& provider) {
  auto& loop = services().loop;
  state::Container container;
  auto keep = container.listen(provider, [](const auto&) {});
  bench::finish(loop, container.read(provider.future()));
  std::vector<double> times;
  std::vector<double> cpu;
  std::size_t size = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const double cpuStart = bench::threadCpuMs();
    container.invalidate(provider);
    loop.runUntilIdle();
    // Until the new value is published, as a watching screen sees it.
    loop.runUntil([&] { return !container.read(provider).isLoading(); }, std::chrono::minutes(1));
    cpu.push_back(bench::threadCpuMs() - cpuStart);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    size = container.read(provider).value().size();
  }
  state.counters["median_ms"] = bench::median(times);
  state.counters["ui_cpu_ms"] = bench::median(cpu);
  state.counters["rows"] = static_cast<double>(size);
}

void BM_LowStockReport_Provider(benchmark::State& state) { measureProvider(state, lowStockReportProvider); }
void BM_ExpiringSoon_Provider(benchmark::State& state) { measureProvider(state, expiringSoonProvider); }
void BM_Dashboard_Provider(benchmark::State& state) { measureProvider(state, warehouseDashboardProvider); }

// The same statements straight through sqlite3, reading each row's columns but making no maps.
void measureBare(benchmark::State& state, std::vector<std::string> statements) {
  sqlite3* db = bench::openBare(services().databaseFile());
  std::vector<sqlite3_stmt*> prepared;
  for (const auto& text : statements) {
    sqlite3_stmt* statement = nullptr;
    bench::checkSqlite(sqlite3_prepare_v2(db, text.c_str(), -1, &statement, nullptr), db);
    prepared.push_back(statement);
  }
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = Clock::now();
    std::int64_t total = 0;
    for (auto* statement : prepared) {
      while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
          total += sqlite3_column_bytes(statement, column);
        }
      }
      sqlite3_reset(statement);
    }
    benchmark::DoNotOptimize(total);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  for (auto* statement : prepared) sqlite3_finalize(statement);
  sqlite3_close(db);
  state.counters["median_ms"] = bench::median(times);
}

// Same as ours: the low lines by the verdict kept with each line, over its partial index, by product and id,
// joined to their products for the level each is measured against.
constexpr const char* kLowLines =
    "SELECT s.*, p.id AS measured_product, max(coalesce(s.reorder_point, 0), p.low_stock_threshold, p.reorder_point) "
    "AS measured_level FROM stock_items s LEFT JOIN products p ON p.id = s.product_id AND p.is_active = 1 "
    "WHERE s.low_stock = 1 ORDER BY s.product_id, s.id";

// Same as ours: the store's file and indexes, the report's statements, each prepared once and every column read.
void BM_LowStockReport_BareSqlite(benchmark::State& state) {
  measureBare(state, {"SELECT EXISTS (SELECT 1 FROM stock_items)", kLowLines});
}

// Same as ours: the store's file, the same date window on the stored expiry, prepared once, every column read.
void BM_ExpiringSoon_BareSqlite(benchmark::State& state) {
  const std::string from = formatIsoDate(localDateOf(wallClockNow() - std::chrono::days(3)));
  const std::string until = formatIsoDate(localDateOf(wallClockNow() + std::chrono::days(33)));
  measureBare(state, {"SELECT EXISTS (SELECT 1 FROM stock_items)",
                      fmt::format("SELECT * FROM stock_items WHERE expiry_day BETWEEN '{}' AND '{}'", from, until)});
}

// Same as ours: the dashboard's four counts and sums on the store's file, each statement prepared once.
void BM_Dashboard_BareSqlite(benchmark::State& state) {
  measureBare(state, {"SELECT count(*), sum(is_active = 1) FROM warehouses",
                      "SELECT count(*), sum(is_out_of_stock = 1 OR quantity_on_hand <= 0), "
                      "coalesce(sum(stock_value), 0.0) FROM stock_items",
                      "SELECT count(DISTINCT product_id) FROM stock_items WHERE low_stock = 1",
                      "SELECT count(*) FROM stock_transfers WHERE status NOT IN ('received', 'cancelled')"});
}

// Twenty stock notices 15 ms apart, then the reports settle: how often each one was recomputed.
void BM_NoticeBurst(benchmark::State& state) {
  auto& loop = services().loop;
  state::Container container;
  int recomputes = 0;
  auto counting = [&recomputes](const auto& value) {
    if (!value.isLoading()) ++recomputes;
  };
  auto low = container.listen(lowStockReportProvider, counting);
  auto expiring = container.listen(expiringSoonProvider, counting);
  auto dashboard = container.listen(warehouseDashboardProvider, counting);
  bench::finish(loop, container.read(lowStockReportProvider.future()));
  bench::finish(loop, container.read(expiringSoonProvider.future()));
  bench::finish(loop, container.read(warehouseDashboardProvider.future()));
  std::vector<double> times;
  std::vector<double> counts;
  for (auto _ : state) {
    recomputes = 0;
    const auto start = Clock::now();
    for (int i = 0; i < 20; ++i) {
      SyncService::instance().notifyDataChanged("stock");
      loop.advance(15ms);
    }
    loop.advance(1s);
    loop.runUntil([&recomputes] { return recomputes >= 3; }, std::chrono::minutes(1));
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    loop.advance(2s);
    loop.runUntilIdle();
    counts.push_back(recomputes / 3.0);
  }
  state.counters["median_ms"] = bench::median(times);
  state.counters["recomputes"] = bench::median(counts);
}

}  // namespace

BENCHMARK(BM_LowStockReport_Provider)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);
BENCHMARK(BM_LowStockReport_BareSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);
BENCHMARK(BM_ExpiringSoon_Provider)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);
BENCHMARK(BM_ExpiringSoon_BareSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);
BENCHMARK(BM_Dashboard_Provider)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);
BENCHMARK(BM_Dashboard_BareSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);
BENCHMARK(BM_NoticeBurst)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
