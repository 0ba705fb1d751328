// A report run of 5,000 rows by 20 columns through the report repository, on a scripted transport (no
// network) and a real preferences file:
//
// 1. Decode and build: the answer decoded and read into its `ReportDocument`, as the first half of an online
//    `runReport`; beside it, bare nlohmann-json parsing the same text and moving its rows into a list.
//    Run: the whole online `runReport`, its offline copy written too, beside the same bare read.
// 2. Copy: the offline copy alone (`offline_cache::putLargeCopy`: encoded on the worker, stored in the
//    preferences database). Beside it, the same value dumped by nlohmann-json and inserted by bare sqlite3
//    into a key-value table of a file with the store's settings, on the calling thread.
// 3. Offline: the copy read back into its document while the device is offline.
//
// Each reports, as medians in milliseconds: `median_ms` (until the task is done), `ui_ms` (CPU time of the
// loop's thread meanwhile: what the UI thread spends; the rest runs on workers), `bare_ms` and `ratio`
// (median_ms / bare_ms), measured side by side in the same repetitions. Run by hand:
//
//   build-bench/bench/reports_bench --benchmark_repetitions=3

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "async/manual_loop.hpp"
#include "async/worker.hpp"
#include "core/config/api_endpoints.hpp"
#include "data/repositories/report_repository.hpp"
#include "data/services/api_service.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/offline_cache_copies.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/storage_service.hpp"
#include "harness/bare_sqlite.hpp"
#include "harness/bench_keyring.hpp"
#include "harness/loop_timing.hpp"
#include "harness/median.hpp"
#include "harness/run_folder.hpp"
#include "net/fake_transport.hpp"

namespace {

using ordered_json = nlohmann::ordered_json;
using namespace std::chrono;

constexpr int kRows = 5000;
constexpr int kColumns = 20;
constexpr const char* kRunPath = "/api/reports/run/sales.orders_detail/";

// Twenty columns of the kinds a report carries: texts, numbers, money, dates and flags.
std::string answerText() {
  ordered_json columns = ordered_json::array();
  for (int c = 0; c < kColumns; ++c) {
    columns.push_back({{"key", fmt::format("column_{}", c)}, {"label", fmt::format("Column {}", c)},
                       {"type", c % 4 == 0 ? "money" : c % 4 == 1 ? "number" : "text"}});
  }
  ordered_json rows = ordered_json::array();
  for (int r = 0; r < kRows; ++r) {
    ordered_json row = ordered_json::object();
    for (int c = 0; c < kColumns; ++c) {
      const std::string key = fmt::format("column_{}", c);
      switch (c % 5) {
        case 0: row[key] = 1000.25 + r; break;
        case 1: row[key] = r * 3 + c; break;
        case 2: row[key] = fmt::format("Customer {}", r % 700); break;
        case 3: row[key] = fmt::format("2024-05-{:02}T10:{:02}:00Z", 1 + r % 28, r % 60); break;
        default: row[key] = r % 2 == 0; break;
      }
    }
    rows.push_back(std::move(row));
  }
  ordered_json answer{{"id", "sales.orders_detail"},
                      {"title", "Orders"},
                      {"generated_at", "2024-06-01T08:00:00Z"},
                      {"period", {{"start_date", "2024-05-01"}, {"end_date", "2024-05-31"}}},
                      {"summary", {{{"label", "Total"}, {"value", 12345.5}, {"type", "money"}}}},
                      {"columns", std::move(columns)},
                      {"rows", std::move(rows)},
                      {"notes", {"Generated for the benchmark"}}};
  return answer.dump();
}

class AlwaysOnline : public NetworkMonitor {
 public:
  bool networkAvailable() override { return true; }
  async::Subscription listen(std::function<void(bool)>) override { return async::Subscription([] {}); }
};


// The task's value is moved out, never copied: a copy of a document would be made and freed on the loop's thread.
template <typename T>
T finish(async::ManualLoop& loop, async::Task<T> task) {
  loop.runUntil([&task] { return task.ready(); }, std::chrono::minutes(4));
  return loop.await(std::move(task));
}

struct Services {
  async::ManualLoop loop;
  std::shared_ptr<net::FakeTransport> http = std::make_shared<net::FakeTransport>();
  std::string text = answerText();
  std::filesystem::path folder = bench::runFolder("reports");
  std::optional<ReportRepository> repository;
  ReportRunRequest may{.reportId = "sales.orders_detail",
                       .period = {.start = 2024y / May / 1d, .end = 2024y / May / 31d},
                       .filters = {{"cashier", "4"}}};

