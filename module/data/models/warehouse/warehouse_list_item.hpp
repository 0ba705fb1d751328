#pragma once
// A warehouse as lists and pickers show it: its id, name, code, branch and whether it is the business's
// default and active.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct WarehouseListItem {
  std::int64_t id = 0;
  std::string name = {};
  std::string code = {};
  std::optional<std::int64_t> branch = {};  // none for a central warehouse shared by every branch
  std::string branchName = {};
  bool isDefault = false;
  bool isActive = true;

  // Tolerant: missing or odd values read as empty (activity as true).
  static WarehouseListItem fromJson(const nlohmann::json& json);
  bool operator==(const WarehouseListItem&) const = default;
};

// The default warehouse first, then by name ignoring case (stable).
void sortWarehouseList(std::vector<WarehouseListItem>& warehouses);
