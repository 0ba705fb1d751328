// The stock adjustment screen saving offline over 10,000 products with a stock line each on the device,
// beside bare sqlite3 and the bare toolkit doing the same work:
//   BM_OfflineAdjustment_Screen  the screen at 1280x720 with "Remove Stock" and 1 typed, timed from the tap
//                                on "Apply Adjustment" to the frame in which the screen has closed: the
//                                queued write (queue row, adjustment, line, movement, product total), the
//                                open catalogue list's first page made again from the device's whole
//                                catalogue, the adjusted product's stock patched into the till's list (loaded
//                                for the warehouse), and the frames between; the stock lines' list is not
//                                open, so it is not read. Target: 100 ms. Its counters time, once after the
//                                rounds, the write and each reload on its own.
//   BM_OfflineAdjustment_Bare    sqlite3 writing the same rows in one transaction on a file of the same
//                                10,000 products and lines, reading every product once and the adjusted
//                                product's lines, then the toolkit swapping a page for another in one frame.
// Run under a display with --benchmark_repetitions=5 --benchmark_report_aggregates_only=true and compare
// the medians:
//
//   xvfb-run -a build-bench/bench/stock_adjustment_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_db_service.hpp"
#include "harness/bare_sqlite.hpp"
#include "harness/run_folder.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/warehouse_provider.hpp"
#include "providers/product_providers.hpp"
#include "screens/products/stock_adjustment_screen.hpp"
#include "support/loopback_server.hpp"
#include "support/till_screen_services.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using Route = router::Route<ui::Node>;

constexpr int kLines = 10'000;

std::vector<json> products() {
  std::vector<json> list;
  for (int id = 1; id <= kLines; ++id) {
    list.push_back({{"id", id}, {"name", fmt::format("Product {}", id)}, {"sku", fmt::format("SKU{}", id)}, {"stock_quantity", 1000},
                    {"is_active", true}, {"track_inventory", true}, {"low_stock_threshold", 10}, {"reorder_point", 5}});
  }
  return list;
}

std::vector<json> stockLines() {
  std::vector<json> list;
  for (int id = 1; id <= kLines; ++id) {
    list.push_back({{"id", id}, {"warehouse", 1}, {"product", id}, {"quantity_on_hand", 1000}, {"quantity_available", 1000},
                    {"product_name", fmt::format("Product {}", id)}, {"warehouse_name", "Main"}});
  }
  return list;
}

std::vector<Route> routes() {
  return {Route{.path = "/products/list", .builder = [](const router::RouteState&) { return ui::Text{.text = "product list"}; }},
          Route{.path = "/products/:id/stock-adjustment",
                .builder = [](const router::RouteState& s) {
                  return ui::view<StockAdjustmentScreen>(StockAdjustmentProps{.productId = std::stoll(s.pathParameters.at("id"))});
                }},
          Route{.path = "/products/:id", .builder = [](const router::RouteState&) { return ui::Text{.text = "product"}; }}};
}

async::Task<void> pushed(ui::AppRouter& router) { co_await router.push("/products/1/stock-adjustment"); }

