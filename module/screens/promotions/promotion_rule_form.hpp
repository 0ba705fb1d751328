#pragma once
// The discount rule editor's values and the rules over them: reading numbers, the field checks, the
// target check, the request body of a save, the target lists' calls, and reading a stored rule back
// into the form.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/components/multi_select_dialog.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/catalogue/category.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/customers/customer.hpp"

struct PromotionRuleForm {
  // The texts of the entries, as typed.
  std::string name = {};
  std::string code = {};
  std::string description = {};
  std::string terms = {};
  std::string discountValue = "0";
  std::string minimumOrderAmount = "0";
  std::string maximumDiscount = {};
  std::string usageLimitTotal = {};
  std::string usageLimitPerCustomer = {};
  std::string priority = "0";
  std::string minLoyaltyPoints = "0";
  std::string buyQuantity = "1";
  std::string getQuantity = "1";
  std::string getDiscountPercent = "100";
  // Wire values of the lists.
  std::string promotionType = "coupon";
  std::string discountType = "percentage";
  std::string applyTo = "all";
  bool isActive = true;
  bool isStackable = false;
  Timestamp startDate = {};
  Timestamp endDate = {};
  // Kept whatever the applies-to kind; only the current kind's list is sent.
  OrderedIdSet products = {};
  OrderedIdSet categories = {};
  OrderedIdSet customers = {};
  std::vector<std::string> customerTypes = {};  // in the order chosen, no repeats

  // A new rule: valid from `now` for 30 days.
  static PromotionRuleForm startingAt(Timestamp now);

  // The rule type changes: a rule that is no coupon has no code; a customer rule applies to customers.
  void setPromotionType(std::string type);
  void toggleCustomerType(const std::string& type);
  // A start date after the end moves the end to 30 days after the new start.
  void setStartDate(Timestamp start);
};

// Whole-number entries (`readTypedWholeNumber`): "1,000" reads where "," groups thousands; none for a fraction.
std::optional<long long> parsePromotionInt(const std::string& text);

// Which value fields a discount type shows.
enum class PromotionValueFields { percent, amount, none, quantities };
PromotionValueFields promotionValueFields(const std::string& discountType);

// The checks of the fields the form shows now, by the body key of each field (a hidden field is not
// checked); empty when every field is acceptable.
std::map<std::string, std::string> promotionFieldErrors(const PromotionRuleForm& form);
// The applies-to kind's targets: the sentence saying what is missing, else none.
std::optional<std::string> promotionTargetMessage(const PromotionRuleForm& form);
// Every check a save makes after the fields: the targets, then the date order.
std::optional<std::string> promotionSaveProblem(const PromotionRuleForm& form);

// The body of a create or an update: 22 keys, always all present. Fields the chosen types hide are sent
// empty, so nothing typed under another type reaches the till.
nlohmann::ordered_json promotionPayload(const PromotionRuleForm& form);

// One call that replaces a target list of a rule.
struct PromotionTargetCall {
  std::string action;  // "set_products/"
  std::string key;     // "product_ids"
  std::vector<std::int64_t> ids;
  bool operator==(const PromotionTargetCall&) const = default;
};
// The three target calls: the applies-to kind's own list first, then the other two emptied, so a
// failure part way never leaves a rule without the targets it was saved for.
std::vector<PromotionTargetCall> promotionTargetCalls(const PromotionRuleForm& form);

// A stored rule read into `form`, key by key; a flag that is neither a boolean nor null stops the reading
// with an error, leaving the values read before it.
void readPromotionRule(const nlohmann::ordered_json& rule, PromotionRuleForm& form, Timestamp now);

// The identifiers of a target list: each object's `singular`, else `singular`_id, else "id", read as
// integers (texts too); other elements skipped.
OrderedIdSet promotionRelationIds(const nlohmann::ordered_json& value, const std::string& singular);
// The non-empty texts of a list, no repeats.
std::vector<std::string> promotionStringSet(const nlohmann::ordered_json& value);
// A decimal as the entries show it: 10 as "10", 12.5 as "12.50"; `fallback` for null or no number.
std::string promotionDecimalText(const nlohmann::ordered_json& value, const std::string& fallback = {});

// The choices of the target dialogs: active products with an id (name, trimmed description), categories
// with an id (full path or display name, product count), and a customer (name, e-mail or type).
std::vector<SelectOption> promotionProductOptions(const std::vector<Product>& products);
std::vector<SelectOption> promotionCategoryOptions(const std::vector<Category>& categories);
SelectOption promotionCustomerOption(const CustomerListItem& customer);
