// The expense form's work for one keystroke, each beside a bare loop doing the same work:
//
//  - the product picker over the form's 1,000 products (target: 10 ms a keystroke): the form's options and
//    the picker's search index made once when it opens, then the query matched; the bare side looks for the
//    query in texts joined and lower-cased in advance, the floor any filter pays;
//  - the typed amount to the tax preview's figures (target: 16 ms, one frame): reading the text, the split
//    of an inclusive rate, the budget hint's amount, and the three tiles in compact money form; the bare
//    side is strtod, the same arithmetic and snprintf.
//
// One budget check per pause in typing is a property of the hint's timer, checked by its tests on a manual
// loop, not a speed. Run by hand:
//
//   build-bench/bench/expense_form_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "screens/expenses/expense_form_rules.hpp"
#include "ui/pickers.hpp"

namespace {

const std::vector<Product>& products() {
  static const std::vector<Product> list = [] {
    std::vector<Product> out;
    for (int i = 0; i < 1'000; ++i) {
      out.push_back(Product::fromJson({{"id", i + 1},
                                       {"name", fmt::format("Packaging item {} carton", i)},
                                       {"sku", fmt::format("PK-{:05}", i)},
                                       {"barcode", fmt::format("600{:09}", i)}}));
    }
    return out;
  }();
  return list;
}

std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The picker opening: the options of the form and the picker's index over them.
void BM_ProductPickerOpen(benchmark::State& state) {
  for (auto _ : state) {
    const auto options = productOptions(products());
    benchmark::DoNotOptimize(ui::OptionSearchIndex(options));
  }
}

// One keystroke in the open picker.
void BM_ProductPickerKeystroke(benchmark::State& state) {
  const auto options = productOptions(products());
  const ui::OptionSearchIndex index(options);
  for (auto _ : state) benchmark::DoNotOptimize(index.matches("Carton 99"));
}

// Same as ours: the same phrase found in each product's lowered name, code and barcode, made once as ours indexes once.
void BM_BareProductKeystroke(benchmark::State& state) {
  std::vector<std::string> texts;
  for (const auto& product : products()) texts.push_back(lowered(product.name + " " + product.sku + " " + product.barcode));
  for (auto _ : state) {
    const std::string query = lowered("Carton 99");
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (texts[i].find(query) != std::string::npos) found.push_back(i);
    }
    benchmark::DoNotOptimize(found);
  }
}

const TaxConfiguration& inclusiveRate() {
  static const TaxConfiguration rate = TaxConfiguration::fromJson(
      {{"id", 4}, {"name", "Standard"}, {"code", "VAT"}, {"rate", 16.5}, {"is_inclusive", true}, {"is_active", true}});
  return rate;
}

void BM_AmountToPreview(benchmark::State& state) {
  const TaxConfiguration& rate = inclusiveRate();
  for (auto _ : state) {
    const double entered = _enteredAmount("12500.75");
    const ExpenseTaxAmounts split = expenseTaxAmounts(entered, &rate);
    benchmark::DoNotOptimize(PriceFormatter::formatCompact(split.net));
    benchmark::DoNotOptimize(PriceFormatter::formatCompact(split.tax));
    benchmark::DoNotOptimize(PriceFormatter::formatCompact(split.gross));
  }
}

// Same as ours: the same typed amount read, its included tax split off, the three figures written short.
void BM_BareAmountToPreview(benchmark::State& state) {
  char out[3][32];
  for (auto _ : state) {
    const double entered = std::strtod("12500.75", nullptr);
    const double tax = std::round((entered - entered / 1.165) * 100) / 100;
    const double figures[3] = {entered - tax, tax, entered};
    for (int i = 0; i < 3; ++i) std::snprintf(out[i], sizeof out[i], "MK %.1fK", figures[i] / 1000);
    benchmark::DoNotOptimize(out);
  }
}

BENCHMARK(BM_ProductPickerOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProductPickerKeystroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareProductKeystroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AmountToPreview)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareAmountToPreview)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
