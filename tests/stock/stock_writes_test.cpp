// Stock adjustments, adjustment reasons and transfers written online or queued, against the loopback
// server and a real local database file: one key per write from the first attempt to the last replay, the
// local stock moved once, a refused line leaving nothing behind, and the steps a transfer allows.

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/models/warehouse/packaging_run.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/sync_service.hpp"
#include "services/sync_teardown.hpp"
#include "stock/stock_queue_fixture.hpp"

namespace {

using json = nlohmann::json;
using contract::Answer;

class StockWritesTest : public StockQueueTest {
 protected:
  StockWritesTest() {
    // The server's record of the stock writes: one record per idempotency key.
    script([this](const httplib::Request& request) -> std::optional<Answer> {
      const bool adjustment = request.path == "/api/warehouse/adjustments/";
      const bool step = request.path.find("/api/warehouse/transfers/10/") == 0;
      if (request.method != "POST" || (!adjustment && !step)) return std::nullopt;
      std::lock_guard lock(ledgerMutex);
      if (refusals > 0) {
        --refusals;
        return Answer{500, {{"detail", "Busy"}}};
      }
      const std::string key = request.get_header_value("X-Idempotency-Key");
      keys[request.path].insert(key);
      const auto [record, fresh] = records.emplace(request.path + " " + key, 500 + static_cast<int>(records.size()));
      if (!adjustment) return Answer{200, {{"status", request.path.ends_with("dispatch/") ? "in_transit" : "received"}}};
      const json sent = json::parse(request.body, nullptr, false);
      return Answer{201, {{"id", record->second}, {"warehouse", 1}, {"reason", sent.value("reason_id", json(3))},
                          {"status", adjustmentStatus}, {"items", sent["items"]}}};
    });
  }

