// The shared warehouse and stock-line lists against the loopback server and a real local database: the
// device's page shown before the server's, the error shown only while the list is empty, where created and
// updated rows land, and the stock lines read again from the device for every page loaded.

#include <ostream>
#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/local/stock/local_stock.hpp"
#include "providers/modules/warehouse_provider.hpp"
#include "providers/stock_movements_provider.hpp"
#include "state/container.hpp"

namespace {

using json = nlohmann::json;

json warehouseJson(std::int64_t id, const std::string& name, bool isDefault = false) {
  return {{"id", id}, {"name", name}, {"code", "W" + std::to_string(id)}, {"is_active", true}, {"is_default", isDefault},
          {"warehouse_type", "store"}};
}

json lineJson(std::int64_t id) {
  return {{"id", id}, {"warehouse", 1}, {"product", id}, {"product_name", "Item " + std::to_string(1000 + id)},
          {"warehouse_name", "Main"}, {"quantity_on_hand", 5}};
}

json page(std::vector<json> rows, std::int64_t count, bool more = false) {
  return {{"count", count}, {"next", more ? json("next") : json(nullptr)}, {"results", std::move(rows)}};
}

// One fill of a list: a figure of its first row that tells whose copy it is, and the rows' ids in order.
struct Fill {
  double mark;
  std::vector<std::int64_t> ids;
  bool operator==(const Fill&) const = default;
  friend void PrintTo(const Fill& fill, std::ostream* out) {
    *out << "mark " << fill.mark << ":";
    for (const auto id : fill.ids) *out << " " << id;
  }
};

class StockListsTest : public contract::ContractTest {
 protected:
  LocalStock& stock() { return LocalDbService::instance().area<LocalStock>(); }
  // Every fill of `provider`'s rows (`rows` of its state), as `mark` of the first row tells them apart.
  template <typename Provider, typename Rows, typename Mark>
  auto fillsOf(const Provider& provider, Rows rows, Mark mark, std::vector<Fill>& fills) {
    return container.listen(provider, [rows, mark, &fills](const auto*, const auto& next) {
      const auto& shown = next.*rows;
      if (shown.empty()) return;
      Fill fill{mark(shown.front()), {}};
      for (const auto& row : shown) fill.ids.push_back(row.id);
      if (fills.empty() || !(fills.back() == fill)) fills.push_back(std::move(fill));
    });
  }
  std::vector<std::string> names(const WarehousesState& state) {
    std::vector<std::string> shown;
    for (const auto& row : state.warehouses) shown.push_back(row.name);
    return shown;
  }
  std::vector<json> warehouses(int from, int to, const std::string& prefix) {
    std::vector<json> rows;
    for (int id = from; id <= to; ++id) rows.push_back(warehouseJson(id, prefix + std::to_string(id)));
    return rows;
  }
  state::Container container;
};

TEST_F(StockListsTest, TheDevicesPageShowsBeforeTheServersAndAFailureShowsOnlyWhileEmpty) {
  loop.await(stock().insertWarehouseMaps(warehouses(1, 20, "Cached ")));
  answer("GET", "/api/warehouse/warehouses/", 200, page(warehouses(101, 107, "Server "), 7));
  std::vector<WarehousesState> seen;
  auto watching = container.listen(warehousesProvider, [&](const WarehousesState*, const WarehousesState& next) { seen.push_back(next); });
  ASSERT_TRUE(loop.runUntil([&] { return !seen.empty() && !seen.back().isLoading; }));
  // The cached 20 while loading, more to come; then the server's 7 in their place, and no more.
  const auto cached = std::find_if(seen.begin(), seen.end(), [](const auto& s) { return s.warehouses.size() == 20; });
  ASSERT_NE(cached, seen.end());
  EXPECT_TRUE(cached->isLoading);
  EXPECT_TRUE(cached->hasMore);
  const WarehousesState& done = seen.back();
  EXPECT_EQ(done.warehouses.size(), 7u);
  EXPECT_EQ(done.warehouses.front().name, "Server 101");
  EXPECT_FALSE(done.hasMore);
  EXPECT_EQ(done.currentPage, 2);

  // A refresh the server fails shows the device's page, with no error: the server's whole list, which took
  // the 20 it no longer has off the device.
  answer("GET", "/api/warehouse/warehouses/", 500, {{"detail", "Boom"}});
  auto& notifier = container.read(warehousesProvider.notifier());
  loop.await(notifier.refresh());
  EXPECT_EQ(names(notifier.state()).front(), "Server 101");
  EXPECT_EQ(notifier.state().warehouses.size(), 7u);
  EXPECT_FALSE(notifier.state().error.has_value());
  EXPECT_FALSE(notifier.state().isLoading);
  // Emptied by a search that nothing on the device matches, the failure shows.
  notifier.searchWarehouses("zzz");
  ASSERT_TRUE(loop.runUntil([&] { return !notifier.state().isLoading; }));
  EXPECT_TRUE(notifier.state().warehouses.empty());
  EXPECT_TRUE(notifier.state().error.has_value());
  watching = {};
}

TEST_F(StockListsTest, ACreatedRowGoesFirstAnUpdatedOneKeepsItsPlaceAndADefaultReloads) {
  answer("GET", "/api/warehouse/warehouses/", 200, page(warehouses(1, 3, "W"), 3));
  auto watching = container.listen(warehousesProvider, [](const auto*, const auto&) {});
  auto& notifier = container.read(warehousesProvider.notifier());
  ASSERT_TRUE(loop.runUntil([&] { return notifier.state().warehouses.size() == 3 && !notifier.state().isLoading; }));

  answer("POST", "/api/warehouse/warehouses/", 201, warehouseJson(9, "New"));
  loop.await(notifier.createWarehouse({{"name", "New"}}, "warehouse-1"));
  EXPECT_EQ(names(notifier.state()), (std::vector<std::string>{"New", "W1", "W2", "W3"}));

  answer("PATCH", "/api/warehouse/warehouses/2/", 200, warehouseJson(2, "Renamed"));
  loop.await(notifier.updateWarehouse(2, {{"name", "Renamed"}}, "warehouse-2"));
  EXPECT_EQ(names(notifier.state()), (std::vector<std::string>{"New", "W1", "Renamed", "W3"}));

  // A saved default reloads page 1 from the server instead.
  const std::size_t reads = server.requestsTo("/api/warehouse/warehouses/").size();
  answer("PATCH", "/api/warehouse/warehouses/3/", 200, warehouseJson(3, "W3", true));
  loop.await(notifier.updateWarehouse(3, {{"is_default", true}}, "warehouse-3"));
  EXPECT_GT(server.requestsTo("/api/warehouse/warehouses/").size(), reads);
  EXPECT_EQ(names(notifier.state()), (std::vector<std::string>{"W1", "W2", "W3"}));
  watching = {};
}

// The row an update leaves in the list holds what the list shows of the saved warehouse, its type by its
// wire value and the rest of the record (the address line) left out.
TEST_F(StockListsTest, AnUpdatedRowHoldsTheSavedWarehousesListedFields) {
  answer("GET", "/api/warehouse/warehouses/", 200, page(warehouses(1, 2, "W"), 2));
  auto watching = container.listen(warehousesProvider, [](const auto*, const auto&) {});
  auto& notifier = container.read(warehousesProvider.notifier());
  ASSERT_TRUE(loop.runUntil([&] { return notifier.state().warehouses.size() == 2 && !notifier.state().isLoading; }));

  json saved = warehouseJson(2, "Depot");
  saved.update({{"warehouse_type", "retail"},
                {"branch", 4},
                {"branch_name", "North"},
                {"branch_code", "N1"},
                {"address_line1", "Plot 9"},
                {"city", "Lilongwe"},
                {"country", "Malawi"}});
  answer("PATCH", "/api/warehouse/warehouses/2/", 200, saved);
  loop.await(notifier.updateWarehouse(2, {{"name", "Depot"}}, "warehouse-4"));
  const WarehouseListItem expected{.id = 2,
                                   .name = "Depot",
                                   .code = "W2",
                                   .branchId = 4,
                                   .branchName = "North",
                                   .branchCode = "N1",
                                   .warehouseType = "retail",
                                   .isActive = true,
                                   .isDefault = false,
                                   .city = "Lilongwe",
                                   .country = "Malawi"};
  ASSERT_EQ(notifier.state().warehouses.size(), 2u);
  EXPECT_EQ(notifier.state().warehouses[1], expected);
  watching = {};
}

TEST_F(StockListsTest, StockLinesReadAgainFromTheDeviceForEveryLoadedPage) {
  std::vector<json> cached;
  for (int id = 1; id <= 45; ++id) cached.push_back(lineJson(id));
  loop.await(stock().insertStockItemModels(cached));
  script([](const httplib::Request& request) -> std::optional<contract::Answer> {
    if (request.path != "/api/warehouse/stock-items/") return std::nullopt;
    const int number = std::stoi(request.get_param_value("page"));
    std::vector<json> rows;
    for (int id = (number - 1) * 20 + 1; id <= number * 20; ++id) rows.push_back(lineJson(id));
    return contract::Answer{200, page(std::move(rows), 60, number < 3)};
  });
  auto watching = container.listen(allStockItemsProvider, [](const auto*, const auto&) {});
  auto& notifier = container.read(allStockItemsProvider.notifier());
  ASSERT_TRUE(loop.runUntil([&] { return !notifier.state().isLoading && notifier.state().items.size() == 20; }));
  loop.await(notifier.loadItems());
  EXPECT_EQ(notifier.state().items.size(), 40u);
  EXPECT_EQ(notifier.state().currentPage, 3);
  EXPECT_TRUE(notifier.state().hasMore);

  // Two pages loaded: one read of the first 40 cached lines, and no call.
  const std::size_t calls = server.requestsTo("/api/warehouse/stock-items/").size();
  loop.await(notifier.refreshFromCache());
  EXPECT_EQ(server.requestsTo("/api/warehouse/stock-items/").size(), calls);
  EXPECT_EQ(notifier.state().items.size(), 40u);
  EXPECT_EQ(notifier.state().currentPage, 3);
  EXPECT_EQ(notifier.state().totalCount, 45);
  EXPECT_TRUE(notifier.state().hasMore);  // 40 of 45
  watching = {};
}

}  // namespace

