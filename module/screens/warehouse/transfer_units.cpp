/*
 * Decides which units a transfer line may be entered in and converts quantities between them.
 * Nearly all of it rests on packFactor, the number of stock units in one of a given unit: both
 * quantity conversions and the source-to-destination factor are built from it. The methods read
 * the shared units, line and product and change none of them. When a product is known its packs
 * are asked before the general conversion factors; without one, categories and those factors
 * decide. The option builders filter the active units by the same compatibility rules, sort them
 * and put the product's own unit first.
 */
#include "screens/warehouse/transfer_units.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "core/utils/number_format.hpp"
#include "core/utils/pack_units.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "screens/shared/product_packs.hpp"

namespace {

constexpr double kSameFactor = 0.000001;

// The form in which unit texts are compared: " KG " and "kg" give the same key. Callers skip empty
// keys, or two blank fields would count as a match.
std::string key(std::string_view text) { return lowerText(trimText(text)); }

// Returns a pointer into the given vector, valid only while that vector is unchanged; the first
// unit with the id wins. An empty id is refused up front, as it would otherwise equal the empty id
// of a unit that has none.
const UnitOfMeasurement* listed(const std::vector<UnitOfMeasurement>& units, std::optional<std::int64_t> id) {
  if (!id) return nullptr;
  for (const auto& unit : units) {
    if (unit.id == id) return &unit;
  }
  return nullptr;
}

// Makes a factor fit to divide by: zero, negative and NaN all fail the comparison and become 1.
double positiveOrOne(double factor) { return factor > 0 ? factor : 1; }

struct MeasureWords {
  UnitCategory category;
  std::vector<std::string_view> words;
};

// The words are compared whole with the result of key, so they must be lower case; "g" matches a
// unit called "G" but not one called "Gross". The views point at string literals, so the static
// table can keep them.
const std::array<MeasureWords, 3>& measureWords() {
  static const std::array<MeasureWords, 3> rows{{
      {UnitCategory::weight, {"kilogram", "kg", "gram", "g", "milligram", "mg", "tonne", "ton", "pound", "lb", "ounce", "oz"}},
      {UnitCategory::volume, {"litre", "liter", "l", "millilitre", "milliliter", "ml", "centilitre", "cl", "gallon", "gal"}},
      {UnitCategory::length, {"metre", "meter", "m", "centimetre", "centimeter", "cm", "millimetre", "millimeter", "mm", "kilometre",
                              "kilometer", "km", "inch", "in", "foot", "ft", "yard", "yd"}},
  }};
  return rows;
}

}  // namespace

std::string formatTransferQuantity(double quantity) { return formatShownNumber(quantity, 3); }

// Guards against a small but real factor being shown as nothing. If the usual format gives "0" for
// 0.00002, nine decimals give "0.000020000", which is trimmed to "0.00002". A factor too small
// even for nine decimals ends as "0".
std::string formatTransferFactor(double factor) {
  const std::string shown = formatStockQuantity(factor);
  if (factor == 0 || (shown != "0" && shown != "-0")) return shown;
  char text[64];
  std::snprintf(text, sizeof text, "%.9f", factor);
  std::string digits = text;
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  // Must come after the zeros are stripped, since the point is last only when no decimals remain.
  if (!digits.empty() && digits.back() == '.') digits.pop_back();
  return inTypedForm(digits);
}

// Quantity and packaging are both counted, so they mix freely; weight and volume, for example,
// match only themselves.
bool unitCategoriesCompatible(UnitCategory a, UnitCategory b) {
  if (a == b) return true;
  const auto countable = [](UnitCategory c) { return c == UnitCategory::quantity || c == UnitCategory::packaging; };
  return countable(a) && countable(b);
}

// Gives the counting unit only when it has a name and a size that differs from a single item: a
// factor of 12 passes, while 1, 0 and NaN don't. The id itself may still be empty.
std::optional<std::int64_t> transferCountingUnitId(const StockItem& line) {
  if (!line.countingUnitName || trimText(*line.countingUnitName).empty()) return std::nullopt;
  if (!(line.countingUnitFactor > 0) || line.countingUnitFactor == 1) return std::nullopt;
  return line.countingUnitId;
}

