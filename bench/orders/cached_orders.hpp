#pragma once
// What the benchmarks of the orders kept on the device share: the cached order of an id, the services on a
// fresh run folder with the device offline, running the loop to a task's end, the business file for the bare
// sqlite3 baselines, bare row reads, and the median of a benchmark's runs as its counter.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "async/manual_loop.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/storage_service.hpp"
#include "harness/bare_sqlite.hpp"
#include "harness/bench_keyring.hpp"
#include "harness/median.hpp"
#include "harness/run_folder.hpp"

namespace cached_orders {

using json = nlohmann::json;

inline std::string createdAt(std::int64_t id) {
  return fmt::format("2026-{:02}-{:02}T{:02}:{:02}:00", 1 + id % 12, 1 + id % 28, id % 24, id % 60);
}

// Three lines, a customer of 500, a cashier of 7, every tenth order pending.
inline json orderJson(std::int64_t id) {
  json items = json::array();
  for (int i = 0; i < 3; ++i) {
    items.push_back({{"id", id * 10 + i}, {"product_name", fmt::format("Product {}", (id + i) % 200)},
                     {"product_sku", fmt::format("SKU{}", (id + i) % 200)}, {"quantity", 2}, {"unit_price", 5.0},
                     {"total_price", 10.0}});
  }
  return json{{"id", id},
              {"order_number", fmt::format("ORD-{}", id)},
              {"order_type", "takeaway"},
              {"customer", {{"id", id % 500}, {"first_name", "Ann"}, {"last_name", fmt::format("Lee{}", id % 500)},
                            {"email", fmt::format("ann{}@example.com", id % 500)}}},
              {"cashier_id", id % 7},
              {"cashier_name", "Bo"},
              {"items", std::move(items)},
              {"subtotal", 30.0},
              {"total", 30.0},
              {"payment_status", "paid"},
              {"payment_method", id % 3 == 0 ? "card" : "cash"},
              {"paid_amount", 30.0},
              {"status", id % 10 == 0 ? "pending" : "completed"},
              {"created_at", createdAt(id)}};
}

// Runs the loop until the task is done, however long that takes (an instrumented build is slow).
template <typename TaskType>
auto finish(async::ManualLoop& loop, TaskType&& task) {
  loop.runUntil([&task] { return task.ready(); }, std::chrono::minutes(10));
  return loop.await(std::forward<TaskType>(task));
}

// The storage and the business "bench" opened afresh in the run folder `area`.
inline void openFreshBusiness(async::ManualLoop& loop, const std::string& area) {
  const auto folder = bench::runFolder(area);
  for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(entry.path());
  bench::installKeyring({{"tenant_schema", "bench"}});
  StorageService::reset(folder);
  loop.await(StorageService::init());
  OfflineStoreService::reset();
  LocalDbService::reset(folder);
  loop.await(LocalDbService::instance().configureForTenant("bench"));
}

inline void closeBusiness(async::ManualLoop& loop) {
  loop.await(LocalDbService::instance().database().close());
  loop.await(StorageService::whenSaved());
}

inline std::filesystem::path databaseFile(const std::string& area) {
  const std::string name = LocalDbService::instance().databaseName();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(bench::runFolder(area))) {
    const std::string file = entry.path().filename().string();
    if (entry.is_regular_file() && file.rfind(name, 0) == 0 && file.find('-') == std::string::npos) return entry.path();
  }
  throw std::runtime_error("the business database file was not found");
}

// Bare sqlite3 on the file the services wrote: each row's first column decoded as JSON.
struct BareRows {
  sqlite3* db = nullptr;
  explicit BareRows(const std::filesystem::path& file) : db(bench::openBare(file)) {}
  ~BareRows() { sqlite3_close(db); }
  BareRows(const BareRows&) = delete;
  BareRows& operator=(const BareRows&) = delete;

  void check(int code) const {
    if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
  }
  std::vector<json> rows(const std::string& query) const {
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr));
    std::vector<json> decoded;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      decoded.push_back(json::parse(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
    }
    sqlite3_finalize(statement);
    return decoded;
  }
};

// Times each run of `run`; the median in milliseconds becomes the counter "median_ms".
template <typename Run>
void measure(benchmark::State& state, Run run) {
  std::vector<double> times;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    run();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
  }
  state.counters["median_ms"] = bench::median(times);
}

}  // namespace cached_orders
