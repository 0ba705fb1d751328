// Packaging runs against the loopback server and a real local database file: one key per run from the
// first attempt to the last replay, the stock moved once on the device, a refused step leaving nothing
// behind, a given-up run taken back, the history listing a delivered run once, and the waiting runs an
// earlier version kept in the offline cache taken over.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/services/offline_ids.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/sync_registry.hpp"
#include "stock/stock_queue_fixture.hpp"

namespace {

using json = nlohmann::json;
using contract::Answer;

class PackagingRunsTest : public StockQueueTest {
 protected:
  PackagingRunsTest() {
    script([this](const httplib::Request& request) -> std::optional<Answer> {
      if (request.path != "/api/warehouse/packaging-runs/") return std::nullopt;
      std::lock_guard lock(ledgerMutex);
      if (request.method == "GET") {
        queries.push_back(request.params.count("page") ? request.get_param_value("page") : "1");
        pageSizes.push_back(request.get_param_value("page_size"));
        return listAnswer;
      }
      keys.push_back(request.get_header_value("X-Idempotency-Key"));
      const json sent = json::parse(request.body);
      const auto [record, fresh] = runs.emplace(keys.back(), 300 + static_cast<int>(runs.size()));
      json lines = json::array();
      for (const auto& line : sent["lines"]) {
        lines.push_back({{"product", line["product_id"]}, {"product_name", "Rice 500 g"}, {"quantity", line["quantity"]},
                         {"content_per_unit", line["content"]}, {"unit_cost", 1.5}});
      }
      return Answer{201, {{"id", record->second}, {"run_number", "PK-" + std::to_string(record->second)},
                          {"source_warehouse", sent["source_warehouse_id"]}, {"target_warehouse", sent["target_warehouse_id"]},
                          {"source_product", sent["source_product_id"]}, {"source_product_name", "Rice"},
                          {"source_used", sent["source_used"]}, {"client_key", sent["client_key"]},
                          {"lines", lines}}};
    });
    seed();
  }

  // Main (1) holds 12 kg of rice (7); the shop (2) none of its 500 g packs (9); neither allows negative stock.
  void seed() {
    loop.await(local().clearAllData());
    std::vector<json> warehouses{{{"id", 1}, {"name", "Main"}, {"code", "M"}, {"allows_negative_stock", false}},
                                 {{"id", 2}, {"name", "Shop"}, {"code", "S"}, {"allows_negative_stock", false}}};
    loop.await(stock().insertWarehouseMaps(std::move(warehouses)));
    std::vector<json> products{{{"id", 7}, {"name", "Rice"}, {"sku", "R"}}, {{"id", 9}, {"name", "Rice 500 g"}, {"sku", "R5"}}};
    loop.await(local().area<LocalCatalogue>().insertProductModels(std::move(products)));
    loop.await(stock().upsertStockItemMap({{"id", 70}, {"warehouse", 1}, {"product", 7}, {"quantity_on_hand", 12}}));
  }
  double onHand(std::int64_t warehouse, std::int64_t product) {
    double total = 0;
    for (const auto& line : loop.await(stock().getStockItemMaps(warehouse, product))) total += line["quantity_on_hand"].get<double>();
    return total;
  }
  // The form's body and offline run of 20 packs of 500 g from Main into the shop.
  struct Save {
    json body;
    PackagingRun run;
  };
  static Save save(const std::string& key, double packs = 20, std::int64_t target = 2) {
    json body{{"source_product_id", 7}, {"source_warehouse_id", 1}, {"target_warehouse_id", target},
              {"source_used", packs * 0.5}, {"notes", ""}, {"client_key", key},
              {"lines", json::array({{{"product_id", 9}, {"quantity", packs}, {"content", 0.5}}})}};
    PackagingRun run{.id = -1000, .runNumber = "OFFLINE-" + key, .sourceWarehouse = 1, .sourceWarehouseName = "Main",
                     .targetWarehouse = target, .targetWarehouseName = "Shop", .sourceProduct = 7,
                     .sourceProductName = "Rice", .sourceUsed = packs * 0.5, .packedQuantity = packs * 0.5,
                     .createdAt = currentTimestamp(),
                     .lines = {{.product = 9, .productName = "Rice 500 g", .quantity = packs, .contentPerUnit = 0.5}},
                     .pendingSync = true};
    return {std::move(body), std::move(run)};
  }
  PackagingRun create(const Save& s) { return loop.await(repository.createPackagingRun(s.body, s.run)); }
  json stored(const char* name) {
    const std::string key = loop.await(OfflineStoreService::instance().cacheKey(name));
    const auto entry = loop.await(OfflineStoreService::instance().getCache(key));
    return entry ? entry->data : json();
  }
  // The waiting runs as stored, newest first: the row's key and the run number its JSON carries.
  std::vector<std::string> pendingNumbers() {
    std::vector<std::string> numbers;
    for (const auto& row : loop.await(local().database().customSelect("SELECT id, run_json FROM pending_packaging_runs "
                                                                      "ORDER BY rowid DESC"))) {
      const std::string id = row.values()[0].asText();
      EXPECT_EQ(json::parse(row.values()[1].asText())["run_number"], id);
      numbers.push_back(id);
    }
    return numbers;
  }

