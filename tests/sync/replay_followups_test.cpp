// The follow-ups of accepted queued writes on the real sync service: a product made offline gives its
// server id to the sale queued with it, across both queues; dependants of a create that could not be sent
// wait for it; goods receipts and supplier payments reach the local copies once, and the re-read of
// changed stock lines writes only the lines asked for.

#include <gtest/gtest.h>

#include "data/services/offline_store_service.hpp"
#include "sync/pull_fixture.hpp"
#include "data/local/services/local_business_services.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/purchases/local_purchases.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/local/sync/local_sync_queue.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

const std::string kTemporary = "-1700000000000001";

class ReplayFollowUpTest : public PullTest {
 protected:
  // A product made offline, and a sale of it queued and recorded after it.
  void queueOfflineProductAndSale() {
    loop.await(localDb().area<LocalCatalogue>().insertProductModels({{{"id", std::stoll(kTemporary)}, {"name", "Made offline"}}}));
    queue("p-1", "POST", "/api/products/", {{"name", "Made offline"}}, "product", kTemporary);
    const json sale{{"items", {{{"product", std::stoll(kTemporary)}, {"quantity", 1}}}}};
    queue("sale-1", "POST", "/api/orders/checkout/", sale, "order", "-1700000000000002");
    loop.await(localDb().area<LocalSalesDocuments>().saveOfflineOrder({{"id", "sale-1"}, {"order", {{"id", -1700000000000002}}}, {"queued_data", sale}}));
  }
  std::vector<json> sentBodies(const std::string& path) {
    std::vector<json> bodies;
    for (const auto& request : http->requestsTo(path)) {
      if (request.request.method == Method::post) bodies.push_back(json::parse(request.body));
    }
    return bodies;
  }
};

TEST_F(ReplayFollowUpTest, AProductMadeOfflineGivesItsServerIdToTheSaleQueuedWithIt) {
  queueOfflineProductAndSale();
  http->on(Method::post, "/api/products/").reply(201, {{"id", 41}, {"name", "Made offline"}});
  http->on(Method::get, "/api/products/41/").reply(200, {{"id", 41}, {"name", "Made offline"}, {"selling_price", 3.5}});
  http->on(Method::post, "/api/orders/checkout/").reply(201, {{"id", 900}, {"order_number", "S-900"}});
  push();

  const auto sales = sentBodies("/api/orders/checkout/");
  ASSERT_EQ(sales.size(), 1u);
  EXPECT_EQ(sales[0]["items"][0]["product"], 41);
  EXPECT_EQ(productIds(), (std::vector<std::int64_t>{41}));
  EXPECT_EQ(loop.await(localDb().area<LocalCatalogue>().getProduct(41)).value()["selling_price"], 3.5);
  EXPECT_FALSE(queued("p-1"));
  EXPECT_FALSE(queued("sale-1"));
  EXPECT_TRUE(loop.await(localDb().area<LocalSalesDocuments>().getUnsyncedOrders()).empty());
  EXPECT_TRUE(loop.await(localDb().area<LocalSalesDocuments>().getOrderModel(900)));
}

TEST_F(ReplayFollowUpTest, AFollowUpStillInFlightAfterABusinessSwitchWritesNothingIntoTheNextBusiness) {
  queueOfflineProductAndSale();
  http->on(Method::post, "/api/products/").reply(201, {{"id", 41}, {"name", "Made offline"}});
  http->on(Method::get, "/api/products/41/").reply(200, {{"id", 41}, {"name", "Made offline"}}).after(5s);
  auto pass = SyncService::instance().syncPendingActions();
  loop.runUntil([&] { return !http->requestsTo("/api/products/41/").empty(); });
  api().setTenantSchema("shop");
  loop.await(localDb().configureForTenant("shop"));
  loop.advance(6s);
  loop.await(pass);
  drainDatabases(loop);
  EXPECT_TRUE(productIds().empty());
  EXPECT_TRUE(loop.await(localDb().area<LocalSyncQueue>().getPendingSyncItems()).empty());
  EXPECT_TRUE(sentBodies("/api/orders/checkout/").empty());

  // Back in the first business, the accepted product's row still waits (it is sent again with its key).
  api().setTenantSchema("acme");
  loop.await(localDb().configureForTenant("acme"));
  EXPECT_TRUE(queued("p-1"));
  EXPECT_EQ(productIds(), (std::vector<std::int64_t>{std::stoll(kTemporary)}));
}

