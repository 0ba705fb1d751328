#pragma once
// Sharing a long decode among a few threads: the items are cut into consecutive runs, one per thread (the
// calling thread takes the first), so each run's results stay in the items' order.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

// How many runs `count` items make with at least `perRun` items in each, at most four and at most one per
// processor; at least one.
inline std::size_t parallelRunCount(std::size_t count, std::size_t perRun) {
  return std::clamp<std::size_t>(count / perRun, 1, std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

// Calls `work(run, first, last)` for each of `runs` runs over [0, count), each on its own thread, and returns
// once all have ended; the first failure of a run is passed on then.
template <typename Work>
void forEachParallelRun(std::size_t runs, std::size_t count, Work&& work) {
  std::vector<std::exception_ptr> failures(runs);
  auto runOne = [&](std::size_t run) {
    try {
      work(run, count * run / runs, count * (run + 1) / runs);
    } catch (...) {
      failures[run] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (std::size_t run = 1; run < runs; ++run) helpers.emplace_back(runOne, run);
    runOne(0);
  }
  for (const auto& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}
