/*
 * Turns the server's JSON answers into procurement records and derives labels, status decisions
 * and the comparison of quotations from them. Each field macro of the header is expanded twice,
 * there into struct members and here into a tuple of field descriptions, which the record's
 * fromJson hands to readFields. The readers those rows name (by, objectsOf, textOrDefault and the
 * like) must therefore be declared above the tuple that uses them. Nested lists go through the
 * element type's own fromJson. Equality and hashValue work on the same fields of a record and have
 * to be changed together.
 */
#include "data/models/purchases/procurement.hpp"

#include <algorithm>

#include "core/utils/json_fields.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/json_member.hpp"
#include "data/models/json_field_table.hpp"
#include "data/models/purchases/purchase_fields.hpp"
#include "state/hashing.hpp"

using nlohmann::json;
namespace pf = purchase_fields;

namespace {

// The readers every record of this file uses: a missing key or null gives the default.
class Fields {
 public:
  // Borrows the object instead of copying it, so a Fields must not outlive the JSON it was made
  // from; here each one lives only for a single read.
  explicit Fields(const json& object) : object_(object) {}
  const json& at(const char* key) const { return jsonMember(object_, key); }
  bool has(const char* key) const { return !at(key).is_null(); }

  // An integer; another number truncated; a text holding a whole number; else 0 (or none).
  std::optional<std::int64_t> optInteger(const char* key) const { return json_value::integer(at(key)); }
  // A missing value and a sent 0 look the same here; optInteger keeps them apart.
  std::int64_t integer(const char* key) const { return optInteger(key).value_or(0); }
  double decimal(const char* key) const { return json_value::number(at(key)).value_or(0); }
  std::string text(const char* key) const { return pf::text(at(key)); }
  // A key that is present gives an engaged optional even when its text is empty, which is why
  // label() tests a variant name for both.
  std::optional<std::string> optText(const char* key) const {
    return has(key) ? std::optional<std::string>(text(key)) : std::nullopt;
  }
  std::optional<Timestamp> date(const char* key) const { return pf::time(at(key)); }
  // Only the JSON boolean true.
  bool flag(const char* key) const { return at(key).is_boolean() && at(key).get<bool>(); }
  // The objects of a list, each read by `read`; anything else gives none.
  template <typename Read>
  auto objects(const char* key, Read&& read) const {
    // The element type is whatever `read` returns, stripped of references and const, so the same
    // method collects records and raw JSON copies.
    std::vector<std::decay_t<std::invoke_result_t<Read&, const json&>>> out;
    if (!at(key).is_array()) return out;
    for (const auto& element : at(key)) {
      // Elements that are not objects are dropped, so a list of an object, a null and another
      // object gives two results, and positions need not match the answer's list.
      if (element.is_object()) out.push_back(read(element));
    }
    return out;
  }
  // The text form of each element of a list.
  std::vector<std::string> texts(const char* key) const {
    std::vector<std::string> out;
    if (!at(key).is_array()) return out;
    // Unlike objects(), this keeps one entry per element, whatever its kind.
    for (const auto& element : at(key)) out.push_back(pf::text(element));
    return out;
  }