TEST_F(ReplayFollowUpTest, ASaleWaitsWhileTheCreateOfItsProductCouldNotBeSent) {
  queueOfflineProductAndSale();
  http->on(Method::post, "/api/products/").reply(503, {{"detail", "Down for maintenance"}});
  push();
  EXPECT_TRUE(sentBodies("/api/orders/checkout/").empty());
  const auto sale = queued("sale-1");
  ASSERT_TRUE(sale);
  EXPECT_EQ((*sale)["status"], "pending");
  EXPECT_EQ((*sale)["retry_count"], 0);
  // The recorded checkout still names the product made offline.
  const auto checkouts = loop.await(localDb().area<LocalSalesDocuments>().getUnsyncedOrders());
  ASSERT_EQ(checkouts.size(), 1u);
  EXPECT_EQ(checkouts[0]["queued_data"]["items"][0]["product"], std::stoll(kTemporary));
}

TEST_F(ReplayFollowUpTest, AUnitCreatedInTheOutboxGivesItsIdToAProductWaitingInTheSyncQueue) {
  OfflineStoreService::Request request{.method = "POST", .path = "/api/products/units/", .entityType = "unit_of_measurement",
                                       .entityId = kTemporary, .operation = "create", .data = {{"name", "Crate"}},
                                       .idempotencyKey = "unit-key"};
  loop.await(OfflineStoreService::instance().enqueueRequest(std::move(request)));
  queue("p-2", "POST", "/api/products/", {{"name", "Cola"}, {"unit", std::stoll(kTemporary)}}, "product", "-1700000000000009");
  http->on(Method::post, "/api/products/units/").reply(201, {{"id", 7}, {"name", "Crate"}});
  http->on(Method::post, "/api/products/").reply(201, {{"id", 42}, {"name", "Cola"}});
  http->on(Method::get, "/api/products/42/").reply(404, json::object());
  push();
  const auto products = sentBodies("/api/products/");
  ASSERT_EQ(products.size(), 1u);
  EXPECT_EQ(products[0]["unit"], 7);
}

// Its product, the product's stock line and its order are read back from the server, which counts it.
TEST_F(ReplayFollowUpTest, AGoodsReceiptMadeOfflineIsNotAppliedASecondTimeWhenAccepted) {
  loop.await(localDb().area<LocalCatalogue>().insertProductModels({{{"id", 5}, {"name", "Flour"}, {"stock_quantity", 12}}}));
  loop.await(localDb().area<LocalPurchases>().upsertPurchaseCacheRecord("purchase_order", {{"id", 30}, {"status", "partial"},
                                                                    {"items", {{{"product", 5}, {"quantity", 10}, {"quantity_received", 10}}}}}));
  // Already applied on the device when it was queued: stock 12 includes it.
  queue("gr-1", "POST", "/api/purchases/goods-receipts/",
        {{"warehouse", 1}, {"purchase_order", 30}, {"items", {{{"product", 5}, {"quantity_accepted", 10}}}}}, "goods_receipt",
        "-1700000000000003");
  http->on(Method::post, "/api/purchases/goods-receipts/")
      .reply(201, {{"id", 70}, {"warehouse", 1}, {"purchase_order", 30}, {"items", {{{"product", 5}, {"quantity_accepted", 10}}}}});
  http->on(Method::get, "/api/purchases/purchase-orders/30/")
      .reply(200, {{"id", 30}, {"status", "received"}, {"items", {{{"product", 5}, {"quantity", 10}, {"quantity_received", 10}}}}});
  http->on(Method::get, "/api/products/5/").reply(200, {{"id", 5}, {"name", "Flour"}, {"stock_quantity", 12}});
  http->on(Method::get, "/api/warehouse/stock-items/")
      .reply(200, {{"results", {{{"id", 50}, {"warehouse", 1}, {"product", 5}, {"quantity_on_hand", 12}}}}});
  push();
  EXPECT_EQ(loop.await(localDb().area<LocalCatalogue>().getProduct(5)).value()["stock_quantity"], 12.0);
  const auto lines = loop.await(localDb().area<LocalStock>().getStockItemMaps(1, 5));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["quantity_on_hand"], 12.0);
  EXPECT_EQ(loop.await(localDb().area<LocalPurchases>().getPurchaseCacheRecord("purchase_order", 30)).value()["status"], "received");
  EXPECT_TRUE(loop.await(localDb().area<LocalPurchases>().getPurchaseCacheRecord("goods_receipt", 70)));
  EXPECT_FALSE(loop.await(localDb().area<LocalPurchases>().getPurchaseCacheRecord("goods_receipt", -1700000000000003)));
}

