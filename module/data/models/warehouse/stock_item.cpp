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

// None for null, else `idOf`.
std::optional<std::int64_t> idUnlessNull(const json& value) {
  if (value.is_null()) return std::nullopt;
  return idOf(value);
}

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

// A reader of the key's value, or of the nested path that stands for it.
template <typename Function>
constexpr auto onNested(Function function) {
  return [function](const json& line, const char* key) { return function(nested(line, key)); };
}

// `flatOrDetails` of the key and the details object's entry.
constexpr auto flatOrDetailsText(const char* details, const char* entry) {
  return [details, entry](const json& object, const char* key) { return flatOrDetails(object, key, details, entry); };
}

std::string scalarTextOrEmpty(const json& value) { return scalarText(value).value_or(std::string()); }

constexpr auto lineFlag = [](const json& value) { return json_value::isTrue(value, kLineFlag); };
constexpr auto optTime = onValue(inventory_json::time);
constexpr auto nowUnlessSet = onValue([](const json& value) { return inventory_json::time(value).value_or(currentTimestamp()); });
// A unit code: none when blank.
constexpr auto unitCodeOf = onValue([](const json& value) {
  auto code = scalarText(value);
  if (code && trimView(*code).empty()) code.reset();
  return code;
});

// The line's keys but the units, which read from the unit and product objects as well.
const auto kStockItemFields = std::tuple{TAVRIN_STOCK_ITEM_FIELDS(TAVRIN_INVENTORY_FIELD, StockItem)};

using Movement = StockMovement;
const auto kMovementFields = std::tuple{
    field("id", &Movement::id, onValue(idOf)),
    field("product", &Movement::productId, orKey("product_id", onValue(idOf))),
    field("product_name", &Movement::productName, flatOrDetailsText("product_details", "name")),
    field("product_sku", &Movement::productSku, flatOrDetailsText("product_details", "sku")),
    field("warehouse", &Movement::warehouseId, orKey("warehouse_id", onValue(idOf))),
    field("warehouse_name", &Movement::warehouseName, flatOrDetailsText("warehouse_details", "name")),
    field("movement_type", &Movement::movementType, onValue(textOrEmpty)),
    field("movement_type_display", &Movement::movementTypeDisplay, orKey("movement_type", onValue(textOrEmpty))),
    field("quantity", &Movement::quantity, onValue(real)),
    field("unit_cost", &Movement::unitCost, onValue(optReal), Put::ifSet),
    field("quantity_before", &Movement::quantityBefore, onValue(real)),
    field("quantity_after", &Movement::quantityAfter, onValue(real)),
    field("performed_by_name", &Movement::performedByName, orKey("performed_by", onValue(scalarText)), Put::ifSet),
    field("reference_type", &Movement::referenceType, onValue(scalarText), Put::ifSet),
    field("reference_id", &Movement::referenceId, onValue(scalarText), Put::ifSet),
    field("reason", &Movement::reason, onValue(scalarTextOrEmpty)),
    field("notes", &Movement::notes, onValue(scalarTextOrEmpty)),
    field("created_at", &Movement::createdAt, nowUnlessSet),
    field("unit_code", &Movement::unitCode, unitCodeOf, Put::ifSet),
    field("converted_quantity", &Movement::convertedQuantity, onValue(optReal), Put::ifSet),
    field("converted_unit_code", &Movement::convertedUnitCode, onValue(scalarText), Put::ifSet),
};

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

  auto item = readFields<StockItem>(line, kStockItemFields);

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
  nlohmann::ordered_json out = writeFields(*this, kStockItemFields);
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

StockMovement StockMovement::fromJson(const json& object) { return readFields<StockMovement>(object, kMovementFields); }

nlohmann::ordered_json StockMovement::toJson() const { return writeFields(*this, kMovementFields); }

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
