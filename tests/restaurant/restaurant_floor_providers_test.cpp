// The floor's providers on the sync fixture (scripted server, the real sync queue): the table overrides
// laid over the server's list and dropped once the server agrees, and the sales of this device that add
// to the dashboard only while they wait to reach the server.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/offline_docs.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/restaurant_floor_providers.hpp"
#include "state/container.hpp"
#include "sync/sync_fixture.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

TEST(RestaurantFloorFigures, OverridesWinAndRecountTheDashboardsTables) {
  const std::vector<DiningTable> server{DiningTable::fromJson({{"id", 1}, {"status", "available"}}),
                                        DiningTable::fromJson({{"id", 2}, {"status", "occupied"}, {"current_order_id", 40}}),
                                        DiningTable::fromJson({{"id", 3}, {"status", "reserved"}})};
  // Table 2 was paid here (cleaning) and then freed on the floor: the override wins.
  const RestaurantTableOverrides overrides{{1, {.status = "occupied", .orderId = 99, .orderNumber = "S-99"}},
                                           {2, {.status = "available", .clearCurrentOrder = true}}};
  const auto shown = withLocalTableChanges(server, {{2, "cleaning"}, {3, "occupied"}}, overrides);
  EXPECT_EQ(shown[0].status, "occupied");
  EXPECT_EQ(shown[0].currentOrderId, 99);
  EXPECT_EQ(shown[0].currentOrderNumber, "S-99");
  EXPECT_EQ(shown[1].status, "available");
  EXPECT_EQ(shown[1].currentOrderId, std::nullopt);
  EXPECT_EQ(shown[2].status, "occupied");

  RestaurantDashboard dashboard;
  dashboard.tablesAvailable = 9;
  dashboard.todayDineInOrders = 4;
  dashboard.todayDineInRevenue = 100;
  // No delta and no overrides: the server's figures as they are.
  EXPECT_EQ(withLocalFigures(dashboard, {}, nullptr), dashboard);
  std::vector<DiningTable> counted = shown;
  counted[2].status = "cleaning";  // counts nowhere
  const RestaurantDashboard local = withLocalFigures(dashboard, {.dineInOrders = 1, .dineInRevenue = 20.5}, &counted);
  EXPECT_EQ(local.todayDineInOrders, 5);
  EXPECT_DOUBLE_EQ(local.todayDineInRevenue, 120.5);
  EXPECT_EQ(local.tablesAvailable, 1);
  EXPECT_EQ(local.tablesOccupied, 1);
  EXPECT_EQ(local.tablesReserved, 0);
  const std::vector<DiningTable> none;
  EXPECT_EQ(withLocalFigures(dashboard, {}, &none).tablesAvailable, 9);
}

class RestaurantFloorProvidersTest : public SyncTest {
 protected:
  RestaurantFloorProvidersTest() {
    OfflineDocs::reset();
    keepTables = container.listen(restaurantTablesProvider, [](const auto&) {});
    keepDashboard = container.listen(restaurantDashboardProvider, [](const auto&) {});
    // The kept dashboard reads its figures too: an unanswered read would count the server as out of reach.
    http->on(Method::get, "/api/verticals/restaurant/dashboard/").reply(200, json::object());
    http->on(Method::get, "/api/verticals/restaurant/tables/").handle([this](const net::Request&) {
      net::FakeAnswer reply;
      reply.headers.set("Content-Type", "application/json");
      reply.body = tables.dump();
      return reply;
    });
  }
  template <typename P>
  auto settled(const P& provider) {
    auto load = container.read(provider.future());
    loop.runUntil([&] { return load.ready(); });
    return loop.await(std::move(load));
  }
  void tablesAre(json rows) {
    tables = std::move(rows);
    container.invalidate(restaurantTablesProvider);
    // The new load starts now, so the future read next is this load's.
    (void)container.read(restaurantTablesProvider);
  }

  json tables = json::array();  // the server's list now
  state::Container container;
  state::ProviderSubscription keepTables, keepDashboard;
};

