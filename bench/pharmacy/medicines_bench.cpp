// The medicines and insurer prices screens while the user types, each beside the bare way of doing it:
//
// - BM_MedicineSearchBurst: "amoxicillin" typed into the medicines screen's search box, a keystroke every
//   80 ms, then a pause: `requests` counts the searches sent to the server for the word (target 1, once per
//   pause of 300 ms); BM_MedicineSearchPerKeystroke sends the list's search at every keystroke, as the
//   screen did before (11 requests), and `requests` counts those. Each iteration's time is the wall time of
//   the burst on the headless tester (virtual time, a scripted server answering 200 medicines at once).
// - BM_InsurerPriceKeystroke: one keystroke in the insurer prices screen's search over 5,000 agreements,
//   the list filtered, rebuilt and laid out (target 16 ms); BM_BarePriceScan looks for the query in
//   texts lower-cased in advance, the floor any filter pays.
//
//   build-bench/bench/medicines_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "harness/run_folder.hpp"
#include "harness/scripted_services.hpp"
#include "net/fake_transport.hpp"
#include "providers/modules/pharmacy_provider.hpp"
#include "screens/verticals/pharmacy/screens/drug_profiles_screen.hpp"
#include "screens/verticals/pharmacy/screens/insurer_prices_screen.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
namespace find = ui::testing::find;

constexpr const char* kProfilesPath = "/api/verticals/pharmacy/drug-profiles/";
constexpr const char* kWord = "amoxicillin";

json medicinesAnswer() {
  json rows = json::array();
  for (int i = 1; i <= 200; ++i) {
    rows.push_back({{"id", i}, {"generic_name", fmt::format("Medicine {}", i)}, {"strength", "500 mg"}, {"dosage_form", "tablet"},
                    {"stock_on_hand", i}});
  }
  return rows;
}

std::size_t searchesSent(const net::FakeTransport& http) {
  std::size_t count = 0;
  for (const auto& sent : http.requestsTo(kProfilesPath)) {
    for (const auto& [name, value] : sent.query) count += name == "search";
  }
  return count;
}

struct MedicinesBench {
  ui::testing::Tester tester{{1280, 720}};
  std::shared_ptr<net::FakeTransport> http = std::make_shared<net::FakeTransport>();

  MedicinesBench() {
    PriceFormatter::configure();
    bench::startScriptedServices(tester.loop(), http, bench::runFolder("medicines_search"));
    ConnectivityService::instance().markReachable();
    http->on(net::Method::get, kProfilesPath).reply(200, medicinesAnswer());
    http->on(net::Method::get, "/api/products/").reply(200, json{{"count", 0}, {"results", json::array()}});
  }
};

void BM_MedicineSearchBurst(benchmark::State& state) {
  MedicinesBench bench;
  bench.tester.pumpView(ui::providerScope(ui::view<DrugProfilesScreen>()));
  bench.tester.pump(50ms);
  std::vector<double> requests;
  for (auto _ : state) {
    const std::size_t before = searchesSent(*bench.http);
    std::string typed;
    for (char letter : std::string(kWord)) {
      typed += letter;
      bench.tester.enterText(find::key("medicines-search"), typed);
      bench.tester.pump(80ms);
    }
    bench.tester.pump(400ms);
    requests.push_back(static_cast<double>(searchesSent(*bench.http) - before));
    bench.tester.enterText(find::key("medicines-search"), "");
    bench.tester.pump(400ms);
  }
  state.counters["requests"] = requests.empty() ? 0 : requests.back();
}
BENCHMARK(BM_MedicineSearchBurst)->Unit(benchmark::kMillisecond);

void BM_MedicineSearchPerKeystroke(benchmark::State& state) {
  MedicinesBench bench;
  bench.tester.pumpView(ui::providerScope(ui::view<DrugProfilesScreen>()));
  bench.tester.pump(50ms);
  state::Container& container = ui::containerOf(bench.tester.one(find::type<DrugProfilesScreen>()));
  std::vector<double> requests;
  for (auto _ : state) {
    const std::size_t before = searchesSent(*bench.http);
    std::string typed;
    for (char letter : std::string(kWord)) {
      typed += letter;
      container.read(drugProfilesProvider.notifier()).search(typed);
      bench.tester.pump(80ms);
    }
    bench.tester.pump(400ms);
    requests.push_back(static_cast<double>(searchesSent(*bench.http) - before));
    container.read(drugProfilesProvider.notifier()).search("");
    bench.tester.pump(400ms);
  }
  state.counters["requests"] = requests.empty() ? 0 : requests.back();
}
BENCHMARK(BM_MedicineSearchPerKeystroke)->Unit(benchmark::kMillisecond);

const std::vector<InsurerDrugPrice>& agreements() {
  static const std::vector<InsurerDrugPrice> list = [] {
    std::vector<InsurerDrugPrice> made;
    for (int i = 0; i < 5'000; ++i) {
      made.push_back(InsurerDrugPrice::fromJson({{"id", i + 1},
                                                 {"insurer", 1 + i % 40},
                                                 {"insurer_name", fmt::format("Insurer {} Health Scheme", i % 40)},
                                                 {"drug", i + 1},
                                                 {"drug_name", fmt::format("Medicine {} {} mg", i, 100 + i % 9 * 50)},
                                                 {"brand_name", i % 3 ? fmt::format("Brand {}", i % 97) : ""},
                                                 {"agreed_price", 10 + i % 300},
                                                 {"effective_coverage_percent", 80},
                                                 {"effective_from", "2026-12-01T00:00:00"},
                                                 {"is_current", i % 5 != 0}}));
    }
    return made;
  }();
  return list;
}

const char* const kPriceKeystrokes[] = {"m", "me", "med", "medi", "medicine 4", "medicine 49", "insurer 3"};

void BM_InsurerPriceKeystroke(benchmark::State& state) {
  PriceFormatter::configure();
  ui::testing::Tester t({1280, 720});
  t.pumpView(ui::providerScope(ui::view<InsurerPricesScreen>(), {insurerDrugPricesProvider.overrideWithValue(agreements())}));
  t.pump();
  t.pump();
  std::size_t i = 0;
  for (auto _ : state) {
    t.enterText(find::key("prices-search"), kPriceKeystrokes[i++ % 7]);
    t.pump();
  }
  if (!t.exists(find::key("prices-list"))) state.SkipWithError("the screen showed no list");
}
BENCHMARK(BM_InsurerPriceKeystroke)->Unit(benchmark::kMillisecond);

// Same as ours: the same keystrokes matched in each price's lowered insurer and medicine names (ours also lists them).
void BM_BarePriceScan(benchmark::State& state) {
  std::vector<std::string> texts;
  for (const auto& price : agreements()) {
    std::string text = price.insurerName + "\n" + price.medicineName();
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    texts.push_back(std::move(text));
  }
  std::size_t i = 0, kept = 0;
  for (auto _ : state) {
    const std::string word = kPriceKeystrokes[i++ % 7];
    for (const auto& text : texts) kept += text.find(word) != std::string::npos;
    benchmark::DoNotOptimize(kept);
  }
}
BENCHMARK(BM_BarePriceScan)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
