#include "screens/pos/terminal/payment_modal.hpp"

ui::Node PaymentModal::build(ui::BuildContext&) const { return ui::Text{.text = "Payment"}; }

std::vector<PaymentMethodConfig> tillPaymentMethods(const std::vector<PaymentMethodConfig>&) {
  return {builtInCashMethod()};
}

PaymentMethodConfig builtInCashMethod() { return PaymentMethodConfig{}; }

std::string paymentMethodKey(const PaymentMethodConfig& method) {
  return method.id ? std::to_string(*method.id) : method.methodType;
}

const PaymentMethodConfig& defaultPaymentMethod(const std::vector<PaymentMethodConfig>& methods) {
  return methods.front();
}

std::string applyPadValue(std::string text, std::string_view) { return text; }

std::optional<std::string> validateDeliveryFee(std::string_view) { return std::nullopt; }

std::int64_t amountCents(double) { return 0; }

double parseAmountText(std::string_view) { return 0; }

double PaymentAmounts::saleTotal() const { return total; }
double PaymentAmounts::depositUsed() const { return 0; }
double PaymentAmounts::effectiveTotal() const { return total; }

std::optional<std::string> paymentAmountProblem(const PaymentMethodConfig&, double, double) { return std::nullopt; }
