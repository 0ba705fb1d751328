// The console's businesses and users lists at size: the usage signals of 5,000 businesses over 20,000
// users worked out with the users filed by business once, beside one scan of all users per business; and a
// search keystroke over 20,000 users on the joined texts built at load, beside a bare find over the same
// lower-case texts.
//
// Targets: the signals for a page build within 50 ms; a keystroke within 30 ms. Run by hand:
//
//   build-bench/bench/console_lists_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "data/models/tenant/tenant.hpp"
#include "screens/platform/platform_users_screen.hpp"
#include "screens/platform/platform_values.hpp"

namespace {

using json = nlohmann::json;

constexpr int kBusinesses = 5'000;
constexpr int kUsers = 20'000;
const Timestamp kNow = *parseIsoTimestamp("2026-06-15T12:00:00Z");

const std::vector<Tenant>& businesses() {
  static const auto* held = [] {
    auto* list = new std::vector<Tenant>;
    for (int id = 1; id <= kBusinesses; ++id) {
      Tenant tenant;
      tenant.id = id;
      tenant.name = fmt::format("business_{}", id);
      tenant.businessName = fmt::format("Business {}", id);
      tenant.schemaName = fmt::format("biz_{}", id);
      list->push_back(std::move(tenant));
    }
    return list;
  }();
  return *held;
}

const std::vector<json>& users() {
  static const auto* held = [] {
    auto* list = new std::vector<json>;
    for (int id = 1; id <= kUsers; ++id) {
      const int business = 1 + id % kBusinesses;
      list->push_back(json{{"id", id},
                           {"email", fmt::format("user{}@shop{}.test", id, business)},
                           {"name", fmt::format("User {}", id)},
                           {"is_active", id % 7 != 0},
                           {"phone", fmt::format("+2659{:08}", id)},
                           {"last_login", formatIsoTimestamp(kNow - std::chrono::hours(id % 1000))},
                           {"groups", {{{"id", 1 + id % 5}, {"name", fmt::format("Group {}", 1 + id % 5)}}}},
                           {"tenants", {{{"id", business}, {"schema_name", fmt::format("biz_{}", business)},
                                         {"business_name", fmt::format("Business {}", business)}}}}});
    }
    return list;
  }();
  return *held;
}

const std::vector<std::string>& searchTexts() {
  static const auto* held = [] {
    auto* list = new std::vector<std::string>;
    for (const json& user : users()) list->push_back(platformUserSearchText(user));
    return list;
  }();
  return *held;
}

void BM_SignalsIndexedOnce(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(platformTenantUsageSignals(businesses(), users(), kNow));
}
BENCHMARK(BM_SignalsIndexedOnce)->Unit(benchmark::kMillisecond);

// The unindexed way: every business scans every user. A tenth of the businesses, scaled by ten.
void BM_SignalsScanPerBusiness(benchmark::State& state) {
  const std::vector<Tenant> tenth(businesses().begin(), businesses().begin() + kBusinesses / 10);
  for (auto _ : state) {
    for (const Tenant& tenant : tenth) benchmark::DoNotOptimize(platformTenantUsageSignal(tenant, users(), kNow));
  }
  state.counters["scale"] = 10;
}
BENCHMARK(BM_SignalsScanPerBusiness)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SearchKeystroke(benchmark::State& state) {
  searchTexts();
  for (auto _ : state) benchmark::DoNotOptimize(platformFilterUsers(users(), searchTexts(), "all", "business 17", kNow));
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

// Same as ours: the same phrase found in each user's search text, the texts made once as ours makes them.
void BM_SearchBareFind(benchmark::State& state) {
  const std::vector<std::string>& texts = searchTexts();
  for (auto _ : state) {
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (texts[i].find("business 17") != std::string::npos) kept.push_back(i);
    }
    benchmark::DoNotOptimize(kept);
  }
}
BENCHMARK(BM_SearchBareFind)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
