/*
 * Reads values out of JSON in two manners. The functions in json_value convert a single value
 * leniently and give none when it cannot be read. JsonFields looks members up by key through find,
 * which treats a missing member, a null one and a non-object alike, then passes what it found to
 * those converters. Its strict and require readers check the JSON type first and throw
 * JsonReadError on a mismatch. numberText is the printing side, used when a decimal is read as
 * text.
 */
#include "core/utils/json_fields.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "core/utils/text.hpp"

namespace {

using nlohmann::json;

// A signed number text without its "+": from_chars takes a leading "-" only.
std::string_view withoutPlus(std::string_view text) {
  // A "+" before another sign stays, so from_chars rejects "+-5" instead of reading it as -5.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  return text;
}

std::optional<double> parseNumber(std::string_view text) {
  text = withoutPlus(trimView(text));
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so the end check refuses "12abc". It
  // also accepts "inf" and "nan", which the finite check turns into none.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
  text = withoutPlus(trimView(text));
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> truncated(double value) {
  // Doubles at or beyond ±2^63 have no int64 counterpart.
  constexpr double limit = 9223372036854775808.0;
  // The range test must come before the cast, which is undefined for a double outside int64. The
  // lower bound is exclusive because -2^63 itself fits. The cast drops the fraction toward zero:
  // -2.7 gives -2.
  if (!std::isfinite(value) || value >= limit || value < -limit) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

std::string quoted(std::string_view key) { return fmt::format("\"{}\"", key); }

// Never returns, so callers can go on to use the value as the expected type. A text under "id"
// reads: "id" must be an integer, not string.
[[noreturn]] void wrongType(std::string_view key, std::string_view expected, const json& value) {
  throw JsonReadError(fmt::format("{} must be {}, not {}", quoted(key), expected, value.type_name()));
}

}  // namespace

namespace json_value {

std::optional<double> number(const json& value) {
  if (value.is_number()) {
    const double number = value.get<double>();
    if (!std::isfinite(number)) return std::nullopt;
    return number;
  }
  if (value.is_string()) return parseNumber(value.get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<std::int64_t> integer(const json& value) {
  // Unsigned is tested first because is_number_integer() is also true for unsigned values, and
  // reading one above the int64 maximum as signed would wrap to a negative number.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) return truncated(value.get<double>());
  // Texts are stricter than numbers here: the number 2.5 gives 2, but the text "2.5" gives none
  // because parseInteger must use up the whole text.
  if (value.is_string()) return parseInteger(value.get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<std::int64_t> wholeInteger(const json& value) {
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // 2.0 passes and 2.5 gives none. NaN differs from itself and so ends here too, while an
    // infinity equals its own truncation and is refused by truncated().
    if (std::trunc(number) != number) return std::nullopt;
    return truncated(number);
  }
  return integer(value);
}

std::optional<std::string> text(const json& value) {
  switch (value.type()) {
    case json::value_t::string:
      return value.get<std::string>();
    case json::value_t::number_integer:
      return std::to_string(value.get<std::int64_t>());
    // The library keeps signed and unsigned integers as separate types, so values above the int64
    // maximum still print correctly.
    case json::value_t::number_unsigned:
      return std::to_string(value.get<std::uint64_t>());
    case json::value_t::number_float:
      return numberText(value.get<double>());
    case json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    default:
      return std::nullopt;
  }
}

// A JSON boolean counts whatever the rule says; the rule decides only which numbers and words are
// also true. The text "1" depends on textOne, not on the rule for numbers. Whatever is not
// accepted is false, including null, lists and objects.
bool isTrue(const json& value, FlagRule rule) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) {
    const double number = value.get<double>();
    switch (rule.numbers) {
      case FlagRule::Numbers::none:
        return false;
      case FlagRule::Numbers::one:
        return number == 1;
      case FlagRule::Numbers::nonZero:
        // NaN compares unequal to 0, so without the second test it would count as true.
        return number != 0 && !std::isnan(number);
    }
    return false;
  }
  if (!value.is_string()) return false;
  const std::string_view word = trimView(value.get_ref<const std::string&>());
  return (rule.textTrue && equalsIgnoringCase(word, "true")) || (rule.textOne && word == "1") ||
         (rule.textYes && equalsIgnoringCase(word, "yes")) || (rule.textY && equalsIgnoringCase(word, "y")) ||
         (rule.textOn && equalsIgnoringCase(word, "on"));
}

// Accepts the key itself or a nested record holding it: 7 and {"id": 7} both give 7. An object
// without "id" gives none.
std::optional<std::int64_t> foreignKey(const json& value) {
  if (value.is_object()) {
    const auto id = value.find("id");
    return id == value.end() ? std::nullopt : integer(*id);
  }
  return integer(value);
}

std::optional<Timestamp> timestamp(const json& value) {
  if (!value.is_string()) return std::nullopt;
  return parseIsoTimestamp(value.get_ref<const std::string&>());
}

std::optional<Date> date(const json& value) {
  if (!value.is_string()) return std::nullopt;
  return parseIsoDate(value.get_ref<const std::string&>());
}

}  // namespace json_value

// Builds the text from the shortest round-trip digits and keeps a decimal mark or an exponent, so
// a finite decimal stays distinguishable from an integer: 100 gives "100.0".
std::string numberText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  // Zero is handled apart because it would otherwise fall under the 1e-6 limit below and print
  // with an exponent.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

  // The shortest digits that read back as the value, and the decimal exponent of the first digit.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const auto e = scientific.find('e');
  std::string_view mantissa = scientific.substr(0, e);
  // stoi takes the sign and drops the zero padding, so "e-07" becomes -7 and is later written as
  // "e-7".
  const int exponent = std::stoi(std::string(scientific.substr(e + 1)));
  const bool negative = mantissa.front() == '-';
  if (negative) mantissa.remove_prefix(1);
  std::string digits;
  for (const char c : mantissa) {
    if (c != '.') digits += c;
  }

  std::string out = negative ? "-" : "";
  const double magnitude = std::fabs(value);
  // Very large and very small values keep an exponent: 1e21 gives "1e+21" and 0.00000015 gives
  // "1.5e-7".
  if (magnitude >= 1e21 || magnitude < 1e-6) {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += fmt::format("e{}{}", exponent < 0 ? "-" : "+", std::abs(exponent));
    return out;
  }
  // Places the point among the digits. 1234.5 has digits "12345" and exponent 3, so the point goes
  // after 4 digits. 0.05 has digit "5" and exponent -2, so pointAt is -1 and one zero follows
  // "0.". 100 has digit "1" and pointAt 3, so two zeros are appended.
  const int pointAt = exponent + 1;  // digits before the decimal point
  if (pointAt <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-pointAt), '0') + digits;
  } else if (static_cast<std::size_t>(pointAt) >= digits.size()) {
    out += digits + std::string(static_cast<std::size_t>(pointAt) - digits.size(), '0') + ".0";
  } else {
    out += digits.substr(0, static_cast<std::size_t>(pointAt)) + "." + digits.substr(static_cast<std::size_t>(pointAt));
  }
  return out;
}