 private:
  const json& object_;
};

// Table readers by the rules above.
template <auto Method>
constexpr auto by = readerBy<Fields, Method>;
template <typename Record>
constexpr auto objectsOf = [](const json& object, const char* key) {
  return Fields(object).objects(key, Record::fromJson);
};

// A row with a key and a reader added to the macro is declared and read without any edit here;
// equality and hashing still name their fields by hand.
const auto kRfqItemFields = std::tuple{TAVRIN_REQUEST_FOR_QUOTATION_ITEM_FIELDS(TAVRIN_RECORD_FIELD, RequestForQuotationItem)};

const auto kRfqInviteFields = std::tuple{TAVRIN_REQUEST_FOR_QUOTATION_INVITE_FIELDS(TAVRIN_RECORD_FIELD, RequestForQuotationInvite)};

// The request's keys but its item preview, which keeps texts only.
const auto kRfqFields = std::tuple{TAVRIN_REQUEST_FOR_QUOTATION_FIELDS(TAVRIN_RECORD_FIELD, RequestForQuotation)};

const auto kQuoteLineFields = std::tuple{TAVRIN_SUPPLIER_QUOTATION_LINE_FIELDS(TAVRIN_RECORD_FIELD, SupplierQuotationLine)};

// None for an empty text, which keeps the member's default.
constexpr auto textOrDefault = [](const json& object, const char* key) -> std::optional<std::string> {
  // A quotation with an empty "source" thus stays "business", and a portal invitation with an
  // empty "status" stays "invited".
  std::string value = Fields(object).text(key);
  if (value.empty()) return std::nullopt;
  return value;
};
constexpr auto revisionOf = [](const json& object, const char* key) {
  const std::int64_t revision = Fields(object).integer(key);
  // Revisions count from 1, so a missing, unreadable or zero revision becomes 1.
  return revision == 0 ? std::int64_t{1} : revision;
};
constexpr auto currencyOf = [](const json& object, const char* key) {
  std::string currency = Fields(object).text(key);
  // The business's currency is taken at the moment of reading and stored in the record; a later
  // change does not reach records already read.
  return currency.empty() ? PriceFormatter::currencyCode() : currency;
};

const auto kQuotationFields = std::tuple{TAVRIN_SUPPLIER_QUOTATION_FIELDS(TAVRIN_RECORD_FIELD, SupplierQuotation)};

const auto kMessageFields = std::tuple{TAVRIN_RFQ_MESSAGE_FIELDS(TAVRIN_RECORD_FIELD, RfqMessage)};

const auto kRequisitionItemFields = std::tuple{TAVRIN_PURCHASE_REQUISITION_ITEM_FIELDS(TAVRIN_RECORD_FIELD, PurchaseRequisitionItem)};

// Read when present and not null; the member's default otherwise.
constexpr auto decimalIfAny = [](const json& object, const char* key) -> std::optional<double> {
  const Fields f(object);
  // Only a missing or null value gives none; one that is present but not readable as a number
  // gives 0 through decimal().
  if (!f.has(key)) return std::nullopt;
  return f.decimal(key);
};
constexpr auto booleanIfAny = onValue([](const json& value) -> std::optional<bool> {
  // Keeps three states apart: true, false and not said. A text or a number counts as not said,
  // which lets canQuote() fall back on its own rule.
  if (!value.is_boolean()) return std::nullopt;
  return value.get<bool>();
});

const auto kSupplierInviteFields = std::tuple{TAVRIN_SUPPLIER_RFQ_INVITE_FIELDS(TAVRIN_RECORD_FIELD, SupplierRfqInvite)};

const auto kUnmatchedLineFields = std::tuple{TAVRIN_UNMATCHED_QUOTE_LINE_FIELDS(TAVRIN_RECORD_FIELD, UnmatchedQuoteLine)};

const auto kRequisitionFields = std::tuple{TAVRIN_PURCHASE_REQUISITION_FIELDS(TAVRIN_RECORD_FIELD, PurchaseRequisition)};

bool isOneOf(std::string_view value, std::initializer_list<std::string_view> values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

RequestForQuotationItem RequestForQuotationItem::fromJson(const json& object) {
  return readFields<RequestForQuotationItem>(object, kRfqItemFields);
}

std::string RequestForQuotationItem::label() const {
  // Product 12 without a name and with the variant "Red" gives "Product #12 (Red)"; an item with
  // neither name nor product gives "Product #0".
  std::string out = productName.empty() ? "Product #" + std::to_string(product) : productName;
  if (variantName && !variantName->empty()) out += " (" + *variantName + ")";
  return out;
}

// Items that differ only in names, notes or target cost are equal.
bool RequestForQuotationItem::operator==(const RequestForQuotationItem& other) const {
  return id == other.id && product == other.product && variant == other.variant && quantity == other.quantity;
}

RequestForQuotationInvite RequestForQuotationInvite::fromJson(const json& object) {
  return readFields<RequestForQuotationInvite>(object, kRfqInviteFields);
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
  // The table rows of the item preview and its count have no key or reader, so both members are
  // filled by hand below.
  auto rfq = readFields<RequestForQuotation>(object, kRfqFields);
  if (f.at("item_preview").is_array()) {
    for (const auto& element : f.at("item_preview")) {
      // Entries that are not texts are skipped rather than converted, so the preview may be
      // shorter than the list sent.
      if (element.is_string()) rfq.itemPreview.push_back(element.get<std::string>());
    }
  }
  // Only a JSON number is taken: a count sent as the text "3" leaves the member unset, while a
  // sent 0 is kept as 0.
  if (f.at("item_preview_count").is_number()) rfq.itemPreviewCount = json_value::integer(f.at("item_preview_count"));
  return rfq;
}

bool RequestForQuotation::isOpen() const {
  // An empty or unknown status counts as not open, which also makes isOut() false.
  return isOneOf(status, {"draft", "sent", "awaiting_quotes", "quotes_received"});
}

bool RequestForQuotation::operator==(const RequestForQuotation& other) const {
  return id == other.id && rfqNumber == other.rfqNumber && status == other.status && quoteCount == other.quoteCount &&
         itemPreview == other.itemPreview && itemPreviewCount == other.itemPreviewCount;
}

SupplierQuotationLine SupplierQuotationLine::fromJson(const json& object) {
  return readFields<SupplierQuotationLine>(object, kQuoteLineFields);
}

bool SupplierQuotationLine::operator==(const SupplierQuotationLine& other) const {
  return id == other.id && product == other.product && quantity == other.quantity && unitCost == other.unitCost &&
         lineTotal == other.lineTotal;
}

SupplierQuotation SupplierQuotation::fromJson(const json& object) {
  return readFields<SupplierQuotation>(object, kQuotationFields);
}

bool SupplierQuotation::canSelect() const { return isOneOf(status, {"received", "under_review", "revision_requested"}); }

bool SupplierQuotation::canConvertToPo() const {
  // An existing purchase order rules out another conversion whatever the status says.
  if (purchaseOrderId) return false;
  // canSelect() does not cover "selected", so that status is added here.
  return status == "selected" || canSelect();
}

std::size_t SupplierQuotation::availableLineCount() const {
  // Counts the lines actually read, not the server's line_count; an answer without its lines gives
  // 0 even if line_count is higher.
  return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.isAvailable(); }));
}

