#pragma once
// The hotel and event readers of `hotel_read` as field-table readers (see data/models/json_field_table.hpp),
// for the tables of the hotel and event records.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/utils/json_member.hpp"
#include "data/models/hospitality/events.hpp"
#include "data/models/hospitality/hospitality.hpp"
#include "data/models/json_field_table.hpp"

namespace hotel_fields {

inline constexpr auto text = [](const nlohmann::json& object, const char* key) { return hotel_read::s(object, key); };
// The text, or `fallback` when it is empty.
constexpr auto textOr(const char* fallback) {
  return [fallback](const nlohmann::json& object, const char* key) {
    std::string read = hotel_read::s(object, key);
    return read.empty() ? std::string(fallback) : read;
  };
}
inline constexpr auto optText = [](const nlohmann::json& object, const char* key) {
  return hotel_read::optText(object, key);
};
inline constexpr auto optWhole = [](const nlohmann::json& object, const char* key) {
  return hotel_read::i(object, key);
};
// A whole number, or the fallback when it is missing or unreadable.
constexpr auto whole(std::int64_t fallback = 0) {
  return [fallback](const nlohmann::json& object, const char* key) {
    return hotel_read::i(object, key).value_or(fallback);
  };
}
inline constexpr auto number = [](const nlohmann::json& object, const char* key) { return hotel_read::d(object, key); };
inline constexpr auto optNumber = [](const nlohmann::json& object, const char* key) {
  return hotel_read::dn(object, key);
};
inline constexpr auto day = [](const nlohmann::json& object, const char* key) { return hotel_read::day(object, key); };
inline constexpr auto optDay = [](const nlohmann::json& object, const char* key) {
  return hotel_read::dayOrNull(object, key);
};
inline constexpr auto clock = [](const nlohmann::json& object, const char* key) {
  return hotel_read::time(object, key);
};
// A clock time, or none for a missing or null value.
inline constexpr auto optClock = onValue([](const nlohmann::json& value) {
  return value.is_null() ? std::optional<ClockTime>() : std::optional<ClockTime>(hotel_read::time(value));
});
inline constexpr auto onUnlessFalse = [](const nlohmann::json& object, const char* key) {
  return hotel_read::onUnlessFalse(object, key);
};
inline constexpr auto offUnlessTrue = [](const nlohmann::json& object, const char* key) {
  return hotel_read::offUnlessTrue(object, key);
};

// The object entries of the list, each read by `read`; a list that is not one fails the read.
template <typename Read>
constexpr auto recordsBy(Read read) {
  return [read](const nlohmann::json& object, const char* key) {
    using Record = std::decay_t<std::invoke_result_t<const Read&, const nlohmann::json&>>;
    std::vector<Record> records;
    for (const nlohmann::json* entry : hotel_read::list(object, key)) records.push_back(read(*entry));
    return records;
  };
}
// The same, each entry by `Record::fromJson`.
template <typename Record>
inline constexpr auto records = recordsBy([](const nlohmann::json& entry) { return Record::fromJson(entry); });
// The same, each entry by the record's field table.
template <typename Record, typename Table>
constexpr auto recordsOf(const Table& table) {
  return recordsBy([&table](const nlohmann::json& entry) { return readFields<Record>(entry, table); });
}

// The nested object read by the record's field table; none for anything but an object.
template <typename Record, typename Table>
constexpr auto nestedOf(const Table& table) {
  return onValue([&table](const nlohmann::json& value) {
    return value.is_object() ? std::optional<Record>(readFields<Record>(value, table)) : std::nullopt;
  });
}

// The nested value read by `Record::fromJson` (a null when the key is missing).
template <typename Record>
inline constexpr auto record = onValue([](const nlohmann::json& value) { return Record::fromJson(value); });

}  // namespace hotel_fields
