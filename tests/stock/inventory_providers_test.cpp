// The inventory providers against the loopback server and a real local database file: one recompute of
// each stock report per burst of stock notices, the reads each provider prefers, and the movement history.

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "data/local/stock/local_stock.hpp"
#include "data/services/local_time.hpp"
#include "data/services/sync_service.hpp"
#include "providers/active_warehouses_provider.hpp"
#include "providers/dashboard_provider.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/stock_movements_provider.hpp"
#include "stock/stock_queue_fixture.hpp"

namespace {

using json = nlohmann::json;

// Drives the inventory providers through a state container and tells from each value whether the
// loopback server or the local database supplied it. A test seeds the two sources with different
// rows, cached lines on one side and canned answers on the other, so a size or an id gives the
// source away. After changing a source it invalidates the provider, then settles it, which turns
// the event loop until the load is over. The loop, the server's request record, the database and
// the container are shared by the helpers and the test bodies.
class InventoryProvidersTest : public StockQueueTest {
 protected:
  // The base fixture is already constructed here, so its loop and database can be used; clearing
  // gives each test an empty store.
  InventoryProvidersTest() { loop.await(local().clearAllData()); }
  // Reading the future starts the load or joins it, and the loop turns until it is ready. The
  // result is the provider's state read afterwards, not the future's, so a caller can ask it for a
  // value or an error.
  template <typename P>
  auto settled(const P& provider) {
    auto load = container.read(provider.future());
    loop.runUntil([&] { return load.ready(); });
    return container.read(provider);
  }
  // Counts exact path matches over everything the server has recorded in the test. To show that a
  // step asked nothing, a test takes the count before the step and compares it afterwards.
  std::size_t requestsTo(const std::string& path) {
    std::size_t found = 0;
    for (const auto& request : server.requests()) found += request.path == path ? 1 : 0;
    return found;
  }
  // The line's id doubles as its product id, so lines with different ids are of different
  // products. The low flag follows the quantity: 1 is below 2 and flagged, 9 is not. Keys in
  // `extra` are merged last and win over these defaults.
  void cacheLine(std::int64_t id, double onHand, json extra = json::object()) {
    json line{{"id", id}, {"warehouse", 1}, {"product", id}, {"quantity_on_hand", onHand}, {"is_low_stock", onHand < 2}};
    line.update(extra);
    loop.await(stock().upsertStockItemMap(std::move(line)));
  }

