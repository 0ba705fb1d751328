// The dashboards' low-stock list against the loopback server and a real local database: the server's list
// when it answers 200 (even empty), else the device's active tracked products at or under the larger of
// threshold and reorder point, lowest stock first.
#include <gtest/gtest.h>

#include "contracts/contract_fixture.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/repositories/dashboard_repository.hpp"

namespace {

using json = nlohmann::json;

// Runs the dashboard repository's low-stock query with a scripted server answer and compares the
// product names it returns. The constructor puts seven products into the local catalogue, chosen
// so that the fallback list differs from the server's lists, and the name alone therefore shows
// which source was used. The query is a task that the fixture's loop drives to its end, so each
// call to names() makes a fresh query under the answer and connectivity set just before it.
class DashboardLowStockTest : public contract::ContractTest {
 protected:
  DashboardLowStockTest() {
    // "Just over" misses its limit of 10 by half a unit, so fractional stock must not be rounded
    // down. "Reorder point wins" has 14 in stock, above its threshold of 2 but under its reorder
    // point of 15. "Defaults" gives no limits and still counts as low at 9.
    std::vector<json> products{
        {{"id", 1}, {"name", "At threshold"}, {"stock_quantity", 10}, {"low_stock_threshold", 10}, {"reorder_point", 5}},
        {{"id", 2}, {"name", "Just over"}, {"stock_quantity", 10.5}, {"low_stock_threshold", 10}, {"reorder_point", 5}},
        {{"id", 3}, {"name", "Untracked"}, {"stock_quantity", 3}, {"track_inventory", false}},
        {{"id", 4}, {"name", "Inactive"}, {"stock_quantity", 0}, {"is_active", false}},
        {{"id", 5}, {"name", "Defaults"}, {"stock_quantity", 9}},
        {{"id", 6}, {"name", "Reorder point wins"}, {"stock_quantity", 14}, {"low_stock_threshold", 2}, {"reorder_point", 15}},
        {{"id", 7}, {"name", "Negative"}, {"stock_quantity", -2}},
    };
    loop.await(LocalDbService::instance().area<LocalCatalogue>().insertProductModels(std::move(products)));
  }
  std::vector<std::string> names() {
    std::vector<std::string> listed;
    for (const auto& product : loop.await(repository.getLowStockProducts())) listed.push_back(product.name);
    return listed;
  }
  DashboardRepository repository;
};

// The order follows the stock: -2, 9, 10, 14.
const std::vector<std::string> kLocal{"Negative", "Defaults", "At threshold", "Reorder point wins"};

TEST_F(DashboardLowStockTest, TheServersListOrTheDevicesProducts) {
  answer("GET", "/api/products/low-stock/", 200, {{"results", json::array()}});
  EXPECT_EQ(names(), std::vector<std::string>{});  // an empty list from the server is the answer
  // A bare array is accepted as well as an object with "results".
  answer("GET", "/api/products/low-stock/", 200, json::array({{{"id", 9}, {"name", "Server's"}}}));
  EXPECT_EQ(names(), std::vector<std::string>{"Server's"});
  // A status other than 200, or a 200 whose body holds no usable list, leads to the device's
  // products. One element that is not an object is enough to reject the whole array.
  for (const auto& [status, body] : std::vector<std::pair<int, json>>{{204, nullptr}, {500, {{"detail", "Boom"}}},
                                                                      {200, {{"results", "nope"}}}, {200, json::array({1})},
                                                                      {200, {{"detail", "x"}}}, {200, {{"results", nullptr}}},
                                                                      {200, "text"}, {200, 5}}) {
    answer("GET", "/api/products/low-stock/", status, body);
    EXPECT_EQ(names(), kLocal) << status << " " << body.dump();
  }
  connectivity().markOffline();
  loop.runUntilIdle();
  // The count is taken after the loop has gone idle, so work set off by going offline cannot be
  // mistaken for a request made by the query below.
  const std::size_t calls = server.requestsTo("/api/products/low-stock/").size();
  EXPECT_EQ(names(), kLocal);
  EXPECT_EQ(server.requestsTo("/api/products/low-stock/").size(), calls);
}

}  // namespace
