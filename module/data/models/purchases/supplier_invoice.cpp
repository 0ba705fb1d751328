/*
 * Turns supplier bills and payments to suppliers into records and back to JSON, driven by field
 * tables that pair a wire key with a member, a reader and a rule for writing. One table serves
 * both directions, so a change to an entry affects reading and writing together. A bill takes a
 * second reading pass for the nested match result and a second writing step for its status word; a
 * payment needs neither. Times come with a flag that tells a sent value from a filled-in one, and
 * the overdue test depends on that flag.
 */
#include "data/models/purchases/supplier_invoice.hpp"

#include <tuple>

#include "core/utils/json_member.hpp"
#include "core/utils/status_word.hpp"
#include "data/models/purchases/purchase_fields.hpp"

using nlohmann::json;
namespace pf = purchase_fields;

namespace {

namespace rd = purchase_fields::read;

// A missing or null wire text reads as `missing`; any other value as its text form.
std::string wireText(const json& value, std::string_view missing) {
  return value.is_null() ? std::string(missing) : pf::text(value);
}

// The supplier's name as sent, else the name of a nested supplier object.
const auto readSupplierName = rd::textOrNested("supplier", "name");

// The key "status" is listed twice on purpose: the first entry reads the enum, the second keeps a
// word the client does not know. The second is marked Put::never so that the two do not both write
// the same key. The goods receipt number and the days overdue are likewise read but not sent back.
const auto kInvoiceFields = std::tuple{
    jsonField("id", &SupplierInvoice::id, rd::identifier, Put::ifSet),
    jsonField("invoice_number", &SupplierInvoice::invoiceNumber, rd::text),
    jsonField("purchase_order", &SupplierInvoice::purchaseOrder, rd::requiredIdentifierOr("purchase_order_id")),
    jsonField("purchase_order_number", &SupplierInvoice::purchaseOrderNumber, rd::text),
    jsonField("supplier", &SupplierInvoice::supplier, rd::requiredIdentifierOr("supplier_id")),
    jsonField("supplier_name", &SupplierInvoice::supplierName, readSupplierName),
    pf::sentTime("invoice_date", &SupplierInvoice::invoiceDate, &SupplierInvoice::invoiceDateSent),
    pf::sentTime("due_date", &SupplierInvoice::dueDate, &SupplierInvoice::dueDateSent),
    jsonField("reference", &SupplierInvoice::reference, rd::trimmedText, Put::ifSet),
    jsonField("subtotal", &SupplierInvoice::subtotal, rd::number),
    jsonField("tax_amount", &SupplierInvoice::taxAmount, rd::number),
    jsonField("total_amount", &SupplierInvoice::totalAmount, rd::number),
    jsonField("amount_paid", &SupplierInvoice::amountPaid, rd::number),
    jsonField("amount_due", &SupplierInvoice::amountDue, rd::number),
    jsonField("status", &SupplierInvoice::status, onValue([](const json& value) {
      // A bill without a status reads as pending, the same value the member starts with.
      return supplierInvoiceStatusTable.fromWire(wireText(value, "pending"));
    }), Put::always, wireOf(supplierInvoiceStatusTable)),
    jsonField("status", &SupplierInvoice::unknownStatus, unknownWordBy<supplierInvoiceStatusTable>, Put::never),
    jsonField("notes", &SupplierInvoice::notes, rd::trimmedText, Put::ifSet),
    pf::sentTime("created_at", &SupplierInvoice::createdAt, &SupplierInvoice::createdAtSent),
    jsonField("goods_receipt_number", &SupplierInvoice::goodsReceiptNumber, rd::text, Put::never),
    jsonField("days_overdue", &SupplierInvoice::daysOverdue, onValue([](const json& value) {
      // Goes through the identifier reader, so a value it cannot read counts as 0 days.
      return static_cast<int>(pf::identifier(value).value_or(0));
    }), Put::never),
};

// The three-way match the server reports under "matching".
const auto kMatchingFields = std::tuple{TAVRIN_SUPPLIER_INVOICE_FIELDS(TAVRIN_RECORD_FIELD, SupplierInvoice)};

// Uses the same readers as the bill, including the nested supplier name. A missing or null payment
// method reads as cash, which is also the member's default.
const auto kPaymentFields = std::tuple{
    jsonField("id", &PurchasePayment::id, rd::identifier, Put::ifSet),
    jsonField("payment_number", &PurchasePayment::paymentNumber, rd::text),
    jsonField("invoice", &PurchasePayment::invoice, rd::requiredIdentifierOr("invoice_id")),
    jsonField("invoice_number", &PurchasePayment::invoiceNumber, rd::text),
    jsonField("purchase_order", &PurchasePayment::purchaseOrder, rd::requiredIdentifierOr("purchase_order_id")),
    jsonField("purchase_order_number", &PurchasePayment::purchaseOrderNumber, rd::text),
    jsonField("supplier", &PurchasePayment::supplier, rd::requiredIdentifierOr("supplier_id")),
    jsonField("supplier_name", &PurchasePayment::supplierName, readSupplierName),
    pf::sentTime("payment_date", &PurchasePayment::paymentDate, &PurchasePayment::paymentDateSent),
    jsonField("amount", &PurchasePayment::amount, rd::number),
    jsonField("payment_method", &PurchasePayment::paymentMethod, onValue([](const json& value) {
      return purchasePaymentMethodTable.fromWire(wireText(value, "cash"));
    }), Put::always, wireOf(purchasePaymentMethodTable)),
    jsonField("reference_number", &PurchasePayment::referenceNumber, rd::trimmedText, Put::ifSet),
    jsonField("bank_account", &PurchasePayment::bankAccount, rd::trimmedText, Put::ifSet),
    jsonField("transaction_id", &PurchasePayment::transactionId, rd::trimmedText, Put::ifSet),
    jsonField("notes", &PurchasePayment::notes, rd::trimmedText, Put::ifSet),
    pf::sentTime("created_at", &PurchasePayment::createdAt, &PurchasePayment::createdAtSent),
};

}  // namespace

