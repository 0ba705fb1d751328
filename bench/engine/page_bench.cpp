// Headless: build, lay out and reconcile a page of 1,000 cards (text, icon, button each), then rebuild
// one card; and a rebuild of the whole page from new nodes for comparison.

#include <benchmark/benchmark.h>

#include "async/manual_loop.hpp"
#include "testing/headless_backend.hpp"
#include "ui/ui.hpp"

namespace {

using namespace ui;

class Card final : public StatefulViewOf<int> {
 public:
  int presses = 0;
  void press() {
    setState([&] { ++presses; });
  }
  Node build(BuildContext& context) override {
    const Theme& theme = context.theme();
    return Box{.padding = EdgeInsets::all(12),
               .color = theme.cardColor,
               .radius = BorderRadius::all(theme.cardRadius),
               .shadows = {Shadow{.color = theme.cardShadow, .offset = {0, 1}, .blur = 3}},
               .child = Row{.gap = 12,
                            .children = {Icon{.name = "inventory_2"},
                                         Expanded{.child = Text{.text = "Product " + std::to_string(props()) + " (" +
                                                                        std::to_string(presses) + ")",
                                                                .maxLines = 1}},
                                         Button{.label = "Add", .onPressed = [this] { press(); }}}}};
  }
};

Node page(int generation) {
  Nodes cards;
  cards.reserve(1000);
  for (int i = 0; i < 1000; ++i) cards.push_back(view<Card>(i, Key(i)));
  return Scroll{.child = Column{.gap = 8.0 + generation % 2, .children = std::move(cards)}};
}

struct Fixture {
  async::ManualLoop loop;
  testing::HeadlessBackend backend;
  Engine engine{backend};
  Fixture() { engine.setWindowSize({1280, 720}); }
};

void BM_BuildLayoutThousandCards(benchmark::State& state) {
  for (auto _ : state) {
    Fixture f;
    f.engine.runApp(page(0));
    f.engine.drawFrame();
    benchmark::DoNotOptimize(f.engine.root());
    state.PauseTiming();
    f.engine.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildLayoutThousandCards)->Unit(benchmark::kMillisecond);

void BM_RebuildOneCard(benchmark::State& state) {
  Fixture f;
  f.engine.runApp(page(0));
  f.engine.drawFrame();
  // The card in the middle of the page.
  Card* card = nullptr;
  visitTree(*f.engine.root(), [&](Element& e) {
    if (auto* s = dynamic_cast<StatefulElement*>(&e); s && !card && e.node().key() == Key(500)) card = dynamic_cast<Card*>(&s->view());
  });
  for (auto _ : state) {
    card->press();
    f.engine.drawFrame();
  }
}
BENCHMARK(BM_RebuildOneCard)->Unit(benchmark::kMicrosecond);

void BM_RebuildWholePage(benchmark::State& state) {
  Fixture f;
  f.engine.runApp(page(0));
  f.engine.drawFrame();
  int generation = 0;
  for (auto _ : state) {
    f.engine.runApp(page(++generation));
    f.engine.drawFrame();
  }
}
BENCHMARK(BM_RebuildWholePage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
