/*
 * Holds the arithmetic and the checks behind the packaging form, and turns its drafts into a
 * preview, a request or an offline run. Typed texts are parsed again on each call rather than
 * cached, so the results follow the fields as they stand. Amounts of the bulk product are brought
 * to its own unit first through _factor, and the sums, the stock check and the request work in
 * that unit. Unreadable input counts as 0 in the calculations, and _problem is what turns it into
 * a message, so it has to be asked before a body or a run is built.
 */
#include "screens/production/packaging/packaging_form_model.hpp"

#include <algorithm>
#include <cmath>

#include "core/utils/pack_units.hpp"
#include "core/utils/text.hpp"
#include "screens/shared/product_packs.hpp"

namespace {

using json = nlohmann::json;

bool isPackOrCustom(UnitCategory category) { return category == UnitCategory::packaging || category == UnitCategory::custom; }

// Compares ids only. Two missing units, or units without an id, do not count as the same.
bool sameUnit(const std::optional<UnitOfMeasurement>& a, const std::optional<UnitOfMeasurement>& b) {
  return a && b && a->id && a->id == b->id;
}

std::string labelOf(const UnitOfMeasurement& unit) { return unit.symbol.empty() ? unit.code : unit.symbol; }

}  // namespace

// Groups whole numbers by thousands and leaves fractions to formatQuantity. The sign is taken off
// first so that no comma can land right behind it: -123456 is split as "123456", becomes "123,456"
// and then gets its minus back.
std::string PackagingFormModel::_qty(double value) {
  if (value != std::round(value)) return formatQuantity(value);
  std::string digits = formatQuantity(std::fabs(value));
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return (value < 0 ? "-" : "") + digits;
}

std::string PackagingFormModel::_unknownUnit(std::string_view word, std::string_view where) {
  return "\"" + std::string(word) + "\" in " + std::string(where) +
         " is not a unit we know. Type only the number and pick the unit next to it.";
}

// Prefers the entry in `units` with the same id over the copy carried by the product, and falls
// back to that copy when the list has none. It is empty only when there is no bulk product or the
// product has no unit.
std::optional<UnitOfMeasurement> PackagingFormModel::bulkOwnUnit() const {
  if (!bulk || !bulk->unit) return std::nullopt;
  for (const auto& unit : units) {
    if (unit.id && unit.id == bulk->unit->id) return unit;
  }
  return bulk->unit;
}

std::string PackagingFormModel::_bulkText(double amount) const {
  if (!bulk) return _qty(amount);
  return PackUnits::describe(packProductOf(*bulk), amount);
}

// A product already counted in a pack or custom unit is described in that unit. Anything else is
// worded as plain packs, singular for exactly 1.
std::string PackagingFormModel::_packsText(const Product& product, double count) const {
  if (product.unit && isPackOrCustom(product.unit->category)) return PackUnits::describe(packProductOf(product), count);
  return _qty(count) + (count == 1 ? " pack" : " packs");
}

// How many of the bulk product's own units one `unit` is: with a bulk product in kilograms, gram
// gives 0.001. No unit means the own unit, hence 1. The final fallback of 1 does not arise for
// units from _contentUnits, which have passed the same conversion.
double PackagingFormModel::_factor(const std::optional<UnitOfMeasurement>& unit) const {
  if (!bulk || !unit) return 1;
  const auto own = bulkOwnUnit();
  std::optional<PackUnitMeasure> base;
  if (own) base = measureOf(*own);
  return PackUnits::factor(packProductOf(*bulk), measureOf(*unit), base).value_or(1);
}

// The empty first entry stands for the bulk product's own unit, which is why that unit is skipped
// in the loop. Inactive units, pack and custom units, and units that cannot be converted for this
// product are left out.
std::vector<std::optional<UnitOfMeasurement>> PackagingFormModel::_contentUnits() const {
  std::vector<std::optional<UnitOfMeasurement>> choices{std::nullopt};
  if (!bulk) return choices;
  const auto own = bulkOwnUnit();
  std::optional<PackUnitMeasure> base;
  if (own) base = measureOf(*own);
  const PackProduct packs = packProductOf(*bulk);
  for (const auto& unit : units) {
    if (!unit.isActive || sameUnit(unit, own) || isPackOrCustom(unit.category)) continue;
    if (!PackUnits::factor(packs, measureOf(unit), base)) continue;
    choices.emplace_back(unit);
  }
  return choices;
}

