#include "data/models/warehouse/stock_item.hpp"

#include <array>
#include <cmath>
#include <initializer_list>
#include <string_view>

#include <glib.h>

#include "core/utils/json_fields.hpp"
#include "core/utils/pack_units.hpp"
#include "core/utils/text.hpp"
#include "data/models/warehouse/inventory_json.hpp"

namespace {

using json = nlohmann::json;
using namespace inventory_json;

constexpr FlagRule kLineFlag{.numbers = FlagRule::Numbers::nonZero, .textTrue = true, .textOne = true,
                             .textYes = true, .textY = true};

// An identifier: a number (a real truncated), a number's text, or a nested object's "id"; none otherwise.
std::optional<std::int64_t> optId(const json& value) { return json_value::foreignKey(value); }
std::int64_t idOf(const json& value) { return optId(value).value_or(0); }

// The value of a flat key when the line has it, even when null; else the value at the end of the nested
// path that stands for it (each step an object holding the next key); else null.
const json& nested(const json& line, const char* key) {
  static const json none;
  if (line.is_object()) {
    const auto found = line.find(key);
    if (found != line.end()) return *found;
  }
  struct Path {
    std::string_view key;
    const char* object;
    const char* entry;
  };
  static constexpr std::array<Path, 5> paths{{{"product_name", "product_details", "name"},
                                              {"product_sku", "product_details", "sku"},
                                              {"warehouse_name", "warehouse_details", "name"},
                                              {"variant_name", "variant_details", "name"},
                                              {"location_code", "location_details", "code"}}};
  for (const auto& path : paths) {
    if (path.key != key) continue;
    const json* details = objectAt(line, path.object);
    return details != nullptr ? jsonMember(*details, path.entry) : none;
  }
  return none;
}

// The first value that is not null.
const json& firstSet(std::initializer_list<const json*> values) {
  static const json none;
  for (const json* value : values) {
    if (!value->is_null()) return *value;
  }
  return none;
}

}  // namespace

std::string formatStockQuantity(double quantity) { return formatQuantity(quantity); }

StockItem StockItem::fromJson(const json& line) {
  static const json noObject = json::object();
  const json* product = objectAt(line, "product_details");
  if (product == nullptr) product = objectAt(line, "product");
  const json& productObject = product != nullptr ? *product : noObject;
  const json* counting = objectAt(line, "counting_unit");

  const json* unit = nullptr;
  for (const json* candidate : {objectAt(line, "unit_details"), objectAt(line, "unit"), objectAt(line, "product_unit"),
                                objectAt(productObject, "unit_details"), objectAt(productObject, "unit")}) {
    if (candidate != nullptr) {
      unit = candidate;
      break;
    }
  }
  const json& unitObject = unit != nullptr ? *unit : noObject;

  StockItem item;
  item.id = idOf(jsonMember(line, "id"));
  item.warehouseId = idOf(memberOr(line, "warehouse", "warehouse_id"));
  item.warehouseName = textOrEmpty(nested(line, "warehouse_name"));
  item.productId = idOf(memberOr(line, "product", "product_id"));
  item.productName = textOrEmpty(nested(line, "product_name"));
  item.productSku = textOrEmpty(nested(line, "product_sku"));
  const json& variant = jsonMember(line, "variant");
  if (!variant.is_null()) item.variantId = idOf(variant);
  item.variantName = scalarText(nested(line, "variant_name"));
  const json& location = jsonMember(line, "location");
  if (!location.is_null()) item.locationId = idOf(location);
  item.locationCode = scalarText(nested(line, "location_code"));
  item.quantityOnHand = real(jsonMember(line, "quantity_on_hand"));
  item.quantityReserved = real(jsonMember(line, "quantity_reserved"));
  item.quantityAvailable = real(jsonMember(line, "quantity_available"));
  item.averageCost = real(jsonMember(line, "average_cost"));
  item.reorderPoint = optReal(jsonMember(line, "reorder_point"));
  item.reorderQuantity = optReal(jsonMember(line, "reorder_quantity"));
  item.batchNumber = scalarText(jsonMember(line, "batch_number"));
  item.expiryDate = time(jsonMember(line, "expiry_date"));
  item.manufactureDate = time(jsonMember(line, "manufacture_date"));
  item.lastCountedAt = time(jsonMember(line, "last_counted_at"));
  item.lastMovementAt = time(jsonMember(line, "last_movement_at"));
  item.isLowStock = json_value::isTrue(jsonMember(line, "is_low_stock"), kLineFlag);
  item.isOutOfStock = json_value::isTrue(jsonMember(line, "is_out_of_stock"), kLineFlag);
  item.stockValue = real(jsonMember(line, "stock_value"));

  // The line's keys first, then the product's.
  item.unitId = optId(firstSet({&jsonMember(line, "unit_id"), &jsonMember(line, "unit_of_measurement_id"), &jsonMember(line, "uom_id"),
                                &jsonMember(line, "unit"), &jsonMember(productObject, "unit_id"),
                                &jsonMember(productObject, "unit_of_measurement_id"), &jsonMember(productObject, "uom_id"),
                                &jsonMember(productObject, "unit")}));
  // The unit object's entry, else the line's flat key, else the product's.
  const auto unitText = [&](const char* entry, const char* flat) {
    return trimmedText(firstSet({&jsonMember(unitObject, entry), &jsonMember(line, flat), &jsonMember(productObject, flat)}));
  };
  item.unitName = unitText("name", "unit_name");
  item.unitCode = unitText("code", "unit_code");
  item.unitSymbol = unitText("symbol", "unit_symbol");
  item.unitCategory = unitText("category", "unit_category");
  if (unitObject.contains("conversion_factor") || line.contains("unit_conversion_factor") ||
      productObject.contains("unit_conversion_factor")) {
    item.unitConversionFactor = real(firstSet({&jsonMember(unitObject, "conversion_factor"),
                                               &jsonMember(line, "unit_conversion_factor"),
                                               &jsonMember(productObject, "unit_conversion_factor")}));
  }

  if (counting != nullptr) {
    const double factor = real(jsonMember(*counting, "factor"));
    item.countingUnitFactor = factor > 0 ? factor : 1;
    if (item.countingUnitFactor != 1) {
      item.countingUnitId = optId(jsonMember(*counting, "id"));
      item.countingUnitName = trimmedText(jsonMember(*counting, "name"));
    }
    item.countingUnitSymbol = trimmedText(jsonMember(*counting, "symbol"));
    if (auto category = trimmedText(jsonMember(*counting, "category"))) item.countingUnitCategory = std::move(*category);
    const json& isPack = jsonMember(*counting, "is_pack");
    item.countingUnitIsPack = !(isPack.is_boolean() && !isPack.get<bool>());
  }
  return item;
}

