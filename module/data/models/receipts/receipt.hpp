#pragma once
// The printable form of one sale, built once from the order as the server (or the local store) gives it,
// the business's header texts, the receipt design's texts and switches and the register's fiscal-link
// state. The PDF and the ESC/POS layouts read nothing but this record.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/utils/date_time.hpp"
#include "data/models/record_fields.hpp"

// The customer as a receipt names it.
struct ReceiptCustomer {
  std::string fullName;  // first, middle and last name joined by single blanks, trimmed
  std::optional<std::string> companyName;
  std::optional<std::string> taxId;
  std::optional<std::string> email;
  std::optional<std::string> phone;

  static ReceiptCustomer fromJson(const nlohmann::json& json);

  bool operator==(const ReceiptCustomer&) const = default;
};

#define TAVRIN_RECEIPT_ITEM_FIELDS(F, R) \
  F(R, std::string, name, {}, "product_name", receipt_read::text) \
  F(R, double, quantity, 0, "quantity", receipt_read::number) \
  F(R, double, unitPrice, 0, "unit_price", receipt_read::number) \
  F(R, double, total, 0, "total_price", receipt_read::number) \
  F(R, std::string, sku, {}, "product_sku", receipt_read::text) \
  F(R, std::optional<double>, taxableAmount, {}, "taxable_amount", receipt_read::optNumber) \
  F(R, std::optional<double>, tax, {}, "tax", receipt_read::optNumber) \
  F(R, std::optional<double>, taxRate, {}, "tax_rate", receipt_read::optNumber) /* percent */ \
  F(R, std::optional<std::string>, taxCode, {}, "tax_code", receipt_read::optText) \
  F(R, std::optional<std::string>, taxName, {}, "tax_name", receipt_read::optText) \
  F(R, std::optional<std::string>, taxExternalRateId, {}, "tax_external_rate_id", receipt_read::optText) \
  F(R, bool, isTaxable, false, "is_taxable", receipt_read::flag(false)) \
  F(R, std::optional<double>, discount, {}, "discount", receipt_read::optNumber) \
  F(R, std::optional<std::string>, notes, {}, "notes", receipt_read::optText)
struct ReceiptItem {
  TAVRIN_RECEIPT_ITEM_FIELDS(TAVRIN_RECORD_MEMBER, ReceiptItem)

  static ReceiptItem fromOrderItem(const nlohmann::json& line);
  // A whole quantity without decimals; any other with up to 3 decimals, trailing zeros removed, with "."
  // as its point: the form of the fiscal receipt.
  std::string quantityText() const;

  bool operator==(const ReceiptItem&) const = default;
};

// The values `Receipt::fromOrder` takes besides the order: the business, the design and the fiscal link.
struct ReceiptOptions {
  std::string businessName = "BUSINESS";
  std::optional<std::string> businessTagline;
  std::optional<std::string> businessAddress;
  std::optional<std::string> businessPhone;
  std::optional<std::string> businessEmail;
  std::optional<std::string> businessWebsite;
  std::optional<std::string> branchName;
  std::optional<std::string> logoUrl;
  std::optional<std::string> taxId;
  std::optional<std::string> registrationNumber;
  bool isVatRegistered = false;

  std::optional<std::string> title;
  std::optional<std::string> headerNote;
  std::optional<std::string> footerNote;
  std::optional<std::string> terms;
  std::optional<std::string> watermark;
  std::optional<std::string> accentColor;
  std::optional<std::string> fontFamily;
  std::optional<std::string> logoPosition;
  double fontScale = 1.0;

  bool showLogo = true;
  bool showBusinessName = true;
  bool showTagline = false;
  bool showAddress = true;
  bool showPhone = true;
  bool showEmail = false;
  bool showWebsite = false;
  bool showTaxId = true;
  bool showRegistration = false;
  bool showCustomerDetails = true;
  bool showNotes = true;
  bool showTaxBreakdown = true;
  bool showCashier = true;
  bool showPaymentDetails = true;
  bool showTerms = true;
  bool showBarcode = true;
  bool showQrCode = false;

  bool showSkuColumn = false;
  bool showQuantityColumn = true;
  bool showUnitPriceColumn = true;
  bool showDiscountColumn = false;
  bool showTaxColumn = false;
  bool showLineTotalColumn = true;

  std::optional<int> paperWidthMm;
  int copies = 1;
  bool mraEisEnabled = false;

