// Reading, matching and building the products of a 10,000-row import file, each beside the bare reader of
// the same bytes measured in the same run:
//
//  - CSV (target: 1 s): the rows parsed, the headers matched and every row turned into its product object,
//    beside `docs::readCsv` alone;
//  - XLSX (target: 3 s): the same from a workbook, beside `docs::readXlsx` alone.
//
//   build-bench/bench/product_import_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "docs/csv.hpp"
#include "docs/xlsx_reader.hpp"
#include "docs/xlsx_writer.hpp"
#include "screens/products/product_import_rules.hpp"

namespace {

constexpr int kRows = 10'000;

std::vector<std::vector<std::string>> sheetRows() {
  std::vector<std::vector<std::string>> rows{{"name", "barcode", "description", "category", "unit", "selling_price", "cost_price",
                                              "stock_quantity", "low_stock_threshold", "reorder_point", "is_active", "is_taxable",
                                              "track_inventory", "allow_backorder", "tags"}};
  for (int i = 0; i < kRows; ++i) {
    rows.push_back({fmt::format("Product {} \"{}\"", i, i % 40), fmt::format("{:013}", 6001000000000LL + i),
                    fmt::format("Item {}, packed in boxes of {}", i, 1 + i % 24), fmt::format("Category {}", i % 30),
                    i % 3 ? "Each" : "kg", fmt::format("{}.{:02}", 10 + i % 900, i % 100), fmt::format("{}.50", 5 + i % 600),
                    std::to_string(i % 250), "5", "3", i % 7 ? "yes" : "no", "16%", "true", "false", "grocery, bulk"});
  }
  return rows;
}

std::string csvBytes() {
  const auto rows = sheetRows();
  return docs::writeCsv(rows);
}

std::string workbookBytes() {
  docs::XlsxWriter book;
  auto& sheet = book.addSheet("Products");
  for (const auto& row : sheetRows()) {
    std::vector<docs::XlsxCell> cells;
    for (const auto& text : row) cells.emplace_back(text);
    sheet.appendRow(cells);
  }
  return book.finish();
}

std::size_t buildProducts(const ProductImportSheet& sheet) {
  const ProductImportMapping mapping = autoMapProductHeaders(sheet.headers);
  std::size_t built = 0;
  for (std::size_t i = 0; i < sheet.rows.size(); ++i) {
    const ProductImportRowReading reading = readProductImportRow(sheet.rows[i], mapping, static_cast<int>(i) + 2, false);
    built += reading.problems.empty() ? 1 : 0;
    (void)importLookupKey(productImportCell(sheet.rows[i], mapping, "category"));
    (void)importLookupKey(productImportCell(sheet.rows[i], mapping, "unit"));
  }
  return built;
}

void BM_ProductImportCsv(benchmark::State& state) {
  const std::string bytes = csvBytes();
  for (auto _ : state) benchmark::DoNotOptimize(buildProducts(readProductImportFile("products.csv", bytes)));
  state.counters["rows"] = kRows;
}

// Same as ours: the same CSV bytes through the same reader (ours adds the header match, checks and records).
void BM_BareCsvRead(benchmark::State& state) {
  const std::string bytes = csvBytes();
  for (auto _ : state) benchmark::DoNotOptimize(docs::readCsv(bytes).size());
}

void BM_ProductImportXlsx(benchmark::State& state) {
  const std::string bytes = workbookBytes();
  for (auto _ : state) benchmark::DoNotOptimize(buildProducts(readProductImportFile("products.xlsx", bytes)));
  state.counters["rows"] = kRows;
}

// Same as ours: the same workbook bytes through the same reader (ours adds the header match, checks and records).
void BM_BareXlsxRead(benchmark::State& state) {
  const std::string bytes = workbookBytes();
  for (auto _ : state) benchmark::DoNotOptimize(docs::readXlsx(bytes).sheets.size());
}

}  // namespace

BENCHMARK(BM_ProductImportCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCsvRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductImportXlsx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareXlsxRead)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
