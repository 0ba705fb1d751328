// A keystroke in the farm record form while three of its fields pick from long lists:
//
// - `BM_FormKeystroke/rows:1000`: a form with a notes field and three record fields (farm, field,
//   season), each answered with 1,000 rows by a scripted server; one keystroke in the notes, then the
//   frame that rebuilds and lays out the sheet. The choices of a record field are made once per answer,
//   so the frame should cost about what it costs when the pickers are empty.
// - `BM_FormKeystroke/rows:0`: the same form with the three lists empty, the floor of that frame.
// Target: 16 ms a keystroke with the long lists; compare the two medians.
//
// Run by hand:
//
//   build-bench/bench/agri_form_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "data/services/api_read_cache.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/storage_service.hpp"
#include "harness/run_folder.hpp"
#include "harness/scripted_services.hpp"
#include "net/fake_transport.hpp"
#include "screens/verticals/agribusiness/agribusiness_form_sheet.hpp"
#include "screens/verticals/agribusiness/agribusiness_forms.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
namespace find = ui::testing::find;

json listAnswer(const std::string& noun, int rows) {
  json results = json::array();
  for (int i = 1; i <= rows; ++i) {
    results.push_back({{"id", i}, {"name", fmt::format("{} {}", noun, i)}, {"farm", 1 + i % 9},
                       {"farm_name", fmt::format("Farm {}", 1 + i % 9)}, {"active", true}});
  }
  return {{"count", rows}, {"next", nullptr}, {"results", std::move(results)}};
}

AgriForm benchForm() {
  using Kind = AgriFieldKind;
  return AgriForm{.title = "New bench record",
                  .resource = "activities",
                  .steps = {{.title = "The work",
                             .fields = {{.key = "notes", .label = "Notes", .kind = Kind::text},
                                        {.key = "farm", .label = "Farm", .kind = Kind::record, .source = farmsSource()},
                                        {.key = "field", .label = "Field", .kind = Kind::record, .source = fieldsSource()},
                                        {.key = "season", .label = "Season", .kind = Kind::record,
                                         .source = seasonsSource()}}}}};
}

class FormHost final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext&) override { return ui::Text{.text = "host"}; }
  void open() { async::spawn(run(showAgriForm(*this, benchForm())), "bench form"); }

 private:
  static async::Task<void> run(async::Task<std::optional<AgriRow>> form) { co_await std::move(form); }
};

const char* const kTyped[] = {"w", "we", "wee", "weed", "weedi", "weedin", "weeding"};

void BM_FormKeystroke(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  ui::testing::Tester tester({1280, 1000});
  auto http = std::make_shared<net::FakeTransport>();
  bench::startScriptedServices(tester.loop(), http, bench::runFolder(fmt::format("agri_form_{}", rows)));
  ConnectivityService::instance().markReachable();
  http->on(net::Method::get, "/api/verticals/agribusiness/settings/").reply(200, json::object());
  http->on(net::Method::get, "/api/verticals/agribusiness/farms/").reply(200, listAnswer("Farm", rows));
  http->on(net::Method::get, "/api/verticals/agribusiness/fields/").reply(200, listAnswer("Field", rows));
  http->on(net::Method::get, "/api/verticals/agribusiness/seasons/").reply(200, listAnswer("Season", rows));

  tester.pumpView(ui::providerScope(ui::view<FormHost>()));
  tester.view<FormHost>().open();
  for (int frame = 0; frame < 200 && !tester.exists(find::key("agri-field-notes")); ++frame) tester.pump(16ms);
  // Wait for the three lists to arrive: each picker's key carries its row count.
  auto pickersLoaded = [&] {
    for (const char* key : {"farm", "field", "season"}) {
      if (!tester.exists(find::key(fmt::format("agri-field-{}--{}", key, rows)))) return false;
    }
    return true;
  };
  for (int frame = 0; frame < 200 && !pickersLoaded(); ++frame) tester.pump(16ms);
  if (!pickersLoaded()) {
    state.SkipWithError("the pickers never showed their lists");
    return;
  }
  std::size_t i = 0;
  for (auto _ : state) {
    tester.enterText(find::key("agri-field-notes"), kTyped[i++ % 7]);
    tester.pump();
  }
  tester.loop().await(ApiReadCache::instance().whenSaved());
  tester.loop().await(StorageService::whenSaved());
}
BENCHMARK(BM_FormKeystroke)->ArgName("rows")->Arg(1000)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
