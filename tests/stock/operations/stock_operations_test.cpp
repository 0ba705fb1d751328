// Stock operations recorded on the device, over a real local database file: adjustments applied to the
// stock lines, products and movements, transfers spread over lines, the stock-take cache and its totals,
// and the follow-ups that give a record made offline its server id once its queued write is accepted.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "support/typed_amounts.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/sync_service.hpp"
#include "services/services_fixture.hpp"
#include "services/sync_teardown.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

// Records stock work in a tenant's local database and reads it back, through the getters of the
// store or by counting rows in SQL. The helpers seed warehouses, products and lines; a test then
// applies an adjustment, a transfer or a count and checks that lines, movements and product totals
// still agree. The replay tests further down add queued writes, script the server's answers and
// run one sync, after which temporary negative ids must have given way to the server's. All of it
// runs on one event loop, and tasks are awaited in turn, so each step sees the writes of the one
// before.
class StockOperationsTest : public ServicesTest {
 protected:
  // The order matters: the tenant's database is configured before any store is used, and the
  // realtime path has its scripted stream before the connection is marked reachable. The last line
  // lets the start-up work finish before the test body begins.
  StockOperationsTest() {
    signIn();
    loop.await(local().configureForTenant("acme"));
    http->on(Method::get, RealtimeService::kPath).replyStream();
    SyncService::reset();
    connectivity().markReachable();
    loop.runUntilIdle();
  }
  // Ends the syncing here because the loop belongs to a base fixture, which is destroyed only
  // after this body has run.
  ~StockOperationsTest() override { endSyncing(loop); }

  LocalDbService& local() { return LocalDbService::instance(); }

  // `allowsNegative` decides whether stock may be taken below zero there; most refusals in these
  // tests depend on it.
  void warehouse(std::int64_t id, std::string name, bool allowsNegative) {
    std::vector<json> rows{{{"id", id}, {"name", std::move(name)}, {"code", "W" + std::to_string(id)},
                            {"allows_negative_stock", allowsNegative}}};
    loop.await(local().area<LocalStock>().insertWarehouseMaps(std::move(rows)));
  }
  // No stock quantity is given, so the totals that the tests read later come from the operations
  // that sum the lines.
  void product(std::int64_t id, std::string name) {
    std::vector<json> rows{{{"id", id}, {"name", std::move(name)}, {"sku", "SKU" + std::to_string(id)}, {"cost_price", 2.0},
                            {"low_stock_threshold", 1}, {"reorder_point", 0}}};
    loop.await(local().area<LocalCatalogue>().insertProductModels(std::move(rows)));
  }
  // `extra` is merged last, to add a location or a variant to an otherwise plain line.
  void line(std::int64_t id, std::int64_t warehouseId, std::int64_t productId, double onHand, json extra = json::object()) {
    json map{{"id", id}, {"warehouse", warehouseId}, {"product", productId}, {"quantity_on_hand", onHand}};
    map.update(extra);
    loop.await(local().area<LocalStock>().upsertStockItemMap(std::move(map)));
  }
  // Without a warehouse the lookup covers the product's lines in every warehouse, including lines
  // of a variant or at a location.
  std::vector<json> lines(std::int64_t productId) { return loop.await(local().area<LocalStock>().getStockItemMaps(std::nullopt, productId)); }
  std::vector<json> movements() { return loop.await(local().area<LocalStock>().getStockMovementModels()); }
  // Reads the total stored with the product instead of adding up lines, so it shows whether an
  // operation kept the two in step. The product must be cached, since the result is dereferenced
  // unchecked.
  double productStock(std::int64_t id) { return loop.await(local().area<LocalCatalogue>().getProduct(id))->at("stock_quantity").get<double>(); }
  // Takes the first value of the first row. A COUNT(*) without grouping gives exactly one row,
  // even over an empty table.
  std::int64_t count(const std::string& statement) {
    const auto rows = loop.await(local().database().customSelect(statement));
    return rows.front().values()[0].asInteger();
  }
  // Turns a failure into its text so that messages can be compared directly. A task that succeeds
  // gives "no failure", which makes a missing refusal show up as a plain mismatch.
  std::string failureOf(async::Task<void> task) {
    try {
      loop.await(std::move(task));
    } catch (const std::exception& failure) {
      return failure.what();
    }
    return "no failure";
  }
};

