// Preferences on the UI thread.
//
// 1. One preference write with 4 MB of other keys held: the time the call takes on the calling thread
//    (until its task suspends; the row is committed on the worker), beside a bare sqlite3 upsert of the same
//    row committed on the calling thread, and the time until the write's task completes.
// 2. The longest stall of a GLib loop while 1,000 outbox writes are queued one after another: a 1 ms
//    heartbeat timer notes the largest gap between its runs, beside the same heartbeat on an idle loop.

#include <benchmark/benchmark.h>
#include <glib.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "async/glib_loop.hpp"
#include "async/manual_loop.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/storage_service.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kHeldKeys = 400;
constexpr std::size_t kHeldBytes = 10'000;  // 400 × 10 KB: 4 MB held

fs::path benchFolder(const char* name) {
  auto folder = fs::temp_directory_path() / "tavrin-storage-bench" / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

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
  StorageService::reset(fs::temp_directory_path());
}

void check(int code, sqlite3* db) {
  if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

// The bare library: the same upsert of the same row, committed on the calling thread, in a file holding
// the same 4 MB.
void BM_PreferenceWrite_BareSqliteCommit(benchmark::State& state) {
  const auto file = benchFolder("bare") / "preferences.db";
  sqlite3* db = nullptr;
  check(sqlite3_open(file.c_str(), &db), db);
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

// Runs `work` on a GLib loop with a 1 ms heartbeat; gives the largest gap between two heartbeats.
template <typename Work>
double longestGapMs(Work&& work) {
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  double longest = 0;
  {
    async::GLibLoop loop(context);
    auto last = Clock::now();
    auto heartbeat = loop.startTimer(std::chrono::milliseconds(1), [&] {
      const auto now = Clock::now();
      longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
    }, true);
    bool done = false;
    auto task = work(done);
    loop.runUntil([&] { return done; });
    heartbeat.cancel();
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return longest;
}

void BM_OutboxWrites_LongestStall(benchmark::State& state) {
  for (auto _ : state) {
    const auto folder = benchFolder("outbox");
    double gap = longestGapMs([&](bool& done) -> async::Task<void> {
      StorageService::reset(folder);
      OfflineStoreService::reset();
      co_await StorageService::init();
      for (int i = 0; i < 1000; ++i) {
        OfflineStoreService::Request request{.method = "POST", .path = "/api/units/", .entityType = "unit_of_measurement",
                                             .operation = "create_unit",
                                             .data = {{"name", fmt::format("Unit {}", i)}, {"symbol", "u"}}};
        co_await OfflineStoreService::instance().enqueueRequest(std::move(request));
      }
      done = true;
    });
    state.SetIterationTime(gap / 1000);
    state.counters["longest_stall_ms"] = gap;
    StorageService::reset(fs::temp_directory_path());
    OfflineStoreService::reset();
  }
}

void BM_IdleLoop_LongestStall(benchmark::State& state) {
  for (auto _ : state) {
    double gap = longestGapMs([](bool& done) -> async::Task<void> {
      co_await async::sleep(std::chrono::seconds(2));
      done = true;
    });
    state.SetIterationTime(gap / 1000);
    state.counters["longest_stall_ms"] = gap;
  }
}

BENCHMARK(BM_PreferenceWrite_BareSqliteCommit)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PreferenceWrite_Calling_Thread)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_IdleLoop_LongestStall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_OutboxWrites_LongestStall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(fs::temp_directory_path() / "tavrin-storage-bench");
  return 0;
}
