// The supplier portal's catalogue of 5,000 products, served by the loopback server in 25 pages of 200, on
// the headless tester with its rows built lazily, beside a bare paged read of the same pages:
//   BM_SupplierCatalogOnScreen  from opening "/supplier-portal/catalog" (signed in as a supplier) to the frame
//                               that shows the first product of the round's catalogue and the count of all
//                               5,000: the 25 reads, their decoding, the local copy and the page
//                               (`median_ms`, target 2,000 ms), beside `bare_ms`: the same 25 GETs over one
//                               libcurl handle, each body parsed; `ratio` of the medians.
//
//   xvfb-run -a build-bench/bench/supplier_portal_catalog_bench

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "harness/paged_reads.hpp"
#include "harness/routed_screen.hpp"
#include "providers/modules/supplier_portal_provider.hpp"
#include "screens/portals/supplier_portal_screen.hpp"
#include "ui/consumer_view.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using Route = router::Route<ui::Node>;

constexpr int kProducts = 5000;
constexpr int kPageSize = 200;
constexpr int kPages = kProducts / kPageSize;
constexpr const char* kCatalog = "/api/purchases/suppliers/me/products/";

// Each round's products carry its number, so that the page shows that round's catalogue and no other.
std::atomic<int> catalogRound{0};

void reply(httplib::Response& response, const json& body) { response.set_content(body.dump(), "application/json"); }

json productRow(int id, int of) {
  return {{"id", id}, {"supplier", 4}, {"supplier_name", "Own Supplies"}, {"product", 1000 + id},
          {"product_name", fmt::format("Item {}", id)}, {"product_sku", fmt::format("SKU-{}", id)},
          {"supplier_sku", fmt::format("OS-{}", id)}, {"supplier_product_name", fmt::format("Product {} r{}", id, of)},
          {"cost_price", "12.50"}, {"minimum_order_quantity", 10}, {"lead_time_days", 7 + id % 3},
          {"is_preferred", id % 4 == 0}, {"is_active", true}, {"created_at", "2026-01-02T08:00:00Z"}};
}

void serve(testsupport::LoopbackServer& server) {
  server.get("/api/purchases/suppliers/me/", [](const httplib::Request&, httplib::Response& response) {
    reply(response, {{"supplier", {{"id", 4}, {"name", "Own Supplies"}, {"email", "sam@example.com"}, {"status", "active"},
                                   {"supplier_code", "SUP-4"}}}});
  });
  server.get(kCatalog, [&server](const httplib::Request& request, httplib::Response& response) {
    const int page = request.has_param("page") ? std::stoi(request.get_param_value("page")) : 1;
    const int size = request.has_param("page_size") ? std::stoi(request.get_param_value("page_size")) : kPageSize;
    const int of = catalogRound.load();
    json results = json::array();
    for (int id = (page - 1) * size + 1; id <= std::min(kProducts, page * size); ++id) results.push_back(productRow(id, of));
    reply(response, bench::pagedBody(server.url(), kCatalog, page, size, kProducts, std::move(results)));
  });
  bench::serveEmptyPages(server);
}

// The portal's catalogue page on the tester, signed in as the supplier account of a business whose
// portal is the supplier one.
struct CatalogPage : bench::RoutedScreen {
  CatalogPage() : RoutedScreen({1280, 900}, {}) {
    serve(server);
    const json business{{"id", 3}, {"name", "acme"}, {"business_name", "Acme Ltd"}, {"schema_name", "acme"},
                        {"primary_vertical_key", "retail"}, {"portal_types", {"supplier"}}, {"access_kinds", {"supplier"}}};
    const json user{{"id", 7}, {"email", "sam@example.com"}, {"name", "Sam"}, {"is_superuser", false},
                    {"tenant_permissions", {{"is_staff", false}, {"is_superuser", false}, {"permissions", json::array()}}}};
    keyring.entries["user_data"] = user.dump();
    keyring.entries["current_tenant"] = business.dump();
    std::vector<Route> routes{
        Route{.path = "/supplier-portal/catalog",
              .builder = [](const router::RouteState&) { return ui::view<SupplierPortalScreen>(SupplierPortalScreenProps{}); }},
        Route{.path = "/elsewhere", .builder = [](const router::RouteState&) { return ui::Text{.text = "Elsewhere"}; }}};
    start(std::move(routes), "/elsewhere");
  }

  // The round's first product and the count of every product are on screen.
  bool shown(int of) {
    return t.exists(find::text(fmt::format("Product 1 r{}", of))) && t.exists(find::text(std::to_string(kProducts)));
  }
  // Opens the catalogue and pumps frames until the round's catalogue shows; false when it never does.
  bool open(int of) {
    return goUntil("/supplier-portal/catalog", [this, of] { return shown(of); }, 20000);
  }
  // Leaves the page and drops the catalogue read, so that the next opening reads it again.
  void leave() {
    leaveFor("/elsewhere", find::text("Elsewhere"));
    providers().invalidate(currentSupplierProductsProvider);
    t.pump();
  }
};

void BM_SupplierCatalogOnScreen(benchmark::State& state) {
  CatalogPage page;
  catalogRound = 1;
  if (!page.open(1)) {
    state.SkipWithError("the catalogue never showed");
    return;
  }
  CURL* easy = curl_easy_init();
  // The bare side: the 25 pages one after another over one handle.
  // Same as ours: the same 25 pages read one after another on one kept connection, each parsed, every row counted.
  const auto bare = [&] { return bench::barePagedRead(easy, page.server.url(), kCatalog, kPages, kPageSize); };
  const auto prepare = [&](int of) {
    catalogRound = of;
    page.leave();
  };
  bench::timeBesideBare(state, 1, kProducts, prepare, [&](int of) { return page.open(of); }, bare);
  curl_easy_cleanup(easy);
  if (state.counters.count("median_ms") == 0) return;
  state.counters["built_rows"] = static_cast<double>(page.t.count(find::textContaining(fmt::format(" r{}", catalogRound.load()))));
}
BENCHMARK(BM_SupplierCatalogOnScreen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

}  // namespace

BENCHMARK_MAIN();
