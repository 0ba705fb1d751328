// The farm records through the farm repository and its cached values, on a scripted transport (no
// network) and a real preferences file:
//
// - `BM_PageWithWaitingCopies/<page>`: a 20-row page of plantings with 500 waiting copies of this device
//   (300 new plantings, 200 changes of server records, each with its write waiting in the outbox), page 1
//   (the new ones merged in ahead) and page 9. Beside it, bare nlohmann-json parsing the 500 stored texts
//   read from the preferences. Target: 20 ms.
// - `BM_PrefetchWithLargePickers`: the farm prefetch jobs (settings, the overview analysis, 49 list pages
//   and 49 pickers of 1,000 rows) run one after another, the loop driven by hand so that each run of loop
//   work is timed: `ui_stall_max_ms`, the longest, bounds the longest stall. Beside it, bare parsing of the
//   same answers. Target: no run over 50 ms.
// - `BM_ChangeNoticeReloads`: five kept table tabs, a details page (its record, two sub-lists) and the
//   settings watched in one state container; one `agriChanged`, then the time until every value holds its
//   new answer (`median_ms`), the reads it made (`gets`, target 15) and the reads made twice (`repeated`,
//   target 0). Target: 100 ms.
//
// Run by hand:
//
//   build-bench/bench/agri_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "async/manual_loop.hpp"
#include "data/repositories/modules/agri_prefetch.hpp"
#include "data/repositories/modules/agri_repository.hpp"
#include "data/services/api_read_cache.hpp"
#include "data/services/api_service.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/offline_docs.hpp"
#include "data/services/offline_prefetch.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/storage_service.hpp"
#include "harness/bench_keyring.hpp"
#include "harness/loop_run.hpp"
#include "harness/loop_timing.hpp"
#include "harness/median.hpp"
#include "harness/run_folder.hpp"
#include "harness/scripted_services.hpp"
#include "net/fake_transport.hpp"
#include "providers/modules/agri_providers.hpp"
#include "state/container.hpp"

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kWaiting = 500;
constexpr const char* kPlantingsPath = "/api/verticals/agribusiness/crop-cycles/";

json plantingJson(std::int64_t id) {
  return {{"id", id}, {"name", fmt::format("Maize block {}", id)}, {"crop", 4}, {"crop_name", "Maize"},
          {"field", 10 + id % 7}, {"field_name", fmt::format("Field {}", id % 7)}, {"season", 2},
          {"season_name", "2026 main"}, {"status", id % 3 == 0 ? "planned" : "active"},
          {"status_display", "Growing"}, {"planted_on", "2026-03-05"}, {"expected_harvest", "2026-07-20"},
          {"area", 2.5}, {"area_unit", "ha"}, {"seed_rate", "25"}, {"notes", "Top dressing due after rain"}};
}

json pageAnswer(int rows, std::int64_t firstId, std::int64_t count) {
  json results = json::array();
  for (int i = 0; i < rows; ++i) results.push_back(plantingJson(firstId + i));
  return {{"count", count}, {"next", nullptr}, {"results", std::move(results)}};
}

// The services of a business "bench" on a scripted transport that answers every path it is given.
struct Farm {
  async::ManualLoop loop;
  std::shared_ptr<net::FakeTransport> http = std::make_shared<net::FakeTransport>();
  std::filesystem::path folder;
  std::map<std::string, std::string> answers;  // path → body text

  explicit Farm(const std::string& area) : folder(bench::runFolder(area)) {
    bench::startScriptedServices(loop, http, folder);
    ConnectivityService::instance().markReachable();
    OfflineStoreService::reset();
    OfflineDocs::reset();
  }
  ~Farm() {
    loop.await(ApiReadCache::instance().whenSaved());
    loop.await(StorageService::whenSaved());
  }
  void answer(const std::string& path, std::string body) {
    answers[path] = std::move(body);
    http->on(net::Method::get, path).handle([this, path](const net::Request&) {
      net::FakeAnswer reply;
      reply.headers.set("Content-Type", "application/json");
      reply.body = answers[path];
      return reply;
    });
  }
};

// ---- a page with 500 waiting copies ----

struct WaitingFarm : Farm {
  std::vector<std::string> storedKeys;

