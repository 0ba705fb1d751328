// The ledger's whole-list reads against the loopback server: 10,000 bank statement lines and 2,000 accounts,
// each in pages of 100 that name the next page under "links" / "next", read by the accounting repository
// through the API client (tokens, business headers, saved-reads cache) into records, side by side with a
// bare walk of the same pages (one libcurl handle, JSON parse, the same fields read into plain structs).
// `loop_cpu_ms_per_page` is the UI thread's CPU time per page.
//
// Targets: statement lines within 5 s, accounts within 1 s. Run by hand:
//
//   build-bench/bench/accounting_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <time.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "async/manual_loop.hpp"
#include "core/config/api_endpoints.hpp"
#include "data/repositories/modules/accounting_repository.hpp"
#include "data/services/api_read_cache.hpp"
#include "data/services/api_service.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/storage_service.hpp"
#include "harness/bench_keyring.hpp"
#include "harness/loop_run.hpp"
#include "harness/run_folder.hpp"
#include "net/curl_transport.hpp"
#include "support/loopback_server.hpp"

namespace {

using json = nlohmann::json;

// The server cuts its lists by this size in advance and looks only at "page", so the page_size the
// bare side sends changes nothing. Item counts should be multiples of it: the per-page counter
// divides with whole numbers, 10'000 / 100 = 100 pages and 2'000 / 100 = 20.
constexpr int kPageSize = 100;
constexpr int kStatementLines = 10'000;
constexpr int kAccounts = 2'000;

json statementLine(int id) {
  return json{{"id", id},
              {"bank_account", 1},
              {"transaction_date", fmt::format("2025-{:02}-{:02}", 1 + id % 12, 1 + id % 28)},
              {"description", fmt::format("Card payment {} at the market", id)},
              {"reference", fmt::format("REF{:08}", id)},
              {"amount", fmt::format("{}.{:02}", id % 5000 - 2500, id % 100)},
              {"is_reconciled", id % 3 == 0},
              {"matched_journal_entry", id % 3 == 0 ? json(fmt::format("JE-{:06}", id)) : json(nullptr)}};
}

// Accounts come in tens: one whose id divides by 10 is a control account with no parent, and those
// after it name its code. Id 12 has code "1012", type "equity", normal balance "credit" and parent
// 1000 + 12 - 2 = "1010". The display label is null in every row.
json account(int id) {
  static const char* types[] = {"asset", "liability", "equity", "income", "expense"};
  return json{{"id", id},
              {"code", fmt::format("{}", 1000 + id)},
              {"name", fmt::format("Ledger account {}", id)},
              {"account_type", types[id % 5]},
              {"account_type_display", nullptr},
              {"normal_balance", id % 5 == 0 || id % 5 == 4 ? "debit" : "credit"},
              {"parent_code", id % 10 == 0 ? "" : fmt::format("{}", 1000 + id - id % 10)},
              {"is_control_account", id % 10 == 0},
              {"is_bank_account", id % 50 == 0},
              {"is_cash_account", id % 97 == 0},
              {"is_system", id < 20},
              {"is_active", true},
              {"balance", fmt::format("{}.50", id * 13)}};
}

// The pages of a list, each naming the next one.
std::vector<std::string> pagesOf(const std::string& path, int items, json (*item)(int)) {
  std::vector<std::string> pages;
  // Ids start at 1, so pages begin at 1, 101, 201 and so on; the inner loop's second test cuts a
  // last page that is not full.
  for (int first = 1; first <= items; first += kPageSize) {
    json rows = json::array();
    for (int id = first; id < first + kPageSize && id <= items; ++id) rows.push_back(item(id));
    // Taken before the page is added, so numbering starts at 1, as the handler expects.
    const int page = static_cast<int>(pages.size()) + 1;
    // With 2'000 items the page beginning at 1901 is the last, as 1901 + 100 > 2'000; its null
    // link is what ends a walk.
    const bool last = first + kPageSize > items;
    const json next = last ? json(nullptr) : json(fmt::format("{}?page={}", path, page + 1));
    pages.push_back(
        json{{"count", items}, {"links", {{"next", next}, {"previous", nullptr}}}, {"results", std::move(rows)}}.dump());
  }
  return pages;
}

testsupport::LoopbackServer& server() {
  // Built at the first call and kept until the process ends, so the address and the handlers'
  // pages stay valid for every benchmark.
  static auto* instance = [] {
    auto* s = new testsupport::LoopbackServer();
    for (const auto& [path, pages] :
         {std::pair{std::string("/api/accounting/bank-statement-lines/"),
                    pagesOf("/api/accounting/bank-statement-lines/", kStatementLines, statementLine)},
          std::pair{std::string("/api/accounting/accounts/"), pagesOf("/api/accounting/accounts/", kAccounts, account)}}) {
      // The handler outlives this loop and its temporary list, so it points at a heap copy that is
      // never freed.
      auto* held = new std::vector<std::string>(pages);
      s->get(path, [held](const httplib::Request& request, httplib::Response& response) {
        // A request without a page number gets page 1; text that is not a number makes stoi throw.
        const int page = request.has_param("page") ? std::stoi(request.get_param_value("page")) : 1;
        const bool known = page >= 1 && page <= static_cast<int>(held->size());
        // A page out of range gets an empty list with a null link, so a reader that goes too far
        // still stops.
        response.set_content(known ? (*held)[page - 1] : std::string(R"({"results":[],"links":{"next":null}})"),
                             "application/json");
      });
    }
    return s;
  }();
  return *instance;
}

// The services on a fresh folder, the API client on the loopback server.
struct Services {
  // Declared before the transport that is built on it, so it is destroyed after it.
  async::ManualLoop loop;
  std::shared_ptr<net::CurlTransport> http;
  Services() {
    const auto folder = bench::runFolder("accounting");
    bench::emptyFolder(folder);
    bench::installKeyring({{"tenant_schema", "bench"}, {"auth_token", "token"}});
    StorageService::reset(folder);
    loop.await(StorageService::init());
    http = std::make_shared<net::CurlTransport>(net::CurlTransportOptions{}, loop);
    ApiService::reset(http);
    ApiReadCache::reset(folder / "saved_reads");
    ApiEndpoints::setBaseUrl(server().url());
    ConnectivityService::reset(http, std::make_unique<bench::AlwaysOnline>());
    ConnectivityService::instance().markReachable();
    OfflineStoreService::reset();
    LocalDbService::reset(folder);
  }
  ~Services() {
    // The destructor's body runs while the loop member still exists, so pending saves are waited
    // for here, before the loop they need is gone.
    loop.await(ApiReadCache::instance().whenSaved());
    loop.await(StorageService::whenSaved());
    loop.runUntilIdle();
  }
};

template <typename Read>
void repositoryRun(benchmark::State& state, int items, Read read) {
  // Starts the server before the first iteration, so building its pages is not timed.
  server();
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // New in each iteration, so no list is answered from reads saved by the one before.
    Services services;
    AccountingRepository repository;
    state.ResumeTiming();
    // Only the read itself lies between the two CPU readings; setup and the draining below stay
    // out of the counter.
    const double before = bench::threadCpuMs();
    const auto records = bench::finish(services.loop, read(repository));
    cpu += bench::threadCpuMs() - before;
    if (static_cast<int>(records.size()) != items) state.SkipWithError("incomplete list");
    state.PauseTiming();
    // Leftover work runs while the timer is stopped. The services are destroyed at the end of the
    // body, after timing resumes, so what stayed queued would be timed there.
    services.loop.runUntilIdle();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * items);
  state.counters["loop_cpu_ms_per_page"] = cpu / static_cast<double>(state.iterations() * (items / kPageSize));
}

