// Stock takes and counting units against the loopback server and a real local database file: a count
// queued offline or after a lost answer shows at once and reaches the server once under one key, counts and
// steps that need the server are refused offline, a refused counting unit is taken back, and the list falls
// back to the cached takes with its filters and pages.

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/utils/pack_units.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/services/local_time.hpp"
#include "data/services/sync_service.hpp"
#include "stock/stock_queue_fixture.hpp"

namespace {

using json = nlohmann::json;
using contract::Answer;

class StockTakesTest : public StockQueueTest {
 protected:
  StockTakesTest() {
    script([this](const httplib::Request& request) -> std::optional<Answer> {
      if (request.method != "POST") return std::nullopt;
      const bool count = request.path == "/api/warehouse/stock-takes/12/record_count/";
      const bool unit = request.path == "/api/warehouse/stock-items/counting-unit/";
      if (!count && !unit) return std::nullopt;
      std::lock_guard lock(ledgerMutex);
      if (unit && refuseUnits) return Answer{400, {{"detail", "Unit not allowed"}}};
      if (count && countsDown) return Answer{503, {{"detail", "Busy"}}};
      keys[request.path].insert(request.get_header_value("X-Idempotency-Key"));
      bodies[request.path] = json::parse(request.body, nullptr, false);
      const json sent = bodies[request.path];
      if (unit) return Answer{200, {{"ok", true}}};
      return Answer{200, {{"id", 40}, {"stock_take", 12}, {"counted_quantity", sent["counted_quantity"]}, {"is_counted", true}}};
    });
  }

  // Take 12 of warehouse 1 with line 40 (product 7, 10 on the books), and product 7's line in warehouse 1
  // counted in cartons.
  void seed() {
    loop.await(local().clearAllData());
    loop.await(stock().insertStockTakeMap(
        {{"id", 12}, {"warehouse", 1}, {"take_number", "ST-12"}, {"status", "in_progress"}, {"created_at", "2026-03-10T09:00:00"},
         {"items", json::array({{{"id", 40}, {"product", 7}, {"system_quantity", 10}}})}}));
    loop.await(stock().upsertStockItemMap({{"id", 70}, {"warehouse", 1}, {"product", 7}, {"quantity_on_hand", 10},
                                           {"counting_unit", carton()}}));
    std::lock_guard lock(ledgerMutex);
    keys.clear();
    bodies.clear();
    refuseUnits = false;
  }
  static json carton() {
    return {{"id", 5}, {"name", "Carton"}, {"symbol", "ctn"}, {"category", "packaging"}, {"factor", 24}, {"is_pack", true}};
  }
  json cachedLine() { return loop.await(stock().getStockTakeMaps()).at(0)["items"].at(0); }
  json countingUnit() { return loop.await(stock().getStockItemMaps(1, 7)).at(0).value("counting_unit", json()); }
  std::set<std::string> keysSentTo(const std::string& path) {
    std::lock_guard lock(ledgerMutex);
    return keys[path];
  }