bool SupplierQuotation::operator==(const SupplierQuotation& other) const {
  return id == other.id && quotationNumber == other.quotationNumber && status == other.status &&
         totalAmount == other.totalAmount;
}

RfqComparison RfqComparison::fromJson(const json& object) {
  const Fields f(object);
  RfqComparison comparison;
  // Without an "rfq" object the request is read from an empty one and has id 0 and an empty
  // status, so it is not open.
  comparison.rfq = RequestForQuotation::fromJson(f.at("rfq").is_object() ? f.at("rfq") : json::object());
  comparison.quotations = f.objects("quotations", SupplierQuotation::fromJson);
  return comparison;
}

std::vector<SupplierQuotation> RfqComparison::comparable() const {
  std::vector<SupplierQuotation> kept;
  for (const auto& q : quotations) {
    // Works on copies, so `quotations` keeps the server's order and the result stays valid on its
    // own.
    if (q.status != "rejected" && q.status != "expired") kept.push_back(q);
  }
  // The stable sort keeps ties in order: totals 300, 250 (A), 250 (B) come out as A, B, 300. A
  // total that was not sent reads as 0 and sorts first.
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.totalAmount < b.totalAmount; });
  return kept;
}

// The pointer leads into the quotation's own lines: it is valid only while that quotation lives
// and its lines are unchanged, so do not pass a temporary.
const SupplierQuotationLine* RfqComparison::lineFor(const SupplierQuotation& quotation, std::int64_t rfqItemId) {
  for (const auto& line : quotation.lines) {
    // A line without an rfq_item matches no id, not even 0.
    if (line.rfqItem == rfqItemId) return &line;
  }
  return nullptr;
}

