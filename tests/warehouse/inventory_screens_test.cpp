// The stock movement history and the inventory dashboard on the headless tester, over the real session,
// local database and providers, against the loopback server: the movement filters online and offline over
// one fixture, the empty views and "Clear all filters"; the dashboard's figures read from alternative keys,
// the banner raised by each failing source with the other figures kept, the device's figures offline and
// the recovery on refresh; the readers behind the figures.
#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/typed_amounts.hpp"
#include "core/utils/business_locale.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_time.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/stock_movements_provider.hpp"
#include "screens/warehouse/inventory_dashboard_screen.hpp"
#include "screens/warehouse/warehouse_movements_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

std::string inventoryScreensTestParam(const httplib::Request& req, const std::string& key) {
  return req.has_param(key) ? req.get_param_value(key) : std::string();
}

std::vector<Route> inventoryRoutes() {
  std::vector<Route> routes{
      Route{.path = "/inventory/dashboard", .builder = [](const router::RouteState&) { return ui::view<InventoryDashboardScreen>(); }},
      Route{.path = "/warehouse/movements", .builder = [](const router::RouteState&) { return ui::view<WarehouseMovementsScreen>(); }}};
  for (const char* path : {"/home", "/products/low-stock", "/products/list", "/warehouse/stock-levels", "/warehouse/transfers"}) {
    routes.push_back(Route{.path = path, .builder = [path](const router::RouteState&) { return ui::Text{.text = std::string("page ") + path}; }});
  }
  return routes;
}

// Five movements: id, warehouse, type, local time.
json movementFixture() {
  struct Row {
    int id, warehouse;
    const char* type;
    const char* when;
  };
  const Row rows[] = {{5, 2, "sale", "2025-03-09T18:30:00"},
                      {4, 1, "purchase_receipt", "2025-03-07T12:00:00"},
                      {3, 1, "sale", "2025-03-06T08:15:00"},
                      {2, 2, "purchase_receipt", "2025-03-05T09:07:00"},
                      {1, 1, "sale", "2025-03-01T23:59:00"}};
  json all = json::array();
  for (const Row& row : rows) {
    const bool sale = std::string(row.type) == "sale";
    all.push_back({{"id", row.id}, {"product", 7}, {"product_name", "Tea " + std::to_string(row.id)}, {"warehouse", row.warehouse},
                   {"warehouse_name", row.warehouse == 1 ? "Central Store" : "Shop 2"}, {"movement_type", row.type},
                   {"movement_type_display", sale ? "Sale" : "Purchase Receipt"}, {"quantity", sale ? -3 : 12},
                   {"unit_code", "pcs"}, {"performed_by_name", "Ada"}, {"created_at", row.when}});
  }
  return all;
}

