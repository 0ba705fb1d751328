// What an open project page reloads after a write: `refreshProject` with the eleven providers of the page
// watched (the project, its bill of quantities, budget, costs, materials, wage sheets, variations and
// certificates, the open projects, the billing list and the dashboard) against the loopback server. Reported:
// the wall time until every one holds its new value (`median_ms`), the loop thread's CPU time meanwhile
// (`ui_ms`), the same eleven reads one after another over bare libcurl (`bare_ms`, `ratio`), and the GETs of
// one refresh (`gets`, at most 11) with the most any read was sent in it (`most_per_read`, 1: none twice).
//
//   build-bench/bench/construction_refresh_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/services/api_read_cache.hpp"
#include "harness/bare_curl.hpp"
#include "harness/loop_timing.hpp"
#include "harness/loopback_services.hpp"
#include "harness/run_folder.hpp"
#include "providers/modules/construction_providers.hpp"
#include "support/loopback_server.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// The id is also written out as 7 in the paths of `bodies()` and in the bare reads, so the three
// have to change together.
constexpr std::int64_t kProject = 7;

// Wraps the rows in the envelope of a paged list. `next` is null, so a list ends with its first
// page and needs one GET; `row` is called with 1 to `count`, and a count of 0 gives an empty
// `results`.
json rowsOf(int count, const std::function<json(int)>& row) {
  json rows = json::array();
  for (int i = 1; i <= count; ++i) rows.push_back(row(i));
  return {{"count", count}, {"next", nullptr}, {"previous", nullptr}, {"results", std::move(rows)}};
}

json projectJson(int id) {
  // The figures are fixed texts that agree by hand: 25000.00 budgeted less 18000.00 spent is the
  // 7000.00 variance.
  json categories = json::array();
  for (const char* category : {"materials", "labour", "plant", "subcontract", "overheads"}) {
    categories.push_back({{"category", category}, {"label", category}, {"budget", "25000.00"}, {"actual", "18000.00"}, {"variance", "7000.00"}});
  }
  return {{"id", id}, {"number", "PRJ-00" + std::to_string(id)}, {"name", "Clinic block " + std::to_string(id)}, {"status", "active"},
          {"client_name", "Ministry of Health"}, {"site_location", "Area 25"}, {"start_date", "2026-01-05"}, {"due_date", "2027-03-31"},
          {"retention_percent", "5.00"}, {"vat_percent", "16.50"}, {"defects_period_days", 180},
          {"summary", {{"original_sum", "480000.00"}, {"contract_sum", "512000.00"}, {"certified_to_date", "205000.00"},
                       {"progress_percent", 40.0}, {"cost_percent", 37.5}, {"categories", categories},
                       {"sections", json::array({{{"section", "Substructure"}, {"value", "120000.00"}}, {{"section", "Roof"}, {"value", "90000.00"}}})},
                       {"time", {{"elapsed_percent", 55.0}, {"days_left", 120}}}}}};
}

