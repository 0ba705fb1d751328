/*
 * Checks how a quantity held in a product's base unit is put into words, and how pack units,
 * conversion factors, barcodes and typed unit words are looked up. Products and units are built
 * from JSON through their fromJson functions, so the cases rest on that parsing too.
 * PackUnits::optionsFor lists the base unit first and the packs after it, and handing one of those
 * options to PackUnits::describe chooses the pack to count in. The number format is shared state:
 * the separator tests set it through a ScopedConvention, while the other tests expect "." for
 * decimals.
 */
#include "core/utils/pack_units.hpp"

#include <string>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "support/typed_amounts.hpp"

namespace {

using nlohmann::json;

// A null unit leaves unit_details out of the JSON altogether, which is how a test gets a product
// without a base unit.
PackProduct product(const json& unit, const json& packs) {
  json p = {{"pack_sizes", packs}};
  if (!unit.is_null()) p["unit_details"] = unit;
  return PackProduct::fromJson(p);
}

// The two base units are worded differently: pieces are written with the name in the singular or
// plural, while kilograms take the symbol, except for exactly 1, which reads "1 kilogram".
const json kPiece = {{"id", 1}, {"name", "Piece"}, {"code", "pc"}, {"symbol", "pc"}, {"category", "quantity"}};
const json kKilogram = {{"id", 7}, {"name", "Kilogram"}, {"code", "kg"}, {"symbol", "kg"}, {"category", "weight"}};

TEST(PackUnits, DescribesQuantitiesInPacksAndLooseUnits) {
  const auto boxes = product(kPiece, json::array({{{"unit_id", 5}, {"unit_name", "Box"}, {"quantity", 12}}}));
  // Index 0 is the base unit, so the first pack is at 1; at() throws if the pack was not offered.
  const auto box = PackUnits::optionsFor(boxes).at(1);
  const struct {
    // 30 pieces in boxes of 12 make 2 boxes (24) with 6 left over. A part that comes to zero is
    // left out, but a quantity of 0 still names the loose unit. For -30 the split is made on 30
    // and the sign written once in front; flooring -2.5 would give -3 boxes instead.
    double quantity;
    const char* text;
  } cases[] = {{30, "2 boxes 6 pieces"}, {24, "2 boxes"},  {13, "1 box 1 piece"},
               {5, "5 pieces"},          {0, "0 pieces"}, {-30, "-2 boxes 6 pieces"}};
  for (const auto& c : cases) EXPECT_EQ(PackUnits::describe(boxes, c.quantity, box), c.text) << c.quantity;
  // Without an option the quantity stays in the base unit, even though this product has a box.
  EXPECT_EQ(PackUnits::describe(boxes, 30), "30 pieces");

  const auto bags = product(kKilogram, json::array({{{"unit_id", 9}, {"unit_name", "Bag"}, {"quantity", 50}}}));
  EXPECT_EQ(PackUnits::describe(bags, 120, PackUnits::optionsFor(bags).at(1)), "2 bags 20 kg");
  EXPECT_EQ(PackUnits::describe(bags, 2.5), "2.5 kg");
  EXPECT_EQ(PackUnits::describe(bags, 1), "1 kilogram");

  // With neither unit nor packs, a stand-alone "Unit" with a factor of 1 takes the base unit's
  // place, so the option list still has its first entry.
  const auto bare = product(nullptr, json::array());
  EXPECT_EQ(PackUnits::describe(bare, 3), "3 units");
  EXPECT_EQ(PackUnits::describe(bare, 1), "1 unit");
  const auto options = PackUnits::optionsFor(bare);
  ASSERT_EQ(options.size(), 1u);
  EXPECT_EQ(options[0].name, "Unit");
  EXPECT_EQ(options[0].category, "quantity");
  EXPECT_EQ(options[0].factor, 1);

  // A unit counted without packs divides: 1500 g in kilograms.
  EXPECT_EQ(describeStock("weight", false, "Kilogram", "kg", "weight", "Gram", 1000, 1500, "g"), "1.5 kg");
}

TEST(PackUnits, LabelsAndNumberText) {
  // Plurals follow the ending: "x" takes "es", "y" after a consonant becomes "ies", and "y" after
  // a vowel only gains an "s".
  EXPECT_EQ(unitLabel("Box", "packaging", "", 2), "boxes");
  EXPECT_EQ(unitLabel("Battery", "packaging", "", 2), "batteries");
  EXPECT_EQ(unitLabel("Tray", "packaging", "", 2), "trays");
  EXPECT_EQ(unitLabel("pcs", "quantity", "", 3), "pcses");
  EXPECT_EQ(unitLabel("  ", "custom", " ", 1), "units");
  EXPECT_EQ(unitLabel("", "custom", "", 5), "units");
  // With no name the symbol is used, trimmed and in lower case, before the plural is made.
  EXPECT_EQ(unitLabel("", "quantity", " EA ", 2), "eas");
  EXPECT_EQ(unitLabel("Kilogram", "weight", "", 2), "kilogram");  // measured, no symbol: no plural

  // At most three decimals are kept and trailing zeros go: 1.0004 rounds to 1.000 and shows "1".
  // -0.0001 rounds to zero and must lose its minus, or "-0" would be shown.
  const struct {
    double value;
    const char* text;
  } numbers[] = {{2, "2"}, {-3, "-3"}, {2.5, "2.5"}, {0.1234, "0.123"}, {1.0004, "1"}, {-0.0001, "0"}};
  for (const auto& n : numbers) EXPECT_EQ(formatQuantity(n.value), n.text) << n.value;

  // A unit word for one of it and for several, whichever form it comes in.
  const struct {
    // Each word goes through both functions, so one that is already plural must not gain a second
    // ending. "glass" is singular although it ends in "s"; cutting that letter off would leave
    // "glas".
    const char* word;
    const char* one;
    const char* several;
  } words[] = {{"bags", "bag", "bags"},       {"bag", "bag", "bags"},         {"boxes", "box", "boxes"},
               {"batteries", "battery", "batteries"}, {"units", "unit", "units"}, {"piece", "piece", "pieces"},
               {" kg ", "kg", "kgs"},         {"glass", "glass", "glasses"}, {"", "", ""}};
  for (const auto& w : words) {
    EXPECT_EQ(singularUnitWord(w.word), w.one) << w.word;
    EXPECT_EQ(pluralUnitWord(w.word), w.several) << w.word;
  }

  const auto cartons = product(kPiece, json::array({{{"unit_id", 3}, {"unit_name", "Carton"}, {"quantity", 24}}}));
  // A pack's size is given in base units in brackets; the base unit itself shows its name alone.
  EXPECT_EQ(PackUnits::optionsFor(cartons).at(1).describe("Piece"), "Carton (24 pieces)");
  EXPECT_EQ(PackUnits::optionsFor(cartons).at(0).describe("Piece"), "Piece");
}

// A quantity described in its unit's words is grouped and separated as the business writes numbers, as the
// pack counts and amounts beside it are.
TEST(PackUnits, DescribedQuantitiesAreGroupedAsTheBusinessWritesNumbers) {
  const auto boxes = product(kPiece, json::array({{{"unit_id", 5}, {"unit_name", "Box"}, {"quantity", 12}}}));
  const auto box = PackUnits::optionsFor(boxes).at(1);
  const auto bags = product(kKilogram, json::array());
  struct Case {
    std::string text;
    const char* dot;
    const char* comma;
  };
  for (const auto convention : typed_amounts::kConventions) {
    // The convention has to be set before the case list below is built, because the describe calls
    // in that list format their text straight away. Built outside this loop, the texts would all
    // carry one convention's separators.
    const typed_amounts::ScopedConvention scoped(convention);
    const bool comma = convention == typed_amounts::Convention::commaDecimal;
    // 12 * 1500 + 3 is 18,003 pieces, chosen so that the box count itself reaches the thousands
    // and needs grouping. 999 is the largest whole number that needs none.
    for (const Case& c : {Case{PackUnits::describe(boxes, 1250), "1,250 pieces", "1\u00a0250 pieces"},
                          Case{PackUnits::describe(boxes, 12 * 1500 + 3, box), "1,500 boxes 3 pieces", "1\u00a0500 boxes 3 pieces"},
                          Case{PackUnits::describe(bags, 1234.5), "1,234.5 kg", "1\u00a0234,5 kg"},
                          Case{PackUnits::describe(bags, 999), "999 kg", "999 kg"}}) {
      EXPECT_EQ(c.text, comma ? c.comma : c.dot) << " under " << typed_amounts::nameOf(convention);
    }
  }
}

// A quantity a user reads takes the business's decimal separator, without grouping; the fixed form keeps
// its "." for the wire and files.
TEST(PackUnits, QuantitiesAreShownAsTheBusinessWritesDecimals) {
  struct Case {
    double value;
    const char* dot;
    const char* comma;
  };
  // 1234.125 has four digits before the separator and three after it, so it shows both that no
  // grouping is added here and that the third decimal is kept.
  for (const Case& c : {Case{0.5, "0.5", "0,5"}, Case{1234.125, "1234.125", "1234,125"}, Case{12, "12", "12"}, Case{-2.25, "-2.25", "-2,25"}}) {
    for (const auto convention : typed_amounts::kConventions) {
      const typed_amounts::ScopedConvention scoped(convention);
      const bool comma = convention == typed_amounts::Convention::commaDecimal;
      EXPECT_EQ(formatQuantity(c.value), comma ? c.comma : c.dot) << c.value << " under " << typed_amounts::nameOf(convention);
      // plainQuantity runs under the same convention as the line above and must still give the "."
      // form both times.
      EXPECT_EQ(plainQuantity(c.value), c.dot) << c.value << " under " << typed_amounts::nameOf(convention);
    }
  }
}

TEST(PackUnits, PacksFactorsAndBarcodes) {
  const auto p = product(kKilogram, json::array({
                                        {{"unit_id", 4}, {"unit_name", "Crate"}, {"quantity", 20}},
                                        {{"unit_id", 5}, {"unit_name", "Bag"}, {"quantity", 5},
                                         {"selling_price", 30}, {"barcode", " 600123 "}},
                                        {{"unit_id", 6}, {"quantity", 2}, {"is_active", false}, {"barcode", "777"}},
                                    }));
  // The inactive third row is dropped, and Bag comes before Crate although the JSON lists Crate
  // first, so a pack's position here is not its position in the payload.
  const auto packs = PackUnits::packsOf(p);
  ASSERT_EQ(packs.size(), 2u);
  EXPECT_EQ(packs[0].unitName, "Bag");
  EXPECT_EQ(PackUnits::saleOptionsFor(p).size(), 2u);
  EXPECT_TRUE(PackUnits::sellsInPacks(p));
  // Unit 6 is in the JSON but inactive, so it is not found, and a missing id gives no pack either.
  EXPECT_FALSE(PackUnits::packFor(p, 6));
  EXPECT_FALSE(PackUnits::packFor(p, std::nullopt));

  // Blanks are trimmed from the stored barcode as well as the scanned one. A blank scan must find
  // nothing, though Crate has no barcode at all, and 777 belongs to the inactive pack.
  ASSERT_TRUE(PackUnits::packByBarcode(p, "600123 "));
  EXPECT_EQ(PackUnits::packByBarcode(p, "600123")->unitId, 5);
  EXPECT_FALSE(PackUnits::packByBarcode(p, "   "));
  EXPECT_FALSE(PackUnits::packByBarcode(p, "777"));

  const auto unit = [](json j) { return PackUnitMeasure::fromJson(j); };
  // A category that is not known, or is not even text, is read as "custom" and does not fail.
  EXPECT_EQ(unit({{"category", "galaxy"}}).category, "custom");
  EXPECT_EQ(unit({{"category", 4}}).category, "custom");
  EXPECT_EQ(PackUnits::factor(p, unit(kKilogram)), 1.0);
  // The product's own pack size wins over the factor sent with the unit: crate 4 holds 20 here,
  // not 3.
  EXPECT_EQ(PackUnits::factor(p, unit({{"id", 4}, {"category", "packaging"}, {"conversion_factor", 3}})), 20.0);
  EXPECT_EQ(PackUnits::factor(p, unit({{"id", 8}, {"category", "weight"}, {"conversion_factor", 0.001}})), 0.001);
  // Volume cannot be turned into weight, so there is no factor, even though the unit brings one of
  // 1.
  EXPECT_FALSE(PackUnits::factor(p, unit({{"id", 9}, {"category", "volume"}, {"conversion_factor", 1}})));
  const auto loose = product({{"id", 1}, {"category", "quantity"}}, json::array());
  // A packaging unit that is not one of the product's packs has only its own conversion factor to
  // go by: without one there is no result, with 6 the result is 6.
  EXPECT_FALSE(PackUnits::factor(loose, unit({{"id", 2}, {"category", "packaging"}})));
  EXPECT_EQ(PackUnits::factor(loose, unit({{"id", 2}, {"category", "packaging"}, {"conversion_factor", 6}})), 6.0);
  // A product without base unit measures against the base the caller gives.
  EXPECT_EQ(PackUnits::factor(product(nullptr, json::array()), unit({{"id", 8}, {"category", "weight"},
                                                                     {"conversion_factor", 0.001}}),
                              unit(kKilogram)),
            0.001);
}

TEST(PackUnitWords, MatchTheUnitsAndTheStandardMeasures) {
  const std::vector<PackUnitMeasure> units{
      PackUnitMeasure::fromJson({{"id", 1}, {"name", "Piece"}, {"code", "PC"}}),
      PackUnitMeasure::fromJson(kKilogram),
      PackUnitMeasure::fromJson({{"id", 3}, {"name", "Liter"}, {"symbol", "L"}}),
      PackUnitMeasure::fromJson({{"id", 4}, {"name", "Litre"}, {"symbol", "ltr"}}),
  };
  // Case, a closing dot and a plural ending do not matter, so "Kgs." finds kg. "kilos" finds
  // Kilogram although no unit here carries that word. "ltrs" gives Liter, id 3, the first of the
  // two litre units, although the symbol "ltr" is on id 4.
  const struct {
    const char* word;
    std::optional<std::int64_t> id;
  } words[] = {{"Kgs.", 7}, {"kilos", 7}, {"liters", 3}, {"ltrs", 3}, {"pcs", 1}, {"pc", 1}, {" ", std::nullopt},
               {"oz", std::nullopt}};
  for (const auto& w : words) {
    const auto found = matchUnitWord(w.word, units);
    EXPECT_EQ(found ? found->id : std::nullopt, w.id) << w.word;
  }

  // These lookups take no unit list, so they answer for a word even when the business has no such
  // unit. The factor for mL is in litres: 0.001.
  EXPECT_EQ(standardMeasureFor("KGS")->code, "kg");
  EXPECT_EQ(standardMeasureFor(" Litres ")->code, "L");
  EXPECT_EQ(standardMeasureFor("mL")->factor, 0.001);
  EXPECT_FALSE(standardMeasureFor("oz"));
  EXPECT_FALSE(standardMeasureFor(""));
}

}  // namespace
