// The supplier import over a sheet of 1,000 rows, beside a bare program doing the same work:
//   BM_BuildPayload_Import   the rows' headers matched through their synonyms, every row checked and
//                            normalised into its create body (target 100 ms)
//   BM_BuildPayload_Bare     the same rows: each header looked up by its lower-case text, each cell trimmed
//                            and put under its key
//   BM_Create_Import         the 1,000 bodies created one request after another, as the import sends them,
//                            through the purchasing store to a loopback server that answers at once:
//                            `rows_per_s` (target at least 10) and `longest_run_ms`, the longest stretch of
//                            loop work between two waits (what a frame of the screen would wait behind)
//   BM_Create_Bare           the same bodies posted by a bare HTTP client to the same server
//
//   build-bench/bench/supplier_import_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "data/repositories/modules/purchases_repository.hpp"
#include "harness/loopback_services.hpp"
#include "harness/run_folder.hpp"
#include "screens/purchases/supplier_import_rules.hpp"
#include "support/loopback_server.hpp"

namespace {

using json = nlohmann::json;
using Rows = std::vector<std::vector<std::string>>;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 1'000;
constexpr const char* kPath = "/api/purchases/suppliers/";

Rows sheet() {
  Rows rows{{"Supplier Name", "Contact Person", "Phone", "E-mail", "Supplier Type", "Status", "Tax ID", "Payment Terms",
             "Credit Limit", "Address", "City", "Region", "Country", "Preferred"}};
  for (int n = 1; n <= kRows; ++n) {
    rows.push_back({fmt::format(" Supplier {} Ltd ", n), fmt::format("Contact {}", n), fmt::format("+265 999 {:06}", n),
                    fmt::format("Sales{}@Example.com", n), n % 2 ? "Wholesaler" : "local", "active", fmt::format("{}", 31000000 + n),
                    n % 3 ? "Net 30" : "cod", fmt::format("{}", n * 100), "12 Market Street", "Lilongwe", "", "", n % 5 ? "no" : "yes"});
  }
  return rows;
}

void BM_BuildPayload_Import(benchmark::State& state) {
  const Rows rows = sheet();
  for (auto _ : state) {
    const SupplierImportPayload out = buildSupplierImportPayload(rows, "MW");
    if (out.suppliers.size() != kRows || !out.errors.empty()) state.SkipWithError("rows were refused");
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_BuildPayload_Import)->Unit(benchmark::kMillisecond);

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Same as ours: the same headers mapped and cells trimmed into the same bodies (ours also checks names, phones and repeats).
void BM_BuildPayload_Bare(benchmark::State& state) {
  const Rows rows = sheet();
  const std::map<std::string, std::string> keyOf{
      {"supplier name", "name"}, {"contact person", "contact_person"}, {"phone", "phone"}, {"e-mail", "email"},
      {"supplier type", "supplier_type"}, {"status", "status"}, {"tax id", "tax_id"}, {"payment terms", "payment_terms"},
      {"credit limit", "credit_limit"}, {"address", "address_line1"}, {"city", "city"}, {"region", "region"},
      {"country", "country"}, {"preferred", "is_preferred"}};
  for (auto _ : state) {
    std::vector<std::string> keys;
    for (std::string header : rows.front()) {
      std::transform(header.begin(), header.end(), header.begin(), [](unsigned char c) { return std::tolower(c); });
      const auto found = keyOf.find(header);
      keys.push_back(found == keyOf.end() ? std::string() : found->second);
    }
    std::vector<json> bodies;
    bodies.reserve(rows.size());
    for (std::size_t r = 1; r < rows.size(); ++r) {
      json body = json::object();
      for (std::size_t c = 0; c < keys.size() && c < rows[r].size(); ++c) {
        if (!keys[c].empty()) body[keys[c]] = trimmed(rows[r][c]);
      }
      bodies.push_back(std::move(body));
    }
    benchmark::DoNotOptimize(bodies);
  }
}
BENCHMARK(BM_BuildPayload_Bare)->Unit(benchmark::kMillisecond);

// Answers each create at once with the body and an id.
testsupport::LoopbackServer& server() {
  static auto* instance = [] {
    auto* s = new testsupport::LoopbackServer();
    s->post(kPath, [](const httplib::Request& request, httplib::Response& response) {
      static std::atomic<int> next{1};
      json body = json::parse(request.body, nullptr, false);
      if (!body.is_object()) body = json::object();
      body["id"] = next++;
      response.status = 201;
      response.set_content(body.dump(), "application/json");
    });
    return s;
  }();
  return *instance;
}

std::vector<json> bodies() {
  std::vector<json> all;
  for (const auto& body : buildSupplierImportPayload(sheet(), "MW").suppliers) all.emplace_back(body);
  return all;
}

void BM_Create_Import(benchmark::State& state) {
  const std::vector<json> all = bodies();
  double longest = 0;
  std::vector<double> rates;
  for (auto _ : state) {
    // The iteration's time includes the fresh services; the rate counts the creates alone.
    bench::LoopbackServices services(bench::runFolder("supplier_import"), server().url());
    PurchasesRepository repository;
    const auto started = Clock::now();
    for (std::size_t i = 0; i < all.size(); ++i) {
      auto task = repository.createSupplier(all[i], fmt::format("purchase_supplier_bench_{}", i));
      while (!task.ready()) {
        const auto ran = Clock::now();
        services.loop.runUntilIdle();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - ran).count());
        if (!task.ready()) services.loop.waitForOtherThreads(std::chrono::seconds(30));
      }
      if (services.loop.await(task).supplier.id <= 0) state.SkipWithError("a create was not recorded");
    }
    rates.push_back(all.size() / std::chrono::duration<double>(Clock::now() - started).count());
  }
  std::sort(rates.begin(), rates.end());
  state.counters["rows_per_s"] = rates.empty() ? 0 : rates[rates.size() / 2];
  state.counters["longest_run_ms"] = longest;
}
BENCHMARK(BM_Create_Import)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Same as ours: the same bodies posted one after another on one kept connection, each 201 read.
void BM_Create_Bare(benchmark::State& state) {
  const std::vector<json> all = bodies();
  httplib::Client client("127.0.0.1", server().port());
  std::vector<double> rates;
  for (auto _ : state) {
    const auto started = Clock::now();
    for (const auto& body : all) {
      const auto answer = client.Post(kPath, body.dump(), "application/json");
      if (!answer || answer->status != 201) state.SkipWithError("a create was not recorded");
    }
    rates.push_back(all.size() / std::chrono::duration<double>(Clock::now() - started).count());
  }
  std::sort(rates.begin(), rates.end());
  state.counters["rows_per_s"] = rates.empty() ? 0 : rates[rates.size() / 2];
}
BENCHMARK(BM_Create_Bare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
