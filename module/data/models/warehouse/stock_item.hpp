#pragma once
// The stock itself: a stock line (how much of one product, optionally one variant, at one location and of
// one batch, a warehouse holds, with the product's base unit and the unit the warehouse counts it in), one
// entry of the stock history, and the quantity text both print.
//
// The readers never fail: a line may come from the server with nested product, unit and warehouse objects
// or from the local mirror flat, with numbers as text and flags as 1 or 0. A text field takes any scalar
// as its text (a batch number 4711 reads as "4711"). Line flags accept true, a number other than 0, and the
// texts true, 1, yes and y in any case; anything else ("on" included) is false.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/utils/date_time.hpp"
#include "data/models/record_fields.hpp"

// The quantity fixed to three decimals, with trailing zeros and a trailing point dropped: 12.5 gives
// "12.5", 1000 gives "1000", 0.1236 gives "0.124".
std::string formatStockQuantity(double quantity);

// A stock line. The units are read by the code: they come from the unit and product objects as well.
#define TAVRIN_STOCK_ITEM_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", onValue(idOf)) /* negative for a line made on this device */ \
  F(R, std::int64_t, warehouseId, 0, "warehouse", orKey("warehouse_id", onValue(idOf))) \
  F(R, std::string, warehouseName, {}, "warehouse_name", onNested(textOrEmpty)) \
  F(R, std::int64_t, productId, 0, "product", orKey("product_id", onValue(idOf))) \
  F(R, std::string, productName, {}, "product_name", onNested(textOrEmpty)) \
  F(R, std::string, productSku, {}, "product_sku", onNested(textOrEmpty)) \
  F(R, std::optional<std::int64_t>, variantId, {}, "variant", onValue(idUnlessNull), Put::ifSet) \
  F(R, std::optional<std::string>, variantName, {}, "variant_name", onNested(scalarText), Put::ifSet) \
  F(R, std::optional<std::int64_t>, locationId, {}, "location", onValue(idUnlessNull), Put::ifSet) \
  F(R, std::optional<std::string>, locationCode, {}, "location_code", onNested(scalarText), Put::ifSet) \
  F(R, double, quantityOnHand, 0, "quantity_on_hand", onValue(real)) /* quantities and cost in base units */ \
  F(R, double, quantityReserved, 0, "quantity_reserved", onValue(real)) \
  F(R, double, quantityAvailable, 0, "quantity_available", onValue(real)) \
  F(R, double, averageCost, 0, "average_cost", onValue(real)) \
  F(R, std::optional<double>, reorderPoint, {}, "reorder_point", onValue(optReal), Put::ifSet) \
  F(R, std::optional<double>, reorderQuantity, {}, "reorder_quantity", onValue(optReal), Put::ifSet) \
  F(R, std::optional<std::string>, batchNumber, {}, "batch_number", onValue(scalarText), Put::ifSet) \
  F(R, std::optional<Timestamp>, expiryDate, {}, "expiry_date", optTime, Put::ifSet) \
  F(R, std::optional<Timestamp>, manufactureDate, {}, "manufacture_date", optTime, Put::ifSet) \
  F(R, std::optional<Timestamp>, lastCountedAt, {}, "last_counted_at", optTime, Put::ifSet) \
  F(R, std::optional<Timestamp>, lastMovementAt, {}, "last_movement_at", optTime, Put::ifSet) \
  F(R, bool, isLowStock, false, "is_low_stock", onValue(lineFlag)) \
  F(R, bool, isOutOfStock, false, "is_out_of_stock", onValue(lineFlag)) \
  F(R, double, stockValue, 0, "stock_value", onValue(real)) \
  /* The product's base unit. */ \
  F(R, std::optional<std::int64_t>, unitId, {}) \
  F(R, std::optional<std::string>, unitName, {}) \
  F(R, std::optional<std::string>, unitCode, {}) \
  F(R, std::optional<std::string>, unitSymbol, {}) \
  F(R, std::optional<std::string>, unitCategory, {}) \
  F(R, std::optional<double>, unitConversionFactor, {}) \
  /* The unit the warehouse counts the product in: in force exactly when `countingUnitName` is set (a */ \
  /* factor of 1, of 0 or less, or a blank name stands for no counting unit). */ \
  F(R, std::optional<std::int64_t>, countingUnitId, {}) \
  F(R, std::optional<std::string>, countingUnitName, {}) \
  F(R, std::optional<std::string>, countingUnitSymbol, {}) \
  F(R, std::string, countingUnitCategory, "packaging") \
  F(R, double, countingUnitFactor, 1) /* base units in one counting unit */ \
  F(R, bool, countingUnitIsPack, true)
