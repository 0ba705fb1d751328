// The product browser's list (search over everything, else a category with its descendants, then the
// sort), the category colours, and what the cart panel derives from the cart.
#include <gtest/gtest.h>

#include "core/utils/price_formatter.hpp"
#include "screens/pos/terminal/cart_panel.hpp"
#include "screens/pos/terminal/product_browser.hpp"
#include "till_panels/panel_fixtures.hpp"

namespace {

using panels_test::category;
using panels_test::product;

// Turns the returned pointers into names, so a test compares content and order in one step. The
// products must outlive the call, since only pointers come in.
std::vector<std::string> names(const std::vector<const Product*>& shown) {
  std::vector<std::string> out;
  for (const Product* p : shown) out.push_back(p->name);
  return out;
}

// gtest builds this fixture anew for each test, so a test may replace the list without touching
// another. Within one test the same browser answers each query.
class BrowserProductsTest : public ::testing::Test {
 protected:
  // Drinks (1) > Hot drinks (2) > Teas (3); Food (4).
  std::vector<Category> categories{category(1, "Drinks"), category(2, "Hot drinks", std::nullopt, 1), category(3, "Teas", std::nullopt, 2),
                                   category(4, "Food")};
  // The five differ in name, price and stock so that each sort gives its own order. "Loose item"
  // has no category and shows only when no category applies, or in a search.
  ProductList list{std::vector<Product>{
      product(1, "apple juice", categories[0], 3.5, 10),
      product(2, "Zambian coffee", categories[1], 5, 2, "ZC-1"),
      product(3, "green tea", categories[2], 2, 40),
      product(4, "Bread", categories[3], 1.25, 5),
      product(5, "Loose item", std::nullopt, 0.5, 1),
  }};
  // Kept as a member rather than made per query, so an order remembered from an earlier list would
  // show up as a wrong result later in the same test.
  BrowserProducts browser;