// The current time is taken once per call and stands in for times the answer lacks, so a bill with
// neither an invoice date nor a due date gets the same moment for both, with their sent flags left
// false.
SupplierInvoice SupplierInvoice::fromJson(const json& object) {
  auto bill = readFields<SupplierInvoice>(object, kInvoiceFields, currentTimestamp());
  // Any other shape, such as null or a text, leaves the four matching members empty, which tells
  // "no verdict" apart from a variance of 0.
  if (const json& matching = jsonMember(object, "matching"); matching.is_object()) {
    readFieldsInto(bill, matching, kMatchingFields);
  }
  return bill;
}

// The match result is not written, because its fields stand in a table of their own that is used
// for reading alone.
json SupplierInvoice::toJson() const {
  json out = writeFields<json>(*this, kInvoiceFields);
  // Must follow writeFields, which has already put the enum's word under this key. The replacement
  // also takes the kept server word into account, so an unknown status is not lost when the bill
  // is saved.
  out["status"] = statusWire(supplierInvoiceStatusTable, status, unknownStatus);
  return out;
}

std::string SupplierInvoice::statusLabel() const {
  // The leading :: is required: inside this method the plain name finds the member function, which
  // takes no arguments and hides the free one.
  return ::statusLabel(supplierInvoiceStatusTable.label(status), unknownStatus);
}

// The flag is checked because a missing due date holds the moment of reading; without it such a
// bill would turn overdue as soon as the clock moved on. The comparison is strict: a bill due at
// exactly 12:00:00 is not overdue at 12:00:00, but is at any later moment.
bool SupplierInvoice::isOverdue(Timestamp now) const {
  return dueDateSent && dueDate < now && status != SupplierInvoiceStatus::paid && status != SupplierInvoiceStatus::disputed;
}

// Dates, notes and match results do not count, so two bills that differ just there are equal. The
// unknown word is compared as well, since two different words the client does not know may share
// one enum value.
bool SupplierInvoice::operator==(const SupplierInvoice& other) const {
  return id == other.id && invoiceNumber == other.invoiceNumber && totalAmount == other.totalAmount &&
         amountDue == other.amountDue && status == other.status &&
         unknownStatus == other.unknownStatus;
}

PurchasePayment PurchasePayment::fromJson(const json& object) {
  return readFields<PurchasePayment>(object, kPaymentFields, currentTimestamp());
}

// The table's output is final here: a payment keeps no unknown word that would have to replace an
// entry.
json PurchasePayment::toJson() const { return writeFields<json>(*this, kPaymentFields); }

bool PurchasePayment::operator==(const PurchasePayment& other) const {
  return id == other.id && paymentNumber == other.paymentNumber && invoice == other.invoice &&
         amount == other.amount && paymentMethod == other.paymentMethod && paymentDate == other.paymentDate;
}
