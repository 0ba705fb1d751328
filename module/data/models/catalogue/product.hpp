#pragma once
// The catalogue record nearly every module reads: built once from the server's answer or the local
// product cache, written back for the cache, compared by value, and replaced as a whole on a change.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/catalogue/category.hpp"
#include "data/models/catalogue/product_pack_size.hpp"
#include "data/models/catalogue/product_variant.hpp"
#include "data/models/catalogue/unit_of_measurement.hpp"
#include "data/models/record_fields.hpp"

struct ProductSelling;

// The profit on one unit sold at a price before tax, and its share of that price in percent (0 without
// a price). Tax is not the business's: the margin of a taxable product is taken on its price before tax.
struct ProfitMargin {
  double profit = 0;
  double percent = 0;
};
ProfitMargin profitMargin(double cost, double sellingPriceBeforeTax);

using FreeWithNames = std::map<std::int64_t, std::string>;

#define TAVRIN_PRODUCT_FIELDS(F, R) \
  F(R, std::optional<std::int64_t>, id, {}, "id", kOptId) \
  F(R, std::string, name, {}, "name", kText) \
  F(R, std::string, slug, {}, "slug", kText) \
  F(R, std::string, sku, {}, "sku", kText) \
  F(R, std::string, barcode, {}, "barcode", kText) \
  F(R, std::string, hsCode, {}, "hs_code", kHsCode) \
  F(R, std::vector<std::string>, barcodes, {}, "barcodes", kTexts) \
  F(R, std::string, description, {}, "description", kText) \
  F(R, std::string, shortDescription, {}, "short_description", kText) \
  F(R, std::optional<Category>, category, {}, "category", kCategory) \
  F(R, std::vector<std::string>, tags, {}, "tags", kTexts) \
  F(R, double, costPrice, 0, "cost_price", kNumber) \
  F(R, double, sellingPrice, 0, "selling_price", kNumber) \
  F(R, std::optional<double>, wholesalePrice, {}, "wholesale_price", kOptNumber) \
  F(R, double, taxRate, 0, "tax_rate", kNumber) /* percent */ \
  F(R, std::optional<std::int64_t>, taxConfigurationId, {}, "tax_configuration", kTaxConfiguration) \
  F(R, std::string, mraEisProductCode, {}, "mra_eis_product_code", kTextForm) \
  F(R, std::string, mraEisDescription, {}, "mra_eis_description", kTextForm) \
  F(R, std::string, mraEisTaxRateId, {}, "mra_eis_tax_rate_id", kTextForm) \
  F(R, std::string, mraEisSiteId, {}, "mra_eis_site_id", kTextForm) \
  F(R, nlohmann::json, mraEisMetadata, nlohmann::json::object(), "mra_eis_metadata", kMetadata) /* carried along unchanged */ \
  F(R, std::optional<UnitOfMeasurement>, unit, {}, "unit", unitAt("unit_details", "unit_id", "unit_code")) /* the base unit stock is counted in */ \
  F(R, std::optional<double>, weight, {}, "weight", kOptNumber) \
  F(R, std::optional<UnitOfMeasurement>, weightUnit, {}, "weight_unit", unitAt("weight_unit_details", "weight_unit_id", nullptr)) \
  F(R, std::optional<double>, length, {}, "length", kOptNumber) \
  F(R, std::optional<double>, width, {}, "width", kOptNumber) \
  F(R, std::optional<double>, height, {}, "height", kOptNumber) \
  F(R, std::optional<UnitOfMeasurement>, dimensionUnit, {}, "dimension_unit", unitAt("dimension_unit_details", "dimension_unit_id", nullptr)) \
  F(R, double, stockQuantity, 0, "stock_quantity", kNumber) /* in base units */ \
  F(R, double, lowStockThreshold, 10, "low_stock_threshold", numberOr(10)) \
  F(R, double, reorderPoint, 5, "reorder_point", numberOr(5)) \
  F(R, std::optional<double>, reorderQuantity, {}, "reorder_quantity", kOptNumber) \
  F(R, bool, trackInventory, true, "track_inventory", flagOr(true)) \
  F(R, bool, allowBackorder, false, "allow_backorder", flagOr(false)) \
  F(R, std::vector<std::int64_t>, freeWith, {}, "free_with", kWholeNumbers) \
  F(R, FreeWithNames, freeWithNames, {}, "free_with_details", kFreeWithNames) \
  F(R, std::string, location, {}, "location", kText) \
  F(R, std::optional<std::string>, image, {}, "image_url", kImage) /* display address */ \
  F(R, std::vector<std::string>, gallery, {}, "gallery_image_urls", kGallery) /* display addresses */ \
  F(R, bool, isActive, true, "is_active", flagOr(true)) \
  F(R, bool, isFeatured, false, "is_featured", flagOr(false)) \
  F(R, bool, isTaxable, false, "is_taxable", flagOr(false)) \
  F(R, bool, hasVariants, false, "has_variants", flagOr(false)) \
  F(R, bool, isSellable, true, "is_sellable", flagOr(true)) \
  F(R, bool, isRawMaterial, false, "is_raw_material", flagOr(false)) \
  F(R, std::optional<std::int64_t>, salesAccount, {}, "sales_account", kAccount) \
  F(R, std::optional<std::int64_t>, costAccount, {}, "cost_account", kAccount) \
  F(R, std::optional<std::int64_t>, inventoryAccount, {}, "inventory_account", kAccount) \
  F(R, bool, showOnline, true, "show_online", flagOr(true)) \
  F(R, std::string, onlineAvailability, "stock", "online_availability", kOnlineAvailability) \
  F(R, std::optional<std::string>, metaTitle, {}, "meta_title", kOptText) \
  F(R, std::optional<std::string>, metaDescription, {}, "meta_description", kOptText) \
  F(R, Timestamp, createdAt, currentTimestamp(), "created_at", kStamp) \
  F(R, Timestamp, updatedAt, createdAt, "updated_at", kStamp) \
  F(R, std::vector<ProductVariant>, variants, {}, "variants", kObjects<ProductVariant>) \
  F(R, std::vector<ProductPackSize>, packSizes, {}, "pack_sizes", kObjects<ProductPackSize>) \
  F(R, std::optional<ProductPackSize>, warehouseUnit, {}, "warehouse_unit", kWarehouseUnit) /* set on products listed for one warehouse; never written */ \
  F(R, std::optional<std::int64_t>, packagedFrom, {}, "packaged_from", kPackagedFrom) /* the product this one is packed from */ \
  F(R, std::optional<double>, packContent, {}, "pack_content", kPackContent) /* base units of that product in one of this one */ \
  F(R, std::optional<bool>, isLowStock, {}, "is_low_stock", kOptFlag) /* the server's own verdicts */ \
  F(R, std::optional<bool>, isOutOfStock, {}, "is_out_of_stock", kOptFlag) \
  F(R, std::optional<double>, inventoryValue, {}, "inventory_value", kOptNumber)
