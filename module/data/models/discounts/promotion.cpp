#include "data/models/discounts/promotion.hpp"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <tuple>

#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/money.hpp"
#include "core/utils/text.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;

std::optional<std::int64_t> readInt(const json& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_number_integer() || value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_float()) return json_value::integer(value);
  const auto text = json_value::text(value);
  return text ? json_value::integer(json(*text)) : std::nullopt;
}

double readNumber(const json& value) {
  if (value.is_null()) return 0;
  if (value.is_number()) return value.get<double>();
  const auto text = json_value::text(value);
  return text ? json_value::number(json(*text)).value_or(0) : 0;
}

std::optional<double> readOptionalNumber(const json& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_number()) return value.get<double>();
  const auto text = json_value::text(value);
  if (!text || trimView(*text).empty()) return std::nullopt;
  return json_value::number(json(*text));
}

std::string readText(const json& value, const std::string& fallback = {}) {
  if (value.is_null()) return fallback;
  if (value.is_string()) return value.get<std::string>().empty() ? fallback : value.get<std::string>();
  const auto text = json_value::text(value);
  return text ? *text : value.dump();
}

bool readBool(const json& value, bool fallback) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (value.is_null()) return fallback;
  const std::string text = lowerText(trimView(readText(value)));
  for (const char* yes : {"true", "1", "yes", "y", "active", "enabled"}) {
    if (text == yes) return true;
  }
  for (const char* no : {"false", "0", "no", "n", "inactive", "disabled"}) {
    if (text == no) return false;
  }
  return fallback;
}

std::optional<Timestamp> readDate(const json& value) {
  if (value.is_null()) return std::nullopt;
  return parseIsoTimestamp(readText(value));
}

std::vector<std::int64_t> readIntList(const json& value) {
  std::vector<std::int64_t> ids;
  if (!value.is_array()) return ids;
  for (const auto& element : value) {
    if (const auto id = readInt(element)) ids.push_back(*id);
  }
  return ids;
}

std::vector<std::string> readTextList(const json& value) {
  std::vector<std::string> texts;
  if (!value.is_array()) return texts;
  for (const auto& element : value) {
    if (element.is_null()) continue;
    std::string text = readText(element);
    if (!trimView(text).empty()) texts.push_back(std::move(text));
  }
  return texts;
}

// "product_ids", else "products_ids", else the elements of "products" (objects or bare identifiers).
std::vector<std::int64_t> readRelationIds(const json& object, const std::string& plural, const std::string& singular) {
  auto ids = readIntList(jsonMember(object, (singular + "_ids").c_str()));
  if (!ids.empty()) return ids;
  ids = readIntList(jsonMember(object, (plural + "_ids").c_str()));
  if (!ids.empty()) return ids;
  const json& list = jsonMember(object, plural.c_str());
  if (!list.is_array()) return {};
  for (const auto& element : list) {
    std::optional<std::int64_t> id;
    if (element.is_object()) {
      const json* picked = nullptr;
      for (const std::string& key : {singular, singular + "_id", std::string("id")}) {
        const json& candidate = jsonMember(element, key.c_str());
        if (!candidate.is_null()) {
          picked = &candidate;
          break;
        }
      }
      if (!picked) picked = &jsonMember(jsonMember(element, (singular + "_details").c_str()), "id");
      id = readInt(*picked);
    } else {
      id = readInt(element);
    }
    if (id) ids.push_back(*id);
  }
  return ids;
}

std::optional<int> readMinutesPart(std::string_view part) {
  part = trimView(part);
  int value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (error != std::errc() || end != part.data() + part.size() || part.empty()) return std::nullopt;
  return value;
}

std::tm localTime(Timestamp now) {
  const std::time_t seconds =
      std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::system_clock::duration>(now));
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

template <typename Json>
Json nullableNumber(const std::optional<double>& value) {
  return value ? Json(*value) : Json(nullptr);
}
template <typename Json>
Json nullableInt(const std::optional<std::int64_t>& value) {
  return value ? Json(*value) : Json(nullptr);
}
template <typename Json>
Json nullableText(const std::string& value) {
  return value.empty() ? Json(nullptr) : Json(value);
}
template <typename Json>
Json nullableDate(const std::optional<Timestamp>& value) {
  return value ? Json(formatLocalDateTime(*value)) : Json(nullptr);
}

