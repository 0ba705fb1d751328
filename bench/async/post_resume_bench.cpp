// Cost of the loop's basic steps: a posted closure, and a coroutine suspended and resumed through the loop.
#include <benchmark/benchmark.h>

#include "async/manual_loop.hpp"
#include "async/task.hpp"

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

}  // namespace

BENCHMARK_MAIN();
