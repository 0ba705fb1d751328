#pragma once
// A unit in which a product is counted, and the kind of quantity it measures.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/utils/date_time.hpp"

enum class UnitCategory { quantity, weight, volume, length, area, time, packaging, custom };

// The wire value ("weight") and the label ("Weight").
std::string_view unitCategoryValue(UnitCategory category);
std::string_view unitCategoryLabel(UnitCategory category);
// The member whose value equals the text in lower case; custom when none does.
UnitCategory unitCategoryFromValue(std::string_view text);

struct UnitOfMeasurement {
  std::optional<std::int64_t> id;
  std::string name;
  std::string code;
  std::string symbol;
  UnitCategory category = UnitCategory::custom;
  std::int64_t decimalPlaces = 0;
  bool isBaseUnit = false;
  double conversionFactor = 1;
  bool isActive = true;
  bool tenantSpecific = false;
  std::string description;
  Timestamp createdAt = currentTimestamp();
  Timestamp updatedAt = createdAt;

  // Tolerant: integers and numbers may come as text, a flag is true only as true or the text "true" (in
  // any letter case); an absent id reads 0.
  static UnitOfMeasurement fromJson(const nlohmann::json& json);
  // `id` only when above 0, `symbol` and `description` only when not empty; no time stamps.
  nlohmann::json toJson() const;
  // The symbol when not empty, else the code.
  const std::string& displaySymbol() const { return symbol.empty() ? code : symbol; }

  bool operator==(const UnitOfMeasurement&) const = default;
};
