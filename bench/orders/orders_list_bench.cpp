// The back office's orders list read from the device: 100,000 cached orders filtered by status and cashier
// and paged (page 5 of 20), and page 1 with 1,000 sales still queued on the device merged in front, through
// the order repository on a real file, side by side with bare sqlite3 doing the same read on the calling
// thread (the filter and order on the cached orders' key columns, only the page's orders decoded; for the
// merge, every queued sale decoded and sorted with the first cached orders).
//
// Each benchmark reports its median in milliseconds as a counter. Run by hand:
//
//   build-bench/bench/orders_list_bench --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "async/manual_loop.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "data/repositories/order_repository.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/storage_service.hpp"
#include "harness/bare_sqlite.hpp"
#include "harness/bench_keyring.hpp"
#include "harness/median.hpp"
#include "harness/run_folder.hpp"

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kOrders = 100'000;
constexpr int kQueued = 1'000;
constexpr int kPage = 20;
constexpr int kFilteredPage = 5;

std::filesystem::path benchFolder() { return bench::runFolder("orders_list"); }

std::string createdAt(std::int64_t id) {
  return fmt::format("2026-{:02}-{:02}T{:02}:{:02}:00", 1 + id % 12, 1 + id % 28, id % 24, id % 60);
}

json orderJson(std::int64_t id) {
  json items = json::array();
  for (int i = 0; i < 3; ++i) {
    items.push_back({{"id", id * 10 + i}, {"product_name", fmt::format("Product {}", (id + i) % 200)}, {"quantity", 2},
                     {"unit_price", 5.0}, {"total_price", 10.0}});
  }
  return json{{"id", id},
              {"order_number", fmt::format("ORD-{}", id)},
              {"order_type", "takeaway"},
              {"customer", {{"id", id % 500}, {"first_name", "Ann"}, {"last_name", fmt::format("Lee{}", id % 500)}}},
              {"cashier_id", id % 7},
              {"cashier_name", fmt::format("Cashier {}", id % 7)},
              {"items", std::move(items)},
              {"subtotal", 30.0},
              {"total", 30.0},
              {"payment_status", "paid"},
              {"payment_method", "cash"},
              {"paid_amount", 30.0},
              {"status", id % 10 == 0 ? "pending" : "completed"},
              {"created_at", createdAt(id)}};
}

// A sale recorded on the device while offline: a negative id, newer than every cached order.
json queuedSale(int n) {
  json order = orderJson(-n);
  order["order_number"] = fmt::format("OFF-{}", n);
  order["created_at"] = fmt::format("2027-01-{:02}T{:02}:{:02}:00", 1 + n % 28, n % 24, n % 60);
  return json{{"id", fmt::format("sale-{}", n)}, {"order", std::move(order)}};
}

template <typename TaskType>
auto finish(async::ManualLoop& loop, TaskType&& task) {
  loop.runUntil([&task] { return task.ready(); }, std::chrono::minutes(10));
  return loop.await(std::forward<TaskType>(task));
}

struct Services {
  async::ManualLoop loop;
  std::optional<OrderRepository> repository;
  bool queued = false;
  Services() {
    const auto folder = benchFolder();
    for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(entry.path());
    bench::installKeyring({{"tenant_schema", "bench"}});
    StorageService::reset(folder);
    loop.await(StorageService::init());
    OfflineStoreService::reset();
    LocalDbService::reset(folder);
    loop.await(LocalDbService::instance().configureForTenant("bench"));
    for (int from = 1; from <= kOrders; from += 5000) {
      std::vector<json> rows;
      for (int id = from; id < from + 5000; ++id) rows.push_back(orderJson(id));
      finish(loop, LocalDbService::instance().area<LocalSalesDocuments>().insertOrderModels(std::move(rows)));
    }
    repository.emplace();
    ConnectivityService::instance().markOffline();
  }
  // The queued sales, added once the filtered page has been measured without them.
  void queueSales() {
    if (queued) return;
    queued = true;
    for (int n = 1; n <= kQueued; ++n) {
      finish(loop, LocalDbService::instance().area<LocalSalesDocuments>().saveOfflineOrder(queuedSale(n), false));
    }
  }
  ~Services() {
    loop.await(LocalDbService::instance().database().close());
    loop.await(StorageService::whenSaved());
  }
};