class InventoryScreensTest : public LoopbackScreenTest {
 protected:
  explicit InventoryScreensTest(const std::vector<std::string>& rights = {"warehouse.view_warehouse"}) : LoopbackScreenTest(rights) {
    PriceFormatter::configure();
    server.get(R"(/api/warehouse/movements/)", [this](const httplib::Request& req, httplib::Response& res) {
      json results = json::array();
      for (const json& movement : noMovements ? json::array() : movementFixture()) {
        const std::string day = movement["created_at"].get<std::string>().substr(0, 10);
        if (!inventoryScreensTestParam(req, "warehouse").empty() && std::to_string(movement["warehouse"].get<int>()) != inventoryScreensTestParam(req, "warehouse")) continue;
        if (!inventoryScreensTestParam(req, "movement_type").empty() && movement["movement_type"] != inventoryScreensTestParam(req, "movement_type")) continue;
        if (!inventoryScreensTestParam(req, "start_date").empty() && day < inventoryScreensTestParam(req, "start_date")) continue;
        if (!inventoryScreensTestParam(req, "end_date").empty() && day > inventoryScreensTestParam(req, "end_date")) continue;
        if (inventoryScreensTestParam(req, "page") == "1") results.push_back(movement);
      }
      answer(res, 200, {{"count", results.size()}, {"next", nullptr}, {"results", results}});
    });
    server.get(R"(/api/warehouse/warehouses/)", [](const httplib::Request&, httplib::Response& res) {
      const json central{{"id", 1}, {"name", "Central Store"}, {"code", "CEN"}, {"is_active", true}};
      const json shop{{"id", 2}, {"name", "Shop 2"}, {"code", "SH2"}, {"is_active", true}};
      answer(res, 200, {{"count", 2}, {"next", nullptr}, {"results", json::array({central, shop})}});
    });
    // The dashboard's sources; `failing` names the path that answers 500.
    server.get(R"(/api/products/dashboard-stats/)", [this](const httplib::Request& req, httplib::Response& res) {
      if (failing == req.path) return answer(res, 500, {{"detail", "down"}});
      answer(res, 200, {{"total_products", "1,250"}, {"active_products", "not a number"}, {"products_active", 40},
                        {"inventory_value", 5000}, {"total_categories", 2.5}, {"total_units", 3.0}});
    });
    server.get(R"(/api/warehouse/warehouses/dashboard/)", [this](const httplib::Request& req, httplib::Response& res) {
      if (failing == req.path) return answer(res, 500, {{"detail", "down"}});
      answer(res, 200, {{"total_warehouses", 2}, {"total_stock_value", 0}, {"out_of_stock_items", 4}, {"total_stock_items", 31}});
    });
    server.get(R"(/api/warehouse/stock-items/low_stock_report/)", [this](const httplib::Request& req, httplib::Response& res) {
      if (failing == req.path) return answer(res, 500, {{"detail", "down"}});
      // Ten lines of three products; the first product is low in two warehouses.
      json lines = json::array();
      for (int i = 0; i < 10; ++i) {
        json line{{"id", 900 + i}, {"product", 1 + i % 3}, {"warehouse_name", i % 2 ? "Shop 2" : "Central Store"},
                  {"quantity_available", i}, {"reorder_point", i == 0 ? 0 : 5}};
        if (i == 0) {
          line["product_id"] = 1;
          line["product"] = json{{"id", 1}, {"name", "Nested Tea"}};
        } else {
          line["product_name"] = "Product " + std::to_string(1 + i % 3);
        }
        lines.push_back(line);
      }
      answer(res, 200, lines);
    });
    server.get(R"(/api/warehouse/stock-items/expiring_soon/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 1}}, {{"id", 2}}}));
    });
    server.get(R"(/api/warehouse/transfers/)", [](const httplib::Request&, httplib::Response& res) {
      json results = json::array();
      int id = 0;
      for (const char* status : {"draft", "in_transit", "received", "cancelled", "approved"}) {
        results.push_back({{"id", ++id}, {"transfer_number", "TR-" + std::to_string(id)}, {"source_warehouse", 1},
                           {"destination_warehouse", 2}, {"status", status}, {"created_at", "2026-12-05T09:30:00"},
                           {"items", json::array()}});
      }
      answer(res, 200, {{"count", results.size()}, {"next", nullptr}, {"results", results}});
    });
  }
  ~InventoryScreensTest() override { endScreen(); }

  void open(const std::string& location) {
    startRouter(inventoryRoutes(), "/home");
    appRouter->go(location);
    pumpFor(std::chrono::milliseconds(50));
  }
  // The ids the movement list shows once its load has settled.
  std::vector<int> settledMovementIds() {
    pumpFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(pumpUntil([&] { return !providers().read(stockMovementsProvider).isLoading; }));
    std::vector<int> ids;
    for (const auto& movement : providers().read(stockMovementsProvider).movements) ids.push_back(static_cast<int>(movement.id));
    return ids;
  }

  std::string failing;
  std::atomic<bool> noMovements = false;
};

class InventoryKeeper : public InventoryScreensTest {
 protected:
  InventoryKeeper() : InventoryScreensTest({"warehouse.view_warehouse", "add_product", "manage_stock"}) {}
};

Timestamp day(int d) { return localMidnight(Date{std::chrono::year(2025) / 3 / d}); }

