/*
 * Reads invoices and their detail view from JSON, writes invoices back, and derives status texts,
 * overdue days and equality. Two field tables drive reading and writing alike; the small readers
 * defined before them are the names that the header's field macros expand to. Invoices are read
 * strictly where text is concerned, while the detail's records turn most values into text and fail
 * only on an id of the wrong type. The detail reads its invoice from the same JSON object as its
 * extra keys, so an invoice that fails to read fails the whole detail.
 */
#include "data/models/pos/invoice.hpp"

#include <tuple>

#include <fmt/format.h>

#include "core/utils/json_fields.hpp"
#include "core/utils/json_optional.hpp"
#include "core/utils/model_fields.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "data/models/json_field_table.hpp"
#include "data/services/local_time.hpp"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Returns a reference into the JSON, so the object must outlive what is done with the result.
const json& at(const json& object, std::string_view key) { return JsonFields(object).value(key); }

// Invoice rules.
std::optional<std::string> strictText(const json& value, std::string_view key) {
  // Null counts as no text, but an empty string is a value and is returned as one.
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) throw JsonReadError(fmt::format("\"{}\" must be a text", key));
  return value.get<std::string>();
}
std::string strictTextOr(const json& object, std::string_view key, std::string fallback) {
  // The fallback replaces null only; a field sent as "" stays empty.
  return strictText(at(object, key), key).value_or(std::move(fallback));
}
std::int64_t integerRule(const json& value) {
  // Answered before the conversion, so `true` cannot turn into the id 1.
  if (value.is_boolean()) return 0;
  return json_value::integer(value).value_or(0);
}
double numberRule(const json& value) { return json_value::number(value).value_or(0); }
// An unreadable date becomes the current time, so reading the same undated invoice twice can give
// two different dates.
Timestamp dateRule(const json& value) { return json_value::timestamp(value).value_or(wallClockNow()); }
std::optional<Timestamp> optionalDate(const json& value) { return json_value::timestamp(value); }

// Detail rules.
std::string looseText(const json& value) { return jsonText(value); }
// Goes through text and back, so a number and the same number sent as text take one path. Null is
// answered first and gives 0.
double looseNumber(const json& value) {
  if (value.is_null()) return 0;
  return json_value::number(json(looseText(value))).value_or(0);
}
std::optional<Timestamp> looseDate(const json& value) {
  if (value.is_null()) return std::nullopt;
  return parseIsoTimestamp(looseText(value));
}
// Used for ids: text such as "12" throws here, where `looseNumber` would try to parse it.
std::optional<std::int64_t> strictNumber(const json& value, std::string_view key) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_number()) throw JsonReadError(fmt::format("\"{}\" must be a number", key));
  return json_value::integer(value);
}
// Skips elements that are not objects and gives an empty list for anything but an array. An
// exception from `Record::fromJson` is not caught, so one record with a text id fails the whole
// list.
template <typename Record>
std::vector<Record> objectList(const json& value) {
  std::vector<Record> records;
  if (!value.is_array()) return records;
  for (const auto& element : value) {
    if (element.is_object()) records.push_back(Record::fromJson(element));
  }
  return records;
}
std::optional<json> objectOrNone(const json& value) {
  if (!value.is_object()) return std::nullopt;
  return value;
}

// Table readers by the invoice rules.
constexpr auto text = [](const json& object, const char* key) { return strictText(at(object, key), key); };
// The returned reader holds the pointer, not a copy of the text, so the fallback must live as long
// as the field table; string literals do.
constexpr auto textOr(const char* fallback) {
  return [fallback](const json& object, const char* key) { return strictTextOr(object, key, fallback); };
}
// The field macros name these readers literally, so renaming one breaks the tables' expansion.
constexpr auto integer = onValue(integerRule);
constexpr auto number = onValue(numberRule);
constexpr auto date = onValue(dateRule);
constexpr auto optDate = onValue(optionalDate);

using Item = InvoiceItem;
// Serves `fromJson`, `toJson` and the line writer below, so a field added to the macro is read and
// written together.
const auto kItemFields = std::tuple{TAVRIN_INVOICE_ITEM_FIELDS(TAVRIN_RECORD_FIELD, InvoiceItem)};

