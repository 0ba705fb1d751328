// The low-stock page's work on 5,000 report rows (target: 50 ms): every row read through the tolerant
// readers, classed, counted, filtered and sorted by urgency, beside a bare pass that reads the same rows'
// quantities and sorts them.
//
//   build-bench/bench/low_stock_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "core/utils/json.hpp"
#include "screens/products/low_stock_rules.hpp"

namespace {

constexpr int kRows = 5'000;

std::vector<nlohmann::json> reportRows() {
  std::vector<nlohmann::json> rows;
  rows.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    rows.push_back({{"id", 10'000 + i}, {"product", {{"id", 1 + i % 3'000}, {"name", fmt::format("Product {}", i % 3'000)}}},
                    {"product_sku", fmt::format("SKU-{}", i)}, {"warehouse_name", fmt::format("Warehouse {}", i % 12)},
                    {"location_code", fmt::format("A-{}", i % 40)}, {"quantity_on_hand", i % 9 == 0 ? "0" : std::to_string(i % 17)},
                    {"quantity_available", i % 17}, {"reorder_point", 10 + i % 5}, {"is_low_stock", i % 2 == 0}, {"unit_symbol", "pc"}});
  }
  return rows;
}

void BM_LowStockClassifyAndSort(benchmark::State& state) {
  const auto rows = reportRows();
  for (auto _ : state) {
    const LowStockReading reading = readLowStockRows(rows);
    benchmark::DoNotOptimize(listLowStock(reading, "", LowStockFilter::all).size());
  }
  state.counters["rows"] = kRows;
}

// Same as ours: the same report rows read for their available quantity and sorted (ours also classifies).
void BM_BareReadAndSort(benchmark::State& state) {
  const auto rows = reportRows();
  for (auto _ : state) {
    std::vector<double> available;
    available.reserve(rows.size());
    for (const auto& row : rows) available.push_back(row.value("quantity_available", 0.0));
    std::sort(available.begin(), available.end());
    benchmark::DoNotOptimize(available.data());
  }
}

}  // namespace

BENCHMARK(BM_LowStockClassifyAndSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareReadAndSort)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