// Base units of every category come first, then units go by category label and then by name,
// ignoring case. Units equal on all three keep their listed order, because the callers use a
// stable sort.
bool unitOrderedBefore(const UnitOfMeasurement& a, const UnitOfMeasurement& b) {
  if (a.isBaseUnit != b.isBaseUnit) return a.isBaseUnit;
  const std::string_view la = unitCategoryLabel(a.category);
  const std::string_view lb = unitCategoryLabel(b.category);
  if (la != lb) return la < lb;
  return lowerText(a.name) < lowerText(b.name);
}

// ---- resolving ----

std::optional<std::int64_t> TransferUnitRules::resolveStockItemUnitId() const {
  // Tries the surest evidence first: the line's unit id, then its code, symbol or name, and last
  // its category together with its factor.
  if (!line) return std::nullopt;
  // An id that isn't among the listed units proves nothing here and falls through to the texts.
  if (line->unitId && listed(units, line->unitId)) return line->unitId;
  std::vector<std::string> keys;
  for (const auto* text : {&line->unitCode, &line->unitSymbol, &line->unitName}) {
    if (*text && !key(**text).empty()) keys.push_back(key(**text));
  }
  if (!keys.empty()) {
    // Any of the line's texts may match any of a unit's three fields, so a line with the code
    // "Box" finds a unit whose name is "box". The first such unit in the list wins.
    const auto named = [&](const std::string& text) {
      return !text.empty() && std::find(keys.begin(), keys.end(), key(text)) != keys.end();
    };
    for (const auto& unit : units) {
      if (named(unit.code) || named(unit.symbol) || named(unit.name)) return unit.id;
    }
  }
  // Both parts are needed: a category alone would fit many units, and a factor alone could fit
  // units of different categories.
  if (!line->unitCategory || trimText(*line->unitCategory).empty() || !line->unitConversionFactor) return std::nullopt;
  const UnitCategory category = unitCategoryFromValue(trimText(*line->unitCategory));
  for (const auto& unit : units) {
    if (unit.category == category && std::fabs(unit.conversionFactor - *line->unitConversionFactor) < kSameFactor) return unit.id;
  }
  return std::nullopt;
}

// Unlike the plain list lookup, this also finds the product's own unit when it isn't listed.
std::optional<UnitOfMeasurement> TransferUnitRules::unitById(std::optional<std::int64_t> id) const {
  if (!id) return std::nullopt;
  if (const auto* unit = listed(units, id)) return *unit;
  if (product && product->unit && product->unit->id == id) return product->unit;
  return std::nullopt;
}

// Prefers the listed copy of the product's unit, found by id and then by code. Failing that, the
// product's own copy serves if it has a name.
std::optional<UnitOfMeasurement> TransferUnitRules::productUnitIn() const {
  if (!product || !product->unit) return std::nullopt;
  const UnitOfMeasurement& own = *product->unit;
  if (const auto* unit = listed(units, own.id)) return *unit;
  if (const std::string code = key(own.code); !code.empty()) {
    for (const auto& unit : units) {
      if (key(unit.code) == code) return unit;
    }
  }
  if (!own.name.empty()) return own;
  return std::nullopt;
}

// The unit resolved from the line wins over the product's; the result is empty when neither can be
// found, and callers must allow for that.
std::optional<UnitOfMeasurement> TransferUnitRules::stockUnit() const {
  if (auto unit = unitById(resolveStockItemUnitId())) return unit;
  return productUnitIn();
}

// The product's unit id comes before the line's. The destination list leads with this id, and
// isDestinationUnitCompatible accepts it without further checks.
std::optional<std::int64_t> TransferUnitRules::ownUnitId() const {
  if (product && product->unit && product->unit->id) return product->unit->id;
  return line ? line->unitId : std::nullopt;
}

// ---- labels ----

std::string TransferUnitRules::stockUnitLabel(const std::optional<UnitOfMeasurement>& unit) {
  return unit ? unit->displaySymbol() : std::string("stock units");
}