  // A member of the derived class, so it is destroyed before the loop and the server that the base
  // fixture holds.
  state::Container container;
};

// A burst of twenty stock notices, from the sync service or from this device's own stock changes, gives
// one recompute of each report, all of them after the burst.
TEST_F(InventoryProvidersTest, ABurstOfStockNoticesRecomputesEachReportOnce) {
  // One low line and one that is not: the low stock report must end with one row, the dashboard
  // with two.
  cacheLine(1, 1);
  cacheLine(2, 9);
  goOffline();
  std::map<std::string, int> recomputes;
  // Makes a listener that counts finished states only. A recompute that passes through loading and
  // then a value therefore adds one, not two. The name is copied into the listener, while the map
  // is shared by all three.
  auto count = [&recomputes](const char* name) {
    return [&recomputes, name](const auto& value) {
      if (!value.isLoading()) ++recomputes[name];
    };
  };
  // The three handles live to the end of the test, so the reports are still listened to when the
  // notices arrive.
  auto low = container.listen(lowStockReportProvider, count("low"));
  auto dashboard = container.listen(warehouseDashboardProvider, count("dashboard"));
  auto expiring = container.listen(expiringSoonProvider, count("expiring"));
  settled(lowStockReportProvider);
  settled(warehouseDashboardProvider);
  settled(expiringSoonProvider);
  const std::map<std::string, int> once{{"dashboard", 1}, {"expiring", 1}, {"low", 1}};
  // The first load must count exactly once for each report, or the counts after the bursts would
  // prove nothing.
  ASSERT_EQ(recomputes, once);

  const std::vector<std::pair<const char*, std::function<void()>>> sources{
      {"sync notices", [] { SyncService::instance().notifyDataChanged("stock"); }},
      {"local stock changes", [this] { invalidateLowStockLists(container); }},
  };
  for (const auto& [name, notice] : sources) {
    SCOPED_TRACE(name);
    recomputes.clear();
    // Twenty notices 15 ms apart make a burst of 300 ms, and no report may have recomputed by its
    // end. A shorter wait counted from the first notice would already have run out and would show
    // in the map.
    for (int i = 0; i < 20; ++i) {
      notice();
      loop.advance(15ms);
    }
    EXPECT_TRUE(recomputes.empty());
    loop.advance(200ms);
    // This stops as soon as each report has an entry, so by itself it can't tell one recompute
    // from two.
    loop.runUntil([&] { return recomputes.size() == 3; });
    drainDatabases(loop);
    // Two more seconds, with the databases drained on both sides, give a second recompute the time
    // to appear before the exact comparison.
    loop.advance(2s);
    drainDatabases(loop);
    EXPECT_EQ(recomputes, once);
  }
  EXPECT_EQ(settled(lowStockReportProvider).value().size(), 1u);
  EXPECT_EQ(settled(warehouseDashboardProvider).value()["total_stock_items"], 2);
}

// Online the server's report is the whole one; the device's lines answer after a failure and offline.
TEST_F(InventoryProvidersTest, LowStockPrefersTheServerOnlineAndTheDeviceOtherwise) {
  answer("GET", "/api/warehouse/stock-items/low_stock_report/", 200, json::array({{{"id", 5}}, {{"id", 6}}}));
  EXPECT_EQ(settled(lowStockReportProvider).value().size(), 2u);  // nothing cached
  // With one low line cached, the size names the source from here on: two rows came from the
  // server, one from the device.
  cacheLine(1, 1);
  cacheLine(2, 9);
  container.invalidate(lowStockReportProvider);
  EXPECT_EQ(settled(lowStockReportProvider).value().size(), 2u);

  // The connection is still up; only the answer fails, so this is the fallback after a failed
  // request, not the offline path.
  answer("GET", "/api/warehouse/stock-items/low_stock_report/", 500, {{"detail", "down"}});
  container.invalidate(lowStockReportProvider);
  auto failed = settled(lowStockReportProvider);
  ASSERT_EQ(failed.value().size(), 1u);
  EXPECT_EQ(failed.value()[0]["id"], 1);

  goOffline();
  // Taken once the device is offline, so the comparison at the end covers both of the offline
  // loads that follow.
  const std::size_t asked = requestsTo("/api/warehouse/stock-items/low_stock_report/");
  container.invalidate(lowStockReportProvider);
  EXPECT_EQ(settled(lowStockReportProvider).value().size(), 1u);
  // With the cache empty as well, the offline report is an empty list and not an error.
  loop.await(local().clearAllData());
  container.invalidate(lowStockReportProvider);
  EXPECT_TRUE(settled(lowStockReportProvider).value().empty());
  EXPECT_EQ(requestsTo("/api/warehouse/stock-items/low_stock_report/"), asked);
}

// The summary stands for the same report: the server's counted and cut online; the device's lines, counted
// and cut in the store, after a failure and offline.
TEST_F(InventoryProvidersTest, TheLowStockSummaryCountsAndCutsTheReportItStandsFor) {
  json report = json::array();
  // Ids 5 to 11 make seven lines. The product is id - 5 but at least 1, so ids 5 and 6 share
  // product 1 and id 11 has product 6: the line count and the product count differ.
  for (int id = 5; id <= 11; ++id) report.push_back({{"id", id}, {"product", std::max(1, id - 5)}});
  answer("GET", "/api/warehouse/stock-items/low_stock_report/", 200, report);
  cacheLine(1, 1);
  cacheLine(2, 9);
  cacheLine(3, 0);
  // Lists the ids in the order the summary holds them, so the comparisons below check the order as
  // well as the cut.
  const auto ids = [](const LowStockSummary& summary) {
    std::vector<std::int64_t> out;
    for (const auto& line : summary.first) out.push_back(line["id"].get<std::int64_t>());
    return out;
  };
  const LowStockSummary online = settled(lowStockSummaryProvider).value();
  EXPECT_EQ(online.lines, 7u);
  EXPECT_EQ(online.products, 6u);  // products 1, 1, 2, 3, 4, 5, 6
  // Six lines are kept and id 11 is cut, while the count above still says seven: the totals are
  // taken before the cut.
  EXPECT_EQ(ids(online), (std::vector<std::int64_t>{5, 6, 7, 8, 9, 10}));

  answer("GET", "/api/warehouse/stock-items/low_stock_report/", 500, {{"detail", "down"}});
  container.invalidate(lowStockSummaryProvider);
  const LowStockSummary fallback = settled(lowStockSummaryProvider).value();
  EXPECT_EQ(fallback.lines, 2u);  // the lines flagged low: no catalogue product measures them
  EXPECT_EQ(fallback.products, 2u);
  EXPECT_EQ(ids(fallback), (std::vector<std::int64_t>{1, 3}));

  goOffline();
  cacheLine(2, 0);
  const std::size_t asked = requestsTo("/api/warehouse/stock-items/low_stock_report/");
  container.invalidate(lowStockSummaryProvider);
  EXPECT_EQ(settled(lowStockSummaryProvider).value().lines, 3u);
  EXPECT_EQ(requestsTo("/api/warehouse/stock-items/low_stock_report/"), asked);
}

TEST_F(InventoryProvidersTest, ExpiringSoonKeepsADayOfGraceEitherSide) {
  // Read once, so all the offsets are measured from the same moment.
  const Timestamp now = wallClockNow();
  // The offsets lie on both sides of the window's edges: 20 hours past is listed and 50 hours past
  // is not; 30 days and 12 hours ahead is listed and 32 days is not.
  const std::pair<std::chrono::hours, bool> lines[]{
      {-std::chrono::hours(20), true}, {std::chrono::hours(30 * 24 + 12), true},
      {std::chrono::hours(32 * 24), false}, {-std::chrono::hours(50), false}};
  std::int64_t id = 1;
  for (const auto& [offset, listed] : lines) cacheLine(id++, 3, {{"expiry_date", formatLocalDateTime(now + offset)}});
  cacheLine(id, 3);  // no expiry
  goOffline();
  std::vector<std::int64_t> ids;
  for (const auto& line : settled(expiringSoonProvider).value()) ids.push_back(line["id"]);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2}));
}

