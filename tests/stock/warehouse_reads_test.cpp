// The warehouse repository against the loopback server and a real local database: the offline patterns of
// its reads, the local stock page, the removal of a product that still holds stock, deletes, and the
// shared stock-line list across a business switch.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/local/stock/local_stock_pages.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/services/local_time.hpp"
#include "providers/modules/warehouse_provider.hpp"
#include "state/container.hpp"

namespace {

using json = nlohmann::json;
using contract::Wire;

class WarehouseReadsTest : public contract::ContractTest {
 protected:
  LocalStock& stock() { return LocalDbService::instance().area<LocalStock>(); }
  void warehouses(std::vector<json> rows) { loop.await(stock().insertWarehouseMaps(std::move(rows))); }
  void lines(std::vector<json> rows) { loop.await(stock().insertStockItemModels(std::move(rows))); }
  void products(std::vector<json> rows) {
    loop.await(LocalDbService::instance().area<LocalCatalogue>().insertProductModels(std::move(rows)));
  }
  static json line(std::int64_t id, std::int64_t warehouse, std::int64_t product, std::string name, double onHand) {
    return {{"id", id},           {"warehouse", warehouse},        {"product", product},
            {"product_name", name}, {"product_sku", "SKU-" + name}, {"warehouse_name", "Main"},
            {"quantity_on_hand", onHand}};
  }
  void goOffline() {
    connectivity().markOffline();
    loop.runUntilIdle();
    ASSERT_FALSE(connectivity().isConnected());
  }
  static std::string paramOf(const testsupport::RecordedRequest& request, const std::string& name) {
    const auto found = request.params.find(name);
    return found == request.params.end() ? "(none)" : found->second;
  }
  std::size_t requestsTo(const std::string& path) {
    const auto all = server.requests();
    return static_cast<std::size_t>(
        std::count_if(all.begin(), all.end(), [&](const auto& request) { return request.path == path; }));
  }

  WarehouseRepository repository;
};

// The fallback rule of the reads with a local copy: offline the local answer without a call; online the
// server's answer; after a failed call (an error status or another 2xx) the local answer when it holds
// any entry, else the call's message.
TEST_F(WarehouseReadsTest, ReadsFallBackToTheLocalCopyByOnePattern) {
  struct Case {
    const char* name;
    bool online;
    int status;
    bool localRows;
    std::string expected;  // "server", "local", or the failure's message
  };
  const std::vector<Case> cases{
      {"offline", false, 200, true, "local"},
      {"offline, nothing cached", false, 200, false, "(empty)"},
      {"online 200", true, 200, true, "server"},
      {"online failure, local rows", true, 500, true, "local"},
      {"online failure, no local rows", true, 500, false, "Boom"},
      {"another 2xx, local rows", true, 201, true, "local"},
  };
  struct Read {
    const char* path;
    json serverPage;
    std::string failedSentence;
    std::function<async::Task<std::vector<std::string>>(WarehouseRepository&)> names;
  };
  const std::vector<Read> reads{
      {"/api/warehouse/stock-items/",
       {{"count", 1}, {"results", json::array({line(100, 1, 7, "server", 3)})}},
       "Failed to load stock items",
       [](WarehouseRepository& r) -> async::Task<std::vector<std::string>> {
         StockItemsQuery query{.page = 1, .pageSize = 20};
         auto page = co_await r.getStockItemsPage(std::move(query));
         std::vector<std::string> names;
         for (const auto& item : page.results) names.push_back(item.productName);
         co_return names;
       }},
      {"/api/warehouse/warehouses/",
       {{"count", 1}, {"results", json::array({{{"id", 100}, {"name", "server"}, {"code", "S"}}})}},
       "Failed to load warehouses",
       [](WarehouseRepository& r) -> async::Task<std::vector<std::string>> {
         WarehousesQuery query{.activeFilter = false};
         auto rows = co_await r.getWarehouses(std::move(query));
         std::vector<std::string> names;
         for (const auto& row : rows) names.push_back(row.name);
         co_return names;
       }},
  };
  for (const auto& read : reads) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(read.path) + " " + c.name);
      loop.await(LocalDbService::instance().configureForTenant(c.localRows ? "withrows" : "empty"));
      if (c.localRows) {
        warehouses({{{"id", 1}, {"name", "local"}, {"code", "L"}}});
        lines({line(1, 1, 7, "local", 3)});
      }
      if (c.online) {
        connectivity().markReachable();
      } else {
        connectivity().markOffline();
      }
      loop.runUntilIdle();
      answer("GET", read.path, c.status, c.status >= 400 ? json{{"detail", "Boom"}} : read.serverPage);
      const std::size_t before = requestsTo(read.path);
      std::string got;
      try {
        const auto names = loop.await(read.names(repository));
        got = names.empty() ? "(empty)" : names.front();
      } catch (const std::exception& error) {
        got = error.what();
      }
      EXPECT_EQ(got, c.expected);
      EXPECT_EQ(requestsTo(read.path) - before, c.online ? 1u : 0u);
      // The server's rows are kept on the device.
      if (c.expected == "server") {
        ASSERT_EQ(loop.await(stock().getStockItemMaps(1)).size() + loop.await(stock().getWarehouseListItems(false)).size() > 1,
                  true);
      }
    }
  }
  // Another 2xx with nothing on the device fails with the read's own sentence.
  loop.await(LocalDbService::instance().configureForTenant("bare"));
  connectivity().markReachable();
  answer("GET", "/api/warehouse/stock-items/", 201, json::object());
  EXPECT_EQ(failureOf(repository.getStockItemsPage({})), "Failed to load stock items");
}

