#include "data/models/catalogue/catalogue_lookup_rows.hpp"

#include <string>

#include <nlohmann/json.hpp>

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"

namespace {

// An integer as given, another number truncated, any other value read from its text form.
std::optional<std::int64_t> categoryInteger(const nlohmann::json* value) {
  if (!value || value->is_null() || value->is_boolean()) return std::nullopt;
  if (value->is_number() || value->is_string()) return json_value::integer(*value);
  return json_value::integer(nlohmann::json(value->dump()));
}

// true and false as given, a number true unless 0, the texts "true", "1", "yes" and "false", "0", "no"
// (trimmed, any letter case); anything else gives the fallback.
bool categoryFlag(const nlohmann::json* value, bool fallback) {
  if (!value || value->is_null()) return fallback;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_number()) return value->get<double>() != 0;
  const std::string text = lowerText(trimText(value->is_string() ? value->get<std::string>() : value->dump()));
  if (text == "true" || text == "1" || text == "yes") return true;
  if (text == "false" || text == "0" || text == "no") return false;
  return fallback;
}

}  // namespace

UnitsTableCompanion unitRow(const UnitOfMeasurement& unit) {
  return UnitsTableCompanion{.id = unit.id.value_or(0),
                             .name = unit.name,
                             .code = unit.code,
                             .symbol = unit.symbol,
                             .category = std::string(unitCategoryValue(unit.category)),
                             .decimalPlaces = unit.decimalPlaces,
                             .isBaseUnit = unit.isBaseUnit,
                             .conversionFactor = unit.conversionFactor,
                             .isActive = unit.isActive};
}

UnitOfMeasurement unitOf(const UnitsTableData& row) {
  UnitOfMeasurement unit;
  unit.id = row.id;
  unit.name = row.name;
  unit.code = row.code;
  unit.symbol = row.symbol;
  unit.category = unitCategoryFromValue(row.category);
  unit.decimalPlaces = row.decimalPlaces;
  unit.isBaseUnit = row.isBaseUnit;
  unit.conversionFactor = row.conversionFactor;
  unit.isActive = row.isActive;
  return unit;
}

std::optional<CategoriesTableCompanion> categoryRow(const nlohmann::json& category) {
  const JsonFields fields(category);
  const auto id = categoryInteger(fields.find("id"));
  if (!id) return std::nullopt;
  std::optional<std::int64_t> parentId;
  if (const auto* parent = fields.find("parent"); parent && parent->is_object()) {
    parentId = categoryInteger(JsonFields(*parent).find("id"));
  } else {
    parentId = categoryInteger(fields.findFirst({"parent", "parent_id"}));
  }
  return CategoriesTableCompanion{.id = *id,
                                  .name = fields.text("name"),
                                  .parentId = parentId,
                                  .isActive = categoryFlag(fields.find("is_active"), true),
                                  .dataJson = category.dump()};
}
