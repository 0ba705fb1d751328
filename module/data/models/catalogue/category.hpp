#pragma once
// A node of the product category tree.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/utils/date_time.hpp"

struct Category {
  std::optional<std::int64_t> id;
  std::string name;
  std::string slug;
  std::string description;
  std::shared_ptr<const Category> parent;  // a copy of the parent, or a placeholder with its id and name
  std::optional<std::string> image;
  std::optional<std::string> icon;
  std::optional<std::string> color;
  bool isActive = true;
  std::int64_t displayOrder = 0;
  std::int64_t productCount = 0;
  Timestamp createdAt = currentTimestamp();
  Timestamp updatedAt = createdAt;
  std::optional<std::string> fullPath;  // the server's path of names from the root
  std::optional<std::int64_t> level;    // depth in the tree
  std::optional<std::vector<Category>> children;
  std::optional<std::int64_t> salesAccount;
  std::optional<std::int64_t> costAccount;
  std::optional<std::int64_t> inventoryAccount;

  // Texts must be texts and `children` a list when present (else `JsonReadError`); integers and the
  // active flag are read leniently.
  static Category fromJson(const nlohmann::json& json);
  // The parent as `parent` and `parent_id`; no time stamps, no accounts; `children` only when set.
  nlohmann::json toJson() const;
  // "Drinks > Juice" with a parent (its own name only), else the name.
  std::string displayName() const;

  // Over every field but the three accounts; the parent by value.
  bool operator==(const Category& other) const;
};