// A success that holds no page of rows is no page of none: the stock page falls back on the device's lines,
// which stay, and the movements, with none on the device, fail with the invalid-answer sentence.
TEST_F(WarehouseReadsTest, APageAnsweredWithoutAListFailsTheReadAndLeavesTheDevicesLines) {
  lines({line(1, 1, 7, "local", 3)});
  connectivity().markReachable();
  loop.runUntilIdle();
  for (const json& body : {json{{"detail", "x"}}, json{{"results", nullptr}}, json("text"), json(5)}) {
    SCOPED_TRACE(body.dump());
    answer("GET", "/api/warehouse/stock-items/", 200, body);
    answer("GET", "/api/warehouse/movements/", 200, body);
    const auto page = loop.await(repository.getStockItemsPage({.page = 1, .pageSize = 20}));
    ASSERT_EQ(page.results.size(), 1u);
    EXPECT_EQ(page.results.front().productName, "local");
    EXPECT_EQ(loop.await(stock().getStockItemMaps(1)).size(), 1u);
    EXPECT_EQ(failureOf(repository.getStockMovements({})), "The server returned an invalid response. Please try again.");
  }
}

TEST_F(WarehouseReadsTest, QueriesAreSpelledOnTheWire) {
  const WarehousesQuery warehouses{.activeFilter = false, .search = std::string("north"), .type = std::string("store")};
  const StockItemsQuery lines{.page = 2, .pageSize = 20, .warehouseId = 3, .lowStock = true, .productId = 9,
                              .search = std::string(" nut "), .expiringDays = 7};
  const StockMovementsQuery movements{.warehouseId = 3, .movementType = std::string("in")};
  for (const char* path : {"/api/warehouse/warehouses/", "/api/warehouse/stock-items/", "/api/warehouse/movements/"}) {
    answer("GET", path, 200, {{"count", 0}, {"results", json::array()}});
  }
  const auto sent = wiresOf([&]() -> async::Task<void> {
    co_await repository.getWarehouses(warehouses);
    co_await repository.getStockItemsPage(lines);
    co_await repository.getStockLocations(3);
    co_await repository.getStockMovements(movements);
  });
  const std::vector<std::string> got{contract::describe(sent.at(0)), contract::describe(sent.at(1)),
                                     contract::describe(sent.at(2)), contract::describe(sent.at(3))};
  EXPECT_EQ(got, (std::vector<std::string>{
                     "GET /api/warehouse/warehouses/ query[is_active,page,page_size,search,warehouse_type] body[] unkeyed",
                     "GET /api/warehouse/stock-items/ query[expiring_days,low_stock,page,page_size,product,search,warehouse] "
                     "body[] unkeyed",
                     "GET /api/warehouse/locations/ query[is_active,page_size,warehouse_id] body[] unkeyed",
                     "GET /api/warehouse/movements/ query[movement_type,page,page_size,warehouse] body[] unkeyed"}));
  const auto all = server.requests();
  const auto& stockRead = all.at(all.size() - 3);
  EXPECT_EQ(paramOf(stockRead, "search"), "nut");
  EXPECT_EQ(paramOf(stockRead, "low_stock"), "true");
  EXPECT_EQ(paramOf(all.at(all.size() - 4), "is_active"), "false");
}

