#include "data/models/purchases/procurement.hpp"

#include <algorithm>

#include "core/utils/json_fields.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/json_member.hpp"
#include "data/models/purchases/purchase_fields.hpp"
#include "state/hashing.hpp"

using nlohmann::json;
namespace pf = purchase_fields;

namespace {

// The readers every record of this file uses: a missing key or null gives the default.
class Fields {
 public:
  explicit Fields(const json& object) : object_(object) {}
  const json& at(const char* key) const { return jsonMember(object_, key); }
  bool has(const char* key) const { return !at(key).is_null(); }

  // An integer; another number truncated; a text holding a whole number; else 0 (or none).
  std::optional<std::int64_t> optInteger(const char* key) const { return json_value::integer(at(key)); }
  std::int64_t integer(const char* key) const { return optInteger(key).value_or(0); }
  double decimal(const char* key) const { return json_value::number(at(key)).value_or(0); }
  std::string text(const char* key) const { return pf::text(at(key)); }
  std::optional<std::string> optText(const char* key) const {
    return has(key) ? std::optional<std::string>(text(key)) : std::nullopt;
  }
  std::optional<Timestamp> date(const char* key) const { return pf::time(at(key)); }
  // Only the JSON boolean true.
  bool flag(const char* key) const { return at(key).is_boolean() && at(key).get<bool>(); }
  // The objects of a list, each read by `read`; anything else gives none.
  template <typename Read>
  auto objects(const char* key, Read&& read) const {
    std::vector<std::decay_t<std::invoke_result_t<Read&, const json&>>> out;
    if (!at(key).is_array()) return out;
    for (const auto& element : at(key)) {
      if (element.is_object()) out.push_back(read(element));
    }
    return out;
  }
  // The text form of each element of a list.
  std::vector<std::string> texts(const char* key) const {
    std::vector<std::string> out;
    if (!at(key).is_array()) return out;
    for (const auto& element : at(key)) out.push_back(pf::text(element));
    return out;
  }