// The configured currency is asked at each read, not when the table is built, so a later change of
// the setting reaches later reads.
constexpr auto currencyOrConfigured = [](const json& object, const char* key) {
  return strictTextOr(object, key, PriceFormatter::currencyCode());
};
// Null or blank text gives none, and a word missing from the table gives `other`. " Paid " is
// trimmed and lower-cased to "paid" before the lookup.
constexpr auto statusOf = [](const json& object, const char* key) -> std::optional<InvoiceStatus> {
  auto status = strictText(at(object, key), key);
  if (!status || trimView(*status).empty()) return std::nullopt;
  return invoiceStatusTable.find(lowerText(trimView(*status))).value_or(InvoiceStatus::other);
};
// Keeps the word for known statuses too; `statusWire`, `statusLabel` and equality look at it only
// when the status is `other`.
constexpr auto statusWordOf = [](const json& object, const char* key) -> std::string {
  const json& value = at(object, key);
  return value.is_string() ? lowerText(trimText(value.get<std::string>())) : std::string();
};
// The PDF's address, also under "pdf_file".
constexpr auto pdfUrlOf = [](const json& object, const char* key) {
  // An error names `key` even when the value came from "pdf_file".
  return strictText(jsonMemberOr(object, key, "pdf_file"), key);
};
// Only null gives none; a value that `integerRule` cannot read gives 0.
constexpr auto optInteger = onValue([](const json& value) -> std::optional<std::int64_t> {
  if (value.is_null()) return std::nullopt;
  return integerRule(value);
});
constexpr auto objectOrEmpty = onValue([](const json& value) { return value.is_object() ? value : json::object(); });
// Unlike `objectList`, throws on an element that is not an object, so an invoice is not accepted
// with some of its lines silently missing.
constexpr auto invoiceLines = onValue([](const json& lines) {
  std::vector<InvoiceItem> items;
  if (lines.is_null()) return items;
  if (!lines.is_array()) throw JsonReadError("\"items_data\" must be a list");
  for (const auto& line : lines) {
    requireObject(line, "invoice line");
    items.push_back(InvoiceItem::fromJson(line));
  }
  return items;
});

// The invoice's lines, written as the JSON type the invoice is written as (each line built in it directly).
struct InvoiceLineList {
  // Points at the invoice's own list to spare a copy, so it must be written out while that invoice
  // is alive.
  const std::vector<InvoiceItem>* items;
};
template <typename Json>
void to_json(Json& out, const InvoiceLineList& lines) {
  out = Json::array();
  // Makes the room once; the JSON type has no reserve of its own, so the array inside it is
  // reached directly.
  out.template get_ref<typename Json::array_t&>().reserve(lines.items->size());
  for (const auto& item : *lines.items) out.push_back(writeFields<Json>(item, kItemFields));
}
constexpr auto invoiceLineList = [](const std::vector<InvoiceItem>& items) { return InvoiceLineList{&items}; };

// Has to stand after the readers, since the macro's expansion refers to them by name.
const auto kInvoiceFields = std::tuple{TAVRIN_INVOICE_FIELDS(TAVRIN_RECORD_FIELD, Invoice)};

template <typename Json>
Json invoiceJson(const Invoice& invoice) {
  Json out = writeFields<Json>(invoice, kInvoiceFields);
  // Replaces what the table wrote under the same key, because the table knows only the status
  // member and not the server's own word. The key already exists, so its place in the ordered
  // output does not change.
  out["status"] = invoice.statusWire();
  return out;
}


}  // namespace

InvoiceItem InvoiceItem::fromJson(const json& object) { return readFields<InvoiceItem>(object, kItemFields); }

ordered_json InvoiceItem::toJson() const { return writeFields(*this, kItemFields); }

Invoice Invoice::fromJson(const json& object) { return readFields<Invoice>(object, kInvoiceFields); }

ordered_json Invoice::toJson() const { return invoiceJson<ordered_json>(*this); }

json Invoice::toStoredJson() const { return invoiceJson<json>(*this); }

std::string Invoice::statusWire() const {
  // A status read as " On_Hold " is kept as "on_hold" and written so. With `other` and no word,
  // the table's own word for `other` is used.
  if (status == InvoiceStatus::other && !statusWord.empty()) return statusWord;
  return std::string(invoiceStatusTable.wire(status));
}

std::string Invoice::statusLabel() const {
  if (status == InvoiceStatus::other) return wordLabel(statusWord);
  return std::string(invoiceStatusTable.label(status));
}

// Compared exactly as read, with no trimming or lower-casing, so "Failed" would not match.
bool Invoice::needsMraRetry() const { return mraEisStatus == "failed" || mraEisStatus == "pending"; }
bool Invoice::isMraFiscalized() const { return mraEisStatus == "submitted"; }

int Invoice::daysOverdue(Timestamp now) const {
  // A due date in the past is not enough: the status must already say overdue.
  if (status != InvoiceStatus::overdue || !dueDate || !(*dueDate < now)) return 0;
  // Rounds down to whole days: 23 hours late gives 0 and 36 hours gives 1.
  return static_cast<int>(std::chrono::floor<std::chrono::days>(now - *dueDate).count());
}
int Invoice::daysOverdue() const { return daysOverdue(wallClockNow()); }

