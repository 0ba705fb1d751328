#pragma once
// Sales invoices as the server returns them and the local store keeps them, and the detail view of one
// invoice (payments, the sale behind it, credit notes, history, the voiding and correction answers).
//
// `Invoice::fromJson` fails (JsonReadError) when a text field holds another type or `items_data` is not
// a list of objects; every other field falls back to its default.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/pos/fiscal_fields.hpp"
#include "data/models/pos/vocabularies.hpp"

#define TAVRIN_INVOICE_ITEM_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", integer) \
  F(R, std::string, productName, {}, "product_name", textOr("")) \
  F(R, std::string, productSku, {}, "product_sku", textOr("")) \
  F(R, double, quantity, 0, "quantity", number) \
  F(R, double, unitPrice, 0, "unit_price", number) \
  F(R, double, discount, 0, "discount", number) \
  F(R, double, taxRate, 0, "tax_rate", number) \
  F(R, double, total, 0, "total", number)
struct InvoiceItem {
  TAVRIN_INVOICE_ITEM_FIELDS(TAVRIN_RECORD_MEMBER, InvoiceItem)

  static InvoiceItem fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toJson() const;
  bool operator==(const InvoiceItem&) const = default;
};

#define TAVRIN_INVOICE_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", integer) \
  F(R, std::string, invoiceNumber, {}, "invoice_number", textOr("")) \
  F(R, std::int64_t, order, 0, "order", integer) \
  F(R, std::string, orderNumber, {}, "order_number", textOr("")) \
  F(R, std::string, customerName, {}, "customer_name", textOr("")) \
  F(R, std::string, customerEmail, {}, "customer_email", textOr("")) \
  F(R, std::string, customerPhone, {}, "customer_phone", textOr("")) \
  F(R, std::string, customerTaxId, {}, "customer_tax_id", textOr("")) \
  F(R, std::string, billingAddress, {}, "billing_address", textOr("")) \
  F(R, std::string, shippingAddress, {}, "shipping_address", textOr("")) \
  F(R, Timestamp, invoiceDate, {}, "invoice_date", date) \
  /* None when the server gave no due date (a draft): never "due" on the day it was read. */ \
  F(R, std::optional<Timestamp>, dueDate, {}, "due_date", optDate, Put::ifSet) \
  F(R, std::optional<Timestamp>, paidAt, {}, "paid_at", optDate, Put::ifSet) \
  F(R, double, subtotal, 0, "subtotal", number) \
  F(R, double, taxAmount, 0, "tax_amount", number) \
  F(R, double, taxRate, 0, "tax_rate", number) \
  F(R, double, discountAmount, 0, "discount_amount", number) \
  F(R, std::optional<std::string>, discountReason, {}, "discount_reason", text, Put::ifSet) \
  F(R, double, shippingCost, 0, "shipping_cost", orKey("delivery_fee", number)) \
  F(R, double, totalAmount, 0, "total_amount", number) \
  F(R, double, amountPaid, 0, "amount_paid", number) \
  F(R, double, amountDue, 0, "amount_due", number) \
  F(R, std::string, currency, {}, "currency", currencyOrConfigured) \
  F(R, InvoiceStatus, status, InvoiceStatus::draft, "status", statusOf, Put::always, wireOf(invoiceStatusTable)) \
  /* The status as the server wrote it (lower case), kept for a word the client does not know: written back */ \
  /* as it came and shown as that word. */ \
  F(R, std::string, statusWord, {}, "status", statusWordOf, Put::never) \
  F(R, std::optional<std::string>, notes, {}, "notes", text, Put::ifSet) \
  F(R, std::string, terms, "Payment due within 30 days", "terms", textOr("Payment due within 30 days")) \
  F(R, std::string, footerNote, "Thank you for your business!", "footer_note", textOr("Thank you for your business!")) \
  F(R, std::optional<std::string>, pdfUrl, {}, "pdf_url", pdfUrlOf, Put::ifSet) \
  F(R, std::optional<Timestamp>, pdfGeneratedAt, {}, "pdf_generated_at", optDate, Put::ifSet) \
  F(R, std::optional<std::int64_t>, creditNoteFor, {}, "credit_note_for", optInteger, Put::ifSet) \
  TAVRIN_FISCAL_FIELDS(F, R, textOr("not_required"), text, optDate) \
  F(R, nlohmann::json, mraEisResponse, nlohmann::json::object(), "mra_eis_response", objectOrEmpty, Put::ifNotEmpty) \
  F(R, std::vector<InvoiceItem>, items, {}, "items_data", invoiceLines, Put::always, invoiceLineList) \
  F(R, std::string, shareUrl, {}, "share_url", textOr(""), Put::ifNotEmpty)
