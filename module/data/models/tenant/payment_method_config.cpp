/*
 * Reads and writes a payment method through the table expanded from the header's macro list,
 * adding one reader of its own for the tip percentages, which is stricter than the shared ones.
 */
#include "data/models/tenant/payment_method_config.hpp"

#include "core/utils/json_fields.hpp"
#include "data/models/tenant/config_fields.hpp"

using nlohmann::json;

namespace {

namespace rd = config_read;

// Whole numbers only: a list holding anything else is unreadable.
std::vector<std::int64_t> readTipPercentages(const json& object, const char* key) {
  std::vector<std::int64_t> percentages;
  const json& list = jsonMember(object, key);
  if (!list.is_array()) return percentages;
  for (const auto& element : list) {
    // The kind is tested first because json_value::integer would also take a text or truncate a
    // real number: [10, 15] is accepted, while [10, 12.5] or ["10"] makes the whole record
    // unreadable.
    const auto percentage = element.is_number_integer() ? json_value::integer(element) : std::nullopt;
    if (!percentage) throw JsonReadError("\"tip_percentages\" must hold integers only");
    percentages.push_back(*percentage);
  }
  return percentages;
}

const auto kPaymentMethodConfigFields = std::tuple{TAVRIN_PAYMENT_METHOD_CONFIG_FIELDS(TAVRIN_RECORD_FIELD, PaymentMethodConfig)};

}  // namespace

PaymentMethodConfig PaymentMethodConfig::fromJson(const json& object) {
  requireObject(object, "payment method");
  return readFields<PaymentMethodConfig>(object, kPaymentMethodConfigFields, currentTimestamp());
}

json PaymentMethodConfig::toJson() const { return writeFields<json>(*this, kPaymentMethodConfigFields); }
