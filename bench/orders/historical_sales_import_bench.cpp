// The past-sales import over a file of 10,000 rows, beside a bare program doing the same work:
//   BM_BuildAndKey_Import  the CSV read, its headers matched, the rows kept and every row checked and built
//                          with its import key (SHA-1 included): what the import does before it sends a
//                          batch, and what a retry does again. Target: 1 s.
//   BM_BuildAndKey_Bare    the same bytes split at line ends and commas, each row's key text written by hand
//                          and hashed with GLib's SHA-1, and the sale row's texts copied.
// Compare the medians:
//
//   build-bench/bench/historical_sales_import_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <glib.h>

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "screens/sales_operations/historical_sales_format.hpp"

namespace {

constexpr int kRows = 10'000;

const std::string& fileBytes() {
  static const std::string bytes = [] {
    std::string text = "Sale date,Product,Quantity,Unit price,Customer name,Customer phone,Tax rate %,Notes\n";
    for (int at = 0; at < kRows; ++at) {
      text += fmt::format("2024-{:02}-{:02},\"Caf\xC3\xA9 latte, large {}\",{},\"1,{:03}.50\",Customer {},0991{:06},16%,Paid cash\n",
                          at % 12 + 1, at % 28 + 1, at % 40, at % 5 + 1, at % 1000, at, at);
    }
    return text;
  }();
  return bytes;
}

void BM_BuildAndKey_Import(benchmark::State& state) {
  for (auto _ : state) {
    const SalesSheet sheet = parseHistoricalSalesCsv(fileBytes());
    const SalesColumnMapping mapping = mapHistoricalSalesHeaders(sheet.headers);
    const auto kept = keptSalesRows(sheet.rows, mapping);
    auto built = buildHistoricalSalesRows(kept, mapping, true);
    if (built.size() != kRows || !built.back().sale) state.SkipWithError("rows were refused");
    benchmark::DoNotOptimize(built.data());
  }
}
BENCHMARK(BM_BuildAndKey_Import)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<std::string> split(std::string_view line) {
  std::vector<std::string> parts(1);
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

void BM_BuildAndKey_Bare(benchmark::State& state) {
  for (auto _ : state) {
    std::string_view rest = fileBytes();
    rest.remove_prefix(rest.find('\n') + 1);
    std::vector<std::vector<std::string>> sales;
    sales.reserve(kRows);
    GChecksum* sha = g_checksum_new(G_CHECKSUM_SHA1);
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      auto cells = split(line);
      std::erase(cells[3], ',');
      std::erase(cells[6], '%');
      const std::string key = fmt::format("[\"{}\",\"\",\"\",\"{}\",\"{}.0\",\"{}\",\"{}\",\"{}\",\"{}\"]#1", cells[0], cells[1],
                                          cells[2], cells[3], cells[6], cells[4], cells[5]);
      g_checksum_reset(sha);
      g_checksum_update(sha, reinterpret_cast<const guchar*>(key.data()), static_cast<gssize>(key.size()));
      cells.insert(cells.begin(), g_checksum_get_string(sha));
      sales.push_back(std::move(cells));
    }
    g_checksum_free(sha);
    benchmark::DoNotOptimize(sales.data());
  }
}
BENCHMARK(BM_BuildAndKey_Bare)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
