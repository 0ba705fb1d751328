#pragma once
// A kitchen or bar station: the product categories it prepares, whether it is the default station and
// whether it belongs to the bar. Kitchen and bar stations are one list on the server, told apart by the
// bar flag.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/json.hpp"

struct KitchenStationInfo {
  std::optional<std::int64_t> id = std::nullopt;
  std::string name = {};
  std::vector<std::int64_t> categories = {};
  bool isDefault = false;
  bool isBar = false;

  // Tolerant: an id or category given as text is read from it (unreadable categories are dropped, an
  // unreadable id gives none); the flags are true only for the boolean true.
  static KitchenStationInfo fromJson(const nlohmann::json& json);
  // "name", "categories", "is_default" and "is_bar"; the id goes in the request's path.
  nlohmann::json toJson() const;

  bool operator==(const KitchenStationInfo&) const = default;
};
