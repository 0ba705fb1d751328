#pragma once
// The field kinds of the business configuration records, read on top of `JsonFields`, and the writers
// they share.
//
// Flags here are stricter than the general reader: true, or a text equal to "true" in any letter case;
// any other text is false, and a value of another kind (a number included) leaves the default.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"

namespace config_fields {

// Any value as text: a scalar by `json_value::text`, "null" for null, a list or an object as JSON.
std::string anyText(const nlohmann::json& value);

// The first of "name", "display_name", "label" that is present and not null, as text; "" otherwise.
std::string name(const JsonFields& fields);
// A boolean, or a text that is "true" in any letter case; another text is false, anything else the fallback.
bool flag(const JsonFields& fields, std::string_view key, bool fallback);
// An integer, or a text holding one; anything else (a real number included) gives the fallback.
std::int64_t count(const JsonFields& fields, std::string_view key, std::int64_t fallback);
// Absent when missing or null; otherwise a number (or a text holding one), 0 when it is none.
std::optional<double> optionalAmount(const JsonFields& fields, std::string_view key);
// An ISO 8601 text; missing, not text or unparseable gives `now`.
Timestamp timestamp(const JsonFields& fields, std::string_view key, Timestamp now);
// Absent when missing or null; otherwise as `timestamp`.
std::optional<Timestamp> optionalTimestamp(const JsonFields& fields, std::string_view key, Timestamp now);
// A boolean or absent; another kind throws `JsonReadError`.
std::optional<bool> strictOptFlag(const JsonFields& fields, std::string_view key);
// An object or absent; another kind throws `JsonReadError`.
std::optional<nlohmann::json> object(const JsonFields& fields, std::string_view key);
// A list whose elements are taken as text (`anyText`), or absent; another kind throws `JsonReadError`.
std::optional<std::vector<std::string>> textList(const JsonFields& fields, std::string_view key);
// The records of a list of objects, or absent; a value that is not a list or an element that is not an
// object (or does not read) throws `JsonReadError`.
template <typename Read>
auto objectList(const JsonFields& fields, std::string_view key, Read&& read)
    -> std::optional<std::vector<std::decay_t<std::invoke_result_t<Read&, const nlohmann::json&>>>> {
  const nlohmann::json* list = fields.strictOptArray(key);
  if (list == nullptr) return std::nullopt;
  std::vector<std::decay_t<std::invoke_result_t<Read&, const nlohmann::json&>>> records;
  records.reserve(list->size());
  for (const auto& element : *list) {
    requireObject(element, key);
    records.push_back(read(element));
  }
  return records;
}

template <typename T>
void putIfPresent(nlohmann::json& out, const char* key, const std::optional<T>& value) {
  if (value) out[key] = *value;
}
inline void putIfPresent(nlohmann::json& out, const char* key, const std::optional<Timestamp>& value) {
  if (value) out[key] = formatIsoTimestamp(*value);
}
inline void putTimestamp(nlohmann::json& out, const char* key, Timestamp value) { out[key] = formatIsoTimestamp(value); }

}  // namespace config_fields
