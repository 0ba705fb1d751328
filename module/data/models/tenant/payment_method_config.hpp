#pragma once
// A payment method the business accepts: where it is used, limits, surcharges, cash rounding and tips.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"

struct PaymentMethodConfig {
  std::optional<std::int64_t> id;
  std::string name;  // "name", else "display_name", else "label"
  std::string methodType = "cash";
  std::optional<std::string> methodTypeDisplay;
  std::optional<std::string> provider;
  std::optional<std::string> providerDisplay;
  std::optional<std::string> icon;
  std::optional<std::string> color;
  std::optional<std::string> description;
  std::int64_t displayOrder = 0;
  std::optional<std::vector<std::string>> acceptedCurrencies;
  bool isDefault = false;
  bool isActive = false;
  bool useAtTill = true;
  bool useOnline = true;
  bool requiresReference = false;
  std::string referenceLabel = "Reference";
  std::optional<double> minimumAmount;
  std::optional<double> maximumAmount;
  std::string surchargeType = "none";
  double surchargeValue = 0;
  std::string surchargeLabel = "Processing fee";
  bool cashRoundingEnabled = false;
  double cashRoundingTo = 0.5;
  std::optional<nlohmann::json> providerConfig;  // an object
  bool tipsEnabled = false;
  std::vector<std::int64_t> tipPercentages;
  bool tipAllowsCustom = false;
  std::optional<double> surchargeAmount;
  Timestamp createdAt{};
  Timestamp updatedAt{};

  // Texts must be texts, "accepted_currencies" a list, "provider_config" an object and every element of
  // "tip_percentages" an integer (JsonReadError otherwise); "tip_percentages" that is not a list reads as
  // none. Other numbers and the flags are read tolerantly.
  static PaymentMethodConfig fromJson(const nlohmann::json& object);
  nlohmann::json toJson() const;

  bool operator==(const PaymentMethodConfig&) const = default;
};
