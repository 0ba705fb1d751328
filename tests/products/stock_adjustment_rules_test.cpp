// The stock adjustment screen's rules (the quantity sent rounded,
// reason fit, defaults, the adjustment map, the answer's outcome) and the product detail frame's chips and
// app bar actions.

#include <gtest/gtest.h>

#include <any>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "screens/products/product_detail_rules.hpp"
#include "screens/products/stock_adjustment_rules.hpp"

namespace {

using json = nlohmann::json;

// The numbers are compared as dumped text because JSON equality would take 12 and 12.0 as the
// same. 1250.55555 rounds to 1250.556, and 1.9999 rounds to 2.000, which is whole and so goes out
// as the integer 2.
TEST(StockAdjustmentRulesTest, SentQuantitiesAreRoundedToThreeDecimalsAndWholeOnesAreIntegers) {
  EXPECT_EQ(adjustmentPayloadQuantity(12.0).dump(), "12");
  EXPECT_EQ(adjustmentPayloadQuantity(1250.55555).dump(), "1250.556");
  EXPECT_EQ(adjustmentPayloadQuantity(0.5).dump(), "0.5");
  EXPECT_EQ(adjustmentPayloadQuantity(-3).dump(), "-3");
  EXPECT_EQ(adjustmentPayloadQuantity(1.9999).dump(), "2");
}

TEST(StockAdjustmentRulesTest, TheMapCarriesOneLineWithTheSignedChangeOrTheCountedTotal) {
  // Notes of spaces only count as empty: the adjustment then gets the stock sentence, while its
  // line keeps an empty note. Typed notes, as in the " counted " call below, are trimmed and go to
  // both places.
  const json remove = stockAdjustmentPayload(4, 7, 12, AdjustmentType::subtract, 3, "  ");
  EXPECT_EQ(remove, json::parse(R"({"warehouse_id":4,"reason_id":7,"notes":"Stock adjustment from product screen",)"
                                R"("items":[{"product_id":12,"quantity_change":-3,"notes":""}]})"));
  // The comparison above would also pass for -3.0, so the integer type is checked by itself.
  EXPECT_TRUE(remove["items"][0]["quantity_change"].is_number_integer());
  // A count goes out as set_to, with no quantity_change beside it, and zero must still be sent: it
  // says the shelf is empty.
  const json set = stockAdjustmentPayload(4, 7, 12, AdjustmentType::set, 0, " counted ");
  EXPECT_EQ(set["notes"], "counted");
  EXPECT_EQ(set["items"][0], json::parse(R"({"product_id":12,"set_to":0,"notes":"counted"})"));
  EXPECT_EQ(stockAdjustmentPayload(1, 2, 3, AdjustmentType::add, 1250.5, "")["items"][0]["quantity_change"], 1250.5);
}

TEST(StockAdjustmentRulesTest, RefusalsFollowTheTypeAndTheReasonDirection) {
  // A missing quantity is refused even for a count. Zero is refused for add and subtract, where it
  // would change nothing, but is accepted for set, where it is the new total.
  EXPECT_TRUE(adjustmentQuantityRefused(std::nullopt, AdjustmentType::set));
  EXPECT_TRUE(adjustmentQuantityRefused(-1, AdjustmentType::add));
  EXPECT_TRUE(adjustmentQuantityRefused(0, AdjustmentType::add));
  EXPECT_TRUE(adjustmentQuantityRefused(0, AdjustmentType::subtract));
  EXPECT_FALSE(adjustmentQuantityRefused(0, AdjustmentType::set));
  EXPECT_FALSE(adjustmentQuantityRefused(0.001, AdjustmentType::subtract));

  const json increase = {{"id", 1}, {"name", "Found"}, {"direction", "increase"}};
  const json decrease = {{"id", "2"}, {"name", "Damage"}, {"direction", "decrease"}};
  // This reason has neither a direction nor a name: it must fit like one for both directions, and
  // its label falls back to the code. An empty object has no code either and is labelled "Reason".
  const json both = {{"id", 3.7}, {"code", "CORR"}};
  EXPECT_TRUE(adjustmentReasonFits(increase, AdjustmentType::add));
  EXPECT_FALSE(adjustmentReasonFits(increase, AdjustmentType::subtract));
  EXPECT_TRUE(adjustmentReasonFits(decrease, AdjustmentType::set));
  EXPECT_TRUE(adjustmentReasonFits(both, AdjustmentType::subtract));
  // The last argument narrows the choice to one direction. A count accepts a decrease reason by
  // itself, as two lines above, but not when an increase is asked for.
  EXPECT_FALSE(adjustmentReasonFits(decrease, AdjustmentType::set, "increase"));
  EXPECT_EQ(adjustmentReasonLabel(both), "CORR");
  EXPECT_EQ(adjustmentReasonLabel(json::object()), "Reason");
  EXPECT_EQ(adjustmentReasonMismatchText("Found", AdjustmentType::subtract),
            "The reason \"Found\" is only for increases. Choose another reason.");
  EXPECT_EQ(adjustmentReasonMismatchText("Damage", AdjustmentType::add),
            "The reason \"Damage\" is only for decreases. Choose another reason.");

  // Switching to subtract replaces the increase reason with the first fitting one with an integer id;
  // with nothing fitting, the old choice stays.
  const std::vector<json> reasons{increase, {{"id", "x"}, {"direction", "both"}}, decrease, both};
  // Fitting looks at the direction alone, so the reason with id "x" stays in the list. Only the
  // increase is dropped, which leaves three of the four.
  const auto fitting = fittingAdjustmentReasons(reasons, AdjustmentType::subtract);
  ASSERT_EQ(fitting.size(), 3u);
  const std::vector<AdjustmentWarehouseChoice> warehouses{{5, false}, {6, true}};
  // No warehouse is chosen yet, so the default one, 6, wins over the first. Reason 1 is not among
  // the fitting ones, "x" gives no integer, and the text id "2" reads as 2.
  auto defaults = adjustmentDefaults(warehouses, fitting, std::nullopt, 1);
  EXPECT_EQ(defaults.warehouseId, 6);
  EXPECT_EQ(defaults.reasonId, 2);
  // An empty result means "leave the choice as it is", not "clear it". Warehouse 5 is in the list
  // and stays; no reason fits a subtraction, so reason 1 has no replacement.
  defaults = adjustmentDefaults(warehouses, fittingAdjustmentReasons({increase}, AdjustmentType::subtract), 5, 1);
  EXPECT_EQ(defaults.warehouseId, std::nullopt);
  EXPECT_EQ(defaults.reasonId, std::nullopt);
  // Warehouse 9 is not in the list and none is marked default, so the first one, 5, is taken.
  // Reason 3 stays because the id 3.7 is read as 3.
  defaults = adjustmentDefaults({{5, false}}, fitting, 9, 3);
  EXPECT_EQ(defaults.warehouseId, 5);
  EXPECT_EQ(defaults.reasonId, std::nullopt);
}

TEST(StockAdjustmentRulesTest, PreviewWarehouseStockAndOutcome) {
  // The preview is not held at zero: 2 - 3 shows -1. Without a quantity it shows the current
  // stock.
  EXPECT_EQ(adjustmentPreview(2, AdjustmentType::subtract, 3), -1);
  EXPECT_EQ(adjustmentPreview(2, AdjustmentType::add, std::nullopt), 2);
  EXPECT_EQ(adjustmentPreview(2, AdjustmentType::set, 7), 7);
  // The warehouse's lines are added up, 2 + 3.5 = 5.5. With the flag true an empty list means zero
  // stock; with it false the last argument, 99, stands in.
  EXPECT_EQ(adjustmentWarehouseStock({2, 3.5}, true, 99), 5.5);
  EXPECT_EQ(adjustmentWarehouseStock({}, true, 99), 0);
  EXPECT_EQ(adjustmentWarehouseStock({}, false, 99), 99);

  struct Case {
    const char* answer;
    std::optional<std::int64_t> id;
    AdjustmentOutcome outcome;
  };
  // A negative id means saved offline, even beside an approved status. The id may come as
  // adjustment_id or as text, and the status is read without regard to case. An answer with no
  // status that says applied, even a bare array, counts as pending, so that stock is not reported
  // as changed.
  const Case cases[] = {
      {R"({"id": -4, "status": "approved"})", -4, AdjustmentOutcome::offline},
      {R"({"adjustment_id": "9", "status": "Posted"})", 9, AdjustmentOutcome::applied},
      {R"({"id": 9, "status": "pending_approval"})", 9, AdjustmentOutcome::pending},
      {R"({"status": "draft"})", std::nullopt, AdjustmentOutcome::pending},
      {R"([])", std::nullopt, AdjustmentOutcome::pending},
  };
  for (const auto& c : cases) {
    const auto read = readAdjustmentAnswer(json::parse(c.answer));
    EXPECT_EQ(read.id, c.id) << c.answer;
    EXPECT_EQ(read.outcome, c.outcome) << c.answer;
  }
}

TEST(ProductDetailRulesTest, StockChipTextAndColourAreDecidedApart) {
  struct Case {
    bool active, tracked;
    double stock, threshold, reorder;
    const char* text;
    std::uint32_t colour;
  };
  // With stock and both limits at 0 the text says low while the colour is already the red of an
  // empty shelf. Limits of -1 keep the low stock rule out of the way, which shows the edge of
  // "none left": 0.0004 counts as nothing, 0.0005 as stock. An untracked product is in stock even
  // at 0.
  const Case cases[] = {
      {true, true, 0, 0, 0, "Low Stock", 0xEF4444},     {false, true, 0, 0, 0, "Out of Stock", 0xEF4444},
      {true, false, 0, 0, 0, "In Stock", 0x10B981},     {true, true, 0.0004, -1, -1, "Out of Stock", 0xEF4444},
      {true, true, 0.0005, -1, -1, "In Stock", 0x10B981}, {true, true, 4, 10, 5, "Low Stock", 0xF59E0B},
  };
  for (const auto& c : cases) {
    Product product;
    product.isActive = c.active;
    product.trackInventory = c.tracked;
    product.stockQuantity = c.stock;
    product.lowStockThreshold = c.threshold;
    product.reorderPoint = c.reorder;
    const auto chip = productDetailStockChip(product);
    EXPECT_EQ(chip.text, c.text) << c.stock;
    EXPECT_EQ(chip.colour, ui::Color::rgb(c.colour)) << c.text << ' ' << c.stock;
  }
}

TEST(ProductDetailRulesTest, TheMenuFollowsTheRightsAndWhetherTheProductHasLoaded) {
  Product product;
  product.isActive = false;
  // A null product means it has not loaded. Adjusting needs only the right, so its entry is there
  // already; the status and delete entries wait for the product, so edit and remove rights give no
  // menu before that.
  const auto adjustOnly = productDetailActions({.adjust = true}, nullptr);
  EXPECT_TRUE(adjustOnly.menu && adjustOnly.adjustEntry);
  EXPECT_FALSE(adjustOnly.statusEntry || adjustOnly.deleteEntry || adjustOnly.divider);
  EXPECT_FALSE(productDetailActions({.edit = true, .remove = true}, nullptr).menu);
  EXPECT_FALSE(productDetailActions({.create = true}, &product).menu);
  // The divider needs other entries beside the delete one. The label depends on the rights too:
  // the same inactive product gives "Delete" here and "Permanently delete" for the owner below.
  const auto remover = productDetailActions({.remove = true}, &product);
  EXPECT_TRUE(remover.menu && remover.deleteEntry);
  EXPECT_FALSE(remover.divider);
  EXPECT_EQ(remover.deleteLabel, "Delete");
  const auto owner = productDetailActions({true, true, true, true, true}, &product);
  EXPECT_TRUE(owner.edit && owner.duplicate && owner.adjustEntry && owner.statusEntry && owner.divider);
  EXPECT_EQ(owner.statusLabel, "Reactivate");
  EXPECT_EQ(owner.deleteLabel, "Permanently delete");
  EXPECT_EQ(productDetailTabs().front().key, "details");
  EXPECT_EQ(productDetailTabs().size(), 5u);
}

TEST(ProductDetailRulesTest, OnlyTrueOrARefreshOfTrueAsksForAReload) {
  // The arguments come untyped, so both the held type and the value are tested. Text "true" and
  // the number 1 are not taken for true, and neither is an array holding true.
  const std::pair<std::any, bool> cases[] = {
      {std::any(), false},
      {std::any(true), true},
      {std::any(false), false},
      {std::any(nlohmann::json(true)), true},
      {std::any(nlohmann::json{{"refresh", true}}), true},
      {std::any(nlohmann::json{{"refresh", false}}), false},
      {std::any(nlohmann::json{{"refresh", "true"}}), false},
      {std::any(nlohmann::json{{"refresh", 1}}), false},
      {std::any(nlohmann::json::array({true})), false},
      {std::any(std::string("refresh")), false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(productDetailArgumentsAskRefresh(cases[i].first), cases[i].second) << "case " << i;
  }
}

}  // namespace
