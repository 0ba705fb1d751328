// An offline packaging save through the warehouse repository on a real file: 10 products made from one
// bulk product, so eleven stock steps (the bulk out, each product in), the queue row and the run's row
// among the runs waiting on the device in one transaction (target: 100 ms). Beside it, bare sqlite3 runs
// the same eleven steps, the queue row and the waiting run's row in one transaction on the same file: each
// step reads the product's stock line and the product, changes the line, writes a movement and refreshes
// the product's total.
//
//   build-bench/bench/packaging_save_bench

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "data/local/stock/local_stock.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/services/local_db_service.hpp"
#include "harness/bare_sqlite.hpp"
#include "harness/median.hpp"
#include "harness/offline_services.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using json = nlohmann::json;
constexpr int kMade = 10;

bench::OfflineServices& services() {
  static bench::OfflineServices shared("packaging_save");
  return shared;
}

// Main (1) holds a million of the bulk product (1); the shop (2) a line of each of the products made
// (2..11) at 0; negative stock refused in both; an empty queue.
void prepare() {
  auto& s = services();
  for (const char* table : {"stock_items", "products", "warehouses", "stock_movements", "sync_queue", "pending_packaging_runs"}) {
    s.sql(fmt::format("DELETE FROM {}", table));
  }
  s.sql("INSERT INTO warehouses (id, name, code, is_active, allows_negative_stock) VALUES (1, 'Main', 'M', 1, 0), "
        "(2, 'Shop', 'S', 1, 0)");
  s.sql(fmt::format("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0}) "
                    "INSERT INTO products (id, name, sku, stock_quantity, low_stock_threshold, reorder_point) "
                    "SELECT i, 'Product ' || i, 'SKU' || i, CASE WHEN i = 1 THEN 1000000 ELSE 0 END, 10, 5 FROM n",
                    kMade + 1));
  s.sql(fmt::format("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0}) "
                    "INSERT INTO stock_items (id, warehouse_id, product_id, quantity_on_hand, quantity_available, data_json) "
                    "SELECT i, CASE WHEN i = 1 THEN 1 ELSE 2 END, i, CASE WHEN i = 1 THEN 1000000 ELSE 0 END, "
                    "CASE WHEN i = 1 THEN 1000000 ELSE 0 END, json_object('product_name', 'Product ' || i) FROM n",
                    kMade + 1));
}

struct Save {
  json body;
  PackagingRun run;
};

Save save(int round) {
  const std::string key = fmt::format("1767150000{:06d}-{}", round, round);
  json lines = json::array();
  PackagingRun run{.id = -1'000'000LL - round, .runNumber = "OFFLINE-" + key, .sourceWarehouse = 1, .sourceWarehouseName = "Main",
                   .targetWarehouse = 2, .targetWarehouseName = "Shop", .sourceProduct = 1, .sourceProductName = "Product 1",
                   .sourceUsed = kMade * 0.5, .packedQuantity = kMade * 0.5, .pendingSync = true};
  for (int i = 2; i <= kMade + 1; ++i) {
    lines.push_back({{"product_id", i}, {"quantity", 1}, {"content", 0.5}});
    run.lines.push_back({.product = i, .productName = "Product " + std::to_string(i), .quantity = 1, .contentPerUnit = 0.5});
  }
  json body{{"source_product_id", 1}, {"source_warehouse_id", 1}, {"target_warehouse_id", 2}, {"source_used", kMade * 0.5},
            {"notes", ""}, {"client_key", key}, {"lines", std::move(lines)}};
  return {std::move(body), std::move(run)};
}

void measure(benchmark::State& state, const std::function<void(int)>& work) {
  std::vector<double> times;
  int round = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    work(round++);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  state.counters["median_ms"] = bench::median(times);
  auto rows = services().loop.await(LocalDbService::instance().database().customSelect("SELECT COUNT(*) FROM stock_movements"));
  state.counters["movements"] = static_cast<double>(rows.front().values()[0].asInteger());
}

void BM_OfflinePackagingSave_Repository(benchmark::State& state) {
  prepare();
  WarehouseRepository repository;
  measure(state, [&](int round) {
    const Save s = save(round);
    auto run = services().loop.await(repository.createPackagingRun(s.body, s.run));
    benchmark::DoNotOptimize(run);
  });
}

