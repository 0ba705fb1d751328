// A list read of 500 prescriptions while 1,000 requests wait in the outbox (half of them the list's own:
// updates of listed rows and creates), in one run beside a bare parse of the same answer's text:
//
// - merge_ms: the queued requests applied over the answer's rows, as each offline-first read does (on the
//   merge worker, so this is time off the UI thread);
// - store_ms: the answer kept as the list's copy, until it is in the preferences file;
// - parse_ms: `nlohmann::json::parse` of the answer's text.
//
// Build it optimised (the bench preset) and run
// build-bench/bench/pharmacy_list_bench --benchmark_repetitions=5.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "data/repositories/modules/pharmacy_repository.hpp"
#include "harness/median.hpp"
#include "harness/offline_services.hpp"

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kPrescriptions = 500;
constexpr int kQueued = 1000;

json prescriptionsAnswer() {
  json rows = json::array();
  for (int i = 1; i <= kPrescriptions; ++i) {
    json items = json::array();
    for (int line = 0; line < 3; ++line) {
      items.push_back({{"id", i * 10 + line}, {"drug", 40 + line}, {"drug_name", "Amoxicillin 500 mg"},
                       {"quantity_prescribed", 21}, {"quantity_dispensed", 0}, {"unit", "capsule"},
                       {"line_total", 12.5}, {"insurer_covered_total", 10.0}, {"patient_payable_total", 2.5}});
    }
    rows.push_back({{"id", i}, {"patient_name", "Patient " + std::to_string(i)}, {"member_number", "M-0042"},
                    {"prescriber_name", "Dr. Ada Obi"}, {"insurer", 3}, {"insurer_name", "Health Cover"},
                    {"issued_on", "2026-12-01T10:00:00"}, {"status", "pending"}, {"billing_status", "unbilled"},
                    {"total_amount", 37.5}, {"items", items}, {"claims", json::array()}});
  }
  return {{"count", kPrescriptions}, {"results", rows}};
}

std::vector<OfflineMutation> queuedRequests() {
  std::vector<OfflineMutation> queued;
  for (int i = 0; i < kQueued; ++i) {
    OfflineMutation mutation;
    if (i % 2 == 0) {
      mutation.entityType = "pharmacy_prescription";
      const bool create = i % 4 == 0;
      mutation.operation = create ? "create_prescription" : "update_prescription";
      mutation.entityId = create ? std::to_string(-1767000000000000 - i) : std::to_string(i % kPrescriptions + 1);
      mutation.data = {{"patient_name", "Queued " + std::to_string(i)}, {"status", "pending"}};
    } else {
      mutation.entityType = "pharmacy_dispense";
      mutation.operation = "dispense_prescription_item";
      mutation.entityId = std::to_string(i);
      mutation.data = {{"drug", 40}, {"quantity_dispensed", 1}, {"prescription_item", i}};
    }
    queued.push_back(std::move(mutation));
  }
  return queued;
}

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_PharmacyPrescriptionsRead(benchmark::State& state) {
  static bench::OfflineServices services("pharmacy_list");
  const json answer = prescriptionsAnswer();
  const std::string text = answer.dump();
  const json list = PharmacyRepository::_extractResults(answer);
  const std::vector<OfflineMutation> queued = queuedRequests();
  std::vector<double> merge, store, parse;
  for (auto _ : state) {
    auto start = Clock::now();
    json parsed = json::parse(text);
    benchmark::DoNotOptimize(parsed);
    parse.push_back(msSince(start));

    start = Clock::now();
    auto rows = PharmacyRepository::_mergePending(list, queued, "pharmacy_prescription");
    benchmark::DoNotOptimize(rows);
    merge.push_back(msSince(start));

    start = Clock::now();
    services.loop.await(OfflineStoreService::instance().putCache(R"(bench:pharmacy.prescriptions:{"page_size":500})", answer));
    services.loop.await(StorageService::whenSaved());
    store.push_back(msSince(start));
  }
  const double parseMs = bench::median(parse);
  state.counters["parse_ms"] = parseMs;
  state.counters["merge_ms"] = bench::median(merge);
  state.counters["store_ms"] = bench::median(store);
  state.counters["merge_per_parse"] = bench::median(merge) / parseMs;
  state.counters["store_per_parse"] = bench::median(store) / parseMs;
}
BENCHMARK(BM_PharmacyPrescriptionsRead)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