std::vector<UnitOfMeasurement> PackagingFormModel::_typeableUnits() const {
  std::vector<UnitOfMeasurement> typeable;
  // bulkOwnUnit() has a value here because the product's unit was just checked. It is added by
  // hand since _contentUnits represents it by an empty entry.
  if (bulk && bulk->unit) typeable.push_back(*bulkOwnUnit());
  for (const auto& unit : _contentUnits()) {
    if (unit) typeable.push_back(*unit);
  }
  return typeable;
}

namespace {

// The unit of `units` the word names, by the usual spellings; none when none does.
std::optional<UnitOfMeasurement> unitNamed(std::string_view word, const std::vector<UnitOfMeasurement>& units) {
  // Built in the same order as `units`, so the position of the matching measure leads back to the
  // full unit. If several entries share id, code and name, the first is returned.
  std::vector<PackUnitMeasure> measures;
  measures.reserve(units.size());
  for (const auto& unit : units) measures.push_back(measureOf(unit));
  const auto found = matchUnitWord(word, measures);
  if (!found) return std::nullopt;
  for (std::size_t i = 0; i < measures.size(); ++i) {
    if (measures[i].id == found->id && measures[i].code == found->code && measures[i].name == found->name) return units[i];
  }
  return std::nullopt;
}

}  // namespace

double PackagingFormModel::_lineQuantity(const PackagingLineDraft& line) const {
  return TypedAmount::parse(line.howMany.text()).number.value_or(0);
}

// Content of one pack in the bulk product's own unit. A word left in the field makes it 0:
// otherwise "500 g" with kilogram picked would be counted as 500 kilograms. _onContentTyped
// normally moves a known word into the unit choice first.
double PackagingFormModel::_lineContent(const PackagingLineDraft& line) const {
  const TypedAmount typed = TypedAmount::parse(line.contains.text());
  if (!typed.word.empty()) return 0;
  return typed.number.value_or(0) * _factor(line.contentUnit);
}

// Sum over the lines that have a product: 40 packs of 0.25 add 10 own units. A line with an
// unreadable count or content adds 0.
double PackagingFormModel::_packed() const {
  double packed = 0;
  for (const auto& line : lines) {
    if (line->product) packed += _lineQuantity(*line) * _lineContent(*line);
  }
  return packed;
}

// Unlike a line, the waste field has no separate unit choice here, so a typed word is converted on
// the spot: "500 g" of a product kept in kilograms gives 500 * 0.001 = 0.5. A bare number is in
// the own unit. Unknown words, negative amounts and a "No" answer all give 0.
double PackagingFormModel::_waste() const {
  if (!wasted) return 0;
  const TypedAmount typed = TypedAmount::parse(wasteText.text());
  double amount = typed.number.value_or(0);
  if (!typed.word.empty()) {
    const auto unit = unitNamed(typed.word, _typeableUnits());
    if (!unit) return 0;
    if (!sameUnit(unit, bulkOwnUnit())) amount *= _factor(unit);
  }
  return amount > 0 ? amount : 0;
}

// Expresses the made product's present stock in packs. Conversion applies only when it is measured
// in the same category as the bulk product and that category is not a count, pack or custom one;
// otherwise the stock figure is returned as it is.
double PackagingFormModel::_packsHeld(const PackagingLineDraft& line) const {
  if (!line.product) return 0;
  const Product& made = *line.product;
  const double stock = made.stockQuantity;
  if (!made.unit || !bulk || !bulk->unit) return stock;
  const UnitCategory category = made.unit->category;
  if (isPackOrCustom(category) || category == UnitCategory::quantity || bulk->unit->category != category) return stock;
  const double content = _lineContent(line);
  if (!(made.unit->conversionFactor > 0) || !(content > 0)) return stock;
  // Size of one pack in the made product's unit. With a content of 0.25 and conversion factors of
  // 1000 for the bulk unit and 1 for the made unit, a pack is 250, so a stock of 1000 is 4 packs.
  const double pack = content * bulk->unit->conversionFactor / made.unit->conversionFactor;
  return pack > 0 ? stock / pack : stock;
}