  WaitingFarm() : Farm("agri_page") {
    answer(kPlantingsPath, pageAnswer(20, 1, 400).dump());
    for (int d = 0; d < kWaiting; ++d) {
      // 300 plantings made on this device, 200 changes of server records (some of them on page 1).
      const bool created = d < 300;
      const std::int64_t id = created ? -1767000000000 - d : 1 + (d - 300) * 2;
      json copy = plantingJson(id);
      copy["_pending"] = true;
      OfflineStoreService::Request write{.method = created ? "POST" : "PATCH",
                                         .path = created ? kPlantingsPath : fmt::format("{}{}/", kPlantingsPath, id),
                                         .entityType = "farm:crop-cycles",
                                         .entityId = std::to_string(id),
                                         .operation = created ? "create" : "update",
                                         .data = json::object()};
      loop.await(OfflineStoreService::instance().enqueueRequest(std::move(write)));
      loop.await(OfflineDocs::instance().save("farm:crop-cycles", id, std::move(copy)));
      storedKeys.push_back(fmt::format("offline.docs.bench.farm:crop-cycles.{}", id));
    }
  }
};

void BM_PageWithWaitingCopies(benchmark::State& state) {
  WaitingFarm farm;
  AgriRepository repository;
  const int pageNumber = static_cast<int>(state.range(0));
  const json params{{"page", pageNumber}, {"page_size", 20}, {"status", "active"}};
  bench::LoopFigures figures;
  for (auto _ : state) {
    bench::timed(figures.ours, &figures.ui, [&] {
      const AgriPage page = farm.loop.await(repository.page("crop-cycles", params));
      const std::size_t expected = pageNumber == 1 ? 220 : 20;
      if (page.rows.size() != expected) throw std::runtime_error(fmt::format("{} rows", page.rows.size()));
      benchmark::DoNotOptimize(page.rows.data());
    });
    bench::timed(figures.bare, nullptr, [&] {
      std::size_t parsed = 0;
      for (const auto& key : farm.storedKeys) {
        const auto text = StorageService::getString(key);
        if (text && json::parse(*text).is_object()) ++parsed;
      }
      if (parsed != kWaiting) throw std::runtime_error("stored texts");
      benchmark::DoNotOptimize(parsed);
    });
    farm.loop.await(ApiReadCache::instance().whenSaved());
  }
  figures.report(state);
}
BENCHMARK(BM_PageWithWaitingCopies)->Arg(1)->Arg(9)->Unit(benchmark::kMillisecond)->Iterations(20);

// ---- the prefetch ----

constexpr int kPrefetchLists = 49;
constexpr int kPrefetchPickers = 49;

const bool kBenchReadsRegistered = [] {
  registerAgriPrefetchReads([](const std::set<std::string>&, std::vector<AgriPrefetchRead>& reads) {
    for (int i = 0; i < kPrefetchLists; ++i) reads.push_back(agriListRead(fmt::format("list-{}", i)));
    for (int i = 0; i < kPrefetchPickers; ++i) reads.push_back(agriSourceRead(fmt::format("picker-{}", i)));
  });
  return true;
}();

void BM_PrefetchWithLargePickers(benchmark::State& state) {
  Farm farm("agri_prefetch");
  farm.answer("/api/verticals/agribusiness/settings/", R"({"lists": {}, "steps": {}, "numbers": {}})");
  farm.answer("/api/verticals/agribusiness/analysis/overview/", R"({"totals": {"farms": 3}})");
  const std::string listBody = pageAnswer(20, 1, 400).dump();
  const std::string pickerBody = pageAnswer(1000, 1, 1200).dump();
  for (int i = 0; i < kPrefetchLists; ++i) farm.answer(fmt::format("/api/verticals/agribusiness/list-{}/", i), listBody);
  for (int i = 0; i < kPrefetchPickers; ++i) farm.answer(fmt::format("/api/verticals/agribusiness/picker-{}/", i), pickerBody);
  std::vector<double> stalls;
  bench::LoopFigures figures;
  for (auto _ : state) {
    OfflinePrefetch::Jobs jobs;
    addAgriPrefetchJobs({"agribusiness_crops"}, jobs);
    if (jobs.size() != 2 + kPrefetchLists + kPrefetchPickers) throw std::runtime_error("jobs");
    double longest = 0;
    bench::timed(figures.ours, &figures.ui, [&] {
      for (auto& job : jobs) {
        auto task = job();
        while (!task.ready()) {
          const auto started = Clock::now();
          farm.loop.runUntilIdle();
          longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - started).count());
          if (!task.ready()) farm.loop.waitForOtherThreads(std::chrono::seconds(30));
        }
        farm.loop.await(std::move(task));
      }
    });
    stalls.push_back(longest);
    bench::timed(figures.bare, nullptr, [&] {
      std::size_t rows = 0;
      for (int i = 0; i < kPrefetchLists; ++i) rows += json::parse(listBody)["results"].size();
      for (int i = 0; i < kPrefetchPickers; ++i) rows += json::parse(pickerBody)["results"].size();
      benchmark::DoNotOptimize(rows);
    });
    farm.loop.await(ApiReadCache::instance().whenSaved());
  }
  figures.report(state);
  state.counters["ui_stall_max_ms"] = bench::median(stalls);
}
BENCHMARK(BM_PrefetchWithLargePickers)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- one change notice ----

