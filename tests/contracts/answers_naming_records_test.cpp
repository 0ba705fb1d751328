// What a 2xx answer must hold before the device stores it. A create answered with an object that names no
// record (no id) may still have been taken: the sale or held cart stays on the device under its key and
// goes again under that key, and no record with id 0 is stored. A settings read answered with something
// that is no object fails, so no form is filled with defaults a save would write over the stored settings.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "contracts/contract_fixture.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "data/local/sessions/local_sessions.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/repositories/modules/hospitality_repository.hpp"
#include "data/repositories/modules/online_store_repository.hpp"
#include "data/repositories/modules/payroll_repository.hpp"
#include "data/repositories/modules/restaurant_service_repository.hpp"
#include "data/repositories/order_repository.hpp"
#include "data/repositories/pos_session_repository.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/sync_service.hpp"

namespace {

using json = nlohmann::json;

const json kNoRecord{{"detail", "Created"}};

class AnswersNamingRecordsTest : public contract::ContractTest {
 protected:
  std::vector<std::string> waitingRowIds() {
    std::vector<std::string> ids;
    for (const auto& row : loop.await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems())) {
      ids.push_back(row["id"].get<std::string>());
    }
    return ids;
  }
  std::vector<std::string> keysSentTo(const std::string& path) {
    std::vector<std::string> keys;
    for (const auto& request : server.requestsTo(path)) keys.push_back(request.header("X-Idempotency-Key"));
    return keys;
  }
  void replay() { loop.await(SyncService::instance().syncPendingActions()); }
};

TEST_F(AnswersNamingRecordsTest, AQueuedSaleAnsweredWithNoOrderStaysQueuedUnderItsKey) {
  const std::string key = "sale-0123456789abcdef0123456789abcdef";
  CartItem water = CartItem::fromProduct(Product::fromJson({{"id", 1}, {"name", "Water"}, {"selling_price", 10}, {"stock_quantity", 5}}));
  water.id = "line-1";
  connectivity().markOffline();
  loop.await(OrderRepository().createOrder(CheckoutRequest{.items = {water.copyWith({.quantity = 2})},
                                                           .clientKey = key, .orderType = "takeaway",
                                                           .paymentMethod = "cash", .subtotal = 20, .total = 20,
                                                           .paidAmount = 20, .sessionId = 12}));
  ASSERT_EQ(waitingRowIds(), std::vector<std::string>{key});

  connectivity().markReachable();
  answer("POST", "/api/orders/orders/", 201, kNoRecord);
  replay();
  EXPECT_EQ(waitingRowIds(), std::vector<std::string>{key});
  const auto unsynced = loop.await(LocalDbService::instance().area<LocalSalesDocuments>().getUnsyncedOrders());
  ASSERT_EQ(unsynced.size(), 1u) << "the sale was taken as synced";
  EXPECT_EQ(unsynced[0]["id"], key);
  EXPECT_FALSE(loop.await(LocalDbService::instance().area<LocalSalesDocuments>().getOrderModel(0)));

  answer("POST", "/api/orders/orders/", 201,
         {{"id", 900}, {"order_number", "ORD-900"}, {"total", 20}, {"created_at", "2026-03-14T10:00:00Z"},
          {"items", {{{"id", 1}, {"product_name", "Water"}, {"quantity", 2}}}}});
  replay();
  EXPECT_EQ(keysSentTo("/api/orders/orders/"), (std::vector<std::string>{key, key}));
  EXPECT_TRUE(waitingRowIds().empty());
  EXPECT_TRUE(loop.await(LocalDbService::instance().area<LocalSalesDocuments>().getOrderModel(900)));
}

