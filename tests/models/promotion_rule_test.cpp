/*
 * Reads one promotion with loosely typed values and compares the complete text it is written back
 * as.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "data/models/discounts/promotion.hpp"

namespace {

using nlohmann::json;

// The written form: the modelled keys in their order (empty texts and unset numbers as null), then the
// answer's other keys as they came.
TEST(PromotionRuleWire, WritesTheModelledKeysInOrderThenTheRest) {
  // Values are normalised on reading: "3" becomes 3, " save10 " becomes "SAVE10", and "x" drops
  // out of the days.
  const PromotionRule rule = PromotionRule::fromJson({
      {"id", "3"},
      {"code", " save10 "},
      {"discount_type", "percentage"},
      {"discount_value", "10"},
      {"buy_quantity", 2},
      {"days_of_week", {0, "4", "x"}},
      {"customer_types", {"vip", " ", nullptr}},
      {"products", {{{"product", 7}}, 9}},
      {"category_ids", {}},
      {"is_active", "no"},
      {"extra", {{"kept", true}}},
  });
  // The dumped text is compared because json equality would accept 10 for 10.0 and say nothing of
  // key order. "products" shows up twice on purpose: reduced to ids in "product_ids", and
  // unchanged among the remaining keys, where "extra" precedes it.
  EXPECT_EQ(rule.toJson().dump(),
            R"({"id":3,"name":"Promotion","code":"SAVE10","promotion_type":"coupon","discount_type":"percentage",)"
            R"("apply_to":"all","discount_value":10.0,"maximum_discount":null,"minimum_order_amount":0.0,)"
            R"("buy_quantity":2,"get_quantity":null,"get_discount_percent":null,"start_date":null,"end_date":null,)"
            R"("days_of_week":[0,4],"time_of_day_start":null,"time_of_day_end":null,"usage_limit_total":null,)"
            R"("usage_limit_per_customer":null,"used_count":0,"customer_types":["vip"],)"
            R"("min_customer_loyalty_points":0,"product_ids":[7,9],"category_ids":[],"customer_ids":[],)"
            R"("is_active":false,"is_stackable":false,"priority":0,"description":"","terms_conditions":"",)"
            R"("extra":{"kept":true},"products":[{"product":7},9]})");
}

}  // namespace
