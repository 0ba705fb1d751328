#pragma once
// The records of requests for quotation, read from the server's answers (and from the purchase cache's
// copies of the same answers): the request with its items and supplier invitations, a supplier's quotation
// with its lines, the comparison of a request's quotations, the supplier portal's view of an invitation, a
// message of a request's conversation, the server's reading of a filled-in price sheet, and the quotation
// lines a conversion could not match to catalogue products.
//
// The records have no writer: the screens assemble the bodies of every write. Readers never fail on a
// missing key. Statuses are lower-case wire texts compared literally. A flag is true only for the JSON
// boolean true: these records take no texts or numbers for flags.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/record_fields.hpp"

#define TAVRIN_REQUEST_FOR_QUOTATION_ITEM_FIELDS(F, R) \
  /* What quotation lines point to. */ \
  F(R, std::int64_t, id, 0, "id", by<&Fields::integer>) \
  /* 0 for an item requested by name only. */ \
  F(R, std::int64_t, product, 0, "product", by<&Fields::integer>) \
  F(R, std::string, productName, {}, "product_name", by<&Fields::text>) \
  F(R, std::optional<std::int64_t>, variant, {}, "variant", by<&Fields::optInteger>) \
  F(R, std::optional<std::string>, variantName, {}, "variant_name", by<&Fields::optText>) \
  F(R, double, quantity, 0, "quantity", by<&Fields::decimal>) \
  /* 0 when the buyer set none. */ \
  F(R, double, targetUnitCost, 0, "target_unit_cost", by<&Fields::decimal>) \
  F(R, std::string, notes, {}, "notes", by<&Fields::text>)
struct RequestForQuotationItem {
  TAVRIN_REQUEST_FOR_QUOTATION_ITEM_FIELDS(TAVRIN_RECORD_MEMBER, RequestForQuotationItem)

  static RequestForQuotationItem fromJson(const nlohmann::json& object);
  // The product's name, else "Product #<id>", with " (<variant>)" for a named variant.
  std::string label() const;
  // Id, product, variant and quantity.
  bool operator==(const RequestForQuotationItem& other) const;
};

// One supplier invited to a request, as the business sees it.
#define TAVRIN_REQUEST_FOR_QUOTATION_INVITE_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", by<&Fields::integer>) \
  F(R, std::int64_t, supplier, 0, "supplier", by<&Fields::integer>) \
  F(R, std::string, supplierName, {}, "supplier_name", by<&Fields::text>) \
  F(R, std::string, supplierCode, {}, "supplier_code", by<&Fields::text>) \
  /* invited, viewed, acknowledged, responded, declined, no_response. */ \
  F(R, std::string, status, {}, "status", by<&Fields::text>) \
  F(R, std::optional<Timestamp>, sentAt, {}, "sent_at", by<&Fields::date>) \
  F(R, std::string, notes, {}, "notes", by<&Fields::text>)
struct RequestForQuotationInvite {
  TAVRIN_REQUEST_FOR_QUOTATION_INVITE_FIELDS(TAVRIN_RECORD_MEMBER, RequestForQuotationInvite)

  static RequestForQuotationInvite fromJson(const nlohmann::json& object);
  // The supplier's name, else "Supplier #<id>".
  std::string displayName() const;
  // How far the supplier got, for people ("Not opened yet", "Will quote", ...).
  std::string progressLabel() const;
  // Id, supplier and status.
  bool operator==(const RequestForQuotationInvite& other) const;
};

// The label of an invitation status; an unknown one is shown as it is.
std::string rfqInviteStatusLabel(std::string_view status);