  // Two warehouses that refuse negative stock, product 7 with 10 in the first, 0 of product 8, and the
  // reasons 3 (applied at once) and 4 (waits for approval).
  void seed() {
    loop.await(local().clearAllData());
    std::vector<json> warehouses{{{"id", 1}, {"name", "Main"}, {"code", "M"}, {"allows_negative_stock", false}},
                                 {{"id", 2}, {"name", "Annex"}, {"code", "A"}, {"allows_negative_stock", false}}};
    loop.await(stock().insertWarehouseMaps(std::move(warehouses)));
    std::vector<json> products{{{"id", 7}, {"name", "Tea"}, {"sku", "T"}}, {{"id", 8}, {"name", "Salt"}, {"sku", "S"}}};
    loop.await(local().area<LocalCatalogue>().insertProductModels(std::move(products)));
    loop.await(stock().upsertStockItemMap({{"id", 70}, {"warehouse", 1}, {"product", 7}, {"quantity_on_hand", 10}}));
    std::vector<json> reasons{{{"id", 3}, {"name", "Damaged"}, {"requires_approval", false}},
                              {{"id", 4}, {"name", "Count"}, {"requires_approval", true}}};
    loop.await(stock().insertAdjustmentReasons(std::move(reasons)));
    std::lock_guard lock(ledgerMutex);
    adjustmentStatus = "approved";
    keys.clear();
    records.clear();
    refusals = 0;
  }
  void cacheTransfer(std::string status, json items) {
    std::vector<json> transfers{{{"id", 10}, {"transfer_number", "TR-10"}, {"source_warehouse", 1}, {"source_warehouse_name", "Main"},
                                 {"destination_warehouse", 2}, {"destination_warehouse_name", "Annex"},
                                 {"status", std::move(status)}, {"items", std::move(items)}}};
    loop.await(stock().insertStockTransferModels(std::move(transfers)));
  }
  static json transferLine(std::int64_t id, std::int64_t product, double requested, json extra = json::object()) {
    json line{{"id", id}, {"transfer", 10}, {"product", product}, {"quantity_requested", requested}};
    line.update(extra);
    return line;
  }
  double onHand(std::int64_t warehouse, std::int64_t product) {
    double total = 0;
    for (const auto& line : loop.await(stock().getStockItemMaps(warehouse, product))) total += line["quantity_on_hand"].get<double>();
    return total;
  }
  std::int64_t count(const std::string& statement) {
    return loop.await(local().database().customSelect(statement)).front().values()[0].asInteger();
  }
  WarehouseRepository repository;
  std::mutex ledgerMutex;
  std::map<std::string, std::set<std::string>> keys;  // the keys each path was sent with
  std::map<std::string, int> records;                 // path and key → the record the server made
  int refusals = 0;                                   // the next POSTs the server refuses with 500
  std::string adjustmentStatus = "approved";          // the status of the adjustments the server saves
};

// Each write moves the local stock once, when it is made or queued, and however its replay goes the
// server sees one key and records one adjustment or step.
TEST_F(StockWritesTest, AQueuedWriteMovesStockOnceAndReplaysUnderOneKey) {
  struct Write {
    const char* name;
    const char* path;
    const char* keyPrefix;
    std::function<void()> prepare;
    std::function<async::Task<json>()> run;
    double main, annex;  // the stock of product 7 afterwards
  };
  const std::vector<Write> writes{
      {"adjustment", "/api/warehouse/adjustments/", "create_stock_adjustment_", [] {},
       [this] {
         return repository.createStockAdjustment(
             {{"warehouse_id", 1}, {"reason_id", 3}, {"items", json::array({{{"product_id", 7}, {"quantity_change", -3}}})}});
       },
       7, 0},
      {"dispatch", "/api/warehouse/transfers/10/dispatch/", "decision-", [this] { cacheTransfer("approved", json::array({transferLine(11, 7, 4)})); },
       [this] { return repository.dispatchStockTransfer(10); }, 6, 0},
      {"receipt", "/api/warehouse/transfers/10/receive/", "decision-",
       [this] { cacheTransfer("in_transit", json::array({transferLine(11, 7, 4, {{"quantity_dispatched", 4}})})); },
       [this] { return repository.receiveStockTransfer(10, 5); }, 10, 4},
  };
  struct Fault {
    const char* name;
    bool answerLostOnline;  // online, the server commits and its answer is lost; else made offline
    int refusedReplays;     // replays the server refuses before it takes one
    bool replayAnswerLost;  // a replay is committed and its answer lost
    bool killedMidReplay;   // the file as a replay cut short leaves it: the row still marked as being sent
  };
  const std::vector<Fault> faults{
      {"time-out after the server committed", true, 0, false, false},
      {"refused replay, then a retry", false, 1, false, false},
      {"replay answer lost, then a retry", false, 0, true, false},
      {"killed after sending, before the local commit", false, 0, true, true},
  };
  for (const auto& write : writes) {
    for (const auto& fault : faults) {
      SCOPED_TRACE(std::string(write.name) + ": " + fault.name);
      seed();
      write.prepare();
      goOnline();
      if (fault.answerLostOnline) transport->losesNext = 1;
      else goOffline();
      const json result = loop.await(write.run());
      EXPECT_TRUE(result.value("pending_sync", false) || result.value("status", "") == "pending") << result.dump();
      ASSERT_EQ(queued().size(), 1u);
      EXPECT_DOUBLE_EQ(onHand(1, 7), write.main);
      EXPECT_DOUBLE_EQ(onHand(2, 7), write.annex);

      goOnline();
      refusals = fault.refusedReplays;
      if (fault.refusedReplays > 0) {
        push();
        ASSERT_EQ(queued().size(), 1u);
      }
      if (fault.replayAnswerLost) {
        transport->losesNext = 1;
        push();
        ASSERT_EQ(queued().size(), 1u);
        if (fault.killedMidReplay) {
          loop.await(local().database().customStatement("UPDATE sync_queue SET status = 'processing', retry_count = 0"));
        }
      }
      push();
      EXPECT_TRUE(queued().empty());
      EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), 0);
      std::lock_guard lock(ledgerMutex);
      ASSERT_EQ(keys[write.path].size(), 1u);
      EXPECT_EQ(keys[write.path].begin()->rfind(write.keyPrefix, 0), 0u) << *keys[write.path].begin();
      EXPECT_EQ(records.size(), 1u);
      EXPECT_DOUBLE_EQ(onHand(1, 7), write.main);
      EXPECT_DOUBLE_EQ(onHand(2, 7), write.annex);
      EXPECT_EQ(loop.await(stock().getStockMovementModels()).size(), 1u);
      EXPECT_EQ(count("SELECT COUNT(*) FROM stock_adjustments WHERE id < 0"), 0);
    }
  }
}

