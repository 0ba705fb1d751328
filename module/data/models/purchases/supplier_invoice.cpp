#include "data/models/purchases/supplier_invoice.hpp"


#include "core/utils/json_member.hpp"
#include "data/models/purchases/purchase_fields.hpp"

using nlohmann::json;
namespace pf = purchase_fields;

namespace {

std::int64_t whole(const json& value, std::int64_t fallback = 0) { return pf::identifier(value).value_or(fallback); }


// A missing or null wire text reads as `missing`; any other value as its text form.
std::string wireText(const json& value, std::string_view missing) {
  return value.is_null() ? std::string(missing) : pf::text(value);
}

}  // namespace

SupplierInvoice SupplierInvoice::fromJson(const json& object) {
  auto at = [&object](const char* key) -> const nlohmann::json& { return jsonMember(object, key); };
  const Timestamp now = currentTimestamp();
  SupplierInvoice bill;
  bill.id = pf::identifier(at("id"));
  bill.invoiceNumber = pf::text(at("invoice_number"));
  bill.purchaseOrder = whole(jsonMemberOr(object, "purchase_order", "purchase_order_id"));
  bill.purchaseOrderNumber = pf::text(at("purchase_order_number"));
  bill.supplier = whole(jsonMemberOr(object, "supplier", "supplier_id"));
  bill.supplierName = pf::textOrNested(object, "supplier_name", "supplier", "name");
  bill.invoiceDate = pf::timeOr(at("invoice_date"), now, bill.invoiceDateSent);
  bill.dueDate = pf::timeOr(at("due_date"), now, bill.dueDateSent);
  bill.reference = pf::optionalText(at("reference"), true);
  bill.subtotal = pf::number(at("subtotal"));
  bill.taxAmount = pf::number(at("tax_amount"));
  bill.totalAmount = pf::number(at("total_amount"));
  bill.amountPaid = pf::number(at("amount_paid"));
  bill.amountDue = pf::number(at("amount_due"));
  bill.status = supplierInvoiceStatusTable.fromWire(wireText(at("status"), "pending"));
  bill.notes = pf::optionalText(at("notes"), true);
  bill.createdAt = pf::timeOr(at("created_at"), now, bill.createdAtSent);
  bill.goodsReceiptNumber = pf::text(at("goods_receipt_number"));
  bill.daysOverdue = static_cast<int>(whole(at("days_overdue")));
  if (const json& matching = at("matching"); matching.is_object()) {
    bill.matchingState = pf::optionalText(jsonMember(matching, "state"), true);
    bill.matchingReceivedTotal = pf::number(jsonMember(matching, "received_total"));
    bill.matchingInvoicedTotal = pf::number(jsonMember(matching, "invoiced_total"));
    bill.matchingVariance = pf::number(jsonMember(matching, "variance"));
  }
  return bill;
}

json SupplierInvoice::toJson() const {
  json out = json::object();
  if (id) out["id"] = *id;
  out["invoice_number"] = invoiceNumber;
  out["purchase_order"] = purchaseOrder;
  out["purchase_order_number"] = purchaseOrderNumber;
  out["supplier"] = supplier;
  out["supplier_name"] = supplierName;
  if (invoiceDateSent) out["invoice_date"] = formatIsoTimestamp(invoiceDate);
  if (dueDateSent) out["due_date"] = formatIsoTimestamp(dueDate);
  if (reference) out["reference"] = *reference;
  out["subtotal"] = subtotal;
  out["tax_amount"] = taxAmount;
  out["total_amount"] = totalAmount;
  out["amount_paid"] = amountPaid;
  out["amount_due"] = amountDue;
  out["status"] = std::string(supplierInvoiceStatusTable.wire(status));
  if (notes) out["notes"] = *notes;
  if (createdAtSent) out["created_at"] = formatIsoTimestamp(createdAt);
  return out;
}

bool SupplierInvoice::isOverdue(Timestamp now) const {
  return dueDate < now && status != SupplierInvoiceStatus::paid && status != SupplierInvoiceStatus::disputed;
}

bool SupplierInvoice::operator==(const SupplierInvoice& other) const {
  return id == other.id && invoiceNumber == other.invoiceNumber && totalAmount == other.totalAmount &&
         amountDue == other.amountDue && status == other.status;
}

PurchasePayment PurchasePayment::fromJson(const json& object) {
  auto at = [&object](const char* key) -> const nlohmann::json& { return jsonMember(object, key); };
  const Timestamp now = currentTimestamp();
  PurchasePayment payment;
  payment.id = pf::identifier(at("id"));
  payment.paymentNumber = pf::text(at("payment_number"));
  payment.invoice = whole(jsonMemberOr(object, "invoice", "invoice_id"));
  payment.invoiceNumber = pf::text(at("invoice_number"));
  payment.purchaseOrder = whole(jsonMemberOr(object, "purchase_order", "purchase_order_id"));
  payment.purchaseOrderNumber = pf::text(at("purchase_order_number"));
  payment.supplier = whole(jsonMemberOr(object, "supplier", "supplier_id"));
  payment.supplierName = pf::textOrNested(object, "supplier_name", "supplier", "name");
  payment.paymentDate = pf::timeOr(at("payment_date"), now, payment.paymentDateSent);
  payment.amount = pf::number(at("amount"));
  payment.paymentMethod = purchasePaymentMethodTable.fromWire(wireText(at("payment_method"), "cash"));
  payment.referenceNumber = pf::optionalText(at("reference_number"), true);
  payment.bankAccount = pf::optionalText(at("bank_account"), true);
  payment.transactionId = pf::optionalText(at("transaction_id"), true);
  payment.notes = pf::optionalText(at("notes"), true);
  payment.createdAt = pf::timeOr(at("created_at"), now, payment.createdAtSent);
  return payment;
}

json PurchasePayment::toJson() const {
  json out = json::object();
  if (id) out["id"] = *id;
  out["payment_number"] = paymentNumber;
  out["invoice"] = invoice;
  out["invoice_number"] = invoiceNumber;
  out["purchase_order"] = purchaseOrder;
  out["purchase_order_number"] = purchaseOrderNumber;
  out["supplier"] = supplier;
  out["supplier_name"] = supplierName;
  if (paymentDateSent) out["payment_date"] = formatIsoTimestamp(paymentDate);
  out["amount"] = amount;
  out["payment_method"] = std::string(purchasePaymentMethodTable.wire(paymentMethod));
  if (referenceNumber) out["reference_number"] = *referenceNumber;
  if (bankAccount) out["bank_account"] = *bankAccount;
  if (transactionId) out["transaction_id"] = *transactionId;
  if (notes) out["notes"] = *notes;
  if (createdAtSent) out["created_at"] = formatIsoTimestamp(createdAt);
  return out;
}

bool PurchasePayment::operator==(const PurchasePayment& other) const {
  return id == other.id && paymentNumber == other.paymentNumber && invoice == other.invoice &&
         amount == other.amount && paymentMethod == other.paymentMethod && paymentDate == other.paymentDate;
}