void BM_StatementLines_Repository(benchmark::State& state) {
  repositoryRun(state, kStatementLines, [](AccountingRepository& r) { return r.getStatementLines(1); });
}

void BM_Accounts_Repository(benchmark::State& state) {
  repositoryRun(state, kAccounts, [](AccountingRepository& r) { return r.getAccounts(); });
}

// libcurl may deliver one body in several pieces, so each is appended. Returning anything but the
// full byte count would make it abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// Filled by position in bareLine, so the order of the members must match the order there.
struct BareLine {
  std::int64_t id;
  std::string date, description, reference, matched;
  double amount;
  bool reconciled;
};
struct BareAccount {
  std::int64_t id;
  std::string code, name, type, normal, parent;
  bool control, bank, cash, system, active;
  double balance;
};

// Null becomes empty text, as for the matched entry of a line that is not reconciled.
std::string textOf(const json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }
// Takes "-2497.03" as well as a plain number; null throws.
double numberOf(const json& value) { return value.is_string() ? std::stod(value.get<std::string>()) : value.get<double>(); }

BareLine bareLine(const json& row) {
  return BareLine{row["id"].get<std::int64_t>(), textOf(row["transaction_date"]), textOf(row["description"]),
                  textOf(row["reference"]), textOf(row["matched_journal_entry"]), numberOf(row["amount"]),
                  row["is_reconciled"].get<bool>()};
}
BareAccount bareAccount(const json& row) {
  return BareAccount{row["id"].get<std::int64_t>(), textOf(row["code"]), textOf(row["name"]), textOf(row["account_type"]),
                     textOf(row["normal_balance"]), textOf(row["parent_code"]), row["is_control_account"].get<bool>(),
                     row["is_bank_account"].get<bool>(), row["is_cash_account"].get<bool>(), row["is_system"].get<bool>(),
                     row["is_active"].get<bool>(), numberOf(row["balance"])};
}

