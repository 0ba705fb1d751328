#pragma once
// The selling-unit values of a product read from its JSON: the selling pack of its warehouse, the price
// and stock in selling units, sold out and low stock.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/utils/pack_units.hpp"

struct ProductSelling {
  std::string name;
  std::string image;  // the image address; empty without one
  double sellingPrice = 0;
  double stockQuantity = 0;
  double lowStockThreshold = 10;
  double reorderPoint = 5;
  bool trackInventory = true;
  bool allowBackorder = false;
  bool isActive = true;
  std::optional<PackSize> warehouseUnit;
  std::optional<std::int64_t> baseUnitId;

  static ProductSelling fromJson(const nlohmann::json& product);

  // The warehouse unit when it is one: present, a quantity above 0, and another unit than the base unit
  // or a quantity other than 1.
  const PackSize* sellingPack() const;
  // The price of one selling unit: the pack's price (or the unit price times the pack) for a real pack.
  double sellPrice() const;
  // The stock counted in selling units.
  double sellStock() const;
  // The whole selling units in stock; a stock a hair (1e-9) below a whole number counts as that number.
  std::int64_t sellableCount() const;
  // Tracked, no backorder, and less than one selling unit left.
  bool isSellOut() const;
  // Active, tracked, and at most the larger of the low-stock threshold and the reorder point.
  bool isLowStockValue() const;
};
