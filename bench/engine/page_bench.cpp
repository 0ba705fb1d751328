// Headless: build, lay out and reconcile a page of cards (text, icon, button each), then rebuild one
// card; and a rebuild of the whole page from new nodes for comparison. The one-card rebuild runs on
// pages of 100, 1,000 and 10,000 cards: its cost should follow the card, not the page.

#include <benchmark/benchmark.h>

#include "async/manual_loop.hpp"
#include "engine/card_page.hpp"
#include "testing/headless_backend.hpp"

namespace {

using namespace ui;

struct Fixture {
  async::ManualLoop loop;
  testing::HeadlessBackend backend;
  Engine engine{backend};
  Fixture() { engine.setWindowSize({1280, 720}); }
};

void BM_BuildLayoutThousandCards(benchmark::State& state) {
  for (auto _ : state) {
    Fixture f;
    f.engine.runApp(bench::cardPage(1000));
    f.engine.drawFrame();
    benchmark::DoNotOptimize(f.engine.root());
    state.PauseTiming();
    f.engine.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildLayoutThousandCards)->Unit(benchmark::kMillisecond);

// One card rebuilds (with a new text) and the frame runs: build, layout and the paint request.
void BM_RebuildOneCard(benchmark::State& state) {
  const int cards = int(state.range(0));
  Fixture f;
  f.engine.runApp(bench::cardPage(cards));
  f.engine.drawFrame();
  bench::Card* card = bench::findCard(*f.engine.root(), cards / 2);  // in the middle of the page
  for (auto _ : state) {
    card->press();
    f.engine.drawFrame();
  }
}
BENCHMARK(BM_RebuildOneCard)->Unit(benchmark::kMicrosecond)->Arg(100)->Arg(1000)->Arg(10000);

void BM_RebuildWholePage(benchmark::State& state) {
  Fixture f;
  f.engine.runApp(bench::cardPage(1000));
  f.engine.drawFrame();
  int generation = 0;
  for (auto _ : state) {
    f.engine.runApp(bench::cardPage(1000, ++generation));
    f.engine.drawFrame();
  }
}
BENCHMARK(BM_RebuildWholePage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
