#pragma once
// The till's cart panel: the lines of the current sale with their quantity controls, the customer, the
// totals, the coupon entry and the Charge button, and in the wide layout a strip for the quantity being
// typed and a row of keyboard hints. It owns no sale data: it watches `cartProvider` and
// `cartSummaryProvider` and changes the cart only through `CartNotifier`. The line selection and the
// typed digits belong to the terminal, which passes them in and hears of taps through `onSelectLine`.

#include <functional>
#include <optional>
#include <string>

#include "data/models/pos/cart_item.hpp"
#include "providers/cart_provider.hpp"
#include "ui/ui.hpp"

struct CartPanel {
  ui::Key key = {};
  bool isDark = false;
  // The Charge button: the terminal opens the payment.
  std::function<void()> onCharge = {};
  // The line selected at the terminal, none for no selection.
  std::optional<std::string> activeLineId = {};
  // The quantity digits typed so far at the terminal, possibly empty.
  std::string pendingQuantity = {};
  // A tap on a line; an empty id clears the selection.
  std::function<void(const std::string& lineId)> onSelectLine = {};
  // The wide layout: the quantity strip and the shortcut hints show.
  bool keyboardHints = false;
  // The product search has the keyboard: typed digits go to it, not to the selected line's quantity.
  bool typingInSearch = false;
  // A tap on a line's quantity number; none: the till's touch quantity sheet.
  std::function<void(const CartItem& line)> onEditQuantity = {};
  // A tap on the customer row; none: the till's customer picker.
  std::function<void()> onPickCustomer = {};
  // How a typed coupon is evaluated; none: a new discount repository.
  CouponEvaluator evaluateCoupon = {};

  ui::Node build(ui::BuildContext& context) const;
};

// The values the panel derives from the cart on every build.
struct CartPanelFacts {
  std::optional<CartItem> activeItem = {};  // the selected line, when it is in the cart
  std::string quantityValue = {};           // the typed digits, else the selected line's quantity
  double appliedDiscount = 0;
  std::string discountLabel = {};                  // "Line discounts", "Automatic discount", ...
  std::optional<std::string> promotionLabel = {};  // the promotion's code, else its name
  std::string couponChip = {};                     // the code, the name, or "-" and the amount

  static CartPanelFacts of(const CartState& cart, const std::optional<std::string>& activeLineId,
                           const std::string& pendingQuantity);
};

// "Free with the order", "2 free with the order", or none without free units.
std::optional<std::string> cartLineFreeText(const CartItem& line);
// A total row's amount: the formatted amount, or "-" and the formatted absolute value below 0.
std::string cartTotalAmountText(double amount);
