// Goods receipts against the loopback server and a real database file: a receipt the server recorded is
// counted once on the device whatever part of the re-read fails, and its save ends before that re-read
// does; a late answer, a repeat of the save and the replay count it once by its key; a re-read that fails
// twice marks the figures as waiting until a retry lands; a receipt kept offline raises the stock
// by its packs once and replays once; an offline receipt whose queue row cannot be written leaves nothing
// behind; the receipt form's price update reaches the product; the form's bodies kept offline move stock
// and order by their units; reversals and corrections need the server.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/stock/local_stock.hpp"
#include "purchases/purchases_server_fixture.hpp"
#include "screens/purchases/goods_receipt_lines.hpp"

namespace {

using json = nlohmann::json;
using contract::Answer;

class GoodsReceiptsTest : public PurchasesServerTest {
 protected:
  GoodsReceiptsTest() {
    // The server: one receipt per idempotency key, each raising the product's stock by its packs.
    script([this](const httplib::Request& request) -> std::optional<Answer> {
      if (request.path == "/api/products/12/") waitAtProductGate();
      std::lock_guard lock(ledgerMutex);
      if (request.path == "/api/purchases/goods-receipts/" && request.method == "POST") {
        const json body = json::parse(request.body, nullptr, false);
        const std::string key = request.get_header_value("X-Idempotency-Key");
        if (!receiptOfKey.contains(key)) {
          const int id = 701 + static_cast<int>(receiptOfKey.size());
          receiptOfKey[key] = id;
          serverStock += 24;
          orderReceived += 2;
          receipts[id] = json{{"id", id},
                              {"receipt_number", "GRN-" + std::to_string(id)},
                              {"purchase_order", body.value("purchase_order_id", json())},
                              {"warehouse", body.value("warehouse_id", json())},
                              {"status", "completed"},
                              {"items", {{{"id", 1}, {"product", 12}, {"quantity_received", 2}, {"quantity_accepted", 2},
                                          {"units_per_item", 12}, {"received_unit", "Crate"}}}}};
        }
        // The answer wraps the receipt, as some servers do.
        return Answer{201, {{"receipt", receipts[receiptOfKey[key]]}}};
      }
      if (request.path == "/api/products/12/") {
        if (failing == "product") return Answer{500, {{"detail", "Busy"}}};
        return Answer{200, {{"id", 12}, {"name", "Soda"}, {"selling_price", "10.00"}, {"stock_quantity", serverStock}}};
      }
      if (request.path == "/api/warehouse/stock-items/") {
        if (failing == "stock") return Answer{503, {{"detail", "Busy"}}};
        json line{{"id", 55}, {"warehouse", 2}, {"product", 12}, {"quantity_on_hand", serverStock},
                  {"quantity_reserved", 0}, {"quantity_available", serverStock}};
        if (serverLineLocation) line["location"] = *serverLineLocation;
        return Answer{200, {{"results", {line}}}};
      }
      if (request.path == "/api/purchases/purchase-orders/9/") {
        if (failing == "order" && orderFailures != 0) {
          --orderFailures;
          return Answer{500, {{"detail", "Busy"}}};
        }
        return Answer{200, orderWith(orderReceived, orderReceived > 0 ? "partial" : "ordered")};
      }
      if (request.path == "/api/purchases/goods-receipts/701/reverse/") {
        return Answer{200, {{"id", 701}, {"receipt_number", "GRN-701"}, {"status", "reversed"}, {"warehouse", 2},
                                  {"items", {{{"product", 12}, {"quantity_received", 2}}}}}};
      }
      return std::nullopt;
    });
    loop.await(local().area<LocalCatalogue>().insertProductModels(
        {json{{"id", 12}, {"name", "Soda"}, {"selling_price", 10.0}, {"cost_price", 6.0}, {"stock_quantity", 0}}}));
    loop.await(cache().upsertPurchaseCacheRecord("purchase_order", orderWith(0, "ordered")));
  }

  // A read still held when a test fails is let go before the gate's members go.
  ~GoodsReceiptsTest() override {
    openProductGate();
    std::unique_lock lock(gateMutex);
    gateChanged.wait(lock, [this] { return productReadsWaiting == 0; });
  }

