/*
 * Reads a warehouse row key by key through one `JsonFields` view and puts such rows in display
 * order.
 */
#include "data/models/warehouse/warehouse_list_item.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"

WarehouseListItem WarehouseListItem::fromJson(const nlohmann::json& json) {
  const JsonFields fields(json);
  WarehouseListItem item;
  item.id = fields.integer("id");
  item.name = fields.text("name");
  item.code = fields.text("code");
  item.branch = fields.foreignKey("branch");
  item.branchName = fields.text("branch_name");
  item.isDefault = fields.flag("is_default", false);
  // The two flags fall back differently: a row without either key is active but not the default.
  item.isActive = fields.flag("is_active", true);
  return item;
}

void sortWarehouseList(std::vector<WarehouseListItem>& warehouses) {
  std::stable_sort(warehouses.begin(), warehouses.end(), [](const WarehouseListItem& a, const WarehouseListItem& b) {
    // Equal flags must fall through to the names, or the ordering would be inconsistent.
    if (a.isDefault != b.isDefault) return a.isDefault;
    return lowerText(a.name) < lowerText(b.name);
  });
}
