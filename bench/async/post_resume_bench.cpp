// Cost of the loop's basic steps: a posted closure, and a coroutine suspended and resumed through the loop.
#include <benchmark/benchmark.h>

#include "async/manual_loop.hpp"
#include "async/task.hpp"
#include "async/worker.hpp"

namespace {

void postRoundTrip(benchmark::State& state) {
  async::ManualLoop loop;
  int count = 0;
  for (auto _ : state) {
    loop.post([&count] { ++count; });
    loop.runUntilIdle();
  }
  benchmark::DoNotOptimize(count);
}
BENCHMARK(postRoundTrip);

void awaitResumeRoundTrip(benchmark::State& state) {
  async::ManualLoop loop;
  for (auto _ : state) {
    async::Completer<int> completer;
    auto waiter = [](async::Completer<int> c) -> async::Task<int> { co_return co_await c.task() + 1; }(completer);
    completer.complete(1);
    loop.runUntilIdle();
    benchmark::DoNotOptimize(waiter.get());
  }
}
BENCHMARK(awaitResumeRoundTrip);

// A closure run on a worker thread and its result awaited back on the loop: the hop every store call makes.
void workerRoundTrip(benchmark::State& state) {
  async::ManualLoop loop;
  async::Worker worker("bench");
  int count = 0;
  for (auto _ : state) {
    count = loop.await(worker.run([count] { return count + 1; }));
  }
  benchmark::DoNotOptimize(count);
}
BENCHMARK(workerRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
