/*
 * Works out how a product's base unit, its packs and other units relate, and words quantities for
 * people. Records are read tolerantly from JSON; an inactive pack stays in the product's list, but
 * the lookups and option lists pass over it. Option lists start with the base unit and continue
 * with packs by rising size. A chosen option goes to `describe`, which hands its plain parts to
 * `describeStock`, and the wording ends in `unitLabel`. The remaining functions inflect unit
 * words, match them to units and split typed amounts into number and word.
 */
#include "core/utils/pack_units.hpp"

#include "core/utils/typed_number.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/number_format.hpp"
#include "core/utils/text.hpp"

namespace {

// Slack for binary fractions when counting whole packs and when deciding that nothing is left
// over.
constexpr double kEpsilon = 0.000000001;

// Whatever is not one of these three counts as measured, an empty category included; `unitLabel`
// then prefers the symbol to a plural word.
bool isMeasuredCategory(std::string_view category) {
  return category != "packaging" && category != "custom" && category != "quantity";
}

// Unlike the test above, "quantity" is not in this group, so `factor` holds counted units to the
// same-category rule.
bool isPackagingOrCustom(std::string_view category) { return category == "packaging" || category == "custom"; }

std::string plural(const std::string& label) {
  if (endsWith(label, "s") || endsWith(label, "x") || endsWith(label, "z") || endsWith(label, "ch") ||
      endsWith(label, "sh"))
    return label + "es";
  // A consonant before the y gives "battery" → "batteries", a vowel gives "tray" → "trays". The
  // length test keeps a lone "y" from being indexed before its start.
  if (label.size() >= 2 && label.back() == 'y' && std::string_view("aeiou").find(label[label.size() - 2]) ==
                                                       std::string_view::npos)
    return label.substr(0, label.size() - 1) + "ies";
  return label + "s";
}

// The value as it is printed, to three decimals, so that the label agrees with the number shown.
double printedValue(double value) {
  if (value == std::floor(value)) return value;
  return std::round(value * 1000) / 1000;
}

// A quantity with its unit's words, as a person reads it: grouped and separated as the business writes
// numbers ("1 250 pieces" beside "1 250 packs"), never in a field's typed form.
std::string numberWithLabel(double value, std::string_view name, std::string_view category,
                            std::string_view symbol) {
  // The label is chosen from the rounded value: 0.9996 prints as "1", so it must take the singular
  // word too.
  return formatShownNumber(value, 3) + " " + unitLabel(name, category, symbol, printedValue(value));
}

// Filling `pack` is what marks the option as a pack: `describe` and `describeStock` split or
// explain a quantity by it, not by the category.
PackUnitOption packOption(const PackSize& pack) {
  return {.unitId = pack.unitId,
          .name = pack.unitName,
          .symbol = pack.unitSymbol,
          .category = pack.unitCategory,
          .factor = pack.quantity,
          .pack = pack};
}

PackUnitOption baseOption(const PackProduct& product) {
  PackUnitOption option;
  // A product without unit details still gets a usable base option, so the option lists are never
  // empty.
  if (!product.unitDetails) {
    option.name = "Unit";
    option.category = "quantity";
    return option;
  }
  const PackUnitMeasure& base = *product.unitDetails;
  option.unitId = base.id;
  option.name = base.name;
  option.symbol = base.symbol.empty() ? base.code : base.symbol;
  option.category = base.category;
  return option;
}

// Second spellings for a typed word, used by `matchUnitWord` in this direction only. Keys and
// values must be lower case, because they are compared with lowered text.
constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kUnitWords{{
    {"gr", "g"}, {"grs", "g"}, {"gm", "g"}, {"gms", "g"}, {"grm", "g"}, {"grms", "g"},
    {"kilo", "kg"}, {"kilos", "kg"},
    {"lt", "l"}, {"ltr", "l"}, {"ltrs", "l"},
    {"liter", "litre"}, {"liters", "litre"},
    {"milliliter", "millilitre"}, {"milliliters", "millilitre"},
}};

struct MeasureRow {
  StandardMeasure measure;
  std::vector<std::string_view> aliases;
};

// Within a category the factors are relative to the row that holds 1.0 (kg, L or m), so 500 g is
// 500 × 0.001 = 0.5 kg. Aliases must be written in lower case: `standardMeasureFor` lowers the
// typed text and the row's code, name and symbol, but not the aliases.
const std::array<MeasureRow, 9>& measureTable() {
  static const std::array<MeasureRow, 9> table{{
      {{"kg", "Kilogram", "kg", "weight", 1.0, 3}, {"kgs", "kilo", "kilos", "kilogram", "kilograms", "kilogramme"}},
      {{"g", "Gram", "g", "weight", 0.001, 3}, {"gm", "gms", "gram", "grams", "gramme"}},
      {{"mg", "Milligram", "mg", "weight", 0.000001, 3}, {"mgs", "milligram", "milligrams"}},
      {{"t", "Tonne", "t", "weight", 1000.0, 3}, {"ton", "tons", "tonne", "tonnes"}},
      {{"lb", "Pound", "lb", "weight", 0.45359237, 3}, {"lbs", "pound", "pounds"}},
      {{"L", "Liter", "L", "volume", 1.0, 3},
       {"l", "ltr", "ltrs", "lt", "lts", "litre", "litres", "liter", "liters"}},
      {{"ml", "Milliliter", "mL", "volume", 0.001, 3},
       {"mls", "millilitre", "millilitres", "milliliter", "milliliters"}},
      {{"cm", "Centimeter", "cm", "length", 0.01, 2}, {"centimetre", "centimetres", "centimeter", "centimeters"}},
      {{"m", "Meter", "m", "length", 1.0, 2}, {"metre", "metres", "meter", "meters", "mtr", "mtrs"}},
  }};
  return table;
}

}  // namespace