TEST_F(ReplayFollowUpTest, AnAcceptedPaymentOfAnExistingRecordIsAppliedToTheCachedInvoice) {
  loop.await(localDb().area<LocalPurchases>().upsertPurchaseCacheRecord("supplier_invoice", {{"id", 8}, {"total_amount", 100}, {"amount_paid", 40}}));
  queue("pay-1", "PATCH", "/api/purchases/payments/3/", {{"amount", 60}}, "purchase_payment", "3");
  http->on(Method::patch, "/api/purchases/payments/3/").reply(200, {{"id", 3}, {"invoice", 8}, {"amount", 60}});
  push();
  const auto invoice = loop.await(localDb().area<LocalPurchases>().getPurchaseCacheRecord("supplier_invoice", 8));
  ASSERT_TRUE(invoice);
  EXPECT_EQ((*invoice)["status"], "paid");
  EXPECT_EQ((*invoice)["amount_due"], 0.0);
}

TEST_F(ReplayFollowUpTest, ABillingAnsweredWithoutRecordsMarksTheListedRecordsBilled) {
  loop.await(localDb().area<LocalBusinessServices>().upsertServiceRecordModel({{"id", 11}, {"payment_status", "unbilled"}, {"status", "completed"}}));
  loop.await(localDb().area<LocalBusinessServices>().upsertServiceRecordModel({{"id", 12}, {"payment_status", "unbilled"}, {"status", "completed"}}));
  queue("bill-1", "POST", "/api/service-records/bill/", {{"service_record_ids", {11, "x"}}}, "service_record_billing");
  http->on(Method::post, "/api/service-records/bill/").reply(200, json::array());
  push();
  EXPECT_EQ(loop.await(localDb().area<LocalBusinessServices>().getServiceRecordModel(11)).value()["payment_status"], "billed");
  EXPECT_EQ(loop.await(localDb().area<LocalBusinessServices>().getServiceRecordModel(12)).value()["payment_status"], "unbilled");
}

TEST_F(ReplayFollowUpTest, ChangedStockLinesAreReReadTogetherAndOnlyTheAskedOnesWritten) {
  SyncService::instance().startSync();
  loop.runUntilIdle();
  http->clearRequests();
  std::vector<std::set<std::int64_t>> changed;
  auto listening = SyncService::instance().stockChangedProducts().listen([&changed](const std::set<std::int64_t>& ids) {
    changed.push_back(ids);
  });
  http->on(Method::get, SyncService::kStockItemsPath, {{"ids", "5,7"}})
      .reply(200, {{"results", {{{"id", 5}, {"warehouse", 1}, {"product", 50}, {"quantity_on_hand", 2}},
                                {{"id", 7}, {"warehouse", 1}, {"product", 70}, {"quantity_on_hand", 3}},
                                {{"id", 9}, {"warehouse", 1}, {"product", 90}, {"quantity_on_hand", 4}}}}});
  auto& events = RealtimeService::instance().events();
  for (const std::int64_t id : {5, 7, 5}) {
    events.announce({"stock", id, "update"});
    loop.advance(200ms);
  }
  loop.advance(600ms);
  loop.runUntil([&changed] { return !changed.empty(); });
  EXPECT_EQ(http->requestsTo(SyncService::kStockItemsPath).size(), 1u);
  EXPECT_EQ(changed, (std::vector<std::set<std::int64_t>>{{50, 70}}));
  EXPECT_EQ(loop.await(localDb().area<LocalStock>().getStockItemMaps()).size(), 2u);
}

}  // namespace
