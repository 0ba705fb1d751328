// The merge of waiting check-ins into a stays list:
//
// - `BM_StaysWithWaiting/<view>`: `HospitalityRepository::staysWithWaiting` over 2,000 server rows (each a
//   stay object of 16 keys) and 50 waiting stays, 25 of them over rows the server lists and 25 new, for
//   the views "in_house" (every waiting stay kept) and "arrivals" (every waiting stay taken out).
// - `BM_BareCopy`: the same 2,000 rows copied into a new vector, the least any merge does.
// Target: the merge within 2x the bare copy (compare the medians).
//
// Run by hand:
//
//   build-bench/bench/hospitality_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/repositories/modules/hospitality_repository.hpp"

namespace {

using json = nlohmann::json;

constexpr int kRows = 2000;
constexpr int kWaiting = 50;

json benchStay(int id, const char* status) {
  return {{"id", id},
          {"number", "B-" + std::to_string(id)},
          {"status", status},
          {"status_display", "Confirmed"},
          {"source", "phone"},
          {"guest_name", "Guest " + std::to_string(id)},
          {"guest_phone", "+265 999 000 000"},
          {"room_type", 2},
          {"room_type_name", "Deluxe"},
          {"room", id % 80},
          {"room_number", std::to_string(100 + id % 80)},
          {"nightly_rate", "45000.00"},
          {"adults", 2},
          {"arrival_date", "2026-03-05"},
          {"departure_date", "2026-03-08"},
          {"folio", {{"charges", "135000.00"}, {"payments", "0.00"}, {"balance", "135000.00"}}}};
}

const std::vector<json>& benchRows() {
  static const std::vector<json> rows = [] {
    std::vector<json> made;
    for (int i = 1; i <= kRows; ++i) made.push_back(benchStay(i, "confirmed"));
    return made;
  }();
  return rows;
}

const std::vector<json>& benchWaiting() {
  static const std::vector<json> waiting = [] {
    std::vector<json> made;
    for (int i = 0; i < kWaiting; ++i) {
      // Half over rows spread through the list, half not yet listed.
      json stay = benchStay(i < kWaiting / 2 ? 40 * i + 7 : kRows + i, "checked_in");
      stay["status_display"] = "In house (waiting to sync)";
      made.push_back(std::move(stay));
    }
    return made;
  }();
  return waiting;
}

void BM_StaysWithWaiting(benchmark::State& state, const char* view) {
  const auto& rows = benchRows();
  const auto& waiting = benchWaiting();
  for (auto _ : state) {
    auto merged = HospitalityRepository::staysWithWaiting(rows, waiting, view);
    benchmark::DoNotOptimize(merged.data());
  }
}
BENCHMARK_CAPTURE(BM_StaysWithWaiting, in_house, "in_house")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StaysWithWaiting, arrivals, "arrivals")->Unit(benchmark::kMicrosecond);

// Same as ours: the same stays copied once into a new list (merging the waiting stays over them is ours alone).
void BM_BareCopy(benchmark::State& state) {
  const auto& rows = benchRows();
  for (auto _ : state) {
    std::vector<json> copied(rows);
    benchmark::DoNotOptimize(copied.data());
  }
}
BENCHMARK(BM_BareCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
