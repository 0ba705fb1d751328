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
#include "data/models/json_field_table.hpp"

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

// The readers of the configuration records' field tables (data/models/json_field_table.hpp), by the rules
// above. Those of time stamps take the instant of the read, which every stamp of a record defaults to.
namespace config_read {

inline constexpr auto optInteger = field_read::optInteger;
inline constexpr auto name = [](const nlohmann::json& object, const char*) {
  return config_fields::name(JsonFields(object));
};
// A text, or "" when missing or null.
inline constexpr auto text = [](const nlohmann::json& object, const char* key) {
  return JsonFields(object).strictText(key);
};
// A text, or none when missing or null (a text member keeps its default).
inline constexpr auto optText = field_read::fieldsBy<&JsonFields::strictOptText>;
// A number, or none when missing, null or unreadable (a number member keeps its default).
inline constexpr auto optNumber = field_read::optNumber;
// An integer, or none when missing or null; another kind throws (an integer member keeps its default).
inline constexpr auto strictInteger = field_read::fieldsBy<&JsonFields::strictOptInteger>;
inline constexpr auto amount = [](const nlohmann::json& object, const char* key) {
  return config_fields::optionalAmount(JsonFields(object), key);
};
constexpr auto flag(bool fallback) {
  return [fallback](const nlohmann::json& object, const char* key) {
    return config_fields::flag(JsonFields(object), key, fallback);
  };
}
// A `count`, or none where `count` gives its fallback (the member keeps its default).
inline constexpr auto count = [](const nlohmann::json& object, const char* key) -> std::optional<std::int64_t> {
  const nlohmann::json* value = JsonFields(object).find(key);
  if (value == nullptr || !(value->is_number_integer() || value->is_string())) return std::nullopt;
  return json_value::integer(*value);
};
constexpr auto countOr(std::int64_t fallback) {
  return [fallback](const nlohmann::json& object, const char* key) {
    return config_fields::count(JsonFields(object), key, fallback);
  };
}
inline constexpr auto object = [](const nlohmann::json& record, const char* key) {
  return config_fields::object(JsonFields(record), key);
};
inline constexpr auto textList = [](const nlohmann::json& object, const char* key) {
  return config_fields::textList(JsonFields(object), key);
};
inline constexpr auto stamp = [](const nlohmann::json& object, const char* key, Timestamp now) {
  return config_fields::timestamp(JsonFields(object), key, now);
};
inline constexpr auto optStamp = [](const nlohmann::json& object, const char* key, Timestamp now) {
  return config_fields::optionalTimestamp(JsonFields(object), key, now);
};

}  // namespace config_read
