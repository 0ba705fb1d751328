#pragma once
// What the business owes and pays its suppliers: a supplier's bill, and one payment to a supplier.
//
// Reading never fails: every field has a reader that takes the shapes the server sends (numbers as
// numbers or texts, a related record as its id or a nested object) and falls back to its default. A
// time the answer did not carry reads as the moment of reading for display and is not written back.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/record_fields.hpp"
#include "data/models/purchases/vocabularies.hpp"

#define TAVRIN_SUPPLIER_INVOICE_FIELDS(F, R) \
  /* None for a bill the server does not know yet. */ \
  F(R, std::optional<std::int64_t>, id, {}) \
  /* The supplier's own number. */ \
  F(R, std::string, invoiceNumber, {}) \
  F(R, std::int64_t, purchaseOrder, 0) \
  F(R, std::string, purchaseOrderNumber, {}) \
  F(R, std::int64_t, supplier, 0) \
  F(R, std::string, supplierName, {}) \
  F(R, Timestamp, invoiceDate, {}) \
  F(R, Timestamp, dueDate, {}) \
  F(R, std::optional<std::string>, reference, {}) \
  F(R, double, subtotal, 0) \
  F(R, double, taxAmount, 0) \
  F(R, double, totalAmount, 0) \
  F(R, double, amountPaid, 0) \
  F(R, double, amountDue, 0) \
  F(R, SupplierInvoiceStatus, status, SupplierInvoiceStatus::pending) \
  /* The server's status word when it is none the client knows (see core/utils/status_word.hpp). */ \
  F(R, std::string, unknownStatus, {}) \
  F(R, std::optional<std::string>, notes, {}) \
  F(R, Timestamp, createdAt, {}) \
  F(R, std::string, goodsReceiptNumber, {}) \
  F(R, int, daysOverdue, 0) \
  /* The server's verdict of the bill against the goods received ("matching", when it is an object). */ \
  F(R, std::optional<std::string>, matchingState, {}, "state", rd::trimmedText) \
  F(R, std::optional<double>, matchingReceivedTotal, {}, "received_total", rd::number) \
  F(R, std::optional<double>, matchingInvoicedTotal, {}, "invoiced_total", rd::number) \
  F(R, std::optional<double>, matchingVariance, {}, "variance", rd::number) \
  F(R, bool, invoiceDateSent, false) \
  F(R, bool, dueDateSent, false) \
  F(R, bool, createdAtSent, false)
struct SupplierInvoice {
  TAVRIN_SUPPLIER_INVOICE_FIELDS(TAVRIN_RECORD_MEMBER, SupplierInvoice)

  static SupplierInvoice fromJson(const nlohmann::json& json);
  nlohmann::json toJson() const;

  // The purchase order's number, else the goods receipt's.
  const std::string& sourceNumber() const { return purchaseOrderNumber.empty() ? goodsReceiptNumber : purchaseOrderNumber; }
  // Due before `now`, and neither paid nor disputed; never without a due date.
  bool isOverdue(Timestamp now = currentTimestamp()) const;

  // Id, number, total, amount due and status.
  // The status as a screen shows it: its label, or the server's word for one the client does not know.
  std::string statusLabel() const;
  bool operator==(const SupplierInvoice& other) const;
};

struct PurchasePayment {
  std::optional<std::int64_t> id;
  std::string paymentNumber;
  std::int64_t invoice = 0;
  std::string invoiceNumber;
  std::int64_t purchaseOrder = 0;
  std::string purchaseOrderNumber;
  std::int64_t supplier = 0;
  std::string supplierName;
  Timestamp paymentDate{};
  double amount = 0;
  PurchasePaymentMethod paymentMethod = PurchasePaymentMethod::cash;
  // A cheque number or card reference.
  std::optional<std::string> referenceNumber;
  std::optional<std::string> bankAccount;
  std::optional<std::string> transactionId;
  std::optional<std::string> notes;
  Timestamp createdAt{};
  bool paymentDateSent = false;
  bool createdAtSent = false;

  static PurchasePayment fromJson(const nlohmann::json& json);
  nlohmann::json toJson() const;

  // Id, number, invoice, amount, method and payment date.
  bool operator==(const PurchasePayment& other) const;
};
