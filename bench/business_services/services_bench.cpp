// The services store on a real database file of 50,000 service records, and its refresh from the loopback
// server:
//
// - a records page of 20 (page 1 and page 1,000) and a searched page, through the repository's local read,
//   side by side with bare sqlite3 reading the same page and decoding each row's JSON (targets: 50 ms, and
//   100 ms for the search);
// - the device's dashboard over every stored record: `fromLists` alone over 50,000 records, and the whole
//   read with the UI thread's CPU time (`ui_ms`) beside a bare read of the same rows (target: 200 ms);
// - `refreshFromServer` over 1,000 pages of 200 records: `ui_stall_max_ms`, the longest run of loop work
//   without a pause, an upper bound of the longest stall of the UI thread (target: 16 ms), with the median
//   and 99th percentile of those runs.
//
// Run by hand:
//
//   build-bench/bench/services_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/utils/date_time.hpp"
#include "data/local/services/local_business_services.hpp"
#include "data/models/services/service_models.hpp"
#include "data/repositories/modules/services_repository.hpp"
#include "harness/bare_sqlite.hpp"
#include "harness/loop_timing.hpp"
#include "harness/loopback_services.hpp"
#include "harness/median.hpp"
#include "harness/run_folder.hpp"
#include "support/loopback_server.hpp"

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kStored = 50'000;
constexpr int kRefreshPages = 1'000;
constexpr int kPageSize = 200;

// One record in every few is done, booked or unbilled; names and notes spread so that a search for a
// customer finds about one record in 500.
json recordJson(int id) {
  const Timestamp base = *parseIsoTimestamp("2026-01-01T08:00:00Z");
  const std::string at = formatIsoTimestamp(base + std::chrono::minutes(id * 7));
  json record{{"id", id},
              {"service", 1 + id % 40},
              {"service_name", fmt::format("Service {}", 1 + id % 40)},
              {"customer_name", fmt::format("Customer {:03}", id % 500)},
              {"staff_name", fmt::format("Staff {}", id % 12)},
              {"status", id % 3 == 0 ? "scheduled" : "completed"},
              {"payment_status", id % 4 == 0 ? "billed" : "unbilled"},
              {"quantity", 1 + id % 3},
              {"unit_price", "150.00"},
              {"tax_amount", 24},
              {"notes", id % 10 == 0 ? "Bring towels" : ""},
              {"created_at", at}};
  record[id % 3 == 0 ? "scheduled_at" : "completed_at"] = at;
  return record;
}

std::string recordsPage(int page) {
  json rows = json::array();
  for (int i = 1; i <= kPageSize; ++i) rows.push_back(recordJson((page - 1) * kPageSize + i));
  return json{{"count", kRefreshPages * kPageSize},
              {"next", page < kRefreshPages ? json(fmt::format("/api/service-records/?page={}", page + 1)) : json(nullptr)},
              {"results", std::move(rows)}}
      .dump();
}

testsupport::LoopbackServer& server() {
  static auto* instance = [] {
    auto* pages = new std::vector<std::string>();
    for (int page = 1; page <= kRefreshPages; ++page) pages->push_back(recordsPage(page));
    auto* s = new testsupport::LoopbackServer();
    s->get("/api/service-records/", [pages](const httplib::Request& request, httplib::Response& response) {
      const int page = request.has_param("page") ? std::stoi(request.get_param_value("page")) : 1;
      response.set_content(page >= 1 && page <= kRefreshPages ? (*pages)[page - 1] : std::string(R"({"results":[]})"),
                           "application/json");
    });
    s->get("/api/services/", [](const httplib::Request&, httplib::Response& response) {
      json rows = json::array();
      for (int i = 1; i <= 40; ++i) rows.push_back({{"id", i}, {"name", fmt::format("Service {}", i)}, {"category", "Hair"}});
      response.set_content(json{{"results", rows}}.dump(), "application/json");
    });
    s->get("/api/services/categories/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(R"({"results":[{"id":1,"name":"Hair"}]})", "application/json");
    });
    s->get("/api/services/dashboard/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(R"({"active_services":40})", "application/json");
    });
    return s;
  }();
  return *instance;
}

std::filesystem::path benchFolder() { return bench::runFolder("services"); }

struct Services : bench::LoopbackServices {
  explicit Services(bool keep = false) : LoopbackServices(benchFolder(), server().url(), keep) {}
};

LocalBusinessServices& store() { return LocalDbService::instance().area<LocalBusinessServices>(); }

// 50,000 records in the store, as the download leaves them (stored from their model's copy).
void fill(Services& services) {
  for (int first = 1; first <= kStored; first += 1000) {
    std::vector<json> rows;
    for (int id = first; id < first + 1000; ++id) {
      rows.push_back(json::parse(ServiceRecord::fromJson(recordJson(id)).toJson().dump()));
    }
    services.loop.await(store().insertServiceRecordModels(std::move(rows)));
  }
}

// ---- a stored page ----

// Arg 1 and 1000: that page of all records; arg 0: page 1 of a search for one customer.
void BM_RecordsPage_Tavrin(benchmark::State& state) {
  const int page = std::max(1, static_cast<int>(state.range(0)));
  const bool search = state.range(0) == 0;
  server();
  Services services;
  fill(services);
  ServicesRepository repository;
  std::vector<double> times;
  for (auto _ : state) {
    std::optional<std::string> text;
    if (search) text = "customer 042";
    const auto started = Clock::now();
    const auto records = services.loop.await(repository.getCachedServiceRecords(text, std::nullopt, page, 20));
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    if (records.size() != 20) state.SkipWithError("short page");
  }
  state.counters["median_ms"] = bench::median(times);
}

