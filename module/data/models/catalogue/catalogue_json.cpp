#include "data/models/catalogue/catalogue_json.hpp"

#include <fmt/format.h>

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"

namespace catalogue_json {

std::string textForm(const nlohmann::json* value, const std::string& fallback) {
  if (!value || value->is_null()) return fallback;
  return value->is_string() ? value->get<std::string>() : value->dump();
}

std::optional<double> numberOf(const nlohmann::json* value) {
  if (!value) return std::nullopt;
  return json_value::number(*value);
}

std::optional<double> numberByText(const nlohmann::json* value) {
  if (!value || value->is_null()) return std::nullopt;
  if (value->is_number()) return json_value::number(*value);
  return json_value::number(nlohmann::json(textForm(value)));
}

std::optional<std::int64_t> integerByText(const nlohmann::json* value) {
  if (!value || value->is_null()) return std::nullopt;
  if (value->is_number() || value->is_string()) return json_value::integer(*value);
  return json_value::integer(nlohmann::json(value->dump()));
}

bool yesNoFlag(const nlohmann::json* value, bool fallback) {
  if (!value || value->is_null()) return fallback;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_number()) return value->get<double>() != 0;
  const std::string text = lowerText(trimText(textForm(value)));
  if (text == "true" || text == "1" || text == "yes") return true;
  if (text == "false" || text == "0" || text == "no") return false;
  return fallback;
}

Timestamp timestampOrNow(const nlohmann::json* value) {
  if (!value || value->is_null()) return currentTimestamp();
  return parseIsoTimestamp(textForm(value)).value_or(currentTimestamp());
}

std::int64_t lenientInteger(const nlohmann::json* value) {
  if (!value || !(value->is_number() || value->is_string())) return 0;
  return json_value::integer(*value).value_or(0);
}

std::optional<std::int64_t> integerFromText(const nlohmann::json* value) {
  if (!value || value->is_null()) return std::nullopt;
  if (value->is_number_integer()) return json_value::integer(*value);
  return json_value::integer(nlohmann::json(textForm(value)));
}

std::optional<std::int64_t> strictTruncated(const nlohmann::json* value, std::string_view key) {
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_number()) throw JsonReadError(fmt::format("\"{}\" must be a number", key));
  return json_value::integer(*value);
}

}  // namespace catalogue_json