PackUnitMeasure PackUnitMeasure::fromJson(const nlohmann::json& object) {
  const JsonFields fields(object);
  PackUnitMeasure unit;
  unit.id = fields.optInteger("id");
  unit.name = fields.text("name");
  unit.code = fields.text("code");
  unit.symbol = fields.text("symbol");
  unit.category = fields.text("category", "custom");
  static constexpr std::string_view kCategories[] = {"quantity", "weight", "volume", "length",
                                                     "area",     "time",   "packaging", "custom"};
  // The comparison is exact, so "Weight" becomes "custom" as well. That matters in `factor`, where
  // custom units may be converted across categories.
  if (std::find(std::begin(kCategories), std::end(kCategories), unit.category) == std::end(kCategories))
    unit.category = "custom";
  unit.conversionFactor = fields.number("conversion_factor", 1);
  return unit;
}

PackSize PackSize::fromJson(const nlohmann::json& object) {
  const JsonFields fields(object);
  PackSize pack;
  pack.unitId = fields.integer("unit_id", 0);
  pack.unitName = fields.text("unit_name");
  pack.unitSymbol = fields.text("unit_symbol");
  pack.unitCategory = fields.text("unit_category", "packaging");
  pack.quantity = fields.number("quantity", 1);
  pack.sellingPrice = fields.optNumber("selling_price");
  pack.barcode = fields.text("barcode");
  const nlohmann::json& active = fields.value("is_active");
  // Only a JSON false switches a pack off; a missing key, a null, 0 or the text "false" leaves it
  // active.
  pack.isActive = !(active.is_boolean() && !active.get<bool>());
  return pack;
}

PackProduct PackProduct::fromJson(const nlohmann::json& product) {
  const JsonFields fields(product);
  PackProduct result;
  if (const auto* unit = fields.find("unit_details"); unit && unit->is_object())
    result.unitDetails = PackUnitMeasure::fromJson(*unit);
  result.packSizes = readListSkipping(fields.value("pack_sizes"), PackSize::fromJson);
  return result;
}

std::string PackUnitOption::describe(std::string_view baseUnitName) const {
  if (!pack) return name;
  // Passing "quantity" with no symbol makes the base unit appear as a word in the plural, as in
  // "Box (12 pieces)".
  return name + " (" + numberWithLabel(factor, baseUnitName, "quantity", "") + ")";
}

