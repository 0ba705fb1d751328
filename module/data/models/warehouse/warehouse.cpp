#include "data/models/warehouse/warehouse.hpp"

#include <algorithm>

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/models/warehouse/inventory_json.hpp"

namespace {

using json = nlohmann::json;
using namespace inventory_json;

// A warehouse flag: true, a number other than 0, or the text true, 1 or yes; false, 0 or no for false.
// Anything else, "on" and "y" included, keeps the fallback.
bool _readWarehouseBool(const json& value, bool fallback = false) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (!value.is_string()) return fallback;
  const std::string word = lowerText(trimView(value.get_ref<const std::string&>()));
  if (word == "true" || word == "1" || word == "yes") return true;
  if (word == "false" || word == "0" || word == "no") return false;
  return fallback;
}

// A branch text, none when empty.
std::optional<std::string> branchText(const json& object, const char* key) {
  std::string text = textOrEmpty(jsonMember(object, key));
  if (text.empty()) return std::nullopt;
  return text;
}

// The branch under "branch", else "branch_id": a number (a real truncated) or a number's text; a nested
// branch object or another text gives none.
std::optional<std::int64_t> branchOf(const json& object) {
  return json_value::integer(memberOr(object, "branch", "branch_id"));
}

// None when missing or null; 0 when present but not a whole number.
std::optional<std::int64_t> optionalId(const json& value) {
  if (value.is_null()) return std::nullopt;
  return wholeNumber(value).value_or(0);
}

// The e-mail of "manager_details" when the details are given (the empty text without one), else
// "manager_name". Details given as a text name the manager themselves.
std::optional<std::string> managerNameOf(const json& object) {
  const json& details = jsonMember(object, "manager_details");
  if (details.is_object()) return textOrEmpty(jsonMember(details, "email"));
  if (!details.is_null()) return scalarText(details).value_or(std::string());
  return scalarText(jsonMember(object, "manager_name"));
}

}  // namespace

std::string toString(WarehouseType type) {
  const std::string_view wire = wireValue(type);
  return "WarehouseType." + std::string(wire);
}

Warehouse Warehouse::fromJson(const json& object) {
  const Timestamp now = currentTimestamp();
  const auto text = [&object](const char* key) { return textOrEmpty(jsonMember(object, key)); };
  Warehouse w;
  w.id = optionalId(jsonMember(object, "id"));
  w.name = text("name");
  w.code = text("code");
  w.branchId = branchOf(object);
  w.branchName = branchText(object, "branch_name");
  w.branchCode = branchText(object, "branch_code");
  w.warehouseType = warehouseTypeFromValue(text("warehouse_type"));
  w.addressLine1 = text("address_line1");
  w.addressLine2 = text("address_line2");
  w.city = text("city");
  w.state = text("state");
  w.country = text("country");
  w.postalCode = text("postal_code");
  w.managerId = optionalId(jsonMember(object, "manager"));
  w.managerName = managerNameOf(object);
  w.phone = text("phone");
  w.email = text("email");
  w.isActive = _readWarehouseBool(jsonMember(object, "is_active"), true);
  w.isDefault = _readWarehouseBool(jsonMember(object, "is_default"));
  w.allowsNegativeStock = _readWarehouseBool(jsonMember(object, "allows_negative_stock"));
  w.mraEisSiteId = text("mra_eis_site_id");
  w.notes = text("notes");
  w.stockValue = real(jsonMember(object, "stock_value"));
  w.totalProducts = wholeNumber(jsonMember(object, "total_products")).value_or(0);
  w.createdAt = time(jsonMember(object, "created_at")).value_or(now);
  w.updatedAt = time(jsonMember(object, "updated_at")).value_or(now);
  return w;
}

nlohmann::ordered_json Warehouse::toJson() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  putIfSet(out, "id", id);
  out["name"] = name;
  out["code"] = code;
  putIfSet(out, "branch", branchId);
  out["warehouse_type"] = wireValue(warehouseType);
  out["address_line1"] = addressLine1;
  out["address_line2"] = addressLine2;
  out["city"] = city;
  out["state"] = state;
  out["country"] = country;
  out["postal_code"] = postalCode;
  putIfSet(out, "manager", managerId);
  out["phone"] = phone;
  out["email"] = email;
  out["is_active"] = isActive;
  out["is_default"] = isDefault;
  out["allows_negative_stock"] = allowsNegativeStock;
  out["mra_eis_site_id"] = mraEisSiteId;
  out["notes"] = notes;
  return out;
}

WarehouseListItem WarehouseListItem::fromJson(const json& object) {
  const auto text = [&object](const char* key) { return textOrEmpty(jsonMember(object, key)); };
  WarehouseListItem item;
  item.id = json_value::integer(jsonMember(object, "id")).value_or(0);
  item.name = text("name");
  item.code = text("code");
  item.branchId = branchOf(object);
  item.branchName = branchText(object, "branch_name");
  item.branchCode = branchText(object, "branch_code");
  item.warehouseType = text("warehouse_type");
  item.isActive = _readWarehouseBool(jsonMember(object, "is_active"), true);
  item.isDefault = _readWarehouseBool(jsonMember(object, "is_default"));
  item.city = text("city");
  item.country = text("country");
  return item;
}

nlohmann::ordered_json WarehouseListItem::toJson() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = id;
  out["name"] = name;
  out["code"] = code;
  putIfSet(out, "branch", branchId);
  putIfSet(out, "branch_name", branchName);
  putIfSet(out, "branch_code", branchCode);
  out["warehouse_type"] = warehouseType;
  out["is_active"] = isActive;
  out["is_default"] = isDefault;
  out["city"] = city;
  out["country"] = country;
  return out;
}

void sortWarehouseList(std::vector<WarehouseListItem>& warehouses) {
  std::stable_sort(warehouses.begin(), warehouses.end(), [](const WarehouseListItem& a, const WarehouseListItem& b) {
    if (a.isDefault != b.isDefault) return a.isDefault;
    return lowerText(a.name) < lowerText(b.name);
  });
}
