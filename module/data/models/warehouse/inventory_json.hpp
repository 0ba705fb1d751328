#pragma once
// Readers and writers shared by the inventory records (warehouses, stock lines, movements, transfers).
//
// The records come from the server with nested objects and typed values, and from the local mirror as
// row maps: the table's columns written over the stored JSON, flags as true/false or 1/0, numbers as text
// and times as local ISO 8601 text without a zone. None of these readers fails on any value.

#include <cstdint>
#include <optional>
#include <string>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "core/utils/json_member.hpp"
#include "data/models/json_field_table.hpp"

namespace inventory_json {

// The value under `key`, or under `second` when the first is missing or null.
const nlohmann::json& memberOr(const nlohmann::json& object, const char* key, const char* second);
// The value under a key when it is an object; nullptr otherwise.
const nlohmann::json* objectAt(const nlohmann::json& object, const char* key);

// The text form of a value: a text unchanged, a number or flag as written ("12", "2.5", "true"), a list
// or an object as its JSON text; none for null.
std::optional<std::string> textForm(const nlohmann::json& value);
// `textForm`, or the empty text for null.
std::string textOrEmpty(const nlohmann::json& value);
// A text or another scalar as text, for the fields that hold text or nothing (codes, batch numbers,
// names): none for null, lists and objects.
std::optional<std::string> scalarText(const nlohmann::json& value);
// `textForm` trimmed; none when null or blank.
std::optional<std::string> trimmedText(const nlohmann::json& value);

// The text form of the flat key when it is not null, else of the entry of the details object (when that
// is an object), else the empty text.
std::string flatOrDetails(const nlohmann::json& object, const char* key, const char* details, const char* entry);

// A whole number: an integer literal, a real with no fraction (5.0), or a text holding a decimal whole
// number; none for anything else (5.5, "12a", objects, flags).
std::optional<std::int64_t> wholeNumber(const nlohmann::json& value);
// A real number, or a text holding one; 0 for anything else.
double real(const nlohmann::json& value);
// None for null, else `real`.
std::optional<double> optReal(const nlohmann::json& value);
// An ISO 8601 time stamp in a text; none for anything else.
std::optional<Timestamp> time(const nlohmann::json& value);

// A time as the records write it: ISO 8601 in local time, without a zone.
std::string timeText(Timestamp at);
// Writes the key when the value is set (times by `timeText`).
template <typename T>
void putIfSet(nlohmann::ordered_json& out, const char* key, const std::optional<T>& value) {
  if (!value) return;
  if constexpr (std::is_same_v<T, Timestamp>) {
    out[key] = timeText(*value);
  } else {
    out[key] = *value;
  }
}

// The value as the records write it: times by `timeText`, anything else as it is.
struct RecordWire {
  template <typename T>
  auto operator()(const T& value) const {
    if constexpr (std::is_same_v<T, Timestamp>) {
      return timeText(value);
    } else {
      return value;
    }
  }
};

// A key of an inventory record's field table (see data/models/json_field_table.hpp), written by `RecordWire`.
template <typename Record, typename Member, typename Read>
constexpr auto field(const char* key, Member Record::*member, Read read, Put put = Put::always) {
  return jsonField(key, member, read, put, RecordWire{});
}

// The entry of a record's field list (data/models/record_fields.hpp) made by `field`:
//   const auto kFields = std::tuple{TAVRIN_STOCK_ITEM_FIELDS(TAVRIN_INVENTORY_FIELD, StockItem)};
#define TAVRIN_INVENTORY_FIELD(Record, Type, member, init, ...) \
  __VA_OPT__(TAVRIN_INVENTORY_ENTRY(Record, member, __VA_ARGS__))
#define TAVRIN_INVENTORY_ENTRY(Record, member, key, ...) field(key, &Record::member, __VA_ARGS__),

}  // namespace inventory_json
