/*
 * Turns a receipt into the byte string an ESC/POS thermal printer takes, from the initialise
 * command to the paper cut. buildReceiptBytes picks the line width from the configured roll, then
 * writes section after section into one Stream. Alignment and bold are printer states that hold
 * until the next command changes them, so the order of the calls decides how each line prints.
 * Receipt text passes through sanitize before it joins the commands, which leaves one printable
 * ASCII byte per column and lets the layout code measure width with size(). Fiscal receipts take
 * their own labels and print some rows whatever the display switches say.
 */
#include "data/services/printing/escpos_receipt.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include "core/utils/pack_units.hpp"
#include "core/utils/text.hpp"
#include "data/models/receipts/receipt_formats.hpp"

namespace escpos {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kInitialise = "\x1b\x40"sv;
constexpr std::string_view kCentre = "\x1b\x61\x01"sv;
// The sv suffix keeps the closing zero byte. Built from a plain C string, the view would stop
// before it and the printer would take the next text byte as the argument. kBoldOff depends on the
// same thing.
constexpr std::string_view kLeft = "\x1b\x61\x00"sv;
constexpr std::string_view kBoldOn = "\x1b\x45\x01"sv;
constexpr std::string_view kBoldOff = "\x1b\x45\x00"sv;
constexpr std::string_view kCut = "\x1d\x56\x41\x10"sv;
// Longer data is skipped by qrCode. The limit also keeps the length field within its two bytes.
constexpr std::size_t kMaxQrBytes = 7000;
constexpr std::size_t kMaxBarcodeCharacters = 70;

// Compares characters directly because std::isspace is undefined for a negative char, and bytes
// above 0x7f may be negative here.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Collects the print job in memory. raw() appends bytes untouched and is meant for commands; text
// belongs in the other methods, which sanitize it first.
class Stream {
 public:
  Stream(int width, PaperSize paper) : width_(width), paper_(paper) {}

  void raw(std::string_view bytes) { out_.append(bytes); }
  void line(std::string_view text = {}) {
    out_ += sanitize(text);
    out_ += '\n';
  }
  // Bypasses line(), since twoColumns has already sanitized both sides and its padding must stay
  // as measured.
  void columns(std::string_view left, std::string_view right) {
    out_ += twoColumns(left, right, width_);
    out_ += '\n';
  }
  // Blank text yields no parts, so nothing is printed, not even an empty line.
  void wrapped(std::string_view text) {
    for (const auto& part : wrap(text, width_)) line(part);
  }
  // Does not wrap: text wider than the roll is sent as one line.
  void bold(std::string_view text) {
    raw(kBoldOn);
    line(text);
    raw(kBoldOff);
  }
  void ruleLine() { line(rule(width_)); }

  // Sends the set-up commands, then stores the data, then prints the symbol; the print command
  // works on what was stored before it. Empty or oversized text prints nothing. The explicit
  // lengths are needed because these commands contain zero bytes, at which a plain C string would
  // end.
  void qrCode(std::string_view text) {
    const std::string data = sanitize(text);
    if (data.empty() || data.size() > kMaxQrBytes) return;
    raw(std::string_view("\x1d\x28\x6b\x04\x00\x31\x41\x32\x00", 9));
    raw(std::string_view("\x1d\x28\x6b\x03\x00\x31\x43\x05", 8));
    raw(std::string_view("\x1d\x28\x6b\x03\x00\x31\x45\x31", 8));
    // The length covers the three bytes sent ahead of the data as well, and goes low byte first:
    // 300 bytes of data give 303, sent as 47 and 1 (1 × 256 + 47).
    const std::size_t length = data.size() + 3;
    raw("\x1d\x28\x6b");
    out_ += static_cast<char>(length % 256);
    out_ += static_cast<char>(length / 256);
    raw("\x31\x50\x30");
    out_ += data;
    raw(std::string_view("\x1d\x28\x6b\x03\x00\x31\x51\x30", 8));
  }