// One fixture, read offline: the page's filters and order, and the low-stock rule shared with the
// computed low-stock lines and the dashboard.
TEST_F(WarehouseReadsTest, TheLocalStockPageFiltersOrdersAndCountsInTheStore) {
  warehouses({{{"id", 1}, {"name", "Main"}, {"code", "M"}, {"is_active", true}},
              {{"id", 2}, {"name", "Closed"}, {"code", "C"}, {"is_active", false}}});
  products({{{"id", 7}, {"name", "Nut"}, {"sku", "N"}, {"low_stock_threshold", 5}, {"reorder_point", 2}},
            {{"id", 8}, {"name", "Bolt"}, {"sku", "B"}, {"track_inventory", false}, {"low_stock_threshold", 5}}});
  const std::string today = formatLocalDate(wallClockNow());
  json soon = line(5, 1, 9, "apple", 1);
  soon["expiry_date"] = today;
  soon["batch_number"] = "LOT-77";
  soon["stock_value"] = "12.50";  // as the server writes amounts
  json flagged = soon;
  flagged["id"] = 6;
  flagged["expiry_date"] = "2099-01-01";
  flagged["is_low_stock"] = true;  // product 9 is not in the catalogue: its own flag decides
  json closed = line(7, 2, 7, "nut", 0);
  closed["warehouse"] = 2;
  closed["warehouse_name"] = "Closed";
  closed["stock_value"] = 7.5;
  json ownLevel = line(8, 1, 7, "nut", 8);
  ownLevel["reorder_point"] = "8.00";  // the line's own level, as text
  lines({line(1, 1, 7, "Nut", 5), line(2, 1, 7, "nut", 6), line(3, 1, 8, "Bolt", 0), line(4, 1, 9, "Zed", 0),
         soon, flagged, closed, ownLevel});
  goOffline();

  auto ids = [](const PaginatedApiResponse<StockItem>& page) {
    std::vector<std::int64_t> out;
    for (const auto& item : page.results) out.push_back(item.id);
    return out;
  };
  // By product name ignoring case, then warehouse name, then id.
  const auto all = loop.await(repository.getStockItemsPage({.pageSize = 20}));
  EXPECT_EQ(ids(all), (std::vector<std::int64_t>{5, 6, 3, 7, 1, 2, 8, 4}));
  EXPECT_EQ(all.count, 8);

  // At or below the largest of the levels; never untracked products or inactive warehouses.
  const auto low = loop.await(repository.getStockItemsPage({.pageSize = 20, .lowStock = true}));
  EXPECT_EQ(ids(low), (std::vector<std::int64_t>{6, 1, 8}));
  std::vector<std::int64_t> computed;
  for (const auto& row : loop.await(repository.getCachedLowStockLines())) computed.push_back(row["id"].get<std::int64_t>());
  EXPECT_EQ(computed, (std::vector<std::int64_t>{1, 8, 6}));  // by product, then id
  // The summary counts the same lines and their products (7 and 9), and lists the first of them.
  const LowStockSummary summary = loop.await(LocalDbService::instance().area<LocalStockPages>().lowStockSummary(2));
  EXPECT_EQ(summary.lines, 3u);
  EXPECT_EQ(summary.products, 2u);
  ASSERT_EQ(summary.first.size(), 2u);
  EXPECT_EQ(summary.first[0]["id"], 1);
  EXPECT_EQ(summary.first[0]["reorder_point"], 5.0);  // measured against the product's threshold
  EXPECT_EQ(summary.first[1]["id"], 8);
  EXPECT_EQ(summary.first[1]["reorder_point"], 8.0);  // its own level is the larger

  EXPECT_EQ(ids(loop.await(repository.getStockItemsPage({.pageSize = 20, .search = std::string(" lot-7 ")}))),
            (std::vector<std::int64_t>{5, 6}));
  EXPECT_EQ(ids(loop.await(repository.getStockItemsPage({.pageSize = 20, .search = std::string("sku-zed")}))),
            (std::vector<std::int64_t>{4}));
  EXPECT_EQ(ids(loop.await(repository.getStockItemsPage({.pageSize = 20, .expiringDays = 0}))),
            (std::vector<std::int64_t>{5}));
  EXPECT_EQ(ids(loop.await(repository.getStockItemsPage({.pageSize = 20, .warehouseId = 2}))),
            (std::vector<std::int64_t>{7}));

  const auto third = loop.await(repository.getStockItemsPage({.page = 3, .pageSize = 3}));
  EXPECT_EQ(ids(third), (std::vector<std::int64_t>{8, 4}));
  EXPECT_EQ(third.totalPages, 3);
  EXPECT_EQ(loop.await(repository.getStockItemsPage({.page = 4, .pageSize = 3})).results.size(), 0u);

  const json dashboard = loop.await(repository.getWarehouseDashboard());
  EXPECT_EQ(dashboard["source"], "offline_cache");
  EXPECT_EQ(dashboard["total_warehouses"], 2);
  EXPECT_EQ(dashboard["inactive_warehouses"], 1);
  EXPECT_EQ(dashboard["total_stock_items"], 8);
  EXPECT_EQ(dashboard["low_stock_items"], 2);  // products 7 and 9
  EXPECT_DOUBLE_EQ(dashboard["stock_value"].get<double>(), 32.5);  // 12.50 twice (the flagged copy) and 7.5
}

