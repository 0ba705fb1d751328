// The stock screen at "/warehouse/stock-levels" and its details sheet on the headless tester, over the real
// session, local database and providers, against the loopback server: one fixture of six lines filtered by
// warehouse, low stock and expiry window gives the same lines and badges online and offline (the device's
// copy holding stale low-stock flags), the controls' requests, and the counting unit changed from the sheet
// (queued offline and replayed once; refused online with the previous unit shown).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/utils/date_time.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_time.hpp"
#include "data/services/sync_service.hpp"
#include "providers/modules/warehouse_provider.hpp"
#include "providers/product_providers.hpp"
#include "screens/warehouse/warehouse_stock_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

std::vector<Route> stockRoutes() {
  return {Route{.path = "/warehouse/stock-levels", .builder = [](const router::RouteState&) { return ui::view<WarehouseStockScreen>(); }},
          Route{.path = "/home", .builder = [](const router::RouteState&) { return ui::Text{.text = "home"}; }}};
}

std::string dayFromToday(int days) {
  const Date today = localDateOf(wallClockNow());
  return formatIsoDate(Date{std::chrono::sys_days(today) + std::chrono::days(days)});
}

// One stock line of the fixture; `expiresIn` in days from today, none for no expiry date.
struct FixtureLine {
  int id;
  int warehouse;
  int product;
  const char* name;
  double onHand;
  std::optional<int> expiresIn;
};
// Every product has the level 10 in the device's catalogue (threshold 10, reorder point 5), and the server
// flags a line low at or below it.
const std::vector<FixtureLine> kLines{{1, 1, 1, "Apple", 3, 5},   {2, 1, 2, "Bread", 50, 20}, {3, 2, 1, "Apple", 8, std::nullopt},
                                      {4, 2, 3, "Cheese", 0, 45}, {5, 1, 4, "Dates", 100, 90}, {6, 2, 2, "Bread", 12, 10}};

json lineJson(const FixtureLine& line, bool lowFlag) {
  json row{{"id", line.id}, {"warehouse", line.warehouse}, {"warehouse_name", line.warehouse == 1 ? "Central Store" : "Shop 2"},
           {"product", line.product}, {"product_name", line.name}, {"quantity_on_hand", line.onHand},
           {"quantity_available", line.onHand}, {"quantity_reserved", 0}, {"is_low_stock", lowFlag},
           {"is_out_of_stock", line.onHand <= 0}};
  if (line.expiresIn) row["expiry_date"] = dayFromToday(*line.expiresIn);
  return row;
}

class WarehouseStockTest : public LoopbackScreenTest {
 protected:
  WarehouseStockTest() : LoopbackScreenTest({"manage_stock", "view_inventory"}) {
    server.get(R"(/api/warehouse/stock-items/)", [](const httplib::Request& req, httplib::Response& res) {
      const auto param = [&](const char* key) { return req.has_param(key) ? req.get_param_value(key) : std::string(); };
      json results = json::array();
      for (const auto& line : kLines) {
        if (!param("warehouse").empty() && std::stoi(param("warehouse")) != line.warehouse) continue;
        if (param("low_stock") == "true" && line.onHand > 10) continue;
        if (!param("search").empty() && std::string(line.name).find(param("search")) == std::string::npos) continue;
        if (!param("expiring_days").empty()) {
          if (!line.expiresIn || *line.expiresIn > std::stoi(param("expiring_days"))) continue;
        }
        results.push_back(lineJson(line, line.onHand <= 10));
      }
      answer(res, 200, {{"count", results.size()}, {"next", nullptr}, {"results", results}});
    });
    server.get(R"(/api/warehouse/warehouses/)", [](const httplib::Request&, httplib::Response& res) {
      const json central{{"id", 1}, {"name", "Central Store"}, {"code", "CEN"}, {"is_active", true}, {"is_default", true}};
      const json shop{{"id", 2}, {"name", "Shop 2"}, {"code", "SH2"}, {"is_active", true}};
      answer(res, 200, {{"count", 2}, {"next", nullptr}, {"results", json::array({central, shop})}});
    });
  }
  ~WarehouseStockTest() override { endScreen(); }