TEST_F(RestaurantFloorProvidersTest, AnOverrideStaysUntilTheServerReportsTheSameTable) {
  tablesAre(json::array({{{"id", 4}, {"number", "4"}, {"status", "available"}}}));
  container.read(restaurantTableOverridesProvider.notifier()).markOccupied(4, 99, "S-99");
  auto tables = settled(restaurantTablesProvider);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].status, "occupied");
  EXPECT_EQ(tables[0].currentOrderId, 99);

  // Occupied by another order: not yet this one.
  tablesAre(json::array({{{"id", 4}, {"number", "4"}, {"status", "occupied"}, {"current_order_id", 98}}}));
  tables = settled(restaurantTablesProvider);
  EXPECT_EQ(tables[0].currentOrderId, 99);
  EXPECT_EQ(container.read(restaurantTableOverridesProvider).size(), 1u);

  tablesAre(json::array({{{"id", 4}, {"number", "4"}, {"status", "occupied"}, {"current_order_id", 99}}}));
  settled(restaurantTablesProvider);
  EXPECT_FALSE(ConnectivityService::instance().knownOffline()) << "each list was read from the server";
  EXPECT_TRUE(container.read(restaurantTableOverridesProvider).empty());
  // Later changes from other devices show.
  tablesAre(json::array({{{"id", 4}, {"number", "4"}, {"status", "cleaning"}}}));
  EXPECT_EQ(settled(restaurantTablesProvider)[0].status, "cleaning");

  // A new business starts with no overrides.
  container.read(restaurantTableOverridesProvider.notifier()).markCleaning(4);
  container.read(tenantEpochProvider.notifier()).update([](std::int64_t epoch) { return epoch + 1; });
  EXPECT_TRUE(container.read(restaurantTableOverridesProvider).empty());
}

TEST_F(RestaurantFloorProvidersTest, OnlyTheSalesStillWaitingAddToTheDashboard) {
  http->on(Method::get, "/api/verticals/restaurant/dashboard/")
      .reply(200, {{"today_dine_in_orders", 10}, {"today_dine_in_revenue", 200}, {"today_takeaway_orders", 2},
                   {"today_takeaway_revenue", 30}});
  queue({{"id", "checkout-1"}, {"action", "POST"}, {"path", "/api/orders/orders/"}, {"entity_type", "order"},
         {"entity_id", "-1"}, {"data", json::object()}});
  queue({{"id", "checkout-3"}, {"action", "POST"}, {"path", "/api/orders/orders/"}, {"entity_type", "order"},
         {"entity_id", "-3"}, {"data", json::object()}});
  loop.await(localDb().area<LocalSyncQueue>().updateSyncStatus("checkout-3", "failed"));
  auto& delta = container.read(restaurantSalesDeltaProvider.notifier());
  delta.addSale("dine_in", 25, "checkout-1");    // waits in the sync queue
  delta.addSale("takeaway", 8, "checkout-2");    // no longer waits: the server counts it
  delta.addSale("takeaway", 12, "checkout-3");   // refused: it waits for the user, not to be sent
  delta.addSale("dine_in", 40, std::nullopt);    // reached the server at once
  delta.addSale("delivery", 15, "checkout-1");   // not a restaurant figure
  const RestaurantDashboard shown = settled(restaurantDashboardProvider);
  EXPECT_EQ(shown.todayDineInOrders, 11);
  EXPECT_DOUBLE_EQ(shown.todayDineInRevenue, 225);
  EXPECT_EQ(shown.todayTakeawayOrders, 2);
  EXPECT_DOUBLE_EQ(shown.todayTakeawayRevenue, 30);

  // Synced: the server's figures alone.
  loop.await(localDb().area<LocalSyncQueue>().removeFromSyncQueue("checkout-1"));
  container.invalidate(restaurantDashboardProvider);
  EXPECT_EQ(settled(restaurantDashboardProvider).todayDineInOrders, 10);
  EXPECT_EQ(container.read(restaurantSalesDeltaProvider), RestaurantSalesDelta{});
}

}  // namespace
