// The stock tab of one warehouse offline: its first page of 15 low-stock lines, read through the tab's page
// provider from the device's copy of 100,000 stock lines (20,000 of them in the warehouse), side by side
// with bare sqlite3 running the same page and count on the same file and indexes (target: 50 ms).
//
// Each benchmark reports its median in milliseconds as a counter. Run by hand:
//
//   build-bench/bench/warehouse_stock_tab_bench --benchmark_repetitions=5

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "data/repositories/warehouse_repository.hpp"
#include "harness/bare_sqlite.hpp"
#include "harness/loop_run.hpp"
#include "harness/median.hpp"
#include "harness/offline_services.hpp"
#include "providers/inventory_providers.hpp"
#include "state/provider.hpp"
#include "stock_lines_fixture.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLines = 100'000;
constexpr int kPageSize = 15;

void fill(bench::OfflineServices& s) {
  bench::fillStockLines(s, kLines);
  // The first page read makes the page indexes, for both sides.
  WarehouseRepository repository;
  s.loop.await(repository.getCachedStockItemsPage(true, kPageSize, std::nullopt, 1));
}

bench::OfflineServices& services() {
  static bench::OfflineServices shared("warehouse_stock_tab");
  static const bool filled = (fill(shared), true);
  (void)filled;
  return shared;
}

const WarehouseStockItemsQuery kLowStockPage{.warehouseId = 1, .page = 1, .pageSize = kPageSize, .stockFilter = "low"};

// Each iteration invalidates the page and runs the loop until the new page is published, as the watching
// tab sees it.
void BM_LowStockPage_TabProvider(benchmark::State& state) {
  auto& loop = services().loop;
  state::Container container;
  const auto provider = warehouseStockItemsPageProvider(kLowStockPage);
  auto keep = container.listen(provider, [](const auto&) {});
  bench::finish(loop, container.read(provider.future()));
  std::vector<double> times;
  double rows = 0;
  double count = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    container.invalidate(provider);
    loop.runUntilIdle();
    loop.runUntil([&] { return !container.read(provider).isLoading(); }, std::chrono::minutes(1));
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    const auto& page = container.read(provider).value();
    rows = static_cast<double>(page.results.size());
    count = static_cast<double>(page.count);
  }
  state.counters["median_ms"] = bench::median(times);
  state.counters["rows"] = rows;
  state.counters["count"] = count;
}

// The same page and count of warehouse 1 on the same file, prepared once, reading every column of each row.
// Same as ours: the store's file and indexes, the tab's rule, order, page and count, both prepared once, every column read.
void BM_LowStockPage_BareSqlite(benchmark::State& state) {
  services();
  sqlite3* db = bench::openBare(services().databaseFile());
  const std::string from =
      " FROM stock_items s LEFT JOIN products p ON p.id = s.product_id AND p.is_active = 1 WHERE s.warehouse_id = 1 "
      "AND s.warehouse_id NOT IN (SELECT id FROM warehouses WHERE is_active = 0) AND "
      "(CASE WHEN p.id IS NULL THEN s.is_low_stock = 1 ELSE p.track_inventory = 1 AND s.quantity_on_hand <= "
      "max(coalesce(s.reorder_point, 0), p.low_stock_threshold, p.reorder_point) END)";
  const std::string page = "SELECT s.*" + from +
                           " ORDER BY lower(coalesce(s.product_name, '')), lower(coalesce(s.warehouse_name, '')), "
                           "s.id LIMIT " + std::to_string(kPageSize) + " OFFSET 0";
  const std::string total = "SELECT count(*)" + from;
  sqlite3_stmt* pageStatement = nullptr;
  sqlite3_stmt* countStatement = nullptr;
  bench::checkSqlite(sqlite3_prepare_v2(db, page.c_str(), -1, &pageStatement, nullptr), db);
  bench::checkSqlite(sqlite3_prepare_v2(db, total.c_str(), -1, &countStatement, nullptr), db);
  std::vector<double> times;
  double rows = 0;
  double count = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    std::int64_t bytes = 0;
    int read = 0;
    while (sqlite3_step(pageStatement) == SQLITE_ROW) {
      ++read;
      for (int column = 0; column < sqlite3_column_count(pageStatement); ++column) {
        bytes += sqlite3_column_bytes(pageStatement, column);
      }
    }
    sqlite3_reset(pageStatement);
    if (sqlite3_step(countStatement) == SQLITE_ROW) count = static_cast<double>(sqlite3_column_int64(countStatement, 0));
    sqlite3_reset(countStatement);
    benchmark::DoNotOptimize(bytes);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    rows = read;
  }
  sqlite3_finalize(pageStatement);
  sqlite3_finalize(countStatement);
  sqlite3_close(db);
  state.counters["median_ms"] = bench::median(times);
  state.counters["rows"] = rows;
  state.counters["count"] = count;
}

}  // namespace

BENCHMARK(BM_LowStockPage_TabProvider)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_LowStockPage_BareSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

BENCHMARK_MAIN();