namespace PackUnits {

std::optional<PackSize> packFor(const PackProduct& product, std::optional<std::int64_t> unitId) {
  if (!unitId) return std::nullopt;
  for (const auto& pack : product.packSizes)
    if (pack.isActive && pack.unitId == *unitId) return pack;
  return std::nullopt;
}

std::optional<double> factor(const PackProduct& product, const PackUnitMeasure& unit,
                             const std::optional<PackUnitMeasure>& baseUnit) {
  // The caller's base unit replaces the product's own only when the product has none or when both
  // are the same unit by id or by code. A different unit is ignored, so the result stays in terms
  // of the product's base.
  std::optional<PackUnitMeasure> base = product.unitDetails;
  if (baseUnit && (!base || (base->id && base->id == baseUnit->id) ||
                   (!base->code.empty() && equalsIgnoringCase(base->code, baseUnit->code))))
    base = baseUnit;
  if (base && unit.id && unit.id == base->id) return 1.0;
  // The product's own pack size comes before the general conversion factors, since a box may hold
  // 12 of one product and 24 of another.
  if (const auto pack = packFor(product, unit.id)) return pack->quantity;
  if (!base || !(unit.conversionFactor > 0) || !(base->conversionFactor > 0)) return std::nullopt;
  const double c1 = unit.conversionFactor;
  const double c2 = base->conversionFactor;
  const bool loose = isPackagingOrCustom(unit.category) || isPackagingOrCustom(base->category);
  if (!loose) {
    // Both factors refer to the same category's scale, so their ratio converts: a gram (0.001)
    // against a kilogram (1) gives 0.001 base units.
    if (unit.category == base->category) return c1 / c2;
    return std::nullopt;  // a weight is not a volume
  }
  // 1 is also what `PackUnitMeasure::fromJson` fills in when no factor is given, so two ones
  // between loose units say nothing about their sizes.
  if (c1 == 1 && c2 == 1) return std::nullopt;
  return c1 / c2;
}

std::vector<PackSize> packsOf(const PackProduct& product) {
  std::vector<PackSize> packs;
  for (const auto& pack : product.packSizes)
    if (pack.isActive) packs.push_back(pack);
  // Stable, so packs of equal quantity keep the order in which the product lists them.
  std::stable_sort(packs.begin(), packs.end(),
                   [](const PackSize& a, const PackSize& b) { return a.quantity < b.quantity; });
  return packs;
}

std::vector<PackUnitOption> optionsFor(const PackProduct& product) {
  std::vector<PackUnitOption> options{baseOption(product)};
  for (const auto& pack : packsOf(product)) options.push_back(packOption(pack));
  return options;
}

std::vector<PackUnitOption> saleOptionsFor(const PackProduct& product) {
  std::vector<PackUnitOption> options{baseOption(product)};
  for (const auto& pack : packsOf(product))
    if (pack.sellingPrice) options.push_back(packOption(pack));
  return options;
}

// True exactly when `saleOptionsFor` would offer something besides the base unit, so the two
// conditions must change together.
bool sellsInPacks(const PackProduct& product) {
  return std::any_of(product.packSizes.begin(), product.packSizes.end(),
                     [](const PackSize& pack) { return pack.isActive && pack.sellingPrice; });
}

std::optional<PackSize> packByBarcode(const PackProduct& product, std::string_view code) {
  const std::string_view wanted = trimView(code);
  // A pack without a barcode holds an empty text, which an empty code would otherwise match.
  if (wanted.empty()) return std::nullopt;
  for (const auto& pack : product.packSizes)
    if (pack.isActive && trimView(pack.barcode) == wanted) return pack;
  return std::nullopt;
}

std::string describe(const PackProduct& product, double quantity, const std::optional<PackUnitOption>& counting) {
  const auto& base = product.unitDetails;
  const std::string baseSymbol = base ? (base->symbol.empty() ? base->code : base->symbol) : std::string();
  // Without a counting option the name is passed as none, which makes `describeStock` count in
  // base units whatever the other counting arguments hold.
  return describeStock(counting ? std::string_view(counting->category) : "packaging", counting && counting->pack,
                       counting ? std::optional<std::string>(counting->name) : std::nullopt,
                       counting ? std::string_view(counting->symbol) : "",
                       base ? std::string_view(base->category) : "quantity",
                       base ? std::string_view(base->name) : "unit", counting ? counting->factor : 1, quantity,
                       baseSymbol);
}

}  // namespace PackUnits

std::string describeStock(std::string_view countingCategory, bool inPacks,
                          const std::optional<std::string>& countingName, std::string_view countingSymbol,
                          std::string_view baseCategory, std::string_view baseName, double factor,
                          double quantity, std::string_view baseSymbol) {
  // Written as a negated comparison so that a not-a-number factor also ends here, before the
  // divisions below.
  if (!countingName || !(factor > 0) || factor == 1)
    return numberWithLabel(quantity, baseName, baseCategory, baseSymbol);
  if (!inPacks) return numberWithLabel(quantity / factor, *countingName, countingCategory, countingSymbol);
  const double magnitude = std::fabs(quantity);
  // The slack is added before dividing: 0.3 / 0.1 comes out just under 3 and would floor to 2
  // packs. The rest may then fall a hair below zero, which the next step sets to 0.
  const double packs = std::floor((magnitude + kEpsilon) / factor);
  double rest = magnitude - factor * packs;
  if (std::fabs(rest) < kEpsilon) rest = 0;
  // The sign is written once in front and the parts are split from the magnitude: -27 at 12 per
  // box reads "-2 boxes 3 pieces".
  std::string text = quantity < 0 ? "-" : "";
  if (packs > 0) text += numberWithLabel(packs, *countingName, countingCategory, countingSymbol);
  // With no full pack the rest is written even when it is 0, so an empty stock reads "0 pieces"
  // and not an empty text.
  if (rest > 0 || packs == 0) {
    if (packs > 0) text += " ";
    text += numberWithLabel(rest, baseName, baseCategory, baseSymbol);
  }
  return text;
}