// The server's compact lines carry ids and quantities only: a line keeps what the device knew of it (names,
// code, cost, batch, its value at the new quantity), a line first seen compact takes its names, cost and unit
// from the catalogue, and one whose product reaches the catalogue later is named when read, online and offline.
TEST_F(WarehouseReadsTest, CompactLinesKeepTheirNamesFromTheDevice) {
  warehouses({{{"id", 1}, {"name", "Main"}, {"code", "M"}, {"is_active", true}}});
  products({{{"id", 7}, {"name", "Nut"}, {"sku", "N"}, {"cost_price", 2.5}},
            {{"id", 8}, {"name", "Bolt"}, {"sku", "B"}, {"cost_price", 1.5},
             {"unit_details", {{"id", 1}, {"name", "Piece"}, {"symbol", "pc"}}}}});
  json known = line(1, 1, 7, "Nut", 5);
  known["average_cost"] = 4;
  known["stock_value"] = 20;
  known["batch_number"] = "LOT-1";
  lines({known});
  lines({{{"id", 1}, {"warehouse", 1}, {"product", 7}, {"quantity_on_hand", 9}, {"quantity_available", 9},
          {"product_name", nullptr}},
         {{"id", 2}, {"warehouse", 1}, {"product", 8}, {"quantity_on_hand", 3}, {"quantity_available", 3}},
         {{"id", 3}, {"warehouse", 1}, {"product", 9}, {"quantity_on_hand", 1}, {"quantity_available", 1}}});
  products({{{"id", 9}, {"name", "Washer"}, {"sku", "W"}, {"cost_price", 0.5},
              {"unit_details", {{"id", 2}, {"name", "Box"}, {"symbol", "bx"}}}}});

  struct Expected {
    std::int64_t id;
    std::string product, sku, warehouse;
    double onHand, averageCost, value;
    std::optional<std::string> batch;
    std::optional<std::string> unit;
  };
  const std::vector<Expected> expected{{1, "Nut", "SKU-Nut", "Main", 9, 4, 36, "LOT-1", std::nullopt},
                                       {2, "Bolt", "B", "Main", 3, 1.5, 4.5, std::nullopt, "pc"},
                                       {3, "Washer", "W", "Main", 1, 0.5, 0.5, std::nullopt, "bx"}};
  const auto check = [&](const PaginatedApiResponse<StockItem>& page, const char* read) {
    ASSERT_EQ(page.results.size(), expected.size()) << read;
    for (const auto& want : expected) {
      const auto found = std::find_if(page.results.begin(), page.results.end(),
                                      [&](const StockItem& item) { return item.id == want.id; });
      ASSERT_NE(found, page.results.end()) << read << ": line " << want.id;
      EXPECT_EQ(found->productName, want.product) << read << ": line " << want.id;
      EXPECT_EQ(found->productSku, want.sku) << read << ": line " << want.id;
      EXPECT_EQ(found->warehouseName, want.warehouse) << read << ": line " << want.id;
      EXPECT_DOUBLE_EQ(found->quantityOnHand, want.onHand) << read << ": line " << want.id;
      EXPECT_DOUBLE_EQ(found->averageCost, want.averageCost) << read << ": line " << want.id;
      EXPECT_DOUBLE_EQ(found->stockValue, want.value) << read << ": line " << want.id;
      EXPECT_EQ(found->batchNumber, want.batch) << read << ": line " << want.id;
      EXPECT_EQ(found->unitSymbol, want.unit) << read << ": line " << want.id;
    }
  };
  check(loop.await(repository.getCachedStockItemsPage(std::nullopt, 50, std::nullopt, 1)), "online, from the cache");
  // The names written with the line are searched and ordered on.
  const auto bolt = loop.await(repository.getCachedStockItemsPage(std::nullopt, 50, std::string("bolt"), std::nullopt));
  ASSERT_EQ(bolt.results.size(), 1u);
  EXPECT_EQ(bolt.results.front().id, 2);
  goOffline();
  check(loop.await(repository.getStockItemsPage({.pageSize = 50})), "offline");
}

