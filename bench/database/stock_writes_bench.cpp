// Offline stock writes through the warehouse repository on a real file, each one transaction (queue row,
// local record, every stock line, movement and product total), side by side with bare sqlite3 writing the
// same rows in one transaction on the same file:
//
// - an offline adjustment of 100 lines, and an offline dispatch of a transfer of 100 lines (target: 100 ms);
// - an offline adjustment of one line among 10,000 cached stock lines (target: 100 ms).
//
// Each benchmark reports its median in milliseconds as a counter. Run by hand:
//
//   build-bench/bench/stock_writes_bench

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "async/manual_loop.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/services/api_service.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/storage_service.hpp"
#include "harness/bare_sqlite.hpp"
#include "harness/bench_keyring.hpp"
#include "harness/loop_run.hpp"
#include "harness/offline_services.hpp"
#include "harness/median.hpp"
#include "harness/run_folder.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using json = nlohmann::json;

bench::OfflineServices& services() {
  static bench::OfflineServices shared("stock_writes");
  return shared;
}

std::filesystem::path databaseFile() { return services().databaseFile(); }

// Warehouses 1 and 2 (negative stock refused), `lines` products with one line each in warehouse 1 holding
// 1,000, the reason 3 (applied at once), and an empty queue.
void prepare(int lines) {
  auto& s = services();
  for (const char* table : {"stock_items", "products", "warehouses", "stock_movements", "stock_adjustments",
                            "stock_adjustment_items", "stock_transfers", "stock_transfer_items", "sync_queue", "adjustment_reasons"}) {
    s.sql(fmt::format("DELETE FROM {}", table));
  }
  s.sql("INSERT INTO warehouses (id, name, code, is_active, allows_negative_stock) VALUES (1, 'Main', 'M', 1, 0), "
        "(2, 'Annex', 'A', 1, 0)");
  s.sql("INSERT INTO adjustment_reasons (id, name, data_json) VALUES (3, 'Damaged', '{\"requires_approval\": false}')");
  s.sql(fmt::format("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0}) "
                    "INSERT INTO products (id, name, sku, stock_quantity, low_stock_threshold, reorder_point) "
                    "SELECT i, 'Product ' || i, 'SKU' || i, 1000, 10, 5 FROM n",
                    lines));
  s.sql(fmt::format("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0}) "
                    "INSERT INTO stock_items (id, warehouse_id, product_id, quantity_on_hand, quantity_available, data_json) "
                    "SELECT i, 1, i, 1000, 1000, json_object('product_name', 'Product ' || i, 'warehouse_name', 'Main') FROM n",
                    lines));
}

json adjustmentPayload(int lines) {
  json items = json::array();
  for (int i = 1; i <= lines; ++i) items.push_back({{"product_id", i}, {"quantity_change", -1}});
  return {{"warehouse_id", 1}, {"reason_id", 3}, {"notes", "Shelf"}, {"items", std::move(items)}};
}

void cacheApprovedTransfer(int lines) {
  json items = json::array();
  for (int i = 1; i <= lines; ++i) items.push_back({{"id", i}, {"transfer", 10}, {"product", i}, {"quantity_requested", 1}});
  std::vector<json> transfers{{{"id", 10}, {"source_warehouse", 1}, {"source_warehouse_name", "Main"}, {"destination_warehouse", 2},
                               {"destination_warehouse_name", "Annex"}, {"status", "approved"}, {"items", std::move(items)}}};
  services().loop.await(LocalDbService::instance().area<LocalStock>().insertStockTransferModels(std::move(transfers)));
}

// The rows the rounds left, as counters: what each write queued and moved.
void countRows(benchmark::State& state) {
  for (const char* table : {"sync_queue", "stock_movements"}) {
    auto rows = services().loop.await(LocalDbService::instance().database().customSelect(fmt::format("SELECT COUNT(*) FROM {}", table)));
    state.counters[table] = static_cast<double>(rows.front().values()[0].asInteger());
  }
}