#define TAVRIN_REQUEST_FOR_QUOTATION_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", by<&Fields::integer>) \
  F(R, std::string, rfqNumber, {}, "rfq_number", by<&Fields::text>) \
  /* The purchase requisition it came from; empty when none. */ \
  F(R, std::string, requisitionNumber, {}, "requisition_number", by<&Fields::text>) \
  F(R, std::string, title, {}, "title", by<&Fields::text>) \
  /* draft, sent, awaiting_quotes, quotes_received, closed, cancelled. */ \
  F(R, std::string, status, {}, "status", by<&Fields::text>) \
  F(R, std::string, statusDisplay, {}, "status_display", by<&Fields::text>) \
  F(R, std::optional<Timestamp>, issueDate, {}, "issue_date", by<&Fields::date>) \
  /* Quotes are due by then. */ \
  F(R, std::optional<Timestamp>, dueDate, {}, "due_date", by<&Fields::date>) \
  F(R, std::string, requestedByName, {}, "requested_by_name", by<&Fields::text>) \
  F(R, std::int64_t, supplierCount, 0, "supplier_count", by<&Fields::integer>) \
  F(R, std::int64_t, quoteCount, 0, "quote_count", by<&Fields::integer>) \
  /* Shown to suppliers. */ \
  F(R, std::string, terms, {}, "terms", by<&Fields::text>) \
  F(R, std::string, notes, {}, "notes", by<&Fields::text>) \
  F(R, std::vector<RequestForQuotationItem>, items, {}, "items", objectsOf<RequestForQuotationItem>) \
  /* Short item descriptions of list answers, and the item count that goes with them. */ \
  F(R, std::vector<std::string>, itemPreview, {}) \
  F(R, std::optional<std::int64_t>, itemPreviewCount, {}) \
  F(R, std::vector<RequestForQuotationInvite>, supplierInvites, {}, "supplier_invites", objectsOf<RequestForQuotationInvite>) \
  /* Whether suppliers see the target unit costs. */ \
  F(R, bool, shareTargetPrices, false, "share_target_prices", by<&Fields::flag>)
struct RequestForQuotation {
  TAVRIN_REQUEST_FOR_QUOTATION_FIELDS(TAVRIN_RECORD_MEMBER, RequestForQuotation)

  static RequestForQuotation fromJson(const nlohmann::json& object);
  // Still running: draft, sent, awaiting_quotes or quotes_received.
  bool isOpen() const;
  // Gone to suppliers and still running.
  bool isOut() const { return isOpen() && status != "draft"; }
  bool canSend() const { return status == "draft"; }
  // Id, number, status, quote count, item preview and its count.
  bool operator==(const RequestForQuotation& other) const;
};

#define TAVRIN_SUPPLIER_QUOTATION_LINE_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", by<&Fields::integer>) \
  /* The requested item this line prices. */ \
  F(R, std::optional<std::int64_t>, rfqItem, {}, "rfq_item", by<&Fields::optInteger>) \
  F(R, std::int64_t, product, 0, "product", by<&Fields::integer>) \
  F(R, std::string, productName, {}, "product_name", by<&Fields::text>) \
  F(R, std::optional<std::int64_t>, variant, {}, "variant", by<&Fields::optInteger>) \
  F(R, double, quantity, 0, "quantity", by<&Fields::decimal>) \
  F(R, double, unitCost, 0, "unit_cost", by<&Fields::decimal>) \
  F(R, double, discountAmount, 0, "discount_amount", by<&Fields::decimal>) \
  F(R, double, taxRate, 0, "tax_rate", by<&Fields::decimal>) \
  F(R, double, lineTotal, 0, "line_total", by<&Fields::decimal>) \
  /* As sent: "available", "in_stock", "backorder", "partial" or "unavailable". */ \
  F(R, std::string, availability, {}, "availability", by<&Fields::text>) \
  F(R, std::string, supplierSku, {}, "supplier_sku", by<&Fields::text>) \
  F(R, std::string, notes, {}, "notes", by<&Fields::text>)
struct SupplierQuotationLine {
  TAVRIN_SUPPLIER_QUOTATION_LINE_FIELDS(TAVRIN_RECORD_MEMBER, SupplierQuotationLine)

  static SupplierQuotationLine fromJson(const nlohmann::json& object);
  // Anything but "unavailable" (an empty value included) can be ordered.
  bool isAvailable() const { return availability != "unavailable"; }
  // Id, product, quantity, unit cost and line total.
  bool operator==(const SupplierQuotationLine& other) const;
};

