/*
 * Turns promotion JSON into rules and back, and decides what a rule takes off a cart. One table of
 * fields, kFields, drives both directions, with tolerant readers that settle for a fall-back on
 * odd values, while the rule keeps the JSON it came from so that unmodelled keys survive a save.
 * evaluate runs the checks in sequence (time and usage, code, minimum order, customer, cart
 * lines), stops at the first that fails with a message for it, and otherwise has calculateDiscount
 * work out the amount from the covered lines.
 */
#include "data/models/discounts/promotion.hpp"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <tuple>

#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/money.hpp"
#include "core/utils/text.hpp"
#include "data/models/json_field_table.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;

// None stands for null and for anything that does not read as an integer. Values that are not
// numbers go through their text form, wrapped as a JSON string again so that json_value::integer
// can judge it. readIntList relies on the none to skip bad elements without losing the good ones.
std::optional<std::int64_t> readInt(const json& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_number_integer() || value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_float()) return json_value::integer(value);
  const auto text = json_value::text(value);
  return text ? json_value::integer(json(*text)) : std::nullopt;
}

// Null and unreadable values become 0, so a rule whose minimum order amount is null has no
// effective minimum.
double readNumber(const json& value) {
  if (value.is_null()) return 0;
  if (value.is_number()) return value.get<double>();
  const auto text = json_value::text(value);
  return text ? json_value::number(json(*text)).value_or(0) : 0;
}

// Keeps "not given" apart from 0, which matters for get_discount_percent: none means the free
// units are wholly free, while 0 means no discount on them. A blank text counts as not given.
std::optional<double> readOptionalNumber(const json& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_number()) return value.get<double>();
  const auto text = json_value::text(value);
  if (!text || trimView(*text).empty()) return std::nullopt;
  return json_value::number(json(*text));
}

// An empty string is treated like null and gives the fall-back, but a string of blanks is returned
// as it is. A value without a text form comes back as its JSON dump, so the result is never lost
// silently.
std::string readText(const json& value, const std::string& fallback = {}) {
  if (value.is_null()) return fallback;
  if (value.is_string()) return value.get<std::string>().empty() ? fallback : value.get<std::string>();
  const auto text = json_value::text(value);
  return text ? *text : value.dump();
}

// A text in neither list gives the fall-back, so "maybe" reads as true for is_active and as false
// for is_stackable. The text is trimmed and lower-cased first, so " Yes " counts as yes.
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

// Blank entries are dropped, but the kept ones are not trimmed; evaluate trims and lower-cases
// customer types when it compares them.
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
  // The next source is tried when a list is empty, not just when its key is missing:
  // "product_ids": [] still falls through to "products_ids" and then to "products".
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
      // The element's own "id" comes last, because an element may be a link record that names the
      // product under another key: {"id": 9, "product": 4} gives 4. The first key that is not null
      // wins even if its value cannot be read, so {"product": "abc", "id": 9} adds nothing.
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
  // The whole part must be digits: from_chars stops at the first foreign character, so "30x" is
  // caught by comparing the end pointer.
  if (error != std::errc() || end != part.data() + part.size() || part.empty()) return std::nullopt;
  return value;
}

std::tm localTime(Timestamp now) {
  // to_time_t accepts only the system clock's own duration, hence the cast. localtime_r fills a
  // buffer of the caller, so threads do not share a result as they would with localtime.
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
  // Reading the null back gives the empty text again through readText, so the round trip is stable
  // for the code and the two times of day.
  return value.empty() ? Json(nullptr) : Json(value);
}
template <typename Json>
Json nullableDate(const std::optional<Timestamp>& value) {
  return value ? Json(formatLocalDateTime(*value)) : Json(nullptr);
}

// An absent id is in no list, so a line without a category or product id cannot match by accident.
bool contains(const std::vector<std::int64_t>& ids, std::optional<std::int64_t> id) {
  return id && std::find(ids.begin(), ids.end(), *id) != ids.end();
}

// Returns the rounded amount for the covered lines alone. The maximum discount limits percentages
// only, and a maximum of 0 counts as no limit: 10 percent of 250 is 25, cut to 20 by a maximum of
// 20. An unknown discount type gives 0, which evaluate reports as no discount.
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
    // Integer division counts complete groups. With buy 2, get 1 and 7 units there are 7 / 3 = 2
    // groups, so 2 units are free and the seventh earns nothing.
    const std::int64_t freeUnits = get * (quantity / (buy + get));
    if (freeUnits == 0) return 0;
    const double share = std::clamp(rule.getDiscountPercent.value_or(100), 0.0, 100.0) / 100;
    // A free unit is valued at the average price of the covered units, not at the cheapest one: 7
    // units for 70 make 10 each, so 2 free units take off 20, or 10 at 50 percent.
    return roundMoney(static_cast<double>(freeUnits) * (subtotal / static_cast<double>(quantity)) * share);
  }
  return 0;
}