// Same as ours: the store's file, the same order, search and page of 20, prepared once, each row's copy decoded.
void BM_RecordsPage_Bare(benchmark::State& state) {
  const int page = std::max(1, static_cast<int>(state.range(0)));
  const bool search = state.range(0) == 0;
  server();
  {
    Services services;
    fill(services);
  }
  sqlite3* db = bench::openBare(benchFolder() / LocalDbService::databaseNameForTenant("bench"));
  sqlite3_stmt* select = nullptr;
  const std::string where = search ? " WHERE service_name LIKE ?1 OR customer_name LIKE ?1 OR staff_name LIKE ?1 OR "
                                     "order_number LIKE ?1 OR invoice_number LIKE ?1 OR notes LIKE ?1"
                                   : "";
  const std::string sql = "SELECT * FROM service_records" + where +
                          " ORDER BY (COALESCE(scheduled_at, completed_at, created_at) IS NULL), "
                          "COALESCE(scheduled_at, completed_at, created_at) DESC, id DESC LIMIT 20 OFFSET ?2";
  bench::checkSqlite(sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr), db);
  bench::timeStoredPage(state, db, select, [page, search](sqlite3_stmt* statement) {
    if (search) sqlite3_bind_text(statement, 1, "%customer 042%", -1, SQLITE_STATIC);
    sqlite3_bind_int64(statement, 2, static_cast<sqlite3_int64>(page - 1) * 20);
  });
}

// ---- the device's dashboard ----

void BM_DashboardFromLists(benchmark::State& state) {
  std::vector<ServiceRecord> records;
  for (int id = 1; id <= kStored; ++id) records.push_back(ServiceRecord::fromJson(recordJson(id)));
  std::vector<BusinessService> services;
  for (int i = 1; i <= 40; ++i) services.push_back(BusinessService::fromJson({{"id", i}, {"name", fmt::format("S{}", i)}}));
  const Timestamp now = *parseIsoTimestamp("2026-03-15T12:00:00Z");
  std::vector<double> times;
  for (auto _ : state) {
    const auto started = Clock::now();
    const auto summary = ServicesDashboardSummary::fromLists(records, services, now);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    benchmark::DoNotOptimize(summary.revenueThisMonth);
  }
  state.counters["median_ms"] = bench::median(times);
}

void BM_DashboardFromStore_Tavrin(benchmark::State& state) {
  server();
  Services services;
  fill(services);
  ConnectivityService::instance().markOffline();
  ServicesRepository repository;
  bench::LoopFigures figures;
  for (auto _ : state) {
    ServicesDashboardSummary summary;
    bench::timed(figures.ours, &figures.ui, [&] { summary = services.loop.await(repository.getCachedDashboardSummary()); });
    if (summary.recentRecords.size() != 8) state.SkipWithError("no records");
  }
  figures.report(state);
}

// Same as ours: the store's file, every stored record's columns read (the decoding and sums are timed apart, by BM_DashboardFromLists).
void BM_DashboardFromStore_Bare(benchmark::State& state) {
  server();
  {
    Services services;
    fill(services);
  }
  sqlite3* db = bench::openBare(benchFolder() / LocalDbService::databaseNameForTenant("bench"));
  std::vector<double> times;
  for (auto _ : state) {
    const auto started = Clock::now();
    const int rows = bench::readAllRows(db, "SELECT * FROM service_records");
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    if (rows != kStored) state.SkipWithError("short read");
  }
  sqlite3_close(db);
  state.counters["median_ms"] = bench::median(times);
}

// ---- a refresh of 1,000 pages ----

void BM_Refresh(benchmark::State& state) {
  server();
  std::vector<double> stalls;
  std::vector<double> times;
  for (auto _ : state) {
    state.PauseTiming();
    Services services;
    ServicesRepository repository;
    state.ResumeTiming();
    const auto started = Clock::now();
    auto task = repository.refreshFromServer();
    while (!task.ready()) {
      const auto run = Clock::now();
      services.loop.runUntilIdle();
      stalls.push_back(std::chrono::duration<double, std::milli>(Clock::now() - run).count());
      if (!task.ready()) services.loop.waitForOtherThreads(std::chrono::seconds(30));
    }
    services.loop.await(task);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    state.PauseTiming();
    const auto stored = services.loop.await(
        LocalDbService::instance().database().customSelect("SELECT COUNT(*) AS n FROM service_records", {}));
    if (stored.front()["n"].asInteger() != kRefreshPages * kPageSize) state.SkipWithError("incomplete refresh");
    state.ResumeTiming();
  }
  state.counters["median_ms"] = bench::median(times);
  std::sort(stalls.begin(), stalls.end());
  state.counters["ui_stall_max_ms"] = stalls.empty() ? 0 : stalls.back();
  state.counters["ui_stall_p99_ms"] = stalls.empty() ? 0 : stalls[stalls.size() * 99 / 100];
  state.counters["ui_stall_median_ms"] = bench::median(stalls);
}

BENCHMARK(BM_RecordsPage_Tavrin)->Arg(1)->Arg(1000)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_RecordsPage_Bare)->Arg(1)->Arg(1000)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_DashboardFromLists)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_DashboardFromStore_Tavrin)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_DashboardFromStore_Bare)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