#define TAVRIN_SUPPLIER_QUOTATION_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", by<&Fields::integer>) \
  F(R, std::string, quotationNumber, {}, "quotation_number", by<&Fields::text>) \
  /* "business" (recorded by the business) or "supplier" (sent from the portal). */ \
  F(R, std::string, source, "business", "source", textOrDefault) \
  F(R, std::int64_t, revision, 1, "revision", revisionOf) \
  /* The buyer's note when a revision was asked for. */ \
  F(R, std::string, revisionNote, {}, "revision_note", by<&Fields::text>) \
  F(R, std::optional<std::int64_t>, rfq, {}, "rfq", by<&Fields::optInteger>) \
  F(R, std::string, rfqTitle, {}, "rfq_title", by<&Fields::text>) \
  F(R, std::optional<std::int64_t>, supplier, {}, "supplier", by<&Fields::optInteger>) \
  /* The business's own notes; never from the supplier. */ \
  F(R, std::string, internalNotes, {}, "internal_notes", by<&Fields::text>) \
  /* The purchase order made from this quotation. */ \
  F(R, std::optional<std::int64_t>, purchaseOrderId, {}, "purchase_order_id", by<&Fields::optInteger>) \
  F(R, std::string, purchaseOrderNumber, {}, "purchase_order_number", by<&Fields::text>) \
  F(R, std::string, rfqNumber, {}, "rfq_number", by<&Fields::text>) \
  F(R, std::string, supplierName, {}, "supplier_name", by<&Fields::text>) \
  F(R, std::string, supplierReference, {}, "supplier_reference", by<&Fields::text>) \
  /* received, under_review, revision_requested, selected, rejected, expired, converted_to_po. */ \
  F(R, std::string, status, {}, "status", by<&Fields::text>) \
  F(R, std::string, statusDisplay, {}, "status_display", by<&Fields::text>) \
  F(R, std::optional<Timestamp>, quoteDate, {}, "quote_date", by<&Fields::date>) \
  F(R, std::optional<Timestamp>, validUntil, {}, "valid_until", by<&Fields::date>) \
  F(R, std::int64_t, leadTimeDays, 0, "lead_time_days", by<&Fields::integer>) \
  /* The business's currency when the answer names none. */ \
  F(R, std::string, currency, {}, "currency", currencyOf) \
  F(R, double, subtotal, 0, "subtotal", by<&Fields::decimal>) \
  F(R, double, shippingCost, 0, "shipping_cost", by<&Fields::decimal>) \
  F(R, double, taxAmount, 0, "tax_amount", by<&Fields::decimal>) \
  F(R, double, discountAmount, 0, "discount_amount", by<&Fields::decimal>) \
  F(R, double, totalAmount, 0, "total_amount", by<&Fields::decimal>) \
  F(R, std::int64_t, lineCount, 0, "line_count", by<&Fields::integer>) \
  F(R, std::string, paymentTerms, {}, "payment_terms", by<&Fields::text>) \
  F(R, std::string, deliveryTerms, {}, "delivery_terms", by<&Fields::text>) \
  F(R, std::string, notes, {}, "notes", by<&Fields::text>) \
  F(R, std::vector<SupplierQuotationLine>, lines, {}, "lines", objectsOf<SupplierQuotationLine>)
struct SupplierQuotation {
  TAVRIN_SUPPLIER_QUOTATION_FIELDS(TAVRIN_RECORD_MEMBER, SupplierQuotation)

  static SupplierQuotation fromJson(const nlohmann::json& object);
  bool canSelect() const;
  // No purchase order yet, and selected or still selectable.
  bool canConvertToPo() const;
  bool fromSupplier() const { return source == "supplier"; }
  std::size_t availableLineCount() const;
  // Selectable, and recorded by the business rather than sent by the supplier.
  bool businessCanEdit() const { return canSelect() && source != "supplier"; }
  bool canRequestRevision() const { return status == "received" || status == "under_review"; }
  // Id, number, status and total.
  bool operator==(const SupplierQuotation& other) const;
};

struct RfqComparison {
  // From an empty object when the answer has no "rfq" object.
  RequestForQuotation rfq;
  std::vector<SupplierQuotation> quotations;

  static RfqComparison fromJson(const nlohmann::json& object);
  // The quotations neither rejected nor expired, cheapest total first (equal totals in the server's order).
  std::vector<SupplierQuotation> comparable() const;
  // The quotation's first line for the requested item.
  static const SupplierQuotationLine* lineFor(const SupplierQuotation& quotation, std::int64_t rfqItemId);
  // The lowest unit price quoted for the requested item: each quotation's first line for it counts, unless
  // it is unavailable. None when no quotation offers it.
  static std::optional<double> bestUnitPrice(const std::vector<SupplierQuotation>& quotations, std::int64_t rfqItemId);
};

