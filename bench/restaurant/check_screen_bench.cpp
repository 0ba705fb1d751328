// The check screen's hot paths on the headless tester, each beside the bare work:
//   BM_MenuPanelOfEightyCards / BM_BareGridOfEightyTiles   the menu panel mounted over 80 loaded products
//        (warm: the provider scope and its values stay; the panel 860 wide, as beside the check at 1280) vs the
//        bare toolkit laying out a lazy grid of 80 tiles of a name and a price; target 16 ms a frame
//   BM_CheckPanelOfThirtyLines / BM_BareColumnOfThirtyRows  the check side redrawn after an add: the panel of a
//        30-line check in three courses vs the bare toolkit drawing a column of 30 rows
//   BM_OfflineAddToRedrawnCheck                           a dish added offline from the menu's add to the
//        redrawn check, `ui_ms` the UI thread's CPU time (frames included), beside bare nlohmann-json writing
//        the same document and outbox record; target 16 ms on the UI thread
// Run by hand:
//
//   build-bench/bench/check_screen_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "core/utils/price_formatter.hpp"
#include "data/services/api_read_cache.hpp"
#include "data/services/offline_docs.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/offline_writes.hpp"
#include "data/services/storage_service.hpp"
#include "harness/first_frame.hpp"
#include "harness/loop_timing.hpp"
#include "harness/run_folder.hpp"
#include "harness/scripted_services.hpp"
#include "providers/modules/restaurant_providers.hpp"
#include "screens/verticals/restaurant/check_screen.hpp"
#include "providers/modules/production_providers.hpp"
#include "providers/product_providers.hpp"
#include "screens/verticals/restaurant/check_panels.hpp"
#include "testing/tester.hpp"
#include "ui/lists.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;

Product dish(int id) {
  Product product;
  product.id = id;
  product.name = fmt::format("Dish {}", id);
  product.sellingPrice = 4.5 + id % 7;
  product.trackInventory = false;
  return product;
}

std::vector<Product> eightyDishes() {
  std::vector<Product> products;
  for (int i = 1; i <= 80; ++i) products.push_back(dish(i));
  return products;
}

std::vector<state::Override> menuOverrides(std::vector<Product> products) {
  DishAvailabilityMap availability;
  availability[3] = DishAvailability{.product = 3, .canMake = 0, .missing = {"Rice"}};
  return {checkMenuProvider.overrideWith([products](state::Ref, CheckMenuQuery) -> async::Task<std::vector<Product>> { co_return products; }),
          sellingCategoriesProvider.overrideWithValue(std::vector<Category>{}),
          mainsProvider.overrideWithValue(std::vector<MainMeal>{MainMeal{.id = 2, .name = "Dish 2", .sides = {{.id = 5, .name = "Dish 5"}}}}),
          dishAvailabilityProvider.overrideWithValue(std::move(availability))};
}

void BM_MenuPanelOfEightyCards(benchmark::State& state) {
  PriceFormatter::configure();
  ui::testing::Tester t({1280, 720});
  std::map<std::int64_t, double> quantities{{1, 2}, {4, 1.5}};
  auto panel = [quantities] {
    CheckMenuPanelProps props{.quantities = quantities};
    props.onAdd = [](const Product&) {};
    props.onConfigure = [](const Product&) {};
    return ui::Node(ui::SizedBox{.width = 860, .child = ui::view<CheckMenuPanel>(std::move(props))});
  };
  bench::timeWarmFirstFrame(
      state, t, menuOverrides(eightyDishes()), panel, [&] { return t.exists(find::text("Dish 1")) && t.exists(find::text("2 on check")); },
      "the menu did not show its dishes");
}
BENCHMARK(BM_MenuPanelOfEightyCards)->Unit(benchmark::kMillisecond);

// Same as ours: the same 80 dishes as tiles of a name and a price in a four-across lazy grid, built, laid out and painted once.
void BM_BareGridOfEightyTiles(benchmark::State& state) {
  PriceFormatter::configure();
  bench::timeBareFirstFrame(state, [] {
    return ui::Node(ui::SizedBox{
        .width = 860,
        .child = ui::LazyGrid{.itemCount = 80,
                              .itemBuilder = [](ui::BuildContext&, int index) -> ui::Node {
                                return ui::Box{.padding = ui::EdgeInsets::all(10), .border = {.color = ui::Color::rgb(0xE2E8F0), .width = 1},
                                               .child = ui::Column{.gap = 6, .children = {ui::Text{.text = fmt::format("Dish {}", index + 1)},
                                                                                          ui::Text{.text = PriceFormatter::format(4.5 + index % 7)}}}};
                              },
                              .crossAxisCount = 4,
                              .mainAxisExtent = 224,
                              .mainAxisSpacing = 10,
                              .crossAxisSpacing = 10}});
  });
}
BENCHMARK(BM_BareGridOfEightyTiles)->Unit(benchmark::kMillisecond);

ServiceCheck checkOfThirtyLines() {
  ServiceCheck check{.id = 77, .number = "C-77", .checkType = "table", .status = "open", .statusDisplay = "Open"};
  for (int i = 0; i < 30; ++i) {
    check.items.push_back(CheckItem{.id = -i - 1, .product = 1000 + i, .name = fmt::format("Dish {}", i), .quantity = 1.0 + i % 3,
                                    .lineTotal = 6.5 * (1 + i % 3), .notes = i % 4 == 0 ? "no onions" : "", .course = 1 + i % 3,
                                    .status = i % 5 == 0 ? "sent" : "pending"});
  }
  check.counts.pending = 24;
  check.totals = {.subtotal = 390, .total = 390};
  return check;
}

