#pragma once
// What the supplier bills service reads and decides: the deliveries that still have value to bill, the
// server's prepared draft of a bill for one of them, and the rules of the bill form that need nothing of
// the screen (the amount inputs, the match of a bill against what is left to bill, the failure text of an
// answer).
//
// The readers are tolerant: an id reads from an integer or a decimal text (a real number such as 7.0 is
// none), a text from any value's text form, an amount from a number or a number as text (0 otherwise).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/record_fields.hpp"

#define TAVRIN_BILLABLE_DELIVERY_FIELDS(F, R) \
  /* "purchase_order" for a purchase order; anything else is a goods receipt. */ \
  F(R, std::string, kind, {}, "kind", kBillText) \
  F(R, std::int64_t, id, 0, "id", kWhole) \
  F(R, std::string, number, {}, "number", kBillText) \
  F(R, std::string, supplierName, {}, "supplier_name", kBillText) \
  F(R, std::optional<Timestamp>, date, {}, "date", onValue([](const json& value) -> std::optional<Timestamp> { if (value.is_null()) return std::nullopt; return parseIsoTimestamp(sb::text(value)); })) \
  /* Still to bill. */ \
  F(R, double, remaining, 0, "remaining", kAmount)
struct BillableDelivery {
  TAVRIN_BILLABLE_DELIVERY_FIELDS(TAVRIN_RECORD_MEMBER, BillableDelivery)

  bool isPurchaseOrder() const { return kind == "purchase_order"; }
  static BillableDelivery fromJson(const nlohmann::json& json);
  bool operator==(const BillableDelivery&) const = default;
};

#define TAVRIN_BILLED_LINE_FIELDS(F, R) \
  F(R, std::string, productName, {}, "product_name", kBillText) \
  F(R, double, ordered, 0, "ordered", kAmount) \
  F(R, double, received, 0, "received", kAmount) \
  F(R, double, unitCost, 0, "unit_cost", kAmount) \
  F(R, double, value, 0, "value", kAmount)
struct BilledLine {
  TAVRIN_BILLED_LINE_FIELDS(TAVRIN_RECORD_MEMBER, BilledLine)

  static BilledLine fromJson(const nlohmann::json& json);
  bool operator==(const BilledLine&) const = default;
};

#define TAVRIN_INVOICE_DRAFT_FIELDS(F, R) \
  F(R, std::optional<std::int64_t>, supplier, {}, "supplier", kWhole) \
  F(R, std::string, supplierName, {}, "supplier_name", kBillText) \
  F(R, std::string, paymentTerms, {}, "payment_terms", kBillText) \
  F(R, std::optional<std::int64_t>, purchaseOrder, {}, "purchase_order", kWhole) \
  F(R, std::string, purchaseOrderNumber, {}, "purchase_order_number", kBillText) \
  F(R, std::optional<std::int64_t>, goodsReceipt, {}, "goods_receipt", kWhole) \
  F(R, std::string, goodsReceiptNumber, {}, "goods_receipt_number", kBillText) \
  F(R, Timestamp, invoiceDate, {}, "invoice_date", onValue(&timeOrNow)) \
  F(R, Timestamp, dueDate, {}, "due_date", onValue(&timeOrNow)) \
  F(R, double, subtotal, 0, "subtotal", kAmount) \
  F(R, double, taxAmount, 0, "tax_amount", kAmount) \
  /* What is still to bill for the delivery. */ \
  F(R, double, totalAmount, 0, "total_amount", kAmount) \
  F(R, double, receivedTotal, 0, "received_total", kAmount) \
  F(R, double, invoicedTotal, 0, "invoiced_total", kAmount) \
  F(R, double, shipping, 0, "shipping", kAmount) \
  F(R, std::vector<BilledLine>, lines, {}, "lines", readBilledLines) \
  F(R, bool, fullyBilled, false, "fully_billed", kTrue) \
  F(R, bool, nothingReceived, false, "nothing_received", kTrue)
struct InvoiceDraft {
  TAVRIN_INVOICE_DRAFT_FIELDS(TAVRIN_RECORD_MEMBER, InvoiceDraft)

  static InvoiceDraft fromJson(const nlohmann::json& json);
  // Calendar days from the invoice date to the due date, each taken as the local day it falls on: a bill
  // dated during the day and due on a date fifteen days on is "15 days" (Net 15), never 14.
  int termDays() const;
  // The purchase order's number, else the goods receipt's.
  const std::string& sourceNumber() const { return purchaseOrderNumber.empty() ? goodsReceiptNumber : purchaseOrderNumber; }
};

namespace supplier_bill {

// The readers of the bills records.
std::optional<std::int64_t> wholeNumber(const nlohmann::json& value);
std::string text(const nlohmann::json& value);
double amount(const nlohmann::json& value);


enum class MatchOutcome { matched, over, under };
struct MatchResult {
  double difference = 0;
  MatchOutcome outcome = MatchOutcome::matched;
  bool operator==(const MatchResult&) const = default;
};
// "matched", "over" or "under".
const char* outcomeText(MatchOutcome outcome);

// The bill's total against what is left to bill, within 1 % of that (never less than 0.01); a difference
// of exactly the tolerance still matches, and a match has difference 0.
MatchResult checkBill(double total, double remaining);

// The failure text of an answer that is not 2xx: the server's "error", "detail" or "non_field_errors"
// (the first present), else every value of the object in its order; a text body is read as JSON first;
// else "The server could not do that (error <status>).".
std::string answerMessage(const nlohmann::ordered_json& body, int status);


}  // namespace supplier_bill
