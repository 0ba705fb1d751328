/*
 * Checks what a Receipt makes of an order's JSON: its numbers, tender and cashier, whether it
 * takes the legal form, and how it labels tax. Most tests take a fixture order, change only the
 * fields in question, and read the result through Receipt::fromOrder(). The others set fields on a
 * finished receipt or call the formatting functions directly. Many cases sit right at a rounding
 * or tolerance limit, so a small change to a rule shows here.
 */
#include "data/models/receipts/receipt.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/typed_amounts.hpp"
#include "data/models/receipts/receipt_formats.hpp"
#include "printing/receipt_fixtures.hpp"

namespace {

using json = nlohmann::json;

// `fiscal` goes into the business's options, not into the order: it says whether the business is
// linked to the tax service.
Receipt fromOrder(const json& order, bool fiscal = false) {
  return Receipt::fromOrder(order, testprinting::businessOptions(fiscal));
}

TEST(ReceiptTest, NumbersTendersAndCashierComeFromTheOrder) {
  json order = testprinting::saleOrder();
  // With no receipt number the order's number is used, trimmed and with "RCP-" before it.
  order.erase("receipt_number");
  order["order_number"] = "  SO-15 ";
  order.erase("tendered_amount");
  order["paid_amount"] = 50;
  order["change_amount"] = 5;
  Receipt receipt = Receipt::fromOrder(order, testprinting::businessOptions(), std::string("  "));
  EXPECT_EQ(receipt.receiptNumber, "RCP-SO-15");
  EXPECT_EQ(receipt.orderNumber, "SO-15");
  EXPECT_TRUE(receiptShouldShowOrderReference(receipt));
  // With no tendered amount it is worked out as paid plus change: 50 + 5 = 55, and 50 + 0 = 50 in
  // the second half.
  EXPECT_EQ(receipt.amountTendered, 55);
  EXPECT_EQ(receipt.cashierName, "Lina");  // a blank argument keeps the order's cashier
  EXPECT_EQ(receipt.customer->fullName, "Ama Banda");
  EXPECT_EQ(receipt.items.size(), 2u);
  EXPECT_EQ(receipt.items[1].quantityText(), "1.5");

  order["change_amount"] = 0;
  // With both numbers equal, an order reference would only repeat the receipt number, so it is not
  // shown.
  order["receipt_number"] = "SO-15";
  receipt = Receipt::fromOrder(order, testprinting::businessOptions(), std::string(" Mo "));
  EXPECT_EQ(receipt.amountTendered, 50);
  EXPECT_FALSE(receiptShouldShowOrderReference(receipt));
  EXPECT_EQ(receipt.cashierName, "Mo");
}

TEST(ReceiptTest, FiscalStatusDecidesTheLegalForm) {
  struct Case {
    bool enabled;
    const char* status;
    const char* lastError;
    bool fiscal;
    bool pendingRetry;
  };
  // "Not_Required" is recognised despite blanks and capitals and gives a plain receipt. A retry is
  // pending for the exact words "failed" and "pending", or when an error is recorded, even after
  // "submitted". Without the link neither applies, whatever the status.
  const Case cases[] = {
      {true, "  Not_Required ", nullptr, false, false}, {true, "submitted", nullptr, true, false},
      {true, "FAILED", nullptr, true, false},          {true, "failed", nullptr, true, true},
      {true, "pending", nullptr, true, true},          {true, "submitted", "timeout", true, true},
      {false, "failed", "timeout", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    json order = testprinting::fiscalOrder();
    order["mra_eis_status"] = c.status;
    if (c.lastError != nullptr) order["mra_eis_last_error"] = c.lastError;
    Receipt receipt = fromOrder(order, c.enabled);
    EXPECT_EQ(receipt.isMraEisReceipt(), c.fiscal);
    EXPECT_EQ(receipt.isMraEisPendingRetry(), c.pendingRetry);
    // The legal number follows the link, not the status.
    EXPECT_EQ(receipt.legalReceiptNumber(), c.enabled ? "MW-INV-000123" : "RCP-1001");
  }
}

TEST(ReceiptTest, BuyerAndReliefDetailsFallBack) {
  json order = testprinting::fiscalOrder();
  // A blank TIN counts as absent and the order's own value steps in. A certificate given as plain
  // text is not read, so it makes no relief supply.
  order["fiscal_metadata"] = {{"buyer_tin", "   "}, {"vat5_certificate_details", "CERT-1"}};
  Receipt receipt = fromOrder(order, true);
  EXPECT_EQ(receipt.buyerTin(), "C-55");
  EXPECT_EQ(receipt.buyerName(), "Ama Banda");
  EXPECT_FALSE(receipt.isReliefSupply());

  // A numeric TIN is turned into text, and the certificate's number is taken from the object and
  // trimmed. The company name set below goes before the customer's own name.
  order["fiscal_metadata"] = {{"buyer_tin", 1234}, {"vat5_certificate_details", {{"certificateNumber", " V5 "}}}};
  order["customer"]["company_name"] = "Banda & Sons";
  receipt = fromOrder(order, true);
  EXPECT_EQ(receipt.buyerTin(), "1234");
  EXPECT_EQ(receipt.buyerName(), "Banda & Sons");
  EXPECT_EQ(receipt.vat5CertificateNumber, "V5");
  EXPECT_TRUE(receipt.isReliefSupply());
}

TEST(ReceiptTest, TaxInclusionIsJudgedWithinTwoCents) {
  struct Case {
    double tax, subtotal, total;
    bool gross;
  };
  // With no tax the subtotal is not called gross, even when it equals the total. With tax, a gap
  // of 0.01 is accepted and one of 0.03 is not.
  const Case cases[] = {{0, 116, 116, false}, {16, 116, 116.01, true}, {16, 116, 116.03, false}};
  for (const auto& c : cases) {
    json order = testprinting::saleOrder();
    // Without items, only the order's own totals can decide.
    order["items"] = json::array();
    order["tax"] = c.tax;
    order["subtotal"] = c.subtotal;
    order["total"] = c.total;
    Receipt receipt = fromOrder(order);
    EXPECT_EQ(receipt.subtotalIsGrossTotal(), c.gross) << c.total;
    EXPECT_EQ(receipt.subtotalLabel(), c.gross ? "Items total" : "Subtotal");
  }
  json order = testprinting::saleOrder();
  // The same tolerance applied to a line: 100 + 16 = 116 against a price of 116.02, a gap of two
  // cents that still passes.
  order["items"] = json::parse(R"([{"product_name": "x", "tax": 16, "taxable_amount": 100, "total_price": 116.02}])");
  order["total"] = 500;
  EXPECT_TRUE(fromOrder(order).linePricesIncludeTax());
  EXPECT_EQ(fromOrder(order).taxLabel(), "VAT included");
  // Without a taxable amount there is nothing to compare the price with, so the line does not
  // count as including tax.
  order["items"] = json::parse(R"([{"product_name": "x", "tax": 16, "total_price": 116}])");
  EXPECT_FALSE(fromOrder(order).linePricesIncludeTax());
}

TEST(ReceiptTest, TitlesNamesAndQuantitiesRead) {
  Receipt receipt = testprinting::saleReceipt();
  // No title, a blank one and the word "receipt" in any case all count as the standard title.
  const std::pair<std::optional<std::string>, bool> titles[] = {
      {std::nullopt, false}, {"  ", false}, {"rEcEiPt", false}, {"Tax Invoice", true}};
  for (const auto& [title, custom] : titles) {
    receipt.title = title;
    EXPECT_EQ(receipt.hasCustomTitle(), custom);
  }
  receipt.title = " ";
  EXPECT_EQ(receipt.displayTitle(), "RECEIPT");
  receipt.businessName = "  ";
  EXPECT_EQ(receipt.displayBusinessName(), "BUSINESS");
  receipt.businessName = "Lakeside Grocers";
  EXPECT_EQ(receipt.displayBusinessName(), "LAKESIDE GROCERS");

  // Quantities keep at most three decimals and drop trailing zeros: 1.0004 rounds to 1.000 and
  // reads "1", while 0.125 stays whole.
  const std::pair<double, const char*> quantities[] = {{3.0, "3"}, {2.25, "2.25"}, {0.1, "0.1"}, {1.0004, "1"}, {0.125, "0.125"}};
  for (const auto& [quantity, text] : quantities) {
    ReceiptItem item;
    item.quantity = quantity;
    EXPECT_EQ(item.quantityText(), text);
  }
}

TEST(ReceiptTest, TaxBucketsAndLegalFormats) {
  json order = testprinting::saleOrder();
  // Lines a and b share a bucket because the rate id is trimmed: 100 + 50 = 150 taxable and 16.5 +
  // 8.25 = 24.75 tax. Line c names no taxable amount or code, so its price of 20 and the code
  // "TAX" are used. Line d has no tax and gives no bucket.
  order["items"] = json::parse(R"([
    {"product_name": "a", "tax": 16.5, "taxable_amount": 100, "tax_rate": 16.5, "tax_external_rate_id": "A", "total_price": 116.5},
    {"product_name": "b", "tax": 8.25, "taxable_amount": 50, "tax_rate": 16.5, "tax_external_rate_id": " A ", "total_price": 58.25},
    {"product_name": "c", "tax": 2, "total_price": 20},
    {"product_name": "d", "tax": 0, "tax_code": "Z", "total_price": 5}
  ])");
  const auto buckets = receiptTaxBreakdown(fromOrder(order));
  ASSERT_EQ(buckets.size(), 2u);
  EXPECT_EQ(buckets[0].label, "A 16.50%");
  EXPECT_EQ(buckets[0].taxableAmount, 150);
  EXPECT_DOUBLE_EQ(buckets[0].taxAmount, 24.75);
  EXPECT_EQ(buckets[1].code, "TAX");
  EXPECT_EQ(buckets[1].taxableAmount, 20);
  EXPECT_EQ(receiptRateText(16), "16%");
  {
    // The convention lasts only for this block; its destructor ends it before the checks that
    // follow.
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    EXPECT_EQ(receiptTaxBreakdown(fromOrder(order))[0].label, "A 16,50%") << "the label a customer reads";
    EXPECT_EQ(receiptRateText(16.5), "16.50%") << "the fiscal lines keep their fixed form";
  }

  EXPECT_EQ(fmtLegalMoney(0), "0.00");
  // The amount rounds to zero but keeps its sign.
  EXPECT_EQ(fmtLegalMoney(-0.004), "-0.00");
  EXPECT_EQ(fmtLegalMoney(1234.5), "1234.50");
  // 0.125 is exact in binary, so this is a true tie, and it is rounded away from zero.
  EXPECT_EQ(fmtLegalMoney(0.125), "0.13");

  Receipt receipt = testprinting::saleReceipt();
  EXPECT_EQ(fmtPdfDate(receipt), "2025-01-05 09:07");
}

}  // namespace
