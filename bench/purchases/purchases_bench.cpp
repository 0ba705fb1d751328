// The purchasing store on a real database file, against the loopback server:
//
// - a refresh of 50,000 purchase orders (250 pages of 200) through the repository's list read, into an
//   empty file and over the same 50,000 rows already stored, side by side with a bare pipeline (libcurl,
//   JSON parse, prepared upserts of the same columns into the store's table and indexes in one transaction per
//   page) doing the same; counters:
//   `median_ms`, `bare_ms`, `ratio`, `ui_ms` (the loop thread's CPU time) and `ui_stall_max_ms` (the
//   longest run of loop work without a pause, an upper bound of the longest stall); the first also reports
//   `peak_mb`, the peak memory growth of a refresh in a fresh process (targets: 5 s, 100 ms, 500 MB);
// - page 1 and page 1,000 (20 rows) of the cached orders out of 50,000, side by side with bare sqlite3
//   reading the same page and decoding its rows (target: 50 ms);
// - the same page through the purchase-order list holder: page 1 as a reload, page 2 as the next page
//   after it (target: 50 ms).
//
// Run by hand:
//
//   build-bench/bench/purchases_bench --benchmark_repetitions=3

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "async/manual_loop.hpp"
#include "core/utils/date_time.hpp"
#include "core/config/api_endpoints.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "data/services/api_service.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/storage_service.hpp"
#include "harness/bare_sqlite.hpp"
#include "harness/bench_keyring.hpp"
#include "harness/fresh_process.hpp"
#include "harness/loop_run.hpp"
#include "harness/loop_timing.hpp"
#include "harness/loopback_services.hpp"
#include "harness/median.hpp"
#include "harness/run_folder.hpp"
#include "net/curl_transport.hpp"
#include "providers/modules/purchases_lists.hpp"
#include "support/loopback_server.hpp"

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 50'000;
constexpr int kPageSize = 200;
constexpr int kPages = kRows / kPageSize;
constexpr const char* kPath = "/api/purchases/purchase-orders/";

std::string dayTime(int minutes) {
  const Timestamp base = *parseIsoTimestamp("2025-01-01T08:00:00Z");
  return formatIsoTimestamp(base + std::chrono::minutes(minutes));
}

// A purchase order as a list answer carries it: its header and a preview of its lines. Later orders have
// later dates (one every 10 minutes); suppliers are spread over them.
json orderJson(int id) {
  return json{{"id", id},
              {"po_number", fmt::format("PO-{:06}", id)},
              {"supplier", 1 + id % 300},
              {"supplier_name", fmt::format("Supplier {}", 1 + id % 300)},
              {"supplier_code", fmt::format("SUP-{:04}", 1 + id % 300)},
              {"warehouse", 1 + id % 4},
              {"warehouse_name", fmt::format("Warehouse {}", 1 + id % 4)},
              {"order_date", dayTime(id * 10)},
              {"expected_delivery_date", dayTime(id * 10 + 7 * 24 * 60).substr(0, 10)},
              {"status", id % 5 == 0 ? "received" : "ordered"},
              {"urgency", "normal"},
              {"subtotal", "1250.00"},
              {"shipping_cost", "25.00"},
              {"tax_amount", "206.25"},
              {"discount_amount", "0.00"},
              {"total_amount", "1481.25"},
              {"notes", nullptr},
              {"item_preview", {"Maize flour 25 kg", "Sugar 50 kg", "Cooking oil 20 l"}},
              {"item_preview_count", 3},
              {"created_at", dayTime(id * 10)},
              {"updated_at", dayTime(id * 10 + 60)}};
}

testsupport::LoopbackServer& server() {
  static auto* instance = [] {
    auto* pages = new std::vector<std::string>(kPages);
    for (int page = 0; page < kPages; ++page) {
      json rows = json::array();
      for (int i = 1; i <= kPageSize; ++i) rows.push_back(orderJson(page * kPageSize + i));
      const bool last = page + 1 == kPages;
      (*pages)[page] = json{{"count", kRows},
                            {"next", last ? json(nullptr) : json(fmt::format("{}?page={}", kPath, page + 2))},
                            {"results", std::move(rows)}}
                           .dump();
    }
    auto* s = new testsupport::LoopbackServer();
    s->get(kPath, [pages](const httplib::Request& request, httplib::Response& response) {
      const int page = request.has_param("page") ? std::stoi(request.get_param_value("page")) : 1;
      response.set_content(page >= 1 && page <= kPages ? (*pages)[page - 1] : std::string(R"({"count":0,"results":[]})"),
                           "application/json");
    });
    return s;
  }();
  return *instance;
}

std::filesystem::path benchFolder() { return bench::runFolder("purchases"); }