std::string unitLabel(std::string_view name, std::string_view category, std::string_view symbol,
                      std::optional<double> count) {
  std::string label = lowerText(trimView(name));
  if (label.empty()) label = lowerText(trimView(symbol));
  if (label.empty()) return "units";
  // Tested before the category, so a measured unit is spelled out for one and abbreviated
  // otherwise: "1 kilogram" but "2 kg". Without a symbol the word stays as it is, with no plural
  // ending.
  if (count && *count == 1) return label;
  if (isMeasuredCategory(category)) {
    const std::string_view stored = trimView(symbol);
    return stored.empty() ? label : std::string(stored);
  }
  return plural(label);
}

std::string singularUnitWord(std::string_view word) {
  std::string w(trimView(word));
  // The word must be longer than the ending, so a lone "s" is kept and not cut to nothing.
  const auto ends = [&w](std::string_view tail) { return w.size() > tail.size() && endsWith(w, tail); };
  if (ends("ies")) return w.substr(0, w.size() - 3) + "y";
  // These endings all close with an added "es", hence two characters go: "boxes" → "box",
  // "glasses" → "glass". The "ss" test below then keeps "glass" whole.
  for (std::string_view tail : {"sses", "ches", "shes", "xes", "zes"}) {
    if (ends(tail)) return w.substr(0, w.size() - 2);
  }
  if (ends("s") && !ends("ss")) return w.substr(0, w.size() - 1);
  return w;
}

std::string pluralUnitWord(std::string_view word) {
  // Going through the singular keeps a word that is already plural from gaining a second ending:
  // "boxes" → "box" → "boxes".
  const std::string one = singularUnitWord(word);
  return one.empty() ? one : plural(one);
}

std::string plainQuantity(double quantity) {
  if (!std::isfinite(quantity)) return fmt::format("{}", quantity);
  if (quantity == std::floor(quantity)) return fmt::format("{:.0f}", quantity == 0 ? 0.0 : quantity);
  // Three decimals guarantee a point, which stops the zero trimming before the integer digits.
  // -0.0004 becomes "-0.000", then "-0", and finally "0".
  std::string text = fmt::format("{:.3f}", quantity);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  if (text == "-0") text = "0";
  return text;
}

std::string formatQuantity(double quantity) { return inTypedForm(plainQuantity(quantity)); }

std::optional<PackUnitMeasure> matchUnitWord(std::string_view word, std::span<const PackUnitMeasure> units) {
  const std::string w = trimText(replaceAll(lowerText(word), ".", ""));
  if (w.empty()) return std::nullopt;
  std::vector<std::string> candidates{w};
  for (const auto& [typed, also] : kUnitWords)
    if (typed == w) candidates.emplace_back(also);
  // Covers plurals the table lacks, such as "grams" → "gram"; a lone "s" is not shortened to an
  // empty candidate.
  if (w.size() > 1 && w.back() == 's') candidates.push_back(w.substr(0, w.size() - 1));
  // Units are the outer loop, so the first unit in the caller's order that fits any candidate
  // wins, even if a later one matches the typed word itself.
  for (const auto& unit : units) {
    for (const std::string* key : {&unit.symbol, &unit.code, &unit.name}) {
      const std::string lowered = lowerText(*key);
      if (!lowered.empty() && std::find(candidates.begin(), candidates.end(), lowered) != candidates.end())
        return unit;
    }
  }
  return std::nullopt;
}

TypedAmount TypedAmount::parse(std::string_view text) {
  const std::string_view typed = trimView(text);
  // The convention is read once and used for both measuring and reading, so the two steps agree on
  // which characters belong to the number.
  const NumberConvention convention = NumberConvention::current();
  const std::size_t end = typedNumberLength(typed, convention);
  TypedAmount amount;
  if (end > 0) amount.number = readTypedNumber(typed.substr(0, end), convention);
  amount.word = trimText(typed.substr(end));
  return amount;
}

std::optional<StandardMeasure> standardMeasureFor(std::string_view text) {
  const std::string t = lowerText(trimView(text));
  if (t.empty()) return std::nullopt;
  for (const auto& row : measureTable()) {
    const StandardMeasure& m = row.measure;
    // Rows are tried in order and the first match wins. Dots are not removed here as in
    // `matchUnitWord`, so "kg." finds nothing.
    if (lowerText(m.code) == t || lowerText(m.name) == t || lowerText(m.symbol) == t ||
        std::find(row.aliases.begin(), row.aliases.end(), t) != row.aliases.end())
      return m;
  }
  return std::nullopt;
}