  WarehouseRepository repository;
  std::mutex ledgerMutex;
  std::vector<std::string> keys;      // the idempotency key of every POST, in order
  std::map<std::string, int> runs;    // key → the run the server made
  std::vector<std::string> queries;   // the page of every GET
  std::vector<std::string> pageSizes;
  Answer listAnswer{200, {{"results", json::array()}}};
};

TEST_F(PackagingRunsTest, OnlineTheServersRunIsMirroredAndNothingQueued) {
  const Save s = save("111-1");
  const PackagingRun run = create(s);
  EXPECT_FALSE(run.pendingSync);
  EXPECT_EQ(run.id, 300);
  EXPECT_EQ(keys, (std::vector<std::string>{"packaging_111-1"}));
  EXPECT_DOUBLE_EQ(onHand(1, 7), 2);
  EXPECT_DOUBLE_EQ(onHand(2, 9), 20);
  for (const auto& movement : loop.await(stock().getStockMovementModels())) {
    EXPECT_EQ(movement["reference_type"], "packaging");
    EXPECT_EQ(LocalDbService::textForm(movement["reference_id"]), "300");
  }
  EXPECT_TRUE(queued().empty());
  EXPECT_TRUE(pendingNumbers().empty());
}

// Offline, or after a time-out once the server committed: recorded on the device, replayed under the same
// key, the server holding one run, the stock moved once, and the run leaving the waiting list.
TEST_F(PackagingRunsTest, ARecordedRunReplaysUnderItsKeyAndLeavesTheWaitingList) {
  for (const bool timedOut : {false, true}) {
    SCOPED_TRACE(timedOut ? "time-out after the server committed" : "offline");
    seed();
    keys.clear();
    runs.clear();
    if (timedOut) transport->losesNext = 1;
    else goOffline();
    const PackagingRun run = create(save("222-2"));
    EXPECT_TRUE(run.pendingSync);
    EXPECT_EQ(run.runNumber, "OFFLINE-222-2");
    EXPECT_DOUBLE_EQ(onHand(1, 7), 2);
    EXPECT_DOUBLE_EQ(onHand(2, 9), 20);
    const auto rows = queued();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["id"], "packaging_222-2");
    EXPECT_EQ(rows[0]["entity_type"], "packaging_run");
    EXPECT_EQ(LocalDbService::textForm(rows[0]["entity_id"]), "222-2");
    EXPECT_EQ(rows[0]["path"], "/api/warehouse/packaging-runs/");
    EXPECT_EQ(pendingNumbers(), (std::vector<std::string>{"OFFLINE-222-2"}));

    goOnline();
    push();
    EXPECT_TRUE(queued().empty());
    EXPECT_TRUE(pendingNumbers().empty());
    EXPECT_EQ(runs.size(), 1u);
    for (const auto& key : keys) EXPECT_EQ(key, "packaging_222-2");
    EXPECT_DOUBLE_EQ(onHand(1, 7), 2);
    EXPECT_DOUBLE_EQ(onHand(2, 9), 20);
  }
}