// An invitation as the signed-in supplier sees it in the portal.
#define TAVRIN_SUPPLIER_RFQ_INVITE_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", by<&Fields::integer>) \
  /* The request, as the portal's paths name it. */ \
  F(R, std::int64_t, rfq, 0, "rfq", by<&Fields::integer>) \
  F(R, std::string, rfqNumber, {}, "rfq_number", by<&Fields::text>) \
  F(R, std::string, rfqTitle, {}, "rfq_title", by<&Fields::text>) \
  F(R, std::string, rfqStatus, {}, "rfq_status", by<&Fields::text>) \
  F(R, std::optional<Timestamp>, issueDate, {}, "issue_date", by<&Fields::date>) \
  F(R, std::optional<Timestamp>, dueDate, {}, "due_date", by<&Fields::date>) \
  F(R, std::string, terms, {}, "terms", by<&Fields::text>) \
  F(R, std::string, status, "invited", "status", textOrDefault) \
  F(R, std::vector<RequestForQuotationItem>, items, {}, "items", objectsOf<RequestForQuotationItem>) \
  F(R, std::optional<std::int64_t>, myQuotationId, {}, "my_quotation_id", by<&Fields::optInteger>) \
  F(R, std::string, rfqNotes, {}, "rfq_notes", by<&Fields::text>) \
  F(R, std::string, rfqStatusDisplay, {}, "rfq_status_display", by<&Fields::text>) \
  F(R, std::optional<std::string>, myQuotationStatus, {}, "my_quotation_status", by<&Fields::optText>) \
  F(R, std::optional<double>, myQuotationTotal, {}, "my_quotation_total", decimalIfAny) \
  /* The server's word on quoting, when it gave one as a boolean. */ \
  F(R, std::optional<bool>, serverCanQuote, {}, "can_quote", booleanIfAny) \
  F(R, bool, shareTargetPrices, false, "share_target_prices", by<&Fields::flag>) \
  F(R, bool, deadlinePassed, false, "deadline_passed", by<&Fields::flag>) \
  F(R, std::optional<std::string>, revisionNote, {}, "revision_note", by<&Fields::optText>) \
  F(R, std::int64_t, messageCount, 0, "message_count", by<&Fields::integer>)
struct SupplierRfqInvite {
  TAVRIN_SUPPLIER_RFQ_INVITE_FIELDS(TAVRIN_RECORD_MEMBER, SupplierRfqInvite)

  static SupplierRfqInvite fromJson(const nlohmann::json& object);
  // The server's word, else: the request is open and the supplier has no quotation, or one still received
  // or under review.
  bool canQuote() const;
  bool revisionRequested() const { return myQuotationStatus == "revision_requested"; }
  // Id, request, status and the supplier's quotation (id, status, total).
  bool operator==(const SupplierRfqInvite& other) const;
};

#define TAVRIN_RFQ_MESSAGE_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", by<&Fields::integer>) \
  /* The supplier whose thread the message belongs to. */ \
  F(R, std::optional<std::int64_t>, supplier, {}, "supplier", by<&Fields::optInteger>) \
  F(R, std::string, supplierName, {}, "supplier_name", by<&Fields::text>) \
  /* "supplier", "business" or "system". */ \
  F(R, std::string, sender, {}, "sender", by<&Fields::text>) \
  F(R, std::string, authorName, {}, "author_name", by<&Fields::text>) \
  F(R, std::string, body, {}, "body", by<&Fields::text>) \
  /* A business message every invited supplier sees. */ \
  F(R, bool, sharedWithAll, false, "shared_with_all", by<&Fields::flag>) \
  F(R, std::optional<Timestamp>, createdAt, {}, "created_at", by<&Fields::date>)
struct RfqMessage {
  TAVRIN_RFQ_MESSAGE_FIELDS(TAVRIN_RECORD_MEMBER, RfqMessage)

