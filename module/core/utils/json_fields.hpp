#pragma once
// Reading records out of server answers and stored copies.
//
// Every record's `fromJson` reads its keys through a `JsonFields` view of the object. Two families of
// readers exist, and each record says which it uses per key:
//
//  - tolerant readers never fail: a missing key, a null, or a value that cannot be read as the wanted
//    kind gives the fallback (numbers may come as text, flags as text or numbers by a `FlagRule`,
//    foreign keys as an identifier or as a nested object with an "id");
//  - strict readers (`require…`, `strict…`) accept a missing key or a null where the record allows it,
//    and throw `JsonReadError` for a value of another type, so that the whole record counts as unreadable.
//
//   Product Product::fromJson(const nlohmann::json& json) {
//     const JsonFields fields(json);
//     Product product;
//     product.id = fields.requireInteger("id");
//     product.name = fields.text("name");
//     product.price = fields.number("price");                        // 12.5 or "12.50"
//     product.isActive = fields.flag("is_active", true);             // true, 1, "yes", "Y", "on" …
//     product.categoryId = fields.foreignKey("category");           // 7, "7" or {"id": 7, …}
//     product.createdAt = fields.timestamp("created_at");
//     product.units = readListSkipping(fields.value("units"), Unit::fromJson);
//     return product;
//   }

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"

// A record could not be read: a key the record requires is missing or holds a value of another type.
// The text names the key, for logs; it is not a message for the user (the failure handling of the
// repositories shows the invalid-answer sentence for it).
class JsonReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Which values a tolerant flag reader takes as true. The JSON value true always counts; anything not
// accepted by the rule reads as false. Texts are compared trimmed and in any letter case.
struct FlagRule {
  enum class Numbers { none, one, nonZero };
  Numbers numbers = Numbers::none;  // JSON numbers: none of them, exactly 1, or any but 0
  bool textTrue = false;            // "true"
  bool textOne = false;             // "1"
  bool textYes = false;             // "yes"
  bool textY = false;               // "y"
  bool textOn = false;              // "on"

  // true only.
  static constexpr FlagRule booleanOnly() { return {}; }
  // true or the text "true".
  static constexpr FlagRule trueText() { return {.textTrue = true}; }
  // true, a number other than 0, or the text "true".
  static constexpr FlagRule trueTextOrNumber() { return {.numbers = Numbers::nonZero, .textTrue = true}; }
  // true, the number 1, and the texts "true", "1", "yes", "y" and "on".
  static constexpr FlagRule general() {
    return {.numbers = Numbers::one, .textTrue = true, .textOne = true, .textYes = true, .textY = true,
            .textOn = true};
  }
};

// Conversions of one JSON value; none when the value cannot be read as the wanted kind.
namespace json_value {

// A JSON number, or a text holding a decimal number ("12", " -3.5 ", "1e3"); not booleans, not NaN.
std::optional<double> number(const nlohmann::json& value);
// A JSON integer; a JSON real truncated toward zero; a text holding a whole number ("42", "+7").
std::optional<std::int64_t> integer(const nlohmann::json& value);
// A JSON integer; a JSON real only when it is whole (2.0 gives 2, 2.5 none); a text holding a whole
// number ("42", "+7", not "2.0"). The integer rule of records whose server may write counts as reals.
std::optional<std::int64_t> wholeInteger(const nlohmann::json& value);
// The text form of a scalar: a text unchanged, a whole number in decimal, a real by `numberText`,
// a boolean as "true" or "false". None for null, lists and objects.
std::optional<std::string> text(const nlohmann::json& value);
// Whether the value counts as true under the rule.
bool isTrue(const nlohmann::json& value, FlagRule rule);
// An identifier given as an integer (or integer text), or a nested object's "id" read the same way.
std::optional<std::int64_t> foreignKey(const nlohmann::json& value);
// A text holding an ISO 8601 time stamp or date.
std::optional<Timestamp> timestamp(const nlohmann::json& value);
// A text holding a date "YYYY-MM-DD" (or a time stamp, whose date as written is taken).
std::optional<Date> date(const nlohmann::json& value);

}  // namespace json_value