std::string TransferUnitRules::unitLabel(const std::optional<UnitOfMeasurement>& unit) {
  return unit ? unit->displaySymbol() : std::string("base units");
}

// Once the product has a unit, the line's unit name is no longer considered: a blank product unit
// name gives "Single items".
std::string TransferUnitRules::ownUnitLabel() const {
  std::optional<std::string> name;
  if (product && product->unit) {
    name = product->unit->name;
  } else if (line) {
    name = line->unitName;
  }
  if (!name || trimText(*name).empty()) return "Single items";
  return *name;
}

// Looks only in the listed units, so the product's own unit gives no code here unless it is listed
// too. The same goes for unitName.
std::optional<std::string> TransferUnitRules::unitCode(std::optional<std::int64_t> id) const {
  if (const auto* unit = listed(units, id)) return unit->displaySymbol();
  return std::nullopt;
}

std::optional<std::string> TransferUnitRules::unitName(std::optional<std::int64_t> id) const {
  if (const auto* unit = listed(units, id)) return unit->name;
  return std::nullopt;
}

// ---- compatibility ----

std::optional<UnitCategory> TransferUnitRules::stockItemUnitCategory() const {
  if (!line || !line->unitCategory || trimText(*line->unitCategory).empty()) return std::nullopt;
  return unitCategoryFromValue(trimText(*line->unitCategory));
}

// An unknown category on the line rules nothing out.
bool TransferUnitRules::unitMatchesStockItemCategory(const UnitOfMeasurement& unit) const {
  const auto category = stockItemUnitCategory();
  return !category || unitCategoriesCompatible(unit.category, *category);
}

// Asks whether the product can be moved in this unit: first through its packs, then through
// compatible categories with positive factors on both sides.
bool TransferUnitRules::convertsForProduct(const UnitOfMeasurement& unit, const std::optional<UnitOfMeasurement>& reference) const {
  if (!product) return true;
  // The product's own unit is refused because the option lists already lead with it; accepting it
  // would offer it twice in the source list.
  if (unit.id && product->unit && unit.id == product->unit->id) return false;
  const std::optional<PackUnitMeasure> base = reference ? std::optional<PackUnitMeasure>(measureOf(*reference)) : std::nullopt;
  if (PackUnits::factor(packProductOf(*product), measureOf(unit), base)) return true;
  if (!reference) return false;
  return unitCategoriesCompatible(unit.category, reference->category) && unit.conversionFactor > 0 && reference->conversionFactor > 0;
}

// A known product decides by conversion. Otherwise the reference unit's category decides, or the
// line's category when there is no reference.
bool TransferUnitRules::isCandidate(const UnitOfMeasurement& unit, const std::optional<UnitOfMeasurement>& reference) const {
  if (product) return convertsForProduct(unit, reference);
  if (!reference) return unitMatchesStockItemCategory(unit);
  return unitCategoriesCompatible(reference->category, unit.category);
}

bool TransferUnitRules::isDestinationUnitCompatible(std::optional<std::int64_t> destinationId,
                                                    const std::optional<UnitOfMeasurement>& source,
                                                    const std::optional<UnitOfMeasurement>& stock) const {
  // No choice and the own unit pass before any lookup, so the own unit is accepted even if it
  // isn't listed. Any other id must resolve to a unit and fit the source, or the stock unit when
  // no source is set.
  if (!destinationId) return true;
  if (destinationId == ownUnitId()) return true;
  const auto unit = unitById(destinationId);
  if (!unit) return false;
  return isCandidate(*unit, source ? source : stock);
}

// ---- factors and quantities ----

