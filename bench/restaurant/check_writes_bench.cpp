// The check work a waiter's device does offline: the local totals of a 100-line check whose lines carry
// free-with lists (beside a bare pass summing the same lines), one dish added offline to a check opened
// offline, its document and outbox entry stored (beside bare sqlite3 storing the same two texts), and the
// tables of 50 waiting check documents (beside bare nlohmann-json parsing the same texts). Each reports
// `median_ms`, `ui_ms`, `bare_ms` and `ratio` (medians, side by side in the same repetitions). Run by hand:
//
//   build-bench/bench/check_writes_bench --benchmark_repetitions=3

#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "async/manual_loop.hpp"
#include "data/repositories/modules/restaurant_service_repository.hpp"
#include "data/services/api_read_cache.hpp"
#include "data/services/api_service.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/offline_docs.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/offline_writes.hpp"
#include "data/services/storage_service.hpp"
#include "harness/bare_sqlite.hpp"
#include "harness/bench_keyring.hpp"
#include "harness/loop_run.hpp"
#include "harness/loop_timing.hpp"
#include "harness/run_folder.hpp"
#include "harness/scripted_services.hpp"
#include "net/fake_transport.hpp"

namespace {

using json = nlohmann::json;

// Builds the fixed document that two of the benchmarks share. Products 1000, 1005 up to 1095 are
// the 20 mains, and the other 80 lines each name two of them. Line i = 8 is product 1008 with id
// -9: price 4.5 + 1 = 5.5, quantity 3, total 16.5, free with 1005 and 1010. For i = 95 and up, the
// modulo 20 wraps the second main back to 1000, so the lists name no product missing from the
// check.
json bigCheck() {
  json items = json::array();
  for (int i = 0; i < 100; ++i) {
    // Every fifth dish is a main; the others come free with one of the mains.
    json freeWith = i % 5 == 0 ? json::array() : json::array({1000 + (i / 5) * 5, 1000 + ((i / 5 + 1) % 20) * 5});
    items.push_back({{"id", -i - 1}, {"product", 1000 + i}, {"quantity", 1 + i % 3}, {"unit_price", 4.5 + i % 7},
                     {"line_total", (4.5 + i % 7) * (1 + i % 3)}, {"status", i % 4 == 0 ? "sent" : "pending"},
                     {"free_with", std::move(freeWith)}});
  }
  return {{"id", -5}, {"status", "open"}, {"items", std::move(items)}, {"totals", {{"service_charge_percent", 10}}}};
}

void BM_RecountOfAHundredLines(benchmark::State& state) {
  const json check = bigCheck();
  bench::LoopFigures figures;
  for (auto _ : state) {
    // A fresh copy each time, so nothing recount writes carries into the next repetition. Both
    // copies are made outside the timed sections.
    json document = check;
    bench::timed(figures.ours, &figures.ui, [&] {
      RestaurantServiceRepository::recount(document);
      benchmark::DoNotOptimize(document["totals"]);
    });
    json copy = check;
    bench::timed(figures.bare, nullptr, [&] {
      double sum = 0;
      // Multiplying by the list's size makes the pass read free_with too. A main's empty list adds
      // 0 and the other lines count twice, so the sum only stands for work done.
      for (const auto& line : copy["items"]) sum += line["line_total"].get<double>() * line["free_with"].size();
      copy["totals"]["subtotal"] = sum;
      benchmark::DoNotOptimize(copy["totals"]);
    });
  }
  figures.report(state);
}
BENCHMARK(BM_RecountOfAHundredLines)->Unit(benchmark::kMillisecond)->Iterations(200);

// The services of one business on a scripted transport and a real preferences file, offline by hand.
struct OfflineFloor {
  // Declared first and so destroyed last, after the repository and the transport.
  async::ManualLoop loop;
  std::shared_ptr<net::FakeTransport> http = std::make_shared<net::FakeTransport>();
  std::filesystem::path folder = bench::runFolder("check_writes");
  // Optional so that the constructor can build it last, once the shared services are reset and
  // their operations replaced.
  std::optional<RestaurantServiceRepository> service;