  WarehouseRepository repository;
  std::mutex ledgerMutex;
  std::map<std::string, std::set<std::string>> keys;  // the keys each path was sent with
  std::map<std::string, json> bodies;                 // the last body each path was sent
  bool refuseUnits = false;
  bool countsDown = false;
};

// Offline, or online with the answer lost after the server saved it: the count shows on the cached line at
// once, is queued under the key of its first attempt, and its replay is the only other request.
TEST_F(StockTakesTest, AQueuedCountShowsAtOnceAndReplaysOnceUnderItsFirstKey) {
  const std::string path = "/api/warehouse/stock-takes/12/record_count/";
  for (const bool answerLost : {false, true}) {
    SCOPED_TRACE(answerLost ? "answer lost online" : "offline");
    seed();
    if (answerLost) transport->losesNext = 1;
    else goOffline();
    const json result = loop.await(repository.recordStockTakeCount(7, 40, "shelf B", 12));
    EXPECT_EQ(result["counted_quantity"], 7.0);
    EXPECT_EQ(result["is_counted"], true);
    const json line = cachedLine();
    EXPECT_EQ(line["counted_quantity"], 7.0);
    EXPECT_EQ(line["variance"], -3.0);
    EXPECT_EQ(line["notes"], "shelf B");

    const auto rows = queued();
    ASSERT_EQ(rows.size(), 1u);
    const std::string id = rows[0]["id"];
    EXPECT_EQ(id.rfind("stock_take_count_12_40_", 0), 0u) << id;
    EXPECT_EQ(rows[0]["path"], path);
    EXPECT_EQ(rows[0]["entity_type"], "stock_take_count");
    EXPECT_EQ(rows[0]["entity_id"], "40");
    if (answerLost) {
      EXPECT_EQ(keysSentTo(path), std::set<std::string>{id});
    }

    goOnline();
    push();
    push();
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(keysSentTo(path), std::set<std::string>{id});
    std::lock_guard lock(ledgerMutex);
    EXPECT_EQ(bodies[path], (json{{"item_id", 40}, {"counted_quantity", 7.0}, {"notes", "shelf B"}}));
  }
}

// Offline, only counts of a take and line the server knows are kept, and the steps that move stock or
// remove a take are refused with their sentences; nothing is queued or sent.
TEST_F(StockTakesTest, OfflineRefusalsQueueNothing) {
  seed();
  goOffline();
  const std::string countRefusal =
      "Stock take counts can only be saved offline after the stock take has been created online";
  const std::pair<std::int64_t, std::int64_t> unknown[]{{12, 0}, {12, -3}, {0, 40}, {-5, 40}};
  for (const auto& [take, line] : unknown) {
    EXPECT_EQ(failureOf(repository.recordStockTakeCount(1, line, "", take)), countRefusal) << take << "/" << line;
  }
  const json complete{{"create_adjustments", true}};
  EXPECT_EQ(failureOf(repository.completeStockTake(complete, 12)),
            "Stock take completion requires an internet connection so inventory movements and approvals stay consistent");
  EXPECT_EQ(failureOf(repository.zeroUncountedStockTakeItems(12)), "Setting the remaining items to 0 needs an internet connection");
  EXPECT_EQ(failureOf(repository.deleteStockTake(12)), "Deleting a stock take needs an internet connection");
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(cachedLine().value("is_counted", false), false);
  EXPECT_EQ(loop.await(stock().getStockTakeMaps()).size(), 1u);
}

// Counts taken offline wait in the queue; setting the rest to 0 and completing send them first, and are
// refused, saying how many, while any is still waiting, so no step works from old counts.
TEST_F(StockTakesTest, StepsThatNeedTheServerSendTheTakesQueuedCountsFirst) {
  const std::string count = "/api/warehouse/stock-takes/12/record_count/";
  const std::string complete = "/api/warehouse/stock-takes/12/complete/";
  const std::string zero = "/api/warehouse/stock-takes/12/zero_uncounted/";
  // An answer the cache cannot hold still completes the take.
  answer("POST", complete, 200, {{"id", 12}, {"status", "completed"}});
  answer("POST", zero, 200, {{"id", 12}, {"warehouse", 1}, {"status", "in_progress"}, {"items", json::array()}});
  seed();
  goOffline();
  loop.await(repository.recordStockTakeCount(7, 40, "", 12));
  loop.await(repository.recordStockTakeCount(8, 40, "recount", 12));
  ASSERT_EQ(queued().size(), 2u);
  goOnline();
  {
    std::lock_guard lock(ledgerMutex);
    countsDown = true;
  }
  const std::string waiting = "2 counts of this stock take are still waiting to be sent to the server. Try again once they have been "
                              "sent (see the sync issues if one was refused).";
  EXPECT_EQ(failureOf(repository.completeStockTake({{"create_adjustments", true}}, 12)), waiting);
  EXPECT_EQ(failureOf(repository.zeroUncountedStockTakeItems(12)), waiting);
  EXPECT_TRUE(server.requestsTo(complete).empty());
  EXPECT_TRUE(server.requestsTo(zero).empty());
  EXPECT_EQ(queued().size(), 2u);

  {
    std::lock_guard lock(ledgerMutex);
    countsDown = false;
  }
  const std::size_t before = server.requests().size();
  loop.await(repository.completeStockTake({{"create_adjustments", true}}, 12));
  std::vector<std::string> paths;
  const auto all = server.requests();
  for (std::size_t i = before; i < all.size(); ++i) paths.push_back(all[i].path);
  EXPECT_EQ(paths, (std::vector<std::string>{count, count, complete})) << "the counts go before the completion, in order";
  EXPECT_TRUE(queued().empty());
  const auto completions = server.requestsTo(complete);
  ASSERT_EQ(completions.size(), 1u);
  EXPECT_EQ(json::parse(completions[0].body), (json{{"create_adjustments", true}}));
  std::lock_guard lock(ledgerMutex);
  EXPECT_EQ(bodies[count], (json{{"item_id", 40}, {"counted_quantity", 8.0}, {"notes", "recount"}})) << "the last count is the one kept";
}

TEST_F(StockTakesTest, ARefusedCountingUnitPutsThePreviousUnitBack) {
  seed();
  PackUnitOption box{.unitId = 6, .name = "Box", .symbol = "bx", .category = "packaging", .factor = 12,
                     .pack = PackSize{}};
  {
    std::lock_guard lock(ledgerMutex);
    refuseUnits = true;
  }
  EXPECT_EQ(failureOf(repository.setCountingUnit(box, 7, 1)), "Unit not allowed");
  EXPECT_EQ(countingUnit(), carton());
  EXPECT_TRUE(queued().empty());

  // The base unit clears the unit on the lines and is sent as none.
  {
    std::lock_guard lock(ledgerMutex);
    refuseUnits = false;
  }
  const PackUnitOption pieces{.unitId = 1, .name = "Piece", .symbol = "pc", .category = "count", .factor = 1,
                              .pack = std::nullopt};
  loop.await(repository.setCountingUnit(pieces, 7, 1));
  EXPECT_TRUE(countingUnit().is_null());
  {
    std::lock_guard lock(ledgerMutex);
    EXPECT_EQ(bodies["/api/warehouse/stock-items/counting-unit/"],
              (json{{"warehouse_id", 1}, {"product_id", 7}, {"unit_id", nullptr}}));
  }

  // Offline it is in force at once and queued; the replay goes under the queued key.
  goOffline();
  loop.await(repository.setCountingUnit(box, 7, 1));
  EXPECT_EQ(countingUnit()["name"], "Box");
  EXPECT_EQ(countingUnit()["is_pack"], true);
  const auto rows = queued();
  ASSERT_EQ(rows.size(), 1u);
  const std::string id = rows[0]["id"];
  EXPECT_EQ(id.rfind("counting_unit_1_7_", 0), 0u) << id;
  EXPECT_EQ(rows[0]["entity_type"], "stock_counting_unit");
  EXPECT_EQ(rows[0]["entity_id"], "1_7");
  goOnline();
  push();
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(keysSentTo("/api/warehouse/stock-items/counting-unit/").count(id), 1u);
  EXPECT_EQ(countingUnit()["name"], "Box");
}

// Out of reach, the list answers from the cached takes of the status and warehouse that pass every other
// filter, cut to pages of 20; with nothing to show and no such filter it fails.
TEST_F(StockTakesTest, TheListFallsBackToFilteredCachedPages) {
  loop.await(local().clearAllData());
  answer("GET", "/api/warehouse/stock-takes/", 500, {{"detail", "Server down"}});
  EXPECT_EQ(failureOf(repository.getStockTakes()), "Server down");

  for (int i = 1; i <= 25; ++i) {
    const std::string day = std::string("2026-03-") + (i < 10 ? "0" : "") + std::to_string(i);
    loop.await(stock().insertStockTakeMap({{"id", i}, {"warehouse", i == 25 ? 2 : 1}, {"status", "completed"},
                                           {"take_number", "ST-" + std::to_string(i)}, {"take_type", i % 2 ? "cycle" : "full"},
                                           {"warehouse_name", "Main"}, {"notes", i == 3 ? "Freezer aisle" : ""},
                                           {"created_at", day + "T23:30:00"},
                                           {"items", json::array({{{"id", 100 + i}, {"product", 7}, {"system_quantity", 5},
                                                                   {"counted_quantity", i == 4 ? 3 : 5}, {"is_counted", true}}})}}));
  }
  auto ids = [&](StockTakesQuery query) {
    std::vector<std::int64_t> found;
    for (const auto& take : loop.await(repository.getStockTakes(std::move(query)))) found.push_back(take["id"]);
    return found;
  };
  const auto march = [](int day) { return localMidnight(Date{std::chrono::year(2026) / 3 / day}); };
  EXPECT_EQ(ids({.warehouseId = 1}).size(), 20u);
  EXPECT_EQ(ids({.page = 2, .warehouseId = 1}).size(), 4u);
  EXPECT_TRUE(ids({.page = 3, .warehouseId = 1}).empty());
  EXPECT_EQ(ids({.search = std::string("  FREEZER ")}), std::vector<std::int64_t>{3});
  EXPECT_TRUE(ids({.search = std::string("nothing like it")}).empty());
  EXPECT_EQ(ids({.differencesOnly = true}), std::vector<std::int64_t>{4});
  EXPECT_EQ(ids({.takeType = std::string("cycle"), .startDate = march(20), .endDate = march(22)}),
            (std::vector<std::int64_t>{21}));
  // The end day is included to its last minute.
  EXPECT_EQ(ids({.startDate = march(24), .endDate = march(24)}), std::vector<std::int64_t>{24});
  EXPECT_EQ(ids({.status = std::string("in_progress"), .search = std::string("ST")}), std::vector<std::int64_t>{});
}

}  // namespace
