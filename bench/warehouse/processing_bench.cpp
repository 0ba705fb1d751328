// The processing form over a catalogue of 20,000 products, against the loopback server:
//  - the picker read of every active product (40 pages of 500) from the server, beside bare libcurl GETs of
//    the same pages parsed by nlohmann-json, and from the device's copy, beside a bare sqlite3 read of the
//    products table;
//  - opening the form (the products read, the page drawn), beside the bare GETs and parsing;
//  - one keystroke in an amount field of a form with 20 lines and its outcome shown (the whole page
//    rebuilt, checks and outcome recomputed), beside a bare page of 20 text fields rebuilt after a keystroke.
// Reported: the medians of each run (`median_ms`), the loop thread's CPU time (`ui_ms`), `bare_ms` and
// `ratio`.
//
//   build-bench/bench/processing_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sqlite3.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/repositories/product_repository.hpp"
#include "harness/bare_curl.hpp"
#include "harness/bare_sqlite.hpp"
#include "harness/loop_timing.hpp"
#include "harness/loopback_services.hpp"
#include "harness/routed_screen.hpp"
#include "harness/run_folder.hpp"
#include "screens/production/processing/processing_form_screen.hpp"
#include "support/loopback_server.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
namespace find = ui::testing::find;
using Route = router::Route<ui::Node>;

constexpr int kProducts = 20000;
constexpr int kPageSize = 500;
constexpr int kStocked = 20;  // products with stock in warehouse 3

json productJson(int id, double stock) {
  char name[32];
  std::snprintf(name, sizeof name, "Product %05d", id);
  return {{"id", id},         {"name", name}, {"sku", "SKU" + std::to_string(id)}, {"cost_price", 2.5}, {"selling_price", 4},
          {"stock_quantity", stock}, {"is_active", true},
          {"unit_details", {{"id", 1}, {"code", "kg"}, {"symbol", "kg"}, {"category", "weight"}, {"conversion_factor", 1}, {"is_base_unit", true}}}};
}

// The catalogue's pages as the server sends them, made once.
struct Catalogue {
  std::vector<std::string> pages;  // page n at n - 1
  std::string stocked;
  Catalogue() {
    const int count = kProducts / kPageSize;
    for (int page = 0; page < count; ++page) {
      json results = json::array();
      for (int i = 1; i <= kPageSize; ++i) results.push_back(productJson(page * kPageSize + i, 100));
      pages.push_back(json{{"count", kProducts}, {"next", page + 1 < count ? json("next") : json(nullptr)}, {"results", results}}.dump());
    }
    json results = json::array();
    for (int i = 1; i <= kStocked; ++i) results.push_back(productJson(i, 1000));
    stocked = json{{"count", kStocked}, {"next", nullptr}, {"results", results}}.dump();
  }
};
const Catalogue& catalogue() {
  static const Catalogue made;
  return made;
}

void serve(testsupport::LoopbackServer& server) {
  server.get("/api/products/", [](const httplib::Request& request, httplib::Response& response) {
    if (request.has_param("in_warehouse")) {
      response.set_content(catalogue().stocked, "application/json");
      return;
    }
    const int page = request.has_param("page") ? std::stoi(request.get_param_value("page")) : 1;
    if (page < 1 || page > static_cast<int>(catalogue().pages.size())) {
      response.set_content(R"({"count":20000,"next":null,"results":[]})", "application/json");
      return;
    }
    response.set_content(catalogue().pages[page - 1], "application/json");
  });
  server.get(R"(/api/.*)", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"count":0,"next":null,"results":[]})", "application/json");
  });
}

testsupport::LoopbackServer& sharedServer() {
  static auto* server = [] {
    auto* made = new testsupport::LoopbackServer();
    serve(*made);
    return made;
  }();
  return *server;
}

// The bare side of a catalogue read: the same pages over libcurl, parsed.
void bareCatalogueRead(CURL* easy, const std::string& url) {
  for (int page = 1; page <= kProducts / kPageSize; ++page) {
    const std::string body = bench::bareGet(easy, url + "/api/products/?page=" + std::to_string(page) + "&page_size=500");
    benchmark::DoNotOptimize(json::parse(body));
  }
}

void BM_PickerProducts(benchmark::State& state) {
  const bool local = state.range(0) == 1;
  bench::LoopbackServices services(bench::runFolder("processing_picker"), sharedServer().url());
  ProductRepository repository;
  // The first read online also keeps the catalogue on the device.
  const auto first = services.loop.await(repository.getInventoryPickerProducts());
  if (first.size() != static_cast<std::size_t>(kProducts)) {
    state.SkipWithError("the catalogue was not read whole");
    return;
  }
  if (local) ConnectivityService::instance().markOffline();
  CURL* easy = curl_easy_init();
  sqlite3* bare = local ? bench::openBare(bench::runFolder("processing_picker") / "tavrin_bench.db") : nullptr;
  bench::LoopFigures figures;
  std::size_t read = 0;
  for (auto _ : state) {
    bench::timed(figures.ours, &figures.ui, [&] { read = services.loop.await(repository.getInventoryPickerProducts()).size(); });
    bench::timed(figures.bare, nullptr, [&] {
      if (local) {
        benchmark::DoNotOptimize(bench::readAllRows(bare, "SELECT * FROM products"));
      } else {
        bareCatalogueRead(easy, sharedServer().url());
      }
    });
  }
  if (bare) sqlite3_close(bare);
  curl_easy_cleanup(easy);
  if (read != static_cast<std::size_t>(kProducts)) state.SkipWithError("a read missed products");
  figures.report(state);
}
BENCHMARK(BM_PickerProducts)->Arg(0)->Arg(1)->ArgName("local")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

