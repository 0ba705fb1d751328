// The local stock page with the low-stock rule and the computed low-stock lines, through the warehouse
// repository on a real file, side by side with bare sqlite3 running the same page query on the same file:
//
// - page 1 (20 lines) of the low-stock lines over 20,000 and over 100,000 cached lines (target: 50 ms);
// - the low-stock lines of 50,000 cached lines with 100,000 catalogue products (target: 200 ms).
//
// Each benchmark reports its median in milliseconds as a counter. Run by hand:
//
//   build-bench/bench/stock_page_bench --benchmark_repetitions=5

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "async/manual_loop.hpp"
#include "data/database/stock_line_columns.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/storage_service.hpp"
#include "harness/bare_sqlite.hpp"
#include "harness/bench_keyring.hpp"
#include "harness/median.hpp"
#include "harness/run_folder.hpp"

namespace {

using Clock = std::chrono::steady_clock;

std::filesystem::path benchFolder() { return bench::runFolder("stock_page"); }

struct Services {
  async::ManualLoop loop;
  Services() {
    const auto folder = benchFolder();
    bench::emptyFolder(folder);
    bench::installKeyring({{"tenant_schema", "bench"}});
    StorageService::reset(folder);
    loop.await(StorageService::init());
    OfflineStoreService::reset();
    LocalDbService::reset(folder);
  }
  ~Services() {
    loop.await(LocalDbService::instance().database().close());
    loop.await(StorageService::whenSaved());
  }
  void sql(std::string statement) { loop.await(LocalDbService::instance().database().customStatement(std::move(statement))); }
};

Services& services() {
  static Services shared;
  return shared;
}

// The business "stock<lines>": five warehouses (the fifth inactive), `products` catalogue products, and
// `lines` stock lines spread over them with names out of id order; a fifth of the lines sit at or below
// their level.
std::filesystem::path prepare(int lines, int products) {
  auto& s = services();
  const std::string schema = fmt::format("stock{}", lines);
  s.loop.await(LocalDbService::instance().configureForTenant(schema));
  s.sql("DELETE FROM stock_items");
  s.sql("DELETE FROM products");
  s.sql("DELETE FROM warehouses");
  s.sql("INSERT INTO warehouses (id, name, code, is_active) VALUES (1, 'Main', 'M', 1), (2, 'North', 'N', 1), "
        "(3, 'South', 'S', 1), (4, 'East', 'E', 1), (5, 'Closed', 'C', 0)");
  s.sql(fmt::format("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0}) "
                    "INSERT INTO products (id, name, sku, low_stock_threshold, reorder_point, track_inventory) "
                    "SELECT i, 'Product ' || i, 'SKU' || i, 10, 5, i % 17 != 0 FROM n",
                    products));
  s.sql(fmt::format("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0}) "
                    "INSERT INTO stock_items (id, warehouse_id, product_id, quantity_on_hand, quantity_available, "
                    "is_low_stock, data_json) SELECT i, 1 + i % 5, 1 + (i * 7919) % {1}, i % 50, i % 50, 0, "
                    "json_object('product_name', 'Product ' || (1 + (i * 7919) % {1}), 'warehouse_name', "
                    "'W' || (1 + i % 5), 'product_sku', 'SKU' || i, 'reorder_point', 5, 'stock_value', 12.5) FROM n",
                    lines, products));
  // The names and reorder point every stored line also keeps as columns.
  s.sql(std::string("UPDATE stock_items SET ") + kStockLineColumnsFromForm);
  return benchFolder() / fmt::format("tavrin_{}.db", schema);
}

template <typename Work>
void measure(benchmark::State& state, Work work) {
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  state.counters["median_ms"] = bench::median(times);
}

void BM_LowStockPage_Repository(benchmark::State& state) {
  prepare(static_cast<int>(state.range(0)), static_cast<int>(state.range(0)));
  WarehouseRepository repository;
  services().loop.await(repository.getCachedStockItemsPage(true, 20, std::nullopt, std::nullopt));  // the indexes
  measure(state, [&] {
    auto page = services().loop.await(repository.getCachedStockItemsPage(true, 20, std::nullopt, std::nullopt));
    benchmark::DoNotOptimize(page);
  });
}

// The same page and count on the same file and its indexes, straight through sqlite3.
// Same as ours: the store's file and indexes, the page's rule, order and count, both prepared once.
void BM_LowStockPage_BareSqlite(benchmark::State& state) {
  const auto file = prepare(static_cast<int>(state.range(0)), static_cast<int>(state.range(0)));
  WarehouseRepository repository;
  services().loop.await(repository.getCachedStockItemsPage(true, 20, std::nullopt, std::nullopt));  // the indexes
  sqlite3* db = bench::openBare(file);
  const std::string name = "lower(coalesce(s.product_name, ''))";
  const std::string warehouse = "lower(coalesce(s.warehouse_name, ''))";
  const std::string rule =
      "s.warehouse_id NOT IN (SELECT id FROM warehouses WHERE is_active = 0) AND "
      "(CASE WHEN p.id IS NULL THEN s.is_low_stock = 1 ELSE p.track_inventory = 1 AND s.quantity_on_hand <= "
      "max(coalesce(s.reorder_point, 0), p.low_stock_threshold, "
      "p.reorder_point) END)";
  const std::string from = " FROM stock_items s LEFT JOIN products p ON p.id = s.product_id AND p.is_active = 1 WHERE " + rule;
  // Each line of the page carries the rule's verdict as its flag, as the repository's page does.
  const std::string page = "SELECT s.*, (" + rule + ") AS rule_low_stock" + from + " ORDER BY " + name + ", " + warehouse +
                           ", s.id LIMIT 20 OFFSET 0";
  const std::string count = "SELECT count(*)" + from;
  sqlite3_stmt* pageStatement = nullptr;
  sqlite3_stmt* countStatement = nullptr;
  bench::checkSqlite(sqlite3_prepare_v2(db, page.c_str(), -1, &pageStatement, nullptr), db);
  bench::checkSqlite(sqlite3_prepare_v2(db, count.c_str(), -1, &countStatement, nullptr), db);
  measure(state, [&] {
    std::int64_t rows = 0;
    while (sqlite3_step(pageStatement) == SQLITE_ROW) {
      rows += static_cast<std::int64_t>(sqlite3_column_bytes(pageStatement, 10));
    }
    sqlite3_reset(pageStatement);
    if (sqlite3_step(countStatement) == SQLITE_ROW) rows += sqlite3_column_int64(countStatement, 0);
    sqlite3_reset(countStatement);
    benchmark::DoNotOptimize(rows);
  });
  sqlite3_finalize(pageStatement);
  sqlite3_finalize(countStatement);
  sqlite3_close(db);
}

void BM_LowStockLines_Repository(benchmark::State& state) {
  prepare(50'000, 100'000);
  WarehouseRepository repository;
  measure(state, [&] {
    auto low = services().loop.await(repository.getCachedLowStockLines());
    benchmark::DoNotOptimize(low);
  });
}

// Reading the same lines, products and warehouses with sqlite3, without the rule or the maps.
// Same as ours: the same three tables read whole from the store's file, prepared once (the rule is ours alone).
void BM_LowStockLines_BareSqlite(benchmark::State& state) {
  const auto file = prepare(50'000, 100'000);
  sqlite3* db = bench::openBare(file);
  // Prepared once, as the store keeps its statements.
  std::vector<sqlite3_stmt*> reads;
  for (const char* query : {"SELECT * FROM stock_items ORDER BY product_id", "SELECT * FROM products WHERE is_active = 1",
                            "SELECT * FROM warehouses"}) {
    sqlite3_stmt* statement = nullptr;
    bench::checkSqlite(sqlite3_prepare_v2(db, query, -1, &statement, nullptr), db);
    reads.push_back(statement);
  }
  measure(state, [&] {
    std::int64_t total = 0;
    for (sqlite3_stmt* statement : reads) {
      while (sqlite3_step(statement) == SQLITE_ROW) total += sqlite3_column_int64(statement, 0);
      sqlite3_reset(statement);
    }
    benchmark::DoNotOptimize(total);
  });
  for (sqlite3_stmt* statement : reads) sqlite3_finalize(statement);
  sqlite3_close(db);
}

}  // namespace

BENCHMARK(BM_LowStockPage_Repository)->Arg(20'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_LowStockPage_BareSqlite)->Arg(20'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_LowStockLines_Repository)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_LowStockLines_BareSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
