/*
 * Turns the texts typed in the rule editor into a checked request body, and a stored rule back
 * into those texts. Entries stay as typed until `promotionFieldErrors` judges them;
 * `promotionPayload` then reads them again with the same readers and puts a default where one does
 * not read, so it reports nothing itself and relies on the checks having run first.
 * `promotionSaveProblem` covers what no single field shows, and `promotionTargetCalls` carries the
 * product, category and customer ids, which the body leaves out. The functions share no state but
 * the form handed to them.
 */
#include "screens/promotions/promotion_rule_form.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include <fmt/format.h>

#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/typed_number.hpp"
#include "data/services/local_time.hpp"
#include "screens/promotions/discounts_utils.hpp"

using ojson = nlohmann::ordered_json;

namespace {

// 30 days of 86,400 seconds each. It is a fixed span, not a count of calendar days, so across a
// clock change the end can fall at another local time of day than the start.
constexpr auto kThirtyDays = std::chrono::seconds(2'592'000);

bool blank(const std::string& text) { return trimText(text).empty(); }

// Works byte by byte. The `unsigned char` parameter matters: passing a negative `char` to
// `std::toupper` is undefined, and bytes of accented letters are negative where `char` is signed.
std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// Counts UTF-8 code points by leaving out continuation bytes (those of the form 10xxxxxx): "é"
// stored as two bytes counts as one. The length limits below are therefore in characters, not
// bytes.
std::size_t characters(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The strict reader for stored values, not for typed ones. The character filter refuses forms
// `strtod` would take by itself, such as "inf", "nan", "0x10" or a leading space; "1e3" is let
// through and gives 1000.
std::optional<double> plainDecimal(const std::string& text) {
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '+' && c != 'e' && c != 'E') {
      return std::nullopt;
    }
  }
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // The whole text has to be used up: "1-2" passes the filter, but `strtod` stops after the 1. A
  // value too large, such as "1e999", comes back infinite and is refused as well.
  if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// `std::from_chars` takes a leading minus but no plus, so a plus is stepped over first. Overflow
// comes back as an error code, and "12a" leaves the end pointer short of the text's end; both give
// none.
std::optional<long long> plainInt(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  long long value = 0;
  const auto result = std::from_chars(begin, end, value);
  if (begin == end || result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return value;
}

constexpr const char* kUnreadable = "Enter a valid number";

// The maximum itself is allowed and zero is not: with a maximum of 100, 100 passes and 100.5 is
// refused. An entry that does not read gets one of two messages, depending on whether anything was
// typed.
std::optional<std::string> requiredPositiveDecimal(const std::string& text, const std::string& label,
                                                   std::optional<double> maximum) {
  const auto value = readTypedNumber(text);
  if (!value) return blank(text) ? label + " is required" : std::string(kUnreadable);
  if (*value <= 0) return label + " must be greater than zero";
  if (maximum && *value > *maximum) return label + " cannot exceed " + PriceFormatter::formatWithoutSymbol(*maximum, 1);
  return std::nullopt;
}

// Blank and zero are both acceptable here; only unreadable and negative entries are refused.
std::optional<std::string> optionalNonNegativeDecimal(const std::string& text, const std::string& label) {
  if (blank(text)) return std::nullopt;
  const auto value = readTypedNumber(text);
  if (!value) return "Enter a valid " + label;
  if (*value < 0) return label + " cannot be negative";
  return std::nullopt;
}

// An entry that is no whole number gets the same message as a blank one.
std::optional<std::string> requiredPositiveInt(const std::string& text, const std::string& label) {
  const auto value = parsePromotionInt(text);
  if (!value) return label + " is required";
  if (*value < 1) return label + " must be greater than zero";
  return std::nullopt;
}

// Blank passes and later goes out as null through `intOrNull`, while a typed 0 is refused. A limit
// is thus either absent or at least 1.
std::optional<std::string> optionalPositiveInt(const std::string& text, const std::string& label) {
  if (blank(text)) return std::nullopt;
  const auto value = parsePromotionInt(text);
  if (!value) return "Enter a valid " + label;
  if (*value < 1) return label + " must be greater than zero";
  return std::nullopt;
}

// Blank and unreadable both become null here, so only the field check tells the user about an
// entry that does not read.
ojson decimalOrNull(const std::string& text) {
  if (blank(text)) return nullptr;
  const auto value = readTypedNumber(text);
  return value ? ojson(*value) : ojson(nullptr);
}

ojson intOrNull(const std::string& text) {
  if (blank(text)) return nullptr;
  const auto value = parsePromotionInt(text);
  return value ? ojson(*value) : ojson(nullptr);
}

// The last moment of the local calendar day of `instant`.
Timestamp localDayEnd(Timestamp instant) {
  // Goes by the calendar instead of adding 24 hours, because a day with a clock change is 23 or 25
  // hours long. Any moment of 31 March gives the local midnight of 1 April less one millisecond.
  const Date day = localDateOf(instant);
  const Date next{std::chrono::sys_days(day) + std::chrono::days(1)};
  return localMidnight(next) - std::chrono::milliseconds(1);
}

Timestamp localDayStart(Timestamp instant) { return localMidnight(localDateOf(instant)); }

// An absent key, a null value and a rule that is no object all read as null. The reference points
// into `rule` or to the one static null, so `rule` must outlive it.
const ojson& member(const ojson& rule, const char* key) {
  static const ojson kNull;
  if (!rule.is_object()) return kNull;
  const auto found = rule.find(key);
  return found == rule.end() ? kNull : *found;
}

// The fallback stands in for null or an absent key only; a stored empty text goes through
// `discountText` like other values.
std::string textOr(const ojson& value, const std::string& fallback) {
  return value.is_null() ? fallback : discountText(nlohmann::json(value));
}

}  // namespace

// Only the dates are set. The other values are the struct's defaults, and some of them, such as
// the empty name and a discount value of "0", do not pass the field checks until the user fills
// them in.
PromotionRuleForm PromotionRuleForm::startingAt(Timestamp now) {
  PromotionRuleForm form;
  form.startDate = now;
  form.endDate = now + kThirtyDays;
  return form;
}

void PromotionRuleForm::setPromotionType(std::string type) {
  promotionType = std::move(type);
  if (promotionType != "coupon") code.clear();
  // Works in one direction: leaving the customer type keeps `applyTo` at "customers" until
  // something else changes it.
  if (promotionType == "customer") applyTo = "customers";
}

// Erasing the first match is enough because a type is added only when it is not in the list, here
// as in `promotionStringSet`.
void PromotionRuleForm::toggleCustomerType(const std::string& type) {
  const auto found = std::find(customerTypes.begin(), customerTypes.end(), type);
  if (found == customerTypes.end()) {
    customerTypes.push_back(type);
  } else {
    customerTypes.erase(found);
  }
}

void PromotionRuleForm::setStartDate(Timestamp start) {
  startDate = start;
  // An end at or after the new start stays where it is, so the length of the validity may change.
  // With an end of 1 June, a start of 10 June moves the end to 10 July.
  if (endDate < startDate) endDate = startDate + kThirtyDays;
}

std::optional<long long> parsePromotionInt(const std::string& text) {
  const std::optional<std::int64_t> value = readTypedWholeNumber(text);
  if (!value) return std::nullopt;
  return static_cast<long long>(*value);
}

// A type not named here counts as an amount, so its value must still be above zero but has no
// upper limit.
PromotionValueFields promotionValueFields(const std::string& discountType) {
  if (discountType == "bogo") return PromotionValueFields::quantities;
  if (discountType == "free_shipping") return PromotionValueFields::none;
  if (discountType == "percentage") return PromotionValueFields::percent;
  return PromotionValueFields::amount;
}

std::map<std::string, std::string> promotionFieldErrors(const PromotionRuleForm& form) {
  std::map<std::string, std::string> errors;
  // Writes an entry only for a failed check, so a key missing from the result means the field is
  // acceptable.
  auto check = [&errors](const char* key, std::optional<std::string> error) {
    if (error) errors[key] = std::move(*error);
  };
  const std::string name = trimText(form.name);
  if (name.empty()) {
    errors["name"] = "Name is required";
  } else if (characters(name) > 200) {
    errors["name"] = "Name cannot exceed 200 characters";
  }
  const std::string code = trimText(form.code);
  // Only a coupon must have a code, but the length limit holds for the other types too. Both look
  // at the trimmed text, which is also what the payload sends.
  if (form.promotionType == "coupon" && code.empty()) {
    errors["code"] = "Coupon rules need a code";
  } else if (characters(code) > 50) {
    errors["code"] = "Code cannot exceed 50 characters";
  }
  switch (promotionValueFields(form.discountType)) {
    case PromotionValueFields::percent:
      check("discount_value", requiredPositiveDecimal(form.discountValue, "Discount percent", 100.0));
      // The cap is checked for a percentage alone, matching the payload, which sends null for it
      // under the other types.
      check("maximum_discount", optionalNonNegativeDecimal(form.maximumDiscount, "maximum discount"));
      break;
    case PromotionValueFields::amount:
      check("discount_value", requiredPositiveDecimal(form.discountValue, "Discount amount", std::nullopt));
      break;
    case PromotionValueFields::quantities: {
      check("buy_quantity", requiredPositiveInt(form.buyQuantity, "Buy quantity"));
      check("get_quantity", requiredPositiveInt(form.getQuantity, "Get quantity"));
      // Unlike the discount percent above, 0 is accepted here: the range is 0 to 100 with both
      // ends included.
      const auto percent = readTypedNumber(form.getDiscountPercent);
      if (!percent) {
        errors["get_discount_percent"] = blank(form.getDiscountPercent) ? "Required" : kUnreadable;
      } else if (*percent < 0 || *percent > 100) {
        errors["get_discount_percent"] = "Use 0 to 100%";
      }
      break;
    }
    case PromotionValueFields::none:
      break;
  }
  check("minimum_order_amount", optionalNonNegativeDecimal(form.minimumOrderAmount, "minimum order amount"));
  // Checked only for customer rules, since the payload sends 0 points for the others whatever was
  // typed. A blank entry passes and goes out as 0.
  if (form.applyTo == "customers" && !blank(form.minLoyaltyPoints)) {
    const auto points = parsePromotionInt(form.minLoyaltyPoints);
    if (!points) {
      errors["min_customer_loyalty_points"] = "Enter a whole number";
    } else if (*points < 0) {
      errors["min_customer_loyalty_points"] = "Loyalty points cannot be negative";
    }
  }
  check("usage_limit_total", optionalPositiveInt(form.usageLimitTotal, "total usage limit"));
  check("usage_limit_per_customer", optionalPositiveInt(form.usageLimitPerCustomer, "customer usage limit"));
  // Negative priorities are accepted; a blank one is sent as 0.
  if (!blank(form.priority) && !parsePromotionInt(form.priority)) errors["priority"] = "Enter a whole number";
  return errors;
}

std::optional<std::string> promotionTargetMessage(const PromotionRuleForm& form) {
  if (form.applyTo == "products" && form.products.empty()) {
    return "Select at least one product for this discount rule.";
  }
  if (form.applyTo == "category" && form.categories.empty()) {
    return "Select at least one category for this discount rule.";
  }
  // One of the three conditions is enough. Points count from 1 up, so "0", a blank and an
  // unreadable entry all leave the rule without a points condition.
  if (form.applyTo == "customers" && form.customers.empty() && form.customerTypes.empty() &&
      parsePromotionInt(form.minLoyaltyPoints).value_or(0) < 1) {
    return "Select customers, customer types, or a loyalty-points rule.";
  }
  return std::nullopt;
}

std::optional<std::string> promotionSaveProblem(const PromotionRuleForm& form) {
  if (auto message = promotionTargetMessage(form)) return message;
  // An end equal to the start passes: the payload widens both to the full local day, which gives a
  // rule of one day.
  if (form.endDate < form.startDate) return "End date must be after start date";
  return std::nullopt;
}

ojson promotionPayload(const PromotionRuleForm& form) {
  const bool bogo = form.discountType == "bogo";
  const bool percent = form.discountType == "percentage";
  const bool customers = form.applyTo == "customers";
  // "save10" goes out as "SAVE10", and an empty code as null rather than as an empty text.
  const std::string code = upper(trimText(form.code));
  ojson body = ojson::object();
  body["name"] = trimText(form.name);
  body["code"] = code.empty() ? ojson(nullptr) : ojson(code);
  body["promotion_type"] = form.promotionType;
  body["discount_type"] = form.discountType;
  body["apply_to"] = form.applyTo;
  body["discount_value"] = bogo ? ojson(0) : ojson(readTypedNumber(form.discountValue).value_or(0.0));
  // Only a percentage rule shows a cap: under another type a cap typed earlier is not the rule's.
  body["maximum_discount"] = percent ? decimalOrNull(form.maximumDiscount) : ojson(nullptr);
  body["minimum_order_amount"] = readTypedNumber(form.minimumOrderAmount).value_or(0.0);
  body["buy_quantity"] = bogo ? ojson(parsePromotionInt(form.buyQuantity).value_or(1)) : ojson(nullptr);
  body["get_quantity"] = bogo ? ojson(parsePromotionInt(form.getQuantity).value_or(1)) : ojson(nullptr);
  body["get_discount_percent"] =
      bogo ? ojson(readTypedNumber(form.getDiscountPercent).value_or(100.0)) : ojson(nullptr);
  // Both ends are widened to whole local days: a start at 14:30 on 1 June is sent as that day's
  // midnight, and the end as the last millisecond of its day. Widening a value that is already
  // widened leaves it unchanged, so saving again does not move the dates.
  body["start_date"] = formatIsoTimestamp(localDayStart(form.startDate));
  body["end_date"] = formatIsoTimestamp(localDayEnd(form.endDate));
  body["usage_limit_total"] = intOrNull(form.usageLimitTotal);
  body["usage_limit_per_customer"] = intOrNull(form.usageLimitPerCustomer);
  // Customer conditions belong to customer rules only.
  ojson types = ojson::array();
  // Under another applies-to kind the types chosen stay in the form, but an empty array is sent.
  if (customers) {
    for (const auto& type : form.customerTypes) types.push_back(type);
  }
  body["customer_types"] = std::move(types);
  body["min_customer_loyalty_points"] = customers ? parsePromotionInt(form.minLoyaltyPoints).value_or(0) : 0;
  body["is_active"] = form.isActive;
  body["is_stackable"] = form.isStackable;
  body["priority"] = parsePromotionInt(form.priority).value_or(0);
  body["description"] = trimText(form.description);
  body["terms_conditions"] = trimText(form.terms);
  return body;
}

std::vector<PromotionTargetCall> promotionTargetCalls(const PromotionRuleForm& form) {
  auto listFor = [&form](const char* kind, const OrderedIdSet& ids) {
    return form.applyTo == kind ? ids.ids() : std::vector<std::int64_t>{};
  };
  // At most one list has ids, because `listFor` empties the kinds not chosen. For "category" with
  // 4 and 9 the calls end up as categories [4, 9], products [], customers []. When all three are
  // empty, as for "all", they stay in the order written here.
  std::vector<PromotionTargetCall> calls{
      {"set_products/", "product_ids", listFor("products", form.products)},
      {"set_categories/", "category_ids", listFor("category", form.categories)},
      {"set_customers/", "customer_ids", listFor("customers", form.customers)},
  };
  // The kind's own list first; the order of the others stays.
  std::stable_partition(calls.begin(), calls.end(), [](const PromotionTargetCall& call) { return !call.ids.empty(); });
  return calls;
}

OrderedIdSet promotionRelationIds(const ojson& value, const std::string& singular) {
  OrderedIdSet ids;
  if (!value.is_array()) return ids;
  for (const ojson& element : value) {
    if (!element.is_object()) continue;
    // A copy, since the next lines may replace it. The search moves on only past an absent or null
    // value: {"product": null, "product_id": 5} gives 5.
    ojson id = member(element, singular.c_str());
    if (id.is_null()) id = member(element, (singular + "_id").c_str());
    if (id.is_null()) id = member(element, "id");
    if (id.is_number_integer()) {
      ids.insert(id.get<std::int64_t>());
      continue;
    }
    if (id.is_object() || id.is_array() || id.is_number_float()) continue;
    // Texts are read here, so "42" gives 42. An element with none of the three keys becomes an
    // empty text, which `plainInt` refuses, and is skipped like an unreadable one.
    if (const auto parsed = plainInt(id.is_null() ? std::string() : discountText(nlohmann::json(id)))) ids.insert(*parsed);
  }
  return ids;
}

// The linear search keeps the order of first appearance, which a sorted set would lose.
std::vector<std::string> promotionStringSet(const ojson& value) {
  std::vector<std::string> texts;
  if (!value.is_array()) return texts;
  for (const ojson& element : value) {
    std::string text = discountText(nlohmann::json(element));
    if (text.empty() || std::find(texts.begin(), texts.end(), text) != texts.end()) continue;
    texts.push_back(std::move(text));
  }
  return texts;
}

std::string promotionDecimalText(const ojson& value, const std::string& fallback) {
  if (value.is_null()) return fallback;
  // Goes through the value's text, so a stored number and a stored text such as "12.5" take the
  // same path.
  const auto parsed = plainDecimal(trimText(discountText(nlohmann::json(value))));
  if (!parsed) return fallback;
  // Written as the business types numbers, so that the field reads back as the stored value.
  return typedNumberText(*parsed, *parsed == std::floor(*parsed) && std::fabs(*parsed) < 1e15 ? 0 : 2);
}

// Assigns each field of the form, with a default for an absent key, so nothing of an earlier rule
// remains after a complete read. The types are assigned directly and not through
// `setPromotionType`, which would clear or change other values.
void readPromotionRule(const ojson& rule, PromotionRuleForm& form, Timestamp now) {
  if (!rule.is_object()) throw std::runtime_error("The discount rule is not an object");
  form.name = textOr(member(rule, "name"), "");
  form.code = textOr(member(rule, "code"), "");
  form.description = textOr(member(rule, "description"), "");
  form.terms = textOr(member(rule, "terms_conditions"), "");
  // With no fallback given, a null amount becomes an empty entry and not "0".
  form.discountValue = promotionDecimalText(member(rule, "discount_value"));
  form.minimumOrderAmount = promotionDecimalText(member(rule, "minimum_order_amount"));
  form.maximumDiscount = promotionDecimalText(member(rule, "maximum_discount"));
  form.usageLimitTotal = textOr(member(rule, "usage_limit_total"), "");
  form.usageLimitPerCustomer = textOr(member(rule, "usage_limit_per_customer"), "");
  form.priority = textOr(member(rule, "priority"), "0");
  form.minLoyaltyPoints = textOr(member(rule, "min_customer_loyalty_points"), "0");
  form.buyQuantity = textOr(member(rule, "buy_quantity"), "1");
  form.getQuantity = textOr(member(rule, "get_quantity"), "1");
  form.getDiscountPercent = promotionDecimalText(member(rule, "get_discount_percent"), "100");
  form.promotionType = textOr(member(rule, "promotion_type"), "coupon");
  form.discountType = textOr(member(rule, "discount_type"), "percentage");
  form.applyTo = textOr(member(rule, "apply_to"), "all");
  // The pointers let one loop fill both flags. Absent or null gives active but not stackable; a 1
  // or the text "true" is an error, not a yes.
  for (const auto& [key, flag, fallback] : {std::tuple{"is_active", &form.isActive, true},
                                            std::tuple{"is_stackable", &form.isStackable, false}}) {
    const ojson& value = member(rule, key);
    if (!value.is_null() && !value.is_boolean()) throw std::runtime_error(std::string(key) + " is not a flag");
    *flag = value.is_boolean() ? value.get<bool>() : fallback;
  }
  form.customerTypes = promotionStringSet(member(rule, "customer_types"));
  // A date that is absent or null, or for which `parseIsoTimestamp` returns none, leaves the
  // choice to the defaults below.
  auto dateOf = [&rule](const char* key) -> std::optional<Timestamp> {
    const ojson& value = member(rule, key);
    return value.is_null() ? std::nullopt : parseIsoTimestamp(discountText(nlohmann::json(value)));
  };
  form.startDate = dateOf("start_date").value_or(now);
  form.endDate = dateOf("end_date").value_or(now + kThirtyDays);
  form.products = promotionRelationIds(member(rule, "products"), "product");
  form.categories = promotionRelationIds(member(rule, "categories"), "category");
  form.customers = promotionRelationIds(member(rule, "customers"), "customer");
}

std::vector<SelectOption> promotionProductOptions(const std::vector<Product>& products) {
  std::vector<SelectOption> options;
  options.reserve(products.size());
  for (const Product& product : products) {
    // The id is what a choice is known by and is dereferenced below, so a product without one
    // cannot be offered.
    if (!product.id || !product.isActive) continue;
    options.push_back({*product.id, product.name, trimText(product.description)});
  }
  return options;
}

std::vector<SelectOption> promotionCategoryOptions(const std::vector<Category>& categories) {
  std::vector<SelectOption> options;
  for (const Category& category : categories) {
    if (!category.id) continue;
    // An empty full path counts as none and falls back to the display name.
    const std::string title = category.fullPath && !category.fullPath->empty() ? *category.fullPath : category.displayName();
    options.push_back({*category.id, title, countText(category.productCount, "product")});
  }
  return options;
}

SelectOption promotionCustomerOption(const CustomerListItem& customer) {
  std::string subtitle = trimText(customer.email);
  if (subtitle.empty()) subtitle = std::string(customerTypeTable.label(customer.customerType)) + " customer";
  return {customer.id, customer.fullName, subtitle};
}