namespace {

// Holds references, so the invoice must outlive the tuple. A field added to the invoice takes part
// in equality only once it is listed here; `statusWord` is left out because it is compared
// separately.
auto invoiceFields(const Invoice& i) {
  return std::tie(i.id, i.invoiceNumber, i.order, i.orderNumber, i.customerName, i.customerEmail, i.customerPhone,
                  i.customerTaxId, i.billingAddress, i.shippingAddress, i.invoiceDate, i.dueDate, i.paidAt, i.subtotal,
                  i.taxAmount, i.taxRate, i.discountAmount, i.discountReason, i.shippingCost, i.totalAmount,
                  i.amountPaid, i.amountDue, i.currency, i.status, i.notes, i.terms, i.footerNote, i.pdfUrl,
                  i.pdfGeneratedAt, i.creditNoteFor, i.mraEisStatus, i.mraEisInvoiceNumber,
                  i.mraEisGlobalInvoiceNumber, i.mraEisValidationUrl, i.mraEisQrCode, i.mraEisOfflineSignature,
                  i.mraEisSubmittedAt, i.mraEisLastError, i.mraEisResponse, i.items);
}

// A word the client does not know is part of the value; a known status is its member whatever its spelling.
std::string unknownWordOf(const Invoice& i) { return i.status == InvoiceStatus::other ? i.statusWire() : std::string(); }

}  // namespace

bool Invoice::operator==(const Invoice& other) const {
  // An invoice read from JSON may hold "paid" as its word and one built in code none; both count
  // as an empty word here and stay equal.
  return invoiceFields(*this) == invoiceFields(other) && unknownWordOf(*this) == unknownWordOf(other);
}

// ---- the detail ----

InvoicePaymentRecord InvoicePaymentRecord::fromJson(const json& object) {
  // The id alone can throw. `completedSale` is true only for the JSON value `true`, not for 1 or
  // "true".
  return {.id = strictNumber(at(object, "id"), "id").value_or(0),
          .amount = looseNumber(at(object, "amount")),
          .paidOn = looseDate(at(object, "paid_on")),
          .paymentMethodLabel = looseText(at(object, "payment_method_label")),
          .reference = looseText(at(object, "reference")),
          .notes = looseText(at(object, "notes")),
          .status = looseText(at(object, "status")),
          .receivedBy = looseText(at(object, "received_by_name")),
          .created = looseDate(at(object, "created_at")),
          .completedSale = at(object, "completed_sale") == json(true),
          .reversedAt = looseDate(at(object, "reversed_at")),
          .reversedBy = looseText(at(object, "reversed_by_name")),
          .reversalReason = looseText(at(object, "reversal_reason"))};
}

InvoiceSaleRef InvoiceSaleRef::fromJson(const json& object) {
  return {.id = strictNumber(at(object, "id"), "id").value_or(0),
          .orderNumber = looseText(at(object, "order_number")),
          .status = looseText(at(object, "status")),
          .paymentStatus = looseText(at(object, "payment_status")),
          .paymentMethodLabel = looseText(at(object, "payment_method_label")),
          .createdAt = looseDate(at(object, "created_at"))};
}

InvoiceCreditNoteRef InvoiceCreditNoteRef::fromJson(const json& object) {
  return {.id = strictNumber(at(object, "id"), "id").value_or(0),
          .invoiceNumber = looseText(at(object, "invoice_number")),
          .invoiceDate = looseDate(at(object, "invoice_date")),
          .totalAmount = looseNumber(at(object, "total_amount")),
          .notes = looseText(at(object, "notes"))};
}

InvoiceActivity InvoiceActivity::fromJson(const json& object) {
  // The leading `::` is needed because the member `at` hides the function of that name inside this
  // type.
  return {.at = looseDate(::at(object, "at")), .kind = looseText(::at(object, "kind")), .text = looseText(::at(object, "text"))};
}

InvoiceDetail InvoiceDetail::fromJson(const json& object) {
  InvoiceDetail detail;
  detail.invoice = Invoice::fromJson(object);
  detail.payments = objectList<InvoicePaymentRecord>(at(object, "payments"));
  detail.paidBeforeInvoice = looseNumber(at(object, "paid_before_invoice"));
  detail.creditNotes = objectList<InvoiceCreditNoteRef>(at(object, "credit_notes"));
  if (const json& sale = at(object, "sale"); sale.is_object()) detail.sale = InvoiceSaleRef::fromJson(sale);
  detail.activity = objectList<InvoiceActivity>(at(object, "activity"));
  detail.customerId = strictNumber(at(object, "customer_id"), "customer_id");
  // Null leaves the blocker unset while an empty text is stored, and `canVoid` depends on the
  // difference: only a blocker that is present and empty allows voiding.
  if (const json& blocker = at(object, "void_blocker"); !blocker.is_null()) detail.voidBlocker = looseText(blocker);
  detail.voided = objectOrNone(at(object, "voided"));
  detail.replaces = objectOrNone(at(object, "replaces"));
  // Anything but an object becomes none, and `InvoiceCorrection::of` then offers no correction.
  detail.correctionDraft = objectOrNone(at(object, "correction_draft"));
  detail.editableDraft = at(object, "editable_draft") == json(true);
  return detail;
}

// With no payment records at hand, the whole paid amount counts as paid before the invoice. The
// blocker and the correction draft stay unset, so a cached invoice can be neither voided nor
// corrected from this detail.
InvoiceDetail InvoiceDetail::cached(const Invoice& invoice) {
  InvoiceDetail detail;
  detail.invoice = invoice;
  detail.paidBeforeInvoice = invoice.amountPaid;
  return detail;
}