  bool operator==(const ReceiptOptions&) const = default;
};

// What the order gives; the members without a key are worked out by `fromOrder`.
#define TAVRIN_RECEIPT_FIELDS(F, R) \
  F(R, std::string, receiptNumber, {}) \
  F(R, std::string, orderNumber, {}, "order_number", kReceiptTrimmedText) \
  F(R, std::optional<ReceiptCustomer>, customer, {}) \
  F(R, std::optional<std::string>, fiscalBuyerTin, {}, "buyer_tin", \
    inObject("fiscal_metadata", kReceiptMetadataText)) \
  F(R, std::optional<std::string>, fiscalBuyerName, {}, "buyer_name", \
    inObject("fiscal_metadata", kReceiptMetadataText)) \
  F(R, std::optional<std::string>, vat5ProjectNumber, {}, "projectNumber", kReceiptVat5Text) \
  F(R, std::optional<std::string>, vat5CertificateNumber, {}, "certificateNumber", kReceiptVat5Text) \
  F(R, std::optional<Timestamp>, date, {}) \
  /* the time stamp as the order wrote it (its wall-clock fields print unchanged) */ \
  F(R, std::string, dateWritten, {}) \
  F(R, std::vector<ReceiptItem>, items, {}) \
  F(R, double, subtotal, 0, "subtotal", receipt_read::number) \
  F(R, double, tax, 0, "tax", receipt_read::number) \
  F(R, double, discount, 0, "discount", receipt_read::number) \
  F(R, double, deliveryFee, 0, "delivery_fee", receipt_read::number) \
  F(R, std::optional<std::string>, discountLabel, {}) \
  F(R, double, total, 0, "total", receipt_read::number) \
  F(R, double, amountTendered, 0) \
  F(R, double, change, 0, "change_amount", receipt_read::number) \
  F(R, std::string, paymentMethod, {}) \
  F(R, std::optional<std::string>, cashierName, {}) \
  F(R, std::optional<std::string>, notes, {}, "notes", receipt_read::optText) \
  F(R, std::string, mraEisStatus, {}, "mra_eis_status", receipt_read::text) \
  F(R, std::optional<std::string>, mraEisInvoiceNumber, {}, "mra_eis_invoice_number", receipt_read::optText) \
  F(R, std::optional<std::string>, mraEisGlobalInvoiceNumber, {}, "mra_eis_global_invoice_number", \
    receipt_read::optText) \
  F(R, std::optional<std::string>, mraEisValidationUrl, {}, "mra_eis_validation_url", receipt_read::optText) \
  F(R, std::optional<std::string>, mraEisQrCode, {}, "mra_eis_qr_code", receipt_read::optText) \
  F(R, std::optional<std::string>, mraEisOfflineSignature, {}, "mra_eis_offline_signature", receipt_read::optText) \
  F(R, std::optional<std::string>, mraEisLastError, {}, "mra_eis_last_error", receipt_read::optText)
struct Receipt : ReceiptOptions {
  TAVRIN_RECEIPT_FIELDS(TAVRIN_RECORD_MEMBER, Receipt)

  // `order` is the order object ("order_number", "items", "mra_eis_status", ...); `cashierName`, when given
  // and not blank, replaces the order's cashier.
  static Receipt fromOrder(const nlohmann::json& order, ReceiptOptions options,
                           std::optional<std::string> cashierName = std::nullopt);

  bool isMraEisReceipt() const;
  bool isMraEisPendingRetry() const;
  bool hasMraEisReference() const;
  std::optional<std::string> mraEisQrPayload() const;
  std::string legalReceiptNumber() const;
  bool isReliefSupply() const;
  std::optional<std::string> buyerTin() const;
  std::optional<std::string> buyerName() const;
  std::string displayTitle() const;
  bool hasCustomTitle() const;
  std::string displayBusinessName() const;
  bool linePricesIncludeTax() const;
  bool subtotalIsGrossTotal() const;
  bool taxIsIncludedInTotal() const;
  std::string taxLabel() const;
  std::string subtotalLabel() const;

  // Every field, the lines element by element.
  bool operator==(const Receipt&) const = default;
};

// Whether the receipt names the order separately: its order number is set and differs from the receipt
// number.
bool receiptShouldShowOrderReference(const Receipt& receipt);

// The text trimmed, or none when it is absent or blank.
std::optional<std::string> presentText(const std::optional<std::string>& text);
