#pragma once
// A pack in which a product is sold (a box of 12, a crate of 24), and the label of a sales line sold in
// one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/utils/pack_units.hpp"

struct ProductPackSize {
  std::optional<std::int64_t> id;
  std::int64_t unitId = 0;  // the unit in which the pack is counted
  std::string unitName;
  std::string unitCode;
  std::string unitSymbol;
  std::string unitCategory = "packaging";  // a unit category's wire value
  double quantity = 1;                     // base units of the product in one pack
  std::optional<double> sellingPrice;      // the price of one whole pack
  std::string barcode;
  bool isActive = true;

  // `id` and `unit_id` must be numbers when present (else `JsonReadError`); a quantity that is not a
  // number reads 1; only the boolean false makes a pack inactive.
  static ProductPackSize fromJson(const nlohmann::json& json);
  // Every key but `id` always; `selling_price` null without a price.
  nlohmann::json toJson() const;
  // What the pack contributes when a product's packs are saved: unit, quantity, price, trimmed barcode
  // and whether it is active (a pack switched off stays off when the list is saved again).
  nlohmann::json toPayload() const;
  // The pack as pack sizing reads it.
  PackSize packSize() const;

  // Unit code, symbol and category take no part.
  bool operator==(const ProductPackSize& other) const;
};

// "Juice (Crate of 24 btl)": the product name with the pack label and its content; the bare name for a
// blank label, and "Juice (Crate)" for a pack of 1 (or of none).
std::string packLineName(std::string_view productName, std::string_view packLabel,
                         std::optional<std::string_view> baseUnitSymbol, double unitsPerPack);
