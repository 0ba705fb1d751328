/*
 * Turns a receipt into a PDF sized for a paper roll. build opens the document, then for each copy
 * makes a Layout and moves its blocks into the PDF. Layout appends to one shared block list, so
 * the order of calls in blocks() is the order on paper. Whether the receipt is fiscal is read once
 * and then steers the wording, which rows appear and which display switches are overridden. Font,
 * accent colour and scale come from the receipt, with fallbacks or limits for values that can't be
 * used as they are.
 */
#include "data/services/printing/receipt_pdf.hpp"

#include <algorithm>
#include <cctype>

#include "core/utils/pack_units.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "data/models/receipts/receipt_formats.hpp"
#include "data/services/printing/print_service.hpp"

namespace receipt_pdf {
namespace {

constexpr docs::Color kDefaultAccent = docs::Color::rgb(0x00796B);

// The blocks of one copy, top to bottom.
class Layout {
 public:
  // Holds the receipt by reference, so it must outlive the layout; a null logo means that none is
  // drawn. The scale is limited to 0.8 to 1.3: a fontScale of 2 becomes 1.3, and s(10) then gives
  // 13 points.
  Layout(const Receipt& receipt, const std::shared_ptr<const docs::ImageData>& logo)
      : r_(receipt), logo_(logo), fiscal_(receipt.isMraEisReceipt()), accent_(accentColor(receipt.accentColor)),
        scale_(std::clamp(receipt.fontScale, 0.8, 1.3)) {
    std::tie(regular_, bold_) = fontFaces(receipt.fontFamily);
  }

  // The finished list is moved out at the end, so one Layout serves one copy and build makes a new
  // one for each.
  std::vector<docs::Block> blocks() {
    header();
    if (auto watermark = presentText(r_.watermark)) {
      space(8);
      blocks_.push_back(docs::Opacity{.opacity = 0.1,
                                      .child = centred(upperAscii(*watermark), s(18), true, accent_)});
    }
    space(8);
    divider();
    // An ordinary receipt gets its title here in each case; a fiscal one, already opened by its
    // legal start line, gets it only when a custom title is set.
    if (!fiscal_ || r_.hasCustomTitle()) {
      blocks_.push_back(centred(r_.displayTitle(), s(10), true, accent_));
      space(4);
    }
    numbers();
    divider();
    for (const auto& item : r_.items) itemBlock(item);
    divider();
    totals();
    payment();
    fiscalReference();
    if (r_.showNotes && presentText(r_.notes)) {
      divider();
      blocks_.push_back(docs::Text{.text = "Notes", .style = {.font = bold_, .bold = true}});
      blocks_.push_back(text(*presentText(r_.notes), s(8)));
    }
    symbols();
    if (r_.showTerms && presentText(r_.terms)) {
      divider();
      blocks_.push_back(centred(*presentText(r_.terms), s(8)));
    }
    space(10);
    blocks_.push_back(centred(presentText(r_.footerNote).value_or("Thank you for your business!"), s(9)));
    if (fiscal_) {
      space(8);
      blocks_.push_back(centred("*** END OF LEGAL RECEIPT ***", s(8), true));
    }
    return std::move(blocks_);
  }

 private:
  double s(double points) const { return points * scale_; }
  std::string money(double amount) const { return receiptMoney(r_, amount); }

