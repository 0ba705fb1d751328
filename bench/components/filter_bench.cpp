// One keystroke's filtering: the till's word search over 20 000 products (over its search index) and the searchable drop-down
// over 5 000 options (target: 16 ms each, one frame). Each runs beside a bare loop doing the same
// substring work over texts joined and lower-cased in advance, the floor any filter has to pay.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/utils/product_search.hpp"
#include "ui/pickers.hpp"

namespace {

const char* const kCategories[] = {"Beverages", "Bakery", "Dairy", "Produce", "Frozen", "Household", "Snacks"};

const std::vector<nlohmann::json>& products() {
  static const std::vector<nlohmann::json> list = [] {
    std::vector<nlohmann::json> out;
    for (int i = 0; i < 20'000; ++i) {
      nlohmann::json p = {{"id", i},
                          {"name", fmt::format("Product {} Classic", i)},
                          {"description", "A well-liked item of the shop floor"},
                          {"sku", fmt::format("SKU-{:06}", i)},
                          {"barcode", fmt::format("600{:09}", i)},
                          {"barcodes", {fmt::format("700{:09}", i)}},
                          {"category", {{"id", i % 7}, {"name", kCategories[i % 7]}}}};
      if (i % 4 == 0)
        p["variants"] = {{{"name", "Large"}, {"sku", fmt::format("SKU-{:06}-L", i)}, {"barcode", ""}},
                         {{"name", "Small"}, {"sku", fmt::format("SKU-{:06}-S", i)}, {"barcode", ""}}};
      out.push_back(std::move(p));
    }
    return out;
  }();
  return list;
}

const std::vector<ui::DropdownOption>& options() {
  static const std::vector<ui::DropdownOption> list = [] {
    std::vector<ui::DropdownOption> out;
    for (int i = 0; i < 5'000; ++i)
      out.push_back({.value = std::to_string(i),
                     .label = fmt::format("Account {} Receivables", i),
                     .subtitle = fmt::format("Code {:05}", i),
                     .searchText = fmt::format("ledger {} asset", kCategories[i % 7])});
    return out;
  }();
  return list;
}

std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// One keystroke over the index the till builds when its product list changes.
void BM_ProductSearch(benchmark::State& state) {
  const ProductSearchIndex index(products());
  for (auto _ : state) benchmark::DoNotOptimize(index.matches("Classic 19 dairy"));
}

// Building that index, once per product list.
void BM_ProductSearchIndexBuild(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ProductSearchIndex(products()));
}

// The one-off check of each product against the query, without an index.
void BM_ProductSearchUnindexed(benchmark::State& state) {
  const auto& list = products();
  for (auto _ : state) {
    const auto words = searchWords("Classic 19 dairy");
    std::size_t found = 0;
    for (const auto& product : list) found += productMatchesWords(product, words) ? 1 : 0;
    benchmark::DoNotOptimize(found);
  }
}

// Same as ours: the same three words found in each product's lowered texts and variants, made once as ours indexes once.
void BM_ProductSearchBareFind(benchmark::State& state) {
  std::vector<std::string> haystacks;
  for (const auto& p : products()) {
    std::string h = fmt::format("{} {} {} {} {} {}", p["name"].get<std::string>(), p["description"].get<std::string>(),
                                p["sku"].get<std::string>(), p["barcode"].get<std::string>(),
                                p["barcodes"][0].get<std::string>(), p["category"]["name"].get<std::string>());
    if (p.contains("variants"))
      for (const auto& v : p["variants"]) h += " " + v["name"].get<std::string>() + " " + v["sku"].get<std::string>();
    haystacks.push_back(lowered(std::move(h)));
  }
  const std::vector<std::string> words{"classic", "19", "dairy"};
  for (auto _ : state) {
    std::size_t found = 0;
    for (const auto& h : haystacks)
      found += std::all_of(words.begin(), words.end(), [&](const auto& w) { return h.find(w) != std::string::npos; });
    benchmark::DoNotOptimize(found);
  }
}

void BM_DropdownFilter(benchmark::State& state) {
  const auto& list = options();
  for (auto _ : state) benchmark::DoNotOptimize(ui::filterOptions(list, "  Ledger Dairy "));
}

// One keystroke of the picker over the index it builds when it opens.
void BM_DropdownFilterIndexed(benchmark::State& state) {
  const ui::OptionSearchIndex index(options());
  for (auto _ : state) benchmark::DoNotOptimize(index.matches("  Ledger Dairy "));
}

// Same as ours: the same phrase found in each option's lowered label, subtitle and search text, made once.
void BM_DropdownFilterBareFind(benchmark::State& state) {
  std::vector<std::string> joined;
  for (const auto& o : options()) joined.push_back(lowered(o.label + " " + o.subtitle + " " + o.searchText));
  for (auto _ : state) {
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < joined.size(); ++i)
      if (joined[i].find("ledger dairy") != std::string::npos) kept.push_back(i);
    benchmark::DoNotOptimize(kept);
  }
}

BENCHMARK(BM_ProductSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductSearchBareFind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductSearchIndexBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductSearchUnindexed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DropdownFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DropdownFilterIndexed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DropdownFilterBareFind)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
