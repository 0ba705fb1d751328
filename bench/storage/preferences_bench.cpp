// Preferences on the UI thread.
//
// 1. One preference write with 4 MB of other keys held: the time the call takes on the calling thread
//    (until its task suspends; the row is committed on the worker), beside a bare sqlite3 upsert of the same
//    row committed on the calling thread, and the time until the write's task completes.
//
// The outbox's writes are measured in outbox_bench.cpp.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "async/manual_loop.hpp"
#include "data/services/storage_service.hpp"
#include "storage/storage_bench.hpp"

namespace {

namespace fs = std::filesystem;
using bench::benchFolder;
using bench::check;
using Clock = std::chrono::steady_clock;

constexpr int kHeldKeys = 400;
constexpr std::size_t kHeldBytes = 10'000;  // 400 × 10 KB: 4 MB held

std::string heldValue(int i) { return std::string(kHeldBytes, static_cast<char>('a' + i % 26)); }

void BM_PreferenceWrite_Calling_Thread(benchmark::State& state) {
  async::ManualLoop loop;
  StorageService::reset(benchFolder("write"));
  loop.await(StorageService::init());
  for (int i = 0; i < kHeldKeys; ++i) loop.await(StorageService::saveString(fmt::format("offline.cache.acme:{}", i), heldValue(i)));
  double committedSeconds = 0;
  std::int64_t n = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto task = StorageService::saveString("theme_mode", n % 2 == 0 ? "dark" : "light");
    const auto returned = Clock::now();
    loop.await(std::move(task));
    committedSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(std::chrono::duration<double>(returned - start).count());
    ++n;
  }
  state.counters["committed_ms"] = committedSeconds * 1000 / static_cast<double>(n);
  StorageService::reset(bench::storageBenchRoot());
}

// The bare library: the same upsert of the same row, committed on the calling thread, in a file holding
// the same 4 MB.
// Same as ours: the same upsert of the same key, prepared once, the store's journal, each write its own
// commit.
void BM_PreferenceWrite_BareSqliteCommit(benchmark::State& state) {
  const auto file = benchFolder("bare") / "preferences.db";
  sqlite3* db = bench::openBare(file);
  check(sqlite3_exec(db, "CREATE TABLE preferences (key TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (key))",
                     nullptr, nullptr, nullptr), db);
  sqlite3_stmt* upsert = nullptr;
  check(sqlite3_prepare_v2(db,
                           "INSERT INTO preferences (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET "
                           "value = excluded.value WHERE preferences.value IS NOT excluded.value",
                           -1, &upsert, nullptr), db);
  auto write = [&](const std::string& key, const std::string& value) {
    sqlite3_bind_text(upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_text(upsert, 2, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    check(sqlite3_step(upsert), db);
    sqlite3_reset(upsert);
  };
  for (int i = 0; i < kHeldKeys; ++i) write(fmt::format("offline.cache.acme:{}", i), "\"" + heldValue(i) + "\"");
  std::int64_t n = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    write("theme_mode", n % 2 == 0 ? "\"dark\"" : "\"light\"");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    ++n;
  }
  sqlite3_finalize(upsert);
  sqlite3_close(db);
}

BENCHMARK(BM_PreferenceWrite_BareSqliteCommit)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200)->ReportAggregatesOnly(true);
BENCHMARK(BM_PreferenceWrite_Calling_Thread)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(bench::storageBenchRoot());
  return 0;
}
