/*
 * Turns list state and single products into the words, colours and choices the catalogue shows.
 * The functions keep no state and change nothing they are given, so widgets can call them on each
 * build. Quantities go through catalogueQuantityText, both for the stock line of a product and for
 * the figures bar, so the two write numbers alike.
 */
#include "screens/products/product_list_rules.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/utils/price_formatter.hpp"
#include "core/utils/pack_units.hpp"
#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"

using json = nlohmann::json;

// The order of the tests decides the status: tracking is asked first, so an untracked product with
// quantity 0 is not called out, and out is asked before low, so an empty shelf never shows as low.
CatalogueStock catalogueStockOf(const Product& product) {
  if (!product.trackInventory) return CatalogueStock::untracked;
  // Tiny remainders count as nothing left: 0.0004 is out, as its text with 3 decimals would read
  // 0. A negative quantity is out too.
  if (product.stockQuantity < 0.0005) return CatalogueStock::out;
  if (product.isLowStockValue()) return CatalogueStock::low;
  return CatalogueStock::in;
}

ui::Color catalogueStockColour(CatalogueStock stock) {
  switch (stock) {
    case CatalogueStock::out:
      return ui::Color::rgb(0xEF4444);
    case CatalogueStock::low:
      return ui::Color::rgb(0xF59E0B);
    case CatalogueStock::in:
      return ui::Color::rgb(0x10B981);
    case CatalogueStock::untracked:
      break;
  }
  return ui::Color::rgb(0x64748B);
}

std::string catalogueStockTag(CatalogueStock stock) {
  switch (stock) {
    case CatalogueStock::out:
      return "Out";
    case CatalogueStock::low:
      return "Low";
    case CatalogueStock::in:
      return "In";
    case CatalogueStock::untracked:
      break;
  }
  return {};
}

std::string catalogueQuantityText(double quantity) {
  if (!std::isfinite(quantity)) return numberText(quantity);
  return formatQuantity(quantity);
}

std::string catalogueStockText(const Product& product) {
  if (product.trackInventory) return catalogueQuantityText(product.stockQuantity) + " " + product.formattedUnit();
  if (product.stockQuantity > 0) return catalogueQuantityText(product.stockQuantity) + " ready";
  return "Not counted";
}

std::string catalogueCostText(double cost) { return PriceFormatter::format(cost); }

bool catalogueFiltered(const ProductsState& state) {
  // Only a plain true is the unfiltered setting of active-only; false and an unset value both
  // count as a filter.
  return state.selectedCategoryId.has_value() || state.stockStatus.has_value() || state.minPrice.has_value() ||
         state.maxPrice.has_value() || state.showOnlyActive != std::optional<bool>(true);
}

std::string catalogueCountText(std::size_t loaded, std::optional<std::int64_t> total) {
  const auto count = static_cast<std::int64_t>(loaded);
  // With 40 loaded, a total of 40 or no total gives "40 products"; a total of 132 gives "40 of 132
  // products".
  if (!total || *total == count) return countText(count, "product");
  return fmt::format("{} of {}", count, countText(*total, "product"));
}

namespace {

// The first present figure of the keys, as a whole number where it is one.
std::optional<std::string> figureOf(const json& stats, std::initializer_list<const char*> keys) {
  if (!stats.is_object()) return std::nullopt;
  for (const char* key : keys) {
    const auto found = stats.find(key);
    // A missing or null key passes on to the next one, and so does a value that is neither number
    // nor text. With low_stock_count null and low_stock_products 3, the figure is "3".
    if (found == stats.end() || found->is_null()) continue;
    if (const auto value = json_value::number(*found)) return catalogueQuantityText(*value);
    if (const auto text = json_value::text(*found)) return *text;
  }
  return std::nullopt;
}

}  // namespace

CatalogueStockFigures catalogueStockFigures(const json& stats) {
  CatalogueStockFigures figures;
  if (auto low = figureOf(stats, {"low_stock_count", "low_stock_products"})) figures.low = *low + " low stock";
  if (auto out = figureOf(stats, {"out_of_stock", "out_of_stock_products"})) figures.out = *out + " out of stock";
  return figures;
}

std::optional<Product> findScannedProduct(const ProductList& products, const std::string& code) {
  for (const auto& product : products) {
    if (product.barcode == code || product.sku == code ||
        std::find(product.barcodes.begin(), product.barcodes.end(), code) != product.barcodes.end()) {
      return product;
    }
  }
  return std::nullopt;
}

std::string cataloguePriceText(std::optional<double> value) { return value ? inTypedForm(numberText(*value)) : std::string(); }

std::string catalogueStockStatusLabel(const std::string& status) {
  std::string label = status;
  std::replace(label.begin(), label.end(), '_', ' ');
  return label;
}

std::optional<std::int64_t> catalogueChosenWarehouse(const std::vector<WarehouseListItem>& warehouses,
                                                     std::optional<std::int64_t> inWarehouseId) {
  // An id that is not among the listed warehouses shows as no choice; the list state itself is
  // left as it is.
  if (!inWarehouseId) return std::nullopt;
  for (const auto& warehouse : warehouses) {
    if (warehouse.id == *inWarehouseId) return inWarehouseId;
  }
  return std::nullopt;
}
