// The product field of a goods receipt line over 4,000 cached products, one keystroke at a time (target:
// 16 ms a keystroke): the field rebuilt with its filtered options and laid out on the headless tester,
// beside a bare scan that looks for the typed text in names, descriptions, SKUs and barcodes lower-cased
// in advance, the floor any filter pays.
//
// Run by hand:
//
//   build-bench/bench/purchase_product_search_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/utils/price_formatter.hpp"
#include "screens/purchases/purchase_product_field.hpp"
#include "testing/tester.hpp"

namespace {

constexpr int kProducts = 4'000;

const std::shared_ptr<const std::vector<Product>>& catalogue() {
  static const auto products = [] {
    auto made = std::make_shared<std::vector<Product>>();
    for (int i = 0; i < kProducts; ++i) {
      Product p;
      p.id = i + 1;
      p.name = fmt::format("Maize flour {} kg pack {}", 1 + i % 25, i);
      p.description = fmt::format("Milled at branch {}", i % 37);
      p.sku = fmt::format("MF-{:05}", i);
      p.barcode = fmt::format("600{:09}", i);
      p.costPrice = 1200 + i % 300;
      made->push_back(std::move(p));
    }
    return std::shared_ptr<const std::vector<Product>>(std::move(made));
  }();
  return products;
}

const char* const kKeystrokes[] = {"m", "ma", "mai", "maiz", "maize", "maize flour 1", "maize flour 12"};

void BM_ProductField_Keystroke(benchmark::State& state) {
  PriceFormatter::configure();
  ui::testing::Tester t({1280, 720});
  PurchaseProductField field{.name = "line-product", .products = catalogue(), .productsLoaded = true};
  t.pumpView(ui::view<PurchaseProductFieldView>(field));
  t.pump();
  std::size_t i = 0;
  for (auto _ : state) {
    t.enterText(ui::testing::find::key("line-product"), kKeystrokes[i++ % 7]);
    t.pump();
  }
  if (!t.exists(ui::testing::find::key("line-product-option-1"))) state.SkipWithError("the field showed no options");
}
BENCHMARK(BM_ProductField_Keystroke)->Unit(benchmark::kMillisecond);

// Same as ours: the same seven keystrokes matched in the same lowered texts (ours also lists and paints the options).
void BM_ProductField_Bare(benchmark::State& state) {
  std::vector<std::string> texts;
  for (const auto& p : *catalogue()) {
    std::string text = p.name + " " + p.description + " " + p.sku + " " + p.barcode;
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    texts.push_back(std::move(text));
  }
  std::size_t i = 0, kept = 0;
  for (auto _ : state) {
    const std::string word = kKeystrokes[i++ % 7];
    for (const auto& t : texts) kept += t.find(word) != std::string::npos;
    benchmark::DoNotOptimize(kept);
  }
}
BENCHMARK(BM_ProductField_Bare)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