TEST_F(AnswersNamingRecordsTest, AHeldCartAnsweredWithNoCartIsNoHeldCart) {
  POSSessionRepository tills;
  const json cart{{"items", json::array({{{"product_id", 1}, {"quantity", 2}}})}, {"order_type", "retail"}};
  const auto heldIds = [&] {
    std::vector<json> ids;
    for (const auto& row : loop.await(LocalDbService::instance().area<LocalSessions>().getHeldOrders())) ids.push_back(row["id"]);
    return ids;
  };

  // Online: the hold fails with an outcome that is not known, and nothing is stored.
  answer("POST", "/api/pos-sessions/held-orders/", 201, kNoRecord);
  EXPECT_NE(failureOf(tills.createHeldOrder(cart, "Held 9:05", 42, 30, "held_order_1")), "(no failure)");
  EXPECT_TRUE(heldIds().empty());

  // Parked offline: its replay answered so stays queued, the cart keeps its place on the device, and the
  // next replay under the same key gives it the server's id.
  connectivity().markOffline();
  const HeldOrder parked = loop.await(tills.createHeldOrder(cart, "Held 9:06", 42, 30, "held_order_2"));
  ASSERT_TRUE(parked.id && *parked.id < 0);
  connectivity().markReachable();
  replay();
  EXPECT_EQ(waitingRowIds(), std::vector<std::string>{"held_order_2"});
  EXPECT_EQ(heldIds(), std::vector<json>{*parked.id});

  answer("POST", "/api/pos-sessions/held-orders/", 201,
         {{"id", 77}, {"session", 42}, {"status", "held"}, {"label", "Held 9:06"}, {"cart_total", 30}});
  replay();
  EXPECT_EQ(keysSentTo("/api/pos-sessions/held-orders/"),
            (std::vector<std::string>{"held_order_1", "held_order_2", "held_order_2"}));
  EXPECT_TRUE(waitingRowIds().empty());
  EXPECT_EQ(heldIds(), std::vector<json>{77});
}

// A record made on the device is queued under a temporary id that later writes name. Its create answered
// with no record of the server's (an object without an id, or no content) stays queued under its key, and
// the write naming it keeps waiting for it; answered with the record, the later write goes out with the
// server's id. The drawer's movement, kept under its client key, stays queued the same way; so does a record
// of an area whose accepted writes have no follow-up of their own.
TEST_F(AnswersNamingRecordsTest, AQueuedCreateAnsweredWithNoRecordStaysQueuedUnderItsKey) {
  struct Kind {
    const char* entityType;
    std::string path;
    json created;
    bool outbox = false;
    bool temporary = true;
  };
  const std::vector<Kind> kinds{
      {"customer", "/api/customers/customers/", {{"id", 501}, {"first_name", "Ana"}}},
      {"unit_of_measurement", "/api/products/units/", {{"id", 502}, {"name", "Crate"}, {"code", "CRT"}}, true},
      {"business_service", "/api/services/", {{"id", 503}, {"name", "Wash"}}},
      {"service_record", "/api/service-records/", {{"id", 504}, {"service_name", "Wash"}}},
      {"product", "/api/products/", {{"id", 505}, {"name", "Soap"}}},
      {"supplier", "/api/purchases/suppliers/", {{"id", 506}, {"name", "Acme Supplies"}}},
      {"adjustment_reason", "/api/warehouse/adjustment-reasons/", {{"id", 507}, {"name", "Broken"}}},
      {"stock_adjustment", "/api/warehouse/adjustments/", {{"id", 508}, {"warehouse", 1}, {"reason", 2}, {"items", json::array()}}},
      {"stock_transfer", "/api/warehouse/transfers/", {{"id", 509}, {"items", json::array()}}},
      {"held_order", "/api/pos-sessions/held-orders/", {{"id", 510}, {"session", 42}, {"status", "held"}}},
      {"cash_movement", "/api/pos-sessions/cash-movements/", {{"id", 511}, {"amount", "5.00"}}, false, false},
      // A record of an area without a follow-up of its own, made offline in the outbox.
      {"farm:field", "/api/agribusiness/fields/", {{"data", {{"id", 512}, {"name", "North"}}}}, true},
  };
  struct NoRecord {
    const char* name;
    int status;
    json body;
  };
  const std::vector<NoRecord> noRecords{{"an object without an id", 201, kNoRecord}, {"no content", 204, nullptr}};

  std::int64_t temporary = -1700000000100;
  for (const auto& kind : kinds) {
    for (const auto& noRecord : noRecords) {
      SCOPED_TRACE(std::string(kind.entityType) + ", answered with " + noRecord.name);
      const std::string id = std::to_string(--temporary);
      const std::string key = std::string("create-") + kind.entityType + id;
      const std::string dependentPath = "/api/notes/" + id.substr(1) + "/";
      std::string createId = key;
      if (kind.outbox) {
        createId = loop.await(OfflineStoreService::instance().enqueueRequest(
            {.method = "POST", .path = kind.path, .entityType = kind.entityType, .entityId = id, .operation = "create",
             .data = {{"name", "Crate"}}, .idempotencyKey = key}));
      } else {
        json entity = kind.temporary ? json(id) : json(nullptr);
        loop.await(LocalDbService::instance().area<LocalSyncQueue>().addToSyncQueue(
            {{"id", key}, {"action", "POST"}, {"path", kind.path}, {"entity_type", kind.entityType},
             {"entity_id", entity}, {"data", {{"name", "Made offline"}}}}));
      }
      if (kind.temporary) {
        loop.await(LocalDbService::instance().area<LocalSyncQueue>().addToSyncQueue(
            {{"id", "note" + id}, {"action", "POST"}, {"path", dependentPath}, {"entity_type", "note"},
             {"data", {{"record", std::stoll(id)}}}}));
      }
      const auto waiting = [&] {
        std::set<std::string> ids;
        for (const auto& row : waitingRowIds()) ids.insert(row);
        for (const auto& mutation : loop.await(OfflineStoreService::instance().getPendingOutbox())) ids.insert(mutation.id);
        return ids;
      };

      answer("POST", kind.path, noRecord.status, noRecord.body);
      replay();
      std::set<std::string> expected{createId};
      if (kind.temporary) expected.insert("note" + id);
      EXPECT_EQ(waiting(), expected);
      EXPECT_TRUE(server.requestsTo(dependentPath).empty());

      json created = kind.created;
      answer("POST", kind.path, 201, created);
      const json createdId = created.contains("id") ? created["id"] : created["data"]["id"];
      answer("GET", kind.path + createdId.dump() + "/", 200, created);
      replay();
      const auto keys = keysSentTo(kind.path);
      EXPECT_EQ(std::count(keys.begin(), keys.end(), key), 2);
      EXPECT_EQ(waiting(), std::set<std::string>{});
      if (kind.temporary) {
        const auto sent = server.requestsTo(dependentPath);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(json::parse(sent[0].body), (json{{"record", createdId}}));
      }
    }
  }
}

