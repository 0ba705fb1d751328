#include "data/models/catalogue/unit_of_measurement.hpp"

#include <nlohmann/json.hpp>

#include "core/utils/enum_table.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"

namespace {

constexpr auto kCategories = makeEnumTable(UnitCategory::custom, {
    {UnitCategory::quantity, "quantity", "Quantity"},
    {UnitCategory::weight, "weight", "Weight"},
    {UnitCategory::volume, "volume", "Volume"},
    {UnitCategory::length, "length", "Length"},
    {UnitCategory::area, "area", "Area"},
    {UnitCategory::time, "time", "Time"},
    {UnitCategory::packaging, "packaging", "Packaging"},
    {UnitCategory::custom, "custom", "Custom"},
});

std::string textOf(const JsonFields& fields, std::string_view key, std::string_view fallback = {}) {
  const auto* value = fields.find(key);
  if (!value) return std::string(fallback);
  return value->is_string() ? value->get<std::string>() : value->dump();
}

std::int64_t lenientInteger(const JsonFields& fields, std::string_view key) {
  const auto* value = fields.find(key);
  if (!value || value->is_boolean()) return 0;
  if (value->is_number() || value->is_string()) return json_value::integer(*value).value_or(0);
  return 0;
}

// true or false as given; a text is true only when it reads "true" in any letter case; else the default.
bool unitFlag(const JsonFields& fields, std::string_view key, bool fallback) {
  const auto* value = fields.find(key);
  if (!value) return fallback;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_string()) return lowerText(value->get<std::string>()) == "true";
  return fallback;
}

}  // namespace

std::string_view unitCategoryValue(UnitCategory category) { return kCategories.wire(category); }
std::string_view unitCategoryLabel(UnitCategory category) { return kCategories.label(category); }
UnitCategory unitCategoryFromValue(std::string_view text) { return kCategories.fromWire(lowerText(text)); }

UnitOfMeasurement UnitOfMeasurement::fromJson(const nlohmann::json& json) {
  const JsonFields fields(json);
  UnitOfMeasurement unit;
  unit.id = lenientInteger(fields, "id");
  unit.name = textOf(fields, "name");
  unit.code = textOf(fields, "code");
  unit.symbol = textOf(fields, "symbol");
  unit.category = unitCategoryFromValue(textOf(fields, "category", "custom"));
  unit.decimalPlaces = lenientInteger(fields, "decimal_places");
  const auto* factor = fields.find("conversion_factor");
  unit.conversionFactor = factor && !factor->is_boolean() ? json_value::number(*factor).value_or(1) : 1;
  unit.isBaseUnit = unitFlag(fields, "is_base_unit", false);
  unit.isActive = unitFlag(fields, "is_active", true);
  unit.tenantSpecific = unitFlag(fields, "tenant_specific", false);
  unit.description = textOf(fields, "description");
  return unit;
}

nlohmann::json UnitOfMeasurement::toJson() const {
  nlohmann::json json = nlohmann::json::object();
  if (id && *id > 0) json["id"] = *id;
  json["name"] = name;
  json["code"] = code;
  if (!symbol.empty()) json["symbol"] = symbol;
  json["category"] = unitCategoryValue(category);
  json["decimal_places"] = decimalPlaces;
  json["is_base_unit"] = isBaseUnit;
  json["conversion_factor"] = conversionFactor;
  json["is_active"] = isActive;
  json["tenant_specific"] = tenantSpecific;
  if (!description.empty()) json["description"] = description;
  return json;
}
