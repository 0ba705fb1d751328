#pragma once
// Helpers of the inventory record tests.

#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/utils/date_time.hpp"

namespace inventory_test {

// A time stamp written as the server or the local mirror writes it (a text without a zone is local time).
inline Timestamp at(std::string_view text) {
  const auto parsed = parseIsoTimestamp(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(Timestamp{});
}

// The record written with `toJson` and read back with `fromJson`.
template <typename Record>
Record writtenAndRead(const Record& record) {
  return Record::fromJson(nlohmann::json(record.toJson()));
}

}  // namespace inventory_test