// Returns the first problem only, from the warehouse down to the stock, so later checks can rely
// on earlier ones: the lines are read only once a bulk product is chosen.
std::optional<std::string> PackagingFormModel::_problem() const {
  if (!sourceWarehouseId) return "Choose the warehouse to take stock from.";
  if (!bulk) return "Choose the product you are packing.";
  if (!targetWarehouseId) return "Choose where the new products go.";
  std::vector<std::int64_t> made;
  for (const auto& line : lines) {
    // A line without a product is ignored rather than reported; only when no line has one does the
    // form ask for products.
    if (!line->product) continue;
    const std::string& name = line->product->name;
    if (!(_lineQuantity(*line) > 0)) return "Enter how many " + name + " you made.";
    // Has to come before the content check. A leftover word makes _lineContent 0, and the user
    // would be asked for an amount already typed instead of being told which word was not
    // understood.
    if (const TypedAmount typed = TypedAmount::parse(line->contains.text()); !typed.word.empty()) {
      return _unknownUnit(typed.word, "\"Each contains\" for " + name);
    }
    if (!(_lineContent(*line) > 0)) return "Enter how much one " + name + " contains.";
    made.push_back(line->product->id.value_or(0));
  }
  if (made.empty()) return "Add the products you made.";
  // Sorting a copy of the ids puts duplicates next to each other, so one pass over neighbours
  // finds them.
  std::vector<std::int64_t> sorted = made;
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return "Each product can be listed only once.";
  if (wasted) {
    const TypedAmount typed = TypedAmount::parse(wasteText.text());
    // An unknown word is reported before the amount for the same reason: _waste() returns 0 for
    // it.
    if (!typed.word.empty() && !unitNamed(typed.word, _typeableUnits())) return _unknownUnit(typed.word, "the wasted amount");
    if (!(_waste() > 0)) return "Enter how much was wasted, or answer No.";
  }
  // The small margin absorbs floating-point rounding. Three packs of 0.1 add up to slightly more
  // than 0.3 and would otherwise be refused against a stock of exactly 0.3.
  if (_used() > bulkStock() + 0.000000001) {
    return "This needs " + _bulkText(_used()) + " of " + bulk->name + ", but only " + _bulkText(bulkStock()) +
           " is in stock.";
  }
  return std::nullopt;
}

// Moves a unit typed behind the number into the unit choice: "250 g" becomes 250 with gram picked.
// The own unit is stored as no unit, matching the first choice in _contentUnits. An unknown word
// leaves the text alone, so _problem can quote it.
void PackagingFormModel::_onContentTyped(PackagingLineDraft& line) const {
  const TypedAmount typed = TypedAmount::parse(line.contains.text());
  if (!typed.number || typed.word.empty()) return;
  const auto unit = unitNamed(typed.word, _typeableUnits());
  if (!unit) return;
  line.contentUnit = sameUnit(unit, bulkOwnUnit()) ? std::nullopt : unit;
  line.contains.setText(quantityEntryText(*typed.number));
}

// Takes the content in the bulk product's own unit and fills in the line. A missing or
// non-positive content leaves the line as it was.
void PackagingFormModel::_setContent(PackagingLineDraft& line, std::optional<double> content) const {
  if (!content || !(*content > 0)) return;
  std::optional<UnitOfMeasurement> chosen;
  double chosenFactor = 0;
  // Below 1, the largest unit that is still smaller than the own unit is picked, to avoid long
  // fractions. For 0.25 kilograms with gram (0.001) and milligram (0.000001) on offer, gram wins
  // and the field shows 0.25 / 0.001 = 250. Without such a unit the fraction stays.
  if (*content < 1) {
    for (const auto& unit : _contentUnits()) {
      if (!unit) continue;
      const double factor = _factor(unit);
      if (factor < 1 && factor > chosenFactor) {
        chosen = unit;
        chosenFactor = factor;
      }
    }
  }
  // Unit and number must change together, because _lineContent multiplies one by the other.
  line.contentUnit = chosen;
  line.contains.setText(quantityEntryText(chosen ? *content / chosenFactor : *content));
}

std::optional<WarehouseListItem> PackagingFormModel::warehouse(std::optional<std::int64_t> id) const {
  if (!id) return std::nullopt;
  for (const auto& item : warehouses) {
    if (item.id == *id) return item;
  }
  return std::nullopt;
}

// Empty when nothing is chosen or the id is not in the list, so callers can use it without
// checking.
std::string PackagingFormModel::warehouseName(std::optional<std::int64_t> id) const {
  const auto found = warehouse(id);
  return found ? found->name : std::string();
}

