// What a stock transfer step reloads afterwards, against the loopback server with 20,000 products and
// 2,000 stock lines on the device: the transfers, the workflow state and summary, the stock of both
// warehouses, the low-stock lists, the inventory dashboard and the product figures, and the re-reads of
// the back-office product list, the till's list and the stock lines of all warehouses. Reported: the wall
// time until every one of them holds its new value (`median_ms`), the loop thread's CPU time meanwhile
// (`ui_ms`, which bounds the longest stall of the UI), and a bare run of the same reads (`bare_ms`: the
// three server reads over libcurl, the 20,000 products twice and the stock lines over sqlite3).
//
//   build-bench/bench/transfer_refresh_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/local/stock/local_stock.hpp"
#include "data/services/local_db_service.hpp"
#include "harness/bare_sqlite.hpp"
#include "harness/bare_curl.hpp"
#include "harness/loop_timing.hpp"
#include "harness/loopback_services.hpp"
#include "harness/run_folder.hpp"
#include "providers/dashboard_provider.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/modules/warehouse_provider.hpp"
#include "providers/product_providers.hpp"
#include "providers/workflow_providers.hpp"
#include "screens/shared/widgets/workflow_object_panel.hpp"
#include "screens/warehouse/stock_transfers_screen.hpp"
#include "support/loopback_server.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
constexpr int kProducts = 20000;
// There is one stock line for each of products 1 to 2,000, so the other 18,000 products have no
// line.
constexpr int kLines = 2000;

void reply(httplib::Response& response, const json& body) { response.set_content(body.dump(), "application/json"); }

// Both the server's transfer list and `Workspace::transfer` are made from this JSON. Its id 5 must
// match `object_id=5` in the bare requests, and its warehouses 1 and 2 must match the two whose
// stock the workspace watches.
json transferJson() {
  return {{"id", 5}, {"transfer_number", "TR-0005"}, {"source_warehouse", 1}, {"source_warehouse_name", "Main"},
          {"destination_warehouse", 2}, {"destination_warehouse_name", "Annex"}, {"status", "in_transit"},
          {"created_at", "2026-12-05T09:30:00"},
          {"items", json::array({{{"id", 50}, {"transfer", 5}, {"product", 7}, {"quantity_requested", 24}}})}};
}

