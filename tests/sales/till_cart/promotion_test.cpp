// Promotion rules: their tolerant JSON form, when they are valid, what they take off a cart, and how an
// amount is spread over the lines a rule targets.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/models/discounts/promotion.hpp"
#include "data/models/discounts/promotion_lines.hpp"

namespace {

using json = nlohmann::json;

// A local time (no zone): 2026-12-14 is a Monday.
Timestamp at(const char* local) { return *parseIsoTimestamp(local); }
// The single moment at which evaluate() below judges a rule, so an outcome does not depend on the
// day the tests run. at() dereferences the parsed time unchecked, so the texts given to it must be
// well-formed local times.
const Timestamp kMondayNoon = at("2026-12-14T12:00:00");

// Goes through Product::fromJson, so the tests work on products as they are parsed. Without a
// category the "category_details" key is left out entirely, and the product then matches no rule
// that targets categories.
Product promotionTestProduct(std::int64_t id, double price, std::optional<std::int64_t> category = std::nullopt) {
  json value = {{"id", id}, {"name", "P" + std::to_string(id)}, {"selling_price", price}};
  if (category) value["category_details"] = {{"id", *category}, {"name", "C"}};
  return Product::fromJson(value);
}

// The line id defaults to "l" and the product id, so product 1 becomes "l1", the key under which
// the spreading tests look up a line's share. Two lines of one product in a cart would need ids of
// their own, or their shares would fall under one key.
CartItem promotionTestLine(const Product& p, int quantity, std::string id = {}) {
  CartItem item = CartItem::fromProduct(p);
  item.id = id.empty() ? "l" + std::to_string(*p.id) : id;
  return item.copyWith({.quantity = quantity});
}

// Starts from an "auto" promotion, which needs no code, so a test states just the fields it is
// about. An empty object leaves these defaults alone.
PromotionRule rule(json extra) {
  json value = {{"id", 1}, {"name", "Deal"}, {"promotion_type", "auto"}};
  // update() overwrites keys that are already there, which lets a case turn "auto" into "coupon"
  // by naming promotion_type again.
  value.update(extra);
  return PromotionRule::fromJson(value);
}

// The subtotal is passed apart from the lines, so a case can claim 49.99 for a cart whose lines
// add up to 70. Customer, type and points default to none, as for a sale with no customer
// selected.
PromotionEvaluation evaluate(const PromotionRule& r, const std::vector<CartItem>& lines, double subtotal,
                             std::optional<std::int64_t> customer = std::nullopt,
                             std::optional<std::string> type = std::nullopt, std::optional<std::int64_t> points = std::nullopt) {
  // The rule takes the points before the type, while this helper takes them last. Customer and
  // points are both optional 64-bit numbers, so swapping them would still compile and quietly test
  // the wrong thing.
  return r.evaluate(customer, points, std::move(type), lines, subtotal, kMondayNoon);
}

TEST(PromotionRuleJson, MissingAndOddValuesReadAsTheirFallbacksAndUnknownKeysSurvive) {
  const PromotionRule bare = PromotionRule::fromJson({{"id", 4}, {"badge", "gold"}});
  EXPECT_EQ(bare.name, "Promotion");
  EXPECT_EQ(bare.code, "");
  // No promotion_type was given, and such a rule asks for a code. Its code is empty too, which is
  // why evaluating it further down is refused for the missing code.
  EXPECT_TRUE(bare.requiresCode());
  EXPECT_TRUE(bare.isActive);
  EXPECT_EQ(bare.discountType, "fixed");
  EXPECT_EQ(bare.applyTo, "all");
  EXPECT_EQ(bare.discountValue, 0);
  // An empty code and absent times are written as null, whereas absent texts are written as "".
  // The unknown "badge" key has to come back unchanged.
  const auto written = bare.toJson();
  EXPECT_EQ(written["code"], nullptr);
  EXPECT_EQ(written["time_of_day_start"], nullptr);
  EXPECT_EQ(written["time_of_day_end"], nullptr);
  EXPECT_EQ(written["description"], "");
  EXPECT_EQ(written["terms_conditions"], "");
  EXPECT_EQ(written["badge"], "gold");
  // Going through dump() and parse() checks the text that would be stored or sent, and that the
  // nulls written above read back as the same fallbacks.
  EXPECT_EQ(PromotionRule::fromJson(json::parse(written.dump())), bare);
  EXPECT_EQ(evaluate(bare, {promotionTestLine(promotionTestProduct(1, 10), 1)}, 10).message, "This coupon is missing a promotion code.");

  EXPECT_EQ(PromotionRule::fromJson({{"code", " summer10 "}}).code, "SUMMER10");
  // Words are read without regard to case, and one that is not recognised, such as "maybe", leaves
  // the rule active. Among numbers 0 turns it off and 2 counts as on.
  const std::pair<json, bool> flags[] = {{"disabled", false}, {"Enabled", true}, {"maybe", true}, {0, false},
                                         {"no", false}, {2, true}};
  for (const auto& [value, expected] : flags) {
    SCOPED_TRACE(value.dump());
    EXPECT_EQ(PromotionRule::fromJson({{"is_active", value}}).isActive, expected);
  }
  // Empty or unreadable text must give no cap at all, not a cap of 0. An unreadable
  // discount_value, by contrast, becomes 0.
  EXPECT_FALSE(PromotionRule::fromJson({{"maximum_discount", ""}}).maximumDiscount);
  EXPECT_FALSE(PromotionRule::fromJson({{"maximum_discount", "abc"}}).maximumDiscount);
  EXPECT_EQ(PromotionRule::fromJson({{"maximum_discount", "12.5"}}).maximumDiscount, 12.5);
  EXPECT_EQ(PromotionRule::fromJson({{"discount_value", "abc"}}).discountValue, 0);
  // A fraction is cut off, not rounded: 3.9 gives 3.
  EXPECT_EQ(PromotionRule::fromJson({{"priority", 3.9}, {"used_count", "7"}}).priority, 3);

  // An empty product_ids list does not hide the "products" list, whose entries may name the id as
  // "product", as "id" in text, or be the number itself; "x" is dropped, leaving 5, 7 and 9. Blank
  // and null customer types are dropped too, but "VIP " keeps its space, because trimming is left
  // to the comparison.
  const PromotionRule related = PromotionRule::fromJson(
      {{"product_ids", json::array()},
       {"products", {{{"product", 5}}, {{"id", "7"}}, 9, "x"}},
       {"categories", {{{"category_details", {{"id", 12}}}}}},
       {"customer_ids", {3, "4", nullptr}},
       {"customer_types", {"VIP ", " ", nullptr, "staff"}}});
  EXPECT_EQ(related.productIds, (std::vector<std::int64_t>{5, 7, 9}));
  EXPECT_EQ(related.categoryIds, (std::vector<std::int64_t>{12}));
  EXPECT_EQ(related.customerIds, (std::vector<std::int64_t>{3, 4}));
  EXPECT_EQ(related.customerTypes, (std::vector<std::string>{"VIP ", "staff"}));
}

TEST(PromotionRuleValidity, DatesUsageDaysAndTimeWindowsOnTheLocalClock) {
  struct Case {
    json rule;
    const char* now;
    bool valid;
  };
  // Both ends of a period count: a rule ending at 12:00 still holds at 12:00. Days run from 0 for
  // Monday to 6 for Sunday, so 7 matches no Sunday. Times compare by the minute, which keeps
  // 17:00:59 inside a window ending at 17:00. Bounds with seconds or stray spaces are still read,
  // as the refusal at 08:59 shows, while unreadable bounds or a lone start set no limit. A window
  // from 22:00 to 02:00 does not hold at 23:00.
  const Case cases[] = {
      {{{"is_active", false}}, "2026-12-14T12:00:00", false},
      {{{"start_date", "2026-12-15T00:00:00"}}, "2026-12-14T12:00:00", false},
      {{{"end_date", "2026-12-14T11:59:00"}}, "2026-12-14T12:00:00", false},
      {{{"end_date", "2026-12-14T12:00:00"}}, "2026-12-14T12:00:00", true},
      {{{"usage_limit_total", 10}, {"used_count", 10}}, "2026-12-14T12:00:00", false},
      {{{"usage_limit_total", 10}, {"used_count", 9}}, "2026-12-14T12:00:00", true},
      {{{"days_of_week", {0}}}, "2026-12-14T12:00:00", true},   // Monday
      {{{"days_of_week", {0}}}, "2026-12-15T12:00:00", false},  // Tuesday
      {{{"days_of_week", {6}}}, "2026-12-20T12:00:00", true},   // Sunday
      {{{"days_of_week", {7}}}, "2026-12-20T12:00:00", false},
      {{{"time_of_day_start", "09:00"}, {"time_of_day_end", "17:00"}}, "2026-12-14T09:00:00", true},
      {{{"time_of_day_start", "09:00"}, {"time_of_day_end", "17:00"}}, "2026-12-14T17:00:59", true},
      {{{"time_of_day_start", "09:00"}, {"time_of_day_end", "17:00"}}, "2026-12-14T17:01:00", false},
      {{{"time_of_day_start", "9:00:30"}, {"time_of_day_end", " 17 : 00"}}, "2026-12-14T08:59:00", false},
      {{{"time_of_day_start", "22:00"}, {"time_of_day_end", "02:00"}}, "2026-12-14T23:00:00", false},
      {{{"time_of_day_start", "9am"}, {"time_of_day_end", "5pm"}}, "2026-12-14T23:00:00", true},
      {{{"time_of_day_start", "09:00"}}, "2026-12-14T23:00:00", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule.dump() + " at " + c.now);
    EXPECT_EQ(PromotionRule::fromJson(c.rule).isValidNow(at(c.now)), c.valid);
  }
}

TEST(PromotionEvaluationTest, EachRefusalHasItsReasonAndEachTypeItsAmount) {
  // Only product 1 has a category, 20, so a rule for that category has 40 of the 70 to work on.
  const std::vector<CartItem> cart = {promotionTestLine(promotionTestProduct(1, 10, 20), 4), promotionTestLine(promotionTestProduct(2, 30), 1)};  // 40 + 30
  struct Case {
    json rule;
    // The minimum order amount is compared with this figure, not with the value of the lines,
    // which stays 70 throughout.
    double subtotal;
    const char* message;
    double amount;
  };
  // The minimum has a small tolerance: 49.99995 passes for 50 and 49.99 does not. A rule for
  // products that names none matches nothing. A fixed amount is cut to what it targets: 50 on
  // product 2 gives 30, and 100 on the cart gives 70. Half of 70 is 35, capped at 20, while a cap
  // of 0 means no cap. 33.335% of 70 is 23.3345, rounded to 23.33.
  const Case cases[] = {
      {{{"is_active", false}}, 70, "Promotion is not active now.", 0},
      {{{"promotion_type", "coupon"}, {"code", " "}}, 70, "This coupon is missing a promotion code.", 0},
      {{{"minimum_order_amount", 50}, {"discount_value", 5}}, 49.99995, "Promotion applied", 5},
      {{{"minimum_order_amount", 50}, {"discount_value", 5}}, 49.99, "Minimum order amount has not been reached.", 0},
      {{{"apply_to", "products"}, {"discount_value", 5}}, 70, "This promotion does not apply to any item in the cart.", 0},
      {{{"apply_to", "products"}, {"product_ids", {2}}, {"discount_value", 50}}, 70, "Promotion applied", 30},
      {{{"apply_to", "category"}, {"category_ids", {20}}, {"discount_type", "percentage"}, {"discount_value", 10}},
       70, "Promotion applied", 4},
      // A rule naming one product only covers carts holding it.
      {{{"apply_to", "product"}, {"product_ids", {9}}, {"discount_value", 5}}, 70,
       "This promotion does not apply to any item in the cart.", 0},
      {{{"apply_to", "product"}, {"product_ids", {1}}, {"discount_value", 5}}, 70, "Promotion applied", 5},
      {{{"discount_type", "percentage"}, {"discount_value", 50}, {"maximum_discount", 20}}, 70, "Promotion applied", 20},
      {{{"discount_type", "percentage"}, {"discount_value", 50}, {"maximum_discount", 0}}, 70, "Promotion applied", 35},
      {{{"discount_type", "percentage"}, {"discount_value", 33.335}}, 70, "Promotion applied", 23.33},
      {{{"discount_value", 100}}, 70, "Promotion applied", 70},
      {{{"discount_type", "free_shipping"}, {"discount_value", 5}}, 70, "Promotion did not produce a discount.", 0},
      {{{"apply_to", "customers"}, {"discount_value", 5}}, 70, "Select a customer before applying this promotion.", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule.dump());
    const PromotionEvaluation outcome = evaluate(rule(c.rule), cart, c.subtotal);
    EXPECT_EQ(outcome.message, c.message);
    // An amount of 0 marks the refusals in the table, so a refusal must neither claim to be
    // applied nor carry a discount.
    EXPECT_EQ(outcome.isApplied, c.amount > 0);
    EXPECT_DOUBLE_EQ(outcome.discountAmount, c.amount);
  }
  const auto applied = evaluate(rule({{"discount_value", 5}}), cart, 70);
  EXPECT_DOUBLE_EQ(applied.eligibleSubtotal, 70);
  // Units are counted, not lines: 4 of product 1 and 1 of product 2.
  EXPECT_EQ(applied.eligibleQuantity, 5);
  // Here both the goods and the discount are worth nothing, and the reason given is the sale
  // amount, so that is checked before the discount's own result.
  EXPECT_EQ(evaluate(rule({{"discount_value", 0}}), {promotionTestLine(promotionTestProduct(3, 0), 2)}, 0).message,
            "This promotion has no eligible sale amount.");
}

TEST(PromotionEvaluationTest, BuyGetValuesFreeUnitsAtTheAveragePriceOfTheEligibleUnits) {
  // Buying 2 to get 1 makes groups of three. Seven units hold two whole groups, so two units at 10
  // are free, giving 20, and the seventh earns nothing. With no get_discount_percent the units are
  // entirely free.
  const PromotionRule bogo = rule({{"discount_type", "bogo"}, {"buy_quantity", 2}, {"get_quantity", 1}});
  const std::vector<CartItem> seven = {promotionTestLine(promotionTestProduct(1, 10), 4), promotionTestLine(promotionTestProduct(2, 10), 3)};
  EXPECT_DOUBLE_EQ(evaluate(bogo, seven, 70).discountAmount, 20);
  // Two units do not fill a group of three, so the amount is 0 and the rule is refused instead of
  // applied with nothing off.
  EXPECT_EQ(evaluate(bogo, {promotionTestLine(promotionTestProduct(1, 10), 2)}, 20).message, "Promotion did not produce a discount.");
  const PromotionRule half = rule({{"discount_type", "bogo"}, {"buy_quantity", 1}, {"get_quantity", 1},
                                   {"get_discount_percent", 50}});
  // The three units cost 11 together, 3.6667 on average. One pair is complete, so one unit gets
  // 50% off: 1.8333, rounded to 1.83. Pricing the free unit from the cheaper line would give 1.50.
  EXPECT_DOUBLE_EQ(evaluate(half, {promotionTestLine(promotionTestProduct(1, 3), 2), promotionTestLine(promotionTestProduct(2, 5), 1)}, 11).discountAmount, 1.83);
}

TEST(PromotionEvaluationTest, CustomerRulesCheckTheCustomerTheirGroupAndPoints) {
  const std::vector<CartItem> cart = {promotionTestLine(promotionTestProduct(1, 10), 1)};
  // The stored "VIP " and the customer's " vip" must match, so the comparison trims both and
  // ignores case. Exactly 100 points are enough and 99 are not.
  const PromotionRule group = rule({{"apply_to", "customers"}, {"discount_value", 2}, {"customer_types", {"VIP "}},
                                    {"min_customer_loyalty_points", 100}});
  EXPECT_TRUE(evaluate(group, cart, 10, 5, " vip", 100).isApplied);
  EXPECT_EQ(evaluate(group, cart, 10, 5, "regular", 100).message, "The selected customer is not in the required customer group.");
  // A customer with no type gets the same refusal as one of the wrong type.
  EXPECT_EQ(evaluate(group, cart, 10, 5, std::nullopt, 100).message, "The selected customer is not in the required customer group.");
  EXPECT_EQ(evaluate(group, cart, 10, 5, "vip", 99).message, "The selected customer does not have enough loyalty points.");
  // With neither types nor points on the rule, being on the list of ids is enough, so those
  // arguments stay empty.
  const PromotionRule listed = rule({{"apply_to", "customers"}, {"discount_value", 2}, {"customer_ids", {5}}});
  EXPECT_TRUE(evaluate(listed, cart, 10, 5).isApplied);
  EXPECT_EQ(evaluate(listed, cart, 10, 6).message, "This promotion is not assigned to the selected customer.");
}

TEST(PromotionLines, AnAmountIsSpreadOverTargetedLinesAndAddsUpToTheCent) {
  // No discount_value is set, because the amount to spread is passed in separately; the rule
  // serves to pick the lines.
  const PromotionRule products = rule({{"apply_to", "products"}, {"product_ids", {1, 2, 3}}});
  // The result holds a discount per unit, keyed by line id. Lines of 30 and 70 share 10 in
  // proportion to their value, which gives 3 and 7.
  auto spread = promotionLineUnitDiscounts({promotionTestLine(promotionTestProduct(1, 30), 1), promotionTestLine(promotionTestProduct(2, 70), 1)}, products, 10);
  EXPECT_DOUBLE_EQ(spread["l1"], 3);
  EXPECT_DOUBLE_EQ(spread["l2"], 7);

  spread = promotionLineUnitDiscounts({promotionTestLine(promotionTestProduct(1, 10), 1), promotionTestLine(promotionTestProduct(2, 10), 1), promotionTestLine(promotionTestProduct(3, 10), 1)}, products, 10);
  EXPECT_DOUBLE_EQ(spread["l1"], 3.33);
  EXPECT_DOUBLE_EQ(spread["l2"], 3.33);
  // Rounding a third of 10 gives 3.33, and three of those leave a cent over. The last line takes
  // it, so the shares add up to 10.00 exactly.
  EXPECT_DOUBLE_EQ(spread["l3"], 3.34);

  // A share over the paid units only; an amount beyond the lines' value is cut to it.
  spread = promotionLineUnitDiscounts({promotionTestLine(promotionTestProduct(1, 4), 3).copyWith({.freeUnits = 1})}, products, 4);
  // Two of the three units are paid, so 4 is divided by 2. Dividing by all three would give 1.33
  // and lose part of the amount.
  EXPECT_DOUBLE_EQ(spread["l1"], 2);
  spread = promotionLineUnitDiscounts({promotionTestLine(promotionTestProduct(1, 4), 2)}, products, 50);
  // Two units at 4 are worth 8, so 50 is cut to 8 and each unit is discounted by its full price,
  // not below zero.
  EXPECT_DOUBLE_EQ(spread["l1"], 4);

  // "Category " targets by category; a rule whose lines are all elsewhere, or one for the whole order,
  // keeps its amount at cart level.
  EXPECT_FALSE(promotionLineUnitDiscounts({promotionTestLine(promotionTestProduct(1, 4, 8), 2)}, rule({{"apply_to", "Category "}, {"category_ids", {8}}}), 2).empty());
  EXPECT_TRUE(promotionLineUnitDiscounts({promotionTestLine(promotionTestProduct(4, 4), 2)}, products, 2).empty());
  // The empty object leaves apply_to at its fallback, "all", which is the rule for the whole
  // order.
  EXPECT_TRUE(promotionLineUnitDiscounts({promotionTestLine(promotionTestProduct(1, 4), 2)}, rule(json::object()), 2).empty());

  const auto cleared = cartItemsWithoutLineDiscounts({promotionTestLine(promotionTestProduct(1, 4), 2).copyWith({.discount = 1.0})});
  // The discount must be gone, not set to 0: an optional holding 0 would still count as present
  // here.
  EXPECT_FALSE(cleared[0].discount);
}

}  // namespace