// A line that cannot be moved fails the whole write: no line moved, no record, nothing queued.
TEST_F(StockWritesTest, ARefusedThirdLineLeavesNothingBehind) {
  seed();
  loop.await(stock().upsertStockItemMap({{"id", 71}, {"warehouse", 1}, {"product", 9}, {"quantity_on_hand", 5}}));
  goOffline();
  const json adjustment{{"warehouse", 1}, {"reason", 3},
                        {"items", json::array({{{"product", 7}, {"quantity_change", -1}},
                                               {{"product", 9}, {"quantity_change", -1}},
                                               {{"product", 8}, {"quantity_change", -2}}})}};
  EXPECT_NE(failureOf(repository.createStockAdjustment(adjustment)).find("negative"), std::string::npos);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_adjustments"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_adjustment_items"), 0);

  cacheTransfer("approved", json::array({transferLine(11, 7, 1), transferLine(12, 9, 1), transferLine(13, 8, 2)}));
  EXPECT_EQ(failureOf(repository.dispatchStockTransfer(10)), "Not enough Salt at Main for this transfer.");
  EXPECT_EQ(loop.await(repository.getCachedStockTransfers()).at(0).status, "approved");

  EXPECT_TRUE(queued().empty());
  EXPECT_DOUBLE_EQ(onHand(1, 7), 10);
  EXPECT_DOUBLE_EQ(onHand(1, 9), 5);
  EXPECT_TRUE(loop.await(stock().getStockMovementModels()).empty());
}

// Queued, a transfer takes only the next step of its cached status.
TEST_F(StockWritesTest, AQueuedTransferStepFollowsTheCachedStatus) {
  const std::vector<std::string> statuses{"draft", "submitted", "approved", "in_transit", "received", "cancelled"};
  const std::map<std::string, std::string> allowed{
      {"draft", "submit"}, {"submitted", "approve"}, {"approved", "dispatch"}, {"in_transit", "receive"}};
  const std::map<std::string, std::string> next{
      {"submit", "submitted"}, {"approve", "approved"}, {"dispatch", "in_transit"}, {"receive", "received"}};
  const std::map<std::string, std::string> refusal{{"submit", "Only a draft transfer can be submitted."},
                                                   {"approve", "Only a submitted transfer can be approved."},
                                                   {"dispatch", "Only an approved transfer can be dispatched."},
                                                   {"receive", "Only a transfer in transit can be received."}};
  seed();
  goOffline();
  for (const auto& status : statuses) {
    for (const auto& [action, after] : next) {
      SCOPED_TRACE(status + " / " + action);
      loop.await(local().clearAllData());
      cacheTransfer(status, json::array());
      async::Task<json> step = action == "submit"    ? repository.submitStockTransfer(10)
                               : action == "approve" ? repository.approveStockTransfer(10, 5)
                               : action == "dispatch" ? repository.dispatchStockTransfer(10)
                                                      : repository.receiveStockTransfer(10, 5);
      const auto found = allowed.find(status);
      if (found != allowed.end() && found->second == action) {
        EXPECT_EQ(loop.await(step), (json{{"status", after}, {"pending_sync", true}}));
        EXPECT_EQ(loop.await(repository.getCachedStockTransfers()).at(0).status, after);
        EXPECT_EQ(queued().size(), 1u);
      } else {
        EXPECT_EQ(failureOf(std::move(step)), refusal.at(action));
        EXPECT_TRUE(queued().empty());
      }
    }
  }

  // A second dispatch is refused and moves nothing more.
  seed();
  cacheTransfer("approved", json::array({transferLine(11, 7, 4)}));
  loop.await(repository.dispatchStockTransfer(10));
  EXPECT_EQ(failureOf(repository.dispatchStockTransfer(10)), "Only an approved transfer can be dispatched.");
  EXPECT_DOUBLE_EQ(onHand(1, 7), 6);
  EXPECT_EQ(queued().size(), 1u);
  // A transfer the device does not hold is refused, nothing queued.
  EXPECT_EQ(failureOf(repository.submitStockTransfer(99)), "This transfer is not on this device yet. Connect to load it.");
  EXPECT_EQ(queued().size(), 1u);
}

