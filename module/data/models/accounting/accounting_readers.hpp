#pragma once
// The readers shared by the ledger's records. Every reader takes any JSON value and never fails: a value it
// cannot read gives the field's default.
//
//   entry.id = accounting_read::integer(fields.value("id"));     // 12, 12.9 → 12; "12.5", true → 0
//   entry.debitTotal = accounting_read::number(fields.value("debit_total"));  // 12.5 or "12.5"
//   entry.isBalanced = _bool(fields.value("is_balanced"));       // true, non-zero, "TRUE"; "yes" is false
//   entry.lines = _mapList(fields.value("lines"), JournalLine::fromJson);

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"
#include "data/models/json_field_table.hpp"

namespace accounting_read {

// Null gives 0; an integer unchanged; any other number truncated toward zero; anything else as its text
// read as a whole number, 0 when that fails.
std::int64_t integer(const nlohmann::json& value);
// None for absent or null, otherwise read as `integer`.
std::optional<std::int64_t> optionalInteger(const nlohmann::json& value);
// A number or a text that reads as a whole number; none for absent, null, or anything else ("abc", "5.0",
// true, an object).
std::optional<std::int64_t> wholeOrNone(const nlohmann::json& value);
// The elements of a list that are objects, as they stand; anything but a list gives none.
std::vector<nlohmann::json> objectRows(const nlohmann::json& value);
// Null gives 0; a number unchanged; anything else as its text read as a decimal number, 0 when that fails.
double number(const nlohmann::json& value);
// Null gives `fallback`; any other value its text form (7 gives "7", true gives "true").
std::string text(const nlohmann::json& value, std::string_view fallback = {});
// None for null, otherwise the text form.
std::optional<std::string> optionalText(const nlohmann::json& value);
// The value when it is an object, else an empty object.
const nlohmann::json& object(const nlohmann::json& value);
// As `_date`, with the current moment instead of none.
Timestamp dateOrNow(const nlohmann::json& value, Timestamp now);

}  // namespace accounting_read

// Null gives none; anything else as its text read as an ISO 8601 date or time stamp, none when that fails.
// A date without a time of day is local midnight; a time with "Z" or an offset names its instant.
std::optional<Timestamp> _date(const nlohmann::json& value);

// Null gives `fallback`; a boolean unchanged; a number is true unless it is 0; anything else is true only
// when its text in lower case is "true".
bool _bool(const nlohmann::json& value, bool fallback = false);

// The elements of a list that are objects, in order, each read by `read`; other elements are skipped, and
// anything but a list gives an empty list.
template <typename Read>
auto _mapList(const nlohmann::json& value, Read&& read) {
  return readListSkipping(value, std::forward<Read>(read));
}

// A lower-case value with underscores as a label: each piece between underscores gets its first character
// upper-cased, and the pieces are joined with one space ("cost_of_goods_sold" → "Cost Of Goods Sold").
std::string accountingLabel(std::string_view value);

// The readers above for the ledger records' field tables (data/models/json_field_table.hpp).
namespace accounting_field {

inline constexpr auto integer = onValue(accounting_read::integer);
inline constexpr auto optInteger = onValue(accounting_read::optionalInteger);
inline constexpr auto number = onValue(accounting_read::number);
inline constexpr auto text = onValue([](const nlohmann::json& value) { return accounting_read::text(value); });
constexpr auto textOr(const char* fallback) {
  return onValue([fallback](const nlohmann::json& value) { return accounting_read::text(value, fallback); });
}
inline constexpr auto wholeOrNone = onValue(accounting_read::wholeOrNone);
inline constexpr auto optText = onValue(accounting_read::optionalText);
inline constexpr auto object = onValue(accounting_read::object);
inline constexpr auto date = onValue(_date);
inline constexpr auto dateOrNow = onValue([](const nlohmann::json& value) {
  return accounting_read::dateOrNow(value, currentTimestamp());
});
inline constexpr auto flag = onValue([](const nlohmann::json& value) { return _bool(value); });
inline constexpr auto flagOrTrue = onValue([](const nlohmann::json& value) { return _bool(value, true); });
// The objects of a list, each read by the record's `fromJson`.
template <typename Record>
inline constexpr auto list = onValue([](const nlohmann::json& value) { return _mapList(value, Record::fromJson); });

// A field-table entry for a date as the server gave it: its text as sent, whether it read, and its instant
// (the moment of reading when it did not). Only read: a form must not send a made-up date back as fact.
template <typename Record>
struct GivenDateField {
  const char* key;
  Timestamp Record::*instant;
  bool Record::*known;
  std::optional<std::string> Record::*text;

  void readInto(Record& record, const nlohmann::json& object) const {
    const nlohmann::json& value = JsonFields(object).value(key);
    record.*text = accounting_read::optionalText(value);
    const std::optional<Timestamp> given = _date(value);
    record.*known = given.has_value();
    record.*instant = given.value_or(currentTimestamp());
  }
  template <typename Json>
  void writeFrom(Json&, const Record&) const {}
};

template <typename Record>
constexpr GivenDateField<Record> givenDate(const char* key, Timestamp Record::*instant, bool Record::*known,
                                           std::optional<std::string> Record::*text) {
  return {key, instant, known, text};
}

}  // namespace accounting_field
