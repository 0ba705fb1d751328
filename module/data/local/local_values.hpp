#pragma once
// The conversions of loosely typed values shared by every mapping of server records to rows in the local
// store. `LocalDbService` and the area classes (data/local/<area>/) have them as their own static members.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"

struct LocalValues {
  static std::string textForm(const nlohmann::json& value);
  // The same, with an object's entries in the order they arrived.
  static std::string textForm(const nlohmann::ordered_json& value);
  static std::string toText(const nlohmann::json& value, std::string_view fallback = {});
  static std::optional<std::int64_t> toInt(const nlohmann::json& value);
  static double toDouble(const nlohmann::json& value);
  static std::optional<double> toNullableDouble(const nlohmann::json& value);
  static bool toBool(const nlohmann::json& value, bool fallback = false);
  static Timestamp toDateTime(const nlohmann::json& value);
  static std::optional<Timestamp> toNullableDateTime(const nlohmann::json& value);
  static nlohmann::json safeJsonMap(std::string_view text);
  static nlohmann::json decodeJsonMap(std::string_view text);
  static nlohmann::json replaceTemporaryIdInJson(const nlohmann::json& value, const std::string& temporaryId,
                                                 std::int64_t serverId);
  // Page `page` (from 1; below 1 counts as 1) of `pageSize` items; everything without both.
  static std::vector<nlohmann::json> paginate(std::vector<nlohmann::json> items, std::optional<int> page,
                                              std::optional<int> pageSize);
  // A double-quoted SQL identifier, for a name taken from SQLite's own catalogue.
  static std::string quotedIdentifier(const std::string& name);
};