// Times `work` only; `before` readies each round.
void measure(benchmark::State& state, const std::function<void()>& before, const std::function<void()>& work) {
  std::vector<double> times;
  for (auto _ : state) {
    state.PauseTiming();
    before();
    state.ResumeTiming();
    const auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  state.counters["median_ms"] = bench::median(times);
}

// The rows an offline stock write of `lines` lines leaves, written with sqlite3 in one transaction: the
// queue row, the record (an adjustment and its items, or the transfer's new form), and for each line the
// stock line read and changed, a movement and the product's total.
// The statements are prepared once, when the file opens, and only reset and bound again at every write,
// as the store keeps its own prepared.
struct BareStockWrites {
  sqlite3* db;
  sqlite3_stmt* line;
  sqlite3_stmt* product;
  sqlite3_stmt* update;
  sqlite3_stmt* movement;
  sqlite3_stmt* total;
  sqlite3_stmt* item;

  explicit BareStockWrites(sqlite3* file);
  ~BareStockWrites() {
    for (sqlite3_stmt* s : {line, product, update, movement, total, item}) sqlite3_finalize(s);
  }
  BareStockWrites(const BareStockWrites&) = delete;
  BareStockWrites& operator=(const BareStockWrites&) = delete;
  void write(int lines, int round, bool adjustment);
};

BareStockWrites::BareStockWrites(sqlite3* file) : db(file) {
  auto prepared = [this](const char* statement) {
    sqlite3_stmt* s = nullptr;
    bench::checkSqlite(sqlite3_prepare_v2(db, statement, -1, &s, nullptr), db);
    return s;
  };
  line = prepared("SELECT * FROM stock_items WHERE warehouse_id = 1 AND product_id = ? ORDER BY quantity_on_hand DESC");
  product = prepared("SELECT * FROM products WHERE id = ?");
  update = prepared("UPDATE stock_items SET quantity_on_hand = quantity_on_hand - 1, quantity_available = "
                    "quantity_available - 1, data_json = json_set(data_json, '$.quantity_on_hand', "
                    "quantity_on_hand - 1) WHERE id = ?");
  movement = prepared("INSERT INTO stock_movements (id, warehouse_id, product_id, movement_type, quantity, "
                      "created_at, data_json) VALUES (?, 1, ?, 'adjustment', 1, 0, ?)");
  total = prepared("UPDATE products SET stock_quantity = (SELECT SUM(quantity_on_hand) FROM stock_items "
                   "WHERE product_id = ?1), data_json = json_set(data_json, '$.stock_quantity', (SELECT "
                   "SUM(quantity_on_hand) FROM stock_items WHERE product_id = ?1)) WHERE id = ?1");
  item = prepared("INSERT INTO stock_adjustment_items (id, adjustment_id, product_id, quantity_change, "
                  "data_json) VALUES (?, ?, ?, -1, '{}')");
}

void BareStockWrites::write(int lines, int round, bool adjustment) {
  auto exec = [this](const std::string& statement) {
    bench::checkSqlite(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), db);
  };
  const std::int64_t base = -1'000'000LL * (round + 1);
  exec("BEGIN");
  exec(fmt::format("INSERT INTO sync_queue (id, action, path, data, entity_type, entity_id, created_at) VALUES "
                   "('bare_{}', 'POST', '/api/warehouse/adjustments/', '{}', 'stock_adjustment', '{}', 0)",
                   round, adjustmentPayload(lines).dump(), base));
  if (adjustment) {
    exec(fmt::format("INSERT INTO stock_adjustments (id, warehouse_id, reason_id, data_json, created_at) VALUES ({}, 1, 3, '{}', 0)",
                     base, adjustmentPayload(lines).dump()));
  } else {
    exec("UPDATE stock_transfers SET status = 'in_transit' WHERE id = 10");
  }
  for (int i = 1; i <= lines; ++i) {
    sqlite3_bind_int64(line, 1, i);
    std::int64_t lineId = 0;
    if (sqlite3_step(line) == SQLITE_ROW) lineId = sqlite3_column_int64(line, 0);
    sqlite3_reset(line);
    sqlite3_bind_int64(product, 1, i);
    sqlite3_step(product);
    sqlite3_reset(product);
    sqlite3_bind_int64(update, 1, lineId);
    sqlite3_step(update);
    sqlite3_reset(update);
    const std::string data = json{{"product", i}, {"reason", "Damaged"}, {"quantity", 1}}.dump();
    sqlite3_bind_int64(movement, 1, base - i);
    sqlite3_bind_int64(movement, 2, i);
    sqlite3_bind_text(movement, 3, data.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(movement);
    sqlite3_reset(movement);
    sqlite3_bind_int64(total, 1, i);
    sqlite3_step(total);
    sqlite3_reset(total);
    if (adjustment) {
      sqlite3_bind_int64(item, 1, base - 100'000 - i);
      sqlite3_bind_int64(item, 2, base);
      sqlite3_bind_int64(item, 3, i);
      sqlite3_step(item);
      sqlite3_reset(item);
    }
  }
  exec("COMMIT");
}

void BM_OfflineAdjustment_Repository(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const int changed = static_cast<int>(state.range(1));
  prepare(lines);
  WarehouseRepository repository;
  measure(state, [] {}, [&] {
    auto record = services().loop.await(repository.createStockAdjustment(adjustmentPayload(changed)));
    benchmark::DoNotOptimize(record);
  });
  countRows(state);
}

// Same as ours: the queue row, records, line reads, changes, movements and totals, prepared once, one commit.
void BM_OfflineAdjustment_BareSqlite(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const int changed = static_cast<int>(state.range(1));
  prepare(lines);
  sqlite3* db = bench::openBare(databaseFile());
  int round = 0;
  {
    BareStockWrites bare(db);
    measure(state, [] {}, [&] { bare.write(changed, round++, true); });
  }
  sqlite3_close(db);
  countRows(state);
}

void BM_OfflineDispatch_Repository(benchmark::State& state) {
  prepare(100);
  WarehouseRepository repository;
  measure(state, [] { cacheApprovedTransfer(100); }, [&] {
    auto answer = services().loop.await(repository.dispatchStockTransfer(10));
    benchmark::DoNotOptimize(answer);
  });
  countRows(state);
}

// Same as ours: the transfer's queue row, line reads, changes, movements and totals, prepared once, one commit.
void BM_OfflineDispatch_BareSqlite(benchmark::State& state) {
  prepare(100);
  sqlite3* db = bench::openBare(databaseFile());
  int round = 0;
  {
    BareStockWrites bare(db);
    measure(state, [] { cacheApprovedTransfer(100); }, [&] { bare.write(100, round++, false); });
  }
  sqlite3_close(db);
  countRows(state);
}

}  // namespace

// {cached stock lines, lines adjusted}
BENCHMARK(BM_OfflineAdjustment_Repository)->Args({100, 100})->Args({10'000, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_OfflineAdjustment_BareSqlite)->Args({100, 100})->Args({10'000, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_OfflineDispatch_Repository)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_OfflineDispatch_BareSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

BENCHMARK_MAIN();
