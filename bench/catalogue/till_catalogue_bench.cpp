// The till's catalogue: the whole local catalogue of 20,000 and 100,000 products loaded into the till's
// product list (read, decoded off the UI thread and published in one state change), with the loop's
// longest stall measured by a heartbeat posted from another thread every millisecond; beside it a bare
// sqlite3 program reading the same rows and decoding them into the same records, on one thread and on four
// as ours does. And one keystroke of the till's product browser filter over 20,000 sellable products, beside
// a bare scan of the same lower-cased texts for every keystroke; the first keystroke on a new list, with and without the texts the list made
// where it was made. Run with --benchmark_repetitions=5 for medians.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "async/manual_loop.hpp"
#include "catalogue/bench_products.hpp"
#include "core/utils/text.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "providers/product_providers.hpp"
#include "providers/till_product_filter.hpp"
#include "state/provider.hpp"
#include "harness/bare_sqlite.hpp"
#include "harness/run_folder.hpp"

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

using bench::productForm;

async::ManualLoop& benchLoop() {
  static async::ManualLoop loop;
  return loop;
}

template <typename TaskType>
auto awaitLong(TaskType&& task) {
  benchLoop().runUntil([&] { return task.ready(); }, std::chrono::minutes(10));
  return std::move(task).take();
}

// The local store of that many products, filled on first use and opened as the current business's file.
std::filesystem::path storeWith(std::int64_t products) {
  static std::map<std::int64_t, std::filesystem::path> files;
  static std::int64_t open = 0;
  const auto folder = bench::runFolder("till") / fmt::format("n{}", products);
  if (files.contains(products)) {
    if (open != products) {
      LocalDbService::reset(folder);
      awaitLong(LocalDbService::instance().configureForTenant("bench"));
      open = products;
    }
    return files[products];
  }
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  LocalDbService::reset(folder);
  awaitLong(LocalDbService::instance().configureForTenant("bench"));
  open = products;
  for (std::int64_t first = 1; first <= products; first += 1000) {
    std::vector<json> forms;
    for (std::int64_t id = first; id < first + 1000 && id <= products; ++id) forms.push_back(productForm(id));
    awaitLong(LocalDbService::instance().area<LocalCatalogue>().insertProductModels(std::move(forms)));
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().extension() == ".db") files[products] = entry.path();
  }
  return files[products];
}

