#pragma once
// The value readers the purchasing records share. Each takes a value that may be missing (null).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/json_field_table.hpp"

namespace purchase_fields {

// An integer; a real truncated toward zero; a text holding a whole number ("12.5" is none); a nested
// object's "id" read the same way.
std::optional<std::int64_t> identifier(const nlohmann::json& value);
// The text form of any value but null (a number in decimal, a list or object as JSON text).
std::string text(const nlohmann::json& value, std::string_view fallback = {});
// The text form, trimmed when `trim`; an empty result is none.
std::optional<std::string> optionalText(const nlohmann::json& value, bool trim);
// A number, or a text holding a decimal number ("1,200.50" is none); booleans are none.
std::optional<double> optionalNumber(const nlohmann::json& value);
inline double number(const nlohmann::json& value) { return optionalNumber(value).value_or(0); }
// A text holding an ISO 8601 date or time stamp, trimmed.
std::optional<Timestamp> time(const nlohmann::json& value);
// The time, or `now` for a value that holds none; `sent` says which.
Timestamp timeOr(const nlohmann::json& value, Timestamp now, bool& sent);
// The day a date field is written back as: the day as written for a time without a zone designator
// (read in local time), the UTC day of a time stamp with one.
std::optional<Date> writtenDay(const nlohmann::json& value);
// The text of `key`, else the `nestedKey` of the object under `objectKey` when the text is missing.
std::string textOrNested(const nlohmann::json& object, const char* key, const char* objectKey, const char* nestedKey);
// ISO 8601 day text "YYYY-MM-DD".
std::string dayText(Date day);

// The readers above for field tables (see data/models/json_field_table.hpp).
namespace read {

inline const auto identifier = onValue(&purchase_fields::identifier);
// An identifier that is 0 where the identifier reader gives none.
inline const auto requiredIdentifier = onValue([](const nlohmann::json& value) {
  return purchase_fields::identifier(value).value_or(0);
});
inline const auto text = onValue([](const nlohmann::json& value) { return purchase_fields::text(value); });
inline const auto optText = onValue([](const nlohmann::json& value) { return optionalText(value, false); });
inline const auto trimmedText = onValue([](const nlohmann::json& value) { return optionalText(value, true); });
inline const auto number = onValue(&purchase_fields::number);
inline const auto optNumber = onValue(&optionalNumber);
inline const auto time = onValue(&purchase_fields::time);
inline const auto writtenDay = onValue(&purchase_fields::writtenDay);
// An identifier under the key, else under `second` when the first is missing or null.
inline auto identifierOr(const char* second) { return orKey(second, identifier); }
inline auto requiredIdentifierOr(const char* second) { return orKey(second, requiredIdentifier); }
// The text of the key, else the `nestedKey` of the object under `objectKey` (`textOrNested`).
constexpr auto textOrNested(const char* objectKey, const char* nestedKey) {
  return [objectKey, nestedKey](const nlohmann::json& object, const char* key) {
    return purchase_fields::textOrNested(object, key, objectKey, nestedKey);
  };
}
// The text when the key holds a value; none for a missing or null one.
inline const auto textWhenSet = onValue([](const nlohmann::json& value) -> std::optional<std::string> {
  if (value.is_null()) return std::nullopt;
  return purchase_fields::text(value);
});

}  // namespace read

// A field-table entry for a time that reads as the moment of reading (`readFields`' extra argument) when
// the answer carries none, and is written back only when it was carried.
template <typename Record>
struct SentTimeField {
  const char* key;
  Timestamp Record::*time;
  bool Record::*sent;
  Put put = Put::ifSet;  // `Put::never`: only read

  void readInto(Record& record, const nlohmann::json& object, Timestamp now) const {
    record.*time = timeOr(jsonMember(object, key), now, record.*sent);
  }
  template <typename Json>
  void writeFrom(Json& out, const Record& record) const {
    if (put != Put::never && record.*sent) out[key] = formatIsoTimestamp(record.*time);
  }
};

template <typename Record>
constexpr SentTimeField<Record> sentTime(const char* key, Timestamp Record::*time, bool Record::*sent,
                                         Put put = Put::ifSet) {
  return {key, time, sent, put};
}

// What a time's entry of a record's field list (data/models/record_fields.hpp) takes in place of a reader:
// the member that says whether the answer carried the time.
//   F(R, Timestamp, createdAt, {}, "created_at", pf::sentIn(&R::createdAtSent), Put::never)
template <typename Record>
struct SentFlag {
  bool Record::*sent;
};
template <typename Record>
constexpr SentFlag<Record> sentIn(bool Record::*sent) {
  return {sent};
}
// The entry that list makes: a `sentTime` one.
template <typename Record>
constexpr SentTimeField<Record> jsonField(const char* key, Timestamp Record::*time, SentFlag<Record> flag,
                                          Put put = Put::ifSet) {
  return sentTime(key, time, flag.sent, put);
}

}  // namespace purchase_fields
