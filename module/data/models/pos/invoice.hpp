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
#include "data/models/pos/vocabularies.hpp"

struct InvoiceItem {
  std::int64_t id = 0;
  std::string productName = {};
  std::string productSku = {};
  double quantity = 0;
  double unitPrice = 0;
  double discount = 0;
  double taxRate = 0;
  double total = 0;

  static InvoiceItem fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toJson() const;
  bool operator==(const InvoiceItem&) const = default;
};

struct Invoice {
  std::int64_t id = 0;
  std::string invoiceNumber = {};
  std::int64_t order = 0;
  std::string orderNumber = {};
  std::string customerName = {};
  std::string customerEmail = {};
  std::string customerPhone = {};
  std::string customerTaxId = {};
  std::string billingAddress = {};
  std::string shippingAddress = {};
  Timestamp invoiceDate{};
  Timestamp dueDate{};
  std::optional<Timestamp> paidAt = {};
  double subtotal = 0;
  double taxAmount = 0;
  double taxRate = 0;
  double discountAmount = 0;
  std::optional<std::string> discountReason = {};
  double shippingCost = 0;
  double totalAmount = 0;
  double amountPaid = 0;
  double amountDue = 0;
  std::string currency = {};
  InvoiceStatus status = InvoiceStatus::draft;
  // The status as the server wrote it (lower case), kept for a word the client does not know: written back
  // as it came and shown as that word.
  std::string statusWord = {};
  std::optional<std::string> notes = {};
  std::string terms = "Payment due within 30 days";
  std::string footerNote = "Thank you for your business!";
  std::optional<std::string> pdfUrl = {};
  std::optional<Timestamp> pdfGeneratedAt = {};
  std::optional<std::int64_t> creditNoteFor = {};
  std::string mraEisStatus = "not_required";
  std::optional<std::string> mraEisInvoiceNumber = {};
  std::optional<std::string> mraEisGlobalInvoiceNumber = {};
  std::optional<std::string> mraEisValidationUrl = {};
  std::optional<std::string> mraEisQrCode = {};
  std::optional<std::string> mraEisOfflineSignature = {};
  std::optional<Timestamp> mraEisSubmittedAt = {};
  std::optional<std::string> mraEisLastError = {};
  nlohmann::json mraEisResponse = nlohmann::json::object();
  std::vector<InvoiceItem> items = {};
  std::string shareUrl = {};

  static Invoice fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toJson() const;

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
