// The discount rule editor's product choice: the device's catalogue of 10,000 products read and made
// into the dialog's options and search index (what a press on "Products" waits for), beside a bare sqlite3
// program reading and decoding the same rows; and one keystroke of the dialog's filter over those 10,000
// options, beside a bare scan of the same lower-cased texts. Run with --benchmark_repetitions=5 for medians.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "async/manual_loop.hpp"
#include "catalogue/bench_products.hpp"
#include "core/components/multi_select_dialog.hpp"
#include "data/repositories/product_repository.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/services/local_db_service.hpp"
#include "harness/bare_sqlite.hpp"
#include "harness/bench_store.hpp"
#include "harness/run_folder.hpp"
#include "screens/promotions/promotion_rule_form.hpp"

namespace {

using json = nlohmann::json;
constexpr std::int64_t kProducts = 10'000;

async::ManualLoop& benchLoop() {
  static async::ManualLoop loop;
  return loop;
}

template <typename TaskType>
auto awaitLong(TaskType&& task) {
  benchLoop().runUntil([&] { return task.ready(); }, std::chrono::minutes(10));
  return std::move(task).take();
}

// The store of 10,000 products, filled once and open as the current business's file.
const std::filesystem::path& store() {
  static const std::filesystem::path file = bench::freshStore(benchLoop(), "promotions", "catalogue", [] {
    for (std::int64_t first = 1; first <= kProducts; first += 1000) {
      std::vector<json> forms;
      for (std::int64_t id = first; id < first + 1000 && id <= kProducts; ++id) forms.push_back(bench::productForm(id));
      awaitLong(LocalDbService::instance().area<LocalCatalogue>().insertProductModels(std::move(forms)));
    }
  });
  return file;
}

void BM_ProductChoice_DeviceCatalogue(benchmark::State& state) {
  store();
  ProductRepository repository;
  std::size_t shown = 0;
  for (auto _ : state) {
    ProductPageQuery query{.isActive = true};
    auto products = awaitLong(repository.getCachedCatalogue(std::move(query)));
    if (!products) {
      state.SkipWithError("the device holds no catalogue");
      break;
    }
    const std::vector<SelectOption> options = promotionProductOptions(*products);
    const SelectOptionIndex index(options);
    shown = index.visible("").size();
    benchmark::DoNotOptimize(shown);
  }
  state.counters["options"] = static_cast<double>(shown);
}

// The baseline: the same rows read on a bare connection and decoded into records and options.
// Same as ours: the store's file, the active products by name, prepared once, each decoded and made an option.
void BM_ProductChoice_BareSqlite(benchmark::State& state) {
  sqlite3* db = bench::openBare(store());
  sqlite3_stmt* stmt = nullptr;
  bench::checkSqlite(
      sqlite3_prepare_v2(db, "SELECT data_json FROM products WHERE is_active = 1 ORDER BY name", -1, &stmt, nullptr), db);
  std::size_t shown = 0;
  for (auto _ : state) {
    std::vector<Product> products;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      products.push_back(Product::fromJson(json::parse(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)))));
    }
    sqlite3_reset(stmt);
    const std::vector<SelectOption> options = promotionProductOptions(products);
    shown = options.size();
    benchmark::DoNotOptimize(shown);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  state.counters["options"] = static_cast<double>(shown);
}

const std::vector<SelectOption>& options10k() {
  static const std::vector<SelectOption> options = [] {
    std::vector<SelectOption> made;
    for (std::int64_t id = 1; id <= kProducts; ++id) {
      const json form = bench::productForm(id);
      made.push_back({id, form["name"].get<std::string>(), form["description"].get<std::string>()});
    }
    return made;
  }();
  return options;
}

const std::vector<std::string>& keystrokes() {
  static const std::vector<std::string> typed{"m", "ma", "man", "mang", "mango", "mango ", "mango 4", "mango 42",
                                              "", "V", "Va", "Val", "Vall", "Valley", "valley, item 9", ""};
  return typed;
}

void BM_ChoiceFilter_Keystroke(benchmark::State& state) {
  const SelectOptionIndex index(options10k());
  std::size_t at = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(index.visible(keystrokes()[at]).size());
    at = (at + 1) % keystrokes().size();
  }
}

// The baseline: the same lower-cased titles and subtitles scanned for each keystroke.
// Same as ours: the same keystrokes over the 10,000 options' lowered titles and subtitles, made once.
void BM_ChoiceFilter_BareScan(benchmark::State& state) {
  std::vector<std::string> titles, subtitles;
  for (const auto& option : options10k()) {
    std::string title = option.title, subtitle = option.subtitle;
    std::transform(title.begin(), title.end(), title.begin(), [](unsigned char c) { return std::tolower(c); });
    std::transform(subtitle.begin(), subtitle.end(), subtitle.begin(), [](unsigned char c) { return std::tolower(c); });
    titles.push_back(std::move(title));
    subtitles.push_back(std::move(subtitle));
  }
  std::size_t at = 0;
  for (auto _ : state) {
    std::string needle = keystrokes()[at];
    std::transform(needle.begin(), needle.end(), needle.begin(), [](unsigned char c) { return std::tolower(c); });
    at = (at + 1) % keystrokes().size();
    std::vector<std::size_t> matches;
    for (std::size_t i = 0; i < titles.size(); ++i) {
      if (needle.empty() || titles[i].find(needle) != std::string::npos || subtitles[i].find(needle) != std::string::npos) {
        matches.push_back(i);
      }
    }
    benchmark::DoNotOptimize(matches);
  }
}

BENCHMARK(BM_ProductChoice_DeviceCatalogue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ProductChoice_BareSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ChoiceFilter_Keystroke)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ChoiceFilter_BareScan)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
