/*
 * Turns a promotion's total into per-unit discounts for the cart lines it targets. The target kind
 * read from `applyTo` decides whether lines are targeted at all, then which ids a line is matched
 * against, and the amount is shared by line subtotal. An empty map tells the caller that nothing
 * was placed on lines.
 */
#include "data/models/discounts/promotion_lines.hpp"

#include <algorithm>

#include "core/utils/money.hpp"
#include "core/utils/text.hpp"

namespace {

std::string targetKind(const PromotionRule& rule) { return lowerText(trimView(rule.applyTo)); }

bool holds(const std::vector<std::int64_t>& ids, std::int64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

bool promotionTargetsSpecificCartLines(const PromotionRule& rule) {
  const std::string kind = targetKind(rule);
  return kind == "product" || kind == "products" || kind == "category" || kind == "categories";
}

bool promotionAppliesToCartItem(const PromotionRule& rule, const CartItem& line) {
  const std::string kind = targetKind(rule);
  // A line without a product id never matches, and neither does any line when the rule's id list
  // is empty.
  if (kind == "product" || kind == "products") return line.product.id && holds(rule.productIds, *line.product.id);
  if (kind == "category" || kind == "categories") {
    return line.product.category && line.product.category->id && holds(rule.categoryIds, *line.product.category->id);
  }
  // False here means "not targeted by line": a rule for "all" ends here too.
  return false;
}

std::map<std::string, double> promotionLineUnitDiscounts(const std::vector<CartItem>& lines, const PromotionRule& rule,
                                                         double amount) {
  std::map<std::string, double> perUnit;
  if (!promotionTargetsSpecificCartLines(rule) || amount <= 0) return perUnit;
  std::vector<const CartItem*> targeted;
  double base = 0;
  for (const auto& line : lines) {
    if (!promotionAppliesToCartItem(rule, line) || line.quantity <= 0 || line.subtotal() <= 0) continue;
    targeted.push_back(&line);
    base += line.subtotal();
  }
  if (targeted.empty() || base <= 0) return perUnit;
  const double kept = std::clamp(amount, 0.0, base);
  double remaining = roundMoney(kept);
  for (std::size_t i = 0; i < targeted.size(); ++i) {
    const CartItem& line = *targeted[i];
    // Subtotals 20 and 10 with amount 10 give 6.67 (6.666… rounded), then the remaining 3.33, so
    // the cents still add up to 10.
    const double share = i + 1 == targeted.size() ? remaining : roundMoney(line.subtotal() / base * kept);
    remaining = roundMoney(remaining - share);
    if (share > 0) perUnit[line.id] = share / line.paidQuantity();
  }
  return perUnit;
}

std::vector<CartItem> cartItemsWithoutLineDiscounts(std::vector<CartItem> lines) {
  for (auto& line : lines) {
    // A discount of 0 or less stays on the line as it is.
    if (line.discount && *line.discount > 0) line.discount.reset();
  }
  return lines;
}