// Built once, on the first call, which comes from the server's handler while the page first loads
// and so before any round is timed. Afterwards the map is only read, so handlers can search it
// without a lock. Keys are whole paths with their closing slash and no query.
const std::map<std::string, std::string>& bodies() {
  static const std::map<std::string, std::string> made = [] {
    const std::string p = "/api/verticals/construction/projects/7/";
    std::map<std::string, std::string> b;
    b[p] = projectJson(7).dump();
    // Rows 1 to 29 fall under Substructure and 30 to 60 under Roof; 12.500 at 850.00 gives the
    // 10625.00 amount.
    b[p + "boq/"] = rowsOf(60, [](int i) {
      return json{{"id", i}, {"section", i < 30 ? "Substructure" : "Roof"}, {"code", "B" + std::to_string(i)},
                  {"description", "Concrete works item " + std::to_string(i)}, {"unit", "m3"}, {"quantity", "12.500"},
                  {"rate", "850.00"}, {"amount", "10625.00"}};
    }).dump();
    // The lists are not tallied with the project's summary: twelve rows of 4000.00 make 48,000.00
    // of materials, where `projectJson` states a budget of 25000.00.
    b[p + "budget/"] = rowsOf(12, [](int i) {
      return json{{"id", i}, {"category", "materials"}, {"section", "Roof"}, {"description", "Budget " + std::to_string(i)}, {"amount", "4000.00"}};
    }).dump();
    b[p + "costs/"] = rowsOf(40, [](int i) {
      return json{{"id", i}, {"category", "materials"}, {"source", "paid"}, {"source_display", "Paid"}, {"cost_date", "2026-11-02"},
                  {"description", "Cement"}, {"supplier_name", "Builders Mart"}, {"quantity", "20"}, {"unit", "bags"}, {"rate", "18.50"}, {"amount", "370.00"}};
    }).dump();
    b[p + "materials/"] = rowsOf(15, [](int i) {
      return json{{"product", i}, {"product_name", "Material " + std::to_string(i)}, {"unit", "pcs"}, {"quantity", "40"}, {"cost", "120.00"}};
    }).dump();
    // One line is sent per sheet (5 days at 3500 is 17500), so `total` and `workers` stand on
    // their own and are not sums over `lines`.
    b[p + "wage-sheets/"] = rowsOf(10, [](int i) {
      return json{{"id", i}, {"project", 7}, {"number", "WS-" + std::to_string(i)}, {"period_start", "2026-11-02"}, {"period_end", "2026-11-07"},
                  {"status", "paid"}, {"total", "42000.00"}, {"workers", 12},
                  {"lines", json::array({{{"worker_name", "Amos"}, {"trade", "Mason"}, {"days", "5"}, {"day_rate", "3500"}, {"amount", "17500"}}})}};
    }).dump();
    // Item ids start at 101, apart from the variation ids 1 to 5; 4 at 2000 makes the 8000.00
    // amount.
    b[p + "variations/"] = rowsOf(5, [](int i) {
      return json{{"id", i}, {"number", "VO-" + std::to_string(i)}, {"title", "Extra porch"}, {"status", "pending"}, {"amount", "8000.00"},
                  {"items", json::array({{{"id", 100 + i}, {"description", "Porch slab"}, {"quantity", "4"}, {"rate", "2000"}}})}};
    }).dump();
    // Shared by the project's list and the billing list. With 20 lines in each certificate, the 6
    // of the project carry 120 lines and the 40 of the billing list carry 800, which sets much of
    // the decoding work of a refresh.
    const auto certificate = [](int i) {
      json lines = json::array();
      for (int line = 1; line <= 20; ++line) {
        lines.push_back({{"item", line}, {"description", "Item"}, {"quantity", "12.5"}, {"rate", "850"}, {"quantity_to_date", "6"}, {"this_value", "1200"}});
      }
      return json{{"id", i}, {"project", 7}, {"number", i}, {"kind", "interim"}, {"status", "certified"}, {"gross", "51000.00"},
                  {"amount_due", "48500.00"}, {"balance", "0.00"}, {"is_overdue", false}, {"due_on", "2026-12-01"}, {"lines", lines},
                  {"payments", json::array({{{"id", i}, {"amount", "48500.00"}, {"paid_on", "2026-12-01"}, {"payment_method", "bank"}}})}};
    };
    b[p + "certificates/"] = rowsOf(6, certificate).dump();
    b["/api/verticals/construction/certificates/"] = rowsOf(40, certificate).dump();
    // The key has no query, so `?status=open` gets these same 25 projects, each with its full
    // summary.
    b["/api/verticals/construction/projects/"] = rowsOf(25, [](int i) { return projectJson(i); }).dump();
    // `rowsOf` serves here only to make the rows: `["results"]` takes the bare array out of the
    // envelope. Months under 10 get a leading zero, so 3 becomes "2026-03-01" and 12 becomes
    // "2026-12-01".
    b["/api/verticals/construction/overview/"] =
        json{{"active", 8}, {"tenders", 3}, {"contract_value", "4200000.00"}, {"receivable", "310000.00"},
             {"monthly", rowsOf(12, [](int i) { return json{{"month", "2026-" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "-01"},
                                                            {"certified", "120000"}, {"costs", "90000"}}; })["results"]},
             {"projects", rowsOf(8, [](int i) { return json{{"id", i}, {"name", "Project"}, {"contract_sum", "500000"}, {"time", {{"days_left", 30}}}}; })["results"]}}
            .dump();
    return b;
  }();
  return made;
}