  std::vector<std::string> shown(std::string search, std::optional<std::int64_t> selected, std::string sort = "name") {
    // The query holds a pointer to the fixture's categories, which therefore have to stay in place
    // while shown() runs.
    ProductBrowserQuery query{.searchQuery = std::move(search), .selectedCategoryId = selected, .sortBy = std::move(sort),
                              .categories = &categories};
    return names(browser.shown(list, query));
  }
};

TEST_F(BrowserProductsTest, FiltersByCategoryTreeUnlessSearching) {
  using V = std::vector<std::string>;
  struct Case {
    std::string search;
    std::optional<std::int64_t> selected;
    V expected;
  };
  // A product must hold each word of the search: "green tea" has "tea" but not "milk", so "tea
  // milk" finds nothing. "hot drinks" finds the coffee filed directly there, yet not the green tea
  // in the child category Teas.
  const std::vector<Case> cases{
      {"", std::nullopt, {"Bread", "Loose item", "Zambian coffee", "apple juice", "green tea"}},  // code order: Z before a
      {"", 1, {"Zambian coffee", "apple juice", "green tea"}},  // every depth below the parent
      {"", 3, {"green tea"}},
      {"   ", 4, {"Bread"}},  // blanks only: the category applies
      {"   ", 3, {"green tea"}},
      {"e", 4, {"Bread", "Loose item", "Zambian coffee", "apple juice", "green tea"}},  // a search ignores the category
      {"tea GREEN", std::nullopt, {"green tea"}},  // every word, any order, any case
      {"zc-1", std::nullopt, {"Zambian coffee"}},
      {"hot drinks", std::nullopt, {"Zambian coffee"}},  // the category's name
      {"tea milk", std::nullopt, {}},
  };
  // The quotes in the message make a search of blanks visible when a row fails.
  for (const Case& c : cases) EXPECT_EQ(shown(c.search, c.selected), c.expected) << "'" << c.search << "'";
}

TEST_F(BrowserProductsTest, SortsByPriceAscendingAndStockDescending) {
  // Ascending prices: 0.5, 1.25, 2, 3.5, 5.
  EXPECT_EQ(shown("", std::nullopt, "price"),
            (std::vector<std::string>{"Loose item", "Bread", "green tea", "apple juice", "Zambian coffee"}));
  // Descending stock: 40, 10, 5, 2, 1.
  EXPECT_EQ(shown("", std::nullopt, "stock"),
            (std::vector<std::string>{"green tea", "apple juice", "Bread", "Zambian coffee", "Loose item"}));
  // An unknown sort key falls back to the order by name.
  EXPECT_EQ(shown("", 1, "anything"), (std::vector<std::string>{"Zambian coffee", "apple juice", "green tea"}));
  // A new list (a stock change) is sorted again.
  list = ProductList(std::vector<Product>{product(1, "apple juice", categories[0], 3.5, 1), product(3, "green tea", categories[2], 2, 0)});
  // Stock is now 1 against 0, where it was 10 against 40. An order kept from the first list would
  // still put the green tea first.
  EXPECT_EQ(shown("", std::nullopt, "stock"), (std::vector<std::string>{"apple juice", "green tea"}));
  // The same places with a name changed: sorted again too.
  list = ProductList(std::vector<Product>{product(1, "apple juice", categories[0], 3.5, 1), product(3, "Green tea", categories[2], 2, 0)});
  // Only one letter differs from the list before: capital G comes before small a in code order, so
  // "Green tea" moves to the front.
  EXPECT_EQ(shown("", std::nullopt, "name"), (std::vector<std::string>{"Green tea", "apple juice"}));
}

TEST(CategoryColor, HexTextsAndTheAccentForTheRest) {
  // Six hex digits get full opacity (FF in front), eight keep their own, so "#8016A34A" stays at
  // 80. Leading # signs are dropped, even two. "#GG0000" has the right length but is not hex, so
  // it gets the accent 0xFF2564EB, as "red" does.
  const std::vector<std::pair<std::string, std::uint32_t>> cases{
      {"#16A34A", 0xFF16A34Au}, {"16a34a", 0xFF16A34Au}, {"#8016A34A", 0x8016A34Au}, {"##ff0000", 0xFFFF0000u},
      {"#GG0000", 0xFF2564EBu}, {"red", 0xFF2564EBu},    {"", 0x000000FFu},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(categoryColorValue(text), value) << text;
}

// Builds a cart line for the tests below. Lines share product id 1 and are told apart by their own
// id.
CartItem line(std::string id, std::string name, int quantity, double price, std::optional<double> discount = {}, int free = 0) {
  CartItem item;
  item.id = std::move(id);
  item.product.id = 1;
  item.product.name = std::move(name);
  item.quantity = quantity;
  item.unitPrice = price;
  item.discount = discount;
  item.freeUnits = free;
  return item;
}

TEST(CartPanelFacts, DiscountLabelsChipAndQuantity) {
  PriceFormatter::configure();
  CartState cart;
  // Only line "b" carries a discount of its own; the cases below rely on that when they clear it.
  cart.items = {line("a", "Tea", 2, 5), line("b", "Bun", 1, 3, 0.5)};

  struct Case {
    std::optional<double> applied;
    std::optional<std::string> type;
    std::optional<std::string> code;
    std::optional<std::string> name;
    bool lineDiscount;
    std::string label;
    std::string chip;
  };
  // An applied discount takes its label from its type, or plain "Discount" without one; with none
  // applied, the line discounts give the label. The chip shows the code or the promotion's name,
  // and the amount with a minus when there is neither.
  const std::vector<Case> cases{
      {std::nullopt, "coupon", "SAVE5", std::nullopt, true, "Line discounts", "SAVE5"},
      {std::nullopt, "automatic_promotion", std::nullopt, "Happy hour", true, "Line discounts", "Happy hour"},
      {2.0, "automatic_promotion", std::nullopt, "Happy hour", false, "Automatic discount", "Happy hour"},
      {2.0, "coupon", std::nullopt, std::nullopt, false, "Coupon discount", "-MK 2.00"},
      {2.0, std::nullopt, std::nullopt, std::nullopt, false, "Discount", "-MK 2.00"},
  };
  for (const Case& c : cases) {
    // Each case works on a copy, so clearing the line discount in one row does not reach the next.
    CartState state = cart;
    state.appliedDiscount = c.applied;
    state.discountType = c.type;
    state.appliedPromotionCode = c.code;
    state.appliedPromotionName = c.name;
    if (!c.lineDiscount) state.items[1].discount = std::nullopt;
    const CartPanelFacts facts = CartPanelFacts::of(state, std::nullopt, "");
    EXPECT_EQ(facts.discountLabel, c.label);
    EXPECT_EQ(facts.couponChip, c.chip);
  }

  // An active line id of blanks, or one that matches no line, leaves no active item.
  EXPECT_FALSE(CartPanelFacts::of(cart, std::string("  "), "").activeItem);
  EXPECT_FALSE(CartPanelFacts::of(cart, std::string("gone"), "").activeItem);
  // With nothing typed, the field shows the quantity of the active line, here 2.
  EXPECT_EQ(CartPanelFacts::of(cart, std::string("a"), "").quantityValue, "2");
  EXPECT_EQ(CartPanelFacts::of(cart, std::string("a"), " 12 ").quantityValue, "12");  // typed digits win
}

TEST(CartPanelFacts, FreeUnitsAndNegativeAmounts) {
  PriceFormatter::configure();
  // Free units equal to the quantity (5 of 5) drop the count, fewer (2 of 5) name it, and none
  // gives no text at all.
  EXPECT_EQ(cartLineFreeText(line("a", "Tea", 5, 1, {}, 5)), "Free with the order");
  EXPECT_EQ(cartLineFreeText(line("a", "Tea", 5, 1, {}, 2)), "2 free with the order");
  EXPECT_EQ(cartLineFreeText(line("a", "Tea", 5, 1)), std::nullopt);
  // The minus stands before the currency, not between it and the digits.
  EXPECT_EQ(cartTotalAmountText(-12.5), "-MK 12.50");
  EXPECT_EQ(cartTotalAmountText(0), "MK 0.00");
}

}  // namespace
