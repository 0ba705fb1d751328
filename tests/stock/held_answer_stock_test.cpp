// Writes that move the device's stock, against a loopback server that carries a write out, holds its
// answer until the client has given up on it, and answers the keyed repeat with the first record: the
// device keeps the write under its key and moves its own stock, the replay is answered with the server's
// record, and the downloads around it (one while the answer was held, one after the replay) are
// incremental, as the server's are. Each stock line and each product record ends as the server has it:
// the write counts once on the device whatever it read of the server's figures before.
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/local/catalogue/local_catalogue.hpp"
#include "data/models/warehouse/packaging_run.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "stock/stock_queue_fixture.hpp"

namespace {

using json = nlohmann::json;
using contract::Answer;
using Id = std::int64_t;

// The server's stock: lines by (product, warehouse), each with the server time it last changed.
struct ServerLine {
  Id id;
  double onHand;
  int changedAt;
};

// One write of a kind: what the device calls, the server's path for it, what the server does to its stock
// when it carries it out, and the record it answers with.
struct Kind {
  const char* name;
  std::string path;
  std::map<std::pair<Id, Id>, double> moves;  // (product, warehouse) → change
  json record;
  int status = 201;
};

class HeldAnswerStockTest : public StockQueueTest {
 protected:
  HeldAnswerStockTest() {
    script([this](const httplib::Request& request) -> std::optional<Answer> { return serve(request); });
  }

  // The server, on its threads.
  std::optional<Answer> serve(const httplib::Request& request) {
    std::unique_lock lock(mutex);
    const auto param = [&request](const char* name) -> std::optional<Id> {
      if (!request.has_param(name)) return std::nullopt;
      return std::stoll(request.get_param_value(name));
    };
    // "T<n>": the server's clock; a download after it is given what changed since.
    const std::optional<int> since = request.has_param("updated_since") ? std::optional<int>(std::stoi(request.get_param_value("updated_since").substr(1)))
                                                                        : std::nullopt;
    const std::map<std::string, std::string> time{{"x-server-time", "T" + std::to_string(clock)}};
    if (request.method == "GET" && request.path == "/api/warehouse/warehouses/") {
      return Answer{200, {{"results", {{{"id", 2}, {"name", "Main"}, {"code", "M"}, {"allows_negative_stock", true}},
                                       {{"id", 3}, {"name", "Shop"}, {"code", "S"}, {"allows_negative_stock", true}}}},
                          {"next", nullptr}}};
    }
    if (request.method == "GET" && request.path == "/api/warehouse/stock-items/") {
      json rows = json::array();
      for (const auto& [where, line] : lines) {
        if (param("product") && *param("product") != where.first) continue;
        if (param("warehouse") && *param("warehouse") != where.second) continue;
        if (since && line.changedAt <= *since) continue;
        rows.push_back(lineJson(where, line));
      }
      return Answer{.status = 200, .body = {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}, .headers = time};
    }
    if (request.method == "GET" && request.path == "/api/products/") {
      json rows = json::array();
      for (const Id product : {Id{12}, Id{13}}) {
        if (!since || changedAt(product) > *since) rows.push_back(productJson(product));
      }
      return Answer{.status = 200, .body = {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}, .headers = time};
    }
    for (const Id product : {Id{12}, Id{13}}) {
      if (request.method == "GET" && request.path == "/api/products/" + std::to_string(product) + "/") {
        return Answer{200, productJson(product)};
      }
    }
    if (request.method == "POST" && request.path == kind.path) {
      const std::string key = request.get_header_value("X-Idempotency-Key");
      keys.push_back(key);
      // A repeat under a key the server knows is answered with the first record, and moves nothing.
      if (!answered.contains(key)) {
        answered.insert(key);
        ++clock;
        for (const auto& [where, change] : kind.moves) {
          ServerLine& line = lines.at(where);
          line.onHand += change;
          line.changedAt = clock;
        }
        ++held;
        changed.notify_all();
        changed.wait(lock, [this] { return !holding; });
        --held;
        changed.notify_all();
      }
      return Answer{kind.status, kind.record};
    }
    return std::nullopt;
  }