nlohmann::ordered_json StockItem::toJson() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = id;
  out["warehouse"] = warehouseId;
  out["warehouse_name"] = warehouseName;
  out["product"] = productId;
  out["product_name"] = productName;
  out["product_sku"] = productSku;
  putIfSet(out, "variant", variantId);
  putIfSet(out, "variant_name", variantName);
  putIfSet(out, "location", locationId);
  putIfSet(out, "location_code", locationCode);
  out["quantity_on_hand"] = quantityOnHand;
  out["quantity_reserved"] = quantityReserved;
  out["quantity_available"] = quantityAvailable;
  out["average_cost"] = averageCost;
  putIfSet(out, "reorder_point", reorderPoint);
  putIfSet(out, "reorder_quantity", reorderQuantity);
  putIfSet(out, "batch_number", batchNumber);
  putIfSet(out, "expiry_date", expiryDate);
  putIfSet(out, "manufacture_date", manufactureDate);
  putIfSet(out, "last_counted_at", lastCountedAt);
  putIfSet(out, "last_movement_at", lastMovementAt);
  out["is_low_stock"] = isLowStock;
  out["is_out_of_stock"] = isOutOfStock;
  out["stock_value"] = stockValue;
  putIfSet(out, "unit_id", unitId);
  const auto putText = [&out](const char* key, const std::optional<std::string>& value) {
    if (value && !value->empty()) out[key] = *value;
  };
  putText("unit_name", unitName);
  putText("unit_code", unitCode);
  putText("unit_symbol", unitSymbol);
  putText("unit_category", unitCategory);
  putIfSet(out, "unit_conversion_factor", unitConversionFactor);
  if (countingUnitName) {
    const auto orNull = [](const auto& value) { return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(); };
    out["counting_unit"] = nlohmann::ordered_json{{"id", orNull(countingUnitId)},
                                                  {"name", *countingUnitName},
                                                  {"symbol", orNull(countingUnitSymbol)},
                                                  {"category", countingUnitCategory},
                                                  {"factor", countingUnitFactor},
                                                  {"is_pack", countingUnitIsPack}};
  }
  return out;
}

std::string StockItem::unitShortLabel() const {
  for (const auto* text : {&unitSymbol, &unitCode, &unitName}) {
    if (*text && !trimView(**text).empty()) return trimText(**text);
  }
  return {};
}

std::string StockItem::unitDisplayName() const {
  std::optional<std::string> shortForm;
  if (unitSymbol && !trimView(*unitSymbol).empty()) {
    shortForm = trimText(*unitSymbol);
  } else if (unitCode) {
    shortForm = trimText(*unitCode);
  }
  const std::string name = unitName ? trimText(*unitName) : std::string();
  if (!name.empty() && shortForm && !shortForm->empty() && !equalsIgnoringCase(name, *shortForm)) {
    return name + " (" + *shortForm + ")";
  }
  if (!name.empty()) return name;
  return shortForm.value_or(std::string());
}