// One server for the whole process, started on first use and never deleted. Repetitions of the
// benchmark share it and its request log, which is why a round counts from a mark in the log and
// not from zero.
testsupport::LoopbackServer& server() {
  static auto* instance = [] {
    auto* s = new testsupport::LoopbackServer();
    s->get(R"(/api/verticals/construction/.*)", [](const httplib::Request& request, httplib::Response& response) {
      const auto found = bodies().find(request.path);
      // A path without a body is answered with an empty object and not with an HTTP error, so a
      // mistyped key shows up as missing data.
      response.set_content(found == bodies().end() ? "{}" : found->second, "application/json");
    });
    return s;
  }();
  return *instance;
}

// The page as a user has it open: the eleven providers watched and loaded once.
struct OpenProjectPage {
  // Members are destroyed in reverse order: the subscriptions go first, then the container, and
  // the services that the reads run on go last.
  bench::LoopbackServices services{bench::runFolder("construction_refresh"), server().url()};
  state::Container container;
  std::vector<state::ProviderSubscription> watched;

  OpenProjectPage() {
    // Generic because the providers differ in type. The callback does nothing; the subscription is
    // there to keep the provider watched, as an open page would.
    auto watch = [&](const auto& provider) { watched.push_back(container.listen(provider, [](const auto&...) {})); };
    watch(projectProvider(kProject));
    watch(boqProvider(kProject));
    watch(budgetProvider(kProject));
    watch(projectCostsProvider(kProject));
    watch(siteMaterialsProvider(kProject));
    watch(wageSheetsProvider(kProject));
    watch(variationsProvider(kProject));
    watch(projectCertificatesProvider(kProject));
    // The arguments here and on the next line match the bare reads: "open" is the read with
    // `?status=open`, and `false` the certificates read without a query.
    watch(projectsProvider("open"));
    watch(allCertificatesProvider(false));
    watch(contractorOverviewProvider);
    settle();
  }
  // Has to name the same eleven providers as the constructor: one left out could still be on its
  // way when `settle` returns, and its time would drop out of the measurement.
  bool loading() {
    auto& c = container;
    return c.read(projectProvider(kProject)).isLoading() || c.read(boqProvider(kProject)).isLoading() ||
           c.read(budgetProvider(kProject)).isLoading() || c.read(projectCostsProvider(kProject)).isLoading() ||
           c.read(siteMaterialsProvider(kProject)).isLoading() || c.read(wageSheetsProvider(kProject)).isLoading() ||
           c.read(variationsProvider(kProject)).isLoading() || c.read(projectCertificatesProvider(kProject)).isLoading() ||
           c.read(projectsProvider("open")).isLoading() || c.read(allCertificatesProvider(false)).isLoading() ||
           c.read(contractorOverviewProvider).isLoading();
  }
  // Meaningful only after `settle`, when the reads have ended. It looks at the project, its bill
  // and certificates, the billing list and the dashboard.
  bool failed() {
    auto& c = container;
    return c.read(projectProvider(kProject)).hasError() || c.read(boqProvider(kProject)).hasError() ||
           c.read(projectCertificatesProvider(kProject)).hasError() || c.read(allCertificatesProvider(false)).hasError() ||
           c.read(contractorOverviewProvider).hasError();
  }
  // The wait ends at once when nothing is loading, so call this after the reads have been asked
  // for. The idle run then clears what is left on the loop, so that it counts in this round and
  // not in the next.
  void settle() {
    services.loop.runUntil([&] { return !loading(); }, 60s);
    services.loop.runUntilIdle();
  }
};

