// An open work order page rebuilt 100 times (its parent rebuilding it, as a window or list change does)
// against the loopback server: the page's materials come from the order's bill of materials, which must
// be asked for once, not once per build. Reported per 100 rebuilds: the wall time (`median_ms`), beside a
// bare page of the same rows rebuilt as often after one bare libcurl read of the bill (`bare_ms`, `ratio`),
// and the bill's reads over the whole run, the first load included (`standard_reads`, 1).
//
//   build-bench/bench/work_order_rebuild_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness/bare_curl.hpp"
#include "harness/loop_timing.hpp"
#include "harness/routed_screen.hpp"
#include "screens/production/manufacturing/work_order_screen.hpp"
#include "ui/consumer_view.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using Route = router::Route<ui::Node>;

constexpr int kRebuilds = 100;
constexpr const char* kStandardPath = "/api/production/recipes/7/standard/";

json orderJson() {
  json stages = json::array();
  for (int i = 1; i <= 4; ++i) stages.push_back({{"id", i}, {"name", "Stage " + std::to_string(i)}, {"status", i == 1 ? "done" : ""}, {"standard_minutes", 45}});
  json labour = json::array();
  for (int i = 1; i <= 6; ++i) labour.push_back({{"id", i}, {"worker_name", "Worker " + std::to_string(i)}, {"hours", 2.5}, {"rate", 10}, {"cost", 25}});
  return {{"id", 5},       {"recipe", 7},         {"number", "WO-0005"},  {"product_name", "Bread"}, {"unit", "loaves"},
          {"status", "in_progress"}, {"planned_quantity", 120}, {"lot_number", "LOT-0005"}, {"stages", stages}, {"labour", labour}};
}

json standardJson() {
  json inputs = json::array();
  for (int i = 1; i <= 12; ++i) {
    inputs.push_back({{"product", 30 + i}, {"product_name", "Material " + std::to_string(i)}, {"quantity", 4.5 * i}, {"unit_label", "kg"},
                      {"on_hand", 40}, {"unit_cost", 2.25}, {"tracks_stock", true}});
  }
  return {{"inputs", inputs}};
}

void serve(testsupport::LoopbackServer& server) {
  server.get(R"(/api/.*)", [](const httplib::Request& request, httplib::Response& response) {
    json body = json::array();
    if (request.path == "/api/production/work-orders/5/") body = orderJson();
    if (request.path == kStandardPath) body = standardJson();
    if (request.path == "/api/production/manufacturing/settings/") body = json::object();
    response.set_content(body.dump(), "application/json");
  });
}

// Rebuilds what it holds each time it is told to: its child is made anew, so the child rebuilds too.
struct RebuilderProps {
  std::function<ui::Node()> child;
};
class Rebuilder final : public ui::StatefulViewOf<RebuilderProps> {
 public:
  ui::Node build(ui::BuildContext&) override { return props().child(); }
  void again() { setState(); }
};

struct OrderPage : bench::RoutedScreen {
  OrderPage() : RoutedScreen({1280, 720}, {"change_productionbatch"}) {
    serve(server);
    start({Route{.path = "/verticals/manufacturing/work-orders/:id", .builder = [](const router::RouteState&) -> ui::Node {
             return ui::view<Rebuilder>(RebuilderProps{.child = [] { return ui::view<WorkOrderScreen>(WorkOrderScreenProps{.id = 5}); }});
           }}},
          "/verticals/manufacturing/work-orders/5");
  }
  std::size_t standardReads() const { return server.requestsTo(kStandardPath).size(); }
};

// The same rows as plain texts: the summary, four stages, six bookings and twelve materials.
ui::Node barePage(const json& standard) {
  ui::Nodes rows;
  for (int i = 0; i < 7; ++i) rows.push_back(ui::Row{.gap = 8, .children = {ui::Text{.text = "Label"}, ui::Text{.text = "Value"}}});
  for (int i = 0; i < 10; ++i) rows.push_back(ui::Row{.gap = 8, .children = {ui::Text{.text = "Stage or booking"}, ui::Text{.text = "2.5 h"}}});
  for (const json& input : standard.value("inputs", json::array())) {
    rows.push_back(ui::Row{.gap = 8,
                           .children = {ui::Text{.text = input["product_name"].get<std::string>()},
                                        ui::Text{.text = std::to_string(input["quantity"].get<double>())}, ui::Text{.text = "40 in stock"}}});
  }
  return ui::Scroll{.child = ui::Column{.gap = 10, .children = std::move(rows)}};
}

void BM_WorkOrderPage_100Rebuilds(benchmark::State& state) {
  OrderPage page;
  if (!page.waitFor(find::text("Material 12"))) {
    state.SkipWithError("the page did not show its materials");
    return;
  }
  // The bare side: the bill read once over libcurl, then a plain page of its rows rebuilt as often.
  ui::testing::Tester bare{{1280, 720}};
  CURL* easy = curl_easy_init();
  json standard = json::object();
  bare.pumpView(ui::view<Rebuilder>(RebuilderProps{.child = [&standard] { return barePage(standard); }}));
  bench::LoopFigures figures;
  for (auto _ : state) {
    bench::timed(figures.ours, &figures.ui, [&] {
      for (int i = 0; i < kRebuilds; ++i) {
        page.t.view<Rebuilder>().again();
        page.t.pump();
      }
    });
    bench::timed(figures.bare, nullptr, [&] {
      standard = json::parse(bench::bareGet(easy, page.server.url() + kStandardPath));
      for (int i = 0; i < kRebuilds; ++i) {
        bare.view<Rebuilder>().again();
        bare.pump();
      }
    });
  }
  curl_easy_cleanup(easy);
  // The bare reads went to the same server: take them off.
  const std::size_t reads = page.standardReads() - static_cast<std::size_t>(state.iterations());
  if (!page.t.exists(find::text("Material 12"))) state.SkipWithError("the materials went away");
  if (reads != 1) state.SkipWithError("the bill of materials was read more than once");
  figures.report(state);
  state.counters["standard_reads"] = static_cast<double>(reads);
}
BENCHMARK(BM_WorkOrderPage_100Rebuilds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
