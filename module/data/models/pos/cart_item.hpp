#pragma once
// One line of the till's cart. The line keeps the identifiers of its product and variant; the catalogue
// records themselves join the line with the catalogue's models.

#include <cstdint>
#include <optional>
#include <string>

#include "core/utils/date_time.hpp"

struct CartItem {
  std::string id = {};  // unique in the cart
  std::optional<std::int64_t> productId = {};
  std::string productName = {};
  std::optional<std::int64_t> variantId = {};
  int quantity = 1;  // in sell units, free units included
  double unitPrice = 0.0;  // one sell unit, tax included
  std::optional<double> discount = {};  // per unit
  std::string notes = {};
  Timestamp addedAt = {};
  std::optional<std::int64_t> unitId = {};  // the sell unit
  std::string unitLabel = {};
  double unitsPerItem = 1.0;  // base units in one sell unit
  int freeUnits = 0;  // given free by a free-with rule

  bool operator==(const CartItem&) const = default;
};