void BM_OfflineAdjustment_Screen(benchmark::State& state) {
  ui::testing::Tester t({1280, 720});
  TempFolder folder;
  FakeKeyring keyring;
  bool network = true;
  testsupport::LoopbackServer server;
  auto transport = testsupport::startTillScreenServices(t.loop(), keyring, folder, &network, server.url(),
                                                        {"warehouse.add_stockadjustment"});
  // No server: nothing answers, so the device stays offline.
  server.stop();
  network = false;
  ConnectivityService::instance().markOffline();
  router::RouterConfig<ui::Node> config{.routes = routes(), .initialLocation = "/products/list"};
  auto router = std::make_unique<ui::AppRouter>(std::move(config));
  router->start("/products/list");
  t.pumpView(ui::providerScope(ui::SnackBarHost{.child = ui::routerView(*router)}));
  t.loop().await(ui::containerOf(t.one(find::type<ui::RouterView>())).read(authProvider.notifier()).loadStoredAuth());
  auto& local = LocalDbService::instance();
  t.loop().await(local.configureForTenant("acme"));
  t.loop().await(local.area<LocalStock>().insertWarehouseMaps(
      {{{"id", 1}, {"name", "Main"}, {"code", "M"}, {"is_active", true}, {"is_default", true}}}));
  t.loop().await(local.area<LocalStock>().insertAdjustmentReasons(
      {{{"id", 3}, {"name", "Damaged"}, {"direction", "decrease"}, {"requires_approval", false}, {"is_active", true}}}));
  t.loop().await(local.area<LocalCatalogue>().insertProductModels(products()));
  t.loop().await(local.area<LocalStock>().insertStockItemModels(stockLines()));
  // The till's list of the warehouse, whole, as a till in use holds it.
  auto& till = ui::containerOf(t.one(find::type<ui::RouterView>())).read(posProductsProvider.notifier());
  till.loadForTerminal(1);
  t.loop().await(till.untilWhole());
  // The catalogue's first page, as the product list the screen is opened from holds it; the stock lines' list
  // is not open (the save reads it again only where it is).
  auto& catalogue = ui::containerOf(t.one(find::type<ui::RouterView>())).read(productsProvider.notifier());
  t.loop().await(catalogue.loadProducts(true));
  if (catalogue.state().products.empty()) {
    state.SkipWithError("the catalogue's list did not load from the device");
    return;
  }

  auto openScreen = [&] {
    // The last round's message would cover the button.
    t.pumpUntil([&] { return !t.exists(find::text("Stock adjustment saved offline and will sync when online")); },
                std::chrono::milliseconds(16), 100000);
    async::spawn(pushed(*router), "push adjustment");
    const bool ready = t.pumpUntil([&] { return t.exists(find::textContaining("In Main: ")); }, std::chrono::milliseconds(1), 100000);
    t.tap(find::text("Remove Stock"));
    t.pump();
    t.enterText(find::key("adjustment-quantity"), "1");
    t.pump();
    return ready;
  };
  auto closed = [&] { return !t.exists(find::type<StockAdjustmentScreen>()); };
  for (auto _ : state) {
    state.PauseTiming();
    t.loop().await(local.database().customStatement("DELETE FROM sync_queue"));
    if (!openScreen()) {
      state.SkipWithError("the screen did not show the warehouse's stock");
      break;
    }
    state.ResumeTiming();
    t.tap(find::text("Apply Adjustment"));
    if (!t.pumpUntil(closed, std::chrono::milliseconds(1), 100000)) {
      std::string shown = "the screen did not close:";
      for (const ui::Element* text : t.findAll(find::type<ui::Text>())) shown += " [" + text->textContent() + "]";
      state.SkipWithError(shown.c_str());
      break;
    }
  }
  // Where the time goes, once more after the timed rounds: the queued write and each reload on its own.
  {
    auto& providers = ui::containerOf(t.one(find::type<ui::RouterView>()));
    WarehouseRepository repository;
    auto timed = [&](const char* name, auto task) {
      const auto start = std::chrono::steady_clock::now();
      t.loop().await(std::move(task));
      state.counters[name] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    const json payload{{"warehouse_id", 1}, {"reason_id", 3}, {"notes", "Shelf"},
                       {"items", json::array({{{"product_id", 1}, {"quantity_change", -1}}})}};
    timed("write_ms", repository.createStockAdjustment(payload));
    timed("catalogue_ms", providers.read(productsProvider.notifier()).refreshFromCache());
    std::set<std::int64_t> adjusted{1};
    timed("till_ms", providers.read(posProductsProvider.notifier()).refreshTerminalStockFromCache(std::move(adjusted)));
    timed("lines_ms", providers.read(allStockItemsProvider.notifier()).refreshFromCache());
  }
  router.reset();
  testsupport::endTillScreenServices(t, router, folder, &network, transport);
}
BENCHMARK(BM_OfflineAdjustment_Screen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void exec(sqlite3* db, const std::string& statement) {
  bench::checkSqlite(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), db);
}

// Every row of the prepared `query`, each column read as text; the statement is reset for the next run.
std::size_t readAll(sqlite3_stmt* query) {
  std::size_t bytes = 0;
  while (sqlite3_step(query) == SQLITE_ROW) {
    for (int c = 0; c < sqlite3_column_count(query); ++c) {
      const unsigned char* text = sqlite3_column_text(query, c);
      if (text) bytes += std::string(reinterpret_cast<const char*>(text)).size();
    }
  }
  sqlite3_reset(query);
  return bytes;
}

// The bare save's statements, each prepared once and bound again at every save, as the store keeps its own.
struct BareAdjustment {
  bench::KeptStatements kept;
  sqlite3_stmt* begin = kept.prepare("BEGIN");
  sqlite3_stmt* queue = kept.prepare("INSERT INTO sync_queue VALUES (?, 'POST', '/api/warehouse/adjustments/', ?)");
  sqlite3_stmt* adjustment = kept.prepare("INSERT INTO stock_adjustments VALUES (?, ?)");
  sqlite3_stmt* item =
      kept.prepare("INSERT INTO stock_adjustment_items (adjustment_id, product_id, quantity_change) VALUES (?, 1, -1)");
  sqlite3_stmt* line = kept.prepare("SELECT * FROM stock_items WHERE product_id = 1 AND warehouse_id = 1");
  sqlite3_stmt* change =
      kept.prepare("UPDATE stock_items SET quantity_on_hand = quantity_on_hand - 1 WHERE product_id = 1 AND warehouse_id = 1");
  sqlite3_stmt* movement = kept.prepare("INSERT INTO stock_movements (product_id, quantity, data_json) VALUES (1, -1, '{}')");
  sqlite3_stmt* total = kept.prepare(
      "UPDATE products SET stock_quantity = (SELECT SUM(quantity_on_hand) FROM stock_items WHERE product_id = 1) WHERE id = 1");
  sqlite3_stmt* commit = kept.prepare("COMMIT");
  sqlite3_stmt* everyProduct = kept.prepare("SELECT * FROM products");
  sqlite3_stmt* productLines = kept.prepare("SELECT * FROM stock_items WHERE product_id = 1");

  explicit BareAdjustment(sqlite3* db) : kept(db) {}
  void run(sqlite3_stmt* statement) const { kept.run(statement); }

  // The save in one transaction, then every product and the adjusted product's lines.
  std::size_t save(int round, const json& payload) {
    const std::string key = fmt::format("bare_{}", round);
    const std::string text = payload.dump();
    const std::int64_t id = -(round + 1);
    run(begin);
    sqlite3_bind_text(queue, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(queue, 2, text.c_str(), -1, SQLITE_TRANSIENT);
    run(queue);
    sqlite3_bind_int64(adjustment, 1, id);
    sqlite3_bind_text(adjustment, 2, text.c_str(), -1, SQLITE_TRANSIENT);
    run(adjustment);
    sqlite3_bind_int64(item, 1, id);
    run(item);
    readAll(line);
    run(change);
    run(movement);
    run(total);
    run(commit);
    return readAll(everyProduct) + readAll(productLines);
  }
};

// Same as ours: the adjustment's queue row, records, stock change, movement and total, prepared once, one commit; then
// the whole catalogue read (the open catalogue list's first page is made from it) and the adjusted product's lines
// (the till's patch). The stock lines' list is open in neither.
void BM_OfflineAdjustment_Bare(benchmark::State& state) {
  const std::filesystem::path file = bench::runFolder("stock_adjustment_bare") / "bare.db";
  std::filesystem::create_directories(file.parent_path());
  bench::removeDatabaseFile(file);
  sqlite3* db = bench::openBare(file);
  exec(db, "CREATE TABLE products (id INTEGER PRIMARY KEY, name TEXT, sku TEXT, stock_quantity REAL, data_json TEXT)");
  exec(db, "CREATE TABLE stock_items (id INTEGER PRIMARY KEY, warehouse_id INTEGER, product_id INTEGER, quantity_on_hand REAL, "
           "data_json TEXT)");
  exec(db, "CREATE INDEX stock_items_product ON stock_items (product_id, warehouse_id)");
  exec(db, "CREATE TABLE sync_queue (id TEXT PRIMARY KEY, action TEXT, path TEXT, data TEXT)");
  exec(db, "CREATE TABLE stock_adjustments (id INTEGER PRIMARY KEY, data_json TEXT)");
  exec(db, "CREATE TABLE stock_adjustment_items (id INTEGER PRIMARY KEY AUTOINCREMENT, adjustment_id INTEGER, product_id INTEGER, "
           "quantity_change REAL)");
  exec(db, "CREATE TABLE stock_movements (id INTEGER PRIMARY KEY AUTOINCREMENT, product_id INTEGER, quantity REAL, data_json TEXT)");
  exec(db, "BEGIN");
  for (const auto& p : products()) {
    exec(db, fmt::format("INSERT INTO products VALUES ({}, 'Product {}', 'SKU{}', 1000, '{}')", p["id"].get<int>(), p["id"].get<int>(),
                         p["id"].get<int>(), p.dump()));
  }
  for (const auto& l : stockLines()) {
    exec(db, fmt::format("INSERT INTO stock_items VALUES ({0}, 1, {0}, 1000, '{1}')", l["id"].get<int>(), l.dump()));
  }
  exec(db, "COMMIT");
  ui::testing::Tester t({1280, 720});
  {
    BareAdjustment bare(db);
    int round = 0;
    for (auto _ : state) {
      state.PauseTiming();
      t.pumpView(ui::Column{.children = {ui::Text{.text = "Adjust Stock"}, ui::Text{.text = "In Main: 1000"},
                                         ui::Button{.label = "Apply Adjustment"}}});
      t.pump();
      state.ResumeTiming();
      const json payload{{"warehouse_id", 1}, {"reason_id", 3}, {"notes", "Stock adjustment from product screen"},
                         {"items", json::array({{{"product_id", 1}, {"quantity_change", -1}}})}};
      const std::size_t bytes = bare.save(round, payload);
      benchmark::DoNotOptimize(bytes);
      t.pumpView(ui::Text{.text = "product list"});
      t.pump();
      ++round;
    }
  }
  sqlite3_close(db);
  bench::removeDatabaseFile(file);
}
BENCHMARK(BM_OfflineAdjustment_Bare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
