#include "providers/cart_provider.hpp"

#include <algorithm>
#include <utility>

#include "providers/auth_provider.hpp"

int CartState::itemCount() const {
  int count = 0;
  for (const auto& line : items) count += line.quantity;
  return count;
}

void CartNotifier::addItem(CartItem item) {
  CartState next = state();
  auto same = std::find_if(next.items.begin(), next.items.end(), [&](const CartItem& line) {
    return line.product.id == item.product.id && line.variantId() == item.variantId() && line.unitId == item.unitId;
  });
  if (same != next.items.end()) {
    same->quantity += item.quantity;
  } else {
    next.items.push_back(std::move(item));
  }
  setState(std::move(next));
}

void CartNotifier::updateQuantity(const std::string& lineId, int quantity) {
  if (quantity <= 0) {
    removeItem(lineId);
    return;
  }
  CartState next = state();
  for (auto& line : next.items) {
    if (line.id == lineId) line.quantity = quantity;
  }
  setState(std::move(next));
}

void CartNotifier::removeItem(const std::string& lineId) {
  CartState next = state();
  std::erase_if(next.items, [&](const CartItem& line) { return line.id == lineId; });
  setState(std::move(next));
}

std::vector<CartItem> CartNotifier::withoutLineDiscounts(std::vector<CartItem> items) {
  const bool any = std::any_of(items.begin(), items.end(),
                               [](const CartItem& line) { return line.discount && *line.discount > 0; });
  if (any) {
    for (auto& line : items) line.discount.reset();
  }
  return items;
}

void CartNotifier::applyDiscount(double amount, CartDiscountOrigin origin) {
  CartState next = state();
  next.items = withoutLineDiscounts(std::move(next.items));
  next.appliedDiscount = amount;
  next.discountType = std::move(origin.discountType);
  next.appliedPromotionId = origin.promotionId;
  next.appliedPromotionName = std::move(origin.promotionName);
  next.appliedPromotionCode = std::move(origin.promotionCode);
  setState(std::move(next));
}

void CartNotifier::applyPromotionLineDiscounts(const std::map<std::string, double>& perUnit, CartDiscountOrigin origin) {
  CartState next = state();
  for (auto& line : next.items) {
    const auto found = perUnit.find(line.id);
    if (found != perUnit.end() && found->second > 0) {
      line.discount = found->second;
    } else {
      line.discount.reset();
    }
  }
  next.appliedDiscount.reset();
  next.discountType = std::move(origin.discountType);
  next.appliedPromotionId = origin.promotionId;
  next.appliedPromotionName = std::move(origin.promotionName);
  next.appliedPromotionCode = std::move(origin.promotionCode);
  setState(std::move(next));
}

void CartNotifier::removeDiscount() {
  CartState next = state();
  next.items = withoutLineDiscounts(std::move(next.items));
  next.appliedDiscount.reset();
  next.discountType.reset();
  next.appliedPromotionId.reset();
  next.appliedPromotionName.reset();
  next.appliedPromotionCode.reset();
  setState(std::move(next));
}

void CartNotifier::setCustomer(std::optional<std::string> customerId, std::optional<std::string> customerName) {
  CartState next = state();
  next.customerId = std::move(customerId);
  next.customerName = std::move(customerName);
  setState(std::move(next));
}

void CartNotifier::setTable(std::optional<std::int64_t> tableId, std::optional<std::string> tableNumber) {
  CartState next = state();
  next.tableId = tableId;
  next.tableNumber = std::move(tableNumber);
  setState(std::move(next));
}

void CartNotifier::setOrderType(std::string orderType) {
  CartState next = state();
  next.orderType = std::move(orderType);
  setState(std::move(next));
}

void CartNotifier::setNotes(std::string notes) {
  CartState next = state();
  if (notes.empty()) {
    next.notes.reset();
  } else {
    next.notes = std::move(notes);
  }
  setState(std::move(next));
}

void CartNotifier::setHeldOrderId(std::optional<std::int64_t> heldOrderId) {
  CartState next = state();
  next.heldOrderId = heldOrderId;
  setState(std::move(next));
}

void CartNotifier::clearCart() { setState(CartState{}); }

const state::StateNotifierProvider<CartNotifier> cartProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      // One cart per business and signed-in user.
      ref.watch(authProvider.select([](const AuthState& session) {
        return std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>>(
            session.currentTenant ? std::optional<std::int64_t>(session.currentTenant->id) : std::nullopt,
            session.user ? std::optional<std::int64_t>(session.user->id) : std::nullopt);
      }));
      return std::make_shared<CartNotifier>();
    },
    {.name = "cart"}};
