#pragma once
// The places where stock is held: a warehouse's full record, the compact row that lists, filters and
// pickers show, and the kinds of warehouse.
//
// Both readers are tolerant: a warehouse may come from the server with nested objects and typed values,
// or from the local mirror with flat columns, numbers as text and flags as 1 or 0; every field gets a
// defined value whatever arrives. Flags accept true, 1 and yes (and false, 0 and no), in any case and
// with blanks around them; another text keeps the field's default ("on" included).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/utils/date_time.hpp"
#include "data/models/record_fields.hpp"
#include "data/models/warehouse/vocabularies.hpp"

// The member whose wire value is the text, compared exactly (case included); `main` for any other text.
inline WarehouseType warehouseTypeFromValue(std::string_view value) { return warehouseTypeTable.fromWire(value); }
inline std::string_view wireValue(WarehouseType type) { return warehouseTypeTable.wire(type); }
inline std::string_view displayLabel(WarehouseType type) { return warehouseTypeTable.label(type); }
// "WarehouseType." and the member's name ("WarehouseType.virtual").
std::string toString(WarehouseType type);

struct Warehouse {
  std::optional<std::int64_t> id = {};
  std::string name = {};
  std::string code = {};
  std::optional<std::int64_t> branchId = {};
  std::optional<std::string> branchName = {};
  std::optional<std::string> branchCode = {};
  WarehouseType warehouseType = WarehouseType::main;
  std::string addressLine1 = {};
  std::string addressLine2 = {};
  std::string city = {};
  std::string state = {};
  std::string country = {};
  std::string postalCode = {};
  std::optional<std::int64_t> managerId = {};
  std::optional<std::string> managerName = {};
  std::string phone = {};
  std::string email = {};
  bool isActive = true;
  bool isDefault = false;
  bool allowsNegativeStock = false;
  std::string mraEisSiteId = {};
  std::string notes = {};
  double stockValue = 0;
  std::int64_t totalProducts = 0;
  Timestamp createdAt{};
  Timestamp updatedAt{};

  // Missing or unreadable times read as the moment of reading.
  static Warehouse fromJson(const nlohmann::json& json);
  // The editable fields: no branch name or code, manager name, stock value, product count or times.
  nlohmann::ordered_json toJson() const;

  bool operator==(const Warehouse&) const = default;
};

#define TAVRIN_WAREHOUSE_LIST_ITEM_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", kListItemId) \
  F(R, std::string, name, {}, "name", warehouseText) \
  F(R, std::string, code, {}, "code", warehouseText) \
  /* none for a central warehouse shared by every branch */ \
  F(R, std::optional<std::int64_t>, branchId, {}, "branch", branch, Put::ifSet) \
  F(R, std::optional<std::string>, branchName, {}, "branch_name", branchTextOf, Put::ifSet) \
  F(R, std::optional<std::string>, branchCode, {}, "branch_code", branchTextOf, Put::ifSet) \
  F(R, std::string, warehouseType, {}, "warehouse_type", warehouseText) /* the wire value as received */ \
  F(R, bool, isActive, true, "is_active", flagOrTrue) \
  F(R, bool, isDefault, false, "is_default", flag) \
  F(R, std::string, city, {}, "city", warehouseText) \
  F(R, std::string, country, {}, "country", warehouseText)
struct WarehouseListItem {
  TAVRIN_WAREHOUSE_LIST_ITEM_FIELDS(TAVRIN_RECORD_MEMBER, WarehouseListItem)

  static WarehouseListItem fromJson(const nlohmann::json& json);
  // Reads back equal through `fromJson`.
  nlohmann::ordered_json toJson() const;

  bool operator==(const WarehouseListItem&) const = default;
};

// The default warehouse first, then by name ignoring case (stable).
void sortWarehouseList(std::vector<WarehouseListItem>& warehouses);
