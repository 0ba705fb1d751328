/*
 * Copies units of measurement field by field into rows of the local store and back, and turns a
 * category from JSON into a row. A unit passes through a typed record in both directions, its
 * category held as text in the column. A category goes one way only, read leniently from the JSON
 * without a `Category` being built.
 */
#include "data/models/catalogue/catalogue_lookup_rows.hpp"

#include <string>

#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"
#include "data/models/catalogue/catalogue_json.hpp"

UnitsTableCompanion unitRow(const UnitOfMeasurement& unit) {
  // A unit without an id is stored under 0, and `unitOf` gives it back with the id 0, not with
  // none.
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
  const auto id = catalogue_json::integerByText(fields.find("id"));
  if (!id) return std::nullopt;
  std::optional<std::int64_t> parentId;
  // A nested parent is asked for its own id, and `parent_id` is then not looked at; otherwise a
  // bare id under either key serves. {"id": "7", "parent": {"id": 3}} and {"id": 7, "parent_id":
  // "3"} both give id 7 and parentId 3.
  if (const auto* parent = fields.find("parent"); parent && parent->is_object()) {
    parentId = catalogue_json::integerByText(JsonFields(*parent).find("id"));
  } else {
    parentId = catalogue_json::integerByText(fields.findFirst({"parent", "parent_id"}));
  }
  return CategoriesTableCompanion{.id = *id,
                                  .name = fields.text("name"),
                                  .parentId = parentId,
                                  .isActive = catalogue_json::yesNoFlag(fields.find("is_active"), true),
                                  .dataJson = category.dump()};
}