// The check side redrawn with the new line: the panel of a 30-line check in three courses, built, laid out
// and painted, beside the toolkit drawing a column of 30 rows of a name and an amount.
void BM_CheckPanelOfThirtyLines(benchmark::State& state) {
  PriceFormatter::configure();
  const ServiceCheck check = checkOfThirtyLines();
  bench::timeBareFirstFrame(state, [check] {
    CheckPanelProps props{.check = check, .settings = ServiceSettings{}};
    props.onItem = [](const CheckItem&) {};
    props.onQuantity = [](const CheckItem&, double) {};
    return ui::Node(ui::SizedBox{.width = 420, .child = CheckPanel{.props = std::move(props)}});
  });
}
BENCHMARK(BM_CheckPanelOfThirtyLines)->Unit(benchmark::kMillisecond);

// Same as ours: the same 30 check lines as rows of a name and a total in a scroll, built, laid out and painted once.
void BM_BareColumnOfThirtyRows(benchmark::State& state) {
  PriceFormatter::configure();
  const ServiceCheck check = checkOfThirtyLines();
  bench::timeBareFirstFrame(state, [check] {
    ui::Nodes rows;
    for (const CheckItem& item : check.items) {
      rows.push_back(ui::Row{.children = {ui::Expanded{.child = ui::Text{.text = item.name}}, ui::Text{.text = PriceFormatter::format(item.lineTotal)}}});
    }
    return ui::Node(ui::SizedBox{.width = 420, .child = ui::Scroll{.child = ui::Column{.children = std::move(rows)}}});
  });
}
BENCHMARK(BM_BareColumnOfThirtyRows)->Unit(benchmark::kMillisecond);


// A plain dish added offline from the menu's add to the check panel showing its line: the options read
// from the stored groups, the line joined to nothing, the check's document and outbox entry stored, the
// check reloaded and redrawn; beside nlohmann-json appending the line and writing the two texts. One
// tester (one loop) for the whole run: a second tester would take the loop the screen's tasks resume on.
void BM_OfflineAddToRedrawnCheck(benchmark::State& state) {
  PriceFormatter::configure();
  ui::testing::Tester t({1280, 720});
  auto& loop = t.loop();
  auto http = std::make_shared<net::FakeTransport>();
  bench::startScriptedServices(loop, http, bench::runFolder("check_screen"));
  OfflineStoreService::reset();
  OfflineDocs::reset();
  OfflineWrites::Operations operations = OfflineWrites::sharedOperations();
  operations.triggerSync = [] {};  // no sync service here
  OfflineWrites::reset(operations);
  // The modifier groups read once online, as the prefetch leaves them; then the network goes.
  http->on(net::Method::get, "/api/verticals/restaurant/modifier-groups/").reply(200, json::array());
  RestaurantServiceRepository service;
  loop.await(service.modifierGroups());
  loop.await(ApiReadCache::instance().whenSaved());
  loop.await(ConnectivityService::instance().setManualOfflineMode(true));
  RestaurantServiceRepository::OpenCheckOptions options{.tableId = 4};
  const ServiceCheck opened = loop.await(service.openCheck("table", options));
  std::vector<state::Override> overrides = menuOverrides({});
  overrides.push_back(serviceSettingsProvider.overrideWithValue(ServiceSettings{}));
  t.pumpView(ui::providerScope(ui::view<CheckScreen>(CheckScreenProps{.checkId = opened.id}), overrides));
  t.pumpUntil([&] { return t.exists(find::text("Pick items from the menu.")); }, std::chrono::milliseconds(1));
  if (!t.exists(find::text("Pick items from the menu."))) {
    state.SkipWithError("the check did not load");
    return;
  }
  json bareDocument = loop.await(OfflineDocs::instance().read("restaurant_check", opened.id)).value();
  bench::LoopFigures figures;
  int n = 1000;
  for (auto _ : state) {
    const Product product = dish(++n);
    const std::string name = product.name;
    bool shown = false;
    // The bare work: nlohmann-json appending the line, writing the document and the outbox record.
    bench::timed(figures.bare, nullptr, [&] {
      const json line{{"id", -n}, {"product", n}, {"name", name}, {"quantity", 1}, {"line_total", product.sellPrice()}, {"status", "pending"}};
      bareDocument["items"].push_back(line);
      const std::string document = bareDocument.dump();
      const std::string record = json{{"id", n}, {"data", {{"items", {line}}}}}.dump();
      benchmark::DoNotOptimize(document.data());
      benchmark::DoNotOptimize(record.data());
    });
    bench::timed(figures.ours, &figures.ui, [&] {
      auto adding = t.view<CheckScreen>()._add(opened, product, ServiceSettings{}, false);
      shown = t.pumpUntil([&] { return adding.ready() && t.exists(find::text(name)); }, std::chrono::milliseconds(1), 5000);
    });
    if (!shown) {
      state.SkipWithError("the line did not show");
      return;
    }
  }
  figures.report(state);
  loop.await(StorageService::whenSaved());
}
BENCHMARK(BM_OfflineAddToRedrawnCheck)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