  static json lineJson(std::pair<Id, Id> where, const ServerLine& line) {
    return {{"id", line.id}, {"warehouse", where.second}, {"product", where.first}, {"quantity_on_hand", line.onHand},
            {"quantity_reserved", 0}, {"quantity_available", line.onHand}};
  }
  // Under the server's lock.
  double serverStock(Id product) {
    double total = 0;
    for (const auto& [where, line] : lines) total += where.first == product ? line.onHand : 0;
    return total;
  }
  int changedAt(Id product) {
    int at = 0;
    for (const auto& [where, line] : lines) at = where.first == product ? std::max(at, line.changedAt) : at;
    return at;
  }
  json productJson(Id product) {
    return {{"id", product}, {"name", product == 12 ? "Rice" : "Rice 500 g"}, {"sku", "R" + std::to_string(product)},
            {"selling_price", "10.00"}, {"stock_quantity", serverStock(product)}, {"updated_at", "2026-12-01T09:00:00Z"}};
  }

  // Main (2) holds 50 of rice (12) and none of its packs (13); the shop (3) 10 of rice. The device has
  // downloaded them.
  void start(Kind next) {
    {
      std::lock_guard lock(mutex);
      kind = std::move(next);
      clock = 1;
      lines = {{{12, 2}, {55, 50, 1}}, {{12, 3}, {56, 10, 1}}, {{13, 2}, {57, 0, 1}}};
      answered.clear();
      keys.clear();
      holding = false;
    }
    loop.await(local().clearAllData());
    loop.await(StorageService::saveUser(json{{"id", 1}, {"permissions", {"view_product", "view_stockitem", "view_warehouse"}}}));
    pull();
  }
  void pull() {
    loop.await(SyncService::instance().syncDataFromServer(true));
    drainDatabases(loop);
  }
  void holdAnswers(bool hold) {
    {
      std::lock_guard lock(mutex);
      holding = hold;
    }
    changed.notify_all();
  }
  int answersHeld() {
    std::lock_guard lock(mutex);
    return held;
  }

  double deviceLine(Id product, Id warehouse) {
    double total = 0;
    for (const auto& line : loop.await(stock().getStockItemMaps(warehouse, product))) total += line["quantity_on_hand"].get<double>();
    return total;
  }
  double deviceProduct(Id product) {
    const auto stored = loop.await(local().area<LocalCatalogue>().getProduct(product));
    return stored ? LocalDbService::toDouble(stored->value("stock_quantity", json(0))) : -1;
  }
  void expectDeviceAsServer(const char* when) {
    SCOPED_TRACE(when);
    std::map<std::pair<Id, Id>, double> server;
    std::map<Id, double> products;
    {
      std::lock_guard lock(mutex);
      for (const auto& [where, line] : lines) server[where] = line.onHand;
      for (const Id product : {Id{12}, Id{13}}) products[product] = serverStock(product);
    }
    for (const auto& [where, onHand] : server) {
      EXPECT_DOUBLE_EQ(deviceLine(where.first, where.second), onHand) << "the line of " << where.first << " in " << where.second;
    }
    for (const auto& [product, total] : products) EXPECT_DOUBLE_EQ(deviceProduct(product), total) << "product " << product;
  }

  std::mutex mutex;
  std::condition_variable changed;
  Kind kind;
  int clock = 1;
  std::map<std::pair<Id, Id>, ServerLine> lines;
  std::set<std::string> answered;
  std::vector<std::string> keys;
  bool holding = false;
  int held = 0;

