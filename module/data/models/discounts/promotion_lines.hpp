#pragma once
// A promotion's amount spread over the cart lines it targets, as per-unit discounts. A rule for products
// or categories ("product", "products", "category", "categories", in any case and with blanks around)
// targets lines; any other rule's amount stays at cart level.
//
//   auto perUnit = promotionLineUnitDiscounts(lines, rule, 10.0);   // {"l1": 1.5, "l2": 0.75}
//   if (perUnit.empty()) cart.applyDiscount(10.0, origin); else cart.applyPromotionLineDiscounts(perUnit, origin);

#include <map>
#include <string>
#include <vector>

#include "data/models/discounts/promotion.hpp"

bool promotionTargetsSpecificCartLines(const PromotionRule& rule);
bool promotionAppliesToCartItem(const PromotionRule& rule, const CartItem& line);
// Line id to per-unit discount; empty when the amount stays at cart level. The lines' shares add up to the
// amount rounded to cents (kept within the targeted lines' value), the last line taking the rounding.
std::map<std::string, double> promotionLineUnitDiscounts(const std::vector<CartItem>& lines, const PromotionRule& rule,
                                                         double amount);
// The lines, each one with a per-unit discount above 0 without it.
std::vector<CartItem> cartItemsWithoutLineDiscounts(std::vector<CartItem> lines);
