// What the product detail tabs say: the details and stock rows, the variant stock, the analytics answer
// read leniently, the units-and-packs sentences and the change-stock-unit dialog's texts.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "screens/products/product_detail_rules.hpp"
#include "screens/products/product_packs_panel.hpp"

namespace {

using json = nlohmann::json;

// Checks the text, number and colour rules behind the product tabs by calling them directly, with
// no screen, router or server. Products are parsed from small JSON objects, with unitJson and pack
// filling in the nested unit and pack parts, so a case names only the fields its rule depends on.
// The fixture configures PriceFormatter before each case, since many expected sentences contain
// formatted money. Where a rule has a limit, the cases sit on both sides of it.
json unitJson(int id, const char* name, const char* code, const char* category, const char* symbol = "") {
  return {{"id", id}, {"name", name}, {"code", code}, {"category", category}, {"symbol", symbol}};
}
// Every pack shares unit_id 9, so cases tell packs apart by name and quantity only. Passing false
// for active makes a pack that the texts are expected to leave out.
json pack(const char* name, double quantity, bool active = true) {
  return {{"unit_id", 9}, {"unit_name", name}, {"quantity", quantity}, {"is_active", active}};
}

class TabRulesTest : public ::testing::Test {
 protected:
  // Runs before each case, so expected strings such as "MK 40.00" do not depend on which case ran
  // first.
  void SetUp() override { PriceFormatter::configure(); }
};

TEST_F(TabRulesTest, TheDetailsRows) {
  // The unit row: the base unit, then the active packs in the product's order.
  EXPECT_EQ(productDetailUnitText(Product::fromJson({{"id", 1}, {"name", "Tea"}})), "Piece (pc)");
  // The inactive Tray drops out and the rest keep the order given: 24, 6, 2.5. The packs panel
  // differs here, as it lists packs from the smallest quantity up.
  const Product packed = Product::fromJson(
      {{"id", 1}, {"name", "Soda"}, {"unit_details", unitJson(1, "Piece", "PC", "quantity")},
       {"pack_sizes", {pack("Crate", 24), pack("Tray", 12, false), pack("Six-pack", 6), pack("Half", 2.5)}}});
  EXPECT_EQ(productDetailUnitText(packed), "Piece - 1 Crate = 24 - 1 Six-pack = 6 - 1 Half = 2.5");

  // Weight and dimensions: absent rows, missing sides as 0, units by code with the defaults.
  EXPECT_EQ(productDetailWeightText(packed), std::nullopt);
  EXPECT_EQ(productDetailDimensionsText(packed), std::nullopt);
  const Product sized = Product::fromJson({{"id", 1}, {"name", "Box"}, {"weight", 2}, {"length", 10}});
  EXPECT_EQ(productDetailWeightText(sized), "2.0 kg");
  EXPECT_EQ(productDetailDimensionsText(sized), "10.0 - 0.0 - 0.0 cm");
  // Height alone fills the third place, while length alone filled the first above; together they
  // pin the order of the sides.
  const Product inches = Product::fromJson({{"id", 1}, {"name", "Box"}, {"height", 12.5},
                                            {"dimension_unit_details", unitJson(4, "Inch", "in", "length")}});
  EXPECT_EQ(productDetailDimensionsText(inches), "0.0 - 0.0 - 12.5 in");

  // A price of 0: a margin of 0.0 % and the cost as a loss.
  const Product free = Product::fromJson({{"id", 1}, {"name", "Gift"}, {"selling_price", 0}, {"cost_price", 5}});
  EXPECT_EQ(productDetailProfitText(free), PriceFormatter::format(-5) + " (0.0%)");
  // The margin is taken on the selling price: (120 - 80) / 120 = 33.3%. Taken on the cost it would
  // be 50%. Dividing by the price is also why a price of 0 needs its own answer above.
  const Product sold = Product::fromJson({{"id", 1}, {"name", "Gift"}, {"selling_price", 120}, {"cost_price", 80}});
  EXPECT_EQ(productDetailProfitText(sold), "MK 40.00 (33.3%)");

  // Seconds are cut off, not rounded: 09:05:59 stays 09:05.
  EXPECT_EQ(productDetailDate(*parseIsoTimestamp("2026-03-04T09:05:59Z")), "2026-03-04 09:05");
}

TEST_F(TabRulesTest, StockQuantitiesAndTheirColour) {
  struct Case {
    double quantity;
    const char* current;
    const char* variant;
  };
  // The product's own stock is rounded to two decimals (3.456 becomes 3.46) and carries a unit,
  // "pc" when the product names none. A variant's stock keeps its third decimal and drops trailing
  // zeros. A whole number shows no decimals in either.
  for (const Case& c : {Case{3.456, "3.46 pc", "3.456"}, Case{3.5, "3.50 pc", "3.5"}, Case{4, "4 pc", "4"}}) {
    const Product product = Product::fromJson({{"id", 1}, {"name", "Tea"}, {"stock_quantity", c.quantity}});
    EXPECT_EQ(productDetailStockText(product), c.current);
    EXPECT_EQ(variantStockText(c.quantity), c.variant);
  }
  const ui::Color amber = ui::Color::rgb(0xF59E0B), green = ui::Color::rgb(0x10B981), red = ui::Color::rgb(0xEF4444);
  // Takes the fields by value and adds the id and name, so each expectation below lists only what
  // decides the colour.
  const auto colour = [](json fields) {
    fields["id"] = 1;
    fields["name"] = "Tea";
    return productDetailStockColour(Product::fromJson(fields));
  };
  EXPECT_EQ(colour({{"stock_quantity", 0}, {"low_stock_threshold", 5}}), amber) << "low wins over empty";
  EXPECT_EQ(colour({{"stock_quantity", 0}, {"track_inventory", false}}), green);
  // With both limits at -1 a stock of 0 is not low, so the colour for an empty stock can show.
  // With a limit of 5 the same 0 is amber.
  EXPECT_EQ(colour({{"stock_quantity", 0}, {"low_stock_threshold", -1}, {"reorder_point", -1}}), red);
  // The quantity is compared as it is, not as displayed: 0.0005 is still above 0.
  EXPECT_EQ(colour({{"stock_quantity", 0.0005}, {"low_stock_threshold", -1}, {"reorder_point", -1}}), green);
}

TEST_F(TabRulesTest, TheAnalyticsAnswerIsReadLeniently) {
  const json answer = json::parse(R"({"status": "low_stock", "blank": "  ", "two": "partly__on_order", "n": "12.5",
                                      "bad": "x", "flag": true, "list": [{"a": 1}, 3, {}, {"b": 2}]})");
  // Gives a null pointer for an absent key, which is how the helpers are told that a value is
  // missing. The check comes first because operator[] on a const json object must not be used with
  // a key it does not hold.
  const auto at = [&answer](const char* key) -> const json* { return answer.contains(key) ? &answer[key] : nullptr; };
  EXPECT_EQ(analyticsLabel(at("status")), "Low Stock");
  EXPECT_EQ(analyticsLabel(at("blank")), "Not available");
  EXPECT_EQ(analyticsLabel(at("missing")), "Not available");
  // The doubled underscore yields one space, so the empty word between the two is skipped.
  EXPECT_EQ(analyticsLabel(at("two")), "Partly On Order");
  EXPECT_EQ(stockAnalyticsColour("low_stock"), ui::Color::rgb(0xF59E0B));
  // A status with no colour of its own and an empty status share one fallback colour.
  EXPECT_EQ(stockAnalyticsColour("partly__on_order"), ui::Color::rgb(0x64748B));
  EXPECT_EQ(stockAnalyticsColour(""), ui::Color::rgb(0x64748B));
  // Text that holds a number counts as that number; other text and a boolean count as 0.
  EXPECT_EQ(analyticsNumber(at("n")), 12.5);
  EXPECT_EQ(analyticsNumber(at("bad")), 0);
  EXPECT_EQ(analyticsNumber(at("flag")), 0);
  EXPECT_EQ(analyticsList(at("list")).size(), 2u) << "non-objects and empty objects are dropped";
  EXPECT_TRUE(analyticsMap(at("n")).empty());

