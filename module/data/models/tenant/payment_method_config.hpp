/*
 * Declares a payment method from one macro list, which the struct turns into data members and the
 * source file into the table for reading and writing JSON. Optional members tell a value that was
 * not sent from one that was, and the remaining members fall back to the defaults in their rows.
 */
#pragma once
// A payment method the business accepts: where it is used, limits, surcharges, cash rounding and tips.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/record_fields.hpp"

// The two usage flags default to true, so a method that lacks "use_at_till" is still offered at
// the till; a number such as 0 also leaves true, whereas any text other than "true" gives false.
// An amount is absent only when missing or null, and a text holding no number reads as 0. Texts
// such as "method_type" keep their default on null. Notes inside the list must use the block form,
// since a line comment would swallow the rows joined to it by the backslashes.
#define TAVRIN_PAYMENT_METHOD_CONFIG_FIELDS(F, R) \
  F(R, std::optional<std::int64_t>, id, {}, "id", rd::optInteger, Put::ifSet) \
  F(R, std::string, name, {}, "name", rd::name) /* "name", else "display_name", else "label" */ \
  F(R, std::string, methodType, "cash", "method_type", rd::optText) \
  F(R, std::optional<std::string>, methodTypeDisplay, {}, "method_type_display", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, provider, {}, "provider", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, providerDisplay, {}, "provider_display", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, icon, {}, "icon", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, color, {}, "color", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, description, {}, "description", rd::optText, Put::ifSet) \
  F(R, std::int64_t, displayOrder, 0, "display_order", rd::countOr(0)) \
  F(R, std::optional<std::vector<std::string>>, acceptedCurrencies, {}, "accepted_currencies", rd::textList, Put::ifSet) \
  F(R, bool, isDefault, false, "is_default", rd::flag(false)) \
  F(R, bool, isActive, false, "is_active", rd::flag(false)) \
  F(R, bool, useAtTill, true, "use_at_till", rd::flag(true)) \
  F(R, bool, useOnline, true, "use_online", rd::flag(true)) \
  F(R, bool, requiresReference, false, "requires_reference", rd::flag(false)) \
  F(R, std::string, referenceLabel, "Reference", "reference_label", rd::optText) \
  F(R, std::optional<double>, minimumAmount, {}, "minimum_amount", rd::amount, Put::ifSet) \
  F(R, std::optional<double>, maximumAmount, {}, "maximum_amount", rd::amount, Put::ifSet) \
  F(R, std::string, surchargeType, "none", "surcharge_type", rd::optText) \
  F(R, double, surchargeValue, 0, "surcharge_value", rd::optNumber) \
  F(R, std::string, surchargeLabel, "Processing fee", "surcharge_label", rd::optText) \
  F(R, bool, cashRoundingEnabled, false, "cash_rounding_enabled", rd::flag(false)) \
  F(R, double, cashRoundingTo, 0.5, "cash_rounding_to", rd::optNumber) \
  F(R, std::optional<nlohmann::json>, providerConfig, {}, "provider_config", rd::object, Put::ifSet) /* an object */ \
  F(R, bool, tipsEnabled, false, "tips_enabled", rd::flag(false)) \
  F(R, std::vector<std::int64_t>, tipPercentages, {}, "tip_percentages", readTipPercentages) \
  F(R, bool, tipAllowsCustom, false, "tip_allows_custom", rd::flag(false)) \
  F(R, std::optional<double>, surchargeAmount, {}, "surcharge_amount", rd::amount, Put::ifSet) \
  F(R, Timestamp, createdAt, {}, "created_at", rd::stamp) \
  F(R, Timestamp, updatedAt, {}, "updated_at", rd::stamp)
struct PaymentMethodConfig {
  TAVRIN_PAYMENT_METHOD_CONFIG_FIELDS(TAVRIN_RECORD_MEMBER, PaymentMethodConfig)

  // Texts must be texts, "accepted_currencies" a list, "provider_config" an object and every element of
  // "tip_percentages" an integer (JsonReadError otherwise); "tip_percentages" that is not a list reads as
  // none. Other numbers and the flags are read tolerantly.
  static PaymentMethodConfig fromJson(const nlohmann::json& object);
  nlohmann::json toJson() const;

  // Member by member, with the amounts compared exactly and the time stamps included; it compiles
  // only while every member type has its own equality.
  bool operator==(const PaymentMethodConfig&) const = default;
};
