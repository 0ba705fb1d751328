#include "data/models/warehouse/inventory_json.hpp"

#include <cmath>

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/services/local_time.hpp"

namespace inventory_json {

using json = nlohmann::json;

const json& memberOr(const json& object, const char* key, const char* second) {
  return jsonMemberOr(object, key, second);
}

const json* objectAt(const json& object, const char* key) {
  const json& value = jsonMember(object, key);
  return value.is_object() ? &value : nullptr;
}

std::optional<std::string> textForm(const json& value) {
  if (value.is_null()) return std::nullopt;
  if (auto scalar = json_value::text(value)) return scalar;
  return value.dump();
}

std::string textOrEmpty(const json& value) { return textForm(value).value_or(std::string()); }

std::optional<std::string> scalarText(const json& value) { return json_value::text(value); }

std::optional<std::string> trimmedText(const json& value) {
  const auto text = textForm(value);
  if (!text) return std::nullopt;
  std::string trimmed = trimText(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::string flatOrDetails(const json& object, const char* key, const char* details, const char* entry) {
  const json& flat = jsonMember(object, key);
  if (!flat.is_null()) return textOrEmpty(flat);
  const json* nested = objectAt(object, details);
  return nested != nullptr ? textOrEmpty(jsonMember(*nested, entry)) : std::string();
}

std::optional<std::int64_t> wholeNumber(const json& value) {
  if (value.is_number_float()) {
    const double number = value.get<double>();
    if (!std::isfinite(number) || number != std::trunc(number)) return std::nullopt;
  }
  return json_value::integer(value);
}

double real(const json& value) { return json_value::number(value).value_or(0); }

std::optional<double> optReal(const json& value) {
  if (value.is_null()) return std::nullopt;
  return real(value);
}

std::optional<Timestamp> time(const json& value) { return json_value::timestamp(value); }

std::string timeText(Timestamp at) { return formatLocalDateTime(at); }

}  // namespace inventory_json
