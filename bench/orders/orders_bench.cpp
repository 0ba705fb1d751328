// The offline orders page and the local sales dashboard over 50,000 cached orders (and as many invoices),
// through the order repository on a real file, side by side with bare sqlite3 doing the same read on the
// calling thread: every stored order decoded from its JSON, filtered, sorted newest first and cut to the
// first page of 20; for the dashboard, every order and invoice decoded and summed by day, month, product
// and customer.
//
// Each benchmark reports its median in milliseconds as a counter. The bare connection has the store's
// settings (harness/bare_sqlite.hpp). Run by hand:
//
//   build-bench/bench/orders_bench --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "async/manual_loop.hpp"
#include "data/repositories/order_repository.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/storage_service.hpp"
#include "harness/bench_keyring.hpp"
#include "harness/median.hpp"
#include "harness/bare_sqlite.hpp"
#include "harness/run_folder.hpp"

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kOrders = 50'000;
constexpr int kPage = 20;

std::filesystem::path benchFolder() { return bench::runFolder("orders"); }

std::string createdAt(std::int64_t id) {
  return fmt::format("2026-{:02}-{:02}T{:02}:{:02}:00", 1 + id % 12, 1 + id % 28, id % 24, id % 60);
}

json orderJson(std::int64_t id) {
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

json invoiceJson(std::int64_t id) {
  return json{{"id", id}, {"order", id}, {"invoice_number", fmt::format("INV-{}", id)}, {"total_amount", 30.0},
              {"amount_due", id % 4 == 0 ? 30.0 : 0.0}, {"status", id % 4 == 0 ? "sent" : "paid"},
              {"invoice_date", createdAt(id)}, {"due_date", createdAt(id)}};
}

// Runs the loop until the task is done, however long that takes (an instrumented build is slow).
template <typename TaskType>
auto finish(async::ManualLoop& loop, TaskType&& task) {
  loop.runUntil([&task] { return task.ready(); }, std::chrono::minutes(10));
  return loop.await(std::forward<TaskType>(task));
}

std::vector<json> batch(int from, int to, json (*make)(std::int64_t)) {
  std::vector<json> rows;
  for (int id = from; id < to; ++id) rows.push_back(make(id));
  return rows;
}

// The services on a fresh file holding the orders and invoices, the device offline.
struct Services {
  async::ManualLoop loop;
  // Made once the services it uses are in place.
  std::optional<OrderRepository> repository;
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
      finish(loop, LocalDbService::instance().area<LocalSalesDocuments>().insertOrderModels(batch(from, from + 5000, orderJson)));
      finish(loop, LocalDbService::instance().area<LocalSalesDocuments>().insertInvoiceModels(batch(from, from + 5000, invoiceJson)));
    }
    repository.emplace();
    ConnectivityService::instance().markOffline();
  }
  ~Services() {
    loop.await(LocalDbService::instance().database().close());
    loop.await(StorageService::whenSaved());
  }
};

void check(int code, sqlite3* db) {
  if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

// Bare sqlite3 on the file the services wrote (a copy, so that both read the same rows).
struct Bare {
  sqlite3* db = nullptr;
  explicit Bare(const std::filesystem::path& file) : db(bench::openBare(file)) {}
  ~Bare() { sqlite3_close(db); }
  std::vector<json> rows(const char* query) {
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(db, query, -1, &statement, nullptr), db);
    std::vector<json> decoded;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      decoded.push_back(json::parse(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
    }
    sqlite3_finalize(statement);
    return decoded;
  }
  std::vector<json> ordersPage() {
    std::vector<json> orders = rows("SELECT data_json FROM orders ORDER BY created_at DESC, id DESC");
    std::vector<json> kept;
    for (auto& order : orders) {
      if (order.value("status", "") == "completed") kept.push_back(std::move(order));
    }
    std::stable_sort(kept.begin(), kept.end(), [](const json& a, const json& b) {
      return a["created_at"].get<std::string>() > b["created_at"].get<std::string>();
    });
    kept.resize(std::min<std::size_t>(kept.size(), kPage));
    return kept;
  }
  json dashboard() {
    std::map<std::string, double> byDay;
    std::map<std::string, double> byMonth;
    std::map<std::string, double> byProduct;
    std::map<std::string, double> byCustomer;
    for (const auto& order : rows("SELECT data_json FROM orders")) {
      const std::string created = order["created_at"].get<std::string>();
      const double total = order["total"].get<double>();
      byDay[created.substr(0, 10)] += total;
      byMonth[created.substr(0, 7)] += total;
      byCustomer[order["customer"]["email"].get<std::string>()] += total;
      for (const auto& item : order["items"]) byProduct[item["product_sku"].get<std::string>()] += item["total_price"].get<double>();
    }
    double due = 0;
    for (const auto& invoice : rows("SELECT data_json FROM invoices")) due += invoice["amount_due"].get<double>();
    return json{{"days", byDay.size()}, {"months", byMonth.size()}, {"products", byProduct.size()},
                {"customers", byCustomer.size()}, {"due", due}};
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

void BM_OfflineOrdersPage_Repository(benchmark::State& state) {
  Services& s = services();
  measure(state, [&] {
    OrderFilters filters{.status = "completed"};
    const auto page = finish(s.loop, s.repository->getOrders(kPage, 1, filters));
    if (page.size() != kPage) throw std::runtime_error("short page");
  });
}

void BM_OfflineOrdersPage_BareSqlite(benchmark::State& state) {
  services();
  Bare bare(databaseFile());
  measure(state, [&] {
    if (bare.ordersPage().size() != kPage) throw std::runtime_error("short page");
  });
}

void BM_LocalDashboard_Repository(benchmark::State& state) {
  Services& s = services();
  measure(state, [&] {
    const json stats = finish(s.loop, s.repository->getSalesDashboardStats());
    if (!stats.value("offline_source", false)) throw std::runtime_error("not the local dashboard");
  });
}

void BM_LocalDashboard_BareSqlite(benchmark::State& state) {
  services();
  Bare bare(databaseFile());
  measure(state, [&] { benchmark::DoNotOptimize(bare.dashboard()); });
}

}  // namespace

BENCHMARK(BM_OfflineOrdersPage_Repository)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OfflineOrdersPage_BareSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LocalDashboard_Repository)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LocalDashboard_BareSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
