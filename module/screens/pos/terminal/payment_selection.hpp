#pragma once
// What the payment modal hands the till when the cashier completes a payment: the method, the tendered
// amount and reference, the delivery fee, the fiscal buyer details and the split tenders.

#include <optional>
#include <string>

#include "core/utils/json.hpp"
#include "data/models/tenant/payment_method_config.hpp"

struct PaymentSelection {
  std::string methodType = "cash";  // the method's code, or "split"
  std::optional<PaymentMethodConfig> method = {};
  std::string methodName = {};
  double amountTendered = 0;
  std::string reference = {};
  double deliveryFee = 0;
  nlohmann::json fiscalMetadata = nlohmann::json::object();  // string-keyed, possibly empty
  double depositUsed = 0;
  nlohmann::json splitTenders = nlohmann::json::array();  // possibly empty
};