// Whether an adjustment changes the local stock: queued, unless its reason is known to wait for approval;
// saved on the server, by the answer's status and then the reason.
TEST_F(StockWritesTest, AnAdjustmentChangesLocalStockOnlyWhenItsReasonAllows) {
  struct Case {
    const char* name;
    bool online;
    std::int64_t reason;
    const char* answerStatus;
    bool applied;
    const char* words = "";  // what the queued adjustment shows the user it does
  };
  const std::vector<Case> cases{
      {"queued, reason applied at once", false, 3, "", true, "Set Tea to 4 \u00b7 Damaged"},
      {"queued, reason waits for approval", false, 4, "", false, "Set Tea to 4 \u00b7 Count"},
      {"queued, reason not on the device", false, 99, "", true, "Set Tea to 4"},
      {"saved pending, reason waits for approval", true, 4, "pending", false},
      {"saved pending, reason applied at once", true, 3, "pending", true},
      {"saved rejected", true, 3, "rejected", false},
      {"saved approved, reason waits for approval", true, 4, "approved", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seed();
    adjustmentStatus = c.answerStatus;
    if (c.online) goOnline();
    else goOffline();
    const json result = loop.await(repository.createStockAdjustment(
        {{"warehouse", 1}, {"reason", c.reason}, {"items", json::array({{{"product", 7}, {"set_to", 4}}})}}));
    EXPECT_DOUBLE_EQ(onHand(1, 7), c.applied ? 4 : 10);
    if (c.online) continue;
    EXPECT_EQ(result["locally_applied"], c.applied);
    EXPECT_EQ(result["status"], "pending");
    EXPECT_EQ(result["adjustment_number"].get<std::string>().rfind("OFFLINE-", 0), 0u);
    EXPECT_LT(result["id"].get<std::int64_t>(), 0);
    // The queued body is the caller's; on the device only, it says what it does and, as a count that sets
    // quantities, what that overwrites.
    const auto rows = queued();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["data"]["_label"], std::string(c.words) +
                                             ". Sets stock to the counted quantities: sales recorded on other devices before it "
                                             "syncs are overwritten");
    EXPECT_EQ(rows[0]["entity_id"], std::to_string(result["id"].get<std::int64_t>()));
  }
  // Changes say what they do in the user's words: the product by the name the device knows it by.
  seed();
  goOffline();
  loop.await(repository.createStockAdjustment(
      {{"warehouse", 1}, {"reason", 3},
       {"items", json::array({{{"product", 7}, {"quantity_change", -3}}, {{"product_id", 8}, {"quantity_change", 2.5}},
                              {{"product", 9}, {"product_name", "Sugar 1kg"}, {"quantity_change", 1}}})}}));
  const auto rows = queued();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["data"]["_label"], "Remove 3 Tea, Add 2.5 Salt, Add 1 Sugar 1kg \u00b7 Damaged");
  // The device-only label never goes to the server.
  goOnline();
  push();
  const auto sent = server.requestsTo("/api/warehouse/adjustments/");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().body.find("_label"), std::string::npos);
  EXPECT_TRUE(queued().empty());
}