  // While the gate is closed, the server holds every product read it gets (on its own threads).
  void closeProductGate() {
    std::lock_guard lock(gateMutex);
    gateClosed = true;
  }
  void openProductGate() {
    {
      std::lock_guard lock(gateMutex);
      gateClosed = false;
    }
    gateChanged.notify_all();
  }
  int productReadsHeld() {
    std::lock_guard lock(gateMutex);
    return productReadsWaiting;
  }
  void waitAtProductGate() {
    std::unique_lock lock(gateMutex);
    ++productReadsWaiting;
    gateChanged.wait(lock, [this] { return !gateClosed; });
    --productReadsWaiting;
    gateChanged.notify_all();
  }

  // Runs the loop until `landed` holds (the re-read after a save runs on its own); false after 10 s.
  bool untilLanded(const std::function<bool()>& landed) { return loop.runUntil(landed, std::chrono::seconds(10)); }
  std::size_t readsOf(const std::string& path) { return server.requestsTo(path).size(); }

  static json orderWith(double received, const char* status) {
    return {{"id", 9}, {"po_number", "PO-9"}, {"status", status}, {"warehouse", 2},
            {"items", {{{"id", 91}, {"product", 12}, {"quantity", 5}, {"quantity_received", received},
                        {"unit_label", "Crate"}, {"units_per_item", 12}, {"unit_cost", 60}}}}};
  }

  // An empty server and a device holding the product at 0 and the order with nothing received.
  void startAfresh(std::string failingRead = "", int orderReadFailures = -1) {
    {
      std::lock_guard lock(ledgerMutex);
      receiptOfKey.clear();
      serverStock = 0;
      orderReceived = 0;
      failing = std::move(failingRead);
      orderFailures = orderReadFailures;
      serverLineLocation.reset();
    }
    loop.await(local().clearAllData());
    loop.await(local().area<LocalCatalogue>().insertProductModels({json{{"id", 12}, {"name", "Soda"}, {"stock_quantity", 0}}}));
    loop.await(cache().upsertPurchaseCacheRecord("purchase_order", orderWith(0, "ordered")));
  }
  double number(const std::string& statement) {
    const auto rows = loop.await(local().database().customSelect(statement));
    return rows.empty() || rows.front().values()[0].isNull() ? 0.0 : rows.front().values()[0].asReal();
  }
  double productStock() { return number("SELECT stock_quantity FROM products WHERE id = 12"); }
  double linesStock() { return number("SELECT TOTAL(quantity_on_hand) FROM stock_items WHERE product_id = 12"); }
  double productPrice() { return number("SELECT selling_price FROM products WHERE id = 12"); }
  double linesOfProduct() { return number("SELECT COUNT(*) FROM stock_items WHERE product_id = 12"); }
  // Stored copies of the product and its stock lines marked as waiting for the server's figures.
  double waitingMarks() {
    return number("SELECT (SELECT COUNT(*) FROM products WHERE id = 12 AND json_extract(data_json, '$.stock_waiting') = 1) + "
                  "(SELECT COUNT(*) FROM stock_items WHERE product_id = 12 AND json_extract(data_json, '$.stock_waiting') = 1)");
  }
  std::string effectState(const std::string& key) {
    const auto effect = loop.await(cache().goodsReceiptEffect(key));
    return effect ? effect->state : "(none)";
  }
  std::size_t serverReceipts() {
    std::lock_guard lock(ledgerMutex);
    return receiptOfKey.size();
  }

  std::mutex ledgerMutex;
  std::map<std::string, int> receiptOfKey;
  std::map<int, json> receipts;
  double serverStock = 0;
  double orderReceived = 0;
  std::string failing;
  int orderFailures = -1;  // below 0: every time
  std::optional<int> serverLineLocation;  // the shelf the server keeps the product's stock line on
  std::mutex gateMutex;
  std::condition_variable gateChanged;
  bool gateClosed = false;
  int productReadsWaiting = 0;