// The services on a fresh file (or the one left by the last run, with `keep`), the API client on the
// loopback server.
struct Services : bench::LoopbackServices {
  explicit Services(bool keep = false) : LoopbackServices(benchFolder(), server().url(), keep) {}
};

struct RefreshFigures {
  std::size_t orders = 0;
  double longestRunMs = 0;
};

// A fresh read of the orders (the refresh awaited), the loop driven by hand so that each run of loop work
// is timed.
RefreshFigures refresh(Services& services) {
  PurchasesRepository repository;
  PurchaseOrdersQuery query{.pageSize = 20, .freshWhenOnline = true};
  auto task = repository.getPurchaseOrders(std::move(query));
  RefreshFigures figures;
  while (!task.ready()) {
    const auto started = Clock::now();
    services.loop.runUntilIdle();
    figures.longestRunMs = std::max(figures.longestRunMs, std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    if (!task.ready()) services.loop.waitForOtherThreads(std::chrono::seconds(30));
  }
  figures.orders = services.loop.await(task).size();
  return figures;
}

void BM_PurchaseOrderRefresh_Tavrin(benchmark::State& state) {
  const bool over = state.range(0) == 1;
  server();
  bench::LoopFigures figures;
  double longest = 0;
  if (over) {
    Services services;
    refresh(services);
  }
  for (auto _ : state) {
    state.PauseTiming();
    Services services(over);
    state.ResumeTiming();
    RefreshFigures run;
    bench::timed(figures.ours, &figures.ui, [&] { run = refresh(services); });
    longest = std::max(longest, run.longestRunMs);
    state.PauseTiming();
    const auto stored = services.loop.await(LocalDbService::instance().database().customSelect(
        "SELECT COUNT(*) AS n FROM purchase_records_cache WHERE entity_type = 'purchase_order'", {}));
    if (run.orders != 20 || stored.front()["n"].asInteger() != kRows) state.SkipWithError("incomplete refresh");
    state.ResumeTiming();
  }
  figures.report(state);
  state.counters["ui_stall_max_ms"] = longest;
  if (!over) {
    std::vector<double> peaks;
    for (int i = 0; i < 3; ++i) peaks.push_back(bench::peakGrowthMegabytes("refresh"));
    state.counters["peak_mb"] = bench::median(peaks);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

const char* const kBareTable =
    "CREATE TABLE purchase_records_cache (entity_type TEXT NOT NULL, id INTEGER NOT NULL, number TEXT, title TEXT, "
    "status TEXT, secondary_status TEXT, supplier_id INTEGER, purchase_order_id INTEGER, warehouse_id INTEGER, "
    "product_id INTEGER, invoice_id INTEGER, amount REAL, total_amount REAL, primary_date TEXT, synced INTEGER, "
    "sync_queue_id TEXT, data_json TEXT, created_at TEXT, updated_at TEXT, last_synced_at TEXT, "
    "PRIMARY KEY (entity_type, id))";

// The store's indexes on the table (those a purchase order's row enters), which its list pages read by.
const char* const kBareIndexes =
    "CREATE INDEX idx_purchase_records_entity_status ON purchase_records_cache (entity_type, status);"
    "CREATE INDEX idx_purchase_records_supplier ON purchase_records_cache (entity_type, supplier_id);"
    "CREATE INDEX idx_purchase_records_po ON purchase_records_cache (entity_type, purchase_order_id);"
    "CREATE INDEX idx_purchase_records_date ON purchase_records_cache (entity_type, primary_date);"
    "CREATE INDEX idx_purchase_records_newest ON purchase_records_cache "
    "(entity_type, COALESCE(primary_date, created_at, updated_at) DESC, id DESC);"
    "CREATE INDEX idx_purchase_records_unsynced ON purchase_records_cache (entity_type) WHERE synced = 0;";

// The same pages fetched, parsed and upserted with the same columns, one transaction per page.
// Same as ours: the 250 pages over one kept-alive connection, each parsed and written in one transaction with one prepared statement into the store's table and indexes (ours also normalises each record and reads its stored row first).
void bareRefresh(sqlite3* db) {
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT OR REPLACE INTO purchase_records_cache (entity_type, id, number, title, status, "
                     "secondary_status, supplier_id, warehouse_id, total_amount, primary_date, synced, data_json, "
                     "created_at, updated_at) VALUES ('purchase_order', ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?)",
                     -1, &insert, nullptr);
  CURL* easy = curl_easy_init();
  std::string body;
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  for (int page = 1; page <= kPages; ++page) {
    body.clear();
    const std::string url = server().url(fmt::format("{}?page={}&page_size={}", kPath, page, kPageSize));
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_perform(easy);
    const json parsed = json::parse(body);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const auto& row : parsed["results"]) {
      const std::string number = row["po_number"], title = row["supplier_name"], status = row["status"],
                        urgency = row["urgency"], date = row["order_date"], created = row["created_at"],
                        updated = row["updated_at"], data = row.dump();
      sqlite3_bind_int64(insert, 1, row["id"].get<std::int64_t>());
      sqlite3_bind_text(insert, 2, number.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, title.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 4, status.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 5, urgency.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(insert, 6, row["supplier"].get<std::int64_t>());
      sqlite3_bind_int64(insert, 7, row["warehouse"].get<std::int64_t>());
      sqlite3_bind_double(insert, 8, std::stod(row["total_amount"].get<std::string>()));
      sqlite3_bind_text(insert, 9, date.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 10, data.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 11, created.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 12, updated.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  curl_easy_cleanup(easy);
  sqlite3_finalize(insert);
}

// Same as ours: the same pages fetched, parsed and upserted with the same columns, prepared once, one commit per page.
void BM_PurchaseOrderRefresh_Bare(benchmark::State& state) {
  const bool over = state.range(0) == 1;
  server();
  const auto file = benchFolder() / "bare.db";
  bench::LoopFigures figures;
  for (auto _ : state) {
    state.PauseTiming();
    if (!over || !std::filesystem::exists(file)) {
      bench::removeDatabaseFile(file);
      sqlite3* fresh = bench::openBare(file);
      sqlite3_exec(fresh, kBareTable, nullptr, nullptr, nullptr);
      sqlite3_exec(fresh, kBareIndexes, nullptr, nullptr, nullptr);
      if (over) bareRefresh(fresh);
      sqlite3_close(fresh);
    }
    sqlite3* db = bench::openBare(file);
    state.ResumeTiming();
    bench::timed(figures.ours, nullptr, [&] { bareRefresh(db); });
    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.counters["median_ms"] = bench::median(figures.ours);
  state.SetItemsProcessed(state.iterations() * kRows);
}

// ---- a cached page ----

void BM_CachedOrderPage_Tavrin(benchmark::State& state) {
  const int page = static_cast<int>(state.range(0));
  server();
  Services services;
  refresh(services);
  ConnectivityService::instance().markOffline();
  PurchasesRepository repository;
  std::vector<double> times;
  for (auto _ : state) {
    PurchaseOrdersQuery query{.page = page, .pageSize = 20};
    const auto started = Clock::now();
    const auto orders = services.loop.await(repository.getPurchaseOrders(std::move(query)));
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    if (orders.size() != 20) state.SkipWithError("short page");
  }
  state.counters["median_ms"] = bench::median(times);
}

// Arg 1: a reload (page 1); arg 2: the next page after page 1, only that load timed.
void BM_CachedOrderPage_Notifier(benchmark::State& state) {
  const bool nextPage = state.range(0) == 2;
  server();
  Services services;
  refresh(services);
  ConnectivityService::instance().markOffline();
  auto holder = std::make_shared<PurchaseOrdersNotifier>(std::make_shared<PurchasesRepository>());
  std::vector<double> times;
  for (auto _ : state) {
    if (nextPage) {
      state.PauseTiming();
      services.loop.await(holder->loadOrders(true));
      state.ResumeTiming();
    }
    const auto started = Clock::now();
    services.loop.await(holder->loadOrders(!nextPage));
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    if (holder->state().orders.size() != (nextPage ? 40u : 20u)) state.SkipWithError("short page");
  }
  state.counters["median_ms"] = bench::median(times);
}

// Same as ours: the same page of the same stored rows in the same order, each row's columns read and its copy decoded.
void BM_CachedOrderPage_Bare(benchmark::State& state) {
  const int page = static_cast<int>(state.range(0));
  server();
  {
    Services services;
    refresh(services);
  }
  sqlite3* db = bench::openBare(benchFolder() / LocalDbService::databaseNameForTenant("bench"));
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT * FROM purchase_records_cache WHERE entity_type = 'purchase_order' "
                     "ORDER BY COALESCE(primary_date, created_at, updated_at) DESC, id DESC LIMIT 20 OFFSET ?",
                     -1, &select, nullptr);
  bench::timeStoredPage(state, db, select, [page](sqlite3_stmt* statement) {
    sqlite3_bind_int64(statement, 1, static_cast<sqlite3_int64>(page - 1) * 20);
  });
}

BENCHMARK(BM_PurchaseOrderRefresh_Tavrin)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PurchaseOrderRefresh_Bare)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CachedOrderPage_Tavrin)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_CachedOrderPage_Notifier)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_CachedOrderPage_Bare)->Arg(1)->Arg(2)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  bench::runPeakWorkIfAsked(argc, argv, {{"refresh", [](const std::string&) {
                                            server();
                                            Services services;
                                            bench::measurePeakFromHere();
                                            refresh(services);
                                          }}});
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(benchFolder(), ignored);
  return 0;
}