TEST_F(InventoryProvidersTest, StockLocationsSkipInactiveCachedOnesAndAskTheServerWhenNoneIsLeft) {
  // Only a clear no makes a cached row inactive: false, zero, or the texts no, false and 0,
  // whatever their case or surrounding spaces. Null, an unknown word or a value of another type
  // counts as active.
  const std::pair<json, bool> flags[]{
      {json(nullptr), true}, {json(true), true}, {json(false), false}, {json(0), false}, {json(2), true},
      {json(" NO "), false}, {json("False"), false}, {json("0"), false}, {json("yes"), true}, {json("maybe"), true},
      {json::array(), true}};
  for (const auto& [stored, active] : flags) EXPECT_EQ(readCachedBool(&stored), active) << stored.dump();
  // A null pointer stands for a missing key and reads as active too.
  EXPECT_TRUE(readCachedBool(nullptr));

  // Without a warehouse the list is empty and the server is not asked at all.
  EXPECT_TRUE(settled(stockLocationsProvider(std::nullopt)).value().empty());
  EXPECT_TRUE(server.requests().empty());

  // Both cached locations of warehouse 3 are inactive, one stored as 0 and one as false, so
  // skipping them leaves nothing and the server is asked.
  std::vector<json> locations{{{"id", 1}, {"warehouse", 3}, {"code", "B"}, {"is_active", 0}},
                              {{"id", 2}, {"warehouse", 3}, {"code", "A"}, {"is_active", false}}};
  loop.await(stock().insertStockLocationMaps(std::move(locations)));
  // The server's row has no active flag and must still be listed.
  answer("GET", "/api/warehouse/locations/", 200, {{"results", json::array({{{"id", 9}, {"warehouse", 3}, {"code", "C"}}})}});
  const auto fromServer = settled(stockLocationsProvider(3));
  ASSERT_EQ(fromServer.value().size(), 1u);
  EXPECT_EQ(fromServer.value()[0]["id"], 9);
}