std::string StockItem::quantityWithUnit(double quantity) const {
  if (countingUnitName && countingUnitFactor != 1) return describeQuantity(quantity);
  std::string text = formatStockQuantity(quantity);
  const std::string label = unitShortLabel();
  if (!label.empty()) text += " " + label;
  return text;
}

std::string StockItem::describeQuantity(double quantity) const {
  const std::string baseName = unitName ? *unitName : unitShortLabel();
  const std::string baseSymbol = unitSymbol ? *unitSymbol : unitCode.value_or(std::string());
  return describeStock(countingUnitCategory, countingUnitIsPack, countingUnitName, countingUnitSymbol.value_or(""),
                       unitCategory.value_or("quantity"), baseName, countingUnitFactor, quantity, baseSymbol);
}

std::vector<StockItem> readStockItems(const json& rows) {
  std::vector<StockItem> lines;
  if (!rows.is_array()) return lines;
  lines.reserve(rows.size());
  std::size_t index = 0;
  for (const auto& row : rows) {
    ++index;
    if (!row.is_object()) {
      g_warning("Stock row %zu is not an object; it was left out", index);
      continue;
    }
    StockItem line = StockItem::fromJson(row);
    if (line.id == 0) {
      g_warning("Stock row %zu has no usable id; it was left out", index);
      continue;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

StockMovement StockMovement::fromJson(const json& object) {
  StockMovement movement;
  movement.id = idOf(jsonMember(object, "id"));
  movement.productId = idOf(memberOr(object, "product", "product_id"));
  movement.productName = flatOrDetails(object, "product_name", "product_details", "name");
  movement.productSku = flatOrDetails(object, "product_sku", "product_details", "sku");
  movement.warehouseId = idOf(memberOr(object, "warehouse", "warehouse_id"));
  movement.warehouseName = flatOrDetails(object, "warehouse_name", "warehouse_details", "name");
  movement.movementType = textOrEmpty(jsonMember(object, "movement_type"));
  movement.movementTypeDisplay = textOrEmpty(memberOr(object, "movement_type_display", "movement_type"));
  movement.quantity = real(jsonMember(object, "quantity"));
  movement.unitCost = optReal(jsonMember(object, "unit_cost"));
  movement.quantityBefore = real(jsonMember(object, "quantity_before"));
  movement.quantityAfter = real(jsonMember(object, "quantity_after"));
  movement.performedByName = scalarText(memberOr(object, "performed_by_name", "performed_by"));
  movement.referenceType = scalarText(jsonMember(object, "reference_type"));
  movement.referenceId = scalarText(jsonMember(object, "reference_id"));
  movement.reason = scalarText(jsonMember(object, "reason")).value_or(std::string());
  movement.notes = scalarText(jsonMember(object, "notes")).value_or(std::string());
  movement.createdAt = time(jsonMember(object, "created_at")).value_or(currentTimestamp());
  const auto unitCode = scalarText(jsonMember(object, "unit_code"));
  if (unitCode && !trimView(*unitCode).empty()) movement.unitCode = unitCode;
  movement.convertedQuantity = optReal(jsonMember(object, "converted_quantity"));
  movement.convertedUnitCode = scalarText(jsonMember(object, "converted_unit_code"));
  return movement;
}

nlohmann::ordered_json StockMovement::toJson() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = id;
  out["product"] = productId;
  out["product_name"] = productName;
  out["product_sku"] = productSku;
  out["warehouse"] = warehouseId;
  out["warehouse_name"] = warehouseName;
  out["movement_type"] = movementType;
  out["movement_type_display"] = movementTypeDisplay;
  out["quantity"] = quantity;
  putIfSet(out, "unit_cost", unitCost);
  out["quantity_before"] = quantityBefore;
  out["quantity_after"] = quantityAfter;
  putIfSet(out, "performed_by_name", performedByName);
  putIfSet(out, "reference_type", referenceType);
  putIfSet(out, "reference_id", referenceId);
  out["reason"] = reason;
  out["notes"] = notes;
  out["created_at"] = timeText(createdAt);
  putIfSet(out, "unit_code", unitCode);
  putIfSet(out, "converted_quantity", convertedQuantity);
  putIfSet(out, "converted_unit_code", convertedUnitCode);
  return out;
}

bool StockMovement::isInbound() const {
  static constexpr std::array<std::string_view, 6> inbound{"purchase_receipt",   "production",  "return_from_customer",
                                                           "transfer_in",        "adjustment_in", "opening_stock"};
  for (const auto type : inbound) {
    if (movementType == type) return true;
  }
  return false;
}

std::string StockMovement::quantityLabel() const {
  std::string label = (isInbound() ? "+" : "-") + formatStockQuantity(std::fabs(quantity));
  if (unitCode && !trimView(*unitCode).empty()) label += " " + trimText(*unitCode);
  if (convertedQuantity && convertedUnitCode && !trimView(*convertedUnitCode).empty()) {
    label += " (" + formatStockQuantity(*convertedQuantity) + " " + trimText(*convertedUnitCode) + ")";
  }
  return label;
}
