// The past-sales import over a file of 10,000 rows, beside a bare program doing the same work:
//   BM_BuildAndKey_Import  the CSV read, its headers matched, the rows kept and every row checked and built
//                          with its import key (SHA-1 included): what the import does before it sends a
//                          batch, and what a retry does again. Target: 1 s.
//   BM_BuildAndKey_Bare    the same bytes split at line ends and commas, each row's key text written by hand
//                          and hashed with GLib's SHA-1, and the sale row's texts copied.
//   BM_Batches_Import      the 10,000 built rows sent as the import sends them: 200 batches of 50, one after
//                          another, through the repository to a loopback server that answers each row at
//                          once; the total time of the 200 (reported, no target).
//   BM_Batches_Bare        the same 200 bodies posted by a bare HTTP client to the same server.
// Compare the medians:
//
//   build-bench/bench/historical_sales_import_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <glib.h>

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "data/repositories/sales_operations_repository.hpp"
#include "screens/sales_operations/historical_sales_format.hpp"
#include "support/loopback_server.hpp"
#include "support/till_screen_services.hpp"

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

// Same as ours: the same file's rows split, amounts and rates cleaned, each row's key text hashed and kept with its cells.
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

constexpr std::size_t kBatch = 50;
constexpr const char* kImportPath = "/api/orders/invoices/import-historical/";

// The rows of the file as batch bodies.
std::vector<nlohmann::json> batchBodies() {
  const SalesSheet sheet = parseHistoricalSalesCsv(fileBytes());
  const SalesColumnMapping mapping = mapHistoricalSalesHeaders(sheet.headers);
  auto built = buildHistoricalSalesRows(keptSalesRows(sheet.rows, mapping), mapping, true);
  std::vector<nlohmann::json> bodies;
  for (std::size_t start = 0; start < built.size(); start += kBatch) {
    nlohmann::json rows = nlohmann::json::array();
    for (std::size_t at = start; at < std::min(built.size(), start + kBatch); ++at) rows.push_back(nlohmann::json(*built[at].sale));
    bodies.push_back(std::move(rows));
  }
  return bodies;
}

void answerEveryRow(testsupport::LoopbackServer& server) {
  server.post(kImportPath, [](const httplib::Request& req, httplib::Response& res) {
    const nlohmann::json body = nlohmann::json::parse(req.body);
    nlohmann::json results = nlohmann::json::array();
    for (const auto& row : body["rows"]) results.push_back({{"row", row["row"]}, {"status", "imported"}});
    res.status = 200;
    res.set_content(nlohmann::json{{"results", results}}.dump(), "application/json");
  });
}

void BM_Batches_Import(benchmark::State& state) {
  ui::testing::Tester t({1280, 720});
  TempFolder folder;
  FakeKeyring keyring;
  bool network = true;
  testsupport::LoopbackServer server;
  answerEveryRow(server);
  auto transport = testsupport::startTillScreenServices(t.loop(), keyring, folder, &network, server.url(), {});
  const std::vector<nlohmann::json> bodies = batchBodies();
  {
    SalesOperationsRepository repository;
    for (auto _ : state) {
      std::size_t answered = 0;
      for (const auto& rows : bodies) {
        const nlohmann::json answer = t.loop().await(repository.importHistoricalSales(rows, false, false, "imp-1", "past.csv"));
        answered += answer["results"].size();
      }
      if (answered != kRows) state.SkipWithError("rows went unanswered");
    }
  }
  std::unique_ptr<ui::AppRouter> noRouter;
  testsupport::endTillScreenServices(t, noRouter, folder, &network, transport);
}
BENCHMARK(BM_Batches_Import)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Same as ours: the same 200 batch bodies posted one after another on one kept connection, each answer parsed.
void BM_Batches_Bare(benchmark::State& state) {
  testsupport::LoopbackServer server;
  answerEveryRow(server);
  const std::vector<nlohmann::json> bodies = batchBodies();
  httplib::Client client("127.0.0.1", server.port());
  for (auto _ : state) {
    std::size_t answered = 0;
    for (const auto& rows : bodies) {
      const nlohmann::json body{{"rows", rows}, {"dry_run", false}, {"allow_unlisted_products", false},
                                {"import_batch", "imp-1"}, {"import_file", "past.csv"}};
      const auto answer = client.Post(kImportPath, body.dump(), "application/json");
      if (answer && answer->status == 200) answered += nlohmann::json::parse(answer->body)["results"].size();
    }
    if (answered != kRows) state.SkipWithError("rows went unanswered");
  }
}
BENCHMARK(BM_Batches_Bare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
