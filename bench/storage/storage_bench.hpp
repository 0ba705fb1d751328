#pragma once
// What the storage benchmarks share: their folders (in the run's own, removed at its end), the bare
// library's error check (its files have the store's settings: bare_sqlite.hpp), and the longest stall of a
// GLib loop while work runs on it.

#include <glib.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "async/glib_loop.hpp"
#include "async/task.hpp"
#include "harness/bare_sqlite.hpp"
#include "harness/run_folder.hpp"

namespace bench {

inline std::filesystem::path storageBenchRoot() { return runFolder("storage"); }

// An empty folder of that name below the benchmarks' root.
inline std::filesystem::path benchFolder(const char* name) {
  auto folder = storageBenchRoot() / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

inline void check(int code, sqlite3* db) {
  if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

// Runs `work(done)` on a GLib loop with a 1 ms heartbeat until it sets `done`; gives the largest gap
// between two heartbeats, in milliseconds.
template <typename Work>
double longestGapMs(Work&& work) {
  using Clock = std::chrono::steady_clock;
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

}  // namespace bench
