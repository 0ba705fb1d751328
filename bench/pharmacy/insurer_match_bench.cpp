// The price import's match of 2,000 file rows against 5,000 medicine profiles, in one run beside the same
// scoring done the plain way (each profile's names normalised again for every row, every pair compared as
// text, no letter or word masks):
//
// - BM_PreparedMatch: the profiles prepared once, then every row matched (the import's way);
// - BM_PlainMatch: the plain scoring of the first 100 rows (its time per row is the figure to compare).
//
// Items are rows: compare the per-row times. Build it optimised (the bench preset) and run
// build-bench/bench/insurer_match_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "screens/verticals/pharmacy/screens/insurer_price_import.hpp"

namespace {

constexpr int kProfiles = 5000;
constexpr int kRows = 2000;
constexpr int kPlainRows = 100;

std::string benchWord(std::mt19937& random) {
  static const char* syllables[] = {"am", "ox", "ci", "lin", "pa", "ra", "ce", "ta", "mol", "met", "for", "min", "ibu", "pro",
                                    "fen", "zo", "le", "dex", "tra", "vir", "nol", "sar", "tan", "pril", "lo", "cal"};
  std::uniform_int_distribution<int> count(2, 4);
  std::uniform_int_distribution<int> pick(0, 25);
  std::string word;
  for (int n = count(random); n > 0; --n) word += syllables[pick(random)];
  return word;
}

struct BenchData {
  std::vector<DrugProfile> profiles;
  std::vector<pharmacy::DrugMatchQuery> rows;
};

const BenchData& benchData() {
  static const BenchData data = [] {
    BenchData made;
    std::mt19937 random(42);
    const char* units[] = {"Tablets", "Capsules", "ml", "Vials", "Ampoules"};
    for (int i = 0; i < kProfiles; ++i) {
      made.profiles.push_back(DrugProfile::fromJson({{"id", i + 1},
                                                     {"generic_name", benchWord(random) + " " + benchWord(random)},
                                                     {"brand_name", i % 3 == 0 ? std::string() : benchWord(random)},
                                                     {"strength", std::to_string(50 * (1 + i % 20)) + " mg"},
                                                     {"dispensing_uom_name", units[i % 5]}}));
    }
    for (int i = 0; i < kRows; ++i) {
      const DrugProfile& profile = made.profiles[static_cast<std::size_t>((i * 7919) % kProfiles)];
      made.rows.push_back({.brand = profile.brandName,
                           .generic = profile.genericName,
                           .name = i % 4 == 0 ? benchWord(random) : profile.displayName(),
                           .strength = profile.strength,
                           .unit = "tabs"});
    }
    return made;
  }();
  return data;
}

void BM_PreparedMatch(benchmark::State& state) {
  const BenchData& data = benchData();
  for (auto _ : state) {
    const pharmacy::DrugMatcher matcher(data.profiles);
    int matched = 0;
    for (const auto& row : data.rows) matched += matcher.match(row).has_value() ? 1 : 0;
    benchmark::DoNotOptimize(matched);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PreparedMatch)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plain scoring: the same points, computed from the texts each time.
int plainPoints(const pharmacy::DrugMatchQuery& row, const DrugProfile& profile, int* namePoints) {
  std::vector<std::string> wanted;
  for (const std::string* raw : {&row.name, &row.generic, &row.brand}) {
    std::string text = pharmacy::normalizeDrugName(*raw);
    if (!text.empty() && std::ranges::find(wanted, text) == wanted.end()) wanted.push_back(std::move(text));
  }
  std::vector<std::string> names;
  for (const std::string& raw : {profile.genericName, profile.brandName, profile.displayName(),
                                 profile.genericName.empty() ? std::string() : profile.genericName + " " + profile.strength,
                                 profile.brandName.empty() ? std::string() : profile.brandName + " " + profile.strength}) {
    std::string text = pharmacy::normalizeDrugName(raw);
    if (!text.empty()) names.push_back(std::move(text));
  }
  const auto wordsOf = [](const std::string& text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at <= text.size()) {
      const std::size_t end = std::min(text.find(' ', at), text.size());
      if (end > at) words.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return words;
  };
  int points = 0;
  for (const std::string& want : wanted) {
    int best = 0;
    std::size_t shared = 0;
    for (const std::string& name : names) {
      if (want == name) best = 120;
      else if (best < 70 && (want.find(name) != std::string::npos || name.find(want) != std::string::npos)) best = 70;
      std::size_t count = 0;
      const auto nameWords = wordsOf(name);
      for (const std::string& word : wordsOf(want)) count += std::ranges::find(nameWords, word) != nameWords.end() ? 1 : 0;
      shared = std::max(shared, count);
    }
    points += best > 0 ? best : 12 * static_cast<int>(shared);
  }
  *namePoints = points;
  const std::string strength = pharmacy::normalizeDrugName(row.strength);
  if (!strength.empty() && strength == pharmacy::normalizeDrugName(profile.strength)) points += 35;
  const std::string unit = pharmacy::normalizeDrugUnit(row.unit);
  if (!unit.empty() && unit == pharmacy::normalizeDrugUnit(profile.dispensingUomName)) points += 20;
  return points;
}

// Same as ours: each row scored against every drug profile by the same name, strength and unit points, best kept.
void BM_PlainMatch(benchmark::State& state) {
  const BenchData& data = benchData();
  for (auto _ : state) {
    int matched = 0;
    for (int r = 0; r < kPlainRows; ++r) {
      int best = -1, second = -1;
      for (const DrugProfile& profile : data.profiles) {
        int name = 0;
        const int points = plainPoints(data.rows[static_cast<std::size_t>(r)], profile, &name);
        if (name < 70) continue;
        if (points > best) {
          second = best;
          best = points;
        } else if (points > second) {
          second = points;
        }
      }
      matched += best >= 0 && best != second ? 1 : 0;
    }
    benchmark::DoNotOptimize(matched);
  }
  state.SetItemsProcessed(state.iterations() * kPlainRows);
}
BENCHMARK(BM_PlainMatch)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
