// The back-office catalogue's grid of 2,000 loaded product cards on the headless tester at 1280x720: one
// frame per wheel-sized scroll step (build and layout of the cards coming into view), against the bare lazy
// grid of the same size and spacing with plain tiles of the same texts. Run with --benchmark_repetitions=5
// and compare the medians: the time of one iteration is the time of one frame.

#include <benchmark/benchmark.h>

#include <vector>

#include <fmt/format.h>

#include "catalogue/bench_products.hpp"
#include "core/utils/price_formatter.hpp"
#include "screens/products/product_list_cards.hpp"
#include "testing/tester.hpp"
#include "ui/lists.hpp"

namespace {

constexpr int kCards = 2'000;

const ProductList& loadedProducts() {
  static const ProductList products = [] {
    std::vector<Product> list;
    for (int id = 1; id <= kCards; ++id) list.push_back(Product::fromJson(bench::productForm(id)));
    return ProductList(std::move(list));
  }();
  return products;
}

ui::Node catalogueGrid(ui::ScrollController& scroll) {
  return ProductCatalogueGrid{.rows = {.products = loadedProducts(), .controller = &scroll,
                                       .actions = {.open = [](const Product&) {}, .edit = [](const Product&) {}}},
                              .desktop = true};
}

// The same cells as plain boxes and texts: name, stock and price.
ui::Node bareGrid(ui::ScrollController& scroll) {
  return ui::LazyGrid{.itemCount = kCards,
                      .itemBuilder = [](ui::BuildContext&, int i) -> ui::Node {
                        const Product& product = loadedProducts()[static_cast<std::size_t>(i)];
                        return ui::Box{.color = ui::white, .border = {ui::Color::rgb(0xE2E8F0), 1}, .radius = ui::BorderRadius::all(12),
                                       .child = ui::Column{.children = {
                                           ui::Expanded{.flex = 3, .child = ui::Center{.child = ui::Icon{.name = "inventory_2"}}},
                                           ui::Expanded{.flex = 2, .child = ui::Column{.gap = 4, .children = {
                                               ui::Text{.text = product.name, .maxLines = 1},
                                               ui::Text{.text = fmt::format("{} pc", product.stockQuantity), .maxLines = 1},
                                               ui::Text{.text = fmt::format("{:.2f}", product.sellingPrice), .maxLines = 1}}}}}}};
                      },
                      .crossAxisCount = 4,
                      .childAspectRatio = 0.75,
                      .mainAxisSpacing = 12,
                      .crossAxisSpacing = 12,
                      .padding = ui::EdgeInsets::all(16),
                      .controller = &scroll};
}

// One timed frame per scroll step (the argument, in logical pixels: a wheel notch, or a whole page so that
// every frame builds a fresh screen of cards), down through the whole grid and back to the top.
template <ui::Node (*Grid)(ui::ScrollController&)>
void scrollFrames(benchmark::State& state) {
  PriceFormatter::configure();
  ui::ScrollController scroll;
  ui::testing::Tester tester({1280, 720});
  tester.pumpView(Grid(scroll));
  const double step = static_cast<double>(state.range(0));
  double at = 0;
  for (auto _ : state) {
    at += step;
    if (at > scroll.maxExtent()) at = 0;
    scroll.jumpTo(at);
    tester.pump();
  }
}

void BM_Scroll_CatalogueCards(benchmark::State& state) { scrollFrames<catalogueGrid>(state); }
// Same as ours: the same lazy grid, card count, window and scroll steps, each cell's name, stock and price drawn.
void BM_Scroll_BareGrid(benchmark::State& state) { scrollFrames<bareGrid>(state); }

BENCHMARK(BM_Scroll_CatalogueCards)->Arg(120)->Arg(720)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Scroll_BareGrid)->Arg(120)->Arg(720)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