// The server is created on the first call and never deleted, so its URL stays the same for each
// `Workspace` the process builds.
testsupport::LoopbackServer& server() {
  static auto* instance = [] {
    auto* s = new testsupport::LoopbackServer();
    s->get("/api/warehouse/transfers/", [](const httplib::Request&, httplib::Response& response) {
      reply(response, {{"count", 1}, {"next", nullptr}, {"results", json::array({transferJson()})}});
    });
    s->get("/api/workflows/instances/summary/", [](const httplib::Request&, httplib::Response& response) {
      reply(response, {{"open_count", 3}});
    });
    s->get("/api/workflows/instances/", [](const httplib::Request&, httplib::Response& response) {
      reply(response, {{"count", 1}, {"next", nullptr},
                       {"results", json::array({{{"id", "55"}, {"definition_name", "Transfers"}, {"current_state_name", "Received"}}})}});
    });
    // This pattern also matches the three paths registered before it. Any other GET under `/api/`
    // gets a valid but empty page whose null `next` ends the paging.
    s->get(R"(/api/.*)", [](const httplib::Request&, httplib::Response& response) {
      reply(response, {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    });
    return s;
  }();
  return *instance;
}

// The device's catalogue and stock, the providers the screens would be watching, and both product lists.
struct Workspace {
  // Members are destroyed in reverse order: the subscriptions go first, then the container they
  // belong to, and the services last. Keep this order when adding a member.
  bench::LoopbackServices services{bench::runFolder("transfer_refresh"), server().url()};
  state::Container container;
  std::vector<state::ProviderSubscription> watched;
  StockTransfer transfer = StockTransfer::fromJson(transferJson());

  Workspace() {
    std::string values;
    // All rows go into one INSERT, with a comma before each row but the first. For i = 7 the row
    // is (7, 'Product 7', 'SKU7', '6000000000007', 2.5, 100, 1, 1).
    for (int i = 1; i <= kProducts; ++i) {
      if (!values.empty()) values += ",";
      values += "(" + std::to_string(i) + ", 'Product " + std::to_string(i) + "', 'SKU" + std::to_string(i) + "', '" +
                std::to_string(6000000000000LL + i) + "', 2.5, 100, 1, 1)";
    }
    auto& loop = services.loop;
    loop.await(LocalDbService::instance().database().customStatement(
        "INSERT INTO products (id, name, sku, barcode, selling_price, stock_quantity, track_inventory, is_active) VALUES " + values));
    for (int i = 1; i <= kLines; ++i) {
      json line{{"id", i}, {"warehouse", 1 + i % 2}, {"product", i}, {"product_name", "Product " + std::to_string(i)},
                {"quantity_on_hand", i % 40}, {"reorder_point", 5}};
      loop.await(LocalDbService::instance().area<LocalStock>().upsertStockItemMap(std::move(line)));
    }
    container.read(productsProvider.notifier());
    container.read(posProductsProvider.notifier()).loadForTerminal(std::nullopt);
    container.read(allStockItemsProvider.notifier());
    // The wait is limited to 60 s and its outcome is not checked here; the benchmark checks the
    // list's size again before it measures.
    loop.runUntil([&] { return container.read(posProductsProvider).sellableProducts().size() >= kProducts; }, 60s);
    // The callback does nothing, because values are polled through `loading()`. The subscription
    // is what counts, and `watched` holds it for as long as the workspace lives.
    auto watch = [&](const auto& provider) { watched.push_back(container.listen(provider, [](const auto&) {})); };
    watch(stockTransfersProvider);
    watch(workflowSummaryProvider);
    watch(workflowInstancesProvider(workflowPanelQuery("stock_transfer", "stocktransfer", transfer.id)));
    watch(warehouseStockItemsProvider(1));
    watch(warehouseStockItemsProvider(2));
    watch(lowStockReportProvider);
    watch(lowStockProductsProvider);
    watch(dashboard::lowStockProductsProvider);
    watch(warehouseDashboardProvider);
    watch(productDashboardStatsProvider);
    // The first loads finish here, so they are not counted in the first timed step.
    settle();
  }

  // This names the same ten providers the constructor watches, with the same workflow query and
  // warehouse ids. A provider added there must be added here too, or `settle()` will not wait for
  // its load.
  bool loading() {
    auto& c = container;
    return c.read(stockTransfersProvider).isLoading() || c.read(workflowSummaryProvider).isLoading() ||
           c.read(workflowInstancesProvider(workflowPanelQuery("stock_transfer", "stocktransfer", transfer.id))).isLoading() ||
           c.read(warehouseStockItemsProvider(1)).isLoading() || c.read(warehouseStockItemsProvider(2)).isLoading() ||
           c.read(lowStockReportProvider).isLoading() || c.read(lowStockProductsProvider).isLoading() ||
           c.read(dashboard::lowStockProductsProvider).isLoading() || c.read(warehouseDashboardProvider).isLoading() ||
           c.read(productDashboardStatsProvider).isLoading();
  }
  // The two product lists and the list of all stock lines are not part of `loading()`; their work
  // is left to the `runUntilIdle` that follows the polling.
  void settle() {
    services.loop.runUntil([&] { return !loading(); }, 60s);
    services.loop.runUntilIdle();
  }
};

// The workspace is filled once per run of this function, outside the measured loop, and every
// iteration refreshes after the same transfer.
void BM_TransferStepReloads(benchmark::State& state) {
  Workspace workspace;
  auto& loop = workspace.services.loop;
  // Returning here is simple because neither the curl handle nor the bare database connection has
  // been opened yet.
  if (workspace.container.read(posProductsProvider).sellableProducts().size() < kProducts) {
    state.SkipWithError("the till's list never held the 20,000 products");
    return;
  }
  bench::LoopFigures figures;
  CURL* easy = curl_easy_init();
  // The folder name has to be the one `Workspace` gives its services, so that the bare reads see
  // the rows the constructor stored.
  sqlite3* bare = bench::openBare(bench::runFolder("transfer_refresh") / "tavrin_bench.db");
  for (auto _ : state) {
    // The clock covers the refresh task and then `settle()`, so it stops only after the watched
    // providers have left their loading state, not when the task returns.
    bench::timed(figures.ours, &figures.ui, [&] {
      bench::finish(loop, refreshAfterTransferStep(workspace.container, workspace.transfer));
      workspace.settle();
    });
    // No CPU figure is collected for the bare side, hence the null pointer.
    bench::timed(figures.bare, nullptr, [&] {
      for (const char* path : {"/api/warehouse/transfers/?page=1&page_size=100", "/api/workflows/instances/summary/",
                               "/api/workflows/instances/?page=1&page_size=1&workflow_type=stock_transfer&object_id=5&model=stocktransfer"}) {
        benchmark::DoNotOptimize(bench::bareGet(easy, server().url() + path));
      }
      // One pass stands for the back-office list and one for the till's list, as each reads the
      // products again.
      for (int list = 0; list < 2; ++list) benchmark::DoNotOptimize(bench::readAllRows(bare, "SELECT * FROM products"));
      benchmark::DoNotOptimize(bench::readAllRows(bare, "SELECT * FROM stock_items"));
    });
  }
  sqlite3_close(bare);
  curl_easy_cleanup(easy);
  figures.report(state);
}

}  // namespace

// Each iteration runs both the app's reload and the bare reads, so the framework's own time per
// iteration is their sum; compare the reported counters instead. The fixed count gives ten samples
// of each per repetition.
BENCHMARK(BM_TransferStepReloads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK_MAIN();