  docs::TextStyle style(double size, bool bold, std::optional<docs::Color> color = std::nullopt) const {
    return docs::TextStyle{.font = bold ? bold_ : regular_, .size = size, .bold = bold, .color = color};
  }
  docs::Block text(std::string value, double size, bool bold = false,
                   std::optional<docs::Color> color = std::nullopt) const {
    return docs::Text{.text = std::move(value), .style = style(size, bold, color)};
  }
  docs::Block centred(std::string value, double size, bool bold = false,
                      std::optional<docs::Color> color = std::nullopt) const {
    return docs::Text{.text = std::move(value), .style = style(size, bold, color), .align = docs::HAlign::center};
  }
  void space(double points) { blocks_.push_back(docs::Spacer{.height = points}); }
  void divider() {
    blocks_.push_back(docs::Divider{.thickness = 0.8, .color = accent_, .spaceAbove = 6, .spaceBelow = 6});
  }
  // The label is the expanding child, so it takes the width the value leaves and the value sits at
  // the right edge. The spacers above and below add up to 3 points between two rows in succession.
  void row(std::string label, std::string value, bool boldLabel = false, bool boldValue = false, double size = 9) {
    blocks_.push_back(docs::Spacer{.height = 1.5});
    blocks_.push_back(docs::Row{
        .children = {docs::Expanded{.child = text(std::move(label), size, boldLabel)},
                     docs::Text{.text = std::move(value), .style = style(size, boldValue), .align = docs::HAlign::right}},
        .gap = 8});
    blocks_.push_back(docs::Spacer{.height = 1.5});
  }
  // The prefix is printed only along with a value: with "TIN: " and no tax ID nothing is added, so
  // no bare label appears.
  void line(bool on, const std::optional<std::string>& value, const std::string& prefix = {}) {
    if (!on) return;
    if (auto present = presentText(value)) blocks_.push_back(centred(prefix + *present, s(8)));
  }

  void header() {
    if (fiscal_) {
      blocks_.push_back(centred("*** START OF LEGAL RECEIPT ***", s(8), true));
      space(6);
    }
    if (logo_) {
      const std::string position = lowerText(trimText(r_.logoPosition.value_or("center")));
      const docs::HAlign align = position == "left"    ? docs::HAlign::left
                                 : position == "right" ? docs::HAlign::right
                                                       : docs::HAlign::center;
      blocks_.push_back(docs::Align{.horizontal = align,
                                    .child = docs::Image{.image = *logo_, .width = 46 * scale_, .height = 46 * scale_}});
      space(6);
    }
    // A logo stands in for the name on an ordinary receipt, while a fiscal one can show both. A
    // logo that build withheld counts as none here, so the name is printed again.
    if (r_.showBusinessName && (!logo_ || fiscal_)) {
      blocks_.push_back(centred(r_.displayBusinessName(), s(12), true, accent_));
    }
    if (r_.showTagline && presentText(r_.businessTagline)) {
      blocks_.push_back(centred(*presentText(r_.businessTagline), s(8), false, accent_));
    }
    line(r_.showAddress, r_.businessAddress);
    line(r_.showPhone, r_.businessPhone);
    line(r_.showEmail, r_.businessEmail);
    line(r_.showWebsite, r_.businessWebsite);
    line(r_.showTaxId, r_.taxId, fiscal_ ? "TIN: " : "Tax ID: ");
    line(r_.showRegistration, r_.registrationNumber, "REG: ");
    line(true, r_.branchName);
    if (fiscal_ && r_.isVatRegistered) {
      space(4);
      blocks_.push_back(centred("**VAT REGISTERED**", s(8), true));
    }
    if (auto note = presentText(r_.headerNote)) {
      space(6);
      blocks_.push_back(centred(*note, s(8)));
    }
  }

  // Fiscal rows for the buyer and the VAT5 details stay in place with an empty value when the data
  // is missing, so the form keeps its labels. An ordinary receipt adds the order reference only
  // when receiptShouldShowOrderReference asks for it.
  void numbers() {
    if (fiscal_) {
      row("BUYER'S TIN", r_.buyerTin().value_or(""));
      row("BUYER'S NAME", r_.buyerName().value_or(""));
      if (r_.isReliefSupply()) {
        row("VAT5 PROJECT", r_.vat5ProjectNumber.value_or(""));
        row("VAT5 CERTIFICATE", r_.vat5CertificateNumber.value_or(""));
      }
      row("RECEIPT NUMBER", r_.legalReceiptNumber(), false, true);
      row("DATE", fmtLegalDate(r_));
      row("TIME", fmtLegalTime(r_));
    } else {
      row("Receipt #", r_.receiptNumber, false, true);
      if (receiptShouldShowOrderReference(r_)) row("Order Ref", r_.orderNumber);
      row("Date", fmtPdfDate(r_));
    }
    if (r_.showCashier && presentText(r_.cashierName)) row("Cashier", *presentText(r_.cashierName));
    // Fiscal receipts already name the buyer above, so this row is left to ordinary ones. The
    // customer is tested before it is read because it may be absent.
    if (!fiscal_ && r_.showCustomerDetails && r_.customer) row("Customer", r_.customer->fullName);
  }

