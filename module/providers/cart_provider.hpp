#pragma once
// The till's cart: one per business and signed-in user. Every screen that changes the cart goes through
// the operations of `CartNotifier`; the workspace navigation reads `CartState::itemCount`.
//
// The cart survives a restart as a draft (one JSON file per business and user, kept by `CartDraftStore`):
// every change rewrites it, and the next notifier of the same business and user restores it, unless the
// draft is older than 7 days without a checkout key or its checkout key has already been recorded as an
// order. Draft writes of one cart run one at a time; changes made while one runs are written together by
// the next, so a burst of scans gives at most one further write.
//
// The checkout key ("sale-" and 32 hexadecimal digits) makes one sale's order write idempotent: made on the
// first checkout attempt, on disk before any order is written, kept through every change of the cart and
// dropped when the cart becomes empty.
//
// A coupon is evaluated again after every change of the lines or the customer: its amount follows the
// cart, and it falls away when the cart no longer qualifies (its minimum not met, its products gone).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/pos/cart_item.hpp"
#include "data/models/pos/cart_summary.hpp"
#include "data/models/tenant/tax_configuration.hpp"
#include "data/repositories/discount_repository.hpp"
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
  // The customer identifier as a number; none when absent or not a whole number.
  std::optional<std::int64_t> customerNumber() const;

  // The draft's "cart" object, keys in their fixed order.
  nlohmann::ordered_json toSnapshot() const;
  // Tolerant: missing or odd values read as empty; lines that cannot be rebuilt are skipped. Throws only
  // for a snapshot that is not an object.
  static CartState fromSnapshot(const nlohmann::json& snapshot);

  bool operator==(const CartState&) const = default;
};

// The promotion that a discount comes from; every field may be absent.
struct CartDiscountOrigin {
  std::optional<std::string> discountType = {};
  std::optional<std::int64_t> promotionId = {};
  std::optional<std::string> promotionName = {};
  std::optional<std::string> promotionCode = {};
};

// Evaluates a coupon code against lines (without their line discounts) and the order total they make.
using CouponEvaluator = std::function<async::Task<PromotionApplicationResult>(
    std::string code, std::optional<std::int64_t> customerId, std::vector<CartItem> lines, double orderTotal)>;

// Coupons evaluated by a new `DiscountRepository`: on the server when it can be asked, else on the device.
CouponEvaluator discountRepositoryCoupons();

struct CartNotifierOptions {
  // None: the cart is never saved or recovered.
  std::optional<std::string> draftKey = {};
  // The order number of an order already recorded under the draft's checkout key.
  std::function<void(const std::string&)> onRecordedCheckout = {};
  // The number of lines restored from the draft.
  std::function<void(int)> onRecovered = {};
  // None: a coupon keeps its amount through line changes.
  CouponEvaluator evaluateCoupon = {};
};

// A plain holder: once the container has disposed it, it must not be changed; its asynchronous steps stop
// when it has been disposed.
class CartNotifier : public state::StateNotifier<CartState> {
 public:
  static constexpr const char* kCartUnavailable = "The cart is no longer available.";
  static constexpr auto kDraftMaxAge = std::chrono::hours(24 * 7);

  CartNotifier() : CartNotifier(CartNotifierOptions{}) {}
  explicit CartNotifier(CartNotifierOptions options);
  ~CartNotifier() override;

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

  // Completes when the draft recovery is over (at once without a draft key).
  async::Task<void> ready() const { return ready_.task(); }
  // The checkout key, made when missing and saved with the draft before it is returned. Fails with
  // `kCartUnavailable` for an empty or disposed cart, and with the draft's write failure.
  async::Task<std::string> prepareCheckout();
  // Keeps the checkout's offline fiscal receipt (dropped with the checkout key) and saves the draft.
  async::Task<void> saveCheckoutReceipt(nlohmann::json receipt);
  const std::optional<nlohmann::json>& checkoutReceipt() const { return checkoutReceipt_; }
  const std::optional<std::string>& checkoutKey() const { return checkoutKey_; }

  // A draft write or a coupon evaluation is under way or wanted.
  bool savePending() const { return saves_.running(); }
  bool couponPending() const { return coupons_.running(); }
  // Completes when no coupon evaluation is under way any more (at once when none is), so that a sale reads
  // the discount the coupon now gives. Never fails: a refused coupon has already been taken off.
  async::Task<void> couponSettled();

  // The draft text of the current cart (none for an empty cart, which deletes the draft).
  std::optional<std::string> draftText() const;

 protected:
  // Drops the checkout key of an emptied cart, re-applies free-with items, publishes and saves.
  void setState(CartState next) override;

 private:
  async::Task<void> recover();
  async::Task<void> saveDraft();
  async::Task<void> reevaluateCoupon();
  void scheduleSave();
  // After a change of the lines or the customer.
  void couponInputsChanged();
  void finishRecovery();

  CartNotifierOptions options_;
  std::optional<std::string> checkoutKey_;
  std::optional<nlohmann::json> checkoutReceipt_;
  bool recovering_ = false;
  async::Completer<void> ready_;
  async::Generation couponInputs_;
  async::Lifetime lifetime_;
  async::RerunRunner saves_;
  async::RerunRunner coupons_;
  // Completed when the coupon evaluation under way (with the reruns asked of it) is over.
  std::shared_ptr<async::Completer<void>> couponDone_;
};

// Made anew for every business switch, sign-out and change of business or user; kept while nobody watches.
extern const state::StateNotifierProvider<CartNotifier> cartProvider;
// The cart's totals with the business's tax rates (external rate id and code, trimmed and upper-cased).
extern const state::Provider<CartSummary> cartSummaryProvider;
// Completes when the current cart's draft recovery is over.
extern const state::FutureProvider<bool> cartDraftReadyProvider;
// Lines restored from a draft; the till sets it back to 0 once it has told the cashier.
extern const state::StateProvider<int> cartRecoveredProvider;
// The number of an order already recorded for the draft's checkout key; the till clears it once told.
extern const state::StateProvider<std::optional<std::string>> recordedCheckoutRecoveryProvider;

// The tax-rate map of the cart summary: later rates with the same key replace earlier ones.
TaxRatesByCode cartTaxRates(const std::optional<std::vector<TaxConfiguration>>& rates);
