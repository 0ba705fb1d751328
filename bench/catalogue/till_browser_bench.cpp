// The till's product browser list over 20,000 sellable products, as every build makes it: the words of
// the search matched (or a category with its descendants kept) and the result sorted by the chosen key.
// Beside it, bare loops doing the same matching and sort with nothing kept between builds: over texts
// lower-cased beforehand (a keystroke), and lower-casing them too (a new list). Run with
// --benchmark_repetitions=5 for medians.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/bench_products.hpp"
#include "core/utils/product_search.hpp"
#include "core/utils/text.hpp"
#include "data/models/catalogue/product.hpp"
#include "screens/pos/terminal/product_browser.hpp"

namespace {

using bench::productForm;

// Forty categories under eight parents.
const std::vector<Category>& categories() {
  static const std::vector<Category> list = [] {
    std::vector<Category> all;
    for (std::int64_t id = 0; id < 48; ++id) {
      Category c;
      c.id = id;
      c.name = "Group " + std::to_string(id);
      if (id < 40) {
        auto parent = std::make_shared<Category>();
        parent->id = 40 + id % 8;
        c.parent = parent;
      }
      all.push_back(std::move(c));
    }
    return all;
  }();
  return list;
}

std::vector<Product> productsOf(std::int64_t count) {
  std::vector<Product> products;
  for (std::int64_t id = 1; id <= count; ++id) {
    Product p = Product::fromJson(productForm(id));
    p.category = categories()[static_cast<std::size_t>(id % 40)];
    products.push_back(std::move(p));
  }
  return products;
}

const ProductList& sellable20k() {
  static const ProductList list(productsOf(20'000));
  return list;
}

const std::vector<std::string>& keystrokes() {
  static const std::vector<std::string> typed{"m", "ma", "man", "mang", "mango", "mango ", "mango 4", "mango 42", "", "s",
                                              "sk", "sku", "sku-", "sku-0", "sku-00", "sku-000", "sku-0001", ""};
  return typed;
}

// The browser's build on the list it built before: search per keystroke, sorted by name.
void BM_Browser_Keystroke(benchmark::State& state) {
  const ProductList& products = sellable20k();
  BrowserProducts browser;
  browser.shown(products, {});
  std::size_t at = 0;
  for (auto _ : state) {
    const ProductBrowserQuery query{.searchQuery = keystrokes()[at], .sortBy = "name"};
    benchmark::DoNotOptimize(browser.shown(products, query).size());
    at = (at + 1) % keystrokes().size();
  }
}

// A category chosen (with its descendants), sorted by price.
void BM_Browser_Category(benchmark::State& state) {
  const ProductList& products = sellable20k();
  BrowserProducts browser;
  browser.shown(products, {});
  std::int64_t category = 40;
  for (auto _ : state) {
    const ProductBrowserQuery query{.selectedCategoryId = category, .sortBy = "price", .categories = &categories()};
    benchmark::DoNotOptimize(browser.shown(products, query).size());
    category = category == 47 ? 40 : category + 1;
  }
}

// A build with nothing kept: a new list (a reload) indexed and sorted afresh, then searched.
void BM_Browser_NewList(benchmark::State& state) {
  const ProductList& products = sellable20k();
  std::size_t at = 0;
  for (auto _ : state) {
    BrowserProducts browser;
    const ProductBrowserQuery query{.searchQuery = keystrokes()[at], .sortBy = state.range(0) == 0 ? "name" : "stock"};
    benchmark::DoNotOptimize(browser.shown(products, query).size());
    at = (at + 1) % keystrokes().size();
  }
}

// A build just after a sale patched one product's stock (a new list sharing the others), sorted by name.
void BM_Browser_AfterStockPatch(benchmark::State& state) {
  ProductList current = sellable20k();
  BrowserProducts browser;
  browser.shown(current, {});
  std::int64_t id = 1;
  std::size_t at = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Product sold = current[static_cast<std::size_t>(id - 1)];
    sold.stockQuantity -= 1;
    const std::map<std::int64_t, Product> patch{{id, sold}};
    current = current.replacing(patch);
    id = id % 20'000 + 1;
    state.ResumeTiming();
    const ProductBrowserQuery query{.searchQuery = keystrokes()[at], .sortBy = "name"};
    benchmark::DoNotOptimize(browser.shown(current, query).size());
    at = (at + 1) % keystrokes().size();
  }
}

// ---- the bare loops ----

std::string searchTextOf(const Product& product) {
  std::string text = product.name + '\x1f' + product.sku + '\x1f' + product.barcode + '\x1f' + product.description + '\x1f' +
                     product.shortDescription;
  for (const auto& code : product.barcodes) text += '\x1f' + code;
  if (product.category) text += '\x1f' + product.category->name;
  return lowerText(text);
}

std::vector<const Product*> bareMatchAndSort(const ProductList& products, const std::vector<std::string>& texts,
                                             const std::string& typed) {
  const std::vector<std::string> words = searchWords(typed);
  std::vector<const Product*> shown;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    bool all = true;
    for (const auto& word : words) all = all && texts[i].find(word) != std::string::npos;
    if (all) shown.push_back(&products[i]);
  }
  std::sort(shown.begin(), shown.end(), [](const Product* a, const Product* b) { return a->name < b->name; });
  return shown;
}

// Same as ours: the same search texts matched word by word at each keystroke, the shown products sorted by name.
void BM_Bare_Keystroke(benchmark::State& state) {
  const ProductList& products = sellable20k();
  std::vector<std::string> texts;
  for (const auto& product : products) texts.push_back(searchTextOf(product));
  std::size_t at = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(bareMatchAndSort(products, texts, keystrokes()[at]).size());
    at = (at + 1) % keystrokes().size();
  }
}

// Same as ours: a new list's search texts made anew, then matched and sorted as at a keystroke.
void BM_Bare_NewList(benchmark::State& state) {
  const ProductList& products = sellable20k();
  std::size_t at = 0;
  for (auto _ : state) {
    std::vector<std::string> texts;
    texts.reserve(products.size());
    for (const auto& product : products) texts.push_back(searchTextOf(product));
    benchmark::DoNotOptimize(bareMatchAndSort(products, texts, keystrokes()[at]).size());
    at = (at + 1) % keystrokes().size();
  }
}

#define TAVRIN_BROWSER_BENCH(name) \
  BENCHMARK(name)->UseRealTime()->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond)
TAVRIN_BROWSER_BENCH(BM_Browser_Keystroke);
TAVRIN_BROWSER_BENCH(BM_Bare_Keystroke);
TAVRIN_BROWSER_BENCH(BM_Browser_Category);
TAVRIN_BROWSER_BENCH(BM_Browser_AfterStockPatch);
TAVRIN_BROWSER_BENCH(BM_Browser_NewList)->Arg(0)->Arg(1);
TAVRIN_BROWSER_BENCH(BM_Bare_NewList);

}  // namespace

BENCHMARK_MAIN();
