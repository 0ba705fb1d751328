/*
 * Turns loosely typed JSON values into the values purchase records hold, giving an empty optional,
 * a fallback or empty text where nothing usable was sent. The text readers build on `text`, and
 * the date readers on `time`, so a rule changed in either of those reaches the others.
 */
#include "data/models/purchases/purchase_fields.hpp"

#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/text.hpp"

using nlohmann::json;

namespace purchase_fields {

// Recurses until the value is no longer an object, so both 7 and {"id": 7} give 7.
std::optional<std::int64_t> identifier(const json& value) {
  if (value.is_object()) return identifier(jsonMember(value, "id"));
  return json_value::integer(value);
}

std::string text(const json& value, std::string_view fallback) {
  // Only null takes the fallback; an empty JSON string stays empty.
  if (value.is_null()) return std::string(fallback);
  if (auto scalar = json_value::text(value)) return *scalar;
  return value.dump();
}

std::optional<std::string> optionalText(const json& value, bool trim) {
  if (value.is_null()) return std::nullopt;
  std::string out = text(value);
  // The view points into `out`, so a separate string is built from it before `out` is replaced.
  if (trim) out = std::string(trimView(out));
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<double> optionalNumber(const json& value) { return json_value::number(value); }

std::optional<Timestamp> time(const json& value) {
  if (!value.is_string()) return std::nullopt;
  return parseIsoTimestamp(value.get_ref<const std::string&>());
}

Timestamp timeOr(const json& value, Timestamp now, bool& sent) {
  const auto read = time(value);
  sent = read.has_value();
  return read.value_or(now);
}

std::optional<Date> writtenDay(const json& value) {
  const auto instant = time(value);
  if (!instant) return std::nullopt;
  // `time` gave a value, so `value` is known to be a string here.
  const std::string_view written = trimView(value.get_ref<const std::string&>());
  // A zone designator follows the time: "Z", or a sign after the "T" (the date's own "-" come before it).
  const auto timeStart = written.find_first_of("Tt ");
  const bool zoned = timeStart != std::string_view::npos &&
                     written.substr(timeStart).find_first_of("Zz+-") != std::string_view::npos;
  if (!zoned) return parseIsoDate(written);
  // "2024-03-05T23:30:00-02:00" is 01:30 UTC on the 6th, so the day is 2024-03-06. Flooring also
  // rounds instants before 1970 down to their own day.
  return Date{std::chrono::floor<std::chrono::days>(*instant)};
}

std::string textOrNested(const json& object, const char* key, const char* objectKey, const char* nestedKey) {
  const json& own = jsonMember(object, key);
  if (!own.is_null()) return text(own);
  const json& nested = jsonMember(object, objectKey);
  return nested.is_object() ? text(jsonMember(nested, nestedKey)) : std::string();
}

std::string dayText(Date day) { return formatIsoDate(day); }

}  // namespace purchase_fields
