#pragma once
// One line of the till's cart: a product (optionally one of its variants), a whole quantity of units or
// of packs, the tax-inclusive price of one, a discount per paid unit, notes, the sell unit and the units
// the free-with rule gives away. Amounts on the line are not rounded; the cart summary and the checkout
// round.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/catalogue/product.hpp"

struct CartItem {
  std::string id = {};  // unique in the cart; the free part at checkout ends in "_included"
  Product product = {};
  std::optional<ProductVariant> variant = {};
  int quantity = 1;  // units, or packs with a sell unit; free units included
  double unitPrice = 0.0;  // one unit or pack, tax included
  std::optional<double> discount = {};  // per paid unit or pack
  std::optional<std::string> notes = {};
  Timestamp addedAt = {};
  std::optional<std::int64_t> unitId = {};  // the sell unit (pack)
  std::optional<std::string> unitLabel = {};
  double unitsPerItem = 1.0;  // base units in one sold item
  int freeUnits = 0;  // of `quantity`, given free by the free-with rule

  // A new line of one unit or pack; `id` is made from the identifiers and the clock.
  static CartItem fromProduct(const Product& product, const std::optional<ProductVariant>& variant = std::nullopt,
                              const std::optional<ProductPackSize>& pack = std::nullopt);
  // Rebuilds a line from the held-order form; none for a value that is not an object.
  static std::optional<CartItem> fromHeldItemJson(const nlohmann::json& json);

  struct Changes {
    std::optional<std::string> id = {};
    std::optional<int> quantity = {};
    std::optional<double> unitPrice = {};
    // Absent keeps the discount; a present none clears it.
    std::optional<std::optional<double>> discount = {};
    std::optional<int> freeUnits = {};
  };
  CartItem copyWith(Changes changes) const;

  int paidQuantity() const { return quantity - freeUnits; }
  double subtotal() const { return unitPrice * paidQuantity(); }
  double discountAmount() const { return discount.value_or(0) * paidQuantity(); }
  double total() const { return subtotal() - discount.value_or(0) * paidQuantity(); }
  std::string displayName() const;
  // The SKU of the variant when there is one, else the product's.
  const std::string& sku() const;
  std::optional<std::int64_t> variantId() const;
  // The line itself, or its paid part and its free part (priced 0, id ending "_included").
  std::vector<CartItem> checkoutLines() const;

  nlohmann::ordered_json toJson() const;
  nlohmann::ordered_json toHeldOrderJson() const;

  // Every field but the unit label.
  bool operator==(const CartItem& other) const;
};

// The cart with the free units of every line set by the free-with rule: each unit of an anchor product
// lets one unit of a product that lists it go free, dearest lines first. The same list comes back when no
// line's free units change.
const std::vector<CartItem>& applyFreeWith(const std::vector<CartItem>& items, std::vector<CartItem>& changed);
std::vector<CartItem> applyFreeWith(std::vector<CartItem> items);
