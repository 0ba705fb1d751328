// The past-expenses import over a file of 20,000 rows, beside a bare program doing the same work:
//   BM_ReadAndBuild_Import  the CSV read, its headers matched, the rows kept and every row checked and built
//                           with its import key (SHA-1 included): the import's work on its worker before
//                           the preview. Target: 2 s.
//   BM_ReadAndBuild_Bare    the same bytes split at line ends and commas, each row's key text written by
//                           hand and hashed with GLib's SHA-1, and the payload's texts copied.
//   BM_Rebuild_Import       every kept row built again, as a retry does before sending. Target: 1 s.
//   BM_Batch_Import         the client's part of one batch of 50: the rows as the request body's JSON and
//                           its text. Target: 5 ms.
// Compare the medians:
//
//   build-bench/bench/expense_import_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <glib.h>

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "screens/expenses/expense_import_format.hpp"

namespace {

constexpr int kRows = 20'000;

const std::string& fileBytes() {
  static const std::string bytes = [] {
    std::string text = "Expense date,Category,Description,Amount,Tax amount (optional),Paid with,Reference (optional),Notes\n";
    for (int at = 0; at < kRows; ++at) {
      text += fmt::format("{:02}/{:02}/2024,{},Caf\xC3\xA9 supplies {},\"1,{:03}.50\",{},cash,R-{},Bought for the counter\n",
                          at % 28 + 1, at % 12 + 1, at % 3 == 0 ? "Rent" : "Utilities", at, at % 1000, at % 5, at);
    }
    return text;
  }();
  return bytes;
}

void BM_ReadAndBuild_Import(benchmark::State& state) {
  for (auto _ : state) {
    const ExpenseSheet sheet = parseExpenseCsv(fileBytes());
    const ExpenseColumnMapping mapping = mapHistoricalExpenseHeaders(sheet.headers);
    const auto kept = keptExpenseRows(sheet.rows, mapping);
    auto built = buildHistoricalExpenseRows(kept, mapping, true);
    benchmark::DoNotOptimize(built.data());
  }
}
BENCHMARK(BM_ReadAndBuild_Import)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<std::string_view> split(std::string_view line, char at) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == at && !quoted) {
      parts.push_back(line.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(line.substr(start));
  return parts;
}

// Same as ours: the same file's rows split, the amount cleaned, each row's key hashed and its payload made.
void BM_ReadAndBuild_Bare(benchmark::State& state) {
  for (auto _ : state) {
    std::string_view rest = fileBytes();
    rest.remove_prefix(rest.find('\n') + 1);
    std::vector<std::vector<std::string>> payloads;
    payloads.reserve(kRows);
    GChecksum* sha = g_checksum_new(G_CHECKSUM_SHA1);
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      const auto cells = split(line, ',');
      std::string amount(cells[3]);
      std::erase(amount, '"');
      std::erase(amount, ',');
      const std::string key = fmt::format("[\"{}\",\"{}\",\"\",\"{}\",\"{}\",\"{}\",\"{}\"]#1", cells[0], cells[1], cells[2],
                                          amount, cells[4], cells[6]);
      g_checksum_reset(sha);
      g_checksum_update(sha, reinterpret_cast<const guchar*>(key.data()), static_cast<gssize>(key.size()));
      payloads.push_back({g_checksum_get_string(sha), std::string(cells[0]), std::string(cells[1]), std::string(cells[2]), amount,
                          std::string(cells[4]), std::string(cells[5]), std::string(cells[6]), std::string(cells[7])});
    }
    g_checksum_free(sha);
    benchmark::DoNotOptimize(payloads.data());
  }
}
BENCHMARK(BM_ReadAndBuild_Bare)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Rebuild_Import(benchmark::State& state) {
  const ExpenseSheet sheet = parseExpenseCsv(fileBytes());
  const ExpenseColumnMapping mapping = mapHistoricalExpenseHeaders(sheet.headers);
  const auto kept = keptExpenseRows(sheet.rows, mapping);
  for (auto _ : state) {
    auto built = buildHistoricalExpenseRows(kept, mapping, true);
    benchmark::DoNotOptimize(built.data());
  }
}
BENCHMARK(BM_Rebuild_Import)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Batch_Import(benchmark::State& state) {
  const ExpenseSheet sheet = parseExpenseCsv(fileBytes());
  const ExpenseColumnMapping mapping = mapHistoricalExpenseHeaders(sheet.headers);
  const auto built = buildHistoricalExpenseRows(keptExpenseRows(sheet.rows, mapping), mapping, true);
  for (auto _ : state) {
    nlohmann::json rows = nlohmann::json::array();
    for (int at = 0; at < 50; ++at) rows.push_back(expenseWireRow(*built[static_cast<std::size_t>(at)].payload));
    const nlohmann::json body{{"rows", std::move(rows)}, {"dry_run", false}, {"import_batch", "imp-1"}, {"import_file", "past.csv"}};
    std::string text = body.dump();
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_Batch_Import)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
