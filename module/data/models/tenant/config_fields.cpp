/*
 * Reads single configuration values out of a JSON object for the tenant records. Most readers are
 * tolerant and replace an unusable value with a fallback, while `strictOptFlag`, `object` and
 * `textList` leave the type check to the strict readers of `JsonFields`. The optional readers
 * answer none for a missing key, so callers can tell it from a sent value.
 */
#include "data/models/tenant/config_fields.hpp"

#include "core/utils/text.hpp"

namespace config_fields {

using nlohmann::json;

std::string anyText(const json& value) {
  if (auto text = json_value::text(value)) return std::move(*text);
  // A value without a text of its own becomes its compact JSON, so the caller gets a text for
  // every type.
  return value.dump();
}

std::string name(const JsonFields& fields) {
  const json* value = fields.findFirst({"name", "display_name", "label"});
  return value != nullptr ? anyText(*value) : std::string();
}

bool flag(const JsonFields& fields, std::string_view key, bool fallback) {
  const json* value = fields.find(key);
  if (value == nullptr) return fallback;
  if (value->is_boolean()) return value->get<bool>();
  // Any other text is false, not the fallback: "yes" with a fallback of true gives false. A number
  // does give the fallback.
  if (value->is_string()) return equalsIgnoringCase(value->get_ref<const std::string&>(), "true");
  return fallback;
}

std::int64_t count(const JsonFields& fields, std::string_view key, std::int64_t fallback) {
  const json* value = fields.find(key);
  // A fraction such as 3.7 takes the fallback and is not cut to 3.
  if (value == nullptr || !(value->is_number_integer() || value->is_string())) return fallback;
  return json_value::integer(*value).value_or(fallback);
}

std::optional<double> optionalAmount(const JsonFields& fields, std::string_view key) {
  const json* value = fields.find(key);
  if (value == nullptr) return std::nullopt;
  // A key that is present but unreadable, such as "abc", gives 0.0; none is kept for a missing
  // key.
  return json_value::number(*value).value_or(0.0);
}

Timestamp timestamp(const JsonFields& fields, std::string_view key, Timestamp now) {
  return fields.timestamp(key).value_or(now);
}

std::optional<Timestamp> optionalTimestamp(const JsonFields& fields, std::string_view key, Timestamp now) {
  if (fields.find(key) == nullptr) return std::nullopt;
  // A stamp that is present but unreadable becomes `now`, not none.
  return timestamp(fields, key, now);
}

std::optional<bool> strictOptFlag(const JsonFields& fields, std::string_view key) {
  // Tested first because `strictFlag` would turn a missing key into false.
  if (fields.find(key) == nullptr) return std::nullopt;
  return fields.strictFlag(key, false);
}

std::optional<json> object(const JsonFields& fields, std::string_view key) {
  const json* value = fields.strictOptObject(key);
  if (value == nullptr) return std::nullopt;
  // Returns a copy, so the result does not depend on the source JSON staying alive.
  return *value;
}

std::optional<std::vector<std::string>> textList(const JsonFields& fields, std::string_view key) {
  const json* list = fields.strictOptArray(key);
  if (list == nullptr) return std::nullopt;
  std::vector<std::string> texts;
  texts.reserve(list->size());
  // The list is checked strictly but its elements are not; an empty list gives an empty vector,
  // not none.
  for (const auto& element : *list) texts.push_back(anyText(element));
  return texts;
}

}  // namespace config_fields
