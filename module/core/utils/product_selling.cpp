/*
 * Reads a product's selling values from JSON and derives price, stock and availability from them.
 * sellingPack decides whether the product is sold by the pack, and sellPrice, sellStock,
 * sellableCount and isSellOut all follow that decision, so they agree on the unit. isLowStockValue
 * does not: it compares the undivided stock quantity.
 */
#include "core/utils/product_selling.hpp"

#include <algorithm>
#include <cmath>

#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"

namespace {

double numberAt(const nlohmann::json& json, const char* key, double fallback) {
  if (!json.contains(key)) return fallback;
  return json_value::number(json.at(key)).value_or(fallback);
}

bool flagAt(const nlohmann::json& json, const char* key, bool fallback) {
  // An explicit null counts as absent, so "track_inventory": null leaves tracking on.
  if (!json.contains(key) || json.at(key).is_null()) return fallback;
  return json_value::isTrue(json.at(key), FlagRule::trueText());
}

}  // namespace

ProductSelling ProductSelling::fromJson(const nlohmann::json& product) {
  ProductSelling selling;
  if (!product.is_object()) return selling;
  selling.name = product.contains("name") ? json_value::text(product.at("name")).value_or(std::string()) : std::string();
  for (const char* key : {"image", "image_url"}) {
    // An empty "image" does not end the search; "image_url" is tried next.
    if (product.contains(key) && product.at(key).is_string() && !product.at(key).get<std::string>().empty()) {
      selling.image = product.at(key).get<std::string>();
      break;
    }
  }
  selling.sellingPrice = numberAt(product, "selling_price", 0);
  selling.stockQuantity = numberAt(product, "stock_quantity", 0);
  selling.lowStockThreshold = numberAt(product, "low_stock_threshold", 10);
  selling.reorderPoint = numberAt(product, "reorder_point", 5);
  selling.trackInventory = flagAt(product, "track_inventory", true);
  selling.allowBackorder = flagAt(product, "allow_backorder", false);
  selling.isActive = flagAt(product, "is_active", true);
  if (product.contains("warehouse_unit") && product.at("warehouse_unit").is_object()) {
    selling.warehouseUnit = PackSize::fromJson(product.at("warehouse_unit"));
  }
  if (product.contains("unit_details") && product.at("unit_details").is_object()) {
    selling.baseUnitId = PackUnitMeasure::fromJson(product.at("unit_details")).id;
  }
  return selling;
}

const PackSize* ProductSelling::sellingPack() const {
  // Written as a negated comparison so that a quantity that is not a number is refused too.
  // sellStock relies on this when it divides by the quantity.
  if (!warehouseUnit || !(warehouseUnit->quantity > 0)) return nullptr;
  const bool otherUnit = !baseUnitId || warehouseUnit->unitId != *baseUnitId;
  // With no known base unit, even a pack of 1 counts as another unit. The pointer refers into this
  // object and is valid only while warehouseUnit is unchanged.
  if (otherUnit || warehouseUnit->quantity != 1) return &*warehouseUnit;
  return nullptr;
}

double ProductSelling::sellPrice() const {
  const PackSize* pack = sellingPack();
  if (!pack) return sellingPrice;
  // Without a price of its own, a pack of 12 at a unit price of 2.5 costs 30.
  return pack->sellingPrice.value_or(sellingPrice * pack->quantity);
}

double ProductSelling::sellStock() const {
  const PackSize* pack = sellingPack();
  return pack ? stockQuantity / pack->quantity : stockQuantity;
}

std::int64_t ProductSelling::sellableCount() const {
  // Division can land just under a whole number: 0.3 / 0.1 gives 2.9999999999999996, which would
  // count as 2 without the small addition.
  const double whole = std::floor(sellStock() + 0.000000001);
  if (std::isnan(whole)) return 0;
  constexpr double limit = 9.2e18;  // within the range of a 64-bit integer
  // Converting a double outside the integer's range is undefined, hence the clamp; it would let a
  // NaN through, which is why that is handled first.
  return static_cast<std::int64_t>(std::clamp(whole, -limit, limit));
}

bool ProductSelling::isSellOut() const {
  if (!trackInventory || allowBackorder) return false;
  if (sellingPack()) return sellableCount() < 1;
  // Without a pack, a fraction can still be sold: 0.4 left is not sold out, while 0.0004 is. With
  // a pack of 12, a stock of 11 is sold out already.
  return stockQuantity < 0.0005;
}

bool ProductSelling::isLowStockValue() const {
  // A threshold that is not a number leaves the reorder point.
  const double threshold = lowStockThreshold > reorderPoint ? lowStockThreshold : reorderPoint;
  return isActive && trackInventory && stockQuantity <= threshold;
}