TEST_F(StockOperationsTest, AnAdjustmentSetsLinesRecordsMovementsAndSumsTheProductOverWarehouses) {
  warehouse(1, "Main", false);
  warehouse(2, "Annex", false);
  product(7, "Tea");
  line(70, 1, 7, 10);
  line(71, 2, 7, 5);
  // Four entries, each a different case: a quantity set from text, something that is no object, a
  // location without a line yet, and a change of 0.0000005, too small to move stock.
  const json adjustment{{"id", 42}, {"warehouse", 1}, {"reason", 3}, {"reason_name", "Damaged"}, {"notes", "Shelf"},
                        {"items", json::array({{{"product", 7}, {"set_to", "4"}},
                                               "not an item",
                                               {{"product", 7}, {"set_to", 10}, {"location", 9}, {"quantity_after", 10}},
                                               {{"product", 7}, {"quantity_change", 0.0000005}}})}};
  // Cached first with its queue id and as not yet synced, then applied, so both calls handle the
  // same items of adjustment 42.
  loop.await(local().area<LocalStock>().insertStockAdjustmentMap(adjustment, std::string("queue-1"), false));
  loop.await(local().area<LocalStock>().applyStockAdjustmentMapLocally(adjustment));

  const auto stock = lines(7);
  ASSERT_EQ(stock.size(), 3u);  // the line of location 9 is new: nothing stood there
  // The three quantities are added up, so the check doesn't depend on the order of the lines: 4 in
  // Main, 5 in the Annex and 10 at location 9 make 19.
  EXPECT_DOUBLE_EQ(stock[0].value("quantity_on_hand", -1.0) + stock[1].value("quantity_on_hand", -1.0) +
                       stock[2].value("quantity_on_hand", -1.0),
                   19.0);
  EXPECT_DOUBLE_EQ(productStock(7), 19.0);

  const auto moved = movements();
  // Only two entries move stock: 10 to 4, and nothing to 10 at the new location. The text entry
  // and the tiny change leave no movement.
  ASSERT_EQ(moved.size(), 2u);
  std::set<std::string> types;
  for (const auto& movement : moved) {
    // Movements made on the device get negative ids, which keeps them apart from the positive ids
    // of the server.
    EXPECT_LT(movement["id"].get<std::int64_t>(), 0);
    EXPECT_EQ(movement["reason"], "Damaged");
    EXPECT_EQ(movement["notes"], "Shelf");
    EXPECT_EQ(movement["reference_id"], "42");
    types.insert(movement["movement_type"].get<std::string>());
    // The direction is in the type and the quantity has no sign: going from 10 to 4 is recorded as
    // 6 out.
    if (movement["movement_type"] == "adjustment_out") {
      EXPECT_DOUBLE_EQ(movement["quantity"].get<double>(), 6.0);
      EXPECT_DOUBLE_EQ(movement["quantity_before"].get<double>(), 10.0);
      EXPECT_DOUBLE_EQ(movement["quantity_after"].get<double>(), 4.0);
    }
  }
  EXPECT_EQ(types, (std::set<std::string>{"adjustment_in", "adjustment_out"}));
  // Caching then applying keeps one item row per item object; the header waits for its queued write.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_adjustment_items WHERE adjustment_id = 42"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_adjustments WHERE id = 42 AND synced = 0 AND sync_queue_id = 'queue-1'"), 1);
}