  Services() {
    bench::emptyFolder(folder);
    bench::installKeyring({{"tenant_schema", "bench"}, {"auth_token", "token"}});
    StorageService::reset(folder);
    loop.await(StorageService::init());
    ApiService::reset(http);
    ConnectivityService::reset(http, std::make_unique<AlwaysOnline>());
    ConnectivityService::instance().markReachable();
    OfflineStoreService::reset();
    http->on(net::Method::get, kRunPath).handle([this](const net::Request&) {
      net::FakeAnswer answer;
      answer.headers.set("Content-Type", "application/json");
      answer.body = text;
      return answer;
    });
    repository.emplace();
  }
  ~Services() { loop.await(StorageService::whenSaved()); }
};

Services& services() {
  static Services made;
  return made;
}

struct Bare {
  sqlite3* db = nullptr;
  explicit Bare(const std::filesystem::path& file) : db(bench::openBare(file)) {
    bench::checkSqlite(sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY, value TEXT)",
                                    nullptr, nullptr, nullptr),
                       db);
  }
  ~Bare() { sqlite3_close(db); }
  void store(const std::string& key, const std::string& value) {
    sqlite3_stmt* statement = nullptr;
    bench::checkSqlite(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO preferences (key, value) VALUES (?, ?)", -1,
                                          &statement, nullptr),
                       db);
    sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, value.c_str(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    bench::checkSqlite(sqlite3_step(statement), db);
    sqlite3_finalize(statement);
  }
};

using bench::timed;
using Figures = bench::LoopFigures;

// The bare libraries' read of an answer: its rows moved into a list of objects.
std::size_t bareRows(ordered_json answer) {
  std::vector<ordered_json> rows;
  for (auto& row : answer["rows"]) rows.push_back(std::move(row));
  return rows.size();
}

// The document is kept past the measurement: what freeing it costs is the holder's (a provider), not the run's.
void runOnce(Services& s, std::optional<ReportDocument>& kept) {
  kept = finish(s.loop, s.repository->runReport(s.may));
  if (kept->rows.size() != kRows) throw std::runtime_error("rows missing");
}

void BM_ReportRun_Repository(benchmark::State& state) {
  Services& s = services();
  Figures figures;
  for (auto _ : state) {
    std::optional<ReportDocument> kept;
    timed(figures.ours, &figures.ui, [&] { runOnce(s, kept); });
    timed(figures.bare, nullptr, [&] {
      if (bareRows(ordered_json::parse(s.text)) != kRows) throw std::runtime_error("rows missing");
    });
  }
  figures.report(state);
}

// The first half of the run alone: the answer decoded (on the API client's worker, as every large answer is)
// and read into its document on a worker, as the repository does before it writes the copy.
async::Task<std::size_t> decodeAndBuild(std::shared_ptr<async::Worker> worker) {
  ApiResponse answer = co_await ApiService::instance().get(kRunPath);
  auto read = [&answer] {
    ordered_json body = reports::_map(std::move(answer.data));
    ReportDocument document = ReportDocument::fromJson(body);
    return std::pair(std::move(body), std::move(document));
  };
  auto built = co_await worker->run(read);
  auto release = [&built] { return std::exchange(built, {}).second.rows.size(); };
  co_return co_await worker->run(release);
}

void BM_ReportDecodeAndBuild(benchmark::State& state) {
  Services& s = services();
  const std::shared_ptr<async::Worker> worker = std::make_shared<async::Worker>("build");
  Figures figures;
  for (auto _ : state) {
    timed(figures.ours, &figures.ui, [&] {
      if (finish(s.loop, decodeAndBuild(worker)) != kRows) throw std::runtime_error("rows missing");
    });
    timed(figures.bare, nullptr, [&] {
      if (bareRows(ordered_json::parse(s.text)) != kRows) throw std::runtime_error("rows missing");
    });
  }
  figures.report(state);
}

void BM_ReportCopy_Write(benchmark::State& state) {
  Services& s = services();
  Bare bare(s.folder / "bare.db");
  const ordered_json answer = ordered_json::parse(s.text);
  const std::shared_ptr<async::Worker> worker = std::make_shared<async::Worker>("copy");
  Figures figures;
  for (auto _ : state) {
    ordered_json copy = answer;
    timed(figures.ours, &figures.ui, [&] {
      finish(s.loop, offline_cache::putLargeCopy(OfflineStoreService::instance(), "bench:reports.run.copy", std::move(copy), worker));
    });
    timed(figures.bare, nullptr, [&] { bare.store("offline.cache.bench:reports.run.copy", answer.dump()); });
  }
  figures.report(state);
}

void BM_ReportRun_Offline(benchmark::State& state) {
  Services& s = services();
  finish(s.loop, s.repository->runReport(s.may));
  ConnectivityService::instance().markOffline();
  Figures figures;
  for (auto _ : state) {
    std::optional<ReportDocument> kept;
    timed(figures.ours, &figures.ui, [&] { runOnce(s, kept); });
    timed(figures.bare, nullptr, [&] {
      const std::string stored = StorageService::getString(
          R"(offline.cache.bench:reports.run.sales.orders_detail:{"cashier":"4","end_date":"2024-05-31","limit":5000,"start_date":"2024-05-01"})").value_or("");
      if (bareRows(std::move(ordered_json::parse(stored)["data"])) != kRows) throw std::runtime_error("rows missing");
    });
  }
  ConnectivityService::instance().markReachable();
  figures.report(state);
}

}  // namespace

BENCHMARK(BM_ReportDecodeAndBuild)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_ReportRun_Repository)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_ReportCopy_Write)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_ReportRun_Offline)->Unit(benchmark::kMillisecond)->Iterations(15);

BENCHMARK_MAIN();
