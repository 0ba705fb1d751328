#pragma once
// What the packaging form holds and works out: the choices and line drafts, the amounts in the bulk
// product's base unit (typed with or without a unit word), the stock-change preview, the first thing that
// stops a save, and the request and offline run a save sends. Nothing here draws or waits, so the page
// and its tests share it.
//
// Amounts are read back from the fields' texts every time and rounded only in the texts shown (three
// decimals at most).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/json.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/catalogue/unit_of_measurement.hpp"
#include "data/models/warehouse/packaging_run.hpp"
#include "data/models/warehouse/warehouse.hpp"
#include "screens/production/packaging/packaging_stock_change.hpp"
#include "ui/controls.hpp"

// One product made: its two fields belong to it and go with it.
struct PackagingLineDraft {
  std::optional<Product> product = std::nullopt;
  ui::TextController howMany;
  ui::TextController contains;
  std::optional<UnitOfMeasurement> contentUnit = std::nullopt;  // none: the bulk product's base unit
};

class PackagingFormModel {
 public:
  std::optional<std::int64_t> sourceWarehouseId;
  std::optional<std::int64_t> targetWarehouseId;
  std::optional<Product> bulk;  // the product to pack
  std::vector<Product> sourceProducts;
  std::vector<Product> targetProducts;
  std::vector<std::unique_ptr<PackagingLineDraft>> lines;
  ui::TextController wasteText;
  bool wasted = false;
  ui::TextController notes;
  bool saving = false;
  bool loading = false;
  // Read from the providers on every build.
  std::vector<UnitOfMeasurement> units;
  std::vector<WarehouseListItem> warehouses;

  // 1250 gives "1,250"; other numbers at most three decimals, trailing zeros dropped (1.23456: "1.235").
  static std::string _qty(double value);
  // "\"boxes\" in the wasted amount is not a unit we know. ..."
  static std::string _unknownUnit(std::string_view word, std::string_view where);

  std::string _bulkText(double amount) const;
  std::string _packsText(const Product& product, double count) const;
  // Base units of the bulk product in one of `unit`; 1 for none, without a bulk product, or when the
  // unit does not convert.
  double _factor(const std::optional<UnitOfMeasurement>& unit) const;
  // The "Unit" choices of "Each contains": none first, then the units the bulk converts into.
  std::vector<std::optional<UnitOfMeasurement>> _contentUnits() const;
  // The units a typed word may name: the bulk product's own, then those of `_contentUnits`.
  std::vector<UnitOfMeasurement> _typeableUnits() const;
  double _lineQuantity(const PackagingLineDraft& line) const;
  // 0 while the text carries a unit word.
  double _lineContent(const PackagingLineDraft& line) const;
  // Over the lines that name a product made: a draft without one leaves nothing in the run.
  double _packed() const;
  double _waste() const;
  double _used() const { return _packed() + _waste(); }
  double _packsHeld(const PackagingLineDraft& line) const;
  std::optional<std::string> _problem() const;
  // A number and a known unit word typed into "Each contains": the word moves into the unit choice.
  void _onContentTyped(PackagingLineDraft& line) const;
  // Fills "Each contains" from a content in base units, in the largest unit below one base unit for a
  // content below 1.
  void _setContent(PackagingLineDraft& line, std::optional<double> content) const;

  std::optional<WarehouseListItem> warehouse(std::optional<std::int64_t> id) const;
  std::string warehouseName(std::optional<std::int64_t> id) const;
  // The bulk product's stock in the source warehouse, as its list reports it.
  double bulkStock() const { return bulk ? bulk->stockQuantity : 0; }
  // The bulk product's unit label ("kg"), or `fallback` without one.
  std::string bulkUnitLabel(std::string_view fallback) const;
  PackagingStockChange preview() const;

  // The create request and the run recorded on this device under `clientKey`.
  nlohmann::json requestBody(const std::string& clientKey) const;
  PackagingRun offlineRun(const std::string& clientKey, std::int64_t id, Timestamp now) const;

 private:
  // The bulk product's own unit as the units list holds it, else as the product carries it.
  std::optional<UnitOfMeasurement> bulkOwnUnit() const;
};

// The note on a line whose product is still counted in a unit of its own: "Jam is counted in kilograms
// now. From this packaging on it is counted in packs."
std::string packagingCountedNote(std::string_view productName, std::string_view unitName);