using ojson = nlohmann::ordered_json;
using Rule = PromotionRule;

// The lambda keeps only the pointer, so the fall-back must outlive the table; the string literals
// passed below do.
constexpr auto textOr(const char* fallback) {
  return onValue([fallback](const json& value) { return readText(value, fallback); });
}
// These readers are objects used to build kFields further down. Objects of one source file are
// initialised from top to bottom, so they must stay above it.
const auto kText = textOr("");
const auto kInt = onValue(readInt);
const auto kNumber = onValue(readNumber);
const auto kOptNumber = onValue(readOptionalNumber);
const auto kDate = onValue(readDate);
constexpr auto flagOr(bool fallback) {
  return onValue([fallback](const json& value) { return readBool(value, fallback); });
}
// The related records' ids (see `readRelationIds`), whatever key they are written under.
constexpr auto relationIds(const char* plural, const char* singular) {
  // Ignores the key it is handed, since the ids may sit under several keys of the object. The key
  // in the table row still decides where they are written.
  return [plural, singular](const json& object, const char*) { return readRelationIds(object, plural, singular); };
}
// An empty text and an unset date go out as null.
const auto kNullableText = [](const std::string& text) { return nullableText<ojson>(text); };
const auto kLocalDate = [](Timestamp date) { return formatLocalDateTime(date); };

// The modelled keys, in the order they are written.
const auto kFields = std::tuple{
    jsonField("id", &Rule::id, kInt),
    jsonField("name", &Rule::name, textOr("Promotion")),
    jsonField("code", &Rule::code, onValue([](const json& value) { return upperAscii(trimView(readText(value))); }),
              Put::always, kNullableText),
    jsonField("promotion_type", &Rule::promotionType, textOr("coupon")),
    jsonField("discount_type", &Rule::discountType, textOr("fixed")),
    jsonField("apply_to", &Rule::applyTo, textOr("all")),
    jsonField("discount_value", &Rule::discountValue, kNumber),
    jsonField("maximum_discount", &Rule::maximumDiscount, kOptNumber),
    jsonField("minimum_order_amount", &Rule::minimumOrderAmount, kNumber),
    jsonField("buy_quantity", &Rule::buyQuantity, kInt),
    jsonField("get_quantity", &Rule::getQuantity, kInt),
    jsonField("get_discount_percent", &Rule::getDiscountPercent, kOptNumber),
    jsonField("start_date", &Rule::startDate, kDate, Put::always, kLocalDate),
    jsonField("end_date", &Rule::endDate, kDate, Put::always, kLocalDate),
    jsonField("days_of_week", &Rule::daysOfWeek, onValue(readIntList)),
    jsonField("time_of_day_start", &Rule::timeOfDayStart, kText, Put::always, kNullableText),
    jsonField("time_of_day_end", &Rule::timeOfDayEnd, kText, Put::always, kNullableText),
    jsonField("usage_limit_total", &Rule::usageLimitTotal, kInt),
    jsonField("usage_limit_per_customer", &Rule::usageLimitPerCustomer, kInt),
    jsonField("used_count", &Rule::usedCount, kInt),
    jsonField("customer_types", &Rule::customerTypes, onValue(readTextList)),
    jsonField("min_customer_loyalty_points", &Rule::minCustomerLoyaltyPoints, kInt),
    jsonField("product_ids", &Rule::productIds, relationIds("products", "product")),
    jsonField("category_ids", &Rule::categoryIds, relationIds("categories", "category")),
    jsonField("customer_ids", &Rule::customerIds, relationIds("customers", "customer")),
    jsonField("is_active", &Rule::isActive, flagOr(true)),
    jsonField("is_stackable", &Rule::isStackable, flagOr(false)),
    jsonField("priority", &Rule::priority, kInt),
    jsonField("description", &Rule::description, kText),
    jsonField("terms_conditions", &Rule::termsConditions, kText),
};

}  // namespace