// Reasons made, changed and deleted offline; a reason made offline has one queued creation until it is
// sent, and deleting it cancels that creation without a call.
TEST_F(StockWritesTest, ReasonsWorkOfflineWithOneQueuedCreation) {
  const std::vector<std::pair<std::string, std::string>> codes{
      {"  water damage!! ", "WATER_DAMAGE"}, {"!!!", "REASON"}, {"a very long reason name indeed", "A_VERY_LONG_REASON_N"}};
  for (const auto& [text, code] : codes) EXPECT_EQ(WarehouseRepository::reasonCode(text), code) << text;

  seed();
  const std::size_t before = server.requestCount();
  EXPECT_EQ(failureOf(repository.createAdjustmentReason({{"name", " "}}, "reason-1")), "Reason name is required");
  EXPECT_EQ(failureOf(repository.createAdjustmentReason({{"name", "Lost"}, {"direction", "Increase"}}, "reason-1")),
            "Adjustment direction must be increase, decrease, or both");
  EXPECT_EQ(server.requestCount(), before);

  goOffline();
  const json made = loop.await(repository.createAdjustmentReason({{"name", "  water damage!! "}, {"requires_approval", "yes"}}, "reason-2"));
  const std::int64_t id = made["id"].get<std::int64_t>();
  ASSERT_LT(id, 0);
  auto rows = queued();
  ASSERT_EQ(rows.size(), 1u);
  const std::string key = rows[0]["id"];
  EXPECT_EQ(key, "reason-2");  // the form's key, kept for every replay
  EXPECT_EQ(rows[0]["path"], "/api/warehouse/adjustment-reasons/");
  EXPECT_EQ(rows[0]["data"], (json{{"name", "water damage!!"}, {"code", "WATER_DAMAGE"}, {"direction", "both"},
                                   {"requires_approval", true}, {"is_active", true}}));

  // Changed before it was sent: the one creation, under its first key, carries the new values.
  loop.await(repository.updateAdjustmentReason(id, {{"name", "Flood"}, {"direction", "decrease"}}));
  rows = queued();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["id"], key);
  EXPECT_EQ(rows[0]["data"]["name"], "Flood");
  EXPECT_EQ(rows[0]["data"]["code"], "FLOOD");
  EXPECT_EQ(rows[0]["data"]["direction"], "decrease");
  EXPECT_EQ(loop.await(stock().getAdjustmentReasonById(id))->at("name"), "Flood");

  loop.await(repository.deleteAdjustmentReason(id));
  EXPECT_TRUE(queued().empty());
  EXPECT_FALSE(loop.await(stock().getAdjustmentReasonById(id)));

  // A reason the server has: the change and the deletion are queued against its record.
  loop.await(repository.updateAdjustmentReason(3, {{"name", "Broken"}}));
  loop.await(repository.deleteAdjustmentReason(3));
  rows = queued();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["action"], "PATCH");
  EXPECT_EQ(rows[1]["action"], "DELETE");
  for (const auto& row : rows) EXPECT_EQ(row["path"], "/api/warehouse/adjustment-reasons/3/");
  EXPECT_FALSE(loop.await(stock().getAdjustmentReasonById(3)));
  // The cached reasons answer offline.
  const auto reasons = loop.await(repository.getAdjustmentReasons());
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_EQ(reasons[0]["name"], "Count");

  // Online they still answer at once, and are read again behind them; the server's copy does not bring
  // back the reason whose deletion waits to be sent.
  goOnline();
  answer("GET", "/api/warehouse/adjustment-reasons/", 200,
         json::array({{{"id", 3}, {"name", "Broken"}}, {{"id", 4}, {"name", "Recount"}, {"requires_approval", true}}}));
  EXPECT_EQ(loop.await(repository.getAdjustmentReasons()).at(0)["name"], "Count");
  std::string renamed;
  for (int round = 0; round < 200 && renamed != "Recount"; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    loop.runUntilIdle();
    renamed = loop.await(stock().getAdjustmentReasonById(4)).value_or(json::object()).value("name", "");
  }
  EXPECT_EQ(renamed, "Recount");
  EXPECT_FALSE(loop.await(stock().getAdjustmentReasonById(3)));
}

