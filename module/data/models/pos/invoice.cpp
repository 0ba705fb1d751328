#include "data/models/pos/invoice.hpp"

#include <tuple>

#include <fmt/format.h>

#include "core/utils/json_fields.hpp"
#include "core/utils/json_optional.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "data/services/local_time.hpp"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

const json& at(const json& object, std::string_view key) { return JsonFields(object).value(key); }

// Invoice rules.
std::optional<std::string> strictText(const json& value, std::string_view key) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) throw JsonReadError(fmt::format("\"{}\" must be a text", key));
  return value.get<std::string>();
}
std::string strictTextOr(const json& object, std::string_view key, std::string fallback) {
  return strictText(at(object, key), key).value_or(std::move(fallback));
}
std::int64_t integerRule(const json& value) {
  if (value.is_boolean()) return 0;
  return json_value::integer(value).value_or(0);
}
double numberRule(const json& value) { return json_value::number(value).value_or(0); }
Timestamp dateRule(const json& value) { return json_value::timestamp(value).value_or(wallClockNow()); }
std::optional<Timestamp> optionalDate(const json& value) { return json_value::timestamp(value); }

// Detail rules.
std::string looseText(const json& value) {
  if (value.is_null()) return {};
  if (auto scalar = json_value::text(value)) return *scalar;
  return value.dump();
}
double looseNumber(const json& value) {
  if (value.is_null()) return 0;
  return json_value::number(json(looseText(value))).value_or(0);
}
std::optional<Timestamp> looseDate(const json& value) {
  if (value.is_null()) return std::nullopt;
  return parseIsoTimestamp(looseText(value));
}
std::optional<std::int64_t> strictNumber(const json& value, std::string_view key) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_number()) throw JsonReadError(fmt::format("\"{}\" must be a number", key));
  return json_value::integer(value);
}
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


}  // namespace

InvoiceItem InvoiceItem::fromJson(const json& object) {
  return {.id = integerRule(at(object, "id")),
          .productName = strictTextOr(object, "product_name", ""),
          .productSku = strictTextOr(object, "product_sku", ""),
          .quantity = numberRule(at(object, "quantity")),
          .unitPrice = numberRule(at(object, "unit_price")),
          .discount = numberRule(at(object, "discount")),
          .taxRate = numberRule(at(object, "tax_rate")),
          .total = numberRule(at(object, "total"))};
}

ordered_json InvoiceItem::toJson() const {
  return ordered_json{{"id", id},         {"product_name", productName}, {"product_sku", productSku},
                      {"quantity", quantity}, {"unit_price", unitPrice},     {"discount", discount},
                      {"tax_rate", taxRate},  {"total", total}};
}