PromotionRule PromotionRule::fromJson(const nlohmann::json& json) {
  PromotionRule rule = readFields<PromotionRule>(json, kFields);
  // Anything but an object is replaced by an empty one. The loop in toJson would otherwise take
  // the positions of an array, "0", "1" and so on, for keys.
  rule.source = json.is_object() ? json : nlohmann::json::object();
  return rule;
}

nlohmann::ordered_json PromotionRule::toJson() const {
  // The modelled keys first, in their order; the source's other keys after them, as they were.
  ojson out = writeFields<ojson>(*this, kFields);
  // Modelled keys win, so an old value in the source cannot overwrite an edited field. A key such
  // as "products", which was only read as an alternative, is written again beside "product_ids".
  // The dump and parse turn the sorted JSON type into the ordered one.
  for (const auto& [key, value] : source.items()) {
    if (!out.contains(key)) out[key] = ojson::parse(value.dump());
  }
  return out;
}

// An exact, case-sensitive match. "coupon", the type given to a rule that names none, is not among
// them.
bool PromotionRule::canApplyAutomatically() const {
  for (const char* type : {"auto", "customer", "seasonal", "flash_sale", "volume"}) {
    if (promotionType == type) return true;
  }
  return false;
}

bool PromotionRule::isValidNow() const { return isValidNow(wallClockNow()); }

// Both dates are inclusive. A total limit of 5 is used up when the count reaches 5, and a limit of
// 0 means the rule is never valid.
bool PromotionRule::isValidNow(Timestamp now) const {
  if (!isActive) return false;
  if (startDate && now < *startDate) return false;
  if (endDate && now > *endDate) return false;
  if (usageLimitTotal && usedCount >= *usageLimitTotal) return false;
  const std::tm local = localTime(now);
  if (!daysOfWeek.empty()) {
    // Shifts the C weekday, where Sunday is 0, to a week starting on Monday: Monday 1 becomes 0
    // and Sunday 0 becomes 6. The stored days must use this numbering.
    const std::int64_t today = (local.tm_wday + 6) % 7;
    if (std::find(daysOfWeek.begin(), daysOfWeek.end(), today) == daysOfWeek.end()) return false;
  }
  if (!timeOfDayStart.empty() && !timeOfDayEnd.empty()) {
    const auto from = promotionTimeMinutes(timeOfDayStart);
    const auto to = promotionTimeMinutes(timeOfDayEnd);
    // If either time cannot be read, the time of day is not checked at all. Both ends count by the
    // minute, so an end of "17:00" still holds at 17:00:59.
    if (from && to) {
      const int minute = local.tm_hour * 60 + local.tm_min;
      if (minute < *from || minute > *to) return false;
    }
  }
  return true;
}

// Other values of applyTo, "customers" included, cover each line; the customer condition itself is
// tested in evaluate.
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
  // The small margin absorbs floating-point error, so 49.99995 passes a minimum of 50. The test
  // uses the subtotal handed in, not the sum of the covered lines computed below.
  if (subtotal + 0.0001 < minimumOrderAmount) {
    return PromotionEvaluation::rejected(*this, "Minimum order amount has not been reached.");
  }
  // The customer lists, types and points are looked at only for this applyTo value. An empty list
  // sets no condition, but once types are listed, a customer without a type is turned down.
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
  // Guards what follows: calculateDiscount divides by the quantity, and the clamp below needs an
  // upper bound that is not under 0.
  if (eligibleSubtotal <= 0 || eligibleQuantity <= 0) {
    return PromotionEvaluation::rejected(*this, "This promotion has no eligible sale amount.");
  }
  const double discount = calculateDiscount(*this, eligibleQuantity, eligibleSubtotal);
  if (discount <= 0) return PromotionEvaluation::rejected(*this, "Promotion did not produce a discount.");
  // Keeps a discount from exceeding what it applies to: 150 percent of 40 gives 60 and is cut to
  // 40.
  return PromotionEvaluation::applied(*this, eligibleQuantity, std::clamp(discount, 0.0, eligibleSubtotal),
                                      eligibleSubtotal);
}

// Leaves out source, so two rules that differ only in unmodelled keys are equal. A new field has
// to be added to this list as well as to kFields, or changes to it go unnoticed here.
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
  // Cuts at a second colon if there is one, so "09:30:15" gives 9 * 60 + 30 = 570 and the seconds
  // are ignored. A text without a colon, such as "9", gives none.
  const auto minutes = readMinutesPart(rest.substr(0, rest.find(':')));
  if (!hours || !minutes) return std::nullopt;
  return *hours * 60 + *minutes;
}