// A successful answer that holds no list of reasons is no list of none: the reasons this device keeps stand
// in for it, and none of them is taken off the device.
TEST_F(StockWritesTest, AReasonsAnswerWithoutAListLeavesTheKeptReasons) {
  const std::vector<std::pair<const char*, json>> answers{
      {"a detail", {{"detail", "x"}}}, {"null results", {{"results", nullptr}}}, {"a text", "text"}, {"a number", 5}};
  for (const auto& [name, body] : answers) {
    SCOPED_TRACE(name);
    seed();
    goOnline();
    answer("GET", "/api/warehouse/adjustment-reasons/", 200, body);
    std::vector<std::string> names;
    for (const auto& reason : loop.await(repository.getAllAdjustmentReasons())) names.push_back(reason["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"Count", "Damaged"}));
    EXPECT_TRUE(loop.await(stock().getAdjustmentReasonById(3)));
    EXPECT_TRUE(loop.await(stock().getAdjustmentReasonById(4)));
  }
}

// A transfer made offline is a local draft with its creation queued as sent; a step on it is queued even
// online, and a receipt sets the destination's counting unit from the line's unit.
// An adjustment under a reason made on this device, and a transfer of a product made on it: while that
// record's create waits, the write is not sent but waits in the queue with the device's id; once the sync
// has learnt the record's server id, the write goes online with that id.
TEST_F(StockWritesTest, AWriteNamingARecordMadeOnThisDeviceWaitsBehindItOrGoesWithItsServerId) {
  answer("POST", "/api/warehouse/transfers/", 201, {{"id", 12}, {"status", "draft"}});
  struct Write {
    const char* name;
    const char* path;
    std::int64_t made;  // the device's id of the record the write names
    json body;
    std::function<async::Task<json>(json)> run;
    json learnt;  // the body as the server gets it once the record's id is learnt
  };
  const std::vector<Write> writes{
      {"adjustment", "/api/warehouse/adjustments/", -100000000042,
       {{"warehouse_id", 1}, {"reason_id", -100000000042}, {"items", json::array({{{"product_id", 7}, {"quantity_change", -3}}})}},
       [this](json body) { return repository.createStockAdjustment(std::move(body)); },
       {{"warehouse_id", 1}, {"reason_id", 3}, {"items", json::array({{{"product_id", 7}, {"quantity_change", -3}}})}}},
      {"transfer", "/api/warehouse/transfers/", -100000000043,
       {{"source_warehouse_id", 1}, {"destination_warehouse_id", 2}, {"items", json::array({{{"product_id", -100000000043}, {"quantity_requested", 2}}})}},
       [this](json body) { return repository.createStockTransfer(std::move(body)); },
       {{"source_warehouse_id", 1}, {"destination_warehouse_id", 2}, {"items", json::array({{{"product_id", 3}, {"quantity_requested", 2}}})}}},
  };
  for (const auto& write : writes) {
    SCOPED_TRACE(write.name);
    seed();
    goOnline();
    const json waiting = loop.await(write.run(write.body));
    EXPECT_TRUE(waiting.value("pending_sync", false) || waiting.value("status", "") == "pending") << waiting.dump();
    EXPECT_TRUE(server.requestsTo(write.path).empty()) << "the write went before the record it names";
    auto rows = queued();
    ASSERT_EQ(rows.size(), 1u);
    json queuedBody = rows[0]["data"];
    queuedBody.erase("_label");
    EXPECT_EQ(queuedBody, write.body);

    loop.await(OfflineIds::remember(write.made, 3));
    loop.await(write.run(write.body));
    const auto sent = server.requestsTo(write.path);
    ASSERT_EQ(sent.size(), 1u);
    json sentBody = json::parse(sent[0].body);
    sentBody.erase("_label");
    EXPECT_EQ(sentBody, write.learnt);
    EXPECT_EQ(queued().size(), 1u);
  }
}

TEST_F(StockWritesTest, ATransferMadeOfflineIsALocalDraftAndItsStepsWait) {
  seed();
  std::vector<json> products{{{"id", 7}, {"name", "Tea"}, {"unit_details", {{"id", 1}, {"name", "Piece"}}},
                              {"pack_sizes", json::array({{{"unit_id", 6}, {"unit_name", "Box"}, {"quantity", 12}}})}}};
  loop.await(local().area<LocalCatalogue>().insertProductModels(std::move(products)));
  goOffline();
  const json payload{{"source_warehouse_id", 1}, {"source_warehouse_name", "Main"}, {"destination_warehouse_id", 2},
                     {"destination_warehouse_name", "Annex"},
                     {"items", json::array({{{"product_id", 7}, {"quantity_requested", 24}, {"destination_unit_id", 5},
                                             {"destination_unit_name", "Dozen"}, {"destination_unit_quantity", 2}}})}};
  const json made = loop.await(repository.createStockTransfer(payload));
  EXPECT_EQ(made["pending_sync"], true);
  EXPECT_EQ(made["status"], "draft");
  EXPECT_EQ(made["transfer_number"].get<std::string>().rfind("OFFLINE-", 0), 0u);
  EXPECT_DOUBLE_EQ(onHand(1, 7), 10);
  const std::int64_t id = made["id"].get<std::int64_t>();
  ASSERT_LT(id, 0);
  auto rows = queued();
  ASSERT_EQ(rows.size(), 1u);
  json body = rows[0]["data"];
  body.erase("_label");
  EXPECT_EQ(body, payload);
  EXPECT_EQ(rows[0]["entity_type"], "stock_transfer");

  // Online, its steps are still queued: the server does not know it yet.
  goOnline();
  const std::size_t before = server.requestCount();
  for (const auto& step : {"submit", "approve", "dispatch"}) {
    SCOPED_TRACE(step);
    const std::string name = step;
    if (name == "submit") loop.await(repository.submitStockTransfer(id));
    if (name == "approve") loop.await(repository.approveStockTransfer(id, 5));
    if (name == "dispatch") {
      // 24 requested, 10 on hand: the dispatch is refused, nothing moves.
      EXPECT_EQ(failureOf(repository.dispatchStockTransfer(id)), "Not enough Tea at Main for this transfer.");
      loop.await(stock().upsertStockItemMap({{"id", 70}, {"warehouse", 1}, {"product", 7}, {"quantity_on_hand", 30}}));
      loop.await(repository.dispatchStockTransfer(id));
    }
  }
  EXPECT_EQ(server.requestCount(), before);
  EXPECT_DOUBLE_EQ(onHand(1, 7), 6);
  const json received = loop.await(repository.receiveStockTransfer(id, 5));
  EXPECT_EQ(received, (json{{"status", "received"}, {"pending_sync", true}}));
  EXPECT_DOUBLE_EQ(onHand(2, 7), 24);
  const auto lines = loop.await(stock().getStockItemMaps(2, 7));
  ASSERT_EQ(lines.size(), 1u);
  // The unit is neither the product's base unit nor one of its packs.
  EXPECT_EQ(lines[0]["counting_unit"]["name"], "Dozen");
  EXPECT_EQ(lines[0]["counting_unit"]["category"], "quantity");
  EXPECT_EQ(lines[0]["counting_unit"]["is_pack"], false);
  EXPECT_DOUBLE_EQ(lines[0]["counting_unit"]["factor"].get<double>(), 12);
  rows = queued();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[4]["path"], "/api/warehouse/transfers/" + std::to_string(id) + "/receive/");
  // What is sent; the device-only words stay behind.
  auto sent = [](json data) {
    data.erase("_label");
    return data;
  };
  EXPECT_EQ(sent(rows[4]["data"]), (json{{"received_by_id", 5}}));
  EXPECT_EQ(sent(rows[1]["data"]), json::object());
  EXPECT_EQ(loop.await(repository.getCachedStockTransfers()).at(0).items.at(0).quantityReceived, 24);
}

}  // namespace