// Posts to the loop every millisecond from another thread and keeps the longest wait for a post to run.
class Heartbeat {
 public:
  explicit Heartbeat(async::ManualLoop& loop) : loop_(loop) {
    thread_ = std::thread([this] {
      while (running_) {
        const auto sent = Clock::now();
        loop_.postFromAnyThread([this, sent] {
          const double waited = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
          longest_ = std::max(longest_, waited);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~Heartbeat() { stop(); }
  void stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }
  double longestMs() const { return longest_; }

 private:
  async::ManualLoop& loop_;
  std::atomic<bool> running_{true};
  std::thread thread_;
  double longest_ = 0;  // written on the loop thread only
};

void BM_TillLoad_ProductList(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  storeWith(state.range(0));
  async::ManualLoop& loop = benchLoop();
  double longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto container = std::make_unique<state::Container>();
    ProductsNotifier& till = container->read(posProductsProvider.notifier());
    loop.runUntil([&] { return !till.state().isLoading; }, std::chrono::minutes(1));  // its lookups
    loop.runUntilIdle();
    state.ResumeTiming();
    Heartbeat heartbeat(loop);
    till.loadForTerminal(std::nullopt);
    loop.runUntil([&] { return till.state().products.size() == n; }, std::chrono::minutes(10));
    loop.runUntilIdle();
    heartbeat.stop();
    loop.runUntil([] { return false; }, std::chrono::milliseconds(5));  // the last heartbeats
    longest = std::max(longest, heartbeat.longestMs());
    if (till.state().products.size() != n) state.SkipWithError("the till did not hold the whole catalogue");
    state.PauseTiming();
    container.reset();
    loop.runUntilIdle();
    state.ResumeTiming();
  }
  state.counters["longest_stall_ms"] = longest;
}

void check(int code, sqlite3* db) {
  if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

// The baseline: every active product's stored form read on a bare connection and decoded into a record.
// Same as ours: the store's file, the active products in name order, prepared once, each decoded into a product.
void BM_TillLoad_BareSqlite(benchmark::State& state) {
  const auto file = storeWith(state.range(0));
  sqlite3* db = bench::openBare(file);
  sqlite3_stmt* stmt = nullptr;
  check(sqlite3_prepare_v2(db, "SELECT data_json FROM products WHERE is_active = 1 ORDER BY name", -1, &stmt, nullptr), db);
  std::size_t held = 0;
  for (auto _ : state) {
    std::vector<Product> products;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      products.push_back(Product::fromJson(json::parse(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)))));
    }
    sqlite3_reset(stmt);
    held = products.size();
    benchmark::DoNotOptimize(products);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  state.counters["products"] = static_cast<double>(held);
}

// The baseline on four threads, as ours decodes: the same rows read in order on the calling thread, their
// texts cut into four consecutive runs, each run parsed and decoded into products on a thread of its own.
// Same as ours: the store's file, the active products in name order, prepared once, each decoded into a
// product by one of four threads, the products kept in the rows' order.
void BM_TillLoad_BareSqliteFourThreads(benchmark::State& state) {
  const auto file = storeWith(state.range(0));
  sqlite3* db = bench::openBare(file);
  sqlite3_stmt* stmt = nullptr;
  check(sqlite3_prepare_v2(db, "SELECT data_json FROM products WHERE is_active = 1 ORDER BY name", -1, &stmt, nullptr), db);
  constexpr std::size_t kThreads = 4;
  std::size_t held = 0;
  for (auto _ : state) {
    std::vector<std::string> texts;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                         static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
    }
    sqlite3_reset(stmt);
    std::vector<Product> products(texts.size());
    auto decode = [&](std::size_t run) {
      const std::size_t first = texts.size() * run / kThreads;
      const std::size_t last = texts.size() * (run + 1) / kThreads;
      for (std::size_t at = first; at < last; ++at) products[at] = Product::fromJson(json::parse(texts[at]));
    };
    {
      std::vector<std::jthread> helpers;
      for (std::size_t run = 1; run < kThreads; ++run) helpers.emplace_back(decode, run);
      decode(0);
    }
    held = products.size();
    benchmark::DoNotOptimize(products);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  state.counters["products"] = static_cast<double>(held);
}

const ProductList& sellable20k() {
  static const ProductList list = [] {
    std::vector<Product> products;
    for (std::int64_t id = 1; id <= 20'000; ++id) products.push_back(Product::fromJson(productForm(id)));
    return ProductList(std::move(products));
  }();
  return list;
}

// What a cashier types, one keystroke at a time, then clears.
const std::vector<std::string>& keystrokes() {
  static const std::vector<std::string> typed{"m", "ma", "man", "mang", "mango", "mango ", "mango 4", "mango 42", "", "s",
                                              "sk", "sku", "sku-", "sku-0", "sku-00", "sku-000", "sku-0001", ""};
  return typed;
}

void BM_TillFilter_Keystroke(benchmark::State& state) {
  const ProductList& products = sellable20k();
  TillProductFilter filter;
  filter.filter(products, "");  // the list's index, made once per list
  std::size_t at = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    found = filter.filter(products, keystrokes()[at]).size();
    at = (at + 1) % keystrokes().size();
    benchmark::DoNotOptimize(found);
  }
}

// The first keystroke on a new list, which makes the list's index.
void BM_TillFilter_FirstKeystroke(benchmark::State& state) {
  const ProductList& products = sellable20k();
  for (auto _ : state) {
    TillProductFilter filter;
    benchmark::DoNotOptimize(filter.filter(products, "m").size());
  }
}

// The first keystroke on a list that made its search texts where it was made (the till's lists are made
// off the UI thread), so the keystroke only scans them.
void BM_TillFilter_FirstKeystrokeOnAListWithItsTexts(benchmark::State& state) {
  static const ProductList products = [] {
    ProductList list(sellable20k().toVector());
    list.searchTexts();
    return list;
  }();
  for (auto _ : state) {
    TillProductFilter filter;
    benchmark::DoNotOptimize(filter.filter(products, "m").size());
  }
}

// A keystroke just after a sale patched one product's stock (a new list sharing the others).
void BM_TillFilter_KeystrokeAfterStockPatch(benchmark::State& state) {
  const ProductList& products = sellable20k();
  TillProductFilter filter;
  filter.filter(products, "");
  ProductList current = products;
  std::int64_t id = 1;
  for (auto _ : state) {
    state.PauseTiming();
    Product sold = current[static_cast<std::size_t>(id - 1)];
    sold.stockQuantity -= 1;
    const std::map<std::int64_t, Product> patch{{id, sold}};
    current = current.replacing(patch);
    id = id % 20'000 + 1;
    state.ResumeTiming();
    benchmark::DoNotOptimize(filter.filter(current, "mango").size());
  }
}

// The baseline: a scan of the same lower-cased texts for every keystroke.
// Same as ours: the same 20,000 products' lower-cased search texts, scanned for the typed word at each keystroke.
void BM_TillFilter_BareScan(benchmark::State& state) {
  const ProductList& products = sellable20k();
  std::vector<std::string> texts;
  for (const auto& product : products) {
    std::string text = product.name + '\x1f' + product.sku + '\x1f' + product.barcode + '\x1f' + product.description +
                       '\x1f' + product.shortDescription;
    for (const auto& code : product.barcodes) text += '\x1f' + code;
    texts.push_back(lowerText(text));
  }
  std::size_t at = 0;
  for (auto _ : state) {
    const std::string needle = keystrokes()[at];
    at = (at + 1) % keystrokes().size();
    std::vector<std::size_t> matches;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (needle.empty() || texts[i].find(needle) != std::string::npos) matches.push_back(i);
    }
    benchmark::DoNotOptimize(matches);
  }
}

#define TAVRIN_TILL_BENCH(name) \
  BENCHMARK(name)->UseRealTime()->ReportAggregatesOnly(true)
TAVRIN_TILL_BENCH(BM_TillLoad_ProductList)->Unit(benchmark::kMillisecond)->Arg(20'000)->Arg(100'000)->Iterations(1);
TAVRIN_TILL_BENCH(BM_TillLoad_BareSqlite)->Unit(benchmark::kMillisecond)->Arg(20'000)->Arg(100'000)->Iterations(1);
TAVRIN_TILL_BENCH(BM_TillLoad_BareSqliteFourThreads)->Unit(benchmark::kMillisecond)->Arg(20'000)->Arg(100'000)->Iterations(1);
TAVRIN_TILL_BENCH(BM_TillFilter_Keystroke)->Unit(benchmark::kMicrosecond);
TAVRIN_TILL_BENCH(BM_TillFilter_KeystrokeAfterStockPatch)->Unit(benchmark::kMicrosecond);
TAVRIN_TILL_BENCH(BM_TillFilter_FirstKeystroke)->Unit(benchmark::kMicrosecond);
TAVRIN_TILL_BENCH(BM_TillFilter_FirstKeystrokeOnAListWithItsTexts)->Unit(benchmark::kMicrosecond);
TAVRIN_TILL_BENCH(BM_TillFilter_BareScan)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