// One fixture, the same filters online (sent to the server) and offline (applied to the device's copy of
// the movements): each gives the same movements.
TEST_F(InventoryScreensTest, TheMovementFiltersGiveTheSameMovementsOnlineAndOffline) {
  open("/warehouse/movements");
  ASSERT_TRUE(waitFor(find::text("5 movements"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("5 Mar 2025 09:07")));
  EXPECT_TRUE(tester.exists(find::text("-3 pcs")));
  EXPECT_TRUE(tester.exists(find::text("+12 pcs")));
  struct Case {
    const char* name;
    std::optional<std::int64_t> warehouse;
    std::optional<std::string> type;
    std::optional<Timestamp> from, to;
    std::vector<int> ids;
  };
  const std::vector<Case> cases{
      {"warehouse", 1, std::nullopt, std::nullopt, std::nullopt, {4, 3, 1}},
      {"type", std::nullopt, "sale", std::nullopt, std::nullopt, {5, 3, 1}},
      {"dates, both days included", std::nullopt, std::nullopt, day(5), day(7), {4, 3, 2}},
      {"all three", 1, "sale", day(2), day(9), {3}},
      {"nothing matches", 2, "sale", day(1), day(6), {}},
  };
  auto& notifier = providers().read(stockMovementsProvider.notifier());
  for (const bool offline : {false, true}) {
    tester.loop().await(ConnectivityService::instance().setManualOfflineMode(offline));
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (offline ? " offline" : " online"));
      const std::size_t asked = server.requestsTo("/api/warehouse/movements/").size();
      notifier.filterByWarehouse(c.warehouse);
      notifier.filterByMovementType(c.type);
      notifier.filterByDateRange(c.from, c.to);
      EXPECT_EQ(settledMovementIds(), c.ids);
      if (offline) {
        EXPECT_EQ(server.requestsTo("/api/warehouse/movements/").size(), asked);
      }
    }
  }
  const auto sent = server.requestsTo("/api/warehouse/movements/").back();
  EXPECT_EQ(sent.param("start_date"), "2025-03-01");
  EXPECT_EQ(sent.param("end_date"), "2025-03-06");
  EXPECT_EQ(sent.param("warehouse"), "2");
  EXPECT_EQ(sent.param("movement_type"), "sale");
}

