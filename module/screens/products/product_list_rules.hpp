#pragma once
// What the product catalogue shows, worked out from the list state and one product at a time: the stock
// status and text of cards and rows, whether the list is filtered, the figures bar's texts, the product a
// scanned code names, the price limits typed in the filter panel and the warehouse choice.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "data/models/catalogue/product.hpp"
#include "data/models/warehouse/warehouse.hpp"
#include "providers/products_state.hpp"
#include "ui/backend.hpp"

// `untracked`: the product does not track inventory; `out` below 0.0005; `low` at or below its threshold.
enum class CatalogueStock { untracked, out, low, in };

CatalogueStock catalogueStockOf(const Product& product);
// Red, amber, green, or grey for an untracked product.
ui::Color catalogueStockColour(CatalogueStock stock);
// "Out", "Low" or "In" (empty for an untracked product).
std::string catalogueStockTag(CatalogueStock stock);
// "12 kg" for tracked products; "3 ready" or "Not counted" for the others.
std::string catalogueStockText(const Product& product);
// Whole quantities without decimals; others with at most 3, trailing zeros dropped.
std::string catalogueQuantityText(double quantity);
// A plain number with exactly 2 decimals, no currency.
std::string catalogueCostText(double cost);

// A category, a stock status or a price limit is chosen, or active-only is off (search and warehouse
// do not count).
bool catalogueFiltered(const ProductsState& state);

// "40 products", or "40 of 132 products" when the total differs from what is loaded.
std::string catalogueCountText(std::size_t loaded, std::optional<std::int64_t> total);
// The business-wide figures of the dashboard map: "3 low stock", "1 out of stock", each when present.
struct CatalogueStockFigures {
  std::optional<std::string> low;
  std::optional<std::string> out;
};
CatalogueStockFigures catalogueStockFigures(const nlohmann::json& stats);

// The first listed product whose barcode or SKU is the code, or whose barcodes hold it (exact, case kept).
std::optional<Product> findScannedProduct(const ProductList& products, const std::string& code);

// The text a price field starts from: "12.0", "12.5", or empty for none.
std::string cataloguePriceText(std::optional<double> value);

// "in stock" for "in_stock": the stock status chip's label.
std::string catalogueStockStatusLabel(const std::string& status);

// The warehouse the row shows as chosen: `inWarehouseId` when it is one of the listed warehouses.
std::optional<std::int64_t> catalogueChosenWarehouse(const std::vector<WarehouseListItem>& warehouses,
                                                     std::optional<std::int64_t> inWarehouseId);