bool contains(const std::vector<std::int64_t>& ids, std::optional<std::int64_t> id) {
  return id && std::find(ids.begin(), ids.end(), *id) != ids.end();
}

double calculateDiscount(const PromotionRule& rule, std::int64_t quantity, double subtotal) {
  if (rule.discountType == "percentage") {
    double amount = subtotal * rule.discountValue / 100;
    if (rule.maximumDiscount && *rule.maximumDiscount > 0 && amount > *rule.maximumDiscount) amount = *rule.maximumDiscount;
    return roundMoney(amount);
  }
  if (rule.discountType == "fixed") return roundMoney(std::min(rule.discountValue, subtotal));
  if (rule.discountType == "bogo") {
    const std::int64_t buy = rule.buyQuantity.value_or(0);
    const std::int64_t get = rule.getQuantity.value_or(0);
    if (buy <= 0 || get <= 0 || quantity <= 0) return 0;
    const std::int64_t freeUnits = get * (quantity / (buy + get));
    if (freeUnits == 0) return 0;
    const double share = std::clamp(rule.getDiscountPercent.value_or(100), 0.0, 100.0) / 100;
    return roundMoney(static_cast<double>(freeUnits) * (subtotal / static_cast<double>(quantity)) * share);
  }
  return 0;
}

}  // namespace

PromotionRule PromotionRule::fromJson(const nlohmann::json& json) {
  const nlohmann::json& j = json;
  PromotionRule rule;
  rule.source = json.is_object() ? json : nlohmann::json::object();
  rule.id = readInt(jsonMember(j, "id")).value_or(0);
  rule.name = readText(jsonMember(j, "name"), "Promotion");
  rule.code = upperAscii(trimView(readText(jsonMember(j, "code"))));
  rule.promotionType = readText(jsonMember(j, "promotion_type"), "coupon");
  rule.discountType = readText(jsonMember(j, "discount_type"), "fixed");
  rule.applyTo = readText(jsonMember(j, "apply_to"), "all");
  rule.discountValue = readNumber(jsonMember(j, "discount_value"));
  rule.maximumDiscount = readOptionalNumber(jsonMember(j, "maximum_discount"));
  rule.minimumOrderAmount = readNumber(jsonMember(j, "minimum_order_amount"));
  rule.buyQuantity = readInt(jsonMember(j, "buy_quantity"));
  rule.getQuantity = readInt(jsonMember(j, "get_quantity"));
  rule.getDiscountPercent = readOptionalNumber(jsonMember(j, "get_discount_percent"));
  rule.startDate = readDate(jsonMember(j, "start_date"));
  rule.endDate = readDate(jsonMember(j, "end_date"));
  rule.daysOfWeek = readIntList(jsonMember(j, "days_of_week"));
  rule.timeOfDayStart = readText(jsonMember(j, "time_of_day_start"));
  rule.timeOfDayEnd = readText(jsonMember(j, "time_of_day_end"));
  rule.usageLimitTotal = readInt(jsonMember(j, "usage_limit_total"));
  rule.usageLimitPerCustomer = readInt(jsonMember(j, "usage_limit_per_customer"));
  rule.usedCount = readInt(jsonMember(j, "used_count")).value_or(0);
  rule.customerTypes = readTextList(jsonMember(j, "customer_types"));
  rule.minCustomerLoyaltyPoints = readInt(jsonMember(j, "min_customer_loyalty_points")).value_or(0);
  rule.productIds = readRelationIds(j, "products", "product");
  rule.categoryIds = readRelationIds(j, "categories", "category");
  rule.customerIds = readRelationIds(j, "customers", "customer");
  rule.isActive = readBool(jsonMember(j, "is_active"), true);
  rule.isStackable = readBool(jsonMember(j, "is_stackable"), false);
  rule.priority = readInt(jsonMember(j, "priority")).value_or(0);
  rule.description = readText(jsonMember(j, "description"));
  rule.termsConditions = readText(jsonMember(j, "terms_conditions"));
  return rule;
}

