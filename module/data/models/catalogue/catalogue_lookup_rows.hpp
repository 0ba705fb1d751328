#pragma once
// The catalogue lookups as rows of the local store and back.

#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "data/database/tables/categories_table.hpp"
#include "data/database/tables/units_table.hpp"
#include "data/models/catalogue/unit_of_measurement.hpp"

UnitsTableCompanion unitRow(const UnitOfMeasurement& unit);
UnitOfMeasurement unitOf(const UnitsTableData& row);

// A category of the server's list as a local row: the key fields in their columns, the whole object in
// `data_json`. None for a category without an id.
std::optional<CategoriesTableCompanion> categoryRow(const nlohmann::json& category);