struct FormPage : bench::RoutedScreen {
  FormPage() : RoutedScreen({1280, 8000}, {"add_product"}) {
    serve(server);
    start({Route{.path = "/home", .builder = [](const router::RouteState&) -> ui::Node { return ui::Text{.text = "Home"}; }},
           Route{.path = "/warehouse/processing/new",
                 .builder = [](const router::RouteState&) { return ui::view<ProcessingFormScreen>(); }}},
          "/home");
  }
  bool open() {
    router->go("/warehouse/processing/new");
    return t.pumpUntil([&] { return t.exists(find::type<ProcessingFormScreen>()) && !t.view<ProcessingFormScreen>().loading(); },
                       1ms, 1000000);
  }
};

void BM_ProcessingFormOpens(benchmark::State& state) {
  FormPage page;
  CURL* easy = curl_easy_init();
  bench::LoopFigures figures;
  bool opened = true;
  for (auto _ : state) {
    page.router->go("/home");
    page.t.pump();
    bench::timed(figures.ours, &figures.ui, [&] { opened = page.open() && opened; });
    bench::timed(figures.bare, nullptr, [&] { bareCatalogueRead(easy, page.server.url()); });
  }
  curl_easy_cleanup(easy);
  if (!opened || page.t.view<ProcessingFormScreen>().lines().allProducts.size() != static_cast<std::size_t>(kProducts)) {
    state.SkipWithError("the form did not open with the catalogue");
  }
  figures.report(state);
}
BENCHMARK(BM_ProcessingFormOpens)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Rebuilds what it holds each time a field changes.
class BareLines final : public ui::StatefulView {
 public:
  ui::Node build(ui::BuildContext&) override {
    ui::Nodes rows;
    for (int i = 0; i < 20; ++i) {
      rows.push_back(ui::Row{.gap = 8,
                             .children = {ui::Expanded{.child = ui::Text{.text = "Product " + std::to_string(i)}},
                                          ui::Expanded{.child = ui::TextField{.key = "bare-" + std::to_string(i), .controller = &fields_[i],
                                                                              .label = "How much",
                                                                              .onChanged = [this](const std::string&) { setState(); }}}}});
    }
    return ui::Scroll{.child = ui::Column{.gap = 10, .children = std::move(rows)}};
  }

 private:
  ui::TextController fields_[20];
};

void BM_ProcessingFormKeystroke(benchmark::State& state) {
  FormPage page;
  if (!page.open()) {
    state.SkipWithError("the form did not open");
    return;
  }
  auto& form = page.t.view<ProcessingFormScreen>();
  form._setSource(3);
  page.t.pumpUntil([&] { return form.lines().warehouseLoaded(3); }, 1ms, 100000);
  page.t.loop().await(form._setOutput(4));
  page.t.pump();
  // Ten inputs from the stocked products and ten outputs from the rest of the catalogue, done at once.
  form._update([&] {
    form.inputs().clear();
    form.outputs().clear();
    for (int i = 0; i < 10; ++i) {
      auto input = std::make_unique<ProcessingLine>("main", form.lines().productById(i + 1, 3));
      input->amount.setText("10");
      form.inputs().push_back(std::move(input));
      auto output = std::make_unique<ProcessingLine>(i < 8 ? "main" : "by_product", form.lines().productById(5000 + i * 1000, 4));
      output->amount.setText("8");
      form.outputs().push_back(std::move(output));
    }
  });
  page.t.pump();
  page.t.tap(find::text("Done"));
  page.t.pump();
  if (!page.t.exists(find::key("processing-result"))) {
    state.SkipWithError("the outcome is not shown");
    return;
  }
  ui::testing::Tester bare{{1280, 8000}};
  bare.pumpView(ui::view<BareLines>());
  bench::LoopFigures figures;
  int stroke = 0;
  for (auto _ : state) {
    const std::string typed = (++stroke % 2) ? "11" : "10";
    bench::timed(figures.ours, &figures.ui, [&] {
      page.t.enterText(find::key("processing-input-0-amount"), typed);
      page.t.pump();
    });
    bench::timed(figures.bare, nullptr, [&] {
      bare.enterText(find::key("bare-0"), typed);
      bare.pump();
    });
  }
  if (form.inputs()[0]->amount.text().empty()) state.SkipWithError("the keystrokes did not arrive");
  figures.report(state);
}
BENCHMARK(BM_ProcessingFormKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
