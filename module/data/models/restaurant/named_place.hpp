#pragma once
// A named place that holds things: a dining area of the restaurant (its tables) or a floor of a hotel (its
// rooms).

#include <cstdint>
#include <string>

#include "core/utils/json.hpp"

struct NamedPlace {
  std::int64_t id = 0;
  std::string name = {};
  std::int64_t count = 0;  // rooms on a floor, tables in a dining area; a place may go only when it is below 1

  // "id" and the count ("rooms", else "tables") must be whole numbers when present (3.0 reads 3); anything
  // else throws `JsonReadError`. A missing id or count reads 0.
  static NamedPlace fromJson(const nlohmann::json& json);

  bool operator==(const NamedPlace&) const = default;
};
