// The cart panel on the headless tester over the real services: the empty cart, lines with their
// quantity controls and the terminal's selection, the quantity strip and hints, coupons through an
// evaluator, and clearing the cart after its confirmation.
#include <gtest/gtest.h>

#include "core/utils/price_formatter.hpp"
#include "screens/pos/terminal/cart_panel.hpp"
#include "services/screen_services_test.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/scroll.hpp"
#include "ui/ui.hpp"

namespace {

namespace find = ui::testing::find;

// The cart line's own id is separate from the product id: widget keys such as "qty-plus-a" and the
// recorded selections use the line id. Fields not set here keep CartItem's defaults.
CartItem line(std::string id, std::int64_t productId, std::string name, int quantity, double price) {
  CartItem item;
  item.id = std::move(id);
  item.product.id = productId;
  item.product.name = std::move(name);
  item.quantity = quantity;
  item.unitPrice = price;
  return item;
}

class CartPanelTest : public ScreenServicesTest {
 protected:
  // The formatter's settings are shared by the whole process, so each test sets them back to the
  // defaults; expected texts such as "Charge MK 5.50" depend on that.
  CartPanelTest() { PriceFormatter::configure(); }
  // The panel's callbacks and the cart's override write to this fixture's members.
  ~CartPanelTest() override { endScreenAndDrain(); }

  // Can be called again within a test: the new panel reads the same cart, so lines and discount
  // carry over and just the arguments change. The callbacks only record, so a tapped line does not
  // become the active one until the test passes its id to another show.
  void show(std::optional<std::string> active = std::nullopt, std::string pending = {}, bool hints = true) {
    CartPanel panel{.onCharge = [this] { ++charges; },
                    .activeLineId = std::move(active),
                    .pendingQuantity = std::move(pending),
                    .onSelectLine = [this](const std::string& id) { selections.push_back(id); },
                    .keyboardHints = hints,
                    .onEditQuantity = [this](const CartItem& item) { edited.push_back(item.id); },
                    .onPickCustomer = [this] { ++pickers; },
                    .evaluateCoupon = [this](std::string code, std::optional<std::int64_t>, std::vector<CartItem> lines,
                                             double total) -> async::Task<PromotionApplicationResult> {
                      // One string per request: code, number of lines, formatted total. The
                      // customer id is left out of it.
                      couponAsks.push_back(code + " " + std::to_string(lines.size()) + " " + PriceFormatter::format(total));
                      // The member is read when the evaluator runs, so a test can change the
                      // answer between two taps on apply.
                      co_return couponAnswer;
                    }};
    // The override hands the panel this fixture's notifier, which lets a test fill the cart
    // beforehand, change it while the panel is up and read its state after a tap. The snack bar
    // host is there for the coupon messages.
    tester.pumpView(ui::providerScope(ui::SnackBarHost{.child = panel}, {cartProvider.overrideWith([this](state::Ref&) { return cart; })}));
    settle();
  }