TEST_F(WarehouseReadsTest, ARefusedRemovalAsksForForceAndTheForcedOneDeletesTheLocalLines) {
  lines({line(1, 3, 7, "Nut", 5), line(2, 3, 8, "Bolt", 1)});
  const std::string path = "/api/warehouse/stock-items/remove-product/";
  answer("POST", path, 409, {{"detail", "The product still has stock"}, {"quantity_on_hand", 5}});
  const json refused = loop.await(repository.removeProductFromWarehouse(3, 7));
  EXPECT_EQ(refused["needs_force"], true);
  EXPECT_EQ(refused["quantity_on_hand"], 5);
  EXPECT_EQ(loop.await(stock().getStockItemMaps(3)).size(), 2u);

  answer("POST", path, 200, {{"removed", true}});
  EXPECT_EQ(loop.await(repository.removeProductFromWarehouse(3, 7, true))["removed"], true);
  const auto all = server.requests();
  EXPECT_EQ(json::parse(all.back().body), (json{{"warehouse_id", 3}, {"product_id", 7}, {"force", true}}));
  const auto left = loop.await(stock().getStockItemMaps(3));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left.front()["product_id"], 8);

  // Another refusal is a failure with the server's message; offline the removal is refused at once.
  answer("POST", path, 400, {{"detail", "Unknown product"}});
  EXPECT_EQ(failureOf(repository.removeProductFromWarehouse(3, 8)), "Unknown product");
  goOffline();
  EXPECT_EQ(failureOf(repository.removeProductFromWarehouse(3, 8)),
            "Connect to the internet to remove a product from a warehouse.");
  EXPECT_EQ(failureOf(repository.createWarehouse({{"name", "New"}}, "warehouse-1")),
            "You are offline. Creating or changing a warehouse needs an internet connection - try again when you are "
            "back online.");
}

TEST_F(WarehouseReadsTest, DeletesSucceedOn200And204Only) {
  for (const int status : {200, 204, 202}) {
    SCOPED_TRACE(status);
    warehouses({{{"id", 4}, {"name", "Old"}, {"code", "O"}}});
    lines({line(1, 4, 7, "Nut", 5)});
    answer("DELETE", "/api/warehouse/warehouses/4/", status, json::object());
    const bool done = loop.await(repository.deleteWarehouse(4));
    EXPECT_EQ(done, status != 202);
    EXPECT_EQ(loop.await(stock().getWarehouseModel(4)).has_value(), status == 202);
    EXPECT_EQ(loop.await(stock().getStockItemMaps(4)).size(), status == 202 ? 1u : 0u);
    answer("DELETE", "/api/warehouse/locations/9/", status, json::object());
    loop.await(repository.deleteStockLocation(9));
  }
}