  void open() {
    tester.setWindowSize({1280, 1400});
    startRouter(stockRoutes(), "/home");
    tester.loop().await(LocalDbService::instance().database().customStatement(
        "INSERT INTO products (id, name, sku, low_stock_threshold, reorder_point, track_inventory, is_active) VALUES "
        "(1, 'Apple', 'A', 10, 5, 1, 1), (2, 'Bread', 'B', 10, 5, 1, 1), (3, 'Cheese', 'C', 10, 5, 1, 1), "
        "(4, 'Dates', 'D', 10, 5, 1, 1)"));
    appRouter->go("/warehouse/stock-levels");
    ASSERT_TRUE(waitFor(find::text("Stock Management")));
  }
  AllStockItemsNotifier& lines() { return providers().read(allStockItemsProvider.notifier()); }
  const AllStockItemsState& held() { return providers().read(allStockItemsProvider); }
  std::vector<std::int64_t> shownIds() {
    std::vector<std::int64_t> ids;
    for (const auto& line : held().items) ids.push_back(line.id);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  bool settledOn(const std::vector<std::int64_t>& ids) {
    return pumpUntil([&] { return !held().isLoading && shownIds() == ids; });
  }
  // The list's own reads of the lines: the sync's download of the device's copy ("compact=1") goes to the
  // same path whenever its pass comes.
  std::vector<testsupport::RecordedRequest> listReads() {
    std::vector<testsupport::RecordedRequest> reads;
    for (auto& sent : server.requestsTo("/api/warehouse/stock-items/")) {
      if (!sent.params.count("compact")) reads.push_back(std::move(sent));
    }
    return reads;
  }
  std::vector<json> queuedWrites() { return tester.loop().await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems()); }
  void goOffline() { tester.loop().await(ConnectivityService::instance().setManualOfflineMode(true)); }
  void goOnline() { tester.loop().await(ConnectivityService::instance().setManualOfflineMode(false)); }
};

struct FilterCase {
  std::optional<std::int64_t> warehouse;
  bool lowOnly;
  std::optional<std::int64_t> expiringDays;
  std::vector<std::int64_t> ids;
};

const char* badgeOf(std::int64_t id) {
  switch (id) {
    case 1: case 3: return "Low";
    case 4: return "Out";
    default: return "In";
  }
}

// The same lines and badges for each filter online (the server's rows and flags) and offline (the device's
// copy, whose stored flags all say "not low": the low-stock rule decides both the filter and the badge).
TEST_F(WarehouseStockTest, TheFiltersGiveTheSameLinesAndBadgesOnlineAndOffline) {
  open();
  ASSERT_TRUE(settledOn({1, 2, 3, 4, 5, 6})) << shownTexts();
  tester.tap(find::key("stock-view"));  // the list, with the short badges
  const std::vector<FilterCase> cases{
      {std::nullopt, false, std::nullopt, {1, 2, 3, 4, 5, 6}},
      {std::nullopt, true, std::nullopt, {1, 3, 4}},
      {1, true, std::nullopt, {1}},
      {2, false, std::nullopt, {3, 4, 6}},
      {std::nullopt, false, 7, {1}},
      {std::nullopt, false, 14, {1, 6}},
      {std::nullopt, false, 30, {1, 2, 6}},
      {1, false, 60, {1, 2}},
      {2, true, 60, {4}},
      {std::nullopt, true, 30, {1}},
  };
  auto check = [&](const char* mode) {
    for (const auto& c : cases) {
      const std::string label = std::string(mode) + " warehouse " + (c.warehouse ? std::to_string(*c.warehouse) : "all") +
                                (c.lowOnly ? " low" : "") + " expiry " + (c.expiringDays ? std::to_string(*c.expiringDays) : "none");
      lines().applyFilters({.warehouseId = c.warehouse, .lowStockOnly = c.lowOnly ? std::optional<bool>(true) : std::nullopt,
                            .expiringDays = c.expiringDays});
      ASSERT_TRUE(settledOn(c.ids)) << label << "\n" << shownTexts();
      ASSERT_TRUE(waitFor(find::text(std::to_string(c.ids.size()) + (c.ids.size() == 1 ? " product" : " products")))) << label << "\n" << shownTexts();
      for (const std::int64_t id : c.ids) {
        ASSERT_TRUE(waitFor(find::key("stock-badge-" + std::to_string(id)))) << label << " line " << id;
        EXPECT_EQ(tester.one(find::key("stock-badge-" + std::to_string(id))).textContent(), badgeOf(id)) << label << " line " << id;
      }
    }
  };
  check("online");
  // The device's copy as an older sync left it: no line flagged low.
  for (const auto& line : kLines) {
    tester.loop().await(LocalDbService::instance().area<LocalStock>().upsertStockItemMap(lineJson(line, false)));
  }
  goOffline();
  const std::size_t asked = server.requestsTo("/api/warehouse/stock-items/").size();
  check("offline");
  EXPECT_EQ(server.requestsTo("/api/warehouse/stock-items/").size(), asked);
}

