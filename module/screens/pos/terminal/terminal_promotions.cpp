// The best automatic promotion kept on the till's cart: refreshed 220 ms after the last change of the
// lines or the customer, never over a discount the cashier applied.

#include "data/models/discounts/promotion_lines.hpp"
#include "data/repositories/discount_repository.hpp"
#include "screens/pos/terminal/terminal_selling.hpp"
#include "screens/pos/terminal/terminal_selling_impl.hpp"

namespace {

// Each change of the cart can start a delayed refresh, which asks the repository for the best
// automatic promotion and writes the answer to the cart under its own discount type. That type is
// how later runs tell their discount from the cashier's. The cart's signature travels from the
// scheduler into the refresh, and an answer for other contents is dropped. One refresh runs at a
// time; a request arriving meanwhile waits in `autoDiscountDue`.
bool isAutomatic(const CartState& cart) { return cart.discountType == TerminalSelling::kAutomaticPromotion; }

// A discount applied by the cashier or carried over from a held order.
bool hasCashierDiscount(const CartState& cart) {
  return cart.discountType && !cart.discountType->empty() && !isAutomatic(cart);
}

}  // namespace

void TerminalSelling::scheduleAutomaticDiscountRefresh(const CartState* previous, const CartState& next) {
  const std::optional<std::string> before = previous ? std::optional(discountCartSignature(*previous)) : std::nullopt;
  const std::string after = discountCartSignature(next);
  // Tested apart from the signature, because the early return below would otherwise skip a cart
  // whose contents are unchanged but which may now take an automatic promotion.
  const bool cashierDiscountRemoved =
      previous && hasCashierDiscount(*previous) && !next.discountType && !next.items.empty();
  if (before == after && !cashierDiscountRemoved) return;
  impl_->autoDiscountTimer = {};
  if (next.items.empty()) {
    // An empty cart starts no refresh, so its automatic discount has to go here.
    if (isAutomatic(next)) container().read(cartProvider.notifier()).removeDiscount();
    return;
  }
  impl_->autoDiscountTimer = async::Loop::current().startTimer(kAutoDiscountDelay, [this, after, alive = lifetime_.token()] {
    if (alive) async::spawn(refreshAutomaticDiscount(after));
  });
}

async::Task<void> TerminalSelling::refreshAutomaticDiscount(std::string signature) {
  const auto alive = lifetime_.token();
  if (!shown()) co_return;
  if (autoDiscountRefreshing_) {
    // Run again for these contents once the running refresh has ended.
    impl_->autoDiscountDue = signature;
    co_return;
  }
  state::Container* container = &this->container();
  {
    const CartState& cart = container->read(cartProvider);
    if (discountCartSignature(cart) != signature || cart.items.empty()) co_return;
    if (hasCashierDiscount(cart)) co_return;
  }
  autoDiscountRefreshing_ = true;
  std::exception_ptr failure;
  try {
    const CartState cart = container->read(cartProvider);
    // Line discounts are taken off a cart that already has an automatic promotion, so the subtotal
    // does not count the earlier promotion against the new one.
    std::vector<CartItem> lines = isAutomatic(cart) ? cartItemsWithoutLineDiscounts(cart.items) : cart.items;
    double subtotal = 0;
    for (const auto& line : lines) subtotal += line.total();
    DiscountRepository repository;
    const auto result = co_await repository.bestAutomaticPromotion(cart.customerNumber(), lines, subtotal);
    if (!alive) co_return;
    const CartState& now = container->read(cartProvider);
    if (!shown() || discountCartSignature(now) != signature || hasCashierDiscount(now)) {
      // Other contents (their own refresh follows), or the cashier's discount came meanwhile: it wins.
    } else if (result.isApplied && result.discountAmount > 0) {
      std::map<std::string, double> perUnit;
      if (result.promotion) perUnit = promotionLineUnitDiscounts(lines, *result.promotion, result.discountAmount);
      CartDiscountOrigin origin{.discountType = kAutomaticPromotion};
      if (result.promotion) {
        if (!result.promotion->code.empty()) origin.promotionCode = result.promotion->code;
        origin.promotionName = result.promotion->name;
        origin.promotionId = result.promotion->id;
      }
      auto& notifier = container->read(cartProvider.notifier());
      // Amounts per line go onto the lines; without a promotion or with an empty map, the whole
      // amount goes onto the cart.
      if (!perUnit.empty()) {
        notifier.applyPromotionLineDiscounts(perUnit, origin);
      } else {
        notifier.applyDiscount(result.discountAmount, origin);
      }
    } else if (isAutomatic(now)) {
      container->read(cartProvider.notifier()).removeDiscount();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  if (failure) {
    // A failed lookup cannot confirm the old promotion for these contents, so it is removed. If
    // the contents have changed, it is left alone.
    const CartState& now = container->read(cartProvider);
    if (isAutomatic(now) && discountCartSignature(now) == signature) {
      container->read(cartProvider.notifier()).removeDiscount();
    }
  }
  autoDiscountRefreshing_ = false;
  // The flag is cleared first, or the follow-up could find it set and only queue itself again. The
  // slot holds one signature, so the newest request replaces an earlier one.
  if (auto due = std::exchange(impl_->autoDiscountDue, std::nullopt)) {
    async::spawn(refreshAutomaticDiscount(std::move(*due)));
  }
}