  static RfqMessage fromJson(const nlohmann::json& object);
  bool isSystem() const { return sender == "system"; }
  // Id and body.
  bool operator==(const RfqMessage& other) const { return id == other.id && body == other.body; }
};

// A purchase requisition as the device keeps it: read only, without its lines.
#define TAVRIN_PURCHASE_REQUISITION_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", by<&Fields::integer>) \
  F(R, std::string, requisitionNumber, {}, "requisition_number", by<&Fields::text>) \
  F(R, std::string, status, {}, "status", by<&Fields::text>) \
  F(R, std::string, priority, {}, "priority", by<&Fields::text>)
struct PurchaseRequisition {
  TAVRIN_PURCHASE_REQUISITION_FIELDS(TAVRIN_RECORD_MEMBER, PurchaseRequisition)

  static PurchaseRequisition fromJson(const nlohmann::json& object);
  bool operator==(const PurchaseRequisition&) const = default;
};

#define TAVRIN_PURCHASE_REQUISITION_ITEM_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", by<&Fields::integer>) \
  F(R, std::int64_t, product, 0, "product", by<&Fields::integer>) \
  F(R, std::optional<std::int64_t>, variant, {}, "variant", by<&Fields::optInteger>) \
  F(R, std::optional<std::int64_t>, preferredSupplier, {}, "preferred_supplier", by<&Fields::optInteger>) \
  F(R, double, quantity, 0, "quantity", by<&Fields::decimal>) \
  F(R, double, estimatedUnitCost, 0, "estimated_unit_cost", by<&Fields::decimal>)
struct PurchaseRequisitionItem {
  TAVRIN_PURCHASE_REQUISITION_ITEM_FIELDS(TAVRIN_RECORD_MEMBER, PurchaseRequisitionItem)

  static PurchaseRequisitionItem fromJson(const nlohmann::json& object);
  bool operator==(const PurchaseRequisitionItem&) const = default;
};

// The server's reading of a filled-in price sheet, kept raw for the quote editor.
struct ParsedQuoteSheet {
  nlohmann::json header = nlohmann::json::object();
  std::vector<nlohmann::json> lines;
  std::vector<std::string> warnings;
  // Items of the request the sheet did not price.
  std::vector<std::string> missingItems;

  static ParsedQuoteSheet fromJson(const nlohmann::json& object);
};

// A quotation line that needs a catalogue product before it can be ordered.
#define TAVRIN_UNMATCHED_QUOTE_LINE_FIELDS(F, R) \
  /* The key under which its product is sent back. */ \
  F(R, std::int64_t, lineId, 0, "line_id", by<&Fields::integer>) \
  F(R, std::string, productName, {}, "product_name", by<&Fields::text>) \
  F(R, double, quantity, 0, "quantity", by<&Fields::decimal>) \
  F(R, double, unitCost, 0, "unit_cost", by<&Fields::decimal>)
struct UnmatchedQuoteLine {
  TAVRIN_UNMATCHED_QUOTE_LINE_FIELDS(TAVRIN_RECORD_MEMBER, UnmatchedQuoteLine)

  static UnmatchedQuoteLine fromJson(const nlohmann::json& object);
  bool operator==(const UnmatchedQuoteLine&) const = default;
};

// Hashes over the fields each record's equality compares.
std::size_t hashValue(const RequestForQuotationItem& item);
std::size_t hashValue(const RequestForQuotationInvite& invite);
std::size_t hashValue(const RequestForQuotation& rfq);
std::size_t hashValue(const SupplierQuotationLine& line);
std::size_t hashValue(const SupplierQuotation& quotation);
std::size_t hashValue(const SupplierRfqInvite& invite);
std::size_t hashValue(const RfqMessage& message);
std::size_t hashValue(const PurchaseRequisition& requisition);
std::size_t hashValue(const PurchaseRequisitionItem& item);

// A conversion refused because lines need products; its message is the server's sentence.
class QuoteNeedsProductsException : public std::runtime_error {
 public:
  QuoteNeedsProductsException(const std::string& message, std::vector<UnmatchedQuoteLine> lines)
      : std::runtime_error(message), lines_(std::move(lines)) {}
  const std::vector<UnmatchedQuoteLine>& lines() const { return lines_; }

 private:
  std::vector<UnmatchedQuoteLine> lines_;
};