// Keeps a pointer, not a copy, so the JSON value must outlive this reader. A value that is no
// object reads as one without members.
JsonFields::JsonFields(const json& object) : object_(object.is_object() ? &object : nullptr) {}

// Unlike find, this is true for a member that is present but null.
bool JsonFields::has(std::string_view key) const {
  return object_ != nullptr && object_->find(key) != object_->end();
}

// The pointer leads into the document and stays usable only as long as that member does.
const json* JsonFields::find(std::string_view key) const {
  if (object_ == nullptr) return nullptr;
  const auto it = object_->find(key);
  if (it == object_->end() || it->is_null()) return nullptr;
  return &*it;
}

// Null members are passed over, but the first non-null one wins even if its type later proves
// unreadable; the remaining keys are not tried.
const json* JsonFields::findFirst(std::initializer_list<std::string_view> keys) const {
  for (const auto key : keys) {
    if (const json* value = find(key)) return value;
  }
  return nullptr;
}

const json& JsonFields::value(std::string_view key) const {
  // A static null gives the returned reference something lasting to point at when the member is
  // missing.
  static const json null;
  const json* found = find(key);
  return found != nullptr ? *found : null;
}

std::optional<double> JsonFields::optNumber(std::string_view key) const {
  const json* found = find(key);
  return found != nullptr ? json_value::number(*found) : std::nullopt;
}

// The fallback covers unreadable values as well as missing ones: "abc" gives the fallback too.
double JsonFields::number(std::string_view key, double fallback) const { return optNumber(key).value_or(fallback); }

std::optional<std::int64_t> JsonFields::optInteger(std::string_view key) const {
  const json* found = find(key);
  return found != nullptr ? json_value::integer(*found) : std::nullopt;
}