 private:
  const json& object_;
};

bool isOneOf(std::string_view value, std::initializer_list<std::string_view> values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

RequestForQuotationItem RequestForQuotationItem::fromJson(const json& object) {
  const Fields f(object);
  RequestForQuotationItem item;
  item.id = f.integer("id");
  item.product = f.integer("product");
  item.productName = f.text("product_name");
  item.variant = f.optInteger("variant");
  item.variantName = f.optText("variant_name");
  item.quantity = f.decimal("quantity");
  item.targetUnitCost = f.decimal("target_unit_cost");
  item.notes = f.text("notes");
  return item;
}

std::string RequestForQuotationItem::label() const {
  std::string out = productName.empty() ? "Product #" + std::to_string(product) : productName;
  if (variantName && !variantName->empty()) out += " (" + *variantName + ")";
  return out;
}

bool RequestForQuotationItem::operator==(const RequestForQuotationItem& other) const {
  return id == other.id && product == other.product && variant == other.variant && quantity == other.quantity;
}

RequestForQuotationInvite RequestForQuotationInvite::fromJson(const json& object) {
  const Fields f(object);
  RequestForQuotationInvite invite;
  invite.id = f.integer("id");
  invite.supplier = f.integer("supplier");
  invite.supplierName = f.text("supplier_name");
  invite.supplierCode = f.text("supplier_code");
  invite.status = f.text("status");
  invite.sentAt = f.date("sent_at");
  invite.notes = f.text("notes");
  return invite;
}

std::string RequestForQuotationInvite::displayName() const {
  return supplierName.empty() ? "Supplier #" + std::to_string(supplier) : supplierName;
}

std::string RequestForQuotationInvite::progressLabel() const { return rfqInviteStatusLabel(status); }

bool RequestForQuotationInvite::operator==(const RequestForQuotationInvite& other) const {
  return id == other.id && supplier == other.supplier && status == other.status;
}

std::string rfqInviteStatusLabel(std::string_view status) {
  if (status == "invited") return "Not opened yet";
  if (status == "viewed") return "Viewed";
  if (status == "acknowledged") return "Will quote";
  if (status == "responded") return "Quoted";
  if (status == "declined") return "Declined";
  if (status == "no_response") return "No response";
  return std::string(status);
}

RequestForQuotation RequestForQuotation::fromJson(const json& object) {
  const Fields f(object);
  RequestForQuotation rfq;
  rfq.id = f.integer("id");
  rfq.rfqNumber = f.text("rfq_number");
  rfq.requisitionNumber = f.text("requisition_number");
  rfq.title = f.text("title");
  rfq.status = f.text("status");
  rfq.statusDisplay = f.text("status_display");
  rfq.issueDate = f.date("issue_date");
  rfq.dueDate = f.date("due_date");
  rfq.requestedByName = f.text("requested_by_name");
  rfq.supplierCount = f.integer("supplier_count");
  rfq.quoteCount = f.integer("quote_count");
  rfq.terms = f.text("terms");
  rfq.notes = f.text("notes");
  rfq.items = f.objects("items", RequestForQuotationItem::fromJson);
  if (f.at("item_preview").is_array()) {
    for (const auto& element : f.at("item_preview")) {
      if (element.is_string()) rfq.itemPreview.push_back(element.get<std::string>());
    }
  }
  if (f.at("item_preview_count").is_number()) rfq.itemPreviewCount = json_value::integer(f.at("item_preview_count"));
  rfq.supplierInvites = f.objects("supplier_invites", RequestForQuotationInvite::fromJson);
  rfq.shareTargetPrices = f.flag("share_target_prices");
  return rfq;
}

bool RequestForQuotation::isOpen() const {
  return isOneOf(status, {"draft", "sent", "awaiting_quotes", "quotes_received"});
}

bool RequestForQuotation::operator==(const RequestForQuotation& other) const {
  return id == other.id && rfqNumber == other.rfqNumber && status == other.status && quoteCount == other.quoteCount &&
         itemPreview == other.itemPreview && itemPreviewCount == other.itemPreviewCount;
}

SupplierQuotationLine SupplierQuotationLine::fromJson(const json& object) {
  const Fields f(object);
  SupplierQuotationLine line;
  line.id = f.integer("id");
  line.rfqItem = f.optInteger("rfq_item");
  line.product = f.integer("product");
  line.productName = f.text("product_name");
  line.variant = f.optInteger("variant");
  line.quantity = f.decimal("quantity");
  line.unitCost = f.decimal("unit_cost");
  line.discountAmount = f.decimal("discount_amount");
  line.taxRate = f.decimal("tax_rate");
  line.lineTotal = f.decimal("line_total");
  line.availability = f.text("availability");
  line.supplierSku = f.text("supplier_sku");
  line.notes = f.text("notes");
  return line;
}

bool SupplierQuotationLine::operator==(const SupplierQuotationLine& other) const {
  return id == other.id && product == other.product && quantity == other.quantity && unitCost == other.unitCost &&
         lineTotal == other.lineTotal;
}

SupplierQuotation SupplierQuotation::fromJson(const json& object) {
  const Fields f(object);
  SupplierQuotation q;
  q.id = f.integer("id");
  q.quotationNumber = f.text("quotation_number");
  q.source = f.text("source");
  if (q.source.empty()) q.source = "business";
  q.revision = f.integer("revision");
  if (q.revision == 0) q.revision = 1;
  q.revisionNote = f.text("revision_note");
  q.rfq = f.optInteger("rfq");
  q.rfqTitle = f.text("rfq_title");
  q.supplier = f.optInteger("supplier");
  q.internalNotes = f.text("internal_notes");
  q.purchaseOrderId = f.optInteger("purchase_order_id");
  q.purchaseOrderNumber = f.text("purchase_order_number");
  q.rfqNumber = f.text("rfq_number");
  q.supplierName = f.text("supplier_name");
  q.supplierReference = f.text("supplier_reference");
  q.status = f.text("status");
  q.statusDisplay = f.text("status_display");
  q.quoteDate = f.date("quote_date");
  q.validUntil = f.date("valid_until");
  q.leadTimeDays = f.integer("lead_time_days");
  q.currency = f.text("currency");
  if (q.currency.empty()) q.currency = PriceFormatter::currencyCode();
  q.subtotal = f.decimal("subtotal");
  q.shippingCost = f.decimal("shipping_cost");
  q.taxAmount = f.decimal("tax_amount");
  q.discountAmount = f.decimal("discount_amount");
  q.totalAmount = f.decimal("total_amount");
  q.lineCount = f.integer("line_count");
  q.paymentTerms = f.text("payment_terms");
  q.deliveryTerms = f.text("delivery_terms");
  q.notes = f.text("notes");
  q.lines = f.objects("lines", SupplierQuotationLine::fromJson);
  return q;
}

bool SupplierQuotation::canSelect() const { return isOneOf(status, {"received", "under_review", "revision_requested"}); }

bool SupplierQuotation::canConvertToPo() const {
  if (purchaseOrderId) return false;
  return status == "selected" || canSelect();
}

std::size_t SupplierQuotation::availableLineCount() const {
  return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.isAvailable(); }));
}