std::optional<double> TransferUnitRules::packFactor(const std::optional<UnitOfMeasurement>& unit,
                                                    const std::optional<UnitOfMeasurement>& stock) const {
  // No unit means the quantity is already in stock units. An empty result further down means that
  // no conversion is known, which differs from a factor of 1.
  if (!unit) return 1.0;
  // The check on unit->id stops a unit without an id from matching a line without a counting unit.
  if (!product) {
    // The warehouse's own counting unit knows its size even before the product is found.
    if (line && unit->id && transferCountingUnitId(*line) == unit->id) return line->countingUnitFactor;
    // Both factors are measured against the same base, so their ratio is the answer: a unit of 12
    // over a stock unit of 6 gives 2.
    return positiveOrOne(unit->conversionFactor) / (stock ? positiveOrOne(stock->conversionFactor) : 1.0);
  }
  const std::optional<PackUnitMeasure> base = stock ? std::optional<PackUnitMeasure>(measureOf(*stock)) : std::nullopt;
  // The product's own pack size outranks the general factors, which are used only for compatible
  // categories when the packs give nothing.
  if (const auto factor = PackUnits::factor(packProductOf(*product), measureOf(*unit), base)) return factor;
  if (stock && unitCategoriesCompatible(stock->category, unit->category)) {
    return positiveOrOne(unit->conversionFactor) / positiveOrOne(stock->conversionFactor);
  }
  return std::nullopt;
}

// With a factor of 12, a quantity of 3 becomes 36. An unknown conversion gives 0, which callers
// can't tell from a real zero.
double TransferUnitRules::toStockQuantity(const std::optional<UnitOfMeasurement>& source, const std::optional<UnitOfMeasurement>& stock,
                                          double quantity) const {
  const auto factor = packFactor(source, stock);
  return factor ? quantity * *factor : 0;
}

double TransferUnitRules::fromStockQuantity(const std::optional<UnitOfMeasurement>& unit, const std::optional<UnitOfMeasurement>& stock,
                                            double stockQuantity) const {
  const auto factor = packFactor(unit, stock);
  // Guards the division; with a factor of 12, 36 stock units come back as 3.
  if (!factor || *factor == 0) return 0;
  return stockQuantity / *factor;
}

// How many destination units one source unit makes: 12 stock units against 6 gives 2. An unknown
// factor counts as 1 here, where toStockQuantity would give 0.
double TransferUnitRules::conversionFactor(const std::optional<UnitOfMeasurement>& source,
                                           const std::optional<UnitOfMeasurement>& destination,
                                           const std::optional<UnitOfMeasurement>& stock) const {
  const double from = packFactor(source, stock).value_or(1);
  const double to = packFactor(destination, stock).value_or(1);
  return to == 0 ? 1 : from / to;
}

// ---- options ----

ui::DropdownOption TransferUnitRules::unitOption(const UnitOfMeasurement& unit) const {
  ui::DropdownOption option{.value = unit.id ? std::optional<std::string>(std::to_string(*unit.id)) : std::nullopt, .label = unit.name};
  if (product) {
    // A pack of this product is described by what it holds, so the general category and base-unit
    // text is skipped.
    if (const auto pack = PackUnits::packFor(packProductOf(*product), unit.id)) {
      const auto& own = product->unit;
      // The leading :: is needed, because the member function of the same name hides the global
      // one inside this class.
      const std::string word = own ? ::unitLabel(own->name, unitCategoryValue(own->category), own->displaySymbol(), pack->quantity)
                                   : ::unitLabel("unit", "quantity", "", pack->quantity);
      option.subtitle = formatTransferQuantity(pack->quantity) + " " + word + " each";
      option.searchText = unit.name + " " + unit.code + " " + unit.symbol;
      return option;
    }
  }
  const std::string shortForm = unit.displaySymbol();
  const std::string category(unitCategoryLabel(unit.category));
  // A unit with the symbol BOX and a factor of 12 ends in "1 BOX = 12 base units". A factor that
  // isn't positive is shown as 1, matching what packFactor calculates with.
  option.subtitle = shortForm + " - " + category + " - 1 " + shortForm + " = " + formatTransferFactor(positiveOrOne(unit.conversionFactor)) +
                    " base units";
  option.searchText = unit.name + " " + unit.code + " " + unit.symbol + " " + category;
  return option;
}

namespace {
std::optional<std::string> idValue(std::optional<std::int64_t> id) {
  return id ? std::optional<std::string>(std::to_string(*id)) : std::nullopt;
}
}  // namespace