// The fallback serves both a product without a unit and a unit whose symbol and code are both
// empty.
std::string PackagingFormModel::bulkUnitLabel(std::string_view fallback) const {
  if (!bulk || !bulk->unit) return std::string(fallback);
  const std::string label = labelOf(*bulk->unit);
  return label.empty() ? std::string(fallback) : label;
}

// Can be built from a half-filled form: missing names are empty and unfinished lines are skipped.
// What is left is held at 0, so using more than the stock does not show a negative amount.
PackagingStockChange PackagingFormModel::preview() const {
  PackagingStockChange change{.productName = bulk ? bulk->name : std::string(),
                              .sourceName = warehouseName(sourceWarehouseId),
                              .taken = _bulkText(_used()),
                              .leftAfter = _bulkText(std::max(0.0, bulkStock() - _used())),
                              .targetName = warehouseName(targetWarehouseId)};
  for (const auto& line : lines) {
    const double count = _lineQuantity(*line);
    if (!line->product || !(count > 0)) continue;
    PackagingStockAdded entry{.productName = line->product->name, .amount = _packsText(*line->product, count)};
    // The total afterwards is given only when some stock exists already. The stock goes through
    // _packsHeld first, so that packs are added to packs.
    if (line->product->stockQuantity > 0) entry.after = _packsText(*line->product, _packsHeld(*line) + count);
    change.added.push_back(std::move(entry));
  }
  if (const double waste = _waste(); waste > 0) change.wasted = _bulkText(waste);
  return change;
}

// Each content is sent already converted to the bulk product's own unit, so the unit picked on the
// line is not part of the body. Choices not made are sent as id 0, while lines without a product
// are left out.
json PackagingFormModel::requestBody(const std::string& clientKey) const {
  json made = json::array();
  for (const auto& line : lines) {
    if (!line->product) continue;
    made.push_back({{"product_id", line->product->id.value_or(0)},
                    {"quantity", _lineQuantity(*line)},
                    {"content", _lineContent(*line)}});
  }
  return json{{"source_product_id", bulk && bulk->id ? *bulk->id : 0},
              {"source_warehouse_id", sourceWarehouseId.value_or(0)},
              {"target_warehouse_id", targetWarehouseId.value_or(0)},
              {"source_used", _used()},
              {"notes", trimText(notes.text())},
              {"client_key", clientKey},
              {"lines", std::move(made)}};
}

// Builds a local record of the run from the same calculations as requestBody, marked as waiting to
// be synced. Its number is derived from `clientKey`, so the same key should be passed to both.
PackagingRun PackagingFormModel::offlineRun(const std::string& clientKey, std::int64_t id, Timestamp now) const {
  const double packed = _packed();
  const double used = _used();
  // What was taken but did not end up in packs: 10.5 used and 10 packed give 0.5. It is held at 0
  // so that rounding cannot produce a negative loss.
  const double loss = std::max(0.0, used - packed);
  PackagingRun run{.id = id,
                   .runNumber = offlinePackagingRunNumber(clientKey),
                   .sourceWarehouse = sourceWarehouseId.value_or(0),
                   .sourceWarehouseName = warehouseName(sourceWarehouseId),
                   .targetWarehouse = targetWarehouseId.value_or(0),
                   .targetWarehouseName = warehouseName(targetWarehouseId),
                   .sourceProduct = bulk && bulk->id ? *bulk->id : 0,
                   .sourceProductName = bulk ? bulk->name : std::string(),
                   .sourceUsed = used,
                   .packedQuantity = packed,
                   .lossQuantity = loss,
                   .sourceUsedDisplay = _bulkText(used),
                   .packedDisplay = _bulkText(packed),
                   .lossDisplay = _bulkText(loss),
                   .notes = trimText(notes.text()),
                   .createdAt = now,
                   .pendingSync = true};
  for (const auto& line : lines) {
    if (!line->product) continue;
    run.lines.push_back({.product = line->product->id.value_or(0), .productName = line->product->name,
                         .quantity = _lineQuantity(*line), .contentPerUnit = _lineContent(*line)});
  }
  return run;
}

// The unit name is put in lower case before the plural is formed, as it stands in the middle of a
// sentence.
std::string packagingCountedNote(std::string_view productName, std::string_view unitName) {
  return std::string(productName) + " is counted in " + pluralUnitWord(lowerText(unitName)) +
         " now. From this packaging on it is counted in packs.";
}
