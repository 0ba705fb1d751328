#pragma once
// The till's cart: one per business and signed-in user. Every screen that changes the cart goes through
// the operations of `CartNotifier`; the workspace navigation reads `CartState::itemCount`.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/models/pos/cart_item.hpp"
#include "state/provider.hpp"

struct CartState {
  std::vector<CartItem> items = {};  // in the order first added
  std::optional<std::string> customerId = {};
  std::optional<std::string> customerName = {};
  std::string orderType = "dine_in";  // "dine_in", "takeaway" or "delivery"
  std::optional<std::string> notes = {};  // never an empty text
  std::optional<double> appliedDiscount = {};  // cart-level amount
  std::optional<std::string> discountType = {};
  std::optional<std::int64_t> appliedPromotionId = {};
  std::optional<std::string> appliedPromotionName = {};
  std::optional<std::string> appliedPromotionCode = {};
  std::optional<std::int64_t> tableId = {};
  std::optional<std::string> tableNumber = {};
  std::optional<std::int64_t> heldOrderId = {};

  // The sum of the lines' quantities (not the number of lines).
  int itemCount() const;
  bool operator==(const CartState&) const = default;
};

// The promotion that a discount comes from; every field may be absent.
struct CartDiscountOrigin {
  std::optional<std::string> discountType = {};
  std::optional<std::int64_t> promotionId = {};
  std::optional<std::string> promotionName = {};
  std::optional<std::string> promotionCode = {};
};

// A plain holder: once the container has disposed it, it must not be changed.
class CartNotifier : public state::StateNotifier<CartState> {
 public:
  CartNotifier() : StateNotifier(CartState{}) {}

  // Merges into the first line of the same product, variant and sell unit (its quantity grows by the new
  // line's; the rest of it stays), else appends.
  void addItem(CartItem item);
  // A quantity of 0 or less removes the line.
  void updateQuantity(const std::string& lineId, int quantity);
  void removeItem(const std::string& lineId);
  // A cart-level amount; line discounts are dropped first. Absent origin fields clear theirs.
  void applyDiscount(double amount, CartDiscountOrigin origin = {});
  // Per-unit discounts by line id (only those above 0 stay; lines missing from the map lose theirs); the
  // cart-level amount is cleared.
  void applyPromotionLineDiscounts(const std::map<std::string, double>& perUnit, CartDiscountOrigin origin = {});
  void removeDiscount();
  void setCustomer(std::optional<std::string> customerId, std::optional<std::string> customerName);
  void setTable(std::optional<std::int64_t> tableId, std::optional<std::string> tableNumber);
  void setOrderType(std::string orderType);
  // An empty text clears the notes.
  void setNotes(std::string notes);
  void setHeldOrderId(std::optional<std::int64_t> heldOrderId);
  // Back to the empty cart.
  void clearCart();

 private:
  static std::vector<CartItem> withoutLineDiscounts(std::vector<CartItem> items);
};

// Made anew for every business switch, sign-out and change of business or user; kept while nobody watches.
extern const state::StateNotifierProvider<CartNotifier> cartProvider;