Invoice Invoice::fromJson(const json& object) {
  Invoice invoice;
  invoice.id = integerRule(at(object, "id"));
  invoice.invoiceNumber = strictTextOr(object, "invoice_number", "");
  invoice.order = integerRule(at(object, "order"));
  invoice.orderNumber = strictTextOr(object, "order_number", "");
  invoice.customerName = strictTextOr(object, "customer_name", "");
  invoice.customerEmail = strictTextOr(object, "customer_email", "");
  invoice.customerPhone = strictTextOr(object, "customer_phone", "");
  invoice.customerTaxId = strictTextOr(object, "customer_tax_id", "");
  invoice.billingAddress = strictTextOr(object, "billing_address", "");
  invoice.shippingAddress = strictTextOr(object, "shipping_address", "");
  invoice.invoiceDate = dateRule(at(object, "invoice_date"));
  invoice.dueDate = dateRule(at(object, "due_date"));
  invoice.paidAt = optionalDate(at(object, "paid_at"));
  invoice.subtotal = numberRule(at(object, "subtotal"));
  invoice.taxAmount = numberRule(at(object, "tax_amount"));
  invoice.taxRate = numberRule(at(object, "tax_rate"));
  invoice.discountAmount = numberRule(at(object, "discount_amount"));
  invoice.discountReason = strictText(at(object, "discount_reason"), "discount_reason");
  const json& shipping = at(object, "shipping_cost").is_null() ? at(object, "delivery_fee") : at(object, "shipping_cost");
  invoice.shippingCost = numberRule(shipping);
  invoice.totalAmount = numberRule(at(object, "total_amount"));
  invoice.amountPaid = numberRule(at(object, "amount_paid"));
  invoice.amountDue = numberRule(at(object, "amount_due"));
  invoice.currency = strictTextOr(object, "currency", PriceFormatter::currencyCode());
  if (auto status = strictText(at(object, "status"), "status")) invoice.status = invoiceStatusTable.fromWire(lowerText(*status));
  invoice.notes = strictText(at(object, "notes"), "notes");
  invoice.terms = strictTextOr(object, "terms", "Payment due within 30 days");
  invoice.footerNote = strictTextOr(object, "footer_note", "Thank you for your business!");
  const json& pdf = at(object, "pdf_url").is_null() ? at(object, "pdf_file") : at(object, "pdf_url");
  invoice.pdfUrl = strictText(pdf, "pdf_url");
  invoice.pdfGeneratedAt = optionalDate(at(object, "pdf_generated_at"));
  if (const json& corrected = at(object, "credit_note_for"); !corrected.is_null()) invoice.creditNoteFor = integerRule(corrected);
  invoice.mraEisStatus = strictTextOr(object, "mra_eis_status", "not_required");
  invoice.mraEisInvoiceNumber = strictText(at(object, "mra_eis_invoice_number"), "mra_eis_invoice_number");
  invoice.mraEisGlobalInvoiceNumber = strictText(at(object, "mra_eis_global_invoice_number"), "mra_eis_global_invoice_number");
  invoice.mraEisValidationUrl = strictText(at(object, "mra_eis_validation_url"), "mra_eis_validation_url");
  invoice.mraEisQrCode = strictText(at(object, "mra_eis_qr_code"), "mra_eis_qr_code");
  invoice.mraEisOfflineSignature = strictText(at(object, "mra_eis_offline_signature"), "mra_eis_offline_signature");
  invoice.mraEisSubmittedAt = optionalDate(at(object, "mra_eis_submitted_at"));
  invoice.mraEisLastError = strictText(at(object, "mra_eis_last_error"), "mra_eis_last_error");
  if (const json& response = at(object, "mra_eis_response"); response.is_object()) invoice.mraEisResponse = response;
  const json& lines = at(object, "items_data");
  if (!lines.is_null()) {
    if (!lines.is_array()) throw JsonReadError("\"items_data\" must be a list");
    for (const auto& line : lines) {
      requireObject(line, "invoice line");
      invoice.items.push_back(InvoiceItem::fromJson(line));
    }
  }
  invoice.shareUrl = strictTextOr(object, "share_url", "");
  return invoice;
}