// A run packing into a product made on this device: while the product's create waits, the run is not sent
// but waits on the device with the device's id of it; once the sync has learnt the product's server id, a
// run goes online with that id.
TEST_F(PackagingRunsTest, ARunOfAProductMadeOnThisDeviceGoesWithTheServersIdOfIt) {
  constexpr std::int64_t made = -100000000042;
  Save waiting = save("333-3");
  waiting.body["lines"][0]["product_id"] = made;
  const PackagingRun kept = create(waiting);
  EXPECT_TRUE(kept.pendingSync);
  EXPECT_TRUE(keys.empty()) << "the run went before its product";
  const auto rows = queued();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["data"]["lines"][0]["product_id"], made);

  loop.await(OfflineIds::remember(made, 9));
  Save learnt = save("444-4");
  learnt.body["lines"][0]["product_id"] = made;
  const PackagingRun sent = create(learnt);
  EXPECT_FALSE(sent.pendingSync);
  ASSERT_EQ(keys, (std::vector<std::string>{"packaging_444-4"}));
  ASSERT_EQ(sent.lines.size(), 1u);
  EXPECT_EQ(sent.lines[0].product, 9) << "the run went with the device's id of its product";
}

TEST_F(PackagingRunsTest, TwoOfflineRunsWaitNewestFirst) {
  goOffline();
  const Save first = save("1-1", 4);
  create(first);
  create(save("2-2", 4, 1));  // packed into the warehouse it came from
  EXPECT_EQ(pendingNumbers(), (std::vector<std::string>{"OFFLINE-2-2", "OFFLINE-1-1"}));
  EXPECT_DOUBLE_EQ(onHand(1, 7), 8);
  EXPECT_DOUBLE_EQ(onHand(1, 9), 4);
  EXPECT_DOUBLE_EQ(onHand(2, 9), 4);
  const auto listed = loop.await(repository.getCachedPackagingRuns());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1], first.run);  // read back as stored, its time to the microsecond
}

// A step the local store refuses undoes the steps before it: no stock change, no row, no waiting entry.
TEST_F(PackagingRunsTest, ARefusedStepLeavesNothingBehind) {
  goOffline();
  Save s = save("3-3");
  s.run.lines.insert(s.run.lines.begin(), {.product = 9, .productName = "Rice 500 g", .quantity = -5});  // a stock-in that takes out
  EXPECT_FALSE(failureOf(repository.createPackagingRun(s.body, s.run)).empty());
  Save tooMuch = save("4-4", 30);  // 15 kg of 12
  EXPECT_FALSE(failureOf(repository.createPackagingRun(tooMuch.body, tooMuch.run)).empty());
  EXPECT_DOUBLE_EQ(onHand(1, 7), 12);
  EXPECT_DOUBLE_EQ(onHand(2, 9), 0);
  EXPECT_TRUE(loop.await(stock().getStockMovementModels()).empty());
  EXPECT_TRUE(queued().empty());
  EXPECT_TRUE(pendingNumbers().empty());
}

TEST_F(PackagingRunsTest, AServerRefusalRecordsNothing) {
  script([](const httplib::Request& request) -> std::optional<Answer> {
    if (request.method != "POST") return std::nullopt;
    return Answer{400, {{"detail", "Not enough stock on the server."}}};
  });
  EXPECT_EQ(failureOf(repository.createPackagingRun(save("5-5").body, save("5-5").run)), "Not enough stock on the server.");
  EXPECT_DOUBLE_EQ(onHand(1, 7), 12);
  EXPECT_TRUE(queued().empty());
  EXPECT_TRUE(pendingNumbers().empty());
}

TEST_F(PackagingRunsTest, AGivenUpRunIsTakenBack) {
  goOffline();
  create(save("6-6"));
  create(save("7-7", 2));
  const auto handler = SyncRegistry::instance().discardHandler("packaging_run");
  ASSERT_TRUE(handler);
  loop.await((*handler)(DiscardedWrite{.entityType = "packaging_run", .entityId = "6-6", .data = nullptr, .rowId = "packaging_6-6", .path = "/api/warehouse/packaging-runs/"}));
  EXPECT_EQ(pendingNumbers(), (std::vector<std::string>{"OFFLINE-7-7"}));
  EXPECT_DOUBLE_EQ(onHand(1, 7), 11);
  EXPECT_DOUBLE_EQ(onHand(2, 9), 2);
}

