/*
 * Builds the printable receipt from an order's JSON and answers the layouts' questions about it.
 * Building first copies the plain fields through a table, then derives the values that need a
 * fallback or a calculation, some of which rely on fields the table has filled. The query methods
 * change nothing and work from the stored members, mostly treating blank text as absent. The tax
 * questions compare amounts within a small tolerance, and the labels follow from their answers.
 */
#include "data/models/receipts/receipt.hpp"

#include <cmath>
#include <tuple>

#include <fmt/format.h>

#include "core/utils/pack_units.hpp"
#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/models/json_field_table.hpp"
#include "data/models/tenant/payment_method_utils.hpp"

namespace {

using json = nlohmann::json;

constexpr double kMoneyTolerance = 0.02;

// The extra 1e-9 absorbs binary rounding: 1.02 - 1.00 comes out slightly above 0.02 and would
// otherwise fail at the very edge of the tolerance.
bool sameMoney(double a, double b) { return std::fabs(a - b) <= kMoneyTolerance + 1e-9; }

// Blank text becomes none, so callers need to test for presence alone.
std::optional<std::string> trimmedText(const json& value) {
  auto text = json_value::text(value);
  if (!text) return std::nullopt;
  std::string trimmed = trimText(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::optional<std::string> metadataText(const JsonFields& fields, std::string_view key) {
  const json* value = fields.find(key);
  return value == nullptr ? std::nullopt : trimmedText(*value);
}

namespace receipt_read = field_read;

// An order's line as the receipt prints it.
const auto kItemFields = std::tuple{TAVRIN_RECEIPT_ITEM_FIELDS(TAVRIN_RECORD_FIELD, ReceiptItem)};

// These readers are named inside the receipt's field list, so they must be defined before
// kReceiptFields expands it.
const auto kReceiptTrimmedText = [](const json& object, const char* key) { return trimText(JsonFields(object).text(key)); };
const auto kReceiptMetadataText = [](const json& object, const char* key) { return metadataText(JsonFields(object), key); };
// The VAT 5 certificate's details within the fiscal metadata.
const auto kReceiptVat5Text = inObject("fiscal_metadata", inObject("vat5_certificate_details", kReceiptMetadataText));

// The order's keys a receipt takes as they are (or trimmed).
const auto kReceiptFields = std::tuple{TAVRIN_RECEIPT_FIELDS(TAVRIN_RECORD_FIELD, Receipt)};

}  // namespace

std::optional<std::string> presentText(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string trimmed = trimText(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

ReceiptCustomer ReceiptCustomer::fromJson(const json& value) {
  JsonFields fields(value);
  ReceiptCustomer customer;
  std::string name;
  // Blank parts are skipped before the separator is added, so a missing middle name leaves one
  // blank between first and last name, not two.
  for (const char* key : {"first_name", "middle_name", "last_name"}) {
    std::string part = trimText(fields.text(key));
    if (part.empty()) continue;
    if (!name.empty()) name += ' ';
    name += part;
  }
  // The full name is used just when the three parts are all blank.
  if (name.empty()) name = trimText(fields.text("full_name"));
  customer.fullName = name;
  customer.companyName = fields.optText("company_name");
  customer.taxId = fields.optText("tax_id");
  customer.email = fields.optText("email");
  customer.phone = fields.optText("phone");
  return customer;
}

ReceiptItem ReceiptItem::fromOrderItem(const json& line) { return readFields<ReceiptItem>(line, kItemFields); }

std::string ReceiptItem::quantityText() const { return plainQuantity(quantity); }

Receipt Receipt::fromOrder(const json& order, ReceiptOptions options, std::optional<std::string> cashierName) {
  JsonFields fields(order);
  Receipt receipt;
  // Assigns the base part alone; the receipt's own members keep their defaults until the steps
  // below fill them.
  static_cast<ReceiptOptions&>(receipt) = std::move(options);
  // Has to run before the steps below, which read orderNumber and change from the receipt.
  readFieldsInto(receipt, order, kReceiptFields);

  if (const json* lines = fields.find("items"); lines != nullptr && lines->is_array()) {
    for (const json& line : *lines) receipt.items.push_back(ReceiptItem::fromOrderItem(line));
  }

  std::string receiptNumber = trimText(fields.text("receipt_number"));
  // An order "1042" without a receipt number gets "RCP-1042".
  receipt.receiptNumber = receiptNumber.empty() ? "RCP-" + receipt.orderNumber : receiptNumber;

  // The completion time wins over the creation time. A key without a readable time is passed over,
  // and the break keeps date and dateWritten from the same key.
  for (const char* key : {"completed_at", "created_at"}) {
    if (auto instant = fields.timestamp(key)) {
      receipt.date = instant;
      receipt.dateWritten = trimText(fields.text(key));
      break;
    }
  }

  if (auto type = fields.optText("discount_type")) receipt.discountLabel = *type + " discount";
  if (auto tendered = fields.optNumber("tendered_amount")) {
    receipt.amountTendered = *tendered;
  } else {
    const double paid = fields.number("paid_amount");
    // Without a tendered amount it is worked out from the payment: 80 paid with 20 change gives
    // 100 tendered.
    receipt.amountTendered = receipt.change > 0 ? paid + receipt.change : paid;
  }

  auto methodName = fields.optText("payment_method_name");
  auto methodCode = fields.optText("payment_method");
  // The views point into methodName and methodCode, which must stay alive until the call returns.
  receipt.paymentMethod = PaymentMethodUtils::display(
      methodName ? std::optional<std::string_view>(*methodName) : std::nullopt,
      methodCode ? std::optional<std::string_view>(*methodCode) : std::nullopt);
  // A blank name counts as not given, so it does not hide the order's own cashier.
  if (auto given = presentText(cashierName)) {
    receipt.cashierName = given;
  } else {
    receipt.cashierName = fields.optText("cashier_name");
  }

  // A customer sent as anything but an object, such as a bare id, leaves the receipt without one.
  if (const json* customer = fields.find("customer"); customer != nullptr && customer->is_object()) {
    receipt.customer = ReceiptCustomer::fromJson(*customer);
  }
  return receipt;
}

// An empty status still counts once the link is enabled; "not_required" is the one status that
// rules it out, whatever its case or surrounding blanks.
bool Receipt::isMraEisReceipt() const { return mraEisEnabled && lowerText(trimText(mraEisStatus)) != "not_required"; }

bool Receipt::isMraEisPendingRetry() const {
  if (!mraEisEnabled) return false;
  if (mraEisStatus == "failed" || mraEisStatus == "pending") return true;
  // With any other status, a recorded error alone is enough to count as pending.
  return presentText(mraEisLastError).has_value();
}

bool Receipt::hasMraEisReference() const {
  return mraEisEnabled && (presentText(mraEisInvoiceNumber) || presentText(mraEisGlobalInvoiceNumber) ||
                           presentText(mraEisValidationUrl) || presentText(mraEisQrCode));
}

// The validation address takes precedence over the QR text. The enabled switch is not consulted
// here.
std::optional<std::string> Receipt::mraEisQrPayload() const {
  if (auto url = presentText(mraEisValidationUrl)) return url;
  return presentText(mraEisQrCode);
}

// Falls from the fiscal invoice number to the receipt number and then the order number; the first
// is considered just while the link is enabled.
std::string Receipt::legalReceiptNumber() const {
  if (mraEisEnabled) {
    if (auto invoice = presentText(mraEisInvoiceNumber)) return *invoice;
  }
  std::string number = trimText(receiptNumber);
  return number.empty() ? orderNumber : number;
}

bool Receipt::isReliefSupply() const {
  return presentText(vat5CertificateNumber).has_value() || presentText(vat5ProjectNumber).has_value();
}

// The number recorded for the fiscal sale comes before the one on the customer's record.
std::optional<std::string> Receipt::buyerTin() const {
  if (auto tin = presentText(fiscalBuyerTin)) return tin;
  if (customer) return presentText(customer->taxId);
  return std::nullopt;
}

// Prefers the fiscal name, then the company, then the person, so a business customer is named by
// its company.
std::optional<std::string> Receipt::buyerName() const {
  if (auto name = presentText(fiscalBuyerName)) return name;
  if (!customer) return std::nullopt;
  if (auto company = presentText(customer->companyName)) return company;
  return presentText(customer->fullName);
}

std::string Receipt::displayTitle() const { return presentText(title).value_or("RECEIPT"); }

// "Receipt" in any case is not custom, although displayTitle prints it as it was written.
bool Receipt::hasCustomTitle() const {
  auto text = presentText(title);
  return text && lowerText(*text) != "receipt";
}

std::string Receipt::displayBusinessName() const {
  std::string name = trimText(businessName);
  if (name.empty()) name = "BUSINESS";
  std::string upper;
  upper.reserve(name.size());
  // Changes ASCII letters alone, so the bytes of multi-byte UTF-8 characters stay intact: "Café"
  // becomes "CAFé".
  for (char c : name) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return upper;
}

// One matching line is enough to decide for the whole receipt. A line with 100 taxable, 16.50 tax
// and a total of 116.50 matches; lines without a positive tax or a taxable amount are passed over.
bool Receipt::linePricesIncludeTax() const {
  for (const auto& item : items) {
    if (item.tax && *item.tax > 0 && item.taxableAmount && sameMoney(item.total, *item.taxableAmount + *item.tax)) {
      return true;
    }
  }
  return false;
}

// True when the total is reached without adding tax. With 16.50 tax, no discount and no delivery
// fee, a total of 116.50 matches a subtotal of 116.50 but not one of 100.
bool Receipt::subtotalIsGrossTotal() const { return tax > 0 && sameMoney(total, subtotal - discount + deliveryFee); }

bool Receipt::taxIsIncludedInTotal() const {
  // Any one sign is enough; a fiscal receipt with tax counts even when its amounts do not show it.
  return subtotalIsGrossTotal() || linePricesIncludeTax() || (isMraEisReceipt() && tax > 0);
}

std::string Receipt::taxLabel() const { return taxIsIncludedInTotal() ? "VAT included" : "Tax"; }

// Follows a narrower test than taxLabel, so "VAT included" can appear beside a plain "Subtotal".
std::string Receipt::subtotalLabel() const { return subtotalIsGrossTotal() ? "Items total" : "Subtotal"; }

// A number made up from the order, such as "RCP-1042" for "1042", differs from it, so the order is
// still named.
bool receiptShouldShowOrderReference(const Receipt& receipt) {
  std::string order = trimText(receipt.orderNumber);
  return !order.empty() && order != trimText(receipt.receiptNumber);
}
