// Goods receipts and supplier payments applied to the local copies of a real database file: product stock
// and prices, warehouse stock lines, the cached purchase order and the cached supplier invoice.

#include <gtest/gtest.h>

#include <map>

#include "data/services/offline_ids.hpp"
#include "sync/pull_fixture.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/purchases/local_purchases.hpp"
#include "data/local/stock/local_stock.hpp"

namespace {

using json = nlohmann::json;

// Each helper runs the database's asynchronous call to its end on the test's loop, so a test can
// check the stored result on its next line. Receipts made here go to warehouse 1.
class LocalReceiptsTest : public PullTest {
 protected:
  json product(std::int64_t id) { return loop.await(localDb().area<LocalCatalogue>().getProduct(id)).value(); }
  std::vector<json> lines() { return loop.await(localDb().area<LocalStock>().getStockItemMaps()); }
  void receive(json items) {
    loop.await(localDb().area<LocalPurchases>().applyGoodsReceiptStockIncrease({{"warehouse", 1}, {"items", std::move(items)}}));
  }
};

TEST_F(LocalReceiptsTest, TheAcceptedQuantityRaisesProductStockAndItsStockLine) {
  struct Case {
    const char* name;
    json line;
    double stock;
  };
  const std::vector<Case> cases{
      {"accepted 0 adds nothing", {{"quantity_accepted", 0}, {"quantity_received", 5}}, 10},
      {"accepted null takes the received", {{"quantity_accepted", nullptr}, {"quantity_received", 5}}, 15},
      {"accepted as text", {{"quantity_accepted", "3"}}, 13},
  };
  // The product is stored again with a stock of 10 in each round, so the cases do not add up: 10 +
  // 0, 10 + 5 and 10 + 3. An accepted 0 is a real answer and must not fall back to the received 5,
  // as null does.
  for (const auto& c : cases) {
    loop.await(localDb().area<LocalCatalogue>().insertProductModels({{{"id", 5}, {"name", "Flour"}, {"stock_quantity", 10}}}));
    json line = c.line;
    line["product"] = 5;
    receive(json::array({line}));
    EXPECT_EQ(product(5)["stock_quantity"], c.stock) << c.name;
  }
}

TEST_F(LocalReceiptsTest, APriceUpdateTakesOnlyThePricesGiven) {
  loop.await(localDb().area<LocalCatalogue>().insertProductModels({{{"id", 5}, {"name", "Flour"}, {"cost_price", 10}, {"selling_price", 20}, {"stock_quantity", -2}}}));
  // The blank selling price counts as not given, so 20 stays while the cost becomes 12.5. Stock
  // goes from -2 to -1, which is still out of stock.
  receive({{{"product", 5}, {"quantity_accepted", 1}, {"apply_price_update", true}, {"unit_cost", 12.5}, {"selling_price", " "}}});
  EXPECT_EQ(product(5)["cost_price"], 12.5);
  EXPECT_EQ(product(5)["selling_price"], 20.0);
  EXPECT_EQ(product(5)["stock_quantity"], -1.0);
  EXPECT_EQ(product(5)["is_out_of_stock"], true);
  // With the flag off, the unit cost of 99 must leave the stored cost alone.
  receive({{{"product", 5}, {"quantity_accepted", 1}, {"apply_price_update", false}, {"unit_cost", 99}}});
  EXPECT_EQ(product(5)["cost_price"], 12.5);
}

TEST_F(LocalReceiptsTest, StockLinesAreRaisedOrMadeUnderANegativeId) {
  loop.await(localDb().area<LocalStock>().insertStockItemModels({{{"id", 20}, {"warehouse", 1}, {"product", 5}, {"quantity_on_hand", 1}, {"quantity_reserved", 2}},
                                              {{"id", 21}, {"warehouse", 1}, {"product", 5}, {"variant", 3}, {"quantity_on_hand", 0}}}));
  // Product 6 has no line yet and comes twice in one receipt. The first item makes the line and
  // the second must find it, giving one line of 2 + 3 = 5 and three lines in all.
  receive({{{"product", 5}, {"quantity_accepted", 1}}, {{"product", 6}, {"quantity_accepted", 2}}, {{"product", 6}, {"quantity_accepted", 3}}});
  const auto all = lines();
  ASSERT_EQ(all.size(), 3u);
  // Lines are told apart by id, so the check does not depend on the order they are read in.
  for (const auto& line : all) {
    if (line["id"] == 20) {
      EXPECT_EQ(line["quantity_on_hand"], 2.0);
      EXPECT_EQ(line["quantity_available"], 0.0);
      EXPECT_EQ(line["is_out_of_stock"], true);
    } else if (line["id"] == 21) {
      EXPECT_EQ(line["quantity_on_hand"], 0.0);  // a variant's line is not the product's
    } else {
      EXPECT_LT(line["id"].get<std::int64_t>(), 0);
      EXPECT_EQ(line["source"], "offline_goods_receipt");
      EXPECT_EQ(line["quantity_on_hand"], 5.0);
    }
  }
}

TEST_F(LocalReceiptsTest, ANewStockLineTakesTheAllocatorsNextFreeIdAndReplacesNoOtherLine) {
  // The allocator hands out -5000 next, which a line made offline earlier holds already.
  TemporaryIds::reset([] { return std::int64_t{5000}; });
  loop.await(localDb().area<LocalStock>().insertStockItemModels({{{"id", -5000}, {"warehouse", 1}, {"product", 7}, {"quantity_on_hand", 4}}}));
  // Product 6 needs a new line. Taking -5000 would overwrite product 7's 4 units, so the id must
  // move on to -5001.
  receive({{{"product", 6}, {"quantity_accepted", 2}}});
  std::map<std::int64_t, json> byId;
  for (const auto& line : lines()) byId[line["id"].get<std::int64_t>()] = line;
  ASSERT_EQ(byId.size(), 2u);
  EXPECT_EQ(byId.at(-5000)["quantity_on_hand"], 4.0);
  ASSERT_TRUE(byId.contains(-5001));
  EXPECT_EQ(byId.at(-5001)["quantity_on_hand"], 2.0);
  EXPECT_EQ(byId.at(-5001)["source"], "offline_goods_receipt");
  // The id is noted in use: the next record made offline does not take it.
  EXPECT_EQ(TemporaryIds::instance().next(), -5002);
  // The allocator is shared by the process, so the fixed starting number is dropped before other
  // tests use it.
  TemporaryIds::reset();
}

TEST_F(LocalReceiptsTest, TheCachedPurchaseOrderAndInvoiceFollowReceiptsAndPayments) {
  // Product 6 is already received in full, so the order's status depends on product 5 alone.
  const json order{{"id", 30}, {"status", "sent"},
                   {"items", {{{"product", 5}, {"quantity", 10}, {"quantity_received", 0}}, {{"product", 6}, {"quantity", 5}, {"quantity_received", 5}}}}};
  struct Case {
    double accepted;
    const char* status;
    double backordered;
  };
  // Accepting 10 of 10 completes the order; accepting 9 leaves 10 - 9 = 1 backordered and the
  // order partial. Storing the order anew each round puts product 5 back to 0 received.
  for (const Case c : {Case{10, "received", 0}, Case{9, "partial", 1}}) {
    loop.await(localDb().area<LocalPurchases>().upsertPurchaseCacheRecord("purchase_order", order));
    loop.await(localDb().area<LocalPurchases>().applyGoodsReceiptToPurchaseOrderCache(
        {{"purchase_order", 30}, {"receipt_date", "2026-12-01"}, {"items", {{{"product", 5}, {"quantity_accepted", c.accepted}}}}}));
    const auto updated = loop.await(localDb().area<LocalPurchases>().getPurchaseCacheRecord("purchase_order", 30)).value();
    EXPECT_EQ(updated["status"], c.status);
    EXPECT_EQ(updated["items"][0]["quantity_backordered"], c.backordered);
    EXPECT_EQ(updated["actual_delivery_date"], "2026-12-01");
  }

  struct Payment {
    double amount;
    const char* status;
    double due;
  };
  // The invoice is stored anew with 40 of 100 paid, so 60 is owed each time. Paying 50 leaves 10,
  // and paying 59.99995 leaves 0.00005, too little to keep the invoice from counting as paid.
  for (const Payment p : {Payment{60, "paid", 0}, Payment{59.99995, "paid", 0}, Payment{50, "partial", 10}}) {
    loop.await(localDb().area<LocalPurchases>().upsertPurchaseCacheRecord("supplier_invoice", {{"id", 8}, {"total_amount", 100}, {"amount_paid", 40}}));
    loop.await(localDb().area<LocalPurchases>().applyPurchasePaymentToInvoiceCache({{"invoice", {{"id", 8}}}, {"amount", p.amount}}));
    const auto invoice = loop.await(localDb().area<LocalPurchases>().getPurchaseCacheRecord("supplier_invoice", 8)).value();
    EXPECT_EQ(invoice["status"], p.status) << p.amount;
    // The tolerance accepts an amount due of 0.00005 as well as an exact 0 for the payment that
    // falls just short.
    EXPECT_NEAR(invoice["amount_due"].get<double>(), p.due, 1e-4) << p.amount;
  }
}

}  // namespace
