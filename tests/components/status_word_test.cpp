/*
 * Reads records from JSON and checks their status both ways, as the label shown and as the word
 * written back. An unknown word becomes a label with blanks for its underscores and a capital in
 * front. Purchase orders, receipts and invoices label themselves, while an order keeps the unknown
 * word in a field that statusLabel takes beside a known label.
 */
#include "core/utils/status_word.hpp"

#include <gtest/gtest.h>

#include "data/models/pos/order.hpp"
#include "data/models/purchases/goods_receipt.hpp"
#include "data/models/purchases/purchase_order.hpp"
#include "data/models/purchases/supplier_invoice.hpp"

namespace {

using json = nlohmann::json;

// Each record shows a status word it does not know as the server wrote it, and writes it back unchanged;
// a word it knows keeps its own label.
TEST(StatusWords, AStatusTheClientDoesNotKnowIsShownAndKeptAsSent) {
  const PurchaseOrder order = PurchaseOrder::fromJson({{"id", 1}, {"status", "awaiting_budget"}});
  EXPECT_EQ(order.statusLabel(), "Awaiting budget");
  EXPECT_EQ(order.toJson()["status"], "awaiting_budget");
  EXPECT_EQ(PurchaseOrder::fromJson(order.toJson()).statusLabel(), "Awaiting budget");
  // Known labels belong to the record: the same word partial reads Partially Paid on the supplier
  // invoice below.
  EXPECT_EQ(PurchaseOrder::fromJson({{"id", 1}, {"status", "partial"}}).statusLabel(), "Partially Received");

  const GoodsReceipt receipt = GoodsReceipt::fromJson({{"id", 2}, {"warehouse", 3}, {"status", "in_transit"}});
  EXPECT_EQ(receipt.statusLabel(), "In transit");
  EXPECT_EQ(receipt.toJson()["status"], "in_transit");
  EXPECT_EQ(GoodsReceipt::fromJson({{"id", 2}, {"warehouse", 3}, {"status", "completed"}}).statusLabel(), "Completed");

  const SupplierInvoice bill = SupplierInvoice::fromJson({{"id", 4}, {"status", "scheduled"}});
  EXPECT_EQ(bill.statusLabel(), "Scheduled");
  EXPECT_EQ(bill.toJson()["status"], "scheduled");
  EXPECT_EQ(SupplierInvoice::fromJson({{"id", 4}, {"status", "partial"}}).statusLabel(), "Partially Paid");

  const Order sale = Order::fromJson({{"id", 5}, {"status", "On_Hold"}, {"payment_status", "deposit_paid"}});
  // An order lowers the case before it looks the word up, so On_Hold is kept as on_hold, and
  // COMPLETED below is a known word that leaves this field empty.
  EXPECT_EQ(sale.unknownStatus, "on_hold");
  // Pending is only the fallback; an unknown word that is not empty wins over it.
  EXPECT_EQ(statusLabel("Pending", sale.unknownStatus), "On hold");
  EXPECT_EQ(sale.toJson()["status"], "on_hold");
  EXPECT_EQ(sale.toJson()["payment_status"], "deposit_paid");
  EXPECT_EQ(Order::fromJson(sale.toJson()), sale);
  const Order known = Order::fromJson({{"id", 5}, {"status", "COMPLETED"}});
  EXPECT_EQ(known.unknownStatus, "");
  EXPECT_EQ(known.toJson()["status"], "completed");
}

}  // namespace