  std::shared_ptr<CartNotifier> cart = std::make_shared<CartNotifier>();
  int charges = 0;
  int pickers = 0;
  // Ids in the order the panel reported them; an empty string stands for the selection being
  // cleared.
  std::vector<std::string> selections;
  std::vector<std::string> edited;
  std::vector<std::string> couponAsks;
  PromotionApplicationResult couponAnswer;
};

TEST_F(CartPanelTest, EmptyCartShowsOnlyTheHeaderAndTheMessage) {
  // A selection and typed digits left over from an earlier cart must not bring up the quantity
  // strip when there are no lines.
  show(std::string("x"), "12");
  EXPECT_TRUE(tester.exists(find::text("Cart is empty")));
  EXPECT_TRUE(tester.exists(find::text("Tap a product or scan a barcode")));
  for (const char* key : {"cart-count", "cart-clear", "cart-quantity-strip", "cart-customer", "cart-coupon", "cart-charge"})
    EXPECT_FALSE(tester.exists(find::key(key))) << key;
}

TEST_F(CartPanelTest, LinesQuantitiesSelectionAndCharge) {
  cart->addItem(line("a", 1, "tea", 1, 2.5));
  // Quantities 1 + 3 give the count of 4, and 1 x 2.50 + 3 x 1.00 gives the charge of 5.50.
  cart->addItem(line("b", 2, "Bun", 3, 1));
  show(std::string("b"), "");
  EXPECT_TRUE(tester.exists(find::text("4").inside(find::key("cart-count"))));  // the sum of quantities
  EXPECT_TRUE(tester.exists(find::text("Editing quantity: 3")));
  EXPECT_TRUE(tester.exists(find::text("Subtotal")));  // no taxed line
  EXPECT_TRUE(tester.exists(find::text("Walk-in customer")));
  EXPECT_TRUE(tester.exists(find::text("Charge MK 5.50")));
  EXPECT_TRUE(tester.exists(find::text("Ctrl K: Search")));
  EXPECT_TRUE(tester.exists(find::text("T")));  // the initial of "tea", upper case

  show(std::string("b"), "25");  // typed digits replace the line's quantity in the strip
  EXPECT_TRUE(tester.exists(find::text("Editing quantity: 25")));

  tester.tap(find::key("qty-plus-a"));
  settle();
  EXPECT_EQ(cart->state().items[0].quantity, 2);
  // The plus above left line a at 2, so the first minus takes it to 1 and the second removes it.
  tester.tap(find::key("qty-minus-a"));
  tester.tap(find::key("qty-minus-a"));  // at 1 the minus removes the line
  settle();
  ASSERT_EQ(cart->state().items.size(), 1u);
  EXPECT_EQ(cart->state().items[0].id, "b");
  // The plus and both minuses each select line a first; removing it then adds the empty id.
  EXPECT_EQ(selections, (std::vector<std::string>{"a", "a", "a", ""}));

  tester.tap(find::key("cart-line-b"));
  tester.tap(find::key("qty-value-b"));
  tester.tap(find::key("cart-customer"));
  tester.tap(find::key("cart-charge"));
  settle();
  EXPECT_EQ(selections.back(), "b");
  EXPECT_EQ(edited, (std::vector<std::string>{"b"}));
  EXPECT_EQ(pickers, 1);
  EXPECT_EQ(charges, 1);

  show(std::nullopt, "7", false);  // no selection: no strip, and no hints in the narrow layout
  EXPECT_FALSE(tester.exists(find::key("cart-quantity-strip")));
  EXPECT_FALSE(tester.exists(find::key("cart-hints")));
}

// A scanned line at the foot of a long cart, and a changed line above the fold, scroll into view.
TEST_F(CartPanelTest, ANewOrChangedLineIsScrolledIntoView) {
  for (int i = 0; i < 12; ++i) cart->addItem(line("l" + std::to_string(i), 10 + i, "Item " + std::to_string(i), 1, 1));
  show();
  // Looks the element up afresh on each call. If the key is not on a scroll element the result is
  // -1, which fails the checks below instead of dereferencing null.
  const auto offset = [this] {
    auto* scroll = dynamic_cast<ui::ScrollElement*>(&tester.one(find::key("cart-lines")));
    return scroll ? scroll->scrollOffset().y : -1.0;
  };
  // Showing a cart that already has twelve lines does not scroll; only a later change does.
  ASSERT_EQ(offset(), 0.0);
  cart->addItem(line("new", 99, "Scanned", 1, 1));
  settle();
  settle();
  EXPECT_GT(offset(), 0.0);
  // l0 is the first line, so bringing it into view means an offset of exactly 0.
  cart->updateQuantity("l0", 2);
  settle();
  settle();
  EXPECT_EQ(offset(), 0.0);
}

TEST_F(CartPanelTest, CouponsApplyOrFailWithTheirMessage) {
  cart->addItem(line("a", 1, "Tea", 2, 10));
  show();
  tester.tap(find::key("cart-coupon"));
  settle();
  tester.tap(find::key("cart-coupon-apply"));  // empty: nothing happens
  settle();
  EXPECT_TRUE(couponAsks.empty());

  // Typed in lower case with spaces around it; the evaluator receives it trimmed and in upper
  // case, as SAVE5.
  tester.enterText(find::key("cart-coupon-field"), " save5 ");
  couponAnswer.isApplied = false;
  couponAnswer.discountAmount = 0;
  couponAnswer.message = "Server words";
  tester.tap(find::key("cart-coupon-apply"));
  // With a discount of 0 the panel shows its own wording, not the message from the answer.
  EXPECT_TRUE(waitFor(find::text("Coupon failed: Coupon did not produce a discount")));
  EXPECT_FALSE(cart->state().appliedDiscount);
  EXPECT_TRUE(tester.exists(find::key("cart-coupon-entry")));  // stays open with its text

  // isApplied is still false from above: the positive discount is what gets the coupon applied.
  // The code is not typed again, since the entry kept its text.
  couponAnswer.discountAmount = 5;
  couponAnswer.isOffline = true;
  tester.tap(find::key("cart-coupon-apply"));
  EXPECT_TRUE(waitFor(find::text("Coupon SAVE5 applied offline")));
  settle();
  // One line of quantity 2 at 10 counts as 1 line with a total of 20.00.
  EXPECT_EQ(couponAsks.back(), "SAVE5 1 MK 20.00");
  EXPECT_EQ(cart->state().appliedDiscount, 5);
  EXPECT_EQ(cart->state().discountType, "coupon");
  EXPECT_TRUE(tester.exists(find::text("SAVE5").inside(find::key("cart-coupon-chip"))));
  EXPECT_TRUE(tester.exists(find::text("Coupon discount")));
  EXPECT_FALSE(tester.exists(find::key("cart-coupon-entry")));

  tester.tap(find::key("cart-coupon"));
  settle();
  // Closing the entry while a coupon is applied also takes its discount off the cart.
  tester.tap(find::key("cart-coupon-close"));
  settle();
  EXPECT_FALSE(cart->state().appliedDiscount);
}

TEST_F(CartPanelTest, ClearingAsksFirst) {
  cart->addItem(line("a", 1, "Tea", 2, 10));
  show(std::string("a"));
  tester.tap(find::key("cart-clear"));
  settle();
  ASSERT_TRUE(tester.exists(find::text("Clear Cart?")));
  tester.tap(find::key("cart-clear-cancel"));
  settle();
  // Cancelling leaves the line in place, so the second tap on clear has to ask again.
  EXPECT_EQ(cart->state().items.size(), 1u);
  tester.tap(find::key("cart-clear"));
  settle();
  tester.tap(find::key("cart-clear-confirm"));
  settle();
  EXPECT_TRUE(cart->state().items.empty());
  // Clearing also drops the selection of line a.
  EXPECT_EQ(selections.back(), "");
  EXPECT_TRUE(tester.exists(find::text("Cart is empty")));
}

}  // namespace
