// Cost of invalidating one provider that 1,000 providers watch, through the flush that rebuilds them
// and tells their listeners.
#include <benchmark/benchmark.h>

#include <vector>

#include "async/manual_loop.hpp"
#include "state/provider.hpp"

namespace {

void invalidateWatchedByThousand(benchmark::State& run) {
  async::ManualLoop loop;
  int version = 0;
  // Each build returns a number not used before, so a rebuilt dependent gets a new value: member 5
  // goes from 1 + 5 = 6 to 2 + 5 = 7.
  state::Provider source{[&](state::Ref&) { return ++version; }};
  std::vector<state::ProviderFamily<int, int>> holder;
  holder.emplace_back([&](state::Ref& ref, const int& i) { return ref.watch(source) + i; });
  auto& dependent = holder.front();
  // Declared between the providers and the subscriptions, so the subscriptions are destroyed
  // before it and the providers after it.
  state::Container container;
  const bool listened = run.range(0) != 0;
  std::vector<state::ProviderSubscription> subscriptions;
  long heard = 0;
  for (int i = 0; i < 1000; ++i) {
    if (listened) {
      subscriptions.push_back(container.listen(dependent(i), [&heard](const int&) { ++heard; }));
    } else {
      // Reading runs the member's callback before timing starts, so it already watches the source,
      // but no listener is attached.
      container.read(dependent(i));
    }
  }
  for (auto _ : run) {
    container.invalidate(source);
    container.flush();
  }
  benchmark::DoNotOptimize(heard);
  run.SetLabel(listened ? "dependents listened (all rebuild)" : "dependents unobserved (marked only)");
}
BENCHMARK(invalidateWatchedByThousand)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void readCachedFamilyMember(benchmark::State& run) {
  async::ManualLoop loop;
  state::ProviderFamily<int, int> product{[](state::Ref&, const int& id) { return id * 2; }};
  state::Container container;
  for (int i = 0; i < 1000; ++i) container.read(product(i));
  int i = 0;
  // The ids wrap from 999 to 0 and stay within those read above, so the timed loop asks for no new
  // member.
  for (auto _ : run) benchmark::DoNotOptimize(container.read(product(i++ % 1000)));
}
BENCHMARK(readCachedFamilyMember);

}  // namespace

BENCHMARK_MAIN();
