// A business's file as the release before this schema version left it, with the tables that release made on
// first use, opened by the local data service: the rows read back through the stores' own operations, and
// each table takes new rows.
#include <set>

#include <fmt/format.h>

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

// The file of the version before, upgraded: its orders and invoices are listed from their keys as before
// (the whole orders list newest first), and two rows of one order or invoice id (a row whose record names another row's id, or two
// rows whose records name one id no row has) still leave the lists to the decoded records.
TEST_F(ServicesTest, AFileOfTheVersionBeforeListsItsOrdersAndInvoicesAndFindsRowsOfOneIdAsBefore) {
  earlier::write(folder / "tavrin_shop.db", {.version = AppDatabase::kSchemaVersion - 1, .madeOnFirstUse = true});
  auto& local = LocalDbService::instance();
  loop.await(local.configureForTenant("shop"));
  auto& sales = local.area<LocalSalesDocuments>();
  loop.await(sales.upsertOrderModel({{"id", 9}, {"order_number", "ORD-9"}, {"created_at", "2024-01-16T09:00:00Z"}}));
  loop.await(sales.upsertInvoiceModel({{"id", 10}, {"invoice_number", "INV-10"}, {"order_id", 9}, {"status", "paid"},
                                       {"invoice_date", "2024-01-16T09:00:00Z"}, {"due_date", "2024-01-16T09:00:00Z"}}));

  // The ids the listed keys name; none when the list is not read from the keys.
  const auto idsOf = [](const auto& keys, auto id) -> std::optional<std::set<std::int64_t>> {
    if (!keys) return std::nullopt;
    std::set<std::int64_t> ids;
    for (const auto& key : *keys) ids.insert(key.*id);
    return ids;
  };
  const auto orderIds = [&] { return idsOf(loop.await(sales.listOrderKeys({})), &LocalOrderKey::orderId); };
  const auto invoiceIds = [&] { return idsOf(loop.await(sales.listInvoiceKeys({})), &LocalInvoiceKey::invoiceId); };
  EXPECT_EQ(orderIds(), (std::set<std::int64_t>{7, 9}));
  std::vector<std::string> numbers;
  for (const auto& order : loop.await(sales.getOrderModels())) numbers.push_back(order["order_number"]);
  EXPECT_EQ(numbers, (std::vector<std::string>{"ORD-9", "ORD-7"}));
  EXPECT_EQ(invoiceIds(), (std::set<std::int64_t>{8, 10}));

  auto& db = local.database();
  const auto storeOrder = [&](std::int64_t row, std::int64_t named, const char* time) {
    const json record{{"id", named}, {"order_number", fmt::format("ORD-{}", named)}, {"created_at", time}};
    loop.await(db.customStatement("INSERT INTO orders (id, created_at, data_json) VALUES (?, ?, ?)",
                                  {row, std::string(time), record.dump()}));
  };
  const auto storeInvoice = [&](std::int64_t row, std::int64_t named) {
    const json record{{"id", named}, {"invoice_number", fmt::format("INV-{}", named)}, {"invoice_date", "2024-01-17T09:00:00Z"},
                      {"due_date", "2024-01-17T09:00:00Z"}};
    loop.await(db.customStatement("INSERT INTO invoices (id, invoice_date, due_date, data_json) VALUES (?, ?, ?, ?)",
                                  {row, std::string("2024-01-17T09:00:00Z"), std::string("2024-01-17T09:00:00Z"), record.dump()}));
  };
  const auto remove = [&](const char* table, std::int64_t row) {
    loop.await(db.customStatement(fmt::format("DELETE FROM {} WHERE id = ?", table), {row}));
  };
  // A record that names an id no other row holds is listed by it.
  storeOrder(50, 5, "2024-01-17T09:00:00Z");
  EXPECT_EQ(orderIds(), (std::set<std::int64_t>{5, 7, 9}));
  storeInvoice(60, 6);
  EXPECT_EQ(invoiceIds(), (std::set<std::int64_t>{6, 8, 10}));
  // Two such records of one id; then a record of an id another row holds as its own.
  storeOrder(51, 5, "2024-01-18T09:00:00Z");
  EXPECT_EQ(orderIds(), std::nullopt);
  remove("orders", 51);
  EXPECT_EQ(orderIds(), (std::set<std::int64_t>{5, 7, 9}));
  storeOrder(70, 7, "2024-01-18T09:00:00Z");
  EXPECT_EQ(orderIds(), std::nullopt);
  storeInvoice(61, 6);
  EXPECT_EQ(invoiceIds(), std::nullopt);
  remove("invoices", 61);
  EXPECT_EQ(invoiceIds(), (std::set<std::int64_t>{6, 8, 10}));
  storeInvoice(80, 8);
  EXPECT_EQ(invoiceIds(), std::nullopt);
}

}  // namespace
