/*
 * Dumping a string would wrap it in quotes, so both text readers return strings as they stand
 * first; they differ in how a real number is written.
 */
#include "core/utils/model_fields.hpp"

#include <utility>

#include "core/utils/json_fields.hpp"

using nlohmann::json;

std::string jsonDumpText(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return {};
  return value.dump();
}

std::string jsonText(const json& value) {
  if (value.is_null()) return {};
  if (auto scalar = json_value::text(value)) return *scalar;
  return value.dump();
}

json objectOrEmpty(json value) { return value.is_object() ? std::move(value) : json::object(); }