void BM_RefreshProjectOfAnOpenPage(benchmark::State& state) {
  OpenProjectPage page;
  // Returns before the curl handle is made, so there is nothing to clean up on this path.
  if (page.failed()) {
    state.SkipWithError("the page did not load");
    return;
  }
  bench::LoopFigures figures;
  std::size_t mostGets = 0;
  std::size_t mostPerRead = 0;
  // One handle for all rounds lets libcurl keep its connection open from read to read.
  CURL* easy = curl_easy_init();
  const std::vector<std::string> reads{"/api/verticals/construction/projects/7/",
                                       "/api/verticals/construction/projects/7/boq/",
                                       "/api/verticals/construction/projects/7/budget/",
                                       "/api/verticals/construction/projects/7/costs/",
                                       "/api/verticals/construction/projects/7/materials/",
                                       "/api/verticals/construction/projects/7/wage-sheets/",
                                       "/api/verticals/construction/projects/7/variations/",
                                       "/api/verticals/construction/projects/7/certificates/",
                                       "/api/verticals/construction/projects/?status=open",
                                       "/api/verticals/construction/certificates/",
                                       "/api/verticals/construction/overview/"};
  for (auto _ : state) {
    // Taken afresh in each round, because the bare reads of the round before went to the same
    // server and are in its log too.
    const std::size_t before = server().requests().size();
    bench::timed(figures.ours, &figures.ui, [&] {
      refreshProject(page.container, kProject);
      page.settle();
    });
    // Awaited outside both timed blocks, so what remains of this work is charged neither to the
    // refresh nor to the bare reads.
    page.services.loop.await(ApiReadCache::instance().whenSaved());
    // Copied before the bare reads start, so that the count holds only the refresh's requests.
    const auto requests = server().requests();
    std::map<std::string, std::size_t> perRead;
    for (std::size_t i = before; i < requests.size(); ++i) {
      // The status value is part of the key, so the open projects count as ".../projects/?open",
      // apart from an unfiltered read of that path. Other parameters are ignored: two pages of one
      // list would count as the same read sent twice.
      if (requests[i].method == "GET") ++perRead[requests[i].path + (requests[i].param("status") ? "?" + *requests[i].param("status") : "")];
    }
    std::size_t gets = 0;
    for (const auto& [read, count] : perRead) {
      gets += count;
      mostPerRead = std::max(mostPerRead, count);
    }
    // The worst round is kept, not an average, so a single round with an extra GET is enough to
    // show.
    mostGets = std::max(mostGets, gets);
    // No CPU figure is taken for the bare side. `DoNotOptimize` keeps the parsed result from being
    // discarded as unused.
    bench::timed(figures.bare, nullptr, [&] {
      for (const auto& read : reads) benchmark::DoNotOptimize(json::parse(bench::bareGet(easy, server().url() + read)));
    });
  }
  curl_easy_cleanup(easy);
  if (page.failed()) state.SkipWithError("a refresh failed");
  // Both limits are needed: ten different reads with one of them sent twice make 11 GETs, which
  // passes the first test, but give 2 for one read, which fails the second.
  if (mostGets > 11 || mostPerRead > 1) state.SkipWithError("a refresh sent more than eleven GETs or one read twice");
  figures.report(state);
  state.counters["gets"] = static_cast<double>(mostGets);
  state.counters["most_per_read"] = static_cast<double>(mostPerRead);
}

}  // namespace

// Wall time is used because a refresh mostly waits for answers, which the thread's CPU time would
// not show. The count is fixed at 20 rounds, so the library does not pick its own.
BENCHMARK(BM_RefreshProjectOfAnOpenPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK_MAIN();
