// The inventory dashboard, each figure beside a bare program doing the same work:
//   BM_DashboardFirstFrame/N   the dashboard mounted, laid out and painted at 1280x720 over its five sources
//                              already loaded (warm), with N low-stock lines (50 as a server lists them, 20,000
//                              as the device finds them among 100,000 lines); target 300 ms
//   BM_BarePageFirstFrame      a bare page of the same number of cards, texts and icons
//   BM_DeviceDashboardBurst    offline over 100,000 cached lines: a burst of 50 stock notices, then every source
//                              reloaded from the device. `median_ms` (until all five hold their new value,
//                              target 300 ms), `ui_ms` (the loop thread's CPU time meanwhile: what is not off the
//                              UI thread), `rebuilds` (reads of the device's dashboard per burst: 1), `bare_ms`
//                              (sqlite3 running the same reads)
//
//   build-bench/bench/inventory_dashboard_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "async/stream.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/services/sync_service.hpp"
#include "harness/bare_sqlite.hpp"
#include "harness/first_frame.hpp"
#include "harness/loop_timing.hpp"
#include "harness/offline_services.hpp"
#include "harness/signed_in_auth.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/product_providers.hpp"
#include "screens/warehouse/inventory_dashboard_screen.hpp"
#include "stock_lines_fixture.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

constexpr int kCachedLines = 100'000;

std::vector<json> lowStockLines(int count) {
  std::vector<json> lines;
  for (int i = 1; i <= count; ++i) {
    lines.push_back({{"id", i}, {"product", 1 + (i * 7919) % 20000}, {"product_name", fmt::format("Product {}", i)},
                     {"warehouse", 1 + i % 5}, {"warehouse_name", fmt::format("W{}", 1 + i % 5)}, {"quantity_on_hand", i % 5},
                     {"reorder_point", 5}, {"is_low_stock", true}});
  }
  return lines;
}

std::vector<StockTransfer> transfers() {
  std::vector<StockTransfer> list;
  for (int i = 1; i <= 12; ++i) {
    list.push_back(StockTransfer::fromJson({{"id", i}, {"transfer_number", fmt::format("TR-{:04}", i)},
                                            {"status", i % 3 ? "in_transit" : "received"}, {"source_warehouse", 1},
                                            {"destination_warehouse", 2}}));
  }
  return list;
}

void BM_DashboardFirstFrame(benchmark::State& state) {
  PriceFormatter::configure();
  ui::testing::Tester t({1280, 720});
  const auto moving = transfers();
  const std::vector<state::Override> overrides{
      authProvider.overrideWith(bench::signedInAuth({"products.add_product", "warehouse.add_stocktake"})),
      productDashboardStatsProvider.overrideWithValue(
          json{{"total_products", 20000}, {"active_products", 18800}, {"out_of_stock", 412}, {"total_categories", 40},
               {"total_units", 9}, {"inventory_value", 1.25e7}}),
      warehouseDashboardProvider.overrideWithValue(
          json{{"total_warehouses", 5}, {"active_warehouses", 4}, {"total_stock_items", kCachedLines},
               {"out_of_stock_items", 2000}, {"inventory_value", 1.25e6}, {"pending_transfers", 8}}),
      lowStockSummaryProvider.overrideWithValue(lowStockSummaryOf(lowStockLines(static_cast<int>(state.range(0))), kLowStockSummaryLines)),
      expiringSoonProvider.overrideWithValue(lowStockLines(40)),
      stockTransfersProvider.overrideWith([moving](state::Ref) {
        async::StreamController<std::vector<StockTransfer>> controller;
        controller.add(moving);
        return controller.stream();
      })};
  bench::timeWarmFirstFrame(
      state, t, overrides, [] { return ui::view<InventoryDashboardScreen>(); },
      [&] { return t.exists(ui::testing::find::text("Inventory dashboard")); }, "the dashboard did not show");
}
BENCHMARK(BM_DashboardFirstFrame)->Arg(50)->Arg(20000)->Unit(benchmark::kMillisecond);

// Eight figure cards and five panels of six rows, the shape of the dashboard's page.
ui::Node barePage() {
  ui::Nodes cards;
  for (int card = 0; card < 8; ++card) {
    cards.push_back(ui::SizedBox{.width = 290,
                                 .child = ui::Box{.padding = ui::EdgeInsets::all(16),
                                                  .border = {.color = ui::Color::rgb(0xE2E8F0), .width = 1},
                                                  .child = ui::Column{.gap = 6, .children = {ui::Icon{.name = "inventory_2", .size = 20},
                                                                                             ui::Text{.text = fmt::format("{}", 1200 * card)},
                                                                                             ui::Text{.text = fmt::format("Figure {}", card)}}}}});
  }
  ui::Nodes blocks{ui::Wrap{.spacing = 12, .runSpacing = 12, .children = std::move(cards)}};
  for (auto& panel : bench::barePanels(5, 6)) blocks.push_back(std::move(panel));
  return ui::Scroll{.child = ui::Column{.gap = 16, .children = std::move(blocks)}};
}

