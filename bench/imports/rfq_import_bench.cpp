// Reading a sheet of wanted items for a request for quotation, each beside a bare baseline measured in the
// same run:
//
//  - 1,000 item rows read and matched against 10,000 catalogue products (the reading the item import runs
//    on its worker; target: 2 s), beside a bare substring search of the same 1,000 texts in the same
//    10,000 names (each lowered once);
//  - the longest stretch the UI thread is busy while the import page reads a 1,000-row CSV file against
//    that catalogue and shows its preview (target: 100 ms), on the headless tester.
//
//   build-bench/bench/rfq_import_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "core/utils/text.hpp"
#include "harness/run_folder.hpp"
#include "screens/purchases/rfq_item_import_screen.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"

namespace {

constexpr int kProducts = 10'000;
constexpr int kRows = 1'000;

std::vector<Product> products() {
  static const char* const kForms[] = {"Tablets", "Capsules", "Syrup", "Injection", "Cream", "Drops"};
  static const char* const kNames[] = {"Paracetamol", "Amoxicillin", "Ibuprofen", "Metformin", "Omeprazole",
                                       "Cetirizine", "Azithromycin", "Ciprofloxacin", "Diclofenac", "Losartan"};
  std::vector<Product> list;
  list.reserve(kProducts);
  for (int i = 0; i < kProducts; ++i) {
    Product p;
    p.id = i + 1;
    p.name = fmt::format("{} {}mg {} pack {}", kNames[i % 10], 50 * (1 + i % 20), kForms[i % 6], i);
    p.sku = fmt::format("SKU{:05}", i);
    p.costPrice = 1 + i % 30;
    list.push_back(std::move(p));
  }
  return list;
}

SheetTexts rows() {
  SheetTexts sheet{{"Product", "Quantity", "Target Cost", "Notes"}};
  for (int i = 0; i < kRows; ++i) {
    std::string text = i % 3 == 0 ? fmt::format("Paracetamol {}mg Tablets pack {}", 50 * (1 + i % 20), i * 6)
                                  : fmt::format("Amoxicilin {} mg caps {}", 50 * (1 + i % 20), i);
    sheet.push_back({std::move(text), std::to_string(1 + i % 40), i % 2 ? "" : "2.5", ""});
  }
  return sheet;
}

void BM_RfqReadRows(benchmark::State& state) {
  const auto catalogue = products();
  const auto sheet = rows();
  for (auto _ : state) {
    const RfqImportReading reading = readRfqImportRows(sheet, catalogue, NumberConvention{});
    benchmark::DoNotOptimize(reading.rows.size());
  }
  state.counters["rows"] = kRows;
}

// Same as ours: the same names lowered once, each sheet row's lowered product searched in all (near matches are ours alone).
void BM_BareSubstringSearch(benchmark::State& state) {
  const auto catalogue = products();
  const auto sheet = rows();
  for (auto _ : state) {
    std::vector<std::string> names;
    names.reserve(catalogue.size());
    for (const auto& product : catalogue) names.push_back(lowerText(product.name));
    std::size_t found = 0;
    for (std::size_t r = 1; r < sheet.size(); ++r) {
      const std::string needle = lowerText(sheet[r][0]);
      for (const auto& name : names) found += name.find(needle) != std::string::npos;
    }
    benchmark::DoNotOptimize(found);
  }
  state.counters["rows"] = kRows;
}

void BM_RfqImportLongestUiStretch(benchmark::State& state) {
  const auto folder = bench::runFolder("rfq_import");
  const std::string path = (folder / "items.csv").string();
  {
    std::ofstream out(path, std::ios::binary);
    for (const auto& row : rows()) out << fmt::format("\"{}\"\n", fmt::join(row, "\",\""));
  }
  auto catalogue = std::make_shared<const std::vector<Product>>(products());
  double longest = 0;
  for (auto _ : state) {
    ui::testing::Tester tester({1280, 720});
    RfqItemImportProps props{.loadCatalog = [catalogue]() -> async::Task<std::vector<Product>> { co_return *catalogue; }};
    tester.pumpView(ui::providerScope(ui::SnackBarHost{.child = ui::view<RfqItemImportScreen>(props)}));
    auto& screen = tester.view<RfqItemImportScreen>();
    async::spawn(screen.readFile(path), "reading the items");
    double worst = 0;
    auto timed = [&worst](const std::function<void()>& step) {
      const auto start = std::chrono::steady_clock::now();
      step();
      worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    };
    for (int i = 0; i < 200000 && screen.step() != RfqItemImportScreen::Step::preview; ++i) {
      timed([&] { tester.pump(); });
      timed([&] { tester.loop().runUntil([] { return false; }, std::chrono::milliseconds(2)); });
    }
    timed([&] { tester.pump(); });
    if (screen.rows().size() + screen.problems().size() == 0) state.SkipWithError("the file was not read");
    longest = std::max(longest, worst);
  }
  state.counters["longest_ui_ms"] = longest;
  std::filesystem::remove_all(folder);
}

}  // namespace

BENCHMARK(BM_RfqReadRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSubstringSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RfqImportLongestUiStretch)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
