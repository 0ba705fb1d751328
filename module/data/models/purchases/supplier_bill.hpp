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

struct BillableDelivery {
  // "purchase_order" for a purchase order; anything else is a goods receipt.
  std::string kind;
  std::int64_t id = 0;
  std::string number;
  std::string supplierName;
  std::optional<Timestamp> date;
  // Still to bill.
  double remaining = 0;

  bool isPurchaseOrder() const { return kind == "purchase_order"; }
  static BillableDelivery fromJson(const nlohmann::json& json);
  bool operator==(const BillableDelivery&) const = default;
};

struct BilledLine {
  std::string productName;
  double ordered = 0;
  double received = 0;
  double unitCost = 0;
  double value = 0;

  static BilledLine fromJson(const nlohmann::json& json);
  bool operator==(const BilledLine&) const = default;
};

struct InvoiceDraft {
  std::optional<std::int64_t> supplier;
  std::string supplierName;
  std::string paymentTerms;
  std::optional<std::int64_t> purchaseOrder;
  std::string purchaseOrderNumber;
  std::optional<std::int64_t> goodsReceipt;
  std::string goodsReceiptNumber;
  Timestamp invoiceDate{};
  Timestamp dueDate{};
  double subtotal = 0;
  double taxAmount = 0;
  // What is still to bill for the delivery.
  double totalAmount = 0;
  double receivedTotal = 0;
  double invoicedTotal = 0;
  double shipping = 0;
  std::vector<BilledLine> lines;
  bool fullyBilled = false;
  bool nothingReceived = false;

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
