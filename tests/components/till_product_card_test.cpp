/*
 * Tests the till's product tile on two levels. TerminalProductFace::of turns a card's product and
 * flags into badge texts, price and availability, so tables check it without drawing anything, and
 * the grid's columns and tile height are likewise computed from the width alone. The last test
 * pumps the tile itself and checks that availability decides what a tap or a key can do.
 */
#include "screens/shared/widgets/terminal_product_card.hpp"

#include <gtest/gtest.h>

#include "core/utils/price_formatter.hpp"
#include "testing/tester.hpp"
#include "ui/keys.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;

// A product that can be sold, with 30 pieces at 1000. update replaces top-level keys, so a case
// names only what differs, and a nested object such as unit_details would be replaced whole.
json product(json extra = json::object()) {
  json p{{"name", "Cola"}, {"selling_price", 1000}, {"stock_quantity", 30}, {"track_inventory", true},
         {"allow_backorder", false}, {"low_stock_threshold", 5}, {"reorder_point", 2},
         {"unit_details", {{"id", 1}, {"name", "Piece"}}}};
  p.update(extra);
  return p;
}

TEST(TerminalProductCard, FaceCountsPacksPricesThePackAndDecidesAvailability) {
  PriceFormatter::configure();
  struct Case {
    const char* name;
    TerminalProductCard card;
    std::string stock, price;
    bool unavailable;
  };
  // Stock is counted in whole boxes: 30 pieces make 2 boxes of 12 with 6 left uncounted, and 6
  // pieces make none, which leaves the badge empty.
  const json box{{"unit_id", 7}, {"unit_name", "Box"}, {"quantity", 12}, {"selling_price", 12000}};
  // No stock makes a tile unavailable only with checkStock, but a given unavailableLabel does so
  // at any stock and leaves the badge at 30. A pack of 1 in the base unit shows the plain price
  // with no unit after it, and a price of 0 shows nothing.
  const Case cases[] = {
      {"box of 12, 30 pieces", {.product = product({{"warehouse_unit", box}})}, "2", "MK 12,000.00 / box", false},
      {"box of 12, 6 pieces", {.product = product({{"warehouse_unit", box}, {"stock_quantity", 6}}), .checkStock = true},
       "", "MK 12,000.00 / box", true},
      {"base unit pack of 1", {.product = product({{"warehouse_unit", {{"unit_id", 1}, {"unit_name", "Piece"}, {"quantity", 1}}}})},
       "30", "MK 1,000.00", false},
      {"2.5 kg", {.product = product({{"stock_quantity", 2.5}})}, "2.5", "MK 1,000.00", false},
      {"no price", {.product = product({{"selling_price", 0}, {"stock_quantity", 3}})}, "3", "", false},
      {"sold out, stock not checked", {.product = product({{"stock_quantity", 0}})}, "", "MK 1,000.00", false},
      {"sold out, stock checked", {.product = product({{"stock_quantity", 0}}), .checkStock = true}, "", "MK 1,000.00", true},
      {"label given", {.product = product(), .unavailableLabel = "sold today"}, "30", "MK 1,000.00", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto face = TerminalProductFace::of(c.card);
    EXPECT_EQ(face.stockBadge, c.stock);
    EXPECT_EQ(face.price, c.price);
    EXPECT_EQ(face.unavailable, c.unavailable);
  }
  // The given label is put in capitals for the badge; without one, checked stock of 0 supplies the
  // text.
  EXPECT_EQ(TerminalProductFace::of({.product = product(), .unavailableLabel = "sold today"}).unavailableBadge, "SOLD TODAY");
  EXPECT_EQ(TerminalProductFace::of({.product = product({{"stock_quantity", 0}}), .checkStock = true}).unavailableBadge,
            "OUT OF STOCK");
  const auto inCart = TerminalProductFace::of({.product = product(), .cartQuantity = 2});
  EXPECT_EQ(inCart.cartBadge, "2");
  EXPECT_EQ(inCart.cartSemantics, "2 in cart");
  // A name of blanks counts as no name, so the placeholder falls back to a question mark.
  EXPECT_EQ(TerminalProductFace::of({.product = product({{"name", "  "}})}).placeholder, "?");
}

TEST(TerminalProductCard, GridColumnsAndHeightsFollowTheWidth) {
  // Each pair is the column count and the tile height. A limit belongs to the wider layout: 299
  // gives 1 column and 300 gives 2, 399 still gives 2 and 400 gives 3.
  const std::pair<double, TerminalProductGrid> cases[] = {
      {299, {1, 210}}, {300, {2, 210}}, {399, {2, 210}}, {400, {3, 218}}, {650, {4, 224}}, {900, {5, 224}}};
  for (const auto& [width, grid] : cases) EXPECT_EQ(terminalProductGridDelegate(width), grid) << width;
}

TEST(TerminalProductCard, AnUnavailableTileOffersNothingAndATapAddsAnAvailableOne) {
  PriceFormatter::configure();
  ui::testing::Tester tester({1280, 720});
  int added = 0;
  int options = 0;
  // checkStock is set so that a stock of 0 counts. The callbacks refer to the counters above, so
  // both pumped tiles add to the same ones.
  auto tiles = [&](bool soldOut) {
    return ui::SizedBox{.width = 200, .height = 224,
                        .child = TerminalProductCard{.product = product({{"stock_quantity", soldOut ? 0 : 30}}),
                                                     .onAdd = [&] { ++added; },
                                                     .onOptions = [&] { ++options; },
                                                     .checkStock = true}};
  };
  tester.pumpView(tiles(true));
  EXPECT_TRUE(tester.exists(find::text("OUT OF STOCK")));
  EXPECT_FALSE(tester.exists(find::tooltip("Add Cola")));
  EXPECT_FALSE(tester.exists(find::tooltip("Quantity and options for Cola")));
  // onAdd is set on this tile too, so it is the tile that has to hold the tap back.
  tester.tap(find::text("Cola"));
  tester.pumpAndSettle();
  EXPECT_EQ(added, 0);

  tester.pumpView(tiles(false));
  tester.tap(find::text("Cola"));
  tester.pumpAndSettle();
  EXPECT_EQ(added, 1);
  tester.tap(find::tooltip("Quantity and options for Cola"));
  tester.pumpAndSettle();
  EXPECT_EQ(options, 1);
  EXPECT_EQ(added, 1);  // the options button is its own target

  // Keyboard only: Tab reaches the tile, Enter adds it.
  auto focusedLabel = [&] {
    const ui::FocusNode* node = tester.focused();
    // With nothing focused the label reads as empty, so the loop below simply tabs on.
    if (!node || !node->element()) return std::string();
    const ui::Node& focus = node->element()->node();
    return focus.is<ui::Focus>() ? focus.as<ui::Focus>().debugLabel : std::string();
  };
  // The number of stops before the tile is left open. The limit of four ends the loop if the tile
  // is never reached, and the next check then fails.
  for (int i = 0; i < 4 && focusedLabel() != "Cola"; ++i) tester.sendKey(ui::keys::tab);
  EXPECT_EQ(focusedLabel(), "Cola");
  tester.sendKey(ui::keys::enter);
  tester.pumpAndSettle();
  EXPECT_EQ(added, 2);
}

}  // namespace
