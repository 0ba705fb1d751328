#pragma once
// A variant of a product with its own sku, prices and stock.

#include <cstdint>
#include <optional>
#include <string>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"

struct ProductVariant {
  std::int64_t id = 0;
  std::int64_t productId = 0;
  std::string name;
  std::string sku;
  std::string barcode;
  nlohmann::json attributes = nlohmann::json::object();  // such as size → L
  double costPrice = 0;
  double sellingPrice = 0;
  double stockQuantity = 0;
  std::optional<std::string> image;  // as given, no address conversion
  bool isActive = true;
  Timestamp createdAt = currentTimestamp();
  Timestamp updatedAt = createdAt;

  // Numbers may come as text; `is_active` must be a boolean when present (else `JsonReadError`).
  static ProductVariant fromJson(const nlohmann::json& json);
  // The product's identifier under `product`; no time stamps.
  nlohmann::json toJson() const;
  // "size: L, colour: red"; empty for no attributes.
  std::string attributeDisplay() const;

  bool operator==(const ProductVariant&) const = default;
};
