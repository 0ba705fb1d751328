#include "data/models/tenant/payment_method_config.hpp"

#include <utility>

#include "core/utils/json_fields.hpp"
#include "data/models/tenant/config_fields.hpp"

using nlohmann::json;
using namespace config_fields;

namespace {

constexpr std::pair<const char*, std::optional<std::string> PaymentMethodConfig::*> describingTexts[] = {
    {"method_type_display", &PaymentMethodConfig::methodTypeDisplay},
    {"provider", &PaymentMethodConfig::provider},
    {"provider_display", &PaymentMethodConfig::providerDisplay},
    {"icon", &PaymentMethodConfig::icon},
    {"color", &PaymentMethodConfig::color},
    {"description", &PaymentMethodConfig::description},
};

std::vector<std::int64_t> readTipPercentages(const JsonFields& fields) {
  std::vector<std::int64_t> percentages;
  const json& list = fields.value("tip_percentages");
  if (!list.is_array()) return percentages;
  for (const auto& element : list) {
    const auto percentage = element.is_number_integer() ? json_value::integer(element) : std::nullopt;
    if (!percentage) throw JsonReadError("\"tip_percentages\" must hold integers only");
    percentages.push_back(*percentage);
  }
  return percentages;
}

}  // namespace

PaymentMethodConfig PaymentMethodConfig::fromJson(const json& object) {
  requireObject(object, "payment method");
  const JsonFields fields(object);
  const Timestamp now = currentTimestamp();
  PaymentMethodConfig p;
  p.id = fields.optInteger("id");
  p.name = config_fields::name(fields);
  p.methodType = fields.strictText("method_type", p.methodType);
  for (const auto& [key, field] : describingTexts) p.*field = fields.strictOptText(key);
  p.displayOrder = count(fields, "display_order", 0);
  p.acceptedCurrencies = textList(fields, "accepted_currencies");
  p.isDefault = flag(fields, "is_default", false);
  p.isActive = flag(fields, "is_active", false);
  p.useAtTill = flag(fields, "use_at_till", true);
  p.useOnline = flag(fields, "use_online", true);
  p.requiresReference = flag(fields, "requires_reference", false);
  p.referenceLabel = fields.strictText("reference_label", p.referenceLabel);
  p.minimumAmount = optionalAmount(fields, "minimum_amount");
  p.maximumAmount = optionalAmount(fields, "maximum_amount");
  p.surchargeType = fields.strictText("surcharge_type", p.surchargeType);
  p.surchargeValue = fields.number("surcharge_value", p.surchargeValue);
  p.surchargeLabel = fields.strictText("surcharge_label", p.surchargeLabel);
  p.cashRoundingEnabled = flag(fields, "cash_rounding_enabled", false);
  p.cashRoundingTo = fields.number("cash_rounding_to", p.cashRoundingTo);
  p.providerConfig = config_fields::object(fields, "provider_config");
  p.tipsEnabled = flag(fields, "tips_enabled", false);
  p.tipPercentages = readTipPercentages(fields);
  p.tipAllowsCustom = flag(fields, "tip_allows_custom", false);
  p.surchargeAmount = optionalAmount(fields, "surcharge_amount");
  p.createdAt = timestamp(fields, "created_at", now);
  p.updatedAt = timestamp(fields, "updated_at", now);
  return p;
}

json PaymentMethodConfig::toJson() const {
  json out = json::object();
  putIfPresent(out, "id", id);
  out["name"] = name;
  out["method_type"] = methodType;
  for (const auto& [key, field] : describingTexts) putIfPresent(out, key, this->*field);
  out["display_order"] = displayOrder;
  putIfPresent(out, "accepted_currencies", acceptedCurrencies);
  out["is_default"] = isDefault;
  out["is_active"] = isActive;
  out["use_at_till"] = useAtTill;
  out["use_online"] = useOnline;
  out["requires_reference"] = requiresReference;
  out["reference_label"] = referenceLabel;
  putIfPresent(out, "minimum_amount", minimumAmount);
  putIfPresent(out, "maximum_amount", maximumAmount);
  out["surcharge_type"] = surchargeType;
  out["surcharge_value"] = surchargeValue;
  out["surcharge_label"] = surchargeLabel;
  out["cash_rounding_enabled"] = cashRoundingEnabled;
  out["cash_rounding_to"] = cashRoundingTo;
  putIfPresent(out, "provider_config", providerConfig);
  out["tips_enabled"] = tipsEnabled;
  out["tip_percentages"] = tipPercentages;
  out["tip_allows_custom"] = tipAllowsCustom;
  putIfPresent(out, "surcharge_amount", surchargeAmount);
  putTimestamp(out, "created_at", createdAt);
  putTimestamp(out, "updated_at", updatedAt);
  return out;
}
