// One keystroke in the recipe editor of a 100-line recipe: every line's stock quantity and cost (unit
// conversion and loss), its unit drop-down entries and the cost summary, over the business's 40 units.
// Beside it, in the same repetitions, a bare pass over the same typed texts (strtod of each amount and loss,
// the factor looked up in a plain array, the sum). Reports `costing_ms`, `bare_ms` and `ratio`, medians.
// Run by hand:
//
//   build-bench/bench/recipe_costing_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/utils/price_formatter.hpp"
#include "harness/median.hpp"
#include "screens/verticals/restaurant/menu/menu_rules.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double recipeCostingMsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<UnitOfMeasurement> recipeCostingUnits() {
  std::vector<UnitOfMeasurement> units;
  const UnitCategory categories[] = {UnitCategory::weight, UnitCategory::volume, UnitCategory::quantity, UnitCategory::length};
  for (int i = 1; i <= 40; ++i) {
    UnitOfMeasurement unit;
    unit.id = i;
    unit.code = "u" + std::to_string(i);
    unit.symbol = unit.code;
    unit.category = categories[i % 4];
    unit.conversionFactor = i % 5 == 0 ? 1000 : 1;
    units.push_back(unit);
  }
  return units;
}

std::vector<RecipeLineDraft> recipeCostingLines() {
  std::vector<RecipeLineDraft> lines;
  for (int i = 0; i < 100; ++i) {
    const std::int64_t stock = 5 + 4 * (i % 9);  // a weight unit of factor 1000
    lines.push_back({.productId = 100 + i, .productName = "Ingredient " + std::to_string(i), .stockUnitId = stock,
                     .stockUnitLabel = "kg", .unitCost = 1200.5, .unitId = stock - 4, .unitLabel = "g",
                     .quantity = std::to_string(250 + i) + ".5", .waste = std::to_string(i % 30)});
  }
  return lines;
}

void BM_RecipeEditor_OneKeystrokeOver100Lines(benchmark::State& run) {
  PriceFormatter::configure();
  const std::vector<UnitOfMeasurement> units = recipeCostingUnits();
  const std::vector<RecipeLineDraft> lines = recipeCostingLines();
  std::vector<double> costing, bare;
  for (auto _ : run) {
    auto start = Clock::now();
    double shown = 0;
    std::size_t entries = 0;
    for (const RecipeLineDraft& line : lines) {
      shown += recipeLineStockQuantity(line, units).value_or(0) + recipeLineCost(line, units).value_or(0);
      entries += recipeUnitEntries(line, units).size();
    }
    const RecipeCostFigures figures = recipeCostFigures(lines, units, "10", 25000);
    costing.push_back(recipeCostingMsSince(start));
    benchmark::DoNotOptimize(shown);
    benchmark::DoNotOptimize(entries);
    benchmark::DoNotOptimize(figures.total);

    start = Clock::now();
    double factors[41] = {};
    for (const UnitOfMeasurement& unit : units) factors[*unit.id] = unit.conversionFactor;
    double total = 0;
    for (const RecipeLineDraft& line : lines) {
      const double amount = std::strtod(line.quantity.c_str(), nullptr);
      const double loss = std::strtod(line.waste.c_str(), nullptr);
      const double stock = amount * factors[*line.unitId] / factors[*line.stockUnitId] * 100 / (100 - loss);
      total += 3 * stock * line.unitCost;
    }
    bare.push_back(recipeCostingMsSince(start));
    benchmark::DoNotOptimize(total);
  }
  run.counters["costing_ms"] = bench::median(costing);
  run.counters["bare_ms"] = bench::median(bare);
  run.counters["ratio"] = bench::median(costing) / bench::median(bare);
}
BENCHMARK(BM_RecipeEditor_OneKeystrokeOver100Lines)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