// The device's copy fills the list first and the server's page, in the server's order (here by id), then
// takes its place: both fills list the lines alike, by product name, then warehouse name (both ignoring
// case), then id, so no row moves between them.
TEST_F(StockListsTest, TheServersPageKeepsTheOrderOfTheDevicesCopy) {
  const auto line = [](std::int64_t id, const std::string& product, const std::string& warehouse, double onHand) {
    return json{{"id", id}, {"warehouse", 1}, {"product", 40 + id}, {"product_name", product},
                {"warehouse_name", warehouse}, {"quantity_on_hand", onHand}};
  };
  // The server's page has other quantities than the device's copy, so each fill shows whose it is.
  const auto lines = [&](double onHand) {
    return std::vector<json>{line(1, "Sugar 1kg", "Central Store", onHand), line(2, "Tea 500g", "Shop 2", onHand),
                             line(3, "salt 1kg", "Shop 2", onHand), line(4, "Tea 500g", "Central Store", onHand),
                             line(5, "Tea 500g", "central store", onHand)};
  };
  loop.await(stock().insertStockItemModels(lines(5)));
  answer("GET", "/api/warehouse/stock-items/", 200, page(lines(7), 5));
  std::vector<Fill> fills;
  auto watching = fillsOf(allStockItemsProvider, &AllStockItemsState::items, [](const StockItem& line) { return line.quantityOnHand; }, fills);
  auto& notifier = container.read(allStockItemsProvider.notifier());
  ASSERT_TRUE(loop.runUntil([&] { return !notifier.state().isLoading && !fills.empty() && fills.back().mark == 7; }));
  const std::vector<std::int64_t> order{3, 1, 4, 5, 2};
  EXPECT_EQ(fills, (std::vector<Fill>{{5, order}, {7, order}}));
  watching = {};
}