TEST_F(StockOperationsTest, NewLinesAndMovementsOfOneAdjustmentNeverShareAnId) {
  // Products 6 and 5 at positions 0 and 1: position plus product id is the same for both.
  warehouse(1, "Main", true);
  product(6, "Rice");
  product(5, "Beans");
  // No id and no cached lines: the first run has to create a line for each product, and the second
  // has to find those lines again.
  const json adjustment{{"warehouse", 1}, {"reason", 3},
                        {"items", json::array({{{"product", 6}, {"quantity_change", 2}}, {{"product", 5}, {"quantity_change", 3}}})}};
  loop.await(local().area<LocalStock>().applyStockAdjustmentMapLocally(adjustment));
  loop.await(local().area<LocalStock>().applyStockAdjustmentMapLocally(adjustment));

  std::set<std::int64_t> lineIds;
  // Collecting the ids in a set shows both mistakes: a shared id would leave one entry, and new
  // lines on the second run would leave four.
  for (const auto productId : {6, 5}) {
    for (const auto& stockLine : lines(productId)) lineIds.insert(stockLine["id"].get<std::int64_t>());
  }
  EXPECT_EQ(lineIds.size(), 2u);
  // Both runs count: 2 + 2 for product 6 and 3 + 3 for product 5.
  EXPECT_DOUBLE_EQ(productStock(6), 4.0);
  EXPECT_DOUBLE_EQ(productStock(5), 6.0);
  std::set<std::int64_t> movementIds;
  for (const auto& movement : movements()) {
    movementIds.insert(movement["id"].get<std::int64_t>());
    EXPECT_EQ(movement["reference_id"], "");  // no adjustment id
  }
  // Two items in two runs make four movements, each with its own id.
  EXPECT_EQ(movementIds.size(), 4u);
  // Item rows hang on an adjustment's id, and this adjustment has none, so none are written.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_adjustment_items"), 0);
}