bool SupplierQuotation::operator==(const SupplierQuotation& other) const {
  return id == other.id && quotationNumber == other.quotationNumber && status == other.status &&
         totalAmount == other.totalAmount;
}

RfqComparison RfqComparison::fromJson(const json& object) {
  const Fields f(object);
  RfqComparison comparison;
  comparison.rfq = RequestForQuotation::fromJson(f.at("rfq").is_object() ? f.at("rfq") : json::object());
  comparison.quotations = f.objects("quotations", SupplierQuotation::fromJson);
  return comparison;
}

std::vector<SupplierQuotation> RfqComparison::comparable() const {
  std::vector<SupplierQuotation> kept;
  for (const auto& q : quotations) {
    if (q.status != "rejected" && q.status != "expired") kept.push_back(q);
  }
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.totalAmount < b.totalAmount; });
  return kept;
}

const SupplierQuotationLine* RfqComparison::lineFor(const SupplierQuotation& quotation, std::int64_t rfqItemId) {
  for (const auto& line : quotation.lines) {
    if (line.rfqItem == rfqItemId) return &line;
  }
  return nullptr;
}

std::optional<double> RfqComparison::bestUnitPrice(const std::vector<SupplierQuotation>& quotations,
                                                   std::int64_t rfqItemId) {
  std::optional<double> best;
  for (const auto& quotation : quotations) {
    const SupplierQuotationLine* line = lineFor(quotation, rfqItemId);
    if (line == nullptr || !line->isAvailable()) continue;
    if (!best || line->unitCost < *best) best = line->unitCost;
  }
  return best;
}

SupplierRfqInvite SupplierRfqInvite::fromJson(const json& object) {
  const Fields f(object);
  SupplierRfqInvite invite;
  invite.id = f.integer("id");
  invite.rfq = f.integer("rfq");
  invite.rfqNumber = f.text("rfq_number");
  invite.rfqTitle = f.text("rfq_title");
  invite.rfqStatus = f.text("rfq_status");
  invite.issueDate = f.date("issue_date");
  invite.dueDate = f.date("due_date");
  invite.terms = f.text("terms");
  invite.status = f.text("status");
  if (invite.status.empty()) invite.status = "invited";
  invite.items = f.objects("items", RequestForQuotationItem::fromJson);
  invite.myQuotationId = f.optInteger("my_quotation_id");
  invite.rfqNotes = f.text("rfq_notes");
  invite.rfqStatusDisplay = f.text("rfq_status_display");
  invite.myQuotationStatus = f.optText("my_quotation_status");
  if (f.has("my_quotation_total")) invite.myQuotationTotal = f.decimal("my_quotation_total");
  if (f.at("can_quote").is_boolean()) invite.serverCanQuote = f.at("can_quote").get<bool>();
  invite.shareTargetPrices = f.flag("share_target_prices");
  invite.deadlinePassed = f.flag("deadline_passed");
  invite.revisionNote = f.optText("revision_note");
  invite.messageCount = f.integer("message_count");
  return invite;
}

