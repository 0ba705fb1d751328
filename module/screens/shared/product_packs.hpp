#pragma once
// A product's unit and packs as the pack sizing of core/utils/pack_units reads them.

#include "core/utils/pack_units.hpp"
#include "data/models/catalogue/product.hpp"

// A unit, and the product's units and packs, as pack sizing reads them.
PackUnitMeasure measureOf(const UnitOfMeasurement& unit);
PackProduct packProductOf(const Product& product);
