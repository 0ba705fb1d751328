#pragma once
// The totals of the till's cart. Till prices include tax: the tax is the share of each line's price that
// is tax, and the total is the sum of the lines after discounts. Inside a line's tax arithmetic amounts
// are rounded with the nudge (1.005 gives 1.01); the four summed amounts are rounded on their exact value
// (1.005 gives 1.00).

#include <map>
#include <string>
#include <vector>

#include "data/models/pos/cart_item.hpp"

// Tax code (trimmed, upper case) to rate in percent.
using TaxRatesByCode = std::map<std::string, double>;

struct CartSummary {
  int itemCount = 0;
  int lineCount = 0;
  double subtotal = 0;
  double discount = 0;
  double tax = 0;
  double total = 0;
  bool hasTaxable = false;

  static CartSummary fromCart(const std::vector<CartItem>& items, const TaxRatesByCode& taxRatesByCode = {},
                              double cartDiscount = 0);
  // The sums before the summary's rounding.
  static double calculateTotal(const std::vector<CartItem>& items, const TaxRatesByCode& taxRatesByCode = {},
                               double cartDiscount = 0);
  static double calculateTax(const std::vector<CartItem>& items, const TaxRatesByCode& taxRatesByCode = {},
                             double cartDiscount = 0);
  // The tax contained in one line after its share of the cart discount.
  static double calculateLineTax(const CartItem& item, double discountShare, const TaxRatesByCode& taxRatesByCode = {});
  // The line's amount without tax; rates are looked up in no map unless one is given.
  static double calculateLineTaxableAmount(const CartItem& item, double discountShare,
                                           const TaxRatesByCode& taxRatesByCode = {});
  // The line's rate in percent: the EIS tax code's rate in the map, 0 for the zero-rated codes, else the
  // product's own rate when it is taxable.
  static double lineTaxRate(const CartItem& item, const TaxRatesByCode& taxRatesByCode);

  bool operator==(const CartSummary&) const = default;
};
