#pragma once
// What the benchmarks of the orders kept on the device share: the cached order of an id, the services on a
// fresh run folder (or on a store kept between runs, for benchmarks that only read it) with the device offline, running the loop to a task's end, the business file for the bare
// sqlite3 baselines, bare row reads and the bare dashboard sums over the key tables, and the median of a benchmark's runs as its
// counter.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "async/manual_loop.hpp"
#include "data/repositories/order_repository.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/local/sales/local_sales_documents.hpp"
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

// The invoice of order `id`: every fourth one still owes its total.
inline json invoiceJson(std::int64_t id) {
  return json{{"id", id}, {"order", id}, {"invoice_number", fmt::format("INV-{}", id)}, {"total_amount", 30.0},
              {"amount_due", id % 4 == 0 ? 30.0 : 0.0}, {"status", id % 4 == 0 ? "sent" : "paid"},
              {"invoice_date", createdAt(id)}, {"due_date", createdAt(id)}};
}

// The records of ids [from, to).
inline std::vector<json> batch(int from, int to, json (*make)(std::int64_t)) {
  std::vector<json> rows;
  for (int id = from; id < to; ++id) rows.push_back(make(id));
  return rows;
}

// Runs the loop until the task is done, however long that takes (an instrumented build is slow).
template <typename TaskType>
auto finish(async::ManualLoop& loop, TaskType&& task) {
  loop.runUntil([&task] { return task.ready(); }, std::chrono::minutes(10));
  return loop.await(std::forward<TaskType>(task));
}

// The storage and the business "bench" opened on the files in `folder`, as they are.
inline void openBusiness(async::ManualLoop& loop, const std::filesystem::path& folder) {
  bench::installKeyring({{"tenant_schema", "bench"}});
  StorageService::reset(folder);
  loop.await(StorageService::init());
  OfflineStoreService::reset();
  LocalDbService::reset(folder);
  loop.await(LocalDbService::instance().configureForTenant("bench"));
}

// The storage and the business "bench" opened afresh in the run folder `area`.
inline void openFreshBusiness(async::ManualLoop& loop, const std::string& area) {
  const auto folder = bench::runFolder(area);
  bench::emptyFolder(folder);
  openBusiness(loop, folder);
}

// `count` orders and their invoices stored in the open business, 5,000 at a time.
inline void storeOrdersAndInvoices(async::ManualLoop& loop, int count) {
  auto& documents = LocalDbService::instance().area<LocalSalesDocuments>();
  for (int from = 1; from <= count; from += 5000) {
    const int to = std::min(from + 5000, count + 1);
    finish(loop, documents.insertOrderModels(batch(from, to, orderJson)));
    finish(loop, documents.insertInvoiceModels(batch(from, to, invoiceJson)));
  }
}

inline void closeBusiness(async::ManualLoop& loop) {
  loop.await(LocalDbService::instance().database().close());
  loop.await(StorageService::whenSaved());
}

inline std::filesystem::path databaseFileIn(const std::filesystem::path& folder) {
  const std::string name = LocalDbService::instance().databaseName();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string file = entry.path().filename().string();
    if (entry.is_regular_file() && file.rfind(name, 0) == 0 && file.find('-') == std::string::npos) return entry.path();
  }
  throw std::runtime_error("the business database file was not found");
}

inline std::filesystem::path databaseFile(const std::string& area) { return databaseFileIn(bench::runFolder(area)); }

// Where a store that the benchmarks only read is kept between runs: beside the benchmark program (in
// build-bench/), by area and size.
inline std::filesystem::path keptFolder(const std::string& area, int orders) {
  return std::filesystem::canonical("/proc/self/exe").parent_path() / "kept-stores" / fmt::format("{}-{}", area, orders);
}

// What a complete kept store of `orders` orders holds, written beside it once it is closed: a store made by
// other records, or left half made, does not match and is made again.
inline std::string keptStoreMark(int orders) {
  return fmt::format("{} orders and invoices\n{}\n{}\n", orders, orderJson(orders).dump(), invoiceJson(orders).dump());
}