// A complete read of a warehouse's active locations drops the device's active copies the server no longer
// lists; a page with a next one, another warehouse's locations and those held as inactive stay.
TEST_F(WarehouseReadsTest, ACompleteLocationsReadDropsWhatTheServerNoLongerHas) {
  const auto location = [](std::int64_t id, std::int64_t warehouse, bool active) {
    return json{{"id", id}, {"warehouse", warehouse}, {"name", "L" + std::to_string(id)}, {"code", "C" + std::to_string(id)},
                {"is_active", active}};
  };
  const auto kept = [this](std::int64_t warehouse) {
    std::vector<std::int64_t> ids;
    for (const json& row : loop.await(stock().getStockLocationMaps(warehouse))) ids.push_back(row.at("id").get<std::int64_t>());
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  loop.await(stock().insertStockLocationMaps({location(1, 1, true), location(2, 1, true), location(3, 1, false), location(9, 2, true)}));

  answer("GET", "/api/warehouse/locations/", 200, {{"count", 2}, {"next", "http://x/?page=2"}, {"results", json::array({location(1, 1, true)})}});
  loop.await(repository.getStockLocations(1));
  EXPECT_EQ(kept(1), (std::vector<std::int64_t>{1, 2, 3})) << "a first page of several prunes nothing";

  answer("GET", "/api/warehouse/locations/", 200, {{"count", 1}, {"next", nullptr}, {"results", json::array({location(1, 1, true)})}});
  loop.await(repository.getStockLocations(1));
  EXPECT_EQ(kept(1), (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(kept(2), (std::vector<std::int64_t>{9}));

  answer("GET", "/api/warehouse/locations/", 200, json::array());
  loop.await(repository.getStockLocations(1));
  EXPECT_EQ(kept(1), (std::vector<std::int64_t>{3})) << "an empty list: the server has no active location left";
}

TEST_F(WarehouseReadsTest, ABusinessSwitchDuringALoadDropsTheOldAnswer) {
  answer("GET", "/api/warehouse/stock-items/", 200, {{"count", 1}, {"results", json::array({line(100, 1, 7, "Nut", 3)})}});
  std::optional<state::Container> container{std::in_place};
  auto watching = container->listen(allStockItemsProvider, [](const auto*, const auto&) {});
  auto old = std::static_pointer_cast<AllStockItemsNotifier>(
      container->read(allStockItemsProvider.notifier()).shared_from_this());
  container->read(tenantEpochProvider.notifier()).setState(1);
  container->flush();
  loop.runUntilIdle();
  ASSERT_TRUE(loop.runUntil([&] { return !container->read(allStockItemsProvider).isLoading; }));
  EXPECT_TRUE(old->state().items.empty());
  ASSERT_EQ(container->read(allStockItemsProvider).items.size(), 1u);
  EXPECT_EQ(container->read(allStockItemsProvider).totalCount, 1);
  watching = {};
  container.reset();
  loop.runUntilIdle();
}

// The refresh of a warehouse's stock cache reads pages of 100 while the answer's link or count says more
// follow, and tells whether it stopped at its limit of 50 pages with more to come.
TEST_F(WarehouseReadsTest, TheStockRefreshFollowsTheListToItsEndOrItsPageLimit) {
  struct Case {
    const char* name;
    std::function<json(int page)> answer;
    std::size_t pages;
    bool cut;
  };
  const auto rows = [](int page, int count) {
    json list = json::array();
    for (int i = 0; i < count; ++i) list.push_back(line((page - 1) * 100 + i + 1, 4, i + 1, "Tea", 1));
    return list;
  };
  const std::vector<Case> cases{
      {"a count of 250", [&](int page) { return json{{"count", 250}, {"results", rows(page, page < 3 ? 100 : 50)}}; }, 3, false},
      // The repository counts a page without a count as the whole list.
      {"a full page that names nothing", [&](int page) { return json{{"results", rows(page, 100)}}; }, 1, false},
      {"a next link on every page", [&](int page) { return json{{"next", "more"}, {"results", rows(page, 3)}}; }, 50, true},
      {"an empty first page", [](int) { return json{{"next", "more"}, {"results", json::array()}}; }, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    script([&](const httplib::Request& request) -> std::optional<contract::Answer> {
      if (request.path != "/api/warehouse/stock-items/") return std::nullopt;
      return contract::Answer{.body = c.answer(std::stoi(request.get_param_value("page")))};
    });
    const std::size_t before = requestsTo("/api/warehouse/stock-items/");
    EXPECT_EQ(loop.await(repository.refreshWarehouseStockCache(4)), c.cut);
    EXPECT_EQ(requestsTo("/api/warehouse/stock-items/") - before, c.pages);
  }
  script(nullptr);
}

}  // namespace