  // From 760 up there are four tiles in a row with gaps of 12: (760 - 3 x 12) / 4 = 181. One pixel
  // less gives two: (759 - 12) / 2 = 373.5. At 499 a tile takes the full width.
  EXPECT_DOUBLE_EQ(analyticsTileWidth(760), 181);
  EXPECT_DOUBLE_EQ(analyticsTileWidth(759), 373.5);
  EXPECT_DOUBLE_EQ(analyticsTileWidth(499), 499);

  json trend = json::array();
  // Revenue equals the day number except on day 20, where it is 40. Only the last 14 rows are
  // kept, days 7 to 20, and each share is measured against the largest revenue, so day 7 gets 7 /
  // 40 and day 20 gets 1.
  for (int day = 1; day <= 20; ++day) trend.push_back({{"date", "03-" + std::to_string(day)}, {"revenue", day == 20 ? 40 : day}});
  const auto rows = analyticsTrendRows(&trend);
  ASSERT_EQ(rows.size(), 14u);
  EXPECT_EQ(rows.front().date, "03-7");
  EXPECT_DOUBLE_EQ(rows.front().share, 7.0 / 40);
  EXPECT_DOUBLE_EQ(rows.back().share, 1);
  // With no revenue above 0 there is nothing to divide by, so every share is 0, for the negative
  // row too. The second row also lacks a date, which reads as empty text.
  const json flat = json::parse(R"([{"date": "a", "revenue": 0}, {"revenue": -5}])");
  for (const auto& row : analyticsTrendRows(&flat)) EXPECT_EQ(row.share, 0);
  EXPECT_EQ(analyticsTrendRows(&flat)[1].date, "");