void BM_ChangeNoticeReloads(benchmark::State& state) {
  Farm farm("agri_changes");
  const std::vector<std::string> tabs{"farms", "fields", "seasons", "crop-cycles", "harvests"};
  for (const auto& resource : tabs) farm.answer(fmt::format("/api/verticals/agribusiness/{}/", resource), pageAnswer(20, 1, 60).dump());
  farm.answer("/api/verticals/agribusiness/crop-cycles/7/", plantingJson(7).dump());
  farm.answer("/api/verticals/agribusiness/field-work/", pageAnswer(20, 1, 20).dump());
  farm.answer("/api/verticals/agribusiness/settings/", R"({"lists": {}, "steps": {}, "numbers": {}})");

  state::Container container;
  std::vector<AgriQuery> pages;
  for (const auto& resource : tabs) pages.push_back({resource, {{"page", 1}, {"page_size", 20}}});
  // The details page of planting 7: its record and two sub-lists (one of them also a kept tab's query).
  pages.push_back({"harvests", {{"crop_cycle", 7}, {"page", 1}, {"page_size", 20}}});
  pages.push_back({"field-work", {{"crop_cycle", 7}, {"page", 1}, {"page_size", 20}}});
  const AgriQuery record{"crop-cycles", {{"id", 7}}};
  std::vector<state::ProviderSubscription> kept;
  for (const auto& query : pages) kept.push_back(container.listen(agriPageProvider(query), [](const auto&) {}));
  kept.push_back(container.listen(agriRowProvider(record), [](const auto&) {}));
  kept.push_back(container.listen(agriSettingsProvider, [](const auto&) {}));
  const auto settled = [&] {
    for (const auto& query : pages) {
      const auto& value = container.read(agriPageProvider(query));
      if (value.isLoading() || !value.hasValue()) return false;
    }
    return !container.read(agriRowProvider(record)).isLoading() && !container.read(agriSettingsProvider).isLoading();
  };
  farm.loop.runUntil(settled, std::chrono::seconds(30));

  std::vector<double> gets, repeated;
  bench::LoopFigures figures;
  for (auto _ : state) {
    farm.loop.await(ApiReadCache::instance().whenSaved());
    farm.http->clearRequests();
    bench::timed(figures.ours, &figures.ui, [&] {
      agriChanged(container);
      if (!farm.loop.runUntil(settled, std::chrono::seconds(30))) throw std::runtime_error("not settled");
    });
    std::set<std::string> seen;
    double again = 0;
    for (const auto& request : farm.http->requests()) {
      std::string line = request.path;
      for (const auto& [key, value] : request.query) line += " " + key + "=" + value.value_or("");
      if (!seen.insert(line).second) ++again;
    }
    gets.push_back(static_cast<double>(farm.http->requests().size()));
    repeated.push_back(again);
    bench::timed(figures.bare, nullptr, [&] {
      std::size_t parsed = 0;
      for (const auto& [path, body] : farm.answers) parsed += json::parse(body).size();
      benchmark::DoNotOptimize(parsed);
    });
  }
  figures.report(state);
  state.counters["gets"] = bench::median(gets);
  state.counters["repeated"] = bench::median(repeated);
}
BENCHMARK(BM_ChangeNoticeReloads)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
