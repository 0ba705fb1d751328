#include "data/models/tenant/payment_method_config.hpp"

#include "core/utils/json_fields.hpp"
#include "data/models/tenant/config_fields.hpp"

using nlohmann::json;

namespace {

namespace rd = config_read;
using Method = PaymentMethodConfig;

// Whole numbers only: a list holding anything else is unreadable.
std::vector<std::int64_t> readTipPercentages(const json& object, const char* key) {
  std::vector<std::int64_t> percentages;
  const json& list = jsonMember(object, key);
  if (!list.is_array()) return percentages;
  for (const auto& element : list) {
    const auto percentage = element.is_number_integer() ? json_value::integer(element) : std::nullopt;
    if (!percentage) throw JsonReadError("\"tip_percentages\" must hold integers only");
    percentages.push_back(*percentage);
  }
  return percentages;
}

const auto kPaymentMethodConfigFields = std::tuple{
    jsonField("id", &Method::id, rd::optInteger, Put::ifSet),
    jsonField("name", &Method::name, rd::name),
    jsonField("method_type", &Method::methodType, rd::optText),
    jsonField("method_type_display", &Method::methodTypeDisplay, rd::optText, Put::ifSet),
    jsonField("provider", &Method::provider, rd::optText, Put::ifSet),
    jsonField("provider_display", &Method::providerDisplay, rd::optText, Put::ifSet),
    jsonField("icon", &Method::icon, rd::optText, Put::ifSet),
    jsonField("color", &Method::color, rd::optText, Put::ifSet),
    jsonField("description", &Method::description, rd::optText, Put::ifSet),
    jsonField("display_order", &Method::displayOrder, rd::countOr(0)),
    jsonField("accepted_currencies", &Method::acceptedCurrencies, rd::textList, Put::ifSet),
    jsonField("is_default", &Method::isDefault, rd::flag(false)),
    jsonField("is_active", &Method::isActive, rd::flag(false)),
    jsonField("use_at_till", &Method::useAtTill, rd::flag(true)),
    jsonField("use_online", &Method::useOnline, rd::flag(true)),
    jsonField("requires_reference", &Method::requiresReference, rd::flag(false)),
    jsonField("reference_label", &Method::referenceLabel, rd::optText),
    jsonField("minimum_amount", &Method::minimumAmount, rd::amount, Put::ifSet),
    jsonField("maximum_amount", &Method::maximumAmount, rd::amount, Put::ifSet),
    jsonField("surcharge_type", &Method::surchargeType, rd::optText),
    jsonField("surcharge_value", &Method::surchargeValue, rd::optNumber),
    jsonField("surcharge_label", &Method::surchargeLabel, rd::optText),
    jsonField("cash_rounding_enabled", &Method::cashRoundingEnabled, rd::flag(false)),
    jsonField("cash_rounding_to", &Method::cashRoundingTo, rd::optNumber),
    jsonField("provider_config", &Method::providerConfig, rd::object, Put::ifSet),
    jsonField("tips_enabled", &Method::tipsEnabled, rd::flag(false)),
    jsonField("tip_percentages", &Method::tipPercentages, readTipPercentages),
    jsonField("tip_allows_custom", &Method::tipAllowsCustom, rd::flag(false)),
    jsonField("surcharge_amount", &Method::surchargeAmount, rd::amount, Put::ifSet),
    jsonField("created_at", &Method::createdAt, rd::stamp),
    jsonField("updated_at", &Method::updatedAt, rd::stamp),
};

}  // namespace

PaymentMethodConfig PaymentMethodConfig::fromJson(const json& object) {
  requireObject(object, "payment method");
  return readFields<PaymentMethodConfig>(object, kPaymentMethodConfigFields, currentTimestamp());
}

json PaymentMethodConfig::toJson() const { return writeFields<json>(*this, kPaymentMethodConfigFields); }
