// The offline outbox on the UI thread.
//
// 1. The UI thread's cost of one queued write (`enqueueRequest`, with its snapshot refresh): the CPU time
//    the loop's thread spends over 1,000 writes, each awaited before the next, divided by 1,000 — the
//    insert itself runs on the preferences database's worker. Beside it, a bare sqlite3 insert of the same
//    row into a table with the same indexes, committed on the calling thread. `committed_ms` is the time
//    until a write's task completes (the row is in the file).
// 2. The longest stall of a GLib loop while 1,000 outbox writes are queued one after another: a 1 ms
//    heartbeat timer notes the largest gap between its runs, beside the same heartbeat on an idle loop.
//
// Build it optimised (the bench preset) and run
// build-bench/bench/storage_bench --benchmark_filter=Outbox --benchmark_repetitions=5.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "async/task.hpp"
#include "embedding/channel_registry.hpp"
#include "data/services/native/secure_storage_channel.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/storage_service.hpp"
#include "storage/storage_bench.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWrites = 1000;

OfflineStoreService::Request unitRequest(int i) {
  return {.method = "POST",
          .path = "/api/units/",
          .entityType = "unit_of_measurement",
          .entityId = std::to_string(-1734567890123456 - i),
          .operation = "create_unit",
          .data = {{"name", fmt::format("Unit {}", i)}, {"symbol", "u"}, {"decimal_places", 2}}};
}

double threadCpuSeconds() {
  timespec at{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &at);
  return static_cast<double>(at.tv_sec) + static_cast<double>(at.tv_nsec) / 1e9;
}

// The keyring answers the business at once, so what is measured is the outbox's own work.
void answerSchemaAtOnce() {
  engine::ChannelRegistry::instance().registerHandler(
      SecureStorageChannel::kChannel, [](const std::string& method, const nlohmann::json&) -> async::Task<nlohmann::json> {
        co_return method == "read" ? nlohmann::json("shop") : nlohmann::json(nullptr);
      });
}

// Fresh preferences in `folder` and a fresh offline store, opened on the running loop.
async::Task<void> openStore(const fs::path& folder) {
  answerSchemaAtOnce();
  StorageService::reset(folder);
  OfflineStoreService::reset();
  co_await StorageService::init();
  co_await OfflineStoreService::instance().init();
}

void closeStore() {
  StorageService::reset(bench::storageBenchRoot());
  OfflineStoreService::reset();
}

void BM_OutboxWrite_UiThread(benchmark::State& state) {
  double committedSeconds = 0;
  std::int64_t writes = 0;
  for (auto _ : state) {
    const auto folder = bench::benchFolder("outbox-ui");
    double uiSeconds = 0;
    bench::longestGapMs([&](bool& done) -> async::Task<void> {
      co_await openStore(folder);
      const double cpuStart = threadCpuSeconds();
      const auto start = Clock::now();
      for (int i = 0; i < kWrites; ++i) co_await OfflineStoreService::instance().enqueueRequest(unitRequest(i));
      committedSeconds += std::chrono::duration<double>(Clock::now() - start).count();
      uiSeconds = threadCpuSeconds() - cpuStart;
      writes += kWrites;
      done = true;
    });
    // The heartbeat's own runs are in the CPU time too; they cost a few microseconds a millisecond.
    state.SetIterationTime(uiSeconds / kWrites);
    closeStore();
  }
  state.counters["committed_ms"] = committedSeconds * 1000 / static_cast<double>(writes);
}

// The bare library: the same row, the same table and indexes, committed on the calling thread.
// Same as ours: the same record, table and indexes, the store's journal, prepared once, each row its own
// commit.
void BM_OutboxWrite_BareSqliteInsert(benchmark::State& state) {
  const auto file = bench::benchFolder("outbox-bare") / "preferences.db";
  sqlite3* db = bench::openBare(file);
  bench::check(sqlite3_exec(db,
                            "CREATE TABLE offline_outbox (seq INTEGER NOT NULL, id TEXT NOT NULL, tenant_schema TEXT NOT NULL, "
                            "status TEXT NOT NULL, entity_type TEXT NOT NULL, entity_id TEXT, created_at INTEGER NOT NULL, "
                            "updated_at INTEGER NOT NULL, record TEXT NOT NULL, PRIMARY KEY (seq));"
                            "CREATE UNIQUE INDEX offline_outbox_id ON offline_outbox (id);"
                            "CREATE INDEX offline_outbox_status ON offline_outbox (tenant_schema, status, created_at);"
                            "CREATE INDEX offline_outbox_entity ON offline_outbox (tenant_schema, entity_type, entity_id);",
                            nullptr, nullptr, nullptr),
               db);
  sqlite3_stmt* insert = nullptr;
  bench::check(sqlite3_prepare_v2(db,
                                  "INSERT INTO offline_outbox (id, tenant_schema, status, entity_type, entity_id, created_at, "
                                  "updated_at, record) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                                  -1, &insert, nullptr),
               db);
  OfflineMutation mutation;
  mutation.tenantSchema = "public";
  mutation.path = "/api/units/";
  mutation.entityType = "unit_of_measurement";
  mutation.operation = "create_unit";
  std::int64_t n = 0;
  for (auto _ : state) {
    const auto request = unitRequest(static_cast<int>(n));
    mutation.id = fmt::format("create_unit-{}-{:x}", 1734567890123456 + n, n);
    mutation.idempotencyKey = mutation.id;
    mutation.entityId = request.entityId;
    mutation.data = request.data;
    const std::string record = mutation.toJson().dump();
    const auto start = Clock::now();
    sqlite3_bind_text(insert, 1, mutation.id.data(), static_cast<int>(mutation.id.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, "public", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, "pending", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 4, "unit_of_measurement", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 5, mutation.entityId->data(), static_cast<int>(mutation.entityId->size()), SQLITE_STATIC);
    sqlite3_bind_int64(insert, 6, 1734567890123456 + n);
    sqlite3_bind_int64(insert, 7, 1734567890123456 + n);
    sqlite3_bind_text(insert, 8, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
    bench::check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    ++n;
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

void BM_OutboxWrites_LongestStall(benchmark::State& state) {
  for (auto _ : state) {
    const auto folder = bench::benchFolder("outbox");
    const double gap = bench::longestGapMs([&](bool& done) -> async::Task<void> {
      co_await openStore(folder);
      for (int i = 0; i < kWrites; ++i) co_await OfflineStoreService::instance().enqueueRequest(unitRequest(i));
      done = true;
    });
    state.SetIterationTime(gap / 1000);
    state.counters["longest_stall_ms"] = gap;
    closeStore();
  }
}

void BM_IdleLoop_LongestStall(benchmark::State& state) {
  for (auto _ : state) {
    const double gap = bench::longestGapMs([](bool& done) -> async::Task<void> {
      co_await async::sleep(std::chrono::seconds(2));
      done = true;
    });
    state.SetIterationTime(gap / 1000);
    state.counters["longest_stall_ms"] = gap;
  }
}

BENCHMARK(BM_OutboxWrite_BareSqliteInsert)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1000)->ReportAggregatesOnly(true);
BENCHMARK(BM_OutboxWrite_UiThread)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1)->ReportAggregatesOnly(true);
BENCHMARK(BM_IdleLoop_LongestStall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OutboxWrites_LongestStall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