namespace {

// Each kind of queued stock write shows on the sync issues page what it does, in the user's words: its
// products by the names the device knows them by, its quantities and its places, so two of one kind can be
// told apart before one is discarded. The words never go to the server.
TEST_F(StockWritesTest, EachQueuedStockWriteSaysWhatItDoes) {
  struct Kind {
    const char* name;
    const char* path;
    std::function<void()> write;
    const char* words;
  };
  const json transfer{{"source_warehouse_id", 1}, {"source_warehouse_name", "Main"}, {"destination_warehouse_id", 2},
                      {"destination_warehouse_name", "Annex"},
                      {"items", json::array({{{"product_id", 7}, {"quantity_requested", 4}}, {{"product_id", 8}, {"quantity_requested", 2.5}}})}};
  const json back{{"source_warehouse_id", 2}, {"source_warehouse_name", "Annex"}, {"destination_warehouse_id", 1},
                  {"destination_warehouse_name", "Main"}, {"items", json::array({{{"product_id", 7}, {"quantity_requested", 1}}})}};
  const json packing{{"source_product_id", 7}, {"source_warehouse_id", 1}, {"target_warehouse_id", 2}, {"source_used", 5},
                     {"notes", ""}, {"client_key", "pk-1"},
                     {"lines", json::array({{{"product_id", 8}, {"quantity", 10}, {"content", 0.5}}})}};
  const PackagingRun packed{.id = -1000, .runNumber = "OFFLINE-pk-1", .sourceWarehouse = 1, .sourceWarehouseName = "Main",
                            .targetWarehouse = 2, .targetWarehouseName = "Annex", .sourceProduct = 7, .sourceProductName = "Tea",
                            .sourceUsed = 5, .packedQuantity = 5, .createdAt = currentTimestamp(),
                            .lines = {{.product = 8, .productName = "Tea sachet", .quantity = 10, .contentPerUnit = 0.5}},
                            .pendingSync = true};
  const std::vector<Kind> kinds{
      {"a transfer", "/api/warehouse/transfers/", [&] { loop.await(repository.createStockTransfer(transfer)); },
       "Move 4 Tea, 2.5 Salt from Main to Annex"},
      {"another transfer", "/api/warehouse/transfers/", [&] { loop.await(repository.createStockTransfer(back)); },
       "Move 1 Tea from Annex to Main"},
      {"a dispatch", "/api/warehouse/transfers/10/dispatch/",
       [&] {
         cacheTransfer("approved", json::array({transferLine(11, 7, 4)}));
         loop.await(repository.dispatchStockTransfer(10));
       },
       "Dispatch TR-10: 4 Tea from Main to Annex"},
      {"a receipt", "/api/warehouse/transfers/10/receive/",
       [&] {
         cacheTransfer("in_transit", json::array({transferLine(11, 7, 4, {{"quantity_dispatched", 3}})}));
         loop.await(repository.receiveStockTransfer(10, 5));
       },
       "Receive TR-10: 3 Tea from Main to Annex"},
      {"a count", "/api/warehouse/stock-takes/12/record_count/",
       [&] {
         loop.await(stock().insertStockTakeMap({{"id", 12}, {"warehouse", 1}, {"take_number", "ST-12"}, {"status", "in_progress"},
                                                {"items", json::array({{{"id", 40}, {"product", 7}, {"system_quantity", 10}}})}}));
         loop.await(repository.recordStockTakeCount(7.5, 40, "", 12));
       },
       "Count 7.5 Tea"},
      {"a counting unit", "/api/warehouse/stock-items/counting-unit/",
       [&] {
         const PackUnitOption carton{.unitId = 5, .name = "Carton", .symbol = "ctn", .category = "packaging", .factor = 24, .pack = std::nullopt};
         loop.await(repository.setCountingUnit(carton, 8, 1));
       },
       "Count Salt in Carton"},
      {"a counting unit back to the base unit", "/api/warehouse/stock-items/counting-unit/",
       [&] { loop.await(repository.setCountingUnit(PackUnitOption{}, 7, 1)); }, "Count Tea in its base unit"},
      {"a packaging run", "/api/warehouse/packaging-runs/", [&] { loop.await(repository.createPackagingRun(packing, packed)); },
       "Pack 10 Tea sachet from Tea"},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    seed();
    goOffline();
    kind.write();
    const std::vector<SyncIssue> issues = loop.await(SyncService::instance().listSyncIssues());
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].path, kind.path);
    EXPECT_EQ(issues[0].summary(), kind.words);
  }
}

}  // namespace
