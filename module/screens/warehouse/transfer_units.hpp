#pragma once
// How a stock line converts on its way between two warehouses: the unit its quantities are counted in
// (its stock unit), how many stock units one unit of another kind holds (the product's packs first, then
// the units' conversion factors), the quantity deducted at the source, the quantity the destination
// receives in its own unit, the factor sent with the line, the units offered for either side, and the
// explanation shown when the stock unit is filed under the wrong kind of unit. Nothing is rounded here.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/models/catalogue/product.hpp"
#include "data/models/catalogue/unit_of_measurement.hpp"
#include "data/models/warehouse/stock_item.hpp"
#include "ui/pickers.hpp"

// Quantities as the transfer screens show them, grouped as the business writes numbers ("24", "0.5", "1,250").
std::string formatTransferQuantity(double quantity);
// A factor: as a quantity, with more decimals where that would read 0 ("0.001").
std::string formatTransferFactor(double factor);

bool unitCategoriesCompatible(UnitCategory a, UnitCategory b);

// The unit the warehouse counts the line in, when one is in force: named, with a factor above 0 and not 1.
std::optional<std::int64_t> transferCountingUnitId(const StockItem& line);

// The rules for one stock line (absent before one is chosen) and its product (absent until it is found,
// or when it cannot be found), over the business's units in delivered order.
struct TransferUnitRules {
  const std::vector<UnitOfMeasurement>& units;
  const StockItem* line = nullptr;
  const Product* product = nullptr;

  std::optional<std::int64_t> resolveStockItemUnitId() const;
  std::optional<UnitOfMeasurement> unitById(std::optional<std::int64_t> id) const;
  std::optional<UnitOfMeasurement> productUnitIn() const;
  std::optional<UnitOfMeasurement> stockUnit() const;
  // The product's unit, else the line's unit.
  std::optional<std::int64_t> ownUnitId() const;

  // Symbol, else code; "stock units" / "base units" without a unit.
  static std::string stockUnitLabel(const std::optional<UnitOfMeasurement>& unit);
  static std::string unitLabel(const std::optional<UnitOfMeasurement>& unit);
  std::string ownUnitLabel() const;
  std::optional<std::string> unitCode(std::optional<std::int64_t> id) const;
  std::optional<std::string> unitName(std::optional<std::int64_t> id) const;

  std::optional<UnitCategory> stockItemUnitCategory() const;
  bool unitMatchesStockItemCategory(const UnitOfMeasurement& unit) const;
  bool convertsForProduct(const UnitOfMeasurement& unit, const std::optional<UnitOfMeasurement>& reference) const;
  bool isCandidate(const UnitOfMeasurement& unit, const std::optional<UnitOfMeasurement>& reference) const;
  bool isDestinationUnitCompatible(std::optional<std::int64_t> destinationId, const std::optional<UnitOfMeasurement>& source,
                                   const std::optional<UnitOfMeasurement>& stock) const;

  // Stock units in one `unit`; 1 for none (single items); none when it cannot convert.
  std::optional<double> packFactor(const std::optional<UnitOfMeasurement>& unit, const std::optional<UnitOfMeasurement>& stock) const;
  double toStockQuantity(const std::optional<UnitOfMeasurement>& source, const std::optional<UnitOfMeasurement>& stock,
                         double quantity) const;
  double fromStockQuantity(const std::optional<UnitOfMeasurement>& unit, const std::optional<UnitOfMeasurement>& stock,
                           double stockQuantity) const;
  // Destination units in one source unit.
  double conversionFactor(const std::optional<UnitOfMeasurement>& source, const std::optional<UnitOfMeasurement>& destination,
                          const std::optional<UnitOfMeasurement>& stock) const;

  ui::DropdownOption unitOption(const UnitOfMeasurement& unit) const;
  std::vector<ui::DropdownOption> sourceUnitOptions(const std::optional<UnitOfMeasurement>& stock) const;
  std::vector<ui::DropdownOption> destinationUnitOptions(const std::optional<UnitOfMeasurement>& source,
                                                         const std::optional<UnitOfMeasurement>& stock) const;
  std::optional<std::string> misfiledMeasureHint(const std::optional<UnitOfMeasurement>& stock) const;
};

// Base units first, then by category label, then by lower-cased name.
bool unitOrderedBefore(const UnitOfMeasurement& a, const UnitOfMeasurement& b);
