// The till's cart line and cart summary: prices of packs, free-with units, checkout lines, the held-cart
// form, and the tax-inclusive totals with their two roundings.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "async/manual_loop.hpp"
#include "core/utils/money.hpp"
#include "data/models/pos/cart_summary.hpp"

namespace {

using json = nlohmann::json;

// `update` lets `extra` replace the base keys as well as add to them, and the result goes through
// `Product::fromJson`, so each test reads its fields as parsed data.
Product product(std::int64_t id, double price, json extra = json::object()) {
  json value = {{"id", id}, {"name", "P" + std::to_string(id)}, {"selling_price", price}};
  value.update(extra);
  return Product::fromJson(value);
}

// Without an explicit id the line gets "l" plus the product id, which requires the product to have
// one. Two lines of the same product need ids passed in to stay distinct.
CartItem line(const Product& p, int quantity, std::string id = {}) {
  CartItem item = CartItem::fromProduct(p);
  item.id = id.empty() ? "l" + std::to_string(*p.id) : id;
  return item.copyWith({.quantity = quantity});
}

class Cart : public ::testing::Test {
 protected:
  async::ManualLoop loop;
};

TEST_F(Cart, ALineIsPricedPerUnitOrPackAndGoesToCheckoutInItsPaidAndFreeParts) {
  const Product water = product(1, 2.5, {{"unit_details", {{"id", 3}, {"name", "Bottle"}, {"symbol", "btl"}}}});
  const ProductPackSize box = ProductPackSize::fromJson({{"unit_id", 9}, {"unit_name", "Box"}, {"quantity", 12}});
  const CartItem boxed = CartItem::fromProduct(water, std::nullopt, box);
  // The box has no price of its own here, so it costs its units: 12 × 2.50 = 30.00.
  EXPECT_DOUBLE_EQ(boxed.unitPrice, 30.0);
  EXPECT_EQ(boxed.unitsPerItem, 12);
  EXPECT_EQ(boxed.unitId, 9);
  EXPECT_EQ(boxed.displayName(), "P1 (Box of 12 btl)");
  // Only the prefix is pinned: it holds product id 1 and unit id 9, and whatever follows is left
  // open.
  EXPECT_EQ(boxed.id.substr(0, 6), "1_0_9_");
  ProductPackSize priced = box;
  // A price set on the pack itself wins over the 30.00 worked out from its units.
  priced.sellingPrice = 28;
  EXPECT_DOUBLE_EQ(CartItem::fromProduct(water, std::nullopt, priced).unitPrice, 28.0);

  // The discount is per paid unit: 3 − 1 free leaves 2 × 100 = 200, less 2 × 5 = 10, so 190.
  const CartItem three = line(product(2, 100), 3).copyWith({.discount = 5.0, .freeUnits = 1});
  EXPECT_DOUBLE_EQ(three.subtotal(), 200);
  EXPECT_DOUBLE_EQ(three.discountAmount(), 10);
  EXPECT_DOUBLE_EQ(three.total(), 190);
  const auto parts = three.checkoutLines();
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].quantity, 2);
  EXPECT_EQ(parts[0].discount, 5.0);
  EXPECT_EQ(parts[1].id, three.id + "_included");
  EXPECT_EQ(parts[1].quantity, 1);
  EXPECT_EQ(parts[1].unitPrice, 0);
  EXPECT_FALSE(parts[1].discount);
  // With both units free the paid part would have quantity 0, so it is left out and a single line
  // remains.
  ASSERT_EQ(line(product(2, 100), 2).copyWith({.freeUnits = 2}).checkoutLines().size(), 1u);

  EXPECT_EQ(three.copyWith({}).discount, 5.0);
  // An empty optional given explicitly clears the discount, while a field left out, as above,
  // keeps it.
  EXPECT_FALSE(three.copyWith({.discount = std::optional<double>()}).discount);
  CartItem relabelled = three;
  // Equality ignores the unit label, so a relabelled line still counts as the same line.
  relabelled.unitLabel = "Other";
  EXPECT_EQ(relabelled, three);
}