// With the device's copy held, the screen shows it first and then the server's page (which lists the lines
// by id): the cards keep the device's order, by product name, then warehouse name, throughout.
TEST_F(WarehouseStockTest, TheCardsKeepTheirOrderWhenTheServersPageReplacesTheDevicesCopy) {
  for (const auto& line : kLines) {
    tester.loop().await(LocalDbService::instance().area<LocalStock>().upsertStockItemMap(lineJson(line, false)));
  }
  std::vector<std::vector<std::string>> orders;
  auto record = [&] {
    std::vector<std::string> names;
    for (const ui::Element* element : tester.findAll(find::type<ui::Text>())) {
      const std::string text = element->textContent();
      if (text == "Apple" || text == "Bread" || text == "Cheese" || text == "Dates") names.push_back(text);
    }
    if (!names.empty() && (orders.empty() || orders.back() != names)) orders.push_back(std::move(names));
  };
  open();
  record();
  ASSERT_TRUE(tester.pumpUntil([&] { return !held().isLoading && !server.requestsTo("/api/warehouse/stock-items/").empty(); },
                               std::chrono::milliseconds(16), 1000, std::chrono::seconds(30), record))
      << shownTexts();
  record();
  EXPECT_EQ(orders, (std::vector<std::vector<std::string>>{{"Apple", "Apple", "Bread", "Bread", "Cheese", "Dates"}}));
}