  // Blanks are removed before the length check, so "AB 12" is encoded as "AB12". A text that is
  // empty or longer than the limit afterwards prints no barcode.
  void code128(std::string_view text) {
    std::string data;
    for (char c : sanitize(text)) {
      if (!isBlank(c)) data += c;
    }
    if (data.empty() || data.size() > kMaxBarcodeCharacters) return;
    raw("\x1d\x68\x50");
    raw(paper_ == PaperSize::mm58 ? "\x1d\x77\x02" : "\x1d\x77\x03");
    raw("\x1d\x48\x02");
    raw("\x1d\x6b\x49");
    // The two extra bytes are the code set prefix sent next. With at most 70 characters the sum is
    // 72, which fits the single length byte.
    out_ += static_cast<char>(data.size() + 2);
    raw("\x7b\x42");
    out_ += data;
    line();
  }

  // Moves the buffer out, so call it once, when the job is finished.
  std::string take() { return std::move(out_); }

 private:
  int width_;
  PaperSize paper_;
  std::string out_;
};

// Guards the optional fields that buildReceiptBytes dereferences right after the check.
bool present(const std::optional<std::string>& text) { return presentText(text).has_value(); }

}  // namespace

int lineWidth(PaperSize paperSize) {
  switch (paperSize) {
    case PaperSize::mm58: return 32;
    case PaperSize::mm80: return 48;
    case PaperSize::mm112: return 64;
  }
  // Reached only by a value outside the listed sizes, which is then laid out like the 80 mm roll.
  return 48;
}

// The result holds only bytes 0x20 to 0x7e, so sanitizing it again changes nothing; wrapped text
// does pass through twice. Leading blanks stay and trailing ones go: "Café" becomes "Caf", because
// the blank standing for its last letter is trimmed.
std::string sanitize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte <= 0x7e) {
      out += static_cast<char>(byte);
      continue;
    }
    // White space stays a word break; other control bytes show as "?" so that no text can reach the
    // printer as a command; a character outside ASCII prints as a blank.
    if (byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f' || byte == '\v') {
      out += ' ';
      continue;
    }
    if (byte < 0x20 || byte == 0x7f) {
      out += '?';
      continue;
    }
    out += ' ';
    // A UTF-8 character is one character: its continuation bytes add no further blank.
    if (byte >= 0xc0) {
      while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xc0) == 0x80) ++i;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// A negative width gives an empty rule; cast to size_t unclamped, it would ask for an enormous
// string.
std::string rule(int width) { return std::string(static_cast<std::size_t>(std::max(width, 0)), '-'); }

// Fills the row to exactly `width` characters, cutting the left text when it is too long. At width
// 32 a right text of 5 leaves 26 for the left, then one blank: 26 + 1 + 5 = 32.
std::string twoColumns(std::string_view left, std::string_view right, int width) {
  const std::string l = sanitize(left);
  const std::string r = sanitize(right);
  const int rightLength = static_cast<int>(r.size());
  // A right text this wide is returned alone, without the left one. Otherwise the left side has at
  // least 4 characters of room.
  if (rightLength >= width - 4) return r;
  const auto room = static_cast<std::size_t>(std::max(width - rightLength - 1, 0));
  std::string line = l.substr(0, std::min(l.size(), room));
  line.resize(room, ' ');
  return line + " " + r;
}

// Breaks at blanks and collapses runs of them; line breaks in the text count as blanks too, since
// sanitize has replaced them. Blank text or a width below 1 gives no lines.
std::vector<std::string> wrap(std::string_view text, int width) {
  std::vector<std::string> lines;
  const std::string clean = sanitize(text);
  if (clean.empty() || width <= 0) return lines;
  const auto limit = static_cast<std::size_t>(width);
  std::string current;
  std::size_t i = 0;
  while (i < clean.size()) {
    while (i < clean.size() && isBlank(clean[i])) ++i;
    std::size_t end = i;
    while (end < clean.size() && !isBlank(clean[end])) ++end;
    if (end == i) break;
    std::string word = clean.substr(i, end - i);
    i = end;
    // A word wider than the line is cut into pieces: 70 characters at width 32 give 32, 32 and 6.
    // The pending line goes out first to keep the order, and the next word starts a new line
    // instead of joining the last piece.
    if (word.size() > limit) {
      if (!current.empty()) lines.push_back(std::exchange(current, {}));
      for (std::size_t start = 0; start < word.size(); start += limit) lines.push_back(word.substr(start, limit));
      continue;
    }
    if (current.empty()) {
      current = word;
    } else if (current.size() + 1 + word.size() <= limit) {
      current += " " + word;
    } else {
      // Stores the full line and starts the next one with the word that did not fit.
      lines.push_back(std::exchange(current, word));
    }
  }
  if (!current.empty()) lines.push_back(current);
  return lines;
}