struct Product {
  TAVRIN_PRODUCT_FIELDS(TAVRIN_RECORD_MEMBER, Product)

  // Throws `JsonReadError` for a value of the wrong type under a key read strictly (a text id, a numeric
  // `is_active`, `variants` that is not a list); numbers given as text never fail.
  static Product fromJson(const nlohmann::json& json);
  // The form kept in the local product cache: the category and units by identifier (the unit also in
  // full under `unit_details`), no slug, variants, warehouse unit or time stamps.
  nlohmann::json toJson() const;

  // Active, tracked, and stock at most the larger of the low-stock threshold and the reorder point.
  bool isLowStockValue() const;
  // The unit's symbol (or code); "pc" without a unit.
  std::string formattedUnit() const;
  // The base selling price as money.
  std::string formattedPrice() const;
  // "12" for a whole stock, "2.50" otherwise.
  std::string formattedStock() const;
  // The selling price without the tax a taxable product's stored price includes (the stored price when
  // the product is not taxable or its rate is 0).
  double sellingPriceBeforeTax() const;
  // `profitMargin` of the cost and the price before tax.
  ProfitMargin margin() const;
  // Its percent.
  double profitMarginPercentage() const;
  // Carries an EIS product code, tax rate id or site id.
  bool isMraEisLinked() const;

  // Selling in the warehouse unit when it is a real pack: the price of one selling unit, the stock in
  // selling units, the whole selling units in stock, and whether the product counts as sold out.
  double sellPrice() const;
  double sellStock() const;
  std::int64_t sellableCount() const;
  bool isSellOut() const;
  // The fields the selling values are worked out from.
  ProductSelling selling() const;

  // Over every field but the free-with names, the three accounts, packaged from and pack content.
  bool operator==(const Product& other) const;
};

template <>
struct std::hash<Product> {
  std::size_t operator()(const Product& product) const noexcept;
};