nlohmann::ordered_json PromotionRule::toJson() const {
  using ojson = nlohmann::ordered_json;
  ojson out = ojson::object();
  // The modelled keys first, in their order; the source's other keys after them, as they were.
  out["id"] = id;
  out["name"] = name;
  out["code"] = nullableText<ojson>(code);
  out["promotion_type"] = promotionType;
  out["discount_type"] = discountType;
  out["apply_to"] = applyTo;
  out["discount_value"] = discountValue;
  out["maximum_discount"] = nullableNumber<ojson>(maximumDiscount);
  out["minimum_order_amount"] = minimumOrderAmount;
  out["buy_quantity"] = nullableInt<ojson>(buyQuantity);
  out["get_quantity"] = nullableInt<ojson>(getQuantity);
  out["get_discount_percent"] = nullableNumber<ojson>(getDiscountPercent);
  out["start_date"] = nullableDate<ojson>(startDate);
  out["end_date"] = nullableDate<ojson>(endDate);
  out["days_of_week"] = daysOfWeek;
  out["time_of_day_start"] = nullableText<ojson>(timeOfDayStart);
  out["time_of_day_end"] = nullableText<ojson>(timeOfDayEnd);
  out["usage_limit_total"] = nullableInt<ojson>(usageLimitTotal);
  out["usage_limit_per_customer"] = nullableInt<ojson>(usageLimitPerCustomer);
  out["used_count"] = usedCount;
  out["customer_types"] = customerTypes;
  out["min_customer_loyalty_points"] = minCustomerLoyaltyPoints;
  out["product_ids"] = productIds;
  out["category_ids"] = categoryIds;
  out["customer_ids"] = customerIds;
  out["is_active"] = isActive;
  out["is_stackable"] = isStackable;
  out["priority"] = priority;
  out["description"] = description;
  out["terms_conditions"] = termsConditions;
  for (const auto& [key, value] : source.items()) {
    if (!out.contains(key)) out[key] = ojson::parse(value.dump());
  }
  return out;
}

bool PromotionRule::canApplyAutomatically() const {
  for (const char* type : {"auto", "customer", "seasonal", "flash_sale", "volume"}) {
    if (promotionType == type) return true;
  }
  return false;
}

bool PromotionRule::isValidNow() const { return isValidNow(wallClockNow()); }

bool PromotionRule::isValidNow(Timestamp now) const {
  if (!isActive) return false;
  if (startDate && now < *startDate) return false;
  if (endDate && now > *endDate) return false;
  if (usageLimitTotal && usedCount >= *usageLimitTotal) return false;
  const std::tm local = localTime(now);
  if (!daysOfWeek.empty()) {
    const std::int64_t today = (local.tm_wday + 6) % 7;
    if (std::find(daysOfWeek.begin(), daysOfWeek.end(), today) == daysOfWeek.end()) return false;
  }
  if (!timeOfDayStart.empty() && !timeOfDayEnd.empty()) {
    const auto from = promotionTimeMinutes(timeOfDayStart);
    const auto to = promotionTimeMinutes(timeOfDayEnd);
    if (from && to) {
      const int minute = local.tm_hour * 60 + local.tm_min;
      if (minute < *from || minute > *to) return false;
    }
  }
  return true;
}

bool PromotionRule::coversLine(const CartItem& line) const {
  // A rule naming one product covers only the lines of its products, as a rule naming products does.
  if (applyTo == "products" || applyTo == "product") return contains(productIds, line.product.id);
  if (applyTo == "category") return line.product.category && contains(categoryIds, line.product.category->id);
  return true;
}

std::vector<CartItem> PromotionRule::eligibleLines(const std::vector<CartItem>& items) const {
  std::vector<CartItem> kept;
  for (const auto& line : items) {
    if (coversLine(line)) kept.push_back(line);
  }
  return kept;
}

PromotionEvaluation PromotionRule::evaluate(std::optional<std::int64_t> customerId,
                                            std::optional<std::int64_t> loyaltyPoints,
                                            std::optional<std::string> customerType,
                                            const std::vector<CartItem>& items, double subtotal) const {
  return evaluate(customerId, loyaltyPoints, std::move(customerType), items, subtotal, wallClockNow());
}