  // An unchanged quantity counts as inbound; only a fall, here from "5" (text read as a number) to
  // 4, is outbound.
  EXPECT_TRUE(analyticsMovementInbound({{"quantity_before", 5}, {"quantity_after", 5}}));
  EXPECT_FALSE(analyticsMovementInbound({{"quantity_before", "5"}, {"quantity_after", 4}}));

  EXPECT_EQ(mraEisCheckCompleted({{"hs_code", "0902.10"}}), "MRA EIS product check completed. HS Code: 0902.10");
  EXPECT_EQ(mraEisCheckCompleted({{"hs_code", nullptr}}), "MRA EIS product check completed.");
  EXPECT_EQ(mraEisCheckCompleted(json::object()), "MRA EIS product check completed.");
}

TEST_F(TabRulesTest, ThePacksPanelSentences) {
  struct Case {
    const char* name;
    json product;
    std::string unitName;
    std::string kept;  // the stock word of the first sentence
    bool packNote;
    std::vector<std::string> titles;
  };
  // Packs are listed by rising quantity, so Single (1) comes before Crate (12) although it is
  // given second, and a quantity of 1 takes the singular "piece". A weight is named by its symbol,
  // with no plural. Only the unit in the packaging category brings the note that the unit is
  // itself a pack.
  const Case cases[] = {
      {"no unit", {{"name", "Tea"}}, "No unit set", "units", false, {}},
      {"no pack", {{"name", "Tea"}, {"unit_details", unitJson(1, "Piece", "PC", "quantity")}}, "Piece", "pieces", false, {}},
      {"one pack and a pack of one",
       {{"name", "Soda"}, {"unit_details", unitJson(1, "Piece", "PC", "quantity")},
        {"pack_sizes", {pack("Crate", 12), pack("Single", 1), pack("Tray", 6, false)}}},
       "Piece", "pieces", false, {"1 Single = 1 piece", "1 Crate = 12 pieces"}},
      {"a unit that is a pack",
       {{"name", "Rice"}, {"unit_details", unitJson(2, "Carton", "CTN", "packaging")}, {"pack_sizes", {pack("Pallet", 40)}}},
       "Carton", "cartons", true, {"1 Pallet = 40 cartons"}},
      {"a weight", {{"name", "Sugar"}, {"unit_details", unitJson(3, "Kilogram", "KG", "weight", "kg")}, {"pack_sizes", {pack("Bag", 2.5)}}},
       "Kilogram", "kg", false, {"1 Bag = 2.5 kg"}},
  };
  for (const Case& c : cases) {
    json fields = c.product;
    fields["id"] = 1;
    const Product product = Product::fromJson(fields);
    const PacksPanelTexts texts = packsPanelTexts(product);
    EXPECT_EQ(texts.unitName, c.unitName) << c.name;
    EXPECT_EQ(texts.keptSentence, "Stock of " + product.name + " is kept in " + c.kept +
                                      " in every warehouse, so nothing ever rounds. Each warehouse can still show and enter it in a pack below.")
        << c.name;
    EXPECT_EQ(texts.packNote.has_value(), c.packNote) << c.name;
    std::vector<std::string> titles;
    for (const auto& line : texts.packs) titles.push_back(line.title);
    EXPECT_EQ(titles, c.titles) << c.name;
  }
  const Product rice = Product::fromJson({{"id", 1}, {"name", "Rice"}, {"unit_details", unitJson(2, "Carton", "CTN", "packaging")}});
  EXPECT_EQ(*packsPanelTexts(rice).packNote,
            "Carton is a pack. If you also move, count or sell single items, count Rice in its single item instead - your cartons become a pack of it.");
  EXPECT_EQ(packsPanelTexts(rice).noPacks,
            "No packs yet. If you also buy, move or sell Rice in a larger pack, add it here and say how many cartons it holds.");

  json priced = pack("Crate", 12);
  priced["selling_price"] = 120;
  json unpriced = pack("Tray", 6);
  unpriced["barcode"] = "600";
  const Product soda = Product::fromJson({{"id", 1}, {"name", "Soda"}, {"selling_price", 10},
                                          {"unit_details", unitJson(1, "Piece", "PC", "quantity")}, {"pack_sizes", {priced, unpriced}}});
  const PacksPanelTexts texts = packsPanelTexts(soda);
  ASSERT_EQ(texts.packs.size(), 2u);
  // The Tray of 6 sorts ahead of the Crate of 12, so index 0 is the pack given second.
  EXPECT_EQ(texts.packs[0].subtitle, "Not sold as a pack - barcode 600");
  EXPECT_EQ(texts.packs[1].subtitle, "Sold at MK 120.00");
  EXPECT_EQ(texts.priceEach, "MK 10.00 each");
}

