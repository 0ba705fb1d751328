/*
 * Copies a product's unit and pack sizes into the plain structures that pack sizing reads;
 * packProductOf converts the unit through measureOf and sets unitDetails only when the product has
 * a unit.
 */
#include "screens/shared/product_packs.hpp"

#include <string>

PackUnitMeasure measureOf(const UnitOfMeasurement& unit) {
  PackUnitMeasure measure;
  measure.id = unit.id;
  measure.name = unit.name;
  measure.code = unit.code;
  measure.symbol = unit.symbol;
  measure.category = std::string(unitCategoryValue(unit.category));
  measure.conversionFactor = unit.conversionFactor;
  return measure;
}

PackProduct packProductOf(const Product& product) {
  PackProduct packs;
  if (product.unit) packs.unitDetails = measureOf(*product.unit);
  for (const auto& pack : product.packSizes) packs.packSizes.push_back(pack.packSize());
  return packs;
}
