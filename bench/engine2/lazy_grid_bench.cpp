// A lazy grid of 20,000 product tiles on the headless tester: the first frame, and the resident memory
// growth while scrolling from the top to the end in wheel-sized steps.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <unistd.h>

#include <fmt/format.h>

#include "testing/tester.hpp"
#include "ui/lists.hpp"

namespace {

constexpr int products = 20'000;

// Texts depend on the index, so neighbouring tiles differ: tile 1234 shows "Product 1234",
// "SKU-01234" and "234.34".
ui::Node tile(int i) {
  return ui::Box{.padding = ui::EdgeInsets::all(10),
                 .color = ui::white,
                 .border = {ui::Color::rgb(0xE2E8F0), 1},
                 .radius = ui::BorderRadius::all(12),
                 .child = ui::Column{.gap = 6,
                                     .children = {ui::Expanded{.child = ui::Box{.color = ui::Color::rgb(0xF1F5F9),
                                                                               .radius = ui::BorderRadius::all(8),
                                                                               .child = ui::Center{.child = ui::Icon{.name = "inventory_2"}}}},
                                                  ui::Text{.text = fmt::format("Product {}", i), .style = {.weight = 600}, .maxLines = 1},
                                                  ui::Text{.text = fmt::format("SKU-{:05}", i), .style = {.size = 12}, .maxLines = 1},
                                                  ui::Text{.text = fmt::format("{}.{:02}", i % 500, i % 100), .style = {.weight = 700}}}}};
}

// The grid holds the controller by address, so the caller must keep it alive as long as the grid
// is in use.
ui::Node grid(ui::ScrollController& scroll) {
  return ui::LazyGrid{.itemCount = products,
                      .itemBuilder = [](ui::BuildContext&, int i) { return tile(i); },
                      .maxCrossAxisExtent = 220,
                      .mainAxisExtent = 240,
                      .mainAxisSpacing = 12,
                      .crossAxisSpacing = 12,
                      .padding = ui::EdgeInsets::all(16),
                      .controller = &scroll};
}

// The second field of statm is the resident size in pages. With 4096-byte pages, 1000 pages give
// 1000 * 4 = 4000 KiB. An unreadable file gives 0.
long residentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_LazyGridFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    // Declared before the tester, so it is destroyed after it and the grid's pointer stays valid
    // throughout.
    ui::ScrollController scroll;
    ui::testing::Tester t({1280, 800});
    t.pumpView(grid(scroll));
    benchmark::DoNotOptimize(t.engine().frameCount());
  }
}
BENCHMARK(BM_LazyGridFirstFrame)->Unit(benchmark::kMillisecond);

void BM_LazyGridScrollToEnd(benchmark::State& state) {
  long growth = 0;
  int frames = 0;
  for (auto _ : state) {
    ui::ScrollController scroll;
    ui::testing::Tester t({1280, 800});
    t.pumpView(grid(scroll));
    // Taken after the first frame, so what the first screen needs is left out and only growth from
    // scrolling counts.
    const long before = residentKiB();
    // The extent is read again at every step. An extent of 1000 would give stops at 0, 120, ...
    // 960, which is 9 frames.
    for (double at = 0; at < scroll.maxExtent(); at += 120) {
      scroll.jumpTo(at);
      t.pump();
      ++frames;
    }
    // Keeps the largest growth of the iterations, since a later one may reuse memory the earlier
    // one freed. Starting from 0, a shrinking process reports 0.
    growth = std::max(growth, residentKiB() - before);
  }
  state.counters["rss_growth_MiB"] = double(growth) / 1024;
  // The count runs over all iterations and is divided by their number here: 18 frames in 2
  // iterations report 9.
  state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
  // The inverted rate turns frames per second into seconds per frame. The time includes setting up
  // the tester and its first frame.
  state.counters["s_per_frame"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LazyGridScrollToEnd)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
