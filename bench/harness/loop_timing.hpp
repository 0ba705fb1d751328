#pragma once
// Timing a task that hands its work to a worker while the loop's thread waits: the wall time until it is
// done, and the CPU time the loop's thread spent meanwhile (what the UI thread spends; it bounds the
// longest stall), beside a bare run of the same work, reported as medians.

#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include "harness/loop_run.hpp"
#include "harness/median.hpp"

namespace bench {

struct LoopFigures {
  std::vector<double> ours, ui, bare;
  // `median_ms`, `ui_ms` and, with bare runs, `bare_ms` and `ratio` (median_ms / bare_ms).
  void report(benchmark::State& state) const {
    state.counters["median_ms"] = median(ours);
    state.counters["ui_ms"] = median(ui);
    if (!bare.empty()) {
      state.counters["bare_ms"] = median(bare);
      state.counters["ratio"] = median(ours) / median(bare);
    }
  }
};

// Runs `run` once, adding its wall time to `wall` and, when `ui` is given, the calling thread's CPU time.
template <typename Run>
void timed(std::vector<double>& wall, std::vector<double>* ui, Run run) {
  const double cpu = threadCpuMs();
  const auto started = std::chrono::steady_clock::now();
  run();
  wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
  if (ui) ui->push_back(threadCpuMs() - cpu);
}

}  // namespace bench
