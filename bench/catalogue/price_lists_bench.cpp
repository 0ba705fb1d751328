// The price lists page with every row of a 1,000-entry list shown, three price editors a row, against an
// instant loopback server, each figure beside the bare toolkit doing the same work:
//   BM_PriceTable_ShowAll      "Show all rows" applied in "Filters & view": from the press on "Apply" to the
//                              frame that shows the table of the 1,000 entries the server sent (the request,
//                              the decoding and the first paint). Target: first paint 300 ms
//   BM_PriceTable_Keystroke    one character typed into a row's "New sell" editor with the 1,000 rows shown:
//                              the frame that follows it (the field, its row's margin and the bottom bar).
//                              Target: 30 ms
//   BM_BareTable_Frame         the bare toolkit building, laying out and painting a table of as many visible
//                              rows of three text fields in one frame
//
//   xvfb-run -a build-bench/bench/price_lists_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "harness/first_frame.hpp"
#include "harness/routed_screen.hpp"
#include "screens/products/product_price_lists_screen.hpp"
#include "ui/animation.hpp"
#include "ui/consumer_view.hpp"
#include "ui/keys.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using Route = router::Route<ui::Node>;

constexpr int kEntries = 1000;

void reply(httplib::Response& response, const json& body) { response.set_content(body.dump(), "application/json"); }

json entryRow(int id) {
  return {{"id", id}, {"price_list", 1}, {"product", 500 + id}, {"product_name", fmt::format("Product {}", id)},
          {"product_sku", fmt::format("P-{}", id)}, {"product_current_cost_price", 80}, {"product_current_selling_price", 120},
          {"cost_price", 90}, {"selling_price", 150}, {"wholesale_price", 130}, {"source", "manual"}, {"is_active", true},
          {"effective_from", "2026-01-02"}};
}

void serve(testsupport::LoopbackServer& server) {
  server.get("/api/products/price-lists/", [](const httplib::Request&, httplib::Response& response) {
    reply(response, {{"count", 1}, {"next", nullptr},
                     {"results", json::array({{{"id", 1}, {"name", "Retail"}, {"purpose", "selling"}, {"is_default", true},
                                               {"currency", "MWK"}, {"active_items_count", kEntries}}})}});
  });
  server.get("/api/products/price-list-items/", [](const httplib::Request& request, httplib::Response& response) {
    const int page = std::stoi(request.get_param_value("page"));
    const int size = std::stoi(request.get_param_value("page_size"));
    json results = json::array();
    for (int id = (page - 1) * size + 1; id <= std::min(kEntries, page * size); ++id) results.push_back(entryRow(id));
    reply(response, {{"count", kEntries}, {"next", nullptr}, {"results", results}});
  });
  server.get(R"(/api/.*)", [](const httplib::Request&, httplib::Response& response) {
    reply(response, {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
  });
}

// The page signed in with the rights to edit prices, its first page shown.
struct PricePage : bench::RoutedScreen {
  PricePage() : RoutedScreen({1280, 720}, {"products.change_product", "products.view_product"}) {
    serve(server);
    std::vector<Route> routes{Route{.path = "/products/price-lists",
                                    .builder = [](const router::RouteState&) { return ui::view<ProductPriceListsScreen>(); }}};
    start(std::move(routes), "/products/price-lists");
  }

  bool shown() { return t.exists(find::text("Product 1")) && !t.exists(find::type<ui::Skeleton>()); }
  // Opens "Filters & view" and sets "Show all rows"; the press on "Apply" is the caller's.
  bool openFilters() {
    t.tap(find::key("price-filters"));
    if (!waitFor(find::text("Filters & view"))) return false;
    t.pump(std::chrono::milliseconds(300));
    t.tap(find::key("price-filter-all-rows"));
    t.pump();
    return true;
  }
};

void BM_PriceTable_ShowAll(benchmark::State& state) {
  PricePage page;
  if (!page.waitFor(find::text("Product 1"))) {
    state.SkipWithError("the page did not show the list's entries");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    const bool ready = page.openFilters();
    state.ResumeTiming();
    if (!ready) {
      state.SkipWithError("the filters did not open");
      break;
    }
    page.t.tap(find::key("price-filters-apply"));
    if (!page.t.pumpUntil([&] { return page.shown() && !page.t.exists(find::text("Filters & view")); }, std::chrono::milliseconds(1),
                          100000)) {
      state.SkipWithError("the table did not come back");
      break;
    }
    state.PauseTiming();
    // Back to pages for the next round (not timed).
    if (page.openFilters()) {
      page.t.tap(find::key("price-filters-apply"));
      page.t.pumpUntil([&] { return page.shown() && !page.t.exists(find::text("Filters & view")); }, std::chrono::milliseconds(1), 100000);
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PriceTable_ShowAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_PriceTable_Keystroke(benchmark::State& state) {
  PricePage page;
  if (!page.waitFor(find::text("Product 1")) || !page.openFilters()) {
    state.SkipWithError("the page did not show the list's entries");
    return;
  }
  page.t.tap(find::key("price-filters-apply"));
  page.t.pumpUntil([&] { return page.shown() && !page.t.exists(find::text("Filters & view")); }, std::chrono::milliseconds(1), 100000);
  if (!page.t.exists(find::key("price-selling-1"))) {
    state.SkipWithError("no price editor on the first row");
    return;
  }
  page.t.tap(find::key("price-selling-1"));
  page.t.pump();
  int typed = 0;
  for (auto _ : state) {
    const char digit = static_cast<char>('0' + typed++ % 10);
    page.t.sendKey(ui::LogicalKey::character(static_cast<char32_t>(digit)), {}, std::string(1, digit));
    page.t.pump(std::chrono::milliseconds(16));
    if (typed % 6 == 0) {
      state.PauseTiming();
      for (int i = 0; i < 6; ++i) page.t.sendKey(ui::keys::backspace);
      page.t.pump();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_PriceTable_Keystroke)->Unit(benchmark::kMillisecond)->Iterations(200);

// As many rows as the page shows at 1280x720: a name and three text fields each.
ui::Node bareTable(std::vector<std::unique_ptr<ui::TextController>>& fields) {
  ui::Nodes rows;
  for (int row = 0; row < 12; ++row) {
    ui::Nodes cells{ui::SizedBox{.width = 170, .child = ui::Text{.text = fmt::format("Product {}", row + 1), .maxLines = 1}}};
    for (int column = 0; column < 3; ++column) {
      cells.push_back(ui::SizedBox{.width = 130, .child = ui::TextField{.controller = fields[static_cast<std::size_t>(row * 3 + column)].get()}});
    }
    rows.push_back(ui::Row{.gap = 12, .children = std::move(cells)});
  }
  return ui::Scroll{.child = ui::Column{.gap = 4, .children = std::move(rows)}};
}

// Same as ours: the rows the page shows at 1280x720, a name and three text fields each, to the first frame.
void BM_BareTable_Frame(benchmark::State& state) {
  std::vector<std::unique_ptr<ui::TextController>> fields;
  for (int i = 0; i < 36; ++i) fields.push_back(std::make_unique<ui::TextController>("150.00"));
  bench::timeBareFirstFrame(state, [&] { return bareTable(fields); });
}
BENCHMARK(BM_BareTable_Frame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