// The unit resolved from the line is the reference, and the stock argument stands in when none
// resolves.
std::vector<ui::DropdownOption> TransferUnitRules::sourceUnitOptions(const std::optional<UnitOfMeasurement>& stock) const {
  std::optional<UnitOfMeasurement> reference = unitById(resolveStockItemUnitId());
  if (!reference) reference = stock;
  std::vector<UnitOfMeasurement> candidates;
  for (const auto& unit : units) {
    if (unit.isActive && isCandidate(unit, reference)) candidates.push_back(unit);
  }
  std::stable_sort(candidates.begin(), candidates.end(), unitOrderedBefore);
  // The first entry has an empty value, meaning the own unit; an empty id finds no unit, and
  // packFactor then gives 1.
  std::vector<ui::DropdownOption> options{
      {.value = std::nullopt, .label = ownUnitLabel(), .subtitle = "Single items - what stock is counted in"}};
  for (const auto& unit : candidates) options.push_back(unitOption(unit));
  return options;
}

std::vector<ui::DropdownOption> TransferUnitRules::destinationUnitOptions(const std::optional<UnitOfMeasurement>& source,
                                                                          const std::optional<UnitOfMeasurement>& stock) const {
  // Without a line there is nothing to compare with, so the list holds one disabled entry as a
  // prompt.
  if (!line) {
    return {{.value = std::nullopt, .label = "Select stock first", .subtitle = "Compatible units appear after product selection",
             .enabled = false}};
  }
  const std::optional<UnitOfMeasurement> reference = source ? source : stock;
  std::vector<UnitOfMeasurement> candidates;
  for (const auto& unit : units) {
    if (unit.isActive && isCandidate(unit, reference)) candidates.push_back(unit);
  }
  std::stable_sort(candidates.begin(), candidates.end(), unitOrderedBefore);
  // Unlike in the source list, the leading entry carries the own unit's id; its value is empty
  // only when neither the product nor the line has one.
  std::vector<ui::DropdownOption> options{
      {.value = idValue(ownUnitId()), .label = ownUnitLabel(), .subtitle = "Unpacked into the product unit"}};
  for (const auto& unit : candidates) {
    // The own unit already leads the list.
    if (unit.id && unit.id == ownUnitId()) continue;
    options.push_back(unitOption(unit));
  }
  return options;
}

// Explains why a stock unit named like a measure, such as "kg" filed under packaging, can't
// convert to the real measures. It returns nothing when the category already fits or no name
// matches.
std::optional<std::string> TransferUnitRules::misfiledMeasureHint(const std::optional<UnitOfMeasurement>& stock) const {
  if (!stock) return std::nullopt;
  const std::array<std::string, 3> names{key(stock->name), key(stock->code), key(stock->symbol)};
  for (const auto& row : measureWords()) {
    // Rows are tried in table order, and reaching the stock unit's own category ends the search
    // without a hint.
    if (stock->category == row.category) return std::nullopt;
    const bool named = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
      return !name.empty() && std::find(row.words.begin(), row.words.end(), name) != row.words.end();
    });
    if (!named) continue;
    // Up to three active units from the fitting category serve as examples. With none, there is
    // nothing to convert into and so no hint.
    std::vector<std::string> taken;
    for (const auto& unit : units) {
      if (taken.size() == 3) break;
      if (unit.isActive && unit.category == row.category) taken.push_back(unit.name);
    }
    if (taken.empty()) return std::nullopt;
    std::string joined;
    for (const auto& name : taken) joined += (joined.empty() ? "" : ", ") + name;
    const std::string kind(unitCategoryLabel(row.category));
    // The number of examples picks "is" or "are", and the first one, in lower case with an "s"
    // added, closes the sentence: "Gram" becomes "grams".
    return stock->name + " is set up under " + std::string(unitCategoryLabel(stock->category)) + ", but " + joined + " " +
           (taken.size() == 1 ? "is" : "are") + " under " + kind + ", so they can't convert. In Products > Units, move " + stock->name +
           " to " + kind + " (and set its size against that kind's base unit) to transfer in " + lowerText(taken.front()) + "s.";
  }
  return std::nullopt;
}
