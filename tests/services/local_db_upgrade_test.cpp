// A business's file as the release before this schema version left it, with the tables that release made on
// first use, opened by the local data service: the rows read back through the stores' own operations, and
// each table takes new rows.
#include "data/local/promotions/local_promotions.hpp"
#include "data/local/purchases/local_purchases.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "database/earlier_files.hpp"
#include "services/services_fixture.hpp"

namespace {

using json = nlohmann::json;

TEST_F(ServicesTest, AFileOfTheVersionBeforeKeepsTheRowsOfTheTablesMadeOnFirstUse) {
  earlier::write(folder / "tavrin_shop.db", {.version = AppDatabase::kSchemaVersion - 1, .madeOnFirstUse = true});
  auto& local = LocalDbService::instance();
  loop.await(local.configureForTenant("shop"));
  auto& sales = local.area<LocalSalesDocuments>();
  auto& purchases = local.area<LocalPurchases>();
  auto& promotions = local.area<LocalPromotions>();
  auto& queue = local.area<LocalSyncQueue>();

  const auto orders = loop.await(sales.getOrderModelsForSession(42));
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0]["order_number"], "ORD-7");
  const auto invoice = loop.await(sales.getInvoiceModel(8));
  ASSERT_TRUE(invoice);
  EXPECT_EQ((*invoice)["invoice_number"], "INV-8");
  const auto paid = loop.await(sales.listInvoiceKeys({.status = "paid"}));
  ASSERT_TRUE(paid);
  ASSERT_EQ(paid->size(), 1u);
  EXPECT_EQ(paid->front().invoiceId, 8);
  const auto supplier = loop.await(purchases.getPurchaseCacheRecord("supplier", 5));
  ASSERT_TRUE(supplier);
  EXPECT_EQ((*supplier)["name"], "Acme Supplies");
  const auto coupon = loop.await(promotions.getPromotionRuleByCode("save10"));
  ASSERT_TRUE(coupon);
  EXPECT_EQ((*coupon)["name"], "Ten off");
  const auto refusals = loop.await(queue.getSyncErrors());
  ASSERT_TRUE(refusals.contains("q-1"));
  EXPECT_EQ(refusals.at("q-1").error, "Invalid quantity");
  EXPECT_EQ(refusals.at("q-1").httpStatus, 400);

  loop.await(sales.upsertOrderModel(
      {{"id", 9}, {"order_number", "ORD-9"}, {"session_id", 42}, {"created_at", "2024-01-16T09:00:00Z"}}));
  loop.await(sales.upsertInvoiceModel({{"id", 10}, {"invoice_number", "INV-10"}, {"order_id", 9}, {"status", "paid"},
                                       {"invoice_date", "2024-01-16T09:00:00Z"}, {"due_date", "2024-01-16T09:00:00Z"}}));
  loop.await(purchases.upsertPurchaseCacheRecord("purchase_order", {{"id", 5}, {"po_number", "PO-5"}}));
  loop.await(promotions.upsertPromotionRule({{"id", 4}, {"code", "TWENTY"}, {"name", "Twenty off"}}));
  loop.await(queue.recordSyncError("q-2", "Out of stock", 409));

  EXPECT_EQ(loop.await(sales.getOrderModelsForSession(42)).size(), 2u);
  EXPECT_EQ(loop.await(sales.listInvoiceKeys({.status = "paid"}))->size(), 2u);
  EXPECT_TRUE(loop.await(purchases.getPurchaseCacheRecord("purchase_order", 5))) << "kept apart from supplier 5";
  EXPECT_TRUE(loop.await(purchases.getPurchaseCacheRecord("supplier", 5)));
  EXPECT_TRUE(loop.await(promotions.getPromotionRuleByCode("twenty")));
  EXPECT_EQ(loop.await(queue.getSyncErrors()).size(), 2u);
}

}  // namespace