  OfflineFloor() {
    bench::startScriptedServices(loop, http, folder);
    loop.await(ConnectivityService::instance().setManualOfflineMode(true));
    OfflineStoreService::reset();
    OfflineDocs::reset();
    // Starts from the shared operations and replaces one, so the rest stay as they are in normal
    // use.
    OfflineWrites::Operations operations = OfflineWrites::sharedOperations();
    operations.triggerSync = [] {};  // no sync service here
    OfflineWrites::reset(operations);
    service.emplace();
  }
  // The body runs before the members are destroyed, so the loop is still there to finish pending
  // saves of the read cache and the storage.
  ~OfflineFloor() {
    loop.await(ApiReadCache::instance().whenSaved());
    loop.await(StorageService::whenSaved());
  }
};

// The check is opened once and gains a line in each repetition, so the stored document grows on
// both sides in step.
void BM_AddItemsOffline(benchmark::State& state) {
  OfflineFloor floor;
  RestaurantServiceRepository::OpenCheckOptions options{.tableId = 4};
  const ServiceCheck check = floor.loop.await(floor.service->openCheck("table", options));
  sqlite3* bare = bench::openBare(floor.folder / "bare.db");
  // Plain CREATE TABLE fails on tables that already exist, so the run's folder must not hold an
  // earlier bare.db.
  bench::checkSqlite(sqlite3_exec(bare, "CREATE TABLE outbox (id TEXT PRIMARY KEY, record TEXT);"
                                        "CREATE TABLE prefs (key TEXT PRIMARY KEY, value TEXT);",
                                  nullptr, nullptr, nullptr),
                     bare);
  // Read back from the store after opening, so the bare side starts from the same document.
  json bareDocument = floor.loop.await(OfflineDocs::instance().read("restaurant_check", check.id)).value();
  bench::LoopFigures figures;
  int n = 0;
  for (auto _ : state) {
    // Numbers the dish and also keys the bare outbox row, where a repeated value would break the
    // primary key.
    ++n;
    // With a modifier, so that every dish is a line of its own.
    json line{{"product", 100 + n}, {"quantity", 1}, {"modifiers", {7}}, {"_name", "Soup"}, {"_price", "6.50"},
              {"_modifiers", {{{"id", 7}, {"name", "Large"}, {"price", "1.00"}}}}, {"_free_with", json::array()}};
    bench::timed(figures.ours, &figures.ui, [&] {
      const CheckWriteOutcome added = floor.loop.await(floor.service->addItems(check.id, {line}));
      // Stops the run if the dish was not queued or no check came back, so other work is not timed
      // as an offline write.
      if (!added.queued || !added.check) throw std::runtime_error("not queued");
    });
    bench::timed(figures.bare, nullptr, [&] {
      bareDocument["items"].push_back(line);
      const std::string record = json{{"id", n}, {"data", {{"items", {line}}}}}.dump();
      // The whole document is written out again for one added line, so this cost rises with the
      // check's length.
      const std::string document = bareDocument.dump();
      sqlite3_stmt* insert = nullptr;
      bench::checkSqlite(sqlite3_prepare_v2(bare, "INSERT INTO outbox VALUES (?1, ?2)", -1, &insert, nullptr), bare);
      const std::string id = std::to_string(n);
      sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, record.c_str(), -1, SQLITE_TRANSIENT);
      bench::checkSqlite(sqlite3_step(insert), bare);
      sqlite3_finalize(insert);
      sqlite3_stmt* upsert = nullptr;
      // The fixed key keeps a single document row that each pass replaces, while the outbox gains
      // a row each time.
      bench::checkSqlite(sqlite3_prepare_v2(bare, "INSERT OR REPLACE INTO prefs VALUES ('doc', ?1)", -1, &upsert, nullptr), bare);
      sqlite3_bind_text(upsert, 1, document.c_str(), -1, SQLITE_TRANSIENT);
      bench::checkSqlite(sqlite3_step(upsert), bare);
      sqlite3_finalize(upsert);
    });
  }
  // Both statements are finalized in each pass; sqlite3_close refuses a connection that still has
  // open ones.
  sqlite3_close(bare);
  figures.report(state);
}
// The fixed count also bounds the document's growth: the last repetition adds the 40th dish.
BENCHMARK(BM_AddItemsOffline)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_TablesChangedHereOverFiftyDocuments(benchmark::State& state) {
  OfflineFloor floor;
  std::vector<std::string> texts;
  for (int d = 0; d < 50; ++d) {
    json document = bigCheck();
    const std::int64_t id = -1767000000000 - d;
    document["id"] = id;
    // Fifty documents over 30 tables: d = 0 and d = 30 both give table 1, so tables 1 to 20 have
    // two documents each.
    document["table"] = d % 30 + 1;
    document["status"] = d % 3 == 0 ? "paid" : "open";
    // Must come before the save below, which moves the document away.
    texts.push_back(document.dump());
    OfflineStoreService::Request write{.method = "POST",
                                       .path = fmt::format("/api/verticals/restaurant/checks/{}/bill/", id),
                                       .entityType = "restaurant_check",
                                       .entityId = std::to_string(id),
                                       .operation = "bill_check"};
    floor.loop.await(OfflineStoreService::instance().enqueueRequest(std::move(write)));
    floor.loop.await(OfflineDocs::instance().save("restaurant_check", id, std::move(document)));
  }
  bench::LoopFigures figures;
  for (auto _ : state) {
    bench::timed(figures.ours, &figures.ui, [&] {
      const auto tables = floor.loop.await(floor.service->tablesChangedHere());
      // Expects one entry per table: 50 would mean the shared tables were not merged, fewer than
      // 30 that some were lost.
      if (tables.size() != 30) throw std::runtime_error(fmt::format("{} tables", tables.size()));
    });
    bench::timed(figures.bare, nullptr, [&] {
      std::size_t tables = 0;
      // Counts documents, not distinct tables, so it reaches 50; the count keeps the parsing from
      // being dropped as unused.
      for (const auto& text : texts) tables += json::parse(text).contains("table") ? 1 : 0;
      benchmark::DoNotOptimize(tables);
    });
  }
  figures.report(state);
}
BENCHMARK(BM_TablesChangedHereOverFiftyDocuments)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