// The screen's own controls: the type picked in the panel narrows the list, the empty view names the
// filters, and "Clear all filters" brings every movement back; the kept filters outlive the screen.
TEST_F(InventoryScreensTest, TheFilterPanelNarrowsAndClearsTheList) {
  open("/warehouse/movements");
  ASSERT_TRUE(waitFor(find::text("5 movements"))) << shownTexts();
  tester.tap(find::key("movements-filters"));
  ASSERT_TRUE(waitFor(find::text("MOVEMENT TYPE"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Select date range")));
  EXPECT_FALSE(tester.exists(find::text("Clear all filters")));
  tester.tap(find::key("movements-type").first());
  ASSERT_TRUE(waitFor(find::text("Customer Return"))) << shownTexts();
  tester.tap(find::text("Purchase Receipt").last());
  ASSERT_TRUE(waitFor(find::text("2 movements"))) << shownTexts();
  // The device's copy may answer first: wait for the server's read of the type.
  const auto typeSent = [&] {
    const auto sent = server.requestsTo("/api/warehouse/movements/");
    return sent.empty() ? std::nullopt : sent.back().param("movement_type");
  };
  ASSERT_TRUE(pumpUntil([&] { return typeSent().has_value(); }));
  EXPECT_EQ(typeSent(), "purchase_receipt");
  ASSERT_TRUE(waitFor(find::text("Clear all filters")));

  providers().read(stockMovementsProvider.notifier()).filterByDateRange(day(20), day(21));
  ASSERT_TRUE(waitFor(find::text("No movements match your filters"))) << shownTexts();
  tester.tap(find::text("Clear all filters"));
  ASSERT_TRUE(waitFor(find::text("5 movements"))) << shownTexts();
  // The device's copy may answer first: the server's last read, once it comes, asks without the filters.
  EXPECT_TRUE(pumpUntil([&] {
    const auto sent = server.requestsTo("/api/warehouse/movements/").back();
    return sent.params.count("movement_type") + sent.params.count("start_date") == 0;
  }));

  // Kept across visits: the list comes back as it was left, under the provider's filters.
  providers().read(stockMovementsProvider.notifier()).filterByWarehouse(2);
  ASSERT_TRUE(waitFor(find::text("2 movements"))) << shownTexts();
  appRouter->go("/home");
  ASSERT_TRUE(waitFor(find::text("page /home")));
  appRouter->go("/warehouse/movements");
  ASSERT_TRUE(waitFor(find::text("2 movements"))) << shownTexts();
  EXPECT_EQ(providers().read(stockMovementsProvider).warehouseId, std::optional<std::int64_t>(2));
}

TEST_F(InventoryScreensTest, WithNoMovementsTheEmptyViewHasNoButton) {
  noMovements = true;
  open("/warehouse/movements");
  ASSERT_TRUE(waitFor(find::text("No stock movements yet"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("0 movements")));
  EXPECT_FALSE(tester.exists(find::text("Clear filters")));
}

// Every figure from its sources: text with a comma, a key that does not parse passed over, the product
// figures' value when the warehouses give 0, open transfers counted, distinct low-stock products against
// the lines, a nested name, no minimum for a reorder point of 0, 2.5 and 3.
TEST_F(InventoryKeeper, TheDashboardReadsEachFigureFromItsSources) {
  open("/inventory/dashboard");
  ASSERT_TRUE(waitFor(find::text("10 items below reorder level"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("inventory-progress")); })) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("3 low stock")));
  EXPECT_TRUE(tester.exists(find::text("1250 products")));
  EXPECT_TRUE(tester.exists(find::text("40 active products")));
  EXPECT_GE(tester.findAll(find::text(PriceFormatter::formatCompact(5000))).size(), 2u);
  EXPECT_NE(PriceFormatter::formatCompact(5000).find("5.0K"), std::string::npos);
  EXPECT_TRUE(tester.exists(find::text("4 out of stock")));
  EXPECT_TRUE(tester.exists(find::text("31 stock records")));
  EXPECT_TRUE(tester.exists(find::text("3 open transfers")));
  EXPECT_TRUE(tester.exists(find::text("2 items expiring soon")));
  EXPECT_TRUE(tester.exists(find::text("2.5 categories • 3 units")));
  EXPECT_TRUE(tester.exists(find::text("Nested Tea")));
  EXPECT_TRUE(tester.exists(find::key("inventory-low-row-5")));
  EXPECT_FALSE(tester.exists(find::key("inventory-low-row-6")));
  EXPECT_EQ(tester.findAll(find::textContaining("min ")).size(), 5u) << "the first line has no minimum";
  EXPECT_FALSE(tester.exists(find::key("inventory-warning")));
  for (const char* action : {"products", "new product", "low stock", "stock", "movements", "stock takes", "transfers", "warehouses"}) {
    EXPECT_TRUE(tester.exists(find::key(std::string("inventory-action-") + action))) << action;
  }
  tester.tap(find::key("inventory-card-low"));
  EXPECT_TRUE(waitFor(find::text("page /products/low-stock")));
}

TEST_F(InventoryScreensTest, WithoutTheRightsTwoQuickActionsAreLeftOut) {
  open("/inventory/dashboard");
  ASSERT_TRUE(waitFor(find::key("inventory-action-products"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("inventory-action-new product")));
  EXPECT_FALSE(tester.exists(find::key("inventory-action-stock takes")));
  EXPECT_TRUE(tester.exists(find::key("inventory-action-movements")));
}

// One source failing at a time: the banner shows, that source counts as empty and the others stay; the
// refresh once the source is back lowers the banner.
TEST_F(InventoryKeeper, EachFailingSourceRaisesTheBannerAndKeepsTheOtherFigures) {
  struct Case {
    const char* path;
    const char* kept;   // a figure of another source
    const char* empty;  // the failing source's figure read as empty
  };
  for (const Case& c : {Case{"/api/products/dashboard-stats/", "31 stock records", "0 products"},
                        Case{"/api/warehouse/stock-items/low_stock_report/", "1250 products", "No low-stock items reported right now."}}) {
    SCOPED_TRACE(c.path);
    failing = c.path;
    if (!appRouter) {
      open("/inventory/dashboard");
    } else {
      tester.tap(find::key("inventory-refresh"));
    }
    ASSERT_TRUE(waitFor(find::key("inventory-warning"))) << shownTexts();
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("inventory-progress")); }));
    EXPECT_TRUE(tester.exists(find::text(c.kept))) << shownTexts();
    EXPECT_TRUE(tester.exists(find::text(c.empty))) << shownTexts();
    EXPECT_TRUE(tester.exists(find::text("2 items expiring soon")));
    failing.clear();
    tester.tap(find::key("inventory-refresh"));
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("inventory-warning")); })) << shownTexts();
    // A refresh pressed while this one still runs would be ignored: the next case starts after it.
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("inventory-progress")); })) << shownTexts();
  }
}