// The controls: the chip sends `low_stock=true` and, turned off, no low-stock filter at all; a search typed
// and a filter changed within 300 ms give one request with both; the filters stay for the next visit.
TEST_F(WarehouseStockTest, TheControlsSendTheirFiltersAndKeepThemAcrossVisits) {
  open();
  ASSERT_TRUE(settledOn({1, 2, 3, 4, 5, 6}));
  tester.tap(find::key("stock-filters"));
  ASSERT_TRUE(waitFor(find::text("STOCK STATUS"))) << shownTexts();
  const std::size_t before = listReads().size();
  tester.enterText(find::key("stock-search"), "Apple");
  tester.tap(find::key("stock-low-filter"));
  ASSERT_TRUE(settledOn({1, 3}));
  pumpFor(std::chrono::milliseconds(400));
  auto sent = listReads();
  ASSERT_EQ(sent.size(), before + 1) << "the search and the chip were sent apart";
  const auto& both = sent.back().params;
  EXPECT_EQ(both.find("low_stock")->second, "true");
  ASSERT_TRUE(both.count("search"));
  EXPECT_EQ(both.find("search")->second, "Apple");

  tester.tap(find::key("stock-low-filter"));
  ASSERT_TRUE(pumpUntil([&] { return listReads().size() == before + 2; }))
      << listReads().size() - before << shownTexts();
  EXPECT_EQ(listReads().back().params.count("low_stock"), 0u);
  EXPECT_TRUE(tester.exists(find::key("stock-clear-filters")));  // the search alone
  EXPECT_FALSE(tester.exists(find::key("stock-clear-all")));

  // A second visit shows the same search in the box and the same lines, before any new answer.
  tester.tap(find::key("stock-low-filter"));
  ASSERT_TRUE(settledOn({1, 3}));
  appRouter->go("/home");
  ASSERT_TRUE(waitFor(find::text("home")));
  const std::size_t left = listReads().size();
  appRouter->go("/warehouse/stock-levels");
  ASSERT_TRUE(waitFor(find::key("stock-line-1")));
  EXPECT_TRUE(tester.exists(find::key("stock-line-3")));
  EXPECT_EQ(listReads().size(), left);
  EXPECT_TRUE(tester.exists(find::key("stock-clear-filters")));
  tester.tap(find::key("stock-clear-filters"));
  ASSERT_TRUE(settledOn({1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(listReads().back().params.count("search"), 0u);
}

// A line of Tea counted in pieces, with a box of 12 on the product.
class CountingUnitTest : public LoopbackScreenTest {
 protected:
  explicit CountingUnitTest(const std::vector<std::string>& rights = {"manage_stock", "view_inventory"})
      : LoopbackScreenTest(rights) {
    server.get(R"(/api/warehouse/stock-items/)", [](const httplib::Request&, httplib::Response& res) {
      const json tea{{"id", 70}, {"warehouse", 1}, {"warehouse_name", "Central Store"}, {"product", 7}, {"product_name", "Tea"},
                     {"quantity_on_hand", 30}, {"quantity_available", 30}, {"quantity_reserved", 0}, {"unit_name", "Piece"},
                     {"unit_symbol", "pc"}, {"unit_category", "quantity"}};
      answer(res, 200, {{"count", 1}, {"next", nullptr}, {"results", json::array({tea})}});
    });
    server.get(R"(/api/warehouse/warehouses/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    });
    server.get(R"(/api/products/7/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"id", 7}, {"name", "Tea"}, {"sku", "TEA"},
                        {"unit_details", {{"id", 1}, {"name", "Piece"}, {"code", "PC"}, {"symbol", "pc"}, {"category", "quantity"}}},
                        {"pack_sizes", json::array({{{"id", 3}, {"unit_id", 6}, {"unit_name", "Box"}, {"unit_symbol", "bx"},
                                                     {"unit_category", "packaging"}, {"quantity", 12}}})}});
    });
    server.post(R"(/api/warehouse/stock-items/counting-unit/)", [this](const httplib::Request&, httplib::Response& res) {
      if (refuse) return answer(res, 400, {{"detail", "Unit not allowed"}});
      answer(res, 200, {{"ok", true}});
    });
  }
  ~CountingUnitTest() override { endScreen(); }

  void open() {
    startRouter(stockRoutes(), "/home");
    appRouter->go("/warehouse/stock-levels");
    ASSERT_TRUE(waitFor(find::key("stock-line-70"))) << shownTexts();
    tester.tap(find::key("stock-view"));
    ASSERT_TRUE(waitFor(find::key("stock-line-70")));
  }
  // Opens the sheet of the Tea line and reads its counting-unit row.
  std::string countedIn() {
    tester.tap(find::key("stock-line-70"));
    if (!waitFor(find::key("stock-details-counted"))) return "no sheet: " + shownTexts();
    return tester.one(find::key("stock-details-counted")).textContent();
  }
  void chooseBox() {
    tester.tap(find::key("stock-details-change-unit"));
    ASSERT_TRUE(waitFor(find::text("Count Tea at Central Store in"))) << shownTexts();
    EXPECT_TRUE(tester.exists(find::text("Box (12 pieces)"))) << shownTexts();
    EXPECT_TRUE(tester.exists(find::text("Reads as 2 boxes 6 pieces"))) << shownTexts();
    tester.tap(find::key("counting-unit-1"));
  }
  std::vector<json> queuedWrites() { return tester.loop().await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems()); }

  std::atomic<bool> refuse = false;
};

// Offline the new unit shows at once on the line, the change waits in the queue, and it is sent once when
// the connection is back.
TEST_F(CountingUnitTest, AChangeOfflineShowsAtOnceAndIsReplayedOnce) {
  open();
  tester.loop().await(providers().read(productRepositoryProvider)->getProduct(7));  // the product on the device
  EXPECT_EQ(countedIn(), "Counted here in Piece");
  tester.loop().await(ConnectivityService::instance().setManualOfflineMode(true));
  chooseBox();
  // Kept on the device, the change says so, never that it was made.
  ASSERT_TRUE(waitFor(find::text("Saved on this device. It will sync when you are back online."))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Central Store now counts Tea in box"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::textContaining("2 boxes"))) << shownTexts();
  const auto writes = queuedWrites();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].value("path", ""), "/api/warehouse/stock-items/counting-unit/");
  EXPECT_TRUE(server.requestsTo("/api/warehouse/stock-items/counting-unit/").empty());
  EXPECT_EQ(countedIn(), "Counted here in Box");
  tester.tap(find::key("stock-details-close"));

  tester.loop().await(ConnectivityService::instance().setManualOfflineMode(false));
  tester.loop().await(SyncService::instance().syncPendingActions());
  tester.loop().await(SyncService::instance().syncPendingActions());
  ASSERT_TRUE(pumpUntil([&] { return queuedWrites().empty(); }));
  const auto sent = server.requestsTo("/api/warehouse/stock-items/counting-unit/");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(json::parse(sent[0].body), (json{{"warehouse_id", 1}, {"product_id", 7}, {"unit_id", 6}}));
}

