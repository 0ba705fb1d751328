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

// The quantity fixed to three decimals, with trailing zeros and a trailing point dropped: 12.5 gives
// "12.5", 1000 gives "1000", 0.1236 gives "0.124".
std::string formatStockQuantity(double quantity);

struct StockItem {
  std::int64_t id = 0;  // negative for a line made on this device
  std::int64_t warehouseId = 0;
  std::string warehouseName = {};
  std::int64_t productId = 0;
  std::string productName = {};
  std::string productSku = {};
  std::optional<std::int64_t> variantId = {};
  std::optional<std::string> variantName = {};
  std::optional<std::int64_t> locationId = {};
  std::optional<std::string> locationCode = {};
  double quantityOnHand = 0;  // quantities and cost in base units
  double quantityReserved = 0;
  double quantityAvailable = 0;
  double averageCost = 0;
  std::optional<double> reorderPoint = {};
  std::optional<double> reorderQuantity = {};
  std::optional<std::string> batchNumber = {};
  std::optional<Timestamp> expiryDate = {};
  std::optional<Timestamp> manufactureDate = {};
  std::optional<Timestamp> lastCountedAt = {};
  std::optional<Timestamp> lastMovementAt = {};
  bool isLowStock = false;
  bool isOutOfStock = false;
  double stockValue = 0;
  // The product's base unit.
  std::optional<std::int64_t> unitId = {};
  std::optional<std::string> unitName = {};
  std::optional<std::string> unitCode = {};
  std::optional<std::string> unitSymbol = {};
  std::optional<std::string> unitCategory = {};
  std::optional<double> unitConversionFactor = {};
  // The unit the warehouse counts the product in: in force exactly when `countingUnitName` is set (a
  // factor of 1, of 0 or less, or a blank name stands for no counting unit).
  std::optional<std::int64_t> countingUnitId = {};
  std::optional<std::string> countingUnitName = {};
  std::optional<std::string> countingUnitSymbol = {};
  std::string countingUnitCategory = "packaging";
  double countingUnitFactor = 1;  // base units in one counting unit
  bool countingUnitIsPack = true;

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
