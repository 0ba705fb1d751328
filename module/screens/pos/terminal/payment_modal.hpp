#pragma once
// The till's checkout step, shown over the terminal while the payment is open: the amount due, the
// business's payment methods, the tender pad (and the keyboard), a delivery fee, the customer's deposit,
// a payment reference and, on a fiscal register, the buyer details. It checks the amounts and hands a
// `PaymentSelection` to the terminal; it can also split the payment or hold the cart. It never closes
// itself: the terminal removes it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/tenant/payment_method_config.hpp"
#include "screens/pos/terminal/payment_selection.hpp"
#include "ui/ui.hpp"

// The customer's unallocated deposit balance; 0 when it cannot be read.
using DepositBalanceReader = std::function<async::Task<double>(std::int64_t customerId)>;

struct PaymentModal {
  ui::Key key = {};
  double total = 0;  // the cart total, tax included
  double tax = 0;    // the tax within it
  bool isDark = false;
  bool isProcessing = false;  // the terminal is submitting the sale
  std::function<void()> onCancel = {};
  // Holds the cart; true when it was held (the terminal has closed the payment then).
  std::function<async::Task<bool>()> onHold = {};
  std::function<void(PaymentSelection)> onConfirm = {};
  std::optional<std::int64_t> customerId = {};
  // None: no deposit is offered.
  DepositBalanceReader depositBalance = {};

  ui::Node build(ui::BuildContext& context) const;
};

// ---- the modal's rules ----

// The methods the till offers: active and usable at the till, by display order (stable); the built-in
// "Cash" method when none is left.
std::vector<PaymentMethodConfig> tillPaymentMethods(const std::vector<PaymentMethodConfig>& configured);
PaymentMethodConfig builtInCashMethod();
// The id as text, else the method type.
std::string paymentMethodKey(const PaymentMethodConfig& method);
// The first default method, else the first.
const PaymentMethodConfig& defaultPaymentMethod(const std::vector<PaymentMethodConfig>& methods);

// One pad value applied to the tendered text ("c", "back", ".", a digit; anything else changes nothing).
std::string applyPadValue(std::string text, std::string_view value);
// None for a blank fee or a typed number (the business's separators) from 0 up to 99,999,999.99 with at
// most two decimals; otherwise "Enter a non-negative amount with up to 2 decimal places".
std::optional<std::string> validateDeliveryFee(std::string_view text);

// The amounts of one payment.
struct PaymentAmounts {
  double total = 0;
  double tax = 0;
  double deliveryFee = 0;
  bool reliefSupply = false;
  bool useDeposit = false;
  double depositBalance = 0;

  double saleTotal() const;       // less the tax for a relief supply (never below 0), plus the fee
  double depositUsed() const;     // 0 with the switch off; else the balance, at most the sale total
  double effectiveTotal() const;  // the amount due: sale total less the deposit, never below 0
};

// The method's limit that the amount due falls outside ("<name> minimum amount is <minimum>", or the
// maximum likewise), or none.
std::optional<std::string> paymentLimitProblem(const PaymentMethodConfig& method, double amountDue);
// Why a single-method payment cannot complete, or none. Cash needs at least the amount due; the other
// methods that take a tender need it to the cent; credit takes none. Compared in whole cents.
std::optional<std::string> paymentAmountProblem(const PaymentMethodConfig& method, double effectiveTotal,
                                                double tendered);