// Refused online: the refusal's message, the line and its sheet keep the previous unit, nothing queued.
TEST_F(CountingUnitTest, ARefusedChangeShowsThePreviousUnit) {
  open();
  refuse = true;
  EXPECT_EQ(countedIn(), "Counted here in Piece");
  chooseBox();
  ASSERT_TRUE(waitFor(find::text("Unit not allowed"))) << shownTexts();
  EXPECT_EQ(server.requestsTo("/api/warehouse/stock-items/counting-unit/").size(), 1u);
  EXPECT_TRUE(queuedWrites().empty());
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_FALSE(tester.exists(find::textContaining("2 boxes"))) << shownTexts();
  EXPECT_EQ(countedIn(), "Counted here in Piece");
}

class StockViewer : public CountingUnitTest {
 protected:
  StockViewer() : CountingUnitTest({"view_inventory"}) {}
};

// Without the stock rights: no transfer, stock take or adjust buttons, and a sheet with "Close" alone.
TEST_F(StockViewer, SeesNoActions) {
  open();
  EXPECT_FALSE(tester.exists(find::key("stock-adjust-70")));
  EXPECT_FALSE(tester.exists(find::key("stock-transfer")));
  EXPECT_FALSE(tester.exists(find::key("stock-take")));
  tester.tap(find::key("stock-line-70"));
  ASSERT_TRUE(waitFor(find::key("stock-details-close"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Tea")));
  EXPECT_FALSE(tester.exists(find::key("stock-details-counted")));
  EXPECT_FALSE(tester.exists(find::key("stock-details-adjust")));
  tester.tap(find::key("stock-details-close"));
  EXPECT_TRUE(pumpUntil([&] { return !tester.exists(find::key("stock-details-close")); }));
}

// The line rules and the dialog's titles, a product without a unit included.

TEST(StockLineRules, StatusTitlesAndTexts) {
  StockItem line;
  line.quantityOnHand = 0;
  line.isLowStock = true;
  EXPECT_EQ(stockLineStatusShort(stockLineStatus(line)), "Out");
  EXPECT_EQ(stockLineStatusLong(stockLineStatus(line)), "Out of Stock");
  line.quantityOnHand = 4;
  EXPECT_EQ(stockLineStatusLong(stockLineStatus(line)), "Low Stock");
  line.isLowStock = false;
  EXPECT_EQ(stockLineStatusShort(stockLineStatus(line)), "In");

  EXPECT_EQ(reorderPointText(10), "10.0 units");
  EXPECT_EQ(reorderPointText(2.5), "2.5 units");

  // No counting unit and no unit name; a factor of 1 counts as none; a unit in force.
  EXPECT_EQ(countedHereIn(line), "single items");
  line.unitName = "Piece";
  line.countingUnitName = "Single";
  line.countingUnitFactor = 1;
  EXPECT_EQ(countedHereIn(line), "Piece");
  const PackUnitOption base{.unitId = 1, .name = "Piece", .symbol = "pc", .category = "quantity", .factor = 1, .pack = std::nullopt};
  const PackUnitOption box{.unitId = 6, .name = "Box", .symbol = "bx", .category = "packaging", .factor = 6, .pack = PackSize{}};
  EXPECT_TRUE(isCurrentCountingUnit(base, line));
  line.countingUnitName = "Box";
  line.countingUnitId = 6;
  line.countingUnitFactor = 6;
  EXPECT_EQ(countedHereIn(line), "Box");
  EXPECT_FALSE(isCurrentCountingUnit(base, line));
  EXPECT_TRUE(isCurrentCountingUnit(box, line));

  EXPECT_EQ(countingOptionTitle(box, "unit"), "Box (6 units)");
  EXPECT_EQ(countingOptionTitle(base, "unit"), "Piece");
  const PackUnitOption half{.unitId = 8, .name = "Half", .symbol = "", .category = "packaging", .factor = 1.5, .pack = PackSize{}};
  EXPECT_EQ(countingOptionTitle(half, "Kilogram"), "Half (1.5 kilograms)");
}

}  // namespace
