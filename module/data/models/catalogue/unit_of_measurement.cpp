/*
 * Holds the table that links each unit category with its wire value and label, and converts units
 * of measurement from and to JSON. Reading fills gaps with defaults, and a category that is absent
 * or unknown ends as custom. Writing leaves out an empty symbol or description and an id that is
 * not above 0.
 */
#include "data/models/catalogue/unit_of_measurement.hpp"

#include "core/utils/enum_table.hpp"
#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/models/catalogue/catalogue_json.hpp"

namespace {

// The first argument is the member given for a text that matches no row. Wire values must stay in
// lower case, because `unitCategoryFromValue` lowers the text before it looks it up; "WEIGHT" is
// found as "weight".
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

// true or false as given; a text is true only when it reads "true" in any letter case; else the default.
bool unitFlag(const JsonFields& fields, std::string_view key, bool fallback) {
  const auto* value = fields.find(key);
  if (!value) return fallback;
  if (value->is_boolean()) return value->get<bool>();
  // A text other than "true" gives false even where the default is true: `is_active` as the text
  // "1" switches the unit off, whereas the number 1 falls through to the default.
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
  using namespace catalogue_json;
  unit.id = lenientInteger(fields.find("id"));
  unit.name = textForm(fields.find("name"));
  unit.code = textForm(fields.find("code"));
  unit.symbol = textForm(fields.find("symbol"));
  unit.category = unitCategoryFromValue(textForm(fields.find("category"), "custom"));
  unit.decimalPlaces = lenientInteger(fields.find("decimal_places"));
  // Only a factor that cannot be had becomes 1; a 0 that was sent stays 0.
  unit.conversionFactor = numberOf(fields.find("conversion_factor")).value_or(1);
  unit.isBaseUnit = unitFlag(fields, "is_base_unit", false);
  unit.isActive = unitFlag(fields, "is_active", true);
  unit.tenantSpecific = unitFlag(fields, "tenant_specific", false);
  unit.description = textForm(fields.find("description"));
  // A unit without stamps takes the time of reading, so reading it twice can give records that
  // compare unequal.
  unit.createdAt = timestampOrNow(fields.find("created_at"));
  unit.updatedAt = timestampOrNow(fields.find("updated_at"));
  return unit;
}

nlohmann::json UnitOfMeasurement::toJson() const {
  nlohmann::json json = nlohmann::json::object();
  // Being set is not enough: `fromJson` sets the id to 0 when the key is absent, and that 0 must
  // not go out as an identifier.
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