Services& services() {
  static Services made;
  return made;
}

std::filesystem::path databaseFile() {
  const std::string name = LocalDbService::instance().databaseName();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(benchFolder())) {
    const std::string file = entry.path().filename().string();
    if (entry.is_regular_file() && file.rfind(name, 0) == 0 && file.find('-') == std::string::npos) return entry.path();
  }
  throw std::runtime_error("the business database file was not found");
}

void check(int code, sqlite3* db) {
  if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

struct Bare {
  sqlite3* db = nullptr;
  explicit Bare(const std::filesystem::path& file) : db(bench::openBare(file)) {}
  ~Bare() { sqlite3_close(db); }
  std::vector<json> rows(const std::string& query) {
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr), db);
    std::vector<json> decoded;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      decoded.push_back(json::parse(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
    }
    sqlite3_finalize(statement);
    return decoded;
  }
  std::vector<json> filteredPage() {
    return rows(fmt::format("SELECT o.data_json FROM order_keys k JOIN orders o ON o.id = k.id "
                            "WHERE k.status = 'completed' AND k.cashier_id = 3 ORDER BY k.created_us DESC, k.order_id DESC "
                            "LIMIT {} OFFSET {}",
                            kPage, (kFilteredPage - 1) * kPage));
  }
  std::vector<json> mergedFirstPage() {
    std::vector<json> all;
    for (auto& checkout : rows("SELECT order_data FROM offline_orders WHERE synced = 0")) all.push_back(std::move(checkout["order"]));
    for (auto& order : rows(fmt::format("SELECT o.data_json FROM order_keys k JOIN orders o ON o.id = k.id "
                                        "ORDER BY k.created_us DESC, k.order_id DESC LIMIT {}",
                                        kPage))) {
      all.push_back(std::move(order));
    }
    std::stable_sort(all.begin(), all.end(), [](const json& a, const json& b) {
      return a["created_at"].get<std::string>() > b["created_at"].get<std::string>();
    });
    all.resize(std::min<std::size_t>(all.size(), kPage));
    return all;
  }
};

template <typename Run>
void measure(benchmark::State& state, Run run) {
  std::vector<double> times;
  for (auto _ : state) {
    const auto started = Clock::now();
    run();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  }
  state.counters["median_ms"] = bench::median(times);
}

const OrderFilters kFilters{.status = "completed", .cashierId = 3};

void BM_FilteredPage_Repository(benchmark::State& state) {
  Services& s = services();
  measure(state, [&] {
    const auto page = finish(s.loop, s.repository->getOrders(kPage, kFilteredPage, kFilters));
    if (page.size() != kPage) throw std::runtime_error("short page");
  });
}

void BM_FilteredPage_BareSqlite(benchmark::State& state) {
  services();
  Bare bare(databaseFile());
  measure(state, [&] {
    if (bare.filteredPage().size() != kPage) throw std::runtime_error("short page");
  });
}

void BM_QueuedSalesFirstPage_Repository(benchmark::State& state) {
  Services& s = services();
  s.queueSales();
  measure(state, [&] {
    const auto page = finish(s.loop, s.repository->getOrders(kPage, 1, OrderFilters{}));
    if (page.size() != kPage || page.front().id >= 0) throw std::runtime_error("the queued sales are not first");
  });
}

void BM_QueuedSalesFirstPage_BareSqlite(benchmark::State& state) {
  services().queueSales();
  Bare bare(databaseFile());
  measure(state, [&] {
    if (bare.mergedFirstPage().size() != kPage) throw std::runtime_error("short page");
  });
}

}  // namespace

BENCHMARK(BM_FilteredPage_Repository)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FilteredPage_BareSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_QueuedSalesFirstPage_Repository)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_QueuedSalesFirstPage_BareSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