// The movements likewise (newest first), the server listing them by id.
TEST_F(StockListsTest, TheMovementsServersPageKeepsTheOrderOfTheDevicesCopy) {
  const auto movementsOf = [](double quantity) {
    std::vector<json> rows;
    for (const auto& [id, day] : std::vector<std::pair<int, const char*>>{{1, "03"}, {2, "09"}, {3, "05"}}) {
      rows.push_back({{"id", id}, {"product", 7}, {"product_name", "Tea"}, {"warehouse", 1}, {"warehouse_name", "Main"},
                      {"movement_type", "sale"}, {"quantity", quantity}, {"created_at", std::string("2025-03-") + day + "T09:00:00Z"}});
    }
    return rows;
  };
  loop.await(stock().insertStockMovementModels(movementsOf(-1)));
  answer("GET", "/api/warehouse/movements/", 200, page(movementsOf(-2), 3));
  std::vector<Fill> fills;
  auto watching = fillsOf(stockMovementsProvider, &StockMovementsState::movements,
                                   [](const StockMovement& row) { return row.quantity; }, fills);
  loop.await(container.read(stockMovementsProvider.notifier()).loadMovements());
  EXPECT_EQ(fills, (std::vector<Fill>{{-1, {2, 3, 1}}, {-2, {2, 3, 1}}}));
  watching = {};
}
