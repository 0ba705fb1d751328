// The front desk's search, run on every keystroke over the loaded list:
//
// - `BM_FrontDeskSearch/<query>`: `frontDeskFilter` over 2,000 past stays for a guest name part ("banda",
//   the name in lower case), a room number ("112", matched exactly) and a text nothing matches ("zzz").
// - `BM_BareSearch/<query>`: the same five checks written out by hand on each stay, into one vector of
//   pointers, with the standard library alone.
// Target: 10 ms a keystroke; the search within 2x the bare loop (compare the medians).
//
// Run by hand:
//
//   build-bench/bench/front_desk_search_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "screens/verticals/hospitality/screens/front_desk_screen.hpp"

namespace {

const std::vector<StayInfo>& pastStays() {
  static const std::vector<StayInfo> stays = [] {
    std::vector<StayInfo> made;
    for (int i = 1; i <= 2000; ++i) {
      StayInfo stay;
      stay.id = i;
      stay.number = "BK-" + std::to_string(10000 + i);
      stay.status = "checked_out";
      stay.guestName = (i % 7 == 0 ? "Ada Banda " : "Guest Number ") + std::to_string(i);
      stay.guestPhone = "+265 999 " + std::to_string(100000 + i);
      stay.companyName = i % 3 == 0 ? "Lake Malawi Tours Limited" : "";
      stay.roomNumber = std::to_string(100 + i % 80);
      made.push_back(std::move(stay));
    }
    return made;
  }();
  return stays;
}

void BM_FrontDeskSearch(benchmark::State& state, const char* query) {
  const auto& stays = pastStays();
  for (auto _ : state) {
    auto kept = frontDeskFilter(stays, frontDeskQuery(query));
    benchmark::DoNotOptimize(kept.data());
  }
}
BENCHMARK_CAPTURE(BM_FrontDeskSearch, name, "Banda")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FrontDeskSearch, room, "112")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FrontDeskSearch, none, "zzz")->Unit(benchmark::kMicrosecond);

bool bareContains(const std::string& text, const std::string& query) {
  const auto found = std::search(text.begin(), text.end(), query.begin(), query.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
  return found != text.end();
}

// Same as ours: the same query over each stay's guest, phone, number, room and company, the kept stays listed.
void BM_BareSearch(benchmark::State& state, const char* typed) {
  const auto& stays = pastStays();
  std::string query = typed;
  for (char& c : query) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (auto _ : state) {
    std::vector<const StayInfo*> kept;
    kept.reserve(stays.size());
    for (const auto& stay : stays) {
      std::string room = stay.roomNumber.value_or("");
      for (char& c : room) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (bareContains(stay.guestName, query) || stay.guestPhone.find(query) != std::string::npos ||
          bareContains(stay.number, query) || room == query || bareContains(stay.companyName, query)) {
        kept.push_back(&stay);
      }
    }
    benchmark::DoNotOptimize(kept.data());
  }
}
BENCHMARK_CAPTURE(BM_BareSearch, name, "Banda")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BareSearch, room, "112")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BareSearch, none, "zzz")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
