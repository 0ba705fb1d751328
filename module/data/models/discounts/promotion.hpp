#pragma once
// A promotion rule of the business: a coupon the cashier types in, or a rule the till applies by itself.
// The record carries everything needed to decide on the device whether a rule applies to a cart and how
// much it takes off, so that coupons and automatic promotions work without the server.
//
//   const PromotionRule rule = PromotionRule::fromJson(row);
//   const PromotionEvaluation outcome = rule.evaluate(customerId, points, "vip", cart.items, subtotal);
//   if (outcome.isApplied) ... outcome.discountAmount ...
//
// The same JSON form is read from the server, written to and read from the local promotion table, and
// shown by the promotion screens; keys the record does not model survive `fromJson` → `toJson`.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/pos/cart_item.hpp"

struct PromotionEvaluation;

struct PromotionRule {
  std::int64_t id = 0;
  std::string name = "Promotion";
  std::string code = {};  // trimmed, upper case
  std::string promotionType = "coupon";
  std::string discountType = "fixed";  // "percentage", "fixed", "bogo"; others give no amount here
  std::string applyTo = "all";
  double discountValue = 0;
  std::optional<double> maximumDiscount = {};
  double minimumOrderAmount = 0;
  std::optional<std::int64_t> buyQuantity = {};
  std::optional<std::int64_t> getQuantity = {};
  std::optional<double> getDiscountPercent = {};
  std::optional<Timestamp> startDate = {};
  std::optional<Timestamp> endDate = {};
  std::vector<std::int64_t> daysOfWeek = {};  // 0 Monday .. 6 Sunday
  std::string timeOfDayStart = {};  // "HH:MM" of the local clock
  std::string timeOfDayEnd = {};
  std::optional<std::int64_t> usageLimitTotal = {};
  std::optional<std::int64_t> usageLimitPerCustomer = {};  // carried, not tested on the device
  std::int64_t usedCount = 0;
  std::vector<std::string> customerTypes = {};
  std::int64_t minCustomerLoyaltyPoints = 0;
  std::vector<std::int64_t> productIds = {};
  std::vector<std::int64_t> categoryIds = {};
  std::vector<std::int64_t> customerIds = {};
  bool isActive = true;
  bool isStackable = false;
  std::int64_t priority = 0;
  std::string description = {};
  std::string termsConditions = {};

  // The object the rule was read from; not part of equality.
  nlohmann::json source = nlohmann::json::object();

  // Never fails on odd values: each key has a tolerant reader and a fall-back.
  static PromotionRule fromJson(const nlohmann::json& json);
  // The source object with every modelled key written over it, in the record's order.
  nlohmann::ordered_json toJson() const;

  bool requiresCode() const { return promotionType == "coupon"; }
  bool canApplyAutomatically() const;
  // Whether the rule may be used at `now` (active, within its dates, usage, days and time window).
  bool isValidNow(Timestamp now) const;
  bool isValidNow() const;

  // The rule against the given lines; `subtotal` is what the order minimum is compared with.
  PromotionEvaluation evaluate(std::optional<std::int64_t> customerId, std::optional<std::int64_t> loyaltyPoints,
                               std::optional<std::string> customerType, const std::vector<CartItem>& items,
                               double subtotal) const;
  PromotionEvaluation evaluate(std::optional<std::int64_t> customerId, std::optional<std::int64_t> loyaltyPoints,
                               std::optional<std::string> customerType, const std::vector<CartItem>& items,
                               double subtotal, Timestamp now) const;

  // The lines the rule covers: by product for "products" and "product", by category for "category",
  // every line otherwise.
  std::vector<CartItem> eligibleLines(const std::vector<CartItem>& items) const;
  bool coversLine(const CartItem& line) const;

  // Every modelled field; the source object takes no part.
  bool operator==(const PromotionRule& other) const;
};

struct PromotionEvaluation {
  PromotionRule rule;
  bool isApplied = false;
  double discountAmount = 0;
  double eligibleSubtotal = 0;
  std::int64_t eligibleQuantity = 0;
  std::string message;

  static PromotionEvaluation applied(PromotionRule rule, std::int64_t eligibleQuantity, double discount,
                                     double eligibleSubtotal);
  static PromotionEvaluation rejected(PromotionRule rule, std::string message);

  bool operator==(const PromotionEvaluation&) const = default;
};

// Minutes of the day of an "HH:MM" text (further parts ignored); none when it cannot be read.
std::optional<int> promotionTimeMinutes(const std::string& text);
