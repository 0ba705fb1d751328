/*
 * Turns the lines of a cart into tax, net amounts and rounded totals. A cart-wide discount is
 * spread over the lines in proportion to their totals, each line's share comes off its price, and
 * the tax is then extracted from what remains at that line's own rate. `fromCart` gathers counts
 * and sums in one pass and leaves tax and total to two functions that split the discount over the
 * same base; changing the split in one only would make them disagree.
 */
#include "data/models/pos/cart_summary.hpp"

#include <algorithm>

#include "core/utils/money.hpp"
#include "core/utils/text.hpp"

namespace {

double linesTotal(const std::vector<CartItem>& items) {
  double base = 0;
  for (const auto& item : items) base += item.total();
  return base;
}

// Divides by `base`, so callers must rule out a base of zero or less first, as both do. With a
// cart discount of 10 and lines of 30 and 70, the shares are 3 and 7.
double shareOf(const CartItem& item, double base, double cartDiscount) {
  if (cartDiscount <= 0) return 0;
  return cartDiscount * (item.total() / base);
}

std::string upperTrimmed(std::string_view text) {
  std::string code = trimText(text);
  for (char& c : code) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return code;
}

// A share larger than the line leaves 0, not a negative amount.
double grossOf(const CartItem& item, double discountShare) {
  return roundMoneyNudged(std::max(item.total() - discountShare, 0.0));
}

}  // namespace

double CartSummary::lineTaxRate(const CartItem& item, const TaxRatesByCode& taxRatesByCode) {
  const std::string code = upperTrimmed(item.product.mraEisTaxRateId);
  if (!code.empty()) {
    // The map is asked first, so a rate given there for "E" wins over the built-in zero. A code
    // found in neither place falls through to the product's own rate.
    if (const auto found = taxRatesByCode.find(code); found != taxRatesByCode.end()) return found->second;
    for (const char* zero : {"B", "E", "ZERO", "ZERO_RATED", "EXEMPT"}) {
      if (code == zero) return 0;
    }
  }
  if (item.product.isTaxable && item.product.taxRate > 0) return item.product.taxRate;
  return 0;
}

double CartSummary::calculateLineTax(const CartItem& item, double discountShare, const TaxRatesByCode& taxRatesByCode) {
  const double rate = lineTaxRate(item, taxRatesByCode);
  // Written as a negation so that a NaN rate also gives 0.
  if (!(rate > 0)) return 0;
  const double gross = grossOf(item, discountShare);
  // The gross is 100 + rate parts, of which rate parts are tax: 115 at 15 percent holds 115 * 15 /
  // 115 = 15.
  return roundMoneyNudged(gross * rate / (rate + 100));
}

double CartSummary::calculateLineTaxableAmount(const CartItem& item, double discountShare,
                                               const TaxRatesByCode& taxRatesByCode) {
  const double gross = grossOf(item, discountShare);
  // Subtracting the rounded tax, instead of computing the net on its own, keeps net plus tax equal
  // to the gross.
  if (lineTaxRate(item, taxRatesByCode) > 0) return gross - calculateLineTax(item, discountShare, taxRatesByCode);
  return gross;
}

double CartSummary::calculateTax(const std::vector<CartItem>& items, const TaxRatesByCode& taxRatesByCode, double cartDiscount) {
  const double base = linesTotal(items);
  if (base <= 0) return 0;
  double tax = 0;
  for (const auto& item : items) {
    if (lineTaxRate(item, taxRatesByCode) > 0) tax += calculateLineTax(item, shareOf(item, base, cartDiscount), taxRatesByCode);
  }
  return tax;
}

double CartSummary::calculateTotal(const std::vector<CartItem>& items, const TaxRatesByCode&, double cartDiscount) {
  const double base = linesTotal(items);
  if (base <= 0) return 0;
  double total = 0;
  for (const auto& item : items) total += std::max(item.total() - shareOf(item, base, cartDiscount), 0.0);
  return total;
}

CartSummary CartSummary::fromCart(const std::vector<CartItem>& items, const TaxRatesByCode& taxRatesByCode, double cartDiscount) {
  CartSummary summary;
  // Starts from the cart discount and adds each line's own, so the summary shows both together.
  double subtotal = 0, discount = cartDiscount;
  for (const auto& item : items) {
    summary.itemCount += item.quantity;
    subtotal += item.subtotal();
    discount += item.discountAmount();
    if (lineTaxRate(item, taxRatesByCode) > 0) summary.hasTaxable = true;
  }
  summary.lineCount = static_cast<int>(items.size());
  summary.subtotal = roundMoney(subtotal);
  summary.discount = roundMoney(discount);
  summary.tax = roundMoney(calculateTax(items, taxRatesByCode, cartDiscount));
  summary.total = roundMoney(calculateTotal(items, taxRatesByCode, cartDiscount));
  return summary;
}
