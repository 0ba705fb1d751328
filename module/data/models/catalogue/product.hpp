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

struct ProductSelling;

// The profit on one unit sold at a price before tax, and its share of that price in percent (0 without
// a price). Tax is not the business's: the margin of a taxable product is taken on its price before tax.
struct ProfitMargin {
  double profit = 0;
  double percent = 0;
};
ProfitMargin profitMargin(double cost, double sellingPriceBeforeTax);

struct Product {
  std::optional<std::int64_t> id;
  std::string name;
  std::string slug;
  std::string sku;
  std::string barcode;
  std::string hsCode;
  std::vector<std::string> barcodes;
  std::string description;
  std::string shortDescription;
  std::optional<Category> category;
  std::vector<std::string> tags;
  double costPrice = 0;
  double sellingPrice = 0;
  std::optional<double> wholesalePrice;
  double taxRate = 0;  // percent
  std::optional<std::int64_t> taxConfigurationId;
  std::string mraEisProductCode;
  std::string mraEisDescription;
  std::string mraEisTaxRateId;
  std::string mraEisSiteId;
  nlohmann::json mraEisMetadata = nlohmann::json::object();  // carried along unchanged
  std::optional<UnitOfMeasurement> unit;                      // the base unit stock is counted in
  std::optional<double> weight;
  std::optional<UnitOfMeasurement> weightUnit;
  std::optional<double> length;
  std::optional<double> width;
  std::optional<double> height;
  std::optional<UnitOfMeasurement> dimensionUnit;
  double stockQuantity = 0;  // in base units
  double lowStockThreshold = 10;
  double reorderPoint = 5;
  std::optional<double> reorderQuantity;
  bool trackInventory = true;
  bool allowBackorder = false;
  std::vector<std::int64_t> freeWith;
  std::map<std::int64_t, std::string> freeWithNames;
  std::string location;
  std::optional<std::string> image;  // display address
  std::vector<std::string> gallery;  // display addresses
  bool isActive = true;
  bool isFeatured = false;
  bool isTaxable = false;
  bool hasVariants = false;
  bool isSellable = true;
  bool isRawMaterial = false;
  std::optional<std::int64_t> salesAccount;
  std::optional<std::int64_t> costAccount;
  std::optional<std::int64_t> inventoryAccount;
  bool showOnline = true;
  std::string onlineAvailability = "stock";
  std::optional<std::string> metaTitle;
  std::optional<std::string> metaDescription;
  Timestamp createdAt = currentTimestamp();
  Timestamp updatedAt = createdAt;
  std::vector<ProductVariant> variants;
  std::vector<ProductPackSize> packSizes;
  std::optional<ProductPackSize> warehouseUnit;  // set on products listed for one warehouse; never written
  std::optional<std::int64_t> packagedFrom;      // the product this one is packed from
  std::optional<double> packContent;             // base units of that product in one of this one
  std::optional<bool> isLowStock;                // the server's own verdicts
  std::optional<bool> isOutOfStock;
  std::optional<double> inventoryValue;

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