// Takes the quotations as given, rejected and expired ones included; pass the result of
// comparable() to leave those out.
std::optional<double> RfqComparison::bestUnitPrice(const std::vector<SupplierQuotation>& quotations,
                                                   std::int64_t rfqItemId) {
  std::optional<double> best;
  for (const auto& quotation : quotations) {
    const SupplierQuotationLine* line = lineFor(quotation, rfqItemId);
    // If a quotation's first line for the item is unavailable, the whole quotation is skipped,
    // even when a later line offers the item. Unit costs of 12, 9 (unavailable) and 10 give 10.
    if (line == nullptr || !line->isAvailable()) continue;
    if (!best || line->unitCost < *best) best = line->unitCost;
  }
  return best;
}

SupplierRfqInvite SupplierRfqInvite::fromJson(const json& object) {
  return readFields<SupplierRfqInvite>(object, kSupplierInviteFields);
}

bool SupplierRfqInvite::canQuote() const {
  // Tests whether the server gave an answer, then returns that answer: a sent false refuses even
  // when the statuses below would allow quoting.
  if (serverCanQuote) return *serverCanQuote;
  // An empty status passes, so an answer that leaves out rfq_status is not refused for that;
  // "draft" does not pass, unlike in RequestForQuotation::isOpen().
  if (!isOneOf(rfqStatus, {"", "sent", "awaiting_quotes", "quotes_received"})) return false;
  // Reached only without the server's word; a quotation in another status, such as "selected" or
  // "revision_requested", gives false here.
  return !myQuotationStatus || *myQuotationStatus == "received" || *myQuotationStatus == "under_review";
}

bool SupplierRfqInvite::operator==(const SupplierRfqInvite& other) const {
  return id == other.id && rfq == other.rfq && status == other.status && myQuotationId == other.myQuotationId &&
         myQuotationStatus == other.myQuotationStatus && myQuotationTotal == other.myQuotationTotal;
}

RfqMessage RfqMessage::fromJson(const json& object) { return readFields<RfqMessage>(object, kMessageFields); }

ParsedQuoteSheet ParsedQuoteSheet::fromJson(const json& object) {
  const Fields f(object);
  ParsedQuoteSheet sheet;
  // Anything but an object leaves the member's empty object, so the header can always be searched
  // by key.
  if (f.at("header").is_object()) sheet.header = f.at("header");
  // The lambda returns each line by value, so the sheet owns its lines and does not depend on the
  // answer.
  sheet.lines = f.objects("lines", [](const json& line) { return line; });
  sheet.warnings = f.texts("warnings");
  sheet.missingItems = f.texts("missing_items");
  return sheet;
}

UnmatchedQuoteLine UnmatchedQuoteLine::fromJson(const json& object) {
  return readFields<UnmatchedQuoteLine>(object, kUnmatchedLineFields);
}

PurchaseRequisition PurchaseRequisition::fromJson(const json& object) {
  return readFields<PurchaseRequisition>(object, kRequisitionFields);
}

PurchaseRequisitionItem PurchaseRequisitionItem::fromJson(const json& object) {
  return readFields<PurchaseRequisitionItem>(object, kRequisitionItemFields);
}

// Equal records must hash alike, so a hash may use only fields that the record's equality
// compares.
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
// Equality is defaulted for this record and for the requisition item, so a member added to their
// tables joins the comparison by itself, but enters the hash only when it is named here.
std::size_t hashValue(const PurchaseRequisition& requisition) {
  return state::hashOf(requisition.id, requisition.requisitionNumber, requisition.status, requisition.priority);
}
std::size_t hashValue(const PurchaseRequisitionItem& item) {
  return state::hashOf(item.id, item.product, item.variant, item.preferredSupplier, item.quantity,
                       item.estimatedUnitCost);
}