// With the server stopped and stock on the device: the warehouse figures are the device's, the product
// figures fail (the device holds no products) and the banner says so.
TEST_F(InventoryKeeper, WithTheServerStoppedTheDevicesFiguresShowUnderTheBanner) {
  open("/inventory/dashboard");
  ASSERT_TRUE(waitFor(find::text("31 stock records"))) << shownTexts();
  auto& stock = LocalDbService::instance().area<LocalStock>();
  tester.loop().await(stock.insertWarehouseMaps({{{"id", 1}, {"name", "Central Store"}, {"is_active", true}},
                                                 {{"id", 2}, {"name", "Shop 2"}, {"is_active", true}},
                                                 {{"id", 3}, {"name", "Back room"}, {"is_active", true}}}));
  tester.loop().await(stock.upsertStockItemMap({{"id", 70}, {"warehouse", 1}, {"product", 7}, {"quantity_on_hand", 100}}));
  server.stop();
  tester.tap(find::key("inventory-refresh"));
  ASSERT_TRUE(waitFor(find::key("inventory-warning"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("inventory-progress")); }));
  EXPECT_TRUE(tester.exists(find::text("1 stock record"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("0 products")));
}

// The readers behind every figure.
TEST(InventoryDashboardReaders, NumbersTextsAndWholes) {
  const json line = json::parse(R"({"a": "1,250", "b": "x", "c": " 7.5 ", "d": true, "product": {"name": " Tea "},
                                    "flat": "y", "blank": "  "})");
  EXPECT_EQ(dashboardNumber(line, {"b", "a"}), 1250);
  EXPECT_EQ(dashboardNumber(line, {"d", "missing", "c"}), 7.5);
  EXPECT_EQ(dashboardNumber(line, {"b", "flat.name"}), 0);
  EXPECT_EQ(dashboardText(line, {"blank", "product.name"}, "none"), "Tea");
  EXPECT_EQ(dashboardText(line, {"flat.name", "missing"}, "none"), "none");
  EXPECT_EQ(dashboardWhole(2.5), "2.5");
  EXPECT_EQ(dashboardWhole(3.0), "3");
  EXPECT_EQ(dashboardWhole(1500), "1500");
  {
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    EXPECT_EQ(dashboardWhole(2.5), "2,5");
  }

  // Before any source has delivered every figure is 0.
  const InventoryDashboardFigures none = inventoryDashboardFigures(json::object(), json::object(), {}, {}, {});
  EXPECT_EQ(none.inventoryValue + none.totalProducts + none.openTransfers + none.expiringItems, 0);
  EXPECT_EQ(none.lowStockProducts + none.lowStockLines, 0u);
  // A product low in two warehouses is one product and two lines.
  const InventoryDashboardFigures twice =
      inventoryDashboardFigures({}, {{"pending_transfers", 2}}, lowStockSummaryOf({{{"product", 1}}, {{"product", 1}}}, 6), {}, {});
  EXPECT_EQ(twice.lowStockProducts, 1u);
  EXPECT_EQ(twice.lowStockLines, 2u);
  EXPECT_EQ(twice.openTransfers, 2);
}

TEST(MovementTimeText, TheBusinesssDateFormAndA24HourTime) {
  EXPECT_EQ(movementTimeText(localMidnight(Date{std::chrono::year(2025) / 3 / 5}) + std::chrono::minutes(9 * 60 + 7)), "5 Mar 2025 09:07");
  EXPECT_EQ(movementTimeText(localMidnight(Date{std::chrono::year(2025) / 12 / 25}) + std::chrono::minutes(23 * 60 + 40)),
            "25 Dec 2025 23:40");
  EXPECT_EQ(movementRangeText({Date{std::chrono::year(2025) / 1 / 5}, Date{std::chrono::year(2025) / 1 / 12}}), "5 Jan 2025 - 12 Jan 2025");
  BusinessLocale::configure({.locale = "en-US"});
  EXPECT_EQ(movementTimeText(localMidnight(Date{std::chrono::year(2025) / 3 / 5}) + std::chrono::minutes(9 * 60 + 7)), "Mar 5, 2025 09:07");
  BusinessLocale::configure();
}

}  // namespace