// The eleven steps, the queue row and the waiting run with sqlite3, in one transaction, each statement
// prepared once.
struct BarePackaging {
  bench::KeptStatements kept;
  sqlite3_stmt* line = kept.prepare("SELECT * FROM stock_items WHERE warehouse_id = ? AND product_id = ? ORDER BY quantity_on_hand DESC");
  sqlite3_stmt* product = kept.prepare("SELECT * FROM products WHERE id = ?");
  sqlite3_stmt* update = kept.prepare("UPDATE stock_items SET quantity_on_hand = quantity_on_hand + ?2, quantity_available = "
                                      "quantity_available + ?2, data_json = json_set(data_json, '$.quantity_on_hand', "
                                      "quantity_on_hand + ?2) WHERE id = ?1");
  sqlite3_stmt* movement = kept.prepare("INSERT INTO stock_movements (id, warehouse_id, product_id, movement_type, quantity, "
                                        "created_at, data_json) VALUES (?, ?, ?, ?, ?, 0, ?)");
  sqlite3_stmt* total = kept.prepare("UPDATE products SET stock_quantity = (SELECT SUM(quantity_on_hand) FROM stock_items "
                                     "WHERE product_id = ?1), data_json = json_set(data_json, '$.stock_quantity', (SELECT "
                                     "SUM(quantity_on_hand) FROM stock_items WHERE product_id = ?1)) WHERE id = ?1");
  sqlite3_stmt* queue = kept.prepare("INSERT INTO sync_queue (id, action, path, data, entity_type, entity_id, created_at) "
                                     "VALUES (?, 'POST', '/api/warehouse/packaging-runs/', ?, 'packaging_run', ?, 0)");
  sqlite3_stmt* waiting = kept.prepare("INSERT OR IGNORE INTO pending_packaging_runs (id, run_json) VALUES (?, ?)");
  sqlite3_stmt* begin = kept.prepare("BEGIN");
  sqlite3_stmt* commit = kept.prepare("COMMIT");

  explicit BarePackaging(sqlite3* db) : kept(db) {}
  void run(sqlite3_stmt* statement) const { kept.run(statement); }

  void save(int round) {
    const Save s = ::save(round);
    const std::int64_t base = -2'000'000'000LL - 100LL * round;
    run(begin);
    auto step = [&](std::int64_t warehouse, std::int64_t productId, double quantity, const char* type, int index) {
      sqlite3_bind_int64(line, 1, warehouse);
      sqlite3_bind_int64(line, 2, productId);
      std::int64_t lineId = 0;
      if (sqlite3_step(line) == SQLITE_ROW) lineId = sqlite3_column_int64(line, 0);
      sqlite3_reset(line);
      sqlite3_bind_int64(product, 1, productId);
      run(product);
      sqlite3_bind_int64(update, 1, lineId);
      sqlite3_bind_double(update, 2, quantity);
      run(update);
      const std::string data = json{{"product", productId}, {"reason", "Packed (" + s.run.runNumber + ")"},
                                    {"reference_type", "packaging"}, {"quantity", quantity}}.dump();
      sqlite3_bind_int64(movement, 1, base - index);
      sqlite3_bind_int64(movement, 2, warehouse);
      sqlite3_bind_int64(movement, 3, productId);
      sqlite3_bind_text(movement, 4, type, -1, SQLITE_STATIC);
      sqlite3_bind_double(movement, 5, quantity);
      sqlite3_bind_text(movement, 6, data.c_str(), -1, SQLITE_TRANSIENT);
      run(movement);
      sqlite3_bind_int64(total, 1, productId);
      run(total);
    };
    step(1, 1, -s.run.sourceUsed, "production_consumption", 0);
    for (int i = 0; i < kMade; ++i) step(2, s.run.lines[static_cast<std::size_t>(i)].product, 1, "production", i + 1);
    const std::string id = fmt::format("bare_packaging_{}", round);
    const std::string body = s.body.dump();
    const std::string entity = std::to_string(round);
    sqlite3_bind_text(queue, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(queue, 2, body.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(queue, 3, entity.c_str(), -1, SQLITE_TRANSIENT);
    run(queue);
    const std::string runJson = s.run.toJson().dump();
    sqlite3_bind_text(waiting, 1, s.run.runNumber.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(waiting, 2, runJson.c_str(), -1, SQLITE_TRANSIENT);
    run(waiting);
    run(commit);
  }
};

// Same as ours: the store's file and journal, eleven line reads, changes, movements and totals, the queue row and the
// waiting run's row (the run written as JSON text), prepared once, one commit.
void BM_OfflinePackagingSave_BareSqlite(benchmark::State& state) {
  prepare();
  sqlite3* db = bench::openBare(services().databaseFile());
  {
    BarePackaging bare(db);
    measure(state, [&](int round) { bare.save(round); });
  }
  sqlite3_close(db);
}

}  // namespace

BENCHMARK(BM_OfflinePackagingSave_Repository)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
BENCHMARK(BM_OfflinePackagingSave_BareSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

BENCHMARK_MAIN();