  // Prints the name with the line total on the right, then the optional detail lines. With
  // quantity 2, unit price 50, total 100 and tax code A, the first row ends in the money text for
  // 100 followed by A, and the next has 2 X and the money text for 50.
  void itemBlock(const ReceiptItem& item) {
    const std::string code = receiptItemTaxCode(item);
    std::vector<docs::Block> first{docs::Expanded{.child = text(item.name, s(9), true)}};
    // A tax code is shown even when the line total column is off; the value is then the code
    // alone. With neither, the row holds just the name.
    if (fiscal_ || r_.showLineTotalColumn || !code.empty()) {
      std::string value = fiscal_ || r_.showLineTotalColumn ? money(item.total) : "";
      if (!code.empty()) value += (value.empty() ? "" : " ") + code;
      first.push_back(docs::Text{.text = value, .style = style(s(9), false), .align = docs::HAlign::right});
    }
    blocks_.push_back(docs::Row{.children = std::move(first), .gap = 4});
    if (r_.showQuantityColumn || r_.showUnitPriceColumn) {
      std::string detail = r_.showQuantityColumn ? (fiscal_ ? item.quantityText() : formatQuantity(item.quantity)) + " X" : "";
      if (r_.showUnitPriceColumn) detail += (detail.empty() ? "" : " ") + money(item.unitPrice);
      blocks_.push_back(text(detail, s(8)));
    }
    if (r_.showDiscountColumn && item.discount.value_or(0) > 0) {
      blocks_.push_back(text("Discount: -" + money(*item.discount), s(7)));
    }
    if (r_.showTaxColumn && item.tax.value_or(0) > 0) {
      blocks_.push_back(text(std::string(r_.taxIsIncludedInTotal() ? "VAT included" : "Tax") + ": " + money(*item.tax), s(7)));
    }
    if (r_.showSkuColumn && !trimText(item.sku).empty()) blocks_.push_back(text("SKU: " + item.sku, s(7)));
    space(4);
  }

  void totals() {
    row(r_.subtotalLabel(), money(r_.subtotal));
    if (r_.discount > 0) row("Discount", "-" + money(r_.discount));
    if (r_.deliveryFee > 0) row("Delivery", money(r_.deliveryFee));
    // Fiscal receipts print the tax split whatever showTaxBreakdown says, but with zero tax
    // neither form prints tax rows.
    if ((fiscal_ || r_.showTaxBreakdown) && r_.tax > 0) {
      const auto buckets = receiptTaxBreakdown(r_);
      const bool included = r_.subtotalIsGrossTotal() || r_.linePricesIncludeTax();
      for (const auto& bucket : buckets) {
        // Each fiscal bucket takes two rows, the taxable amount and then its VAT; code A with rate
        // text R gives "TAXABLE A-R" and "VAT A=R".
        if (fiscal_) {
          const std::string rate = receiptRateText(bucket.rate);
          row("TAXABLE " + bucket.code + "-" + rate, fmtLegalMoney(bucket.taxableAmount), false, false, s(8));
          row("VAT " + bucket.code + "=" + rate, fmtLegalMoney(bucket.taxAmount), false, false, s(8));
        } else {
          row(bucket.label + (included ? " included" : ""), PriceFormatter::format(bucket.taxAmount), false, false, s(8));
        }
      }
      // Without buckets the receipt's own tax figure fills in as a single row, so the tax is still
      // shown.
      if (buckets.empty()) row(r_.taxLabel(), money(r_.tax));
      if (fiscal_) row("TOTAL VAT", money(r_.tax));
    }
    space(4);
    row(fiscal_ ? "TOTAL AMOUNT" : "TOTAL", money(r_.total), true, true, s(11));
  }

  void payment() {
    if (!r_.showPaymentDetails) return;
    divider();
    row(fiscal_ ? "Transaction Type" : "Payment", r_.paymentMethod);
    row(fiscal_ ? "Amount Tendered" : "Paid", money(r_.amountTendered));
    if (fiscal_ || r_.change > 0) row("Change", money(r_.change));
  }