bool SupplierRfqInvite::canQuote() const {
  if (serverCanQuote) return *serverCanQuote;
  if (!isOneOf(rfqStatus, {"", "sent", "awaiting_quotes", "quotes_received"})) return false;
  return !myQuotationStatus || *myQuotationStatus == "received" || *myQuotationStatus == "under_review";
}

bool SupplierRfqInvite::operator==(const SupplierRfqInvite& other) const {
  return id == other.id && rfq == other.rfq && status == other.status && myQuotationId == other.myQuotationId &&
         myQuotationStatus == other.myQuotationStatus && myQuotationTotal == other.myQuotationTotal;
}

RfqMessage RfqMessage::fromJson(const json& object) {
  const Fields f(object);
  RfqMessage message;
  message.id = f.integer("id");
  message.supplier = f.optInteger("supplier");
  message.supplierName = f.text("supplier_name");
  message.sender = f.text("sender");
  message.authorName = f.text("author_name");
  message.body = f.text("body");
  message.sharedWithAll = f.flag("shared_with_all");
  message.createdAt = f.date("created_at");
  return message;
}

ParsedQuoteSheet ParsedQuoteSheet::fromJson(const json& object) {
  const Fields f(object);
  ParsedQuoteSheet sheet;
  if (f.at("header").is_object()) sheet.header = f.at("header");
  sheet.lines = f.objects("lines", [](const json& line) { return line; });
  sheet.warnings = f.texts("warnings");
  sheet.missingItems = f.texts("missing_items");
  return sheet;
}

UnmatchedQuoteLine UnmatchedQuoteLine::fromJson(const json& object) {
  const Fields f(object);
  UnmatchedQuoteLine line;
  line.lineId = f.integer("line_id");
  line.productName = f.text("product_name");
  line.quantity = f.decimal("quantity");
  line.unitCost = f.decimal("unit_cost");
  return line;
}

PurchaseRequisition PurchaseRequisition::fromJson(const json& object) {
  const Fields f(object);
  PurchaseRequisition requisition;
  requisition.id = f.integer("id");
  requisition.requisitionNumber = f.text("requisition_number");
  requisition.status = f.text("status");
  requisition.priority = f.text("priority");
  return requisition;
}

PurchaseRequisitionItem PurchaseRequisitionItem::fromJson(const json& object) {
  const Fields f(object);
  PurchaseRequisitionItem item;
  item.id = f.integer("id");
  item.product = f.integer("product");
  item.variant = f.optInteger("variant");
  item.preferredSupplier = f.optInteger("preferred_supplier");
  item.quantity = f.decimal("quantity");
  item.estimatedUnitCost = f.decimal("estimated_unit_cost");
  return item;
}

std::size_t hashValue(const RequestForQuotationItem& item) {
  return state::hashOf(item.id, item.product, item.variant, item.quantity);
}
std::size_t hashValue(const RequestForQuotationInvite& invite) {
  return state::hashOf(invite.id, invite.supplier, invite.status);
}
std::size_t hashValue(const RequestForQuotation& rfq) {
  return state::hashOf(rfq.id, rfq.rfqNumber, rfq.status, rfq.quoteCount, rfq.itemPreview, rfq.itemPreviewCount);
}
std::size_t hashValue(const SupplierQuotationLine& line) {
  return state::hashOf(line.id, line.product, line.quantity, line.unitCost, line.lineTotal);
}
std::size_t hashValue(const SupplierQuotation& quotation) {
  return state::hashOf(quotation.id, quotation.quotationNumber, quotation.status, quotation.totalAmount);
}
std::size_t hashValue(const SupplierRfqInvite& invite) {
  return state::hashOf(invite.id, invite.rfq, invite.status, invite.myQuotationId, invite.myQuotationStatus,
                       invite.myQuotationTotal);
}
std::size_t hashValue(const RfqMessage& message) { return state::hashOf(message.id, message.body); }
std::size_t hashValue(const PurchaseRequisition& requisition) {
  return state::hashOf(requisition.id, requisition.requisitionNumber, requisition.status, requisition.priority);
}
std::size_t hashValue(const PurchaseRequisitionItem& item) {
  return state::hashOf(item.id, item.product, item.variant, item.preferredSupplier, item.quantity,
                       item.estimatedUnitCost);
}