// Same as ours: a page of eight figure cards and five panels of six rows built, laid out and painted once at 1280x720.
void BM_BarePageFirstFrame(benchmark::State& state) { bench::timeBareFirstFrame(state, barePage); }
BENCHMARK(BM_BarePageFirstFrame)->Unit(benchmark::kMillisecond);

// The reads the device's dashboard makes, over the same file and its indexes: the figures (the stock value
// summed from its column), the low lines counted and the first six listed (by the kept verdict), the expiring
// lines (by their expiry day), the products and the transfers, every column of each row.
void readBare(sqlite3* db) {
  // Same as ours: the low lines by the kept `low_stock` verdict over its partial index, the first six joined
  // to their products for the level they are measured against.
  const std::vector<std::string> statements{
      "SELECT count(*), coalesce(sum(is_active = 1), 0) FROM warehouses",
      "SELECT count(*), coalesce(sum(is_out_of_stock = 1 OR quantity_on_hand <= 0), 0), "
      "coalesce(sum(stock_value), 0.0) FROM stock_items",
      "SELECT count(DISTINCT product_id) FROM stock_items WHERE low_stock = 1",
      "SELECT count(*) FROM stock_transfers WHERE status NOT IN ('received', 'cancelled')",
      "SELECT count(*), count(DISTINCT product_id) + coalesce(sum(product_id IS NULL), 0) FROM stock_items WHERE low_stock = 1",
      "SELECT s.*, p.id AS measured_product, max(coalesce(s.reorder_point, 0), p.low_stock_threshold, p.reorder_point) "
      "AS measured_level FROM stock_items s LEFT JOIN products p ON p.id = s.product_id AND p.is_active = 1 "
      "WHERE s.low_stock = 1 ORDER BY s.product_id, s.id LIMIT 6",
      "SELECT * FROM stock_items WHERE expiry_day BETWEEN date('now', '-2 days') AND date('now', '+32 days')",
      "SELECT * FROM products ORDER BY name",
      "SELECT * FROM stock_transfers"};
  for (const auto& statement : statements) bench::readAllRows(db, statement.c_str());
}

void BM_DeviceDashboardBurst(benchmark::State& state) {
  bench::OfflineServices device("inventory_dashboard");
  bench::fillStockLines(device, kCachedLines);
  auto& loop = device.loop;
  state::Container container;
  int dashboards = 0;
  std::vector<state::ProviderSubscription> watched;
  watched.push_back(container.listen(warehouseDashboardProvider, [&](const auto& value) { dashboards += value.hasValue() && !value.isLoading(); }));
  const auto watch = [&](const auto& provider) { watched.push_back(container.listen(provider, [](const auto&) {})); };
  watch(productDashboardStatsProvider);
  watch(lowStockSummaryProvider);
  watch(expiringSoonProvider);
  watch(stockTransfersProvider);
  const auto loading = [&] {
    return container.read(productDashboardStatsProvider).isLoading() || container.read(warehouseDashboardProvider).isLoading() ||
           container.read(lowStockSummaryProvider).isLoading() || container.read(expiringSoonProvider).isLoading() ||
           container.read(stockTransfersProvider).isLoading();
  };
  loop.runUntil([&] { return !loading(); }, 4min);
  loop.runUntilIdle();
  sqlite3* bare = bench::openBare(device.databaseFile());
  bench::LoopFigures figures;
  int rebuilds = 0;
  std::size_t lowLines = 0;
  for (auto _ : state) {
    const int before = dashboards;
    bench::timed(figures.ours, &figures.ui, [&] {
      for (int notice = 0; notice < 50; ++notice) SyncService::instance().notifyDataChanged(notice % 2 ? "stock" : "stock_movement");
      loop.runUntilIdle();
      loop.advance(450ms);  // the end of the merge window: each source reloads once
      loop.runUntil([&] { return !loading(); }, 4min);
      loop.runUntilIdle();
    });
    rebuilds = dashboards - before;
    lowLines = container.read(lowStockSummaryProvider).valueOrNull() ? container.read(lowStockSummaryProvider).value().lines : 0;
    bench::timed(figures.bare, nullptr, [&] { readBare(bare); });
  }
  sqlite3_close(bare);
  figures.report(state);
  state.counters["rebuilds"] = rebuilds;
  state.counters["low_lines"] = static_cast<double>(lowLines);
}
BENCHMARK(BM_DeviceDashboardBurst)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