TEST_F(StockOperationsTest, AnAdjustmentThatWouldGoNegativeChangesNothing) {
  warehouse(1, "Main", false);
  product(7, "Tea");
  product(8, "Milk");
  line(70, 1, 7, 10);
  line(80, 1, 8, 3);
  // The Tea item would be fine alone, 10 - 2 = 8, but Milk would go to 3 - 5 = -2. Tea comes
  // first, so a store that wrote item by item would already have changed it when Milk is refused.
  const json adjustment{{"id", 43}, {"warehouse", 1}, {"reason", 3},
                        {"items", json::array({{{"product", 7}, {"quantity_change", -2}}, {{"product", 8}, {"quantity_change", -5}}})}};
  EXPECT_EQ(failureOf(local().area<LocalStock>().applyStockAdjustmentMapLocally(adjustment)),
            "Stock adjustment would make stock negative for Milk. Current: 3.000, change: -5.000.");
  {
    // Applies to this block only; the last message of the test is expected with a decimal point
    // again.
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    EXPECT_EQ(failureOf(local().area<LocalStock>().applyStockAdjustmentMapLocally(adjustment)),
              "Stock adjustment would make stock negative for Milk. Current: 3,000, change: -5,000.")
        << "as the business writes decimals";
  }
  // Tea still has its 10, and there are neither movements nor item rows: the refusal undoes or
  // precedes every write.
  EXPECT_DOUBLE_EQ(lines(7)[0]["quantity_on_hand"].get<double>(), 10.0);
  EXPECT_TRUE(movements().empty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_adjustment_items"), 0);

  // A warehouse that is not cached never allows negative stock either.
  const json uncached{{"warehouse", 99}, {"reason", 3}, {"items", json::array({{{"product", 8}, {"quantity_change", -1}}})}};
  // Milk's 3 are in warehouse 1 and don't count for warehouse 99, where the current quantity is
  // therefore 0.000.
  EXPECT_NE(failureOf(local().area<LocalStock>().applyStockAdjustmentMapLocally(uncached)).find("for Milk. Current: 0.000"), std::string::npos);
}

TEST_F(StockOperationsTest, AdjustmentReasonsAndCachedRecordsRequireTheirKeys) {
  // Damage carries its flag as the text "false", which must count as inactive; the other two have
  // no flag and count as active.
  std::vector<json> reasons{{{"id", 2}, {"name", "Theft"}}, {{"id", 1}, {"name", "Damage"}, {"is_active", "false"}},
                            {{"id", 3}, {"name", "Count"}}};
  loop.await(local().area<LocalStock>().insertAdjustmentReasons(std::move(reasons)));
  const auto active = loop.await(local().area<LocalStock>().getAdjustmentReasons());
  ASSERT_EQ(active.size(), 2u);
  // The list is sorted by name, as Count has the higher id and was inserted last.
  EXPECT_EQ(active[0]["name"], "Count");
  // A reason cached without a direction is read back as "both".
  EXPECT_EQ(active[0]["direction"], "both");
  // The lookup by id finds inactive reasons too, so a record that names one can still show it.
  EXPECT_EQ(loop.await(local().area<LocalStock>().getAdjustmentReasonById(1))->at("name"), "Damage");
  loop.await(local().area<LocalStock>().deleteAdjustmentReasonLocal(1));
  EXPECT_FALSE(loop.await(local().area<LocalStock>().getAdjustmentReasonById(1)));

  std::vector<json> noId{{{"name", "x"}}};
  EXPECT_EQ(failureOf(local().area<LocalStock>().insertAdjustmentReasons(std::move(noId))), "Adjustment reason cache item requires id");
  // The reason is what is missing here; the message lists all the required keys, not just the
  // absent one.
  EXPECT_EQ(failureOf(local().area<LocalStock>().insertStockAdjustmentMap(json{{"id", 1}, {"warehouse", 1}})),
            "Stock adjustment cache item requires id, warehouse, reason");
  // This one has a source but no destination warehouse.
  std::vector<json> transfers{{{"id", 5}, {"source_warehouse", 1}}};
  EXPECT_EQ(failureOf(local().area<LocalStock>().insertStockTransferModels(std::move(transfers))), "Stock transfer cache item requires id and warehouses");
  // The take itself is complete; it is refused because one of its items has an id but no product.
  EXPECT_EQ(failureOf(local().area<LocalStock>().insertStockTakeMap(json{{"id", 5}, {"items", json::array({{{"id", 1}}})}, {"warehouse", 1}})),
            "Stock take item cache item requires product");
}

TEST_F(StockOperationsTest, ATransferTakesFromTheFullestLinesAndReceivesIntoTheLineWithoutLocation) {
  warehouse(1, "Main", false);
  warehouse(2, "Annex", false);
  product(7, "Tea");
  line(70, 1, 7, 5, {{"location", 3}});
  line(71, 1, 7, 4);
  line(72, 1, 7, 0);
  line(73, 1, 7, 9, {{"variant", 2}});
  line(74, 2, 7, 10, {{"location", 4}});
  line(75, 2, 7, 2, {{"variant", 2}});

  // Ten is more than the 9 of plain Tea. Had the variant's 9 been counted as well, there would
  // have been 18 and no refusal.
  EXPECT_EQ(failureOf(local().area<LocalStock>().applyLocalTransferStock("transfer_out", 7, "Transfer to Annex", "12", 1, -10)),
            "Not enough Tea at Main for this transfer.");
  loop.await(local().area<LocalStock>().applyLocalTransferStock("transfer_out", 7, "Transfer to Annex", "12", 1, -8));
  std::vector<double> taken;
  for (const auto& movement : movements()) {
    EXPECT_EQ(movement["movement_type_display"], "Transfer out");
    EXPECT_EQ(movement["reference_type"], "stock_transfer");
    taken.push_back(movement["quantity"].get<double>());
  }
  // Sorted so that the check holds whatever order the movements are read in.
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(taken, (std::vector<double>{3.0, 5.0}));

  // Into the Annex, which has only a line at a location: a unit for counting goes on all its lines.
  const json crate{{"id", 4}, {"name", "Crate"}, {"symbol", "cr"}, {"category", "packaging"}, {"factor", 12}, {"is_pack", true}};
  loop.await(local().area<LocalStock>().applyLocalTransferStock("transfer_in", 7, "Transfer from Main", "12", 2, 8, {.countingUnit = crate}));
  for (const auto& stockLine : lines(7)) {
    // A line id outside this map makes `at` throw, so a line created by the receipt would fail
    // here as well.
    const std::map<std::int64_t, double> expected{{70, 0.0}, {71, 1.0}, {72, 0.0}, {73, 9.0}, {74, 18.0}, {75, 2.0}};
    EXPECT_DOUBLE_EQ(stockLine["quantity_on_hand"].get<double>(), expected.at(stockLine["id"].get<std::int64_t>()));
    if (stockLine["warehouse_id"] == 2) {
      EXPECT_EQ(stockLine.value("counting_unit", json()), crate) << stockLine.dump();
    }
  }
  // Dispatch then receive of the same quantity leaves the product's total as it was.
  EXPECT_DOUBLE_EQ(productStock(7), 30.0);

  // An empty unit clears it again; a warehouse allowing negative stock takes the rest from its first line.
  loop.await(local().area<LocalStock>().setLocalCountingUnit(json::object(), 7, 2));
  for (const auto& stockLine : lines(7)) EXPECT_FALSE(stockLine.contains("counting_unit"));
  warehouse(3, "Yard", true);
  // The Yard has no Tea line at all, so one is created on the device, with a negative id and a
  // quantity of -2.
  loop.await(local().area<LocalStock>().applyLocalTransferStock("production_consumption", 7, "Packing", "run-1", 3, -2,
                                             {.referenceType = "packaging"}));
  // Without this flag the loop would pass even if no line had been created for the Yard.
  bool yard = false;
  for (const auto& stockLine : lines(7)) {
    if (stockLine["warehouse_id"] != 3) continue;
    yard = true;
    EXPECT_LT(stockLine["id"].get<std::int64_t>(), 0);
    EXPECT_DOUBLE_EQ(stockLine["quantity_on_hand"].get<double>(), -2.0);
  }
  EXPECT_TRUE(yard);
  // A consumption has no receiving side, so the total does drop: 30 - 2 = 28.
  EXPECT_DOUBLE_EQ(productStock(7), 28.0);
}

TEST_F(StockOperationsTest, CachedTransfersReadBackNewestFirstWithTheirItems) {
  EXPECT_TRUE(loop.await(local().area<LocalStock>().getStockTransferModels()).empty());
  // The newer transfer is inserted last and has a temporary negative id, as one made on the device
  // would.
  std::vector<json> transfers{
      {{"id", 1}, {"source_warehouse", 1}, {"destination_warehouse", 2}, {"created_at", "2026-01-01T10:00:00"},
       {"items", json::array({{{"id", 11}, {"transfer", 1}, {"product", 7}, {"quantity_requested", 3}},
                              {{"id", 12}, {"product", 8}, {"quantity_requested", 1}}})}},  // its parent left out
      {{"id", -5}, {"source_warehouse", 1}, {"destination_warehouse", 2}, {"created_at", "2026-02-01T10:00:00"},
       {"status", "in_transit"}, {"items", json::array()}}};
  loop.await(local().area<LocalStock>().insertStockTransferModels(std::move(transfers)));
  auto cached = loop.await(local().area<LocalStock>().getStockTransferModels());
  ASSERT_EQ(cached.size(), 2u);
  EXPECT_EQ(cached[0]["id"], -5);
  EXPECT_EQ(cached[0]["status"], "in_transit");
  // The item that names no transfer is filed under the one that contained it.
  ASSERT_EQ(cached[1]["items"].size(), 2u);
  EXPECT_DOUBLE_EQ(cached[1]["items"][0]["quantity_requested"].get<double>(), 3.0);
  EXPECT_EQ(cached[1]["items"][1]["product"], 8);
  // A quantity that was never given stays null and isn't turned into 0, so not dispatched and
  // dispatched none remain different.
  EXPECT_TRUE(cached[1]["items"][0]["quantity_dispatched"].is_null());
  loop.await(local().area<LocalStock>().deleteStockTransferLocal(1));
  EXPECT_EQ(loop.await(local().area<LocalStock>().getStockTransferModels()).size(), 1u);
  // Deleting the transfer takes its items along; the other transfer has none, so the table must be
  // empty.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_transfer_items"), 0);
}

TEST_F(StockOperationsTest, CountsKeepTheStockTakeSummaryInStepWithItsItems) {
  // The JSON claims nine counted items, which its own three items contradict, to show which of the
  // two the store believes.
  const json take{{"id", 4},
                  {"warehouse", 1},
                  {"status", "in_progress"},
                  {"total_items_counted", 9},
                  {"items", json::array({{{"product", 7}, {"system_quantity", 10}, {"notes", "top shelf"}},
                                         {{"product", 8}, {"system_quantity", 10}, {"counted_quantity", 12}},
                                         {{"product", 9}, {"system_quantity", 1}, {"variance", 5}}})}};
  loop.await(local().area<LocalStock>().insertStockTakeMap(take));
  loop.await(local().area<LocalStock>().insertStockTakeMap(take));  // items without ids keep their rows
  auto takes = loop.await(local().area<LocalStock>().getStockTakeMaps());
  ASSERT_EQ(takes.size(), 1u);
  ASSERT_EQ(takes[0]["items"].size(), 3u);
  // Product 8 has a counted quantity and yet is not in this total.
  EXPECT_EQ(takes[0]["total_items_counted"], 0);  // recomputed: none is counted
  EXPECT_EQ(takes[0]["status"], "in_progress");
  // Refers to `takes` itself and not to a copy, so it looks at whatever was read last. A product
  // that isn't found gives a null value.
  auto itemOf = [&takes](std::int64_t productId) {
    for (const auto& item : takes[0]["items"]) {
      if (item["product_id"] == productId) return item;
    }
    return json();
  };
  EXPECT_DOUBLE_EQ(itemOf(8)["variance"].get<double>(), 2.0);  // counted 12 of 10, cached without a variance
  EXPECT_TRUE(itemOf(7)["variance"].is_null());
  EXPECT_EQ(itemOf(9)["is_counted"], false);  // a variance alone counts for nothing
  // The items were cached without ids, so the row's id has to be read back before the item can be
  // counted.
  const std::int64_t tea = itemOf(7)["id"].get<std::int64_t>();

  // Counting 7 where 10 stand: variance -3, a discrepancy, the notes kept, and the take is counting now.
  auto counted = loop.await(local().area<LocalStock>().updateStockTakeCountMap(tea, std::nullopt, 4, 7));
  ASSERT_TRUE(counted);
  EXPECT_DOUBLE_EQ((*counted)["variance"].get<double>(), -3.0);
  EXPECT_EQ((*counted)["is_counted"], true);
  EXPECT_EQ((*counted)["notes"], "top shelf");
  // The count has moved the take from in_progress to counting, so it is found under the new status
  // and, below, no longer under the old one.
  takes = loop.await(local().area<LocalStock>().getStockTakeMaps("counting"));
  ASSERT_EQ(takes.size(), 1u);
  EXPECT_EQ(takes[0]["total_items_counted"], 1);
  EXPECT_EQ(takes[0]["total_discrepancies"], 1);
  EXPECT_TRUE(loop.await(local().area<LocalStock>().getStockTakeMaps("in_progress")).empty());
  // The only take belongs to warehouse 1, so asking for warehouse 2 finds nothing.
  EXPECT_EQ(loop.await(local().area<LocalStock>().getStockTakeMaps("", 2)).size(), 0u);

  // A variance of 0.0005 is no discrepancy, 0.002 is; empty notes clear the earlier ones.
  counted = loop.await(local().area<LocalStock>().updateStockTakeCountMap(tea, std::string(), 4, 10.0005));
  EXPECT_EQ((*counted)["notes"], "");
  EXPECT_EQ(loop.await(local().area<LocalStock>().getStockTakeMaps())[0]["total_discrepancies"], 0);
  loop.await(local().area<LocalStock>().updateStockTakeCountMap(tea, std::nullopt, 4, 10.002));
  EXPECT_EQ(loop.await(local().area<LocalStock>().getStockTakeMaps())[0]["total_discrepancies"], 1);
  // An unknown item gives an empty result, not an exception, so the caller has to check it.
  EXPECT_FALSE(loop.await(local().area<LocalStock>().updateStockTakeCountMap(999, std::nullopt, 4, 1)));

  // Caching without items keeps the totals of the JSON; with an empty list they follow the cached items.
  loop.await(local().area<LocalStock>().insertStockTakeMap(json{{"id", 4}, {"warehouse", 1}, {"status", "completed"}, {"total_items_counted", 9}}));
  EXPECT_EQ(loop.await(local().area<LocalStock>().getStockTakeMaps())[0]["total_items_counted"], 9);
  // An empty list doesn't delete the cached items. The total is recomputed from them and returns
  // to 1, for the one item counted above.
  loop.await(local().area<LocalStock>().insertStockTakeMap(json{{"id", 4}, {"warehouse", 1}, {"status", "completed"}, {"items", json::array()}}));
  EXPECT_EQ(loop.await(local().area<LocalStock>().getStockTakeMaps())[0]["total_items_counted"], 1);
  EXPECT_EQ(loop.await(local().area<LocalStock>().getStockTakeMaps())[0]["status"], "completed");
  loop.await(local().area<LocalStock>().deleteStockTake(4));
  // Deleting the take removes its three items as well.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_take_items"), 0);
}

// ---- follow-ups of accepted queued writes ----

class StockReplayTest : public StockOperationsTest {
 protected:
  // Adds a row to the queue and then backdates it, so that a test fixes the order of the rows by
  // their age. The id is copied first because the row is moved into the queue.
  void queue(json row, int secondsAgo) {
    const std::string id = row["id"];
    loop.await(local().area<LocalSyncQueue>().addToSyncQueue(std::move(row)));
    // The creation time is written as whole seconds since the epoch, less the age that was asked
    // for.
    const auto at = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() -
                    secondsAgo;
    // The values are bound by position: first the time to set, then the id of the row.
    std::vector<sql::SqlValue> arguments{sql::SqlValue(std::int64_t{at}), sql::SqlValue(id)};
    loop.await(local().database().customStatement("UPDATE sync_queue SET created_at = ? WHERE id = ?", std::move(arguments)));
  }
  // The drain after the sync lets database work that is still under way finish before a test
  // counts rows.
  void push() {
    loop.await(SyncService::instance().syncPendingActions());
    drainDatabases(loop);
  }
};

TEST_F(StockReplayTest, AnAdjustmentAcceptedAs512ReplacesTheLocalOneAndRewritesWaitingRows) {
  // The local copy has a temporary id, -900, and is cached under the queue id adj-1, the same as
  // the row queued next.
  const json local_{{"id", -900}, {"warehouse", 1}, {"reason", 3}, {"adjustment_number", "OFFLINE-1"},
                    {"items", json::array({{{"product", 7}, {"quantity_change", 2}}})}};
  loop.await(local().area<LocalStock>().insertStockAdjustmentMap(local_, std::string("adj-1"), false));
  // At 60 seconds old it goes before the approval, which is 30 seconds old and needs the id that
  // this answer brings.
  queue({{"id", "adj-1"}, {"action", "POST"}, {"path", "/api/warehouse/adjustments/"}, {"data", local_},
         {"entity_type", "stock_adjustment"}, {"entity_id", "-900"}},
        60);
  // Both the path and the body name -900, an id the server has never seen, so both must be
  // rewritten before the row is sent.
  queue({{"id", "adj-approve"}, {"action", "POST"}, {"path", "/api/warehouse/adjustments/-900/approve/"},
         {"data", {{"adjustment", -900}}}, {"entity_type", "stock_adjustment_action"}, {"entity_id", "-900"}},
        30);
  // The answer gives new ids to the adjustment and to its item, 512 and 77, and the local rows
  // must take over both.
  http->on(Method::post, "/api/warehouse/adjustments/")
      .reply(201, {{"id", 512}, {"warehouse", 1}, {"reason", 3}, {"status", "pending"},
                   {"items", json::array({{{"id", 77}, {"product", 7}, {"quantity_change", 2}}})}});
  // Only the path with 512 is scripted, so an approval sent to the old id would not get this
  // answer.
  http->on(Method::post, "/api/warehouse/adjustments/512/approve/").reply(200, {{"status", "approved"}});
  push();

  // The local header and its items must both go, or the adjustment would be there twice.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_adjustments WHERE id = -900"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_adjustment_items WHERE adjustment_id = -900"), 0);
  // The server's copy is stored as synced, so it no longer waits for a write.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_adjustments WHERE id = 512 AND synced = 1"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_adjustment_items WHERE id = 77 AND adjustment_id = 512"), 1);
  // The waiting approval went to the server's id, with the server's id in its body.
  const auto approvals = http->requestsTo("/api/warehouse/adjustments/512/approve/");
  ASSERT_EQ(approvals.size(), 1u);
  EXPECT_NE(approvals[0].request.body.data().find("512"), std::string::npos);
  EXPECT_TRUE(http->requestsTo("/api/warehouse/adjustments/-900/approve/").empty());
  // Neither the adjustment nor its approval is left waiting.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), 0);
}

TEST_F(StockReplayTest, ReasonsTransfersAndCountsTakeTheServersCopy) {
  // The reason and the transfer have temporary negative ids, while the stock take is one the
  // server knows already, so only its count is queued.
  std::vector<json> reasons{{{"id", -31}, {"name", "Spoilt"}}};
  loop.await(local().area<LocalStock>().insertAdjustmentReasons(std::move(reasons)));
  std::vector<json> transfers{{{"id", -41}, {"source_warehouse", 1}, {"destination_warehouse", 2}, {"items", json::array()}}};
  loop.await(local().area<LocalStock>().insertStockTransferModels(std::move(transfers)));
  loop.await(local().area<LocalStock>().insertStockTakeMap(json{{"id", 4}, {"warehouse", 1}, {"status", "in_progress"},
                                             {"items", json::array({{{"id", 5}, {"product", 7}, {"system_quantity", 10}}})}}));
  queue({{"id", "reason-1"}, {"action", "POST"}, {"path", "/api/warehouse/adjustment-reasons/"}, {"data", {{"name", "Spoilt"}}},
         {"entity_type", "adjustment_reason"}, {"entity_id", "-31"}},
        50);
  queue({{"id", "transfer-1"}, {"action", "POST"}, {"path", "/api/warehouse/transfers/"}, {"data", json::object()},
         {"entity_type", "stock_transfer"}, {"entity_id", "-41"}},
        40);
  // This row has no entity id: the take is named in the path and the item in the body.
  queue({{"id", "count-1"}, {"action", "POST"}, {"path", "/api/warehouse/stock-takes/4/record_count/"},
         {"data", {{"item_id", 5}, {"counted_quantity", 8}, {"notes", "recount"}}}, {"entity_type", "stock_take_count"}},
        30);
  http->on(Method::post, "/api/warehouse/adjustment-reasons/").reply(201, {{"id", 31}, {"name", "Spoilt"}});
  // A transfer answer that cannot be cached still lets the temporary copy go.
  http->on(Method::post, "/api/warehouse/transfers/").reply(201, {{"id", 41}});
  // The answer says nothing about quantities, so the values checked below can only come from the
  // queued body.
  http->on(Method::post, "/api/warehouse/stock-takes/4/record_count/").reply(200, {{"detail", "ok"}});
  push();

  // The temporary reason is gone and the server's copy, with id 31, has taken its place.
  EXPECT_FALSE(loop.await(local().area<LocalStock>().getAdjustmentReasonById(-31)));
  EXPECT_EQ(loop.await(local().area<LocalStock>().getAdjustmentReasonById(31))->at("name"), "Spoilt");
  // Zero covers both cases: -41 was removed, and 41 could not be cached because the answer names
  // no warehouses.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_transfers"), 0);
  const auto take = loop.await(local().area<LocalStock>().getStockTakeMaps())[0];
  // The follow-up also moves the take from in_progress to counting, as a count made on the device
  // does.
  EXPECT_EQ(take["status"], "counting");
  EXPECT_DOUBLE_EQ(take["items"][0]["counted_quantity"].get<double>(), 8.0);
  EXPECT_EQ(take["items"][0]["notes"], "recount");
  // The transfer's row has left the queue too: the server accepted it, even though its answer
  // could not be cached.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), 0);
}

}  // namespace