struct StockItem {
  TAVRIN_STOCK_ITEM_FIELDS(TAVRIN_RECORD_MEMBER, StockItem)

  static StockItem fromJson(const nlohmann::json& json);
  // The counting unit only when it is in force, so one with a blank name is not written.
  nlohmann::ordered_json toJson() const;

  // The first of symbol, code and name that is not blank, trimmed; the empty text when none is.
  std::string unitShortLabel() const;
  // "Kilogram (kg)": the name with its symbol (else its code) when they differ ignoring case; the name
  // alone, or the short form alone, or the empty text.
  std::string unitDisplayName() const;
  // A quantity in base units with its unit: in the counting unit when one is in force ("2 boxes 6 pieces"),
  // else the number and the short label ("2.5 kg").
  std::string quantityWithUnit(double quantity) const;
  // A quantity in base units expressed in the counting unit: whole packs and loose base units for a pack,
  // the quantity divided by the factor for another counting unit.
  std::string describeQuantity(double quantity) const;

  // What equality compares: every field but the counting unit's name, symbol, category and pack flag.
  auto props() const {
    return std::tie(id, warehouseId, warehouseName, productId, productName, productSku, variantId, variantName,
                    locationId, locationCode, quantityOnHand, quantityReserved, quantityAvailable, averageCost,
                    reorderPoint, reorderQuantity, batchNumber, expiryDate, manufactureDate, lastCountedAt,
                    lastMovementAt, isLowStock, isOutOfStock, stockValue, unitId, unitName, unitCode, unitSymbol,
                    unitCategory, unitConversionFactor, countingUnitId, countingUnitFactor);
  }
  bool operator==(const StockItem& other) const { return props() == other.props(); }
};

// The stock lines of a list of rows: elements that are not objects, and lines without a usable id, are
// left out and logged; the rest of the list stands.
std::vector<StockItem> readStockItems(const nlohmann::json& rows);

struct StockMovement {
  std::int64_t id = 0;
  std::int64_t productId = 0;
  std::string productName = {};
  std::string productSku = {};
  std::int64_t warehouseId = 0;
  std::string warehouseName = {};
  std::string movementType = {};  // wire value of the kind of movement
  std::string movementTypeDisplay = {};
  double quantity = 0;  // as sent; its sign is not relied on
  std::optional<double> unitCost = {};
  double quantityBefore = 0;
  double quantityAfter = 0;
  std::optional<std::string> performedByName = {};
  std::optional<std::string> referenceType = {};
  std::optional<std::string> referenceId = {};
  std::string reason = {};
  std::string notes = {};
  Timestamp createdAt{};
  std::optional<std::string> unitCode = {};  // the unit of `quantity`
  std::optional<double> convertedQuantity = {};
  std::optional<std::string> convertedUnitCode = {};

  // A missing or unreadable time reads as the moment of reading.
  static StockMovement fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toJson() const;

  // Receipts, production, customer returns, transfers in, adjustments in and opening stock.
  bool isInbound() const;
  // The signed quantity with its unit and the converted quantity: "-3 pcs (0.25 box)", "+12.5".
  std::string quantityLabel() const;

  // What equality compares: the fields from `id` to `createdAt`.
  auto props() const {
    return std::tie(id, productId, productName, productSku, warehouseId, warehouseName, movementType,
                    movementTypeDisplay, quantity, unitCost, quantityBefore, quantityAfter, performedByName,
                    referenceType, referenceId, reason, notes, createdAt);
  }
  bool operator==(const StockMovement& other) const { return props() == other.props(); }
};