TEST_F(InventoryProvidersTest, ActiveWarehousesComeOrderedAndReloadWhenTheConnectionReturns) {
  goOffline();
  // Keeps the provider listened to while the connection changes; nothing below invalidates it, so
  // the reload has to come from going online.
  auto keep = container.listen(activeWarehousesProvider, [](const auto&) {});
  EXPECT_TRUE(settled(activeWarehousesProvider).value().empty());

  // Set before going online, because the reload may send its request as soon as the connection is
  // back.
  answer("GET", "/api/warehouse/warehouses/", 200,
         {{"results", json::array({{{"id", 1}, {"name", "alpha2"}, {"code", "A2"}, {"is_active", true}},
                                   {{"id", 2}, {"name", "Closed"}, {"code", "C"}, {"is_active", false}},
                                   {{"id", 3}, {"name", "beta"}, {"code", "B"}, {"is_active", true}, {"is_default", true}},
                                   {{"id", 4}, {"name", "Alpha"}, {"code", "A"}, {"is_active", true}}})}});
  goOnline();
  // The empty offline list may still be the current value for a while, so the wait is for a list
  // with rows and not merely for a value.
  loop.runUntil([&] {
    const auto* rows = container.read(activeWarehousesProvider).valueOrNull();
    return rows && !rows->empty();
  });
  std::vector<std::string> names;
  for (const auto& row : *container.read(activeWarehousesProvider).valueOrNull()) names.push_back(row.name);
  // The default warehouse comes first although its name sorts last, then Alpha before alpha2,
  // which the server sent the other way round. The inactive one is left out.
  EXPECT_EQ(names, (std::vector<std::string>{"beta", "Alpha", "alpha2"}));
}

// A page of stock of one warehouse: "in" and "out" are different keys that send the same request, and
// are applied to the page the server gave.
TEST_F(InventoryProvidersTest, InAndOutFiltersAreAppliedToTheServersPage) {
  answer("GET", "/api/warehouse/stock-items/", 200,
         {{"count", 2},
          {"results", json::array({{{"id", 1}, {"warehouse", 3}, {"product", 1}, {"quantity_on_hand", 4}},
                                   {{"id", 2}, {"warehouse", 3}, {"product", 2}, {"quantity_on_hand", 0}}})}});
  // The two queries differ in the stock filter alone, so a difference in what was sent could only
  // come from it.
  const WarehouseStockItemsQuery in{.warehouseId = 3, .page = 1, .pageSize = 20, .stockFilter = std::string("in")};
  WarehouseStockItemsQuery out = in;
  out.stockFilter = "out";
  EXPECT_FALSE(in == out);
  EXPECT_EQ(settled(warehouseStockItemsPageProvider(in)).value().results.at(0).id, 1);
  EXPECT_EQ(settled(warehouseStockItemsPageProvider(out)).value().results.at(0).id, 2);
  std::vector<httplib::Params> sent;
  for (const auto& request : server.requests()) {
    if (request.path == "/api/warehouse/stock-items/") sent.push_back(request.params);
  }
  ASSERT_EQ(sent.size(), 2u);
  // The whole parameter sets are compared, names and values, so a filter sent under another name
  // would show as well.
  EXPECT_EQ(sent[0], sent[1]);
  EXPECT_EQ(sent[0].count("low_stock"), 0u);
}