TEST_F(Cart, FreeWithUnitsComeFromTheAnchorsInTheCart) {
  // `a` lists product 2, so units of product 2 in the cart make units of `a` free. `a` and `b`
  // name each other, which sets up the case where just one of the pair may be free.
  const Product a = product(1, 10, {{"free_with", json::array({2})}});
  const Product b = product(2, 5, {{"free_with", json::array({1})}});
  const Product self = product(3, 4, {{"free_with", json::array({3})}});
  const auto freeOf = [](const std::vector<CartItem>& cart) {
    std::vector<int> free;
    for (const auto& item : applyFreeWith(cart)) free.push_back(item.freeUnits);
    return free;
  };
  struct Case {
    const char* what;
    std::vector<CartItem> cart;
    std::vector<int> free;
  };
  const Product plainB = product(2, 5);
  // Expected counts follow cart order. In the last case 3 anchors free both units of the line at
  // 10 first, then one of the two at 8, whatever their places in the cart.
  const std::vector<Case> cases{
      {"2 anchors for 3", {line(plainB, 2), line(a, 3)}, {0, 2}},
      {"never more than the line", {line(plainB, 5), line(a, 3)}, {0, 3}},
      {"the dearer of a pair wins", {line(b, 2), line(a, 2)}, {0, 2}},
      {"not from itself", {line(self, 2)}, {0}},
      {"dearest line of the product first", {line(a, 2, "cheap").copyWith({.unitPrice = 8.0}), line(a, 2, "dear"), line(plainB, 3)},
       {1, 2, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(freeOf(c.cart), c.free) << c.what;

  std::vector<CartItem> settled = applyFreeWith(std::vector<CartItem>{line(plainB, 2), line(a, 3)});
  std::vector<CartItem> changed;
  // Addresses are compared, not contents: an equal copy would fail, since the counts were already
  // settled by the first pass.
  EXPECT_EQ(&applyFreeWith(settled, changed), &settled);  // nothing to change: the very same list
}

TEST_F(Cart, AHeldLineIsRebuiltFromItsStoredForm) {
  EXPECT_FALSE(CartItem::fromHeldItemJson(json::array()));
  // Stored quantities are repaired rather than rejected: 0 and text become 1, 2.5 rounds to 3, and
  // large values stop at 999999.
  for (const auto& [given, quantity] : std::vector<std::pair<json, int>>{{0, 1}, {2.5, 3}, {1e7, 999999}, {"many", 1}}) {
    EXPECT_EQ(CartItem::fromHeldItemJson({{"quantity", given}})->quantity, quantity) << given.dump();
  }
  // A bare form has no product object: the id may be text, and a line-wide discount is spread over
  // the units, 10 / 4 = 2.5 each.
  const auto bare = CartItem::fromHeldItemJson({{"product_id", "4"}, {"name", "Tea"}, {"quantity", 4}, {"discount_total", 10}});
  EXPECT_EQ(bare->product.name, "Tea");
  EXPECT_EQ(bare->product.id, 4);
  EXPECT_EQ(bare->discount, 2.5);
  EXPECT_EQ(CartItem::fromHeldItemJson(json::object())->product.name, "Held item");
  // A negative discount is dropped, not kept as a surcharge.
  EXPECT_FALSE(CartItem::fromHeldItemJson({{"unit_discount", -1}})->discount);

  const Product tea = product(5, 3, {{"sku", "T5"}});
  CartItem held = line(tea, 2).copyWith({.discount = 0.5});
  held.notes = "no sugar";
  // The stored discount is for the whole line, 2 × 0.5 = 1.0, and the line total is 2 × 3 − 1 =
  // 5.0. Reading it back must divide by the quantity again to reach 0.5.
  const json stored = held.toHeldOrderJson();
  EXPECT_EQ(stored["line_total"], 5.0);
  EXPECT_EQ(stored["discount"], 1.0);
  EXPECT_EQ(stored["sku"], "T5");
  const auto back = CartItem::fromHeldItemJson(json(stored));
  EXPECT_EQ(back->id, held.id);
  EXPECT_EQ(back->quantity, 2);
  EXPECT_EQ(back->discount, 0.5);
  EXPECT_EQ(back->notes, "no sugar");
  EXPECT_EQ(back->product.sku, "T5");
  json free = stored;
  free["unit_price"] = 0;
  EXPECT_EQ(CartItem::fromHeldItemJson(free)->unitPrice, 3);  // the product's price
}

TEST_F(Cart, TheSummaryTaxesIncludedPricesAndRoundsAsTheTillDoes) {
  EXPECT_EQ(CartSummary::fromCart({}), CartSummary{});
  // Tax is taken out of the price, not added: 100 × 16.5 / 116.5 = 14.16, the total stays 100 and
  // the taxable part is 85.84.
  const Product vat = product(1, 100, {{"is_taxable", true}, {"tax_rate", 16.5}});
  const CartSummary one = CartSummary::fromCart({line(vat, 1)});
  EXPECT_EQ(one.tax, 14.16);
  EXPECT_EQ(one.total, 100);
  EXPECT_TRUE(one.hasTaxable);
  EXPECT_EQ(CartSummary::calculateLineTaxableAmount(line(vat, 1), 0), 85.84);
  EXPECT_EQ(CartSummary::fromCart({line(product(2, 115, {{"is_taxable", true}, {"tax_rate", 15}}), 1)}).tax, 15.00);

  // A cart discount of 10 is shared by line value, 6 and 4, before tax: 54 × 16.5 / 116.5 = 7.65
  // and 36 × 16.5 / 116.5 = 5.10, together 12.75.
  const CartItem sixty = line(product(3, 60, {{"is_taxable", true}, {"tax_rate", 16.5}}), 1);
  const CartItem forty = line(product(4, 40, {{"is_taxable", true}, {"tax_rate", 16.5}}), 1);
  EXPECT_EQ(CartSummary::calculateLineTax(sixty, 6), 7.65);
  EXPECT_EQ(CartSummary::calculateLineTax(forty, 4), 5.10);
  EXPECT_EQ(CartSummary::fromCart({sixty, forty}, {}, 10).tax, 12.75);

  // The total stops at 0 when 80 is taken off a line worth 55, but the discount is still reported
  // in full: 5 + 80 = 85.
  const CartSummary over = CartSummary::fromCart({sixty.copyWith({.discount = 5.0})}, {}, 80);
  EXPECT_EQ(over.total, 0);
  EXPECT_EQ(over.tax, 0);
  EXPECT_EQ(over.discount, 85);
  EXPECT_EQ(CartSummary::fromCart({line(vat, 2).copyWith({.freeUnits = 2})}).total, 0);

  struct Rate {
    const char* code;
    bool taxable;
    TaxRatesByCode map;
    double rate;
  };
  // The code is trimmed and upper-cased before the lookup, and a rate in the map applies even to a
  // product not marked taxable. Without a map entry, "B" gives 0 despite the product's own 10,
  // while "A" falls back to that 10.
  for (const auto& r : std::vector<Rate>{{" b ", true, {}, 0}, {" b ", true, {{"B", 5}}, 5}, {"A", false, {{"A", 16.5}}, 16.5},
                                         {"A", true, {}, 10}, {"", false, {}, 0}}) {
    const CartItem item = line(product(9, 10, {{"mra_eis_tax_rate_id", r.code}, {"is_taxable", r.taxable}, {"tax_rate", 10}}), 1);
    EXPECT_EQ(CartSummary::lineTaxRate(item, r.map), r.rate) << r.code;
  }
  // The map's rate is the business's: the taxable amount alone ignores it.
  const CartItem mapped = line(product(9, 10, {{"mra_eis_tax_rate_id", "A"}}), 1);
  EXPECT_EQ(CartSummary::calculateLineTaxableAmount(mapped, 0), 10);

  // As a double, 2.675 lies just below the half cent, so plain rounding goes down; the nudged form
  // lifts it over.
  EXPECT_EQ(roundMoney(2.675), 2.67);
  EXPECT_EQ(roundMoneyNudged(2.675), 2.68);
  // 1.005 is also stored just below the half cent, so 1.00 rather than 1.01 shows that the total
  // uses the plain rounding.
  EXPECT_EQ(CartSummary::fromCart({line(product(5, 1.005), 1)}).total, 1.00);
}

}  // namespace
