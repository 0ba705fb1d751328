#pragma once
// Pack sizes and units of measurement of a product: which pack a unit or a scanned code stands for, the
// factor of a unit to the product's base unit, the units to count or sell in, and quantities as text
// ("2 boxes 6 pieces", "2.5 kg"). Typed quantities ("2.5 kg", "1,500 g") and the standard measures an
// import falls back on when a unit name is not defined by the business. Nothing here fails: where no
// answer can be given the result is none.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// The part of a unit of measurement that pack sizing reads, from the unit's JSON ("unit_details").
struct PackUnitMeasure {
  std::optional<std::int64_t> id;
  std::string name;
  std::string code;
  std::string symbol;
  std::string category = "custom";  // quantity, weight, volume, length, area, time, packaging or custom
  double conversionFactor = 1;      // size against the base measure of its category (a gram is 0.001)

  static PackUnitMeasure fromJson(const nlohmann::json& object);
};

struct PackSize {
  std::int64_t unitId = 0;
  std::string unitName;
  std::string unitSymbol;
  std::string unitCategory = "packaging";
  double quantity = 1;  // base units in one pack
  std::optional<double> sellingPrice;
  std::string barcode;
  bool isActive = true;

  static PackSize fromJson(const nlohmann::json& object);
};

// The parts of a product that its units are worked out from ("unit_details" and "pack_sizes").
struct PackProduct {
  std::optional<PackUnitMeasure> unitDetails;
  std::vector<PackSize> packSizes;

  static PackProduct fromJson(const nlohmann::json& product);
};

// One unit in which a product can be counted or sold.
struct PackUnitOption {
  std::optional<std::int64_t> unitId;
  std::string name;
  std::string symbol;
  std::string category;
  double factor = 1;            // base units in one of this unit
  std::optional<PackSize> pack;  // none for the base unit

  // "Carton (24 pieces)" for a pack, the bare name for the base unit.
  std::string describe(std::string_view baseUnitName) const;
};

namespace PackUnits {

std::optional<PackSize> packFor(const PackProduct& product, std::optional<std::int64_t> unitId);
std::optional<double> factor(const PackProduct& product, const PackUnitMeasure& unit,
                             const std::optional<PackUnitMeasure>& baseUnit = std::nullopt);
// The active packs by ascending quantity.
std::vector<PackSize> packsOf(const PackProduct& product);
std::vector<PackUnitOption> optionsFor(const PackProduct& product);
std::vector<PackUnitOption> saleOptionsFor(const PackProduct& product);
bool sellsInPacks(const PackProduct& product);
std::optional<PackSize> packByBarcode(const PackProduct& product, std::string_view code);
std::string describe(const PackProduct& product, double quantity,
                     const std::optional<PackUnitOption>& counting = std::nullopt);

}  // namespace PackUnits

// A quantity in base units as text, split into whole packs and loose base units when `inPacks` is set.
std::string describeStock(std::string_view countingCategory, bool inPacks,
                          const std::optional<std::string>& countingName, std::string_view countingSymbol,
                          std::string_view baseCategory, std::string_view baseName, double factor,
                          double quantity, std::string_view baseSymbol);
// The unit word printed after a number: singular for a count of 1, the symbol for measured units,
// an English plural otherwise; "units" when the unit has neither name nor symbol.
std::string unitLabel(std::string_view name, std::string_view category, std::string_view symbol,
                      std::optional<double> count = std::nullopt);
// A unit word as it reads for one of it, and for several, whichever form it is given in: "bags" and "bag"
// give "bag" and "bags", "boxes" "box" and "boxes", "kg" stays "kg" for one. Blanks at the ends dropped.
std::string singularUnitWord(std::string_view word);
std::string pluralUnitWord(std::string_view word);
// A whole value without point; any other with at most three decimals, trailing zeros dropped.
std::string formatQuantity(double quantity);
// The same figures written into a field for editing, with the business's decimal separator ("2,5" where
// the business writes decimals with a comma), so that the field reads back as the same quantity.
std::string quantityEntryText(double quantity);

// The first unit whose symbol, code or name the typed word names (with the usual spellings and
// plurals); none when no unit does.
std::optional<PackUnitMeasure> matchUnitWord(std::string_view word, std::span<const PackUnitMeasure> units);

// A typed amount split into its number and the unit word after it: "500 g" and "500g" are 500 and "g",
// "12 packs" is 12 and "packs", "g" has no number, "2.5" no word. The number reads under the business's
// separators; a leading run of digits and separators that does not read leaves no number.
struct TypedAmount {
  std::optional<double> number;
  std::string word;  // trimmed; empty when none was typed

  static TypedAmount parse(std::string_view text);
};

struct StandardMeasure {
  std::string_view code;
  std::string_view name;
  std::string_view symbol;
  std::string_view category;
  double factor;
  int decimalPlaces;
};

std::optional<StandardMeasure> standardMeasureFor(std::string_view text);