ordered_json Invoice::toJson() const {
  ordered_json out{{"id", id},
                   {"invoice_number", invoiceNumber},
                   {"order", order},
                   {"order_number", orderNumber},
                   {"customer_name", customerName},
                   {"customer_email", customerEmail},
                   {"customer_phone", customerPhone},
                   {"customer_tax_id", customerTaxId},
                   {"billing_address", billingAddress},
                   {"shipping_address", shippingAddress},
                   {"invoice_date", formatIsoTimestamp(invoiceDate)},
                   {"due_date", formatIsoTimestamp(dueDate)}};
  putIfSet(out, "paid_at", paidAt);
  out["subtotal"] = subtotal;
  out["tax_amount"] = taxAmount;
  out["tax_rate"] = taxRate;
  out["discount_amount"] = discountAmount;
  putIfSet(out, "discount_reason", discountReason);
  out["shipping_cost"] = shippingCost;
  out["total_amount"] = totalAmount;
  out["amount_paid"] = amountPaid;
  out["amount_due"] = amountDue;
  out["currency"] = currency;
  out["status"] = invoiceStatusTable.wire(status);
  putIfSet(out, "notes", notes);
  out["terms"] = terms;
  out["footer_note"] = footerNote;
  putIfSet(out, "pdf_url", pdfUrl);
  putIfSet(out, "pdf_generated_at", pdfGeneratedAt);
  if (creditNoteFor) out["credit_note_for"] = *creditNoteFor;
  out["mra_eis_status"] = mraEisStatus;
  putIfSet(out, "mra_eis_invoice_number", mraEisInvoiceNumber);
  putIfSet(out, "mra_eis_global_invoice_number", mraEisGlobalInvoiceNumber);
  putIfSet(out, "mra_eis_validation_url", mraEisValidationUrl);
  putIfSet(out, "mra_eis_qr_code", mraEisQrCode);
  putIfSet(out, "mra_eis_offline_signature", mraEisOfflineSignature);
  putIfSet(out, "mra_eis_submitted_at", mraEisSubmittedAt);
  putIfSet(out, "mra_eis_last_error", mraEisLastError);
  if (!mraEisResponse.empty()) out["mra_eis_response"] = mraEisResponse;
  ordered_json lines = ordered_json::array();
  for (const auto& item : items) lines.push_back(item.toJson());
  out["items_data"] = std::move(lines);
  if (!shareUrl.empty()) out["share_url"] = shareUrl;
  return out;
}

bool Invoice::needsMraRetry() const { return mraEisStatus == "failed" || mraEisStatus == "pending"; }
bool Invoice::isMraFiscalized() const { return mraEisStatus == "submitted"; }

int Invoice::daysOverdue(Timestamp now) const {
  if (status != InvoiceStatus::overdue || !(dueDate < now)) return 0;
  return static_cast<int>(std::chrono::floor<std::chrono::days>(now - dueDate).count());
}
int Invoice::daysOverdue() const { return daysOverdue(wallClockNow()); }

namespace {

auto invoiceFields(const Invoice& i) {
  return std::tie(i.id, i.invoiceNumber, i.order, i.orderNumber, i.customerName, i.customerEmail, i.customerPhone,
                  i.customerTaxId, i.billingAddress, i.shippingAddress, i.invoiceDate, i.dueDate, i.paidAt, i.subtotal,
                  i.taxAmount, i.taxRate, i.discountAmount, i.discountReason, i.shippingCost, i.totalAmount,
                  i.amountPaid, i.amountDue, i.currency, i.status, i.notes, i.terms, i.footerNote, i.pdfUrl,
                  i.pdfGeneratedAt, i.creditNoteFor, i.mraEisStatus, i.mraEisInvoiceNumber,
                  i.mraEisGlobalInvoiceNumber, i.mraEisValidationUrl, i.mraEisQrCode, i.mraEisOfflineSignature,
                  i.mraEisSubmittedAt, i.mraEisLastError, i.mraEisResponse, i.items);
}

}  // namespace

bool Invoice::operator==(const Invoice& other) const { return invoiceFields(*this) == invoiceFields(other); }

// ---- the detail ----

InvoicePaymentRecord InvoicePaymentRecord::fromJson(const json& object) {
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
  if (const json& blocker = at(object, "void_blocker"); !blocker.is_null()) detail.voidBlocker = looseText(blocker);
  detail.voided = objectOrNone(at(object, "voided"));
  detail.replaces = objectOrNone(at(object, "replaces"));
  detail.correctionDraft = objectOrNone(at(object, "correction_draft"));
  detail.editableDraft = at(object, "editable_draft") == json(true);
  return detail;
}

InvoiceDetail InvoiceDetail::cached(const Invoice& invoice) {
  InvoiceDetail detail;
  detail.invoice = invoice;
  detail.paidBeforeInvoice = invoice.amountPaid;
  return detail;
}