struct Invoice {
  TAVRIN_INVOICE_FIELDS(TAVRIN_RECORD_MEMBER, Invoice)

  static Invoice fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toJson() const;
  // The same keys and values, built as the device's store keeps them (keys in name order).
  nlohmann::json toStoredJson() const;

  // The status as a screen shows it: "Partially paid" for "partially_paid", the server's own word for one
  // the client does not know ("On hold" for "on_hold").
  std::string statusLabel() const;
  // The status as written: the known member's word, else the server's word.
  std::string statusWire() const;

  bool needsMraRetry() const;
  bool isMraFiscalized() const;
  // Whole days past the due date of an overdue invoice, else 0.
  int daysOverdue(Timestamp now) const;
  int daysOverdue() const;

  // Every field but the share address.
  bool operator==(const Invoice& other) const;
};

struct InvoicePaymentRecord {
  std::int64_t id = 0;
  double amount = 0;
  std::optional<Timestamp> paidOn = {};
  std::string paymentMethodLabel = {};
  std::string reference = {};
  std::string notes = {};
  std::string status = {};
  std::string receivedBy = {};
  std::optional<Timestamp> created = {};
  bool completedSale = false;
  std::optional<Timestamp> reversedAt = {};
  std::string reversedBy = {};
  std::string reversalReason = {};

  static InvoicePaymentRecord fromJson(const nlohmann::json& json);
  bool isReversed() const { return status == "reversed"; }
};

struct InvoiceSaleRef {
  std::int64_t id = 0;
  std::string orderNumber = {};
  std::string status = {};
  std::string paymentStatus = {};
  std::string paymentMethodLabel = {};
  std::optional<Timestamp> createdAt = {};

  static InvoiceSaleRef fromJson(const nlohmann::json& json);
};

struct InvoiceCreditNoteRef {
  std::int64_t id = 0;
  std::string invoiceNumber = {};
  std::optional<Timestamp> invoiceDate = {};
  double totalAmount = 0;
  std::string notes = {};

  static InvoiceCreditNoteRef fromJson(const nlohmann::json& json);
};

struct InvoiceActivity {
  std::optional<Timestamp> at = {};
  std::string kind = {};
  std::string text = {};

  static InvoiceActivity fromJson(const nlohmann::json& json);
};

struct InvoiceDetail {
  Invoice invoice = {};
  std::vector<InvoicePaymentRecord> payments = {};
  double paidBeforeInvoice = 0;
  std::vector<InvoiceCreditNoteRef> creditNotes = {};
  std::optional<InvoiceSaleRef> sale = {};
  std::vector<InvoiceActivity> activity = {};
  std::optional<std::int64_t> customerId = {};
  std::optional<std::string> voidBlocker = {};
  std::optional<nlohmann::json> voided = {};
  std::optional<nlohmann::json> replaces = {};
  std::optional<nlohmann::json> correctionDraft = {};
  bool editableDraft = false;

  static InvoiceDetail fromJson(const nlohmann::json& json);
  // An invoice known only from the local cache.
  static InvoiceDetail cached(const Invoice& invoice);
  bool canVoid() const { return voidBlocker && voidBlocker->empty(); }
};
