#pragma once
// Payment-method codes as every place that takes or shows a payment reads them: the normal form of a
// code, its label and icon, the label of a configured method, the cash / customer-credit / hand-confirmed
// mobile-money tests, and the tenders of a split payment stored on an order.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "data/models/tenant/payment_method_config.hpp"

struct Tender {
  double amount = 0;
  std::string method;  // the stored code, trimmed and lower-cased; empty for the unrecorded remainder
  std::string name;

  bool operator==(const Tender&) const = default;
};

namespace PaymentMethodUtils {

// Trimmed and lower-cased, "-" and spaces as "_"; a blank code is "cash".
std::string normalize(std::optional<std::string_view> code);
std::string label(std::optional<std::string_view> code, std::optional<std::string_view> fallback = std::nullopt);
std::string display(std::optional<std::string_view> name, std::optional<std::string_view> code);
std::string configLabel(const PaymentMethodConfig& method);
bool isCash(std::optional<std::string_view> code);
bool isCredit(std::optional<std::string_view> code);
// Credit sales take no tendered amount.
bool requiresTenderEntry(const PaymentMethodConfig& method);
// Mobile money that the cashier confirms outside the till.
bool isManualMobileMoney(const PaymentMethodConfig& method);
// A Material icon name.
std::string icon(std::optional<std::string_view> code, std::optional<std::string_view> provider = std::nullopt);
// The tenders of a stored split list, never more than `total` together; a shortfall becomes one
// "Not recorded" tender. Unreadable elements are skipped.
std::vector<Tender> splitTenders(const nlohmann::json& splits, double total);

}  // namespace PaymentMethodUtils

// The methods a split payment may use: with an id, active, usable at the till and not customer credit.
std::vector<PaymentMethodConfig> splitPaymentMethods(const std::vector<PaymentMethodConfig>& methods);