TEST_F(InventoryProvidersTest, MovementPagesShowCachedRowsFirstWithinTheDateRange) {
  std::vector<json> movements;
  for (int i = 1; i <= 3; ++i) {
    movements.push_back({{"id", i}, {"warehouse", 1}, {"product", 7}, {"movement_type", "sale"}, {"quantity", -1},
                         {"created_at", "2026-03-0" + std::to_string(i) + "T10:00:00"}});
  }
  loop.await(stock().insertStockMovementModels(std::move(movements)));
  json page = json::array();
  // Twenty rows make a full page, which the notifier takes as a sign of more to come. Their ids
  // and their day, March 5, keep them apart from the cached three.
  for (int i = 0; i < 20; ++i) {
    page.push_back({{"id", 100 + i}, {"warehouse", 1}, {"product", 7}, {"movement_type", "sale"}, {"quantity", -1},
                    {"created_at", "2026-03-05T10:00:00"}});
  }
  answer("GET", "/api/warehouse/movements/", 200, {{"results", page}});
  auto& notifier = container.read(stockMovementsProvider.notifier());
  // Records the length of the list at each state change, so what was shown on the way can be
  // checked and not only the end.
  std::vector<std::size_t> shown;
  auto keep = container.listen(stockMovementsProvider, [&shown](const StockMovementsState& state) {
    shown.push_back(state.movements.size());
  });
  loop.await(notifier.loadMovements());
  // The next line steps back two from the end, which needs at least two entries.
  ASSERT_GE(shown.size(), 2u);
  // The last step goes from 3 to 20 and not to 23: the server's page replaces the cached rows
  // instead of being added to them.
  EXPECT_EQ(std::vector<std::size_t>(shown.end() - 2, shown.end()), (std::vector<std::size_t>{3, 20}));  // cached first
  EXPECT_TRUE(container.read(stockMovementsProvider).hasMore);  // exactly 20

  // An empty page from the server doesn't empty the list, but it does end the paging.
  answer("GET", "/api/warehouse/movements/", 200, {{"results", json::array()}});
  loop.await(notifier.loadMovements());
  EXPECT_EQ(container.read(stockMovementsProvider).movements.size(), 20u);
  EXPECT_FALSE(container.read(stockMovementsProvider).hasMore);

  shown.clear();
  // The cached page keeps to the range's local days too: March 1 and 2 of the cached 1, 2, 3 and 20 × 5.
  notifier.filterByDateRange(localMidnight(Date{std::chrono::year(2026) / 3 / 1}),
                             localMidnight(Date{std::chrono::year(2026) / 3 / 2}));
  // The filter call gives no task to await, so the loading flag is watched instead, and the drain
  // lets the remaining database work finish.
  loop.runUntil([&] { return !container.read(stockMovementsProvider).isLoading; });
  drainDatabases(loop);
  // Movement 2 was made at 10:00 on March 2, later than the midnight passed as the end of the
  // range. It still belongs, so the last day counts whole.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 2u), 1) << "the cached page within the range";
  // Neither the earlier twenty rows nor the cached ones of March 5 may appear once the range is
  // set.
  EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](std::size_t n) { return n > 2; }), 0);
  // The range goes to the server as plain days without a time.
  EXPECT_EQ(server.requests().back().params.find("start_date")->second, "2026-03-01");
  EXPECT_EQ(server.requests().back().params.find("end_date")->second, "2026-03-02");
}

// A failed server read leaves the cached transfers, or an empty list, never an error.
TEST_F(InventoryProvidersTest, TransfersNeverEndInAnError) {
  answer("GET", "/api/warehouse/transfers/", 500, {{"detail", "down"}});
  auto keep = container.listen(stockTransfersProvider, [](const auto&) {});
  auto empty = settled(stockTransfersProvider);
  // Runs on after the first value, so that an error set later would be seen by the next check.
  loop.runUntilIdle();
  EXPECT_FALSE(container.read(stockTransfersProvider).hasError());
  EXPECT_TRUE(empty.value().empty());

  std::vector<json> transfers{{{"id", 10}, {"transfer_number", "TR-10"}, {"source_warehouse", 1}, {"destination_warehouse", 2},
                               {"status", "draft"}, {"items", json::array()}}};
  loop.await(stock().insertStockTransferModels(std::move(transfers)));
  container.invalidate(stockTransfersProvider);
  EXPECT_EQ(settled(stockTransfersProvider).value().size(), 1u);
  // The server's answer, and what follows it, before the service goes.
  loop.runUntil([&] { return requestsTo("/api/warehouse/transfers/") >= 2; });
  loop.advance(1s);
  drainDatabases(loop);
  const auto after = container.read(stockTransfersProvider);
  // The late failure must leave the cached transfer in place as the value.
  EXPECT_FALSE(after.hasError());
  ASSERT_TRUE(after.hasValue());
  EXPECT_EQ(after.value().at(0).id, 10);
}

}  // namespace