TEST_F(TabRulesTest, TheStockUnitChangeSaysWhatChangesOnce) {
  const Product rice = Product::fromJson({{"id", 7}, {"name", "Rice"}, {"selling_price", 100}, {"cost_price", 60}, {"stock_quantity", 2.5},
                                          {"unit_details", unitJson(2, "Carton", "CTN", "packaging")}});
  const UnitOfMeasurement piece = UnitOfMeasurement::fromJson(unitJson(1, "Piece", "PC", "quantity"));
  // One old unit must hold more than one new unit, so 1 is refused like 0, a negative, a word and
  // an empty field. The 1.5 below shows that a fraction above 1 is accepted.
  for (const char* text : {"1", "0", "-3", "twelve", ""}) {
    const auto texts = stockUnitChangeTexts(rice, piece, text);
    EXPECT_FALSE(texts.possible) << text;
    EXPECT_TRUE(texts.summary.empty()) << text;
  }
  EXPECT_TRUE(stockUnitChangeTexts(rice, piece, "1.5").possible);
  EXPECT_FALSE(stockUnitChangeTexts(rice, std::nullopt, "12").possible) << "no unit chosen";

  // Blanks around the number are ignored. One carton of 12 turns the price 100 into 8.33 each, the
  // cost 60 into 5.00 and the stock 2.5 into 30. The stock value holds: 2.5 x 60 = 30 x 5 = 150.
  const auto texts = stockUnitChangeTexts(rice, piece, " 12 ");
  EXPECT_EQ(texts.suggestedPrice, "8.33");
  EXPECT_EQ(texts.intro, "Rice is counted in cartons. Count it in single items instead, so a shop can hold, count and sell them one by one.");
  EXPECT_EQ(texts.howManyLabel, "How many pieces in one carton?");
  EXPECT_EQ(texts.priceLabel, "Price of one piece");
  EXPECT_EQ(texts.summary, (std::vector<std::string>{
                               "What changes, once:",
                               "- 2.5 cartons in stock become 30 pieces, in every warehouse.",
                               "- Cost per piece: MK 5.00. Stock value stays the same.",
                               "- Carton stays a pack of 12, selling at MK 100.00.",
                               "- Warehouses keep showing carton counts; past sales and orders keep their quantities.",
                           }));
  EXPECT_EQ(stockUnitChangeTexts(rice, std::nullopt, "").howManyLabel, "How many new units in one carton?");
}

}  // namespace
