#pragma once
// The strict staff readers of `staff_strict` as field-table readers (see data/models/json_field_table.hpp),
// for the tables of the staff, organisation and attendance records.

#include <cstdint>
#include <optional>

#include "core/utils/json_member.hpp"
#include "data/models/json_field_table.hpp"
#include "data/models/staff/staff_profile.hpp"

namespace staff_fields {

// A text, or `fallback` for absent and null; any other type throws.
constexpr auto textOr(const char* fallback) {
  return
      [fallback](const nlohmann::json& object, const char* key) { return staff_strict::text(object, key, fallback); };
}
inline constexpr auto text = textOr("");
inline constexpr auto optText = [](const nlohmann::json& object, const char* key) {
  return staff_strict::optText(object, key);
};
inline constexpr auto integer = [](const nlohmann::json& object, const char* key) {
  return staff_strict::integer(object, key);
};
// As `integer` when the key holds a value other than null; none otherwise.
inline constexpr auto optInteger = [](const nlohmann::json& object, const char* key) {
  return jsonMember(object, key).is_null() ? std::nullopt
                                           : std::optional<std::int64_t>(staff_strict::integer(object, key));
};
inline constexpr auto foreignKey = [](const nlohmann::json& object, const char* key) {
  return staff_strict::foreignKey(object, key);
};
inline constexpr auto number = [](const nlohmann::json& object, const char* key) {
  return staff_strict::number(object, key);
};
inline constexpr auto timestamp = [](const nlohmann::json& object, const char* key) {
  return staff_strict::timestamp(object, key);
};
// A boolean, or `fallback` for absent and null; any other type throws.
constexpr auto flag(bool fallback) {
  return
      [fallback](const nlohmann::json& object, const char* key) { return staff_strict::flag(object, key, fallback); };
}

// A value read from the whole object rather than from its key alone.
template <typename Read>
constexpr auto ofObject(Read read) {
  return [read](const nlohmann::json& object, const char*) { return read(object); };
}

}  // namespace staff_fields