PromotionEvaluation PromotionRule::evaluate(std::optional<std::int64_t> customerId,
                                            std::optional<std::int64_t> loyaltyPoints,
                                            std::optional<std::string> customerType,
                                            const std::vector<CartItem>& items, double subtotal, Timestamp now) const {
  if (!isValidNow(now)) return PromotionEvaluation::rejected(*this, "Promotion is not active now.");
  if (requiresCode() && trimView(code).empty()) {
    return PromotionEvaluation::rejected(*this, "This coupon is missing a promotion code.");
  }
  if (subtotal + 0.0001 < minimumOrderAmount) {
    return PromotionEvaluation::rejected(*this, "Minimum order amount has not been reached.");
  }
  if (applyTo == "customers") {
    if (!customerId) return PromotionEvaluation::rejected(*this, "Select a customer before applying this promotion.");
    if (!customerIds.empty() && !contains(customerIds, customerId)) {
      return PromotionEvaluation::rejected(*this, "This promotion is not assigned to the selected customer.");
    }
    if (!customerTypes.empty()) {
      const std::string wanted = customerType ? lowerText(trimView(*customerType)) : std::string();
      const bool listed = customerType && std::any_of(customerTypes.begin(), customerTypes.end(), [&](const std::string& type) {
                            return lowerText(trimView(type)) == wanted;
                          });
      if (!listed) return PromotionEvaluation::rejected(*this, "The selected customer is not in the required customer group.");
    }
    if (loyaltyPoints.value_or(0) < minCustomerLoyaltyPoints) {
      return PromotionEvaluation::rejected(*this, "The selected customer does not have enough loyalty points.");
    }
  }
  bool anyEligible = false;
  double eligibleSubtotal = 0;
  std::int64_t eligibleQuantity = 0;
  for (const auto& line : items) {
    if (!coversLine(line)) continue;
    anyEligible = true;
    eligibleSubtotal += line.total();
    eligibleQuantity += line.quantity;
  }
  if (!anyEligible) return PromotionEvaluation::rejected(*this, "This promotion does not apply to any item in the cart.");
  if (eligibleSubtotal <= 0 || eligibleQuantity <= 0) {
    return PromotionEvaluation::rejected(*this, "This promotion has no eligible sale amount.");
  }
  const double discount = calculateDiscount(*this, eligibleQuantity, eligibleSubtotal);
  if (discount <= 0) return PromotionEvaluation::rejected(*this, "Promotion did not produce a discount.");
  return PromotionEvaluation::applied(*this, eligibleQuantity, std::clamp(discount, 0.0, eligibleSubtotal),
                                      eligibleSubtotal);
}

bool PromotionRule::operator==(const PromotionRule& o) const {
  auto fields = [](const PromotionRule& r) {
    return std::tie(r.id, r.name, r.code, r.promotionType, r.discountType, r.applyTo, r.discountValue,
                    r.maximumDiscount, r.minimumOrderAmount, r.buyQuantity, r.getQuantity, r.getDiscountPercent,
                    r.startDate, r.endDate, r.daysOfWeek, r.timeOfDayStart, r.timeOfDayEnd, r.usageLimitTotal,
                    r.usageLimitPerCustomer, r.usedCount, r.customerTypes, r.minCustomerLoyaltyPoints, r.productIds,
                    r.categoryIds, r.customerIds, r.isActive, r.isStackable, r.priority, r.description,
                    r.termsConditions);
  };
  return fields(*this) == fields(o);
}

PromotionEvaluation PromotionEvaluation::applied(PromotionRule rule, std::int64_t eligibleQuantity, double discount,
                                                 double eligibleSubtotal) {
  return {.rule = std::move(rule), .isApplied = true, .discountAmount = discount, .eligibleSubtotal = eligibleSubtotal,
          .eligibleQuantity = eligibleQuantity, .message = "Promotion applied"};
}

PromotionEvaluation PromotionEvaluation::rejected(PromotionRule rule, std::string message) {
  return {.rule = std::move(rule), .message = std::move(message)};
}

std::optional<int> promotionTimeMinutes(const std::string& text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string_view rest = std::string_view(text).substr(colon + 1);
  const auto hours = readMinutesPart(std::string_view(text).substr(0, colon));
  const auto minutes = readMinutesPart(rest.substr(0, rest.find(':')));
  if (!hours || !minutes) return std::nullopt;
  return *hours * 60 + *minutes;
}