// The shortest decimal text that reads back as the same number; a whole value keeps ".0" (12.0), and
// the exponent form is used from 1e21 up and below 1e-6 (1e-7, 1.5e+21). "NaN", "Infinity", "-Infinity".
std::string numberText(double value);

// A read-only view of the keys of a JSON object. Anything but an object reads as an empty object.
class JsonFields {
 public:
  explicit JsonFields(const nlohmann::json& object);

  bool isObject() const { return object_ != nullptr; }
  // The key is present, even when its value is null.
  bool has(std::string_view key) const;
  // The value of a present key that is not null; nullptr otherwise.
  const nlohmann::json* find(std::string_view key) const;
  // The first of the keys that is present and not null.
  const nlohmann::json* findFirst(std::initializer_list<std::string_view> keys) const;
  // The value of the key, or a null when it is missing (never fails).
  const nlohmann::json& value(std::string_view key) const;

  // Tolerant readers: a missing key, a null or an unreadable value gives the fallback (or none).
  std::optional<double> optNumber(std::string_view key) const;
  double number(std::string_view key, double fallback = 0) const;
  std::optional<std::int64_t> optInteger(std::string_view key) const;
  std::int64_t integer(std::string_view key, std::int64_t fallback = 0) const;
  std::optional<std::string> optText(std::string_view key) const;
  std::string text(std::string_view key, std::string_view fallback = {}) const;
  bool flag(std::string_view key, bool fallback, FlagRule rule = FlagRule::general()) const;
  std::optional<std::int64_t> foreignKey(std::string_view key) const;
  std::optional<Timestamp> timestamp(std::string_view key) const;
  std::optional<Date> date(std::string_view key) const;

  // Strict readers: missing or null gives the fallback (or none); a value of another type throws.
  std::int64_t requireInteger(std::string_view key) const;  // missing or null throws too
  std::string requireText(std::string_view key) const;      // missing or null throws too
  std::optional<std::int64_t> strictOptInteger(std::string_view key) const;
  std::optional<std::string> strictOptText(std::string_view key) const;
  std::string strictText(std::string_view key, std::string_view fallback = {}) const;
  bool strictFlag(std::string_view key, bool fallback) const;
  // A text that must parse as ISO 8601.
  std::optional<Timestamp> strictOptTimestamp(std::string_view key) const;
  // A JSON object (the returned pointer refers into the viewed object).
  const nlohmann::json* strictOptObject(std::string_view key) const;
  // A JSON array.
  const nlohmann::json* strictOptArray(std::string_view key) const;

 private:
  const nlohmann::json* object_;
};

// Throws `JsonReadError` unless the value is a JSON object; `what` names the record in the message.
void requireObject(const nlohmann::json& value, std::string_view what);

// The records of a JSON array, each read by `read`; anything but an array gives an empty list. A record
// that cannot be read fails the whole list.
template <typename Read>
auto readList(const nlohmann::json& value, Read&& read) {
  using Record = std::decay_t<std::invoke_result_t<Read&, const nlohmann::json&>>;
  std::vector<Record> records;
  if (!value.is_array()) return records;
  records.reserve(value.size());
  for (const auto& element : value) records.push_back(read(element));
  return records;
}

// The records of a JSON array, each read by `read`, skipping elements that are not objects or that
// cannot be read; anything but an array gives an empty list.
template <typename Read>
auto readListSkipping(const nlohmann::json& value, Read&& read) {
  using Record = std::decay_t<std::invoke_result_t<Read&, const nlohmann::json&>>;
  std::vector<Record> records;
  if (!value.is_array()) return records;
  records.reserve(value.size());
  for (const auto& element : value) {
    if (!element.is_object()) continue;
    try {
      records.push_back(read(element));
    } catch (const std::exception&) {
      // An unreadable element is left out; the rest of the list stands.
    }
  }
  return records;
}