std::string buildReceiptBytes(const Receipt& receipt, const PrinterConfig& config) {
  // The printer's roll, whatever width the receipt's design was drawn for.
  const PaperSize paper = config.paperSize;
  Stream s(lineWidth(paper), paper);
  const bool fiscal = receipt.isMraEisReceipt();
  auto money = [&](double amount) { return receiptMoney(receipt, amount); };

  s.raw(kInitialise);
  s.raw(kCentre);
  if (fiscal) {
    s.bold("*** START OF LEGAL RECEIPT ***");
    s.line();
  }
  if (receipt.showBusinessName) s.bold(receipt.displayBusinessName());
  if (receipt.showTagline && present(receipt.businessTagline)) s.wrapped(*receipt.businessTagline);
  if (receipt.showAddress && present(receipt.businessAddress)) s.wrapped(*receipt.businessAddress);
  if (receipt.showPhone && present(receipt.businessPhone)) s.line(*receipt.businessPhone);
  if (receipt.showEmail && present(receipt.businessEmail)) s.line(*receipt.businessEmail);
  if (receipt.showWebsite && present(receipt.businessWebsite)) s.line(*receipt.businessWebsite);
  // The std::string in the middle makes this a string concatenation; two C strings cannot be
  // added.
  if (receipt.showTaxId && present(receipt.taxId)) s.line((fiscal ? "TIN" : "Tax ID") + std::string(": ") + *receipt.taxId);
  if (receipt.showRegistration && present(receipt.registrationNumber)) s.line("REG: " + *receipt.registrationNumber);
  if (present(receipt.branchName)) s.line(*receipt.branchName);
  if (fiscal && receipt.isVatRegistered) {
    s.line();
    s.bold("**VAT REGISTERED**");
  }
  if (auto note = presentText(receipt.headerNote)) {
    s.line();
    s.wrapped(*note);
  }
  s.line();
  if (!fiscal) s.bold(receipt.displayTitle());
  s.raw(kLeft);
  s.ruleLine();

  // The buyer rows print even when their value is missing, with the label and an empty right side.
  if (fiscal) {
    s.columns("BUYER'S TIN", receipt.buyerTin().value_or(""));
    s.columns("BUYER'S NAME", receipt.buyerName().value_or(""));
    if (receipt.isReliefSupply()) {
      s.columns("VAT5 PROJECT", receipt.vat5ProjectNumber.value_or(""));
      s.columns("VAT5 CERTIFICATE", receipt.vat5CertificateNumber.value_or(""));
    }
    s.columns("RECEIPT NUMBER", receipt.legalReceiptNumber());
    s.columns("DATE", fmtLegalDate(receipt));
    s.columns("TIME", fmtLegalTime(receipt));
  } else {
    s.columns("Receipt #", receipt.receiptNumber);
    if (receiptShouldShowOrderReference(receipt)) s.columns("Order Ref", receipt.orderNumber);
    s.columns("Date", fmtPdfDate(receipt));
  }
  if (receipt.showCashier && present(receipt.cashierName)) s.columns("Cashier", *receipt.cashierName);
  if (!fiscal && receipt.showCustomerDetails && receipt.customer) s.columns("Customer", receipt.customer->fullName);
  s.ruleLine();

  for (const auto& item : receipt.items) {
    s.wrapped(item.name);
    std::vector<std::string> left;
    if (receipt.showQuantityColumn) left.push_back((fiscal ? item.quantityText() : formatQuantity(item.quantity)) + " X");
    if (receipt.showUnitPriceColumn) left.push_back(money(item.unitPrice));
    std::vector<std::string> right;
    // A fiscal receipt shows the line total even when that column is switched off.
    if (fiscal || receipt.showLineTotalColumn) right.push_back(money(item.total));
    if (std::string code = receiptItemTaxCode(item); !code.empty()) right.push_back(code);
    auto join = [](const std::vector<std::string>& parts) {
      std::string text;
      for (const auto& part : parts) text += (text.empty() ? "" : " ") + part;
      return text;
    };
    const std::string leftText = join(left);
    const std::string rightText = join(right);
    // With every column off and no tax code, the item has no empty row under its name.
    if (!leftText.empty() || !rightText.empty()) s.columns(leftText, rightText);
    // A missing, zero or negative discount prints nothing, so the dereference happens only when a
    // value exists. The tax row below works the same way.
    if (receipt.showDiscountColumn && item.discount.value_or(0) > 0) s.columns("Discount", "-" + money(*item.discount));
    if (receipt.showTaxColumn && item.tax.value_or(0) > 0) {
      s.columns(receipt.taxIsIncludedInTotal() ? "VAT included" : "Tax", money(*item.tax));
    }
    if (receipt.showSkuColumn && !trimText(item.sku).empty()) s.line("SKU: " + item.sku);
    s.line();
  }

  s.ruleLine();
  s.columns(receipt.subtotalLabel(), money(receipt.subtotal));
  if (receipt.discount > 0) s.columns("Discount", "-" + money(receipt.discount));
  if (receipt.deliveryFee > 0) s.columns("Delivery", money(receipt.deliveryFee));

  if ((fiscal || receipt.showTaxBreakdown) && receipt.tax > 0) {
    const auto buckets = receiptTaxBreakdown(receipt);
    const bool included = receipt.subtotalIsGrossTotal() || receipt.linePricesIncludeTax();
    for (const auto& bucket : buckets) {
      if (fiscal) {
        const std::string rate = receiptRateText(bucket.rate);
        s.columns("TAXABLE " + bucket.code + "-" + rate, money(bucket.taxableAmount));
        s.columns("VAT " + bucket.code + "=" + rate, money(bucket.taxAmount));
      } else {
        s.columns(bucket.label + (included ? " included" : ""), money(bucket.taxAmount));
      }
    }
    // Without a breakdown the whole tax still appears, as a single row.
    if (buckets.empty()) s.columns(receipt.taxLabel(), money(receipt.tax));
    if (fiscal) s.columns("TOTAL VAT", money(receipt.tax));
  }

  // Bold is switched by hand because bold() prints one plain line, not a two-column row.
  s.raw(kBoldOn);
  s.columns(fiscal ? "TOTAL AMOUNT" : "TOTAL", money(receipt.total));
  s.raw(kBoldOff);

  if (receipt.showPaymentDetails) {
    s.ruleLine();
    s.columns(fiscal ? "Transaction Type" : "Payment", receipt.paymentMethod);
    s.columns(fiscal ? "Amount Tendered" : "Paid", money(receipt.amountTendered));
    if (fiscal || receipt.change > 0) s.columns("Change", money(receipt.change));
  }

  if (receipt.hasMraEisReference() || receipt.isMraEisPendingRetry()) {
    s.ruleLine();
    s.raw(kCentre);
    s.bold("MRA EIS");
    s.raw(kLeft);
    if (auto number = presentText(receipt.mraEisInvoiceNumber)) s.columns("Fiscal #", *number);
    if (auto number = presentText(receipt.mraEisGlobalInvoiceNumber)) s.columns("Global #", *number);
    // A QR payload takes precedence: the pending message shows only when there is none.
    if (auto payload = receipt.mraEisQrPayload()) {
      s.raw(kCentre);
      s.qrCode(*payload);
      s.line("Scan to verify");
      s.raw(kLeft);
    } else if (receipt.isMraEisPendingRetry()) {
      s.line("Fiscalization pending retry");
    }
  }

  if (receipt.showNotes && present(receipt.notes)) {
    s.ruleLine();
    s.line("Notes:");
    s.wrapped(*receipt.notes);
  }

  if (!fiscal && (receipt.showQrCode || receipt.showBarcode)) {
    const std::string number = receipt.legalReceiptNumber();
    s.ruleLine();
    s.raw(kCentre);
    if (receipt.showQrCode) {
      s.qrCode(number);
      s.line(number);
      s.line();
    }
    if (receipt.showBarcode) s.code128(number);
    s.raw(kLeft);
  }

  if (receipt.showTerms && present(receipt.terms)) {
    s.ruleLine();
    s.raw(kCentre);
    s.wrapped(*receipt.terms);
  }

  s.line();
  // Centres again because the sections above may have left the printer aligned left.
  s.raw(kCentre);
  s.wrapped(presentText(receipt.footerNote).value_or("Thank you for your business!"));
  if (fiscal) {
    s.line();
    s.bold("*** END OF LEGAL RECEIPT ***");
  }
  s.line();
  s.line();
  s.raw(kCut);
  return s.take();
}

}  // namespace escpos