  // Runs only for a receipt that has a fiscal reference or waits for a retry. A QR payload wins
  // over the pending notice, so the two never appear together; with neither, just the numbers that
  // exist are printed.
  void fiscalReference() {
    if (!r_.hasMraEisReference() && !r_.isMraEisPendingRetry()) return;
    divider();
    blocks_.push_back(centred("MRA EIS", s(9), true));
    if (auto number = presentText(r_.mraEisInvoiceNumber)) row("Fiscal #", *number, false, false, 8);
    if (auto number = presentText(r_.mraEisGlobalInvoiceNumber)) row("Global #", *number, false, false, s(8));
    if (auto payload = r_.mraEisQrPayload()) {
      space(6);
      blocks_.push_back(docs::Align{.child = docs::QrCode{.data = *payload, .size = 72, .level = docs::ErrorCorrection::low}});
      space(4);
      blocks_.push_back(centred("Scan to verify", 7, true));
    } else if (r_.isMraEisPendingRetry()) {
      blocks_.push_back(centred("Fiscalization pending retry", s(8)));
    }
  }

  // Fiscal receipts leave these out because fiscalReference handles their QR code. The number is
  // printed once below, whether one symbol or both are on.
  void symbols() {
    if (fiscal_ || (!r_.showQrCode && !r_.showBarcode)) return;
    const std::string number = r_.legalReceiptNumber();
    divider();
    if (r_.showQrCode) {
      blocks_.push_back(docs::Align{.child = docs::QrCode{.data = number, .size = 58, .level = docs::ErrorCorrection::low}});
      space(4);
    }
    if (r_.showBarcode) {
      blocks_.push_back(docs::Align{.child = docs::Barcode{.data = number, .width = 120, .height = 34}});
      space(2);
    }
    blocks_.push_back(centred(number, s(7)));
  }

  const Receipt& r_;
  std::shared_ptr<const docs::ImageData> logo_;
  bool fiscal_;
  docs::Color accent_;
  double scale_;
  std::string regular_;
  std::string bold_;
  std::vector<docs::Block> blocks_;
};

}  // namespace

docs::Color accentColor(const std::optional<std::string>& text) {
  std::string value = trimText(text.value_or(""));
  if (!value.empty() && value.front() == '#') value.erase(0, 1);
  // One leading # has been dropped, and exactly six hex digits must remain: "#00796b" passes,
  // while "#F00" and "##00796B" fall back. The cast is needed because isxdigit on a negative char
  // is undefined. Passing this test also means that stoul below can't throw.
  if (value.size() != 6 || !std::all_of(value.begin(), value.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
    return kDefaultAccent;
  }
  return docs::Color::rgb(static_cast<uint32_t>(std::stoul(value, nullptr, 16)));
}

// Matches without regard to case or outer spaces. Both build and Layout call it, so the document
// default and the styled blocks use the same faces.
std::pair<std::string, std::string> fontFaces(const std::optional<std::string>& family) {
  const std::string name = lowerText(trimText(family.value_or("")));
  if (name == "times") return {"Times-Roman", "Times-Bold"};
  if (name == "courier") return {"Courier", "Courier-Bold"};
  return {"Helvetica", "Helvetica-Bold"};
}

std::string build(const Receipt& receipt, PaperSize paperSize, const std::shared_ptr<const docs::ImageData>& logo) {
  const auto [regular, bold] = fontFaces(receipt.fontFamily);
  docs::PdfDocument pdf({.format = PrintService::pdfPageFormat(paperSize),
                         .title = "Receipt " + receipt.receiptNumber,
                         .style = {.font = regular, .size = 9, .color = docs::colors::black}});
  const int copies = std::clamp(receipt.copies, 1, 5);
  for (int copy = 0; copy < copies; ++copy) {
    // The break goes between copies, not before the first: three copies have two breaks.
    if (copy > 0) pdf.add(docs::PageBreak{});
    Layout layout(receipt, receipt.showLogo ? logo : nullptr);
    for (auto& block : layout.blocks()) pdf.add(std::move(block));
  }
  return pdf.build();
}

}  // namespace receipt_pdf
