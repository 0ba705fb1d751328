/*
 * Builds the shared test data in layers. saleOrder() parses a fixed order as JSON, fiscalOrder()
 * adds the fiscal fields to a fresh copy of it, and businessOptions() supplies the header, tax and
 * code settings that are not part of the order. The two receipt functions run order and options
 * through Receipt::fromOrder. Nothing is cached, so a test may change what it gets without
 * affecting another.
 */
#pragma once
// Orders and receipts the printing tests share.

#include <nlohmann/json.hpp>

#include "data/models/receipts/receipt.hpp"

namespace testprinting {

// A cash sale of two lines with 16.5 % VAT included, a customer and a tendered amount.
inline nlohmann::json saleOrder() {
  // The amounts agree with each other: 2 x 58.25 = 116.5, made of 100 taxable and 16.5 tax; 1.5 x
  // 40 = 60 untaxed; 116.5 + 60 = 176.5; 200 - 176.5 = 23.5 change. Tests also expect texts built
  // from these values, such as receipt_RCP-1001.pdf.
  return nlohmann::json::parse(R"({
    "id": 7, "order_number": "SO-1001", "receipt_number": "RCP-1001",
    "customer": {"first_name": "Ama", "last_name": "Banda", "tax_id": "C-55"},
    "cashier_name": "Lina",
    "items": [
      {"product_name": "Maize flour 10 kg", "product_sku": "MF-10", "quantity": 2, "unit_price": 58.25,
       "total_price": 116.5, "taxable_amount": 100, "tax": 16.5, "tax_rate": 16.5, "tax_code": "A",
       "tax_name": "VAT", "is_taxable": true},
      {"product_name": "Cooking oil 2 l", "product_sku": "CO-2", "quantity": 1.5, "unit_price": 40,
       "total_price": 60, "is_taxable": false}
    ],
    "subtotal": 176.5, "tax": 16.5, "discount": 0, "total": 176.5,
    "payment_method": "cash", "paid_amount": 176.5, "tendered_amount": 200, "change_amount": 23.5,
    "mra_eis_status": "not_required", "created_at": "2025-01-05T09:07:03"
  })");
}

// The same sale fiscalised: invoice number, validation address and buyer details.
inline nlohmann::json fiscalOrder() {
  nlohmann::json order = saleOrder();
  order["mra_eis_status"] = "submitted";
  order["mra_eis_invoice_number"] = "MW-INV-000123";
  order["mra_eis_global_invoice_number"] = "G-77";
  order["mra_eis_validation_url"] = "https://eis.example.test/verify?inv=MW-INV-000123";
  order["fiscal_metadata"] = {{"buyer_tin", "10002345"}, {"buyer_name", "Banda Traders"}};
  return order;
}

// The flag switches only mraEisEnabled; fiscalReceipt() passes true along with the order that
// carries the invoice fields.
inline ReceiptOptions businessOptions(bool fiscal = false) {
  ReceiptOptions options;
  options.businessName = "Lakeside Grocers";
  options.businessAddress = "Plot 12, Area 3, Lilongwe";
  options.businessPhone = "+265 1 234 567";
  options.taxId = "70001234";
  options.isVatRegistered = true;
  options.footerNote = "Thank you for shopping with us!";
  options.mraEisEnabled = fiscal;
  options.showQrCode = true;
  options.showBarcode = true;
  return options;
}

inline Receipt saleReceipt() { return Receipt::fromOrder(saleOrder(), businessOptions()); }
inline Receipt fiscalReceipt() { return Receipt::fromOrder(fiscalOrder(), businessOptions(true)); }

}  // namespace testprinting