// A waiting run the server already holds is listed once, and leaves the waiting list; an object answer
// without results replaces the saved list with an empty one.
TEST_F(PackagingRunsTest, TheHistoryListsADeliveredRunOnce) {
  goOffline();
  create(save("8-8"));
  create(save("9-9", 2));
  goOnline();
  listAnswer = Answer{200, {{"next", "http://x/?page=2"},
                            {"results", json::array({{{"id", 301}, {"run_number", "PK-301"}, {"client_key", "8-8"}}, 5})}}};
  const PackagingRunList first = loop.await(repository.getPackagingRuns());
  ASSERT_EQ(first.runs.size(), 2u);
  EXPECT_EQ(first.runs[0].runNumber, "OFFLINE-9-9");
  EXPECT_EQ(first.runs[1].runNumber, "PK-301");
  EXPECT_TRUE(first.hasMore);
  EXPECT_EQ(pendingNumbers(), (std::vector<std::string>{"OFFLINE-9-9"}));
  EXPECT_EQ(stored("warehouse.packaging_runs").size(), 1u);

  listAnswer = Answer{200, {{"results", json::array({{{"id", 200}, {"run_number", "PK-200"}}})}}};
  const PackagingRunList second = loop.await(repository.getPackagingRuns(2));
  ASSERT_EQ(second.runs.size(), 1u);
  EXPECT_FALSE(second.hasMore);
  EXPECT_EQ(stored("warehouse.packaging_runs").size(), 1u);  // only the first page is saved

  // A page without a list could not be read, and leaves the saved page as it was.
  listAnswer = Answer{200, {{"count", 0}}};
  EXPECT_EQ(failureOf(repository.getPackagingRuns()), "The server returned an invalid response. Please try again.");
  EXPECT_EQ(stored("warehouse.packaging_runs").size(), 1u);
  listAnswer = Answer{200, {{"count", 0}, {"results", json::array()}}};
  EXPECT_EQ(loop.await(repository.getPackagingRuns()).runs.size(), 1u);
  EXPECT_EQ(stored("warehouse.packaging_runs"), json::array());
  EXPECT_EQ(queries, (std::vector<std::string>{"1", "2", "1", "1"}));
  EXPECT_EQ(pageSizes, (std::vector<std::string>{"100", "100", "100", "100"}));

  listAnswer = Answer{503, {{"detail", "Down"}}};
  EXPECT_FALSE(failureOf(repository.getPackagingRuns()).empty());
  EXPECT_EQ(loop.await(repository.getCachedPackagingRuns()).size(), 1u);
}

// An earlier version kept the waiting runs as one list in the offline cache, newest first: they are taken
// into the local store in their order (an entry that is not an object left out) the first time the runs
// are read or changed, the list is removed, and they go on being listed, saved after and taken back.
TEST_F(PackagingRunsTest, WaitingRunsOfTheEarlierListAreTakenOver) {
  goOffline();
  const Save older = save("10-10", 2);
  const Save newer = save("11-11", 4);
  json list = json::array({json(newer.run.toJson()), "not a run", json(older.run.toJson())});
  auto& offline = OfflineStoreService::instance();
  const std::string key = loop.await(offline.cacheKey("warehouse.packaging_runs.pending"));
  loop.await(offline.putCache(key, std::move(list)));

  for (const bool readFirst : {true, false}) {
    SCOPED_TRACE(readFirst ? "read before the next save" : "taken over by the next save");
    seed();
    if (!readFirst) loop.await(offline.putCache(key, json::array({json(newer.run.toJson()), json(older.run.toJson())})));
    if (readFirst) {
      const auto listed = loop.await(repository.getCachedPackagingRuns());
      ASSERT_EQ(listed.size(), 2u);
      EXPECT_EQ(listed[0], newer.run);
      EXPECT_EQ(listed[1], older.run);
    }
    create(save("12-12", 2));
    EXPECT_FALSE(loop.await(offline.getCache(key)).has_value());
    EXPECT_EQ(pendingNumbers(), (std::vector<std::string>{"OFFLINE-12-12", "OFFLINE-11-11", "OFFLINE-10-10"}));
  }

  // A run of the earlier list is taken back like any other: its packs out, its bulk back in.
  const auto handler = SyncRegistry::instance().discardHandler("packaging_run");
  ASSERT_TRUE(handler);
  loop.await((*handler)(DiscardedWrite{.entityType = "packaging_run", .entityId = "10-10", .data = nullptr,
                                       .rowId = "packaging_10-10", .path = "/api/warehouse/packaging-runs/"}));
  EXPECT_EQ(pendingNumbers(), (std::vector<std::string>{"OFFLINE-12-12", "OFFLINE-11-11"}));
  EXPECT_DOUBLE_EQ(onHand(2, 9), 0);
  EXPECT_DOUBLE_EQ(onHand(1, 7), 12);
}

}  // namespace