inline std::optional<std::string> fileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether the store is made afresh in the run folder, or kept between runs (for benchmarks that never write
// to it: the records are the same on every run, so a kept store is the store a fresh run would make).
enum class Store { fresh, kept };

// The order repository on a file holding `orders` orders and their invoices, the device offline.
struct OfflineSales {
  async::ManualLoop loop;
  std::filesystem::path folder;
  // Made once the services it uses are in place.
  std::optional<OrderRepository> repository;
  OfflineSales(const std::string& area, int orders, Store store = Store::fresh)
      : folder(store == Store::kept ? keptFolder(area, orders) : bench::runFolder(area)) {
    const auto mark = folder / "complete";
    if (store == Store::fresh || fileText(mark) != keptStoreMark(orders)) {
      std::filesystem::remove_all(folder);
      std::filesystem::create_directories(folder);
      openBusiness(loop, folder);
      storeOrdersAndInvoices(loop, orders);
      if (store == Store::kept) {
        closeBusiness(loop);
        std::ofstream(mark, std::ios::binary) << keptStoreMark(orders);
        openBusiness(loop, folder);
      }
    } else {
      openBusiness(loop, folder);
    }
    repository.emplace();
    ConnectivityService::instance().markOffline();
  }
  ~OfflineSales() { closeBusiness(loop); }
  std::filesystem::path databaseFile() const { return databaseFileIn(folder); }
  OfflineSales(const OfflineSales&) = delete;
  OfflineSales& operator=(const OfflineSales&) = delete;
};

// Bare sqlite3 on the file the services wrote: each row's first column decoded as JSON. Each query is
// prepared the first time it runs and kept for the next, as the store keeps its statements.
struct BareRows {
  sqlite3* db = nullptr;
  explicit BareRows(const std::filesystem::path& file) : db(bench::openBare(file)) {}
  ~BareRows() {
    for (auto& [query, statement] : prepared) sqlite3_finalize(statement);
    sqlite3_close(db);
  }
  BareRows(const BareRows&) = delete;
  BareRows& operator=(const BareRows&) = delete;

  void check(int code) const {
    if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
  }
  sqlite3_stmt* statementFor(const std::string& query) const {
    auto found = prepared.find(query);
    if (found != prepared.end()) return found->second;
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr));
    prepared.emplace(query, statement);
    return statement;
  }
  std::vector<json> rows(const std::string& query) const {
    sqlite3_stmt* statement = statementFor(query);
    std::vector<json> decoded;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      decoded.push_back(json::parse(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
    }
    sqlite3_reset(statement);
    return decoded;
  }
  // What the local sales dashboard sums, done bare from the key tables the store keeps: every order's keys
  // and lines (decoded), totals by day, month, product and customer, and the amount still due.
  json dashboard() const {
    std::map<std::int64_t, double> byDay;
    std::map<std::int64_t, double> byMonth;
    std::map<std::string, double> byProduct;
    std::map<std::string, double> byCustomer;
    sqlite3_stmt* orders = statementFor("SELECT created_us, total, customer_email, lines_json FROM order_keys");
    while (sqlite3_step(orders) == SQLITE_ROW) {
      const auto day = std::chrono::floor<std::chrono::days>(
          std::chrono::sys_time<std::chrono::microseconds>(std::chrono::microseconds(sqlite3_column_int64(orders, 0))));
      const std::chrono::year_month_day date{day};
      const double total = sqlite3_column_double(orders, 1);
      byDay[day.time_since_epoch().count()] += total;
      byMonth[static_cast<int>(date.year()) * 12 + static_cast<int>(static_cast<unsigned>(date.month()))] += total;
      byCustomer[reinterpret_cast<const char*>(sqlite3_column_text(orders, 2))] += total;
      for (const auto& line : json::parse(reinterpret_cast<const char*>(sqlite3_column_text(orders, 3)))) {
        byProduct[line[0].get<std::string>()] += line[3].get<double>();
      }
    }
    sqlite3_reset(orders);
    double due = 0;
    sqlite3_stmt* invoices = statementFor("SELECT amount_due FROM invoice_keys WHERE readable = 1");
    while (sqlite3_step(invoices) == SQLITE_ROW) due += sqlite3_column_double(invoices, 0);
    sqlite3_reset(invoices);
    return json{{"days", byDay.size()}, {"months", byMonth.size()}, {"products", byProduct.size()},
                {"customers", byCustomer.size()}, {"due", due}};
  }

 private:
  mutable std::map<std::string, sqlite3_stmt*> prepared;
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