  // Two crates of twelve against the order's line, as the receipt form sends them.
  const json payload{{"purchase_order_id", 9}, {"warehouse_id", 2}, {"delivery_note_number", ""},
                     {"items", {{{"quantity_received", 2}, {"quantity_damaged", 0}, {"quantity_rejected", 0}, {"po_item_id", 91}}}}};
};

TEST_F(GoodsReceiptsTest, AReceiptTheServerRecordedCountsOnceWhateverTheReReadMeets) {
  struct Case {
    const char* name;
    std::string failing;
    int orderFailures;
    double stockShown;  // the server's copy when it could be read, else the device's old one
    const char* orderStatus;
    const char* lastRead;  // the re-read has ended once this path was read `lastReads` times
    std::size_t lastReads;
  };
  const std::string order = "/api/purchases/purchase-orders/9/";
  const std::vector<Case> cases{
      {"everything read again", "", 0, 24, "partial", order.c_str(), 1},
      {"the order cannot be read after products and stock were stored", "order", -1, 24, "ordered", order.c_str(), 2},
      {"the order read fails once, then succeeds", "order", 1, 24, "partial", order.c_str(), 2},
      {"a stock-line answer outside 200-299", "stock", 0, 0, "ordered", "/api/warehouse/stock-items/", 2},
      {"a product no longer readable", "product", 0, 0, "ordered", "/api/products/12/", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startAfresh(c.failing, c.orderFailures);
    const std::size_t before = readsOf(c.lastRead);

    const GoodsReceipt receipt = loop.await(repository.createGoodsReceipt(payload, "purchase_goods_receipt_" + std::to_string(&c - cases.data() + 1)));
    EXPECT_EQ(receipt.id, 701);
    EXPECT_EQ(receipt.receiptNumber, "GRN-701");
    EXPECT_EQ(cached("goods_receipt", 701)["receipt_number"], "GRN-701");
    EXPECT_EQ(serverReceipts(), 1u);
    EXPECT_TRUE(queued().empty());
    // Never 48: the device does not add what the server already counted.
    EXPECT_TRUE(untilLanded([&] {
      return readsOf(c.lastRead) - before >= c.lastReads && productStock() == c.stockShown && linesStock() == c.stockShown &&
             cached("purchase_order", 9)["status"] == c.orderStatus;
    }));
    EXPECT_DOUBLE_EQ(productStock(), c.stockShown);
    EXPECT_DOUBLE_EQ(linesStock(), c.stockShown);
    EXPECT_EQ(cached("purchase_order", 9)["status"], c.orderStatus);
    EXPECT_EQ(readsOf(c.lastRead) - before, c.lastReads);
  }
  // The product and its stock lines were asked for once per attempt, with the receipt's warehouse.
  const auto stockReads = server.requestsTo("/api/warehouse/stock-items/");
  ASSERT_FALSE(stockReads.empty());
  const httplib::Params expected{{"page_size", "100"}, {"product", "12"}, {"warehouse", "2"}};
  EXPECT_EQ(stockReads.front().params, expected);
}

// The save ends with the server's answer: the receipt can be shown while the server still holds the
// product read, and the server's copies land once it answers. A repository that goes meanwhile ends its
// re-read without storing anything.
TEST_F(GoodsReceiptsTest, TheSaveEndsBeforeItsReReadWhichLandsAfterwards) {
  std::vector<std::string> notices;
  const auto listening = SyncService::instance().changesFor("stock purchase_order").listen([&notices](const RealtimeEvent& event) {
    notices.push_back(event.type);
  });
  closeProductGate();
  auto save = repository.createGoodsReceipt(payload, "purchase_goods_receipt_1");
  ASSERT_TRUE(untilLanded([&] { return save.ready() && productReadsHeld() == 1; }));
  const GoodsReceipt receipt = loop.await(save);
  EXPECT_EQ(receipt.id, 701);
  EXPECT_EQ(cached("goods_receipt", 701)["receipt_number"], "GRN-701");
  EXPECT_DOUBLE_EQ(productStock(), 0);
  EXPECT_EQ(cached("purchase_order", 9)["status"], "ordered");
  EXPECT_TRUE(server.requestsTo("/api/warehouse/stock-items/").empty());
  EXPECT_TRUE(notices.empty());

  // The lists the save reloaded are told once the server's copies are stored.
  openProductGate();
  EXPECT_TRUE(untilLanded([&] {
    return notices.size() == 2 && productStock() == 24 && linesStock() == 24 && cached("purchase_order", 9)["status"] == "partial";
  }));
  EXPECT_EQ(notices, (std::vector<std::string>{"stock", "purchase_order"}));
  EXPECT_EQ(server.requestsTo("/api/products/12/").size(), 1u);

  startAfresh();
  const std::size_t productReads = server.requestsTo("/api/products/12/").size();
  closeProductGate();
  auto gone = std::make_unique<PurchasesRepository>();
  auto second = gone->createGoodsReceipt(payload, "purchase_goods_receipt_gone_1");
  ASSERT_TRUE(untilLanded([&] { return second.ready() && productReadsHeld() == 1; }));
  EXPECT_EQ(loop.await(second).id, 701);
  gone.reset();
  openProductGate();
  ASSERT_TRUE(untilLanded([&] { return productReadsHeld() == 0; }));
  // A read sent after the held one was answered comes back after it: the re-read has met its end by then.
  loop.await(ApiService::instance().get("/api/purchases/purchase-orders/9/"));
  loop.runUntilIdle();
  EXPECT_EQ(server.requestsTo("/api/products/12/").size(), productReads + 1);
  EXPECT_EQ(server.requestsTo("/api/warehouse/stock-items/").size(), 1u);
  EXPECT_DOUBLE_EQ(productStock(), 0);
  EXPECT_EQ(notices.size(), 2u);
}

TEST_F(GoodsReceiptsTest, AnOfflineReceiptRaisesTheStockByItsPacksOnceAndReplaysOnce) {
  struct Case {
    const char* name;
    bool offline;
    int lost;  // the answer of a create the server recorded is lost
  };
  const std::vector<Case> cases{{"offline", true, 0}, {"answer lost after the server recorded it", false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startAfresh();
    const std::size_t before = server.requestsTo("/api/purchases/goods-receipts/").size();
    if (c.offline) goOffline();
    transport->losesNext = c.lost;

    const GoodsReceipt kept = loop.await(repository.createGoodsReceipt(payload, "purchase_goods_receipt_" + std::to_string(&c - cases.data() + 1)));
    const std::int64_t id = kept.id.value_or(0);
    ASSERT_LT(id, 0);
    EXPECT_EQ(kept.receiptNumber, "GRN-OFF-" + std::to_string(-id));
    EXPECT_DOUBLE_EQ(productStock(), 24);
    EXPECT_DOUBLE_EQ(linesStock(), 24);
    EXPECT_EQ(cached("purchase_order", 9)["status"], "partial");
    EXPECT_DOUBLE_EQ(cached("purchase_order", 9)["items"][0]["quantity_received"].get<double>(), 2);
    const auto rows = queued();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["path"], "/api/purchases/goods-receipts/");
    EXPECT_EQ(rows[0]["data"], payload);
    EXPECT_EQ(rows[0]["entity_id"], std::to_string(id));

    goOnline();
    push();
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(serverReceipts(), 1u);
    // One key from the first attempt to the replay.
    const auto posts = server.requestsTo("/api/purchases/goods-receipts/");
    std::set<std::string> keys;
    for (std::size_t i = before; i < posts.size(); ++i) keys.insert(posts[i].header("X-Idempotency-Key"));
    EXPECT_EQ(posts.size() - before, c.offline ? 1u : 2u);
    EXPECT_EQ(keys, (std::set<std::string>{rows[0]["id"].get<std::string>()}));
    EXPECT_DOUBLE_EQ(productStock(), 24);
    EXPECT_DOUBLE_EQ(cached("purchase_order", 9)["items"][0]["quantity_received"].get<double>(), 2);
    EXPECT_FALSE(cached("goods_receipt", 701).is_null());
    EXPECT_TRUE(cached("goods_receipt", id).is_null());
  }
}

// A receipt kept offline is what was typed, with what the device knows of its ids: the order's number and
// supplier, the warehouse's name, the line's product, pack and cost from the order line; its page reads it
// from the device only (the server does not know its id), and once the replay has landed the same id reads
// the server's record.
TEST_F(GoodsReceiptsTest, AnOfflineReceiptShowsWhatWasTypedUntilTheServersRecordTakesItsPlace) {
  startAfresh();
  json order = orderWith(0, "ordered");
  order["supplier"] = 4;
  order["supplier_name"] = "Acme Wholesale";
  loop.await(cache().upsertPurchaseCacheRecord("purchase_order", order));
  loop.await(local().area<LocalStock>().insertWarehouseMaps({json{{"id", 2}, {"name", "Central Store"}, {"code", "CS"}}}));
  goOffline();
  const GoodsReceipt kept = loop.await(repository.createGoodsReceipt(payload, "purchase_goods_receipt_1"));
  const std::int64_t id = kept.id.value_or(0);
  ASSERT_LT(id, 0);
  EXPECT_TRUE(kept.waitingToSync());
  EXPECT_EQ(kept.purchaseOrderNumber, "PO-9");
  EXPECT_EQ(kept.supplierName, "Acme Wholesale");
  EXPECT_EQ(kept.warehouseName, "Central Store");
  ASSERT_EQ(kept.items.size(), 1u);
  EXPECT_EQ(kept.items[0].product, 12);
  EXPECT_EQ(kept.items[0].productName, "Soda");
  EXPECT_EQ(kept.items[0].receivedUnit, "Crate");
  EXPECT_DOUBLE_EQ(kept.items[0].unitCost, 60);
  EXPECT_DOUBLE_EQ(kept.acceptedValue(), 120);
  EXPECT_EQ(queued().at(0)["data"], payload) << "the server is sent the form as it was";
  EXPECT_DOUBLE_EQ(productStock(), 24);

  goOnline();
  const GoodsReceipt read = loop.await(repository.getGoodsReceipt(id));
  EXPECT_EQ(read.id, id);
  EXPECT_EQ(read.supplierName, "Acme Wholesale");
  push();
  EXPECT_TRUE(queued().empty());
  goOffline();  // the device's copy answers, with no refresh left running
  const GoodsReceipt swapped = loop.await(repository.getGoodsReceipt(id));
  EXPECT_EQ(swapped.id, 701);
  EXPECT_EQ(swapped.receiptNumber, "GRN-701");
  EXPECT_FALSE(swapped.waitingToSync());
  EXPECT_EQ(readsOf("/api/purchases/goods-receipts/" + std::to_string(id) + "/"), 0u) << "the server was asked for the device's id";
  EXPECT_DOUBLE_EQ(productStock(), 24);
}

// The server records a receipt and answers after the time-out: the device keeps it and queues it under
// the key. The same save again (a second press, or its draft restored), the replay and the server's copies
// of the stock arriving afterwards leave the stock at one receipt, whether or not the device held the
// product's line on the shelf where the server keeps it.
TEST_F(GoodsReceiptsTest, ALateAnswerARepeatAndTheReplayCountTheReceiptOnce) {
  const std::string key = "purchase_goods_receipt_late_1";
  for (const bool deviceHasLine : {true, false}) {
    SCOPED_TRACE(deviceHasLine ? "the device holds the shelf's line" : "the device holds no line yet");
    startAfresh();
    serverLineLocation = 3;
    if (deviceHasLine) {
      loop.await(local().area<LocalStock>().insertStockItemModels(
          {json{{"id", 55}, {"warehouse", 2}, {"product", 12}, {"location", 3}, {"quantity_on_hand", 0}}}));
    }
    const std::size_t postsBefore = server.requestsTo("/api/purchases/goods-receipts/").size();
    transport->losesNext = 1;
    const GoodsReceipt kept = loop.await(repository.createGoodsReceipt(payload, key));
    ASSERT_LT(kept.id.value_or(0), 0);
    EXPECT_DOUBLE_EQ(productStock(), 24);
    EXPECT_DOUBLE_EQ(linesStock(), 24);
    EXPECT_DOUBLE_EQ(linesOfProduct(), 1);

    const GoodsReceipt again = loop.await(repository.createGoodsReceipt(payload, key));
    EXPECT_EQ(again.id, kept.id);
    EXPECT_EQ(queued().size(), 1u);
    EXPECT_DOUBLE_EQ(linesStock(), 24);

    goOnline();
    push();
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(serverReceipts(), 1u);
    EXPECT_DOUBLE_EQ(productStock(), 24);
    EXPECT_DOUBLE_EQ(linesStock(), 24);

    // The server's copies of the product and its line, which count the receipt already.
    loop.await(repository.refreshCacheAfterServerReceipt(cached("goods_receipt", 701)));
    EXPECT_DOUBLE_EQ(productStock(), 24);
    EXPECT_DOUBLE_EQ(linesStock(), 24);
    EXPECT_DOUBLE_EQ(linesOfProduct(), 1);

    // A save under the key now gets the server's receipt, and sends nothing.
    EXPECT_EQ(loop.await(repository.createGoodsReceipt(payload, key)).id, 701);
    EXPECT_EQ(server.requestsTo("/api/purchases/goods-receipts/").size() - postsBefore, 2u);
    EXPECT_DOUBLE_EQ(productStock(), 24);
  }
}

// A replayed receipt that was not applied here adds its stock on acceptance, once per key: a second
// acceptance under the same key (a replay whose answer came twice) adds nothing.
TEST_F(GoodsReceiptsTest, AnAcceptedReceiptAddsItsStockOncePerKey) {
  const json record{{"id", 701}, {"warehouse", 2}, {"items", {{{"product", 12}, {"quantity_accepted", 2}, {"units_per_item", 12}}}}};
  EXPECT_TRUE(loop.await(cache().applyGoodsReceiptStockIncrease(record, std::string("purchase_goods_receipt_k"))));
  EXPECT_FALSE(loop.await(cache().applyGoodsReceiptStockIncrease(record, std::string("purchase_goods_receipt_k"))));
  EXPECT_DOUBLE_EQ(productStock(), 24);
  EXPECT_DOUBLE_EQ(linesStock(), 24);
  EXPECT_EQ(effectState("purchase_goods_receipt_k"), "applied");
  EXPECT_EQ(loop.await(repository.goodsReceiptIdForKey("purchase_goods_receipt_k")), 701);
}

// When both re-reads after a receipt the server recorded fail, the device's figures stay as they were but
// are marked as waiting; a retry that fails keeps them so, one that lands brings the server's figures and
// takes the mark off.
TEST_F(GoodsReceiptsTest, AReReadThatFailsTwiceMarksTheFiguresUntilARetryLands) {
  startAfresh("stock");
  loop.await(local().area<LocalStock>().insertStockItemModels({json{{"id", 55}, {"warehouse", 2}, {"product", 12}, {"quantity_on_hand", 0}}}));
  const std::string key = "purchase_goods_receipt_waiting_1";
  EXPECT_EQ(loop.await(repository.createGoodsReceipt(payload, key)).id, 701);
  ASSERT_TRUE(untilLanded([&] { return readsOf("/api/warehouse/stock-items/") >= 2 && waitingMarks() == 2; }));
  loop.runUntilIdle();
  EXPECT_EQ(effectState(key), "waiting");
  EXPECT_DOUBLE_EQ(productStock(), 0);
  EXPECT_DOUBLE_EQ(linesStock(), 0);

  EXPECT_EQ(loop.await(repository.retryWaitingReceiptReads()), 1u);
  EXPECT_DOUBLE_EQ(waitingMarks(), 2);

  {
    std::lock_guard lock(ledgerMutex);
    failing.clear();
  }
  EXPECT_EQ(loop.await(repository.retryWaitingReceiptReads()), 0u);
  EXPECT_EQ(effectState(key), "server");
  EXPECT_DOUBLE_EQ(waitingMarks(), 0);
  EXPECT_DOUBLE_EQ(productStock(), 24);
  EXPECT_DOUBLE_EQ(linesStock(), 24);
  EXPECT_EQ(cached("purchase_order", 9)["status"], "partial");
  EXPECT_EQ(serverReceipts(), 1u);
}

TEST_F(GoodsReceiptsTest, AnOfflineReceiptWhoseQueueRowFailsLeavesNothing) {
  goOffline();
  loop.await(local().database().customStatement(
      "CREATE TRIGGER refuse_queue BEFORE INSERT ON sync_queue BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
  EXPECT_NE(failureOf(repository.createGoodsReceipt(payload, "purchase_goods_receipt_1")), "(no failure)");
  EXPECT_DOUBLE_EQ(productStock(), 0);
  EXPECT_DOUBLE_EQ(linesStock(), 0);
  EXPECT_EQ(cached("purchase_order", 9)["status"], "ordered");
  EXPECT_EQ(number("SELECT COUNT(*) FROM purchase_records_cache WHERE entity_type = 'goods_receipt'"), 0);
  EXPECT_TRUE(queued().empty());

  // Tried again once the file takes writes: applied once.
  loop.await(local().database().customStatement("DROP TRIGGER refuse_queue"));
  loop.await(repository.createGoodsReceipt(payload, "purchase_goods_receipt_2"));
  EXPECT_DOUBLE_EQ(productStock(), 24);
  EXPECT_EQ(queued().size(), 1u);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(GoodsReceiptsTest, TheFormsPriceUpdateReachesTheProductOffline) {
  // The intent survives a record that lost it: "yes" is no boolean to the normaliser.
  const json record{{"items", {{{"product", 12}, {"quantity_received", 3}}, {{"product", 13}}, "note"}}};
  const json form{{"items",
                   {{{"product_id", 12}, {"apply_price_update", "yes"}, {"selling_price", 150}},
                    {{"apply_price_update", true}, {"selling_price", 99}},
                    {{"product", {{"id", 13}}}, {"apply_price_update", "off"}, {"selling_price", 5}}}}};
  const json merged = PurchasesRepository::mergeGoodsReceiptPriceUpdateIntent(record, form);
  EXPECT_EQ(merged["items"][0], json({{"product", 12}, {"quantity_received", 3}, {"apply_price_update", true}, {"selling_price", 150}}));
  EXPECT_EQ(merged["items"][1], record["items"][1]);
  EXPECT_EQ(merged["items"][2], "note");
  for (const auto& [value, expected] : std::vector<std::pair<json, bool>>{
           {true, true}, {false, false}, {2, true}, {0, false}, {" Yes ", true}, {"Y", true}, {"on", true},
           {"1", true}, {"no", false}, {"", false}, {nullptr, false}}) {
    EXPECT_EQ(PurchasesRepository::boolOf(value), expected) << value.dump();
  }

  goOffline();
  const json direct{{"supplier_id", 3}, {"warehouse_id", 2},
                    {"items", {{{"product_id", 12}, {"quantity_received", 5}, {"quantity_damaged", 1}, {"quantity_rejected", 0},
                                {"unit_cost", 7}, {"selling_price", 150}, {"apply_price_update", "yes"}}}}};
  loop.await(repository.createGoodsReceipt(direct, "purchase_goods_receipt_1"));
  EXPECT_DOUBLE_EQ(productStock(), 4);
  EXPECT_DOUBLE_EQ(productPrice(), 150);
}

TEST_F(GoodsReceiptsTest, AReversalNeedsTheServerAndKeepsItsAnswerWhenTheReReadFails) {
  goOffline();
  EXPECT_EQ(failureOf(repository.reverseGoodsReceipt(701, "Wrong delivery", "purchase_goods_receipt_reversal_1")),
            "Reversing a receipt needs an internet connection. Connect and try again.");
  EXPECT_TRUE(server.requests().empty());

  goOnline();
  failing = "stock";
  const GoodsReceipt reversed = loop.await(repository.reverseGoodsReceipt(701, "Wrong delivery", "purchase_goods_receipt_reversal_1"));
  EXPECT_EQ(reversed.status, GoodsReceiptStatus::reversed);
  EXPECT_EQ(cached("goods_receipt", 701)["status"], "reversed");
  const auto sent = server.requestsTo("/api/purchases/goods-receipts/701/reverse/");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(json::parse(sent[0].body), json({{"reason", "Wrong delivery"}}));
}

}  // namespace

namespace {

// The receipt form's own bodies kept offline: the stock rises by what was accepted in base units (packs
// times their content; damaged and rejected goods never), the cached order counts what was accepted in its
// own units (a rejected crate is still owed), and one queue row carries the body. A direct receipt leaves
// the order alone.
TEST_F(GoodsReceiptsTest, TheFormsOfflineReceiptsMoveStockAndOrderByTheirUnits) {
  struct Case {
    const char* name;
    bool fromOrder;
    double unitsPerItem;
    double received;
    double rejected;
    double stock;
    const char* orderStatus;
    double backordered;  // below 0: the order is not touched
  };
  const std::vector<Case> cases{
      {"order line in crates of 12", true, 12, 2, 0, 24, "partial", 3},
      {"order line in single units", true, 1, 2, 0, 2, "partial", 3},
      {"order received in full", true, 12, 5, 0, 60, "received", 0},
      {"order line with one crate rejected", true, 12, 3, 1, 24, "partial", 3},
      {"direct from the supplier", false, 1, 3, 1, 2, "ordered", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startAfresh();
    json order = orderWith(0, "ordered");
    order["items"][0]["units_per_item"] = c.unitsPerItem;
    loop.await(cache().upsertPurchaseCacheRecord("purchase_order", order));
    goOffline();
    ReceiptLine line;
    line.productId = 12;
    line.productName = "Soda";
    if (c.fromOrder) line.poItemId = 91;
    line.quantityReceived = c.received;
    line.quantityRejected = c.rejected;
    if (c.rejected > 0) line.rejectReason = "quality_issue";
    line.unitCost = 6;
    ReceiptHeader header{.mode = c.fromOrder ? ReceiptMode::purchaseOrder : ReceiptMode::direct, .purchaseOrderId = 9,
                         .supplierId = 4, .warehouseId = 2};
    const json body = receiptBody(header, {line});

    const GoodsReceipt kept = loop.await(repository.createGoodsReceipt(body, "purchase_goods_receipt_form_1"));
    EXPECT_LT(kept.id.value_or(0), 0);
    EXPECT_DOUBLE_EQ(productStock(), c.stock);
    EXPECT_DOUBLE_EQ(linesStock(), c.stock);
    const json cachedOrder = cached("purchase_order", 9);
    EXPECT_EQ(cachedOrder["status"], c.orderStatus);
    if (c.backordered >= 0) {
      EXPECT_DOUBLE_EQ(cachedOrder["items"][0]["quantity_backordered"].get<double>(), c.backordered);
    }
    const auto rows = queued();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["id"], "purchase_goods_receipt_form_1");
    EXPECT_EQ(rows[0]["data"], body);
    goOnline();
  }
}

// A correction has the server reverse the receipt it replaces: offline it is refused before anything is
// sent; when its outcome is unknown after the server took it (a time-out, a 503, a connection dropped before
// the answer), nothing is queued or added here, the receipts are read again and the user is told the outcome
// is unknown.
TEST_F(GoodsReceiptsTest, ACorrectionIsNeverQueuedAndAnUnknownOutcomeLeavesItToTheServer) {
  json correction = payload;
  correction["replaces_receipt"] = 700;
  correction["correction_reason"] = "Wrong count";

  goOffline();
  EXPECT_EQ(failureOf(repository.createGoodsReceipt(correction, "purchase_goods_receipt_fix_0")), "Correcting a receipt needs an internet connection. Connect and try again.");
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(queued().empty());

  goOnline();
  for (const auto& kind : testsupport::kUnknownOutcomes) {
    SCOPED_TRACE(kind.name);
    const std::string key = std::string("purchase_goods_receipt_fix_") + kind.name;
    const std::size_t before = server.requests().size();
    (*transport).*kind.next = 1;
    const std::string failure = failureOf(repository.createGoodsReceipt(correction, key));
    EXPECT_EQ(failure, "It may have been recorded - check the list before trying again");
    EXPECT_TRUE(queued().empty());
    EXPECT_DOUBLE_EQ(productStock(), 0);
    EXPECT_EQ(number("SELECT COUNT(*) FROM purchase_records_cache WHERE entity_type = 'goods_receipt' AND id < 0"), 0);
    const auto requests = server.requests();
    std::size_t sent = 0;
    bool replacedReadAgain = false;
    for (std::size_t i = before; i < requests.size(); ++i) {
      if (requests[i].method == "GET" && requests[i].path == "/api/purchases/goods-receipts/700/") replacedReadAgain = true;
      if (requests[i].method != "POST") continue;
      ++sent;
      EXPECT_EQ(requests[i].path, "/api/purchases/goods-receipts/");
      EXPECT_EQ(requests[i].header("X-Idempotency-Key"), key);
    }
    EXPECT_EQ(sent, 1u);
    EXPECT_TRUE(replacedReadAgain) << "the receipt it replaces was not read again";
  }
}

}  // namespace