// The same pages in sequence over one libcurl handle, each parsed and its rows read into plain structs.
template <typename Row, typename ReadRow>
void bareRun(benchmark::State& state, const std::string& path, const std::string& extraQuery, int items, ReadRow readRow) {
  // As in repositoryRun, the pages are built before timing starts.
  server();
  for (auto _ : state) {
    // Made inside the timed body: the pages of one walk share the handle's connection, and the
    // next iteration opens its own.
    CURL* easy = curl_easy_init();
    std::string body;
    std::vector<Row> rows;
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    for (int page = 1;; ++page) {
      // The handle keeps writing to this same string, so without clearing it page 2 would be
      // appended to page 1 and the parse would fail.
      body.clear();
      // extraQuery must bring its own closing "&", giving "?bank_account=1&page=1&page_size=100".
      const std::string url = server().url(fmt::format("{}?{}page={}&page_size={}", path, extraQuery, page, kPageSize));
      curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
      if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("request failed");
      const json parsed = json::parse(body);
      for (const auto& row : parsed["results"]) rows.push_back(readRow(row));
      // The link is only tested for null; the address comes from the counter. Reading a constant
      // json by key needs the key to exist, so every answer must hold "results" and "links" with
      // "next".
      if (parsed["links"]["next"].is_null()) break;
    }
    curl_easy_cleanup(easy);
    if (static_cast<int>(rows.size()) != items) state.SkipWithError("incomplete list");
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations() * items);
}

// Same as ours: the same 100 pages of lines walked by their next links on one kept connection, parsed, fields read.
void BM_StatementLines_Bare(benchmark::State& state) {
  bareRun<BareLine>(state, "/api/accounting/bank-statement-lines/", "bank_account=1&", kStatementLines, bareLine);
}

// Same as ours: the same 20 pages of accounts walked by their next links on one kept connection, parsed, fields read.
void BM_Accounts_Bare(benchmark::State& state) {
  bareRun<BareAccount>(state, "/api/accounting/accounts/", "", kAccounts, bareAccount);
}

}  // namespace

// One iteration is a whole walk of the list. Real time is used because this thread also waits for
// the server, which its CPU time would leave out.
BENCHMARK(BM_StatementLines_Repository)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_StatementLines_Bare)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Accounts_Repository)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Accounts_Bare)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_MAIN();
