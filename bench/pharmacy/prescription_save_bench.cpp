// The new-prescription form's save with "Dispense immediately" on: a five-line prescription created and
// its five lines dispensed one after another, while the prescriptions (500 rows), batches, dispensary log
// and dashboard are watched, until every reload the save started has landed. Side by side in each
// repetition:
//
// - median_ms: the form's save, which reloads the four lists once, after the last dispense;
// - bare_ms: the same create and five dispenses through the one-line actions, each of which reloads the
//   lists it changed (what the save did before: 1 + 5 reloads of the prescriptions);
// - gets_ours, gets_bare: GETs of the prescriptions, batches, log and dashboard each way.
//
// Run by hand (the bench preset): build-bench/bench/prescription_save_bench --benchmark_repetitions=5

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "async/manual_loop.hpp"
#include "data/services/api_read_cache.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/storage_service.hpp"
#include "harness/loop_timing.hpp"
#include "harness/median.hpp"
#include "harness/run_folder.hpp"
#include "harness/scripted_services.hpp"
#include "net/fake_transport.hpp"
#include "providers/modules/pharmacy_provider.hpp"
#include "screens/verticals/pharmacy/screens/prescription_form_rules.hpp"
#include "state/container.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

constexpr int kLines = 5;
constexpr const char* kRxList = "/api/verticals/pharmacy/prescriptions/";

json rxBenchList() {
  json rows = json::array();
  for (int i = 1; i <= 500; ++i) {
    json items = json::array();
    for (int line = 0; line < 3; ++line) {
      items.push_back({{"id", i * 10 + line}, {"drug", 40 + line}, {"drug_name", "Amoxicillin 500 mg"},
                       {"quantity_prescribed", 21}, {"quantity_dispensed", 0}, {"unit", "capsule"}});
    }
    rows.push_back({{"id", i}, {"patient_name", "Patient " + std::to_string(i)}, {"insurer", 3},
                    {"issued_on", "2026-12-01T10:00:00"}, {"status", "pending"}, {"billing_status", "unbilled"},
                    {"items", items}, {"claims", json::array()}});
  }
  return {{"count", 500}, {"results", rows}};
}

json rxBenchCreated() {
  json items = json::array();
  for (int line = 0; line < kLines; ++line) {
    items.push_back({{"id", 900 + line}, {"drug", 40 + line}, {"quantity_prescribed", 10}, {"unit", "tab"}});
  }
  return {{"id", 77}, {"patient_name", "Grace"}, {"status", "pending"}, {"items", items}};
}

std::vector<DrugProfile> rxBenchMedicines() {
  std::vector<DrugProfile> medicines;
  for (int line = 0; line < kLines; ++line) {
    medicines.push_back(DrugProfile::fromJson({{"id", 40 + line}, {"generic_name", "M"}, {"controlled_substance", false}}));
  }
  return medicines;
}

struct RxSaveBench {
  async::ManualLoop loop;
  std::shared_ptr<net::FakeTransport> http = std::make_shared<net::FakeTransport>();
  std::filesystem::path folder = bench::runFolder("prescription_save");
  std::unique_ptr<state::Container> container;
  std::vector<state::ProviderSubscription> watching;

  RxSaveBench() {
    bench::startScriptedServices(loop, http, folder);
    ConnectivityService::instance().markReachable();
    OfflineStoreService::reset();
    http->on(Method::get, kRxList).reply(200, rxBenchList());
    http->on(Method::get, "/api/verticals/pharmacy/drug-batches/").reply(200, json::array());
    http->on(Method::get, "/api/verticals/pharmacy/dispensary-log/").reply(200, json::array());
    http->on(Method::get, "/api/verticals/pharmacy/dashboard/").reply(200, json::object());
    http->on(Method::post, kRxList).reply(201, rxBenchCreated());
    http->on(Method::post, "/api/verticals/pharmacy/prescriptions/77/dispense/").reply(200, {{"detail", "ok"}});
  }
  ~RxSaveBench() {
    watching.clear();
    container.reset();
    loop.runUntilIdle();
    loop.await(ApiReadCache::instance().whenSaved());
    loop.await(StorageService::whenSaved());
  }

  std::size_t gets() const {
    std::size_t count = 0;
    for (const char* path : {kRxList, "/api/verticals/pharmacy/drug-batches/", "/api/verticals/pharmacy/dispensary-log/",
                             "/api/verticals/pharmacy/dashboard/"}) {
      for (const auto& sent : http->requestsTo(path)) count += sent.request.method == Method::get;
    }
    return count;
  }

  // A fresh container watching the four lists, each loaded once.
  void watch() {
    watching.clear();
    container = std::make_unique<state::Container>();
    watching.push_back(container->listen(prescriptionsProvider, [](const auto*, const auto&) {}));
    watching.push_back(container->listen(drugBatchesProvider, [](const auto*, const auto&) {}));
    watching.push_back(container->listen(dispensaryLogProvider, [](const auto*, const auto&) {}));
    watching.push_back(container->listen(pharmacyDashboardProvider, [](const auto*, const auto&) {}));
    settle();
  }
  // Until every watched list holds its newest answer.
  void settle() {
    loop.runUntil([&] {
      return !container->read(prescriptionsProvider).isLoading() && !container->read(drugBatchesProvider).isLoading() &&
             !container->read(dispensaryLogProvider).isLoading() && !container->read(pharmacyDashboardProvider).isLoading();
    });
    loop.runUntilIdle();
    loop.await(ApiReadCache::instance().whenSaved());
    loop.await(StorageService::whenSaved());
    loop.runUntilIdle();
  }
};

void BM_PrescriptionSaveWithImmediateDispensing(benchmark::State& state) {
  RxSaveBench bench;
  bench::LoopFigures figures;
  std::vector<double> oursGets, bareGets;
  for (auto _ : state) {
    bench.watch();
    std::size_t before = bench.gets();
    bench::timed(figures.ours, &figures.ui, [&] {
      const pharmacy::RxSaveOutcome outcome = bench.loop.await(pharmacy::createAndDispense(
          *bench.container, json{{"patient_name", "Grace"}, {"items", json::array()}}, "prescription-bench", true,
          rxBenchMedicines()));
      if (outcome.dispensed != kLines) throw std::runtime_error("not every line was dispensed");
      bench.settle();
    });
    oursGets.push_back(static_cast<double>(bench.gets() - before));

    bench.watch();
    before = bench.gets();
    bench::timed(figures.bare, nullptr, [&] {
      // The create as an action did it: the write, then the prescriptions and the dashboard read again.
      const auto created = bench.loop.await(bench.container->read(pharmacyRepositoryProvider)
                                                ->createPrescription(json{{"patient_name", "Grace"}, {"items", json::array()}},
                                                                     "bench-create"));
      bench.container->invalidate(prescriptionsProvider);
      bench.container->invalidate(pharmacyDashboardProvider);
      auto dispense = bench.container->read(dispenseActionProvider);
      for (const auto& item : created.record.items) {
        bench.loop.await(dispense->call(item.drug, created.record.id, item.id, item.unit, item.quantityPrescribed,
                                        std::nullopt, "bench-dispense-" + std::to_string(item.id)));
        bench.loop.runUntilIdle();
      }
      bench.settle();
    });
    bareGets.push_back(static_cast<double>(bench.gets() - before));
  }
  figures.report(state);
  state.counters["gets_ours"] = bench::median(oursGets);
  state.counters["gets_bare"] = bench::median(bareGets);
}
BENCHMARK(BM_PrescriptionSaveWithImmediateDispensing)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