  PurchasesRepository purchases;
  WarehouseRepository warehouse;
};

// A transfer of 4 of rice from Main to the shop, as the device holds it before the step.
json transfer(Id id, const char* status, std::optional<double> dispatched) {
  json line{{"id", 1}, {"product", 12}, {"product_name", "Rice"}, {"quantity_requested", 4}};
  if (dispatched) line["quantity_dispatched"] = *dispatched;
  return {{"id", id}, {"transfer_number", "TR-" + std::to_string(id)}, {"status", status}, {"source_warehouse", 2},
          {"source_warehouse_name", "Main"}, {"destination_warehouse", 3}, {"destination_warehouse_name", "Shop"},
          {"items", json::array({line})}};
}

TEST_F(HeldAnswerStockTest, AWriteWhoseAnswerWasHeldPastTheTimeOutCountsOnceOnTheDevice) {
  const json packagingBody{{"source_product_id", 12}, {"source_warehouse_id", 2}, {"target_warehouse_id", 2}, {"source_used", 4},
                           {"notes", ""}, {"client_key", "held-1"},
                           {"lines", json::array({{{"product_id", 13}, {"quantity", 8}, {"content", 0.5}}})}};
  const PackagingRun packagingRun{.id = -1000, .runNumber = "OFFLINE-held-1", .sourceWarehouse = 2, .sourceWarehouseName = "Main",
                                  .targetWarehouse = 2, .targetWarehouseName = "Main", .sourceProduct = 12,
                                  .sourceProductName = "Rice", .sourceUsed = 4, .packedQuantity = 4,
                                  .lines = {{.product = 13, .productName = "Rice 500 g", .quantity = 8, .contentPerUnit = 0.5}},
                                  .pendingSync = true};
  struct Case {
    Kind kind;
    std::function<async::Task<void>()> write;
    std::optional<json> cachedTransfer;
  };
  std::vector<Case> cases;
  cases.push_back({Kind{"goods receipt", "/api/purchases/goods-receipts/", {{{12, 2}, 4}},
                        {{"id", 701}, {"receipt_number", "GRN-701"}, {"supplier", 4}, {"warehouse", 2}, {"status", "completed"},
                         {"items", {{{"id", 1}, {"product", 12}, {"quantity_received", 4}, {"quantity_accepted", 4}}}}}},
                   [this]() -> async::Task<void> {
                     const json payload{{"supplier_id", 4}, {"warehouse_id", 2},
                                        {"items", {{{"product_id", 12}, {"quantity_received", 4}, {"quantity_damaged", 0},
                                                    {"quantity_rejected", 0}, {"unit_cost", 7}}}}};
                     co_await purchases.createGoodsReceipt(payload, std::string("purchase_goods_receipt_held_1"));
                   },
                   std::nullopt});
  cases.push_back({Kind{"stock adjustment", "/api/warehouse/adjustments/", {{{12, 2}, 4}},
                        {{"id", 801}, {"adjustment_number", "ADJ-801"}, {"status", "approved"}, {"warehouse", 2}, {"reason", 1},
                         {"items", {{{"id", 1}, {"product", 12}, {"quantity_change", 4}}}}}},
                   [this]() -> async::Task<void> {
                     const json payload{{"warehouse_id", 2}, {"reason_id", 1}, {"items", {{{"product_id", 12}, {"quantity_change", 4}}}}};
                     co_await warehouse.createStockAdjustment(payload);
                   },
                   std::nullopt});
  cases.push_back({Kind{"transfer dispatched", "/api/warehouse/transfers/5/dispatch/", {{{12, 2}, -4}},
                        transfer(5, "in_transit", 4), 200},
                   [this]() -> async::Task<void> { co_await warehouse.dispatchStockTransfer(5); }, transfer(5, "approved", std::nullopt)});
  cases.push_back({Kind{"transfer received", "/api/warehouse/transfers/6/receive/", {{{12, 3}, 4}},
                        transfer(6, "received", 4), 200},
                   [this]() -> async::Task<void> { co_await warehouse.receiveStockTransfer(6, 7); }, transfer(6, "in_transit", 4)});
  cases.push_back({Kind{"packaging run", "/api/warehouse/packaging-runs/", {{{12, 2}, -4}, {{13, 2}, 8}},
                        {{"id", 300}, {"run_number", "PK-300"}, {"source_warehouse", 2}, {"target_warehouse", 2},
                         {"source_product", 12}, {"source_used", 4}, {"client_key", "held-1"},
                         {"lines", {{{"product", 13}, {"quantity", 8}, {"content_per_unit", 0.5}}}}}},
                   [this, packagingBody, packagingRun]() -> async::Task<void> {
                     co_await warehouse.createPackagingRun(packagingBody, packagingRun);
                   },
                   std::nullopt});

  for (auto& c : cases) {
    SCOPED_TRACE(c.kind.name);
    start(c.kind);
    if (c.cachedTransfer) loop.await(stock().insertStockTransferModels({*c.cachedTransfer}));
    expectDeviceAsServer("downloaded");

    // The server carries the write out and holds its answer; meanwhile a download brings its figures,
    // which count the write already. Then the client gives up on the answer.
    holdAnswers(true);
    transport->losesNext = 1;
    auto saving = c.write();
    ASSERT_TRUE(loop.runUntil([&] { return answersHeld() == 1; }, std::chrono::seconds(10))) << "the write never reached the server";
    pull();
    holdAnswers(false);
    loop.await(saving);
    ASSERT_EQ(queued().size(), 1u) << "the write was not kept under its key";

    // The replay, under the same key, is answered with the first record.
    goOnline();
    push();
    EXPECT_TRUE(queued().empty());
    {
      std::lock_guard lock(mutex);
      ASSERT_EQ(keys.size(), 2u);
      EXPECT_EQ(keys[0], keys[1]);
      EXPECT_EQ(answered.size(), 1u);
    }
    expectDeviceAsServer("after the replay");
    pull();
    expectDeviceAsServer("after the next download");
  }
}

}  // namespace