TEST_F(AnswersNamingRecordsTest, SettingsAnsweredAsNoObjectAreNoSettings) {
  OnlineStoreRepository shop;
  PayrollRepository payroll;
  RestaurantServiceRepository restaurant;
  HospitalityRepository hotel;
  struct Read {
    const char* name;
    std::string path;
    std::function<async::Task<void>()> call;
  };
  const std::vector<Read> reads{
      {"online shop", "/api/tenant-config/online-store/", [&]() -> async::Task<void> { co_await shop.settings(); }},
      {"payroll", "/api/staff/payroll-settings/", [&]() -> async::Task<void> { co_await payroll.getSettings(); }},
      {"restaurant service", "/api/verticals/restaurant/settings/",
       [&]() -> async::Task<void> { co_await restaurant.settings(); }},
      {"hotel property", "/api/verticals/hospitality/settings/", [&]() -> async::Task<void> { co_await hotel.settings(); }},
  };
  struct Body {
    const char* name;
    std::function<void(const std::string&)> answerWith;
  };
  const std::vector<Body> bodies{
      {"a list", [&](const std::string& path) { answer("GET", path, 200, json::array({1, 2})); }},
      {"a text", [&](const std::string& path) { answer("GET", path, 200, "saved"); }},
      {"a page of markup",
       [&](const std::string& path) { answerBytes("GET", path, "<html><body>Gateway</body></html>", "text/html"); }},
  };
  for (const auto& read : reads) {
    for (const auto& body : bodies) {
      SCOPED_TRACE(std::string(read.name) + ", answered with " + body.name);
      body.answerWith(read.path);
      EXPECT_EQ(failureOf(read.call()), "The server's answer could not be read.");
      EXPECT_EQ(server.requestsTo(read.path).back().method, "GET");
    }
    // An object is the settings.
    answer("GET", read.path, 200, json::object());
    EXPECT_EQ(failureOf(read.call()), "(no failure)") << read.name;
  }
}

}  // namespace