std::int64_t JsonFields::integer(std::string_view key, std::int64_t fallback) const {
  return optInteger(key).value_or(fallback);
}

std::optional<std::string> JsonFields::optText(std::string_view key) const {
  const json* found = find(key);
  return found != nullptr ? json_value::text(*found) : std::nullopt;
}

std::string JsonFields::text(std::string_view key, std::string_view fallback) const {
  auto found = optText(key);
  return found ? std::move(*found) : std::string(fallback);
}

bool JsonFields::flag(std::string_view key, bool fallback, FlagRule rule) const {
  const json* found = find(key);
  // The fallback applies only to a missing or null member. A present value the rule does not
  // accept is false, even when the fallback is true.
  return found != nullptr ? json_value::isTrue(*found, rule) : fallback;
}

std::optional<std::int64_t> JsonFields::foreignKey(std::string_view key) const {
  const json* found = find(key);
  return found != nullptr ? json_value::foreignKey(*found) : std::nullopt;
}

std::optional<Timestamp> JsonFields::timestamp(std::string_view key) const {
  const json* found = find(key);
  return found != nullptr ? json_value::timestamp(*found) : std::nullopt;
}

std::optional<Date> JsonFields::date(std::string_view key) const {
  const json* found = find(key);
  return found != nullptr ? json_value::date(*found) : std::nullopt;
}

// Wrong types are already thrown by the strict reader, so an empty result here means the member is
// missing or null.
std::int64_t JsonFields::requireInteger(std::string_view key) const {
  const auto value = strictOptInteger(key);
  if (!value) throw JsonReadError(fmt::format("{} is missing", quoted(key)));
  return *value;
}

std::string JsonFields::requireText(std::string_view key) const {
  auto value = strictOptText(key);
  if (!value) throw JsonReadError(fmt::format("{} is missing", quoted(key)));
  return std::move(*value);
}

std::optional<std::int64_t> JsonFields::strictOptInteger(std::string_view key) const {
  const json* found = find(key);
  if (found == nullptr) return std::nullopt;
  // No conversion is made: the text "5" and the decimal 5.0 both throw, though the lenient
  // integer() reads them as 5.
  if (!found->is_number_integer()) wrongType(key, "an integer", *found);
  const auto value = json_value::integer(*found);
  // Reached by unsigned values above the int64 maximum, which pass the type check but have no
  // int64 form.
  if (!value) wrongType(key, "an integer within range", *found);
  return value;
}

std::optional<std::string> JsonFields::strictOptText(std::string_view key) const {
  const json* found = find(key);
  if (found == nullptr) return std::nullopt;
  if (!found->is_string()) wrongType(key, "a text", *found);
  return found->get<std::string>();
}

std::string JsonFields::strictText(std::string_view key, std::string_view fallback) const {
  auto value = strictOptText(key);
  return value ? std::move(*value) : std::string(fallback);
}

bool JsonFields::strictFlag(std::string_view key, bool fallback) const {
  const json* found = find(key);
  if (found == nullptr) return fallback;
  if (!found->is_boolean()) wrongType(key, "a boolean", *found);
  return found->get<bool>();
}

std::optional<Timestamp> JsonFields::strictOptTimestamp(std::string_view key) const {
  const json* found = find(key);
  if (found == nullptr) return std::nullopt;
  if (!found->is_string()) wrongType(key, "an ISO 8601 text", *found);
  auto parsed = parseIsoTimestamp(found->get_ref<const std::string&>());
  // A text that does not parse throws, where the lenient timestamp() gives none.
  if (!parsed) throw JsonReadError(fmt::format("{} is not an ISO 8601 time stamp", quoted(key)));
  return parsed;
}

// Null means missing or null in the document; a returned pointer is certain to be an object.
const json* JsonFields::strictOptObject(std::string_view key) const {
  const json* found = find(key);
  if (found != nullptr && !found->is_object()) wrongType(key, "an object", *found);
  return found;
}

const json* JsonFields::strictOptArray(std::string_view key) const {
  const json* found = find(key);
  if (found != nullptr && !found->is_array()) wrongType(key, "a list", *found);
  return found;
}

// Throws for a non-object, which the JsonFields constructor would accept and read as empty.
void requireObject(const json& value, std::string_view what) {
  if (!value.is_object()) throw JsonReadError(fmt::format("{} must be an object, not {}", what, value.type_name()));
}
