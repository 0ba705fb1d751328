/*
 * Checks the form behind a promotion rule in both directions: what the user typed becomes field
 * errors, a problem that blocks saving, a JSON body and a list of target calls, and a stored rule
 * is read back into the form. Most tests start from one valid form and change only what they are
 * about. The fixture pins the time zone, because the form works in local days while the body
 * carries UTC instants.
 */
#include "screens/promotions/promotion_rule_form.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/utils/price_formatter.hpp"

namespace {

using ojson = nlohmann::ordered_json;

// The device two hours east of UTC for the life of the fixture.
class PromotionForm : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string before setenv, which may invalidate the pointer getenv gave. An unset
    // variable is kept as an empty string, and TearDown then removes it.
    previous_ = getenv("TZ") ? getenv("TZ") : "";
    // POSIX counts the offset westwards, so -2 means two hours ahead of UTC. The string has no
    // summer time rule, so the offset is the same on every date.
    setenv("TZ", "CAT-2", 1);
    // Makes the C library read the changed variable now; localtime_r, for one, need not do so by
    // itself.
    tzset();
  }
  void TearDown() override {
    if (previous_.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", previous_.c_str(), 1);
    }
    tzset();
  }
  // The text must parse, as the result is dereferenced unchecked.
  static Timestamp at(const char* text) { return *parseIsoTimestamp(text); }

  // A rule that passes every check: 10% on everything, in March 2024.
  static PromotionRuleForm validForm() {
    PromotionRuleForm form = PromotionRuleForm::startingAt(at("2024-03-02T09:30:00"));
    form.name = "Spring";
    // Lower case on purpose: the body is expected to carry SPRING10.
    form.code = "spring10";
    form.discountValue = "10";
    // A time in the middle of the day, so that the payload has to stretch it to the day's end.
    form.endDate = at("2024-03-31T08:00:00");
    return form;
  }

 private:
  std::string previous_;
};

TEST_F(PromotionForm, PayloadFollowsTheChosenTypes) {
  PromotionRuleForm form = validForm();
  // Fields of several kinds are filled at once, so each case below shows which of them its types
  // let through. The unreadable "x" is sent as 1 where a get quantity applies.
  form.maximumDiscount = "500";
  form.customerTypes = {"vip"};
  form.minLoyaltyPoints = "40";
  form.buyQuantity = "3";
  form.getQuantity = "x";
  form.getDiscountPercent = "50";
  struct Case {
    const char* promotionType;
    const char* discountType;
    const char* applyTo;
    ojson discountValue;
    ojson maximumDiscount;
    ojson buy, get, getPercent;
    ojson customerTypes;
    ojson points;
  };
  const ojson none = nullptr;
  const Case cases[] = {
      {"coupon", "percentage", "all", 10.0, 500.0, none, none, none, ojson::array(), 0},
      {"auto", "fixed", "category", 10.0, none, none, none, none, ojson::array(), 0},
      {"volume", "bogo", "products", 0, none, 3, 1, 50.0, ojson::array(), 0},
      {"customer", "percentage", "customers", 10.0, 500.0, none, none, none, ojson::array({"vip"}), 40},
      {"seasonal", "free_shipping", "order_total", 10.0, none, none, none, none, ojson::array(), 0},
  };
  for (const auto& c : cases) {
    PromotionRuleForm rule = form;
    // The types are set directly, since setPromotionType also changes other fields: "auto" empties
    // the code and "customer" changes applyTo.
    rule.promotionType = c.promotionType;
    rule.discountType = c.discountType;
    rule.applyTo = c.applyTo;
    const ojson body = promotionPayload(rule);
    SCOPED_TRACE(std::string(c.promotionType) + " " + c.discountType + " " + c.applyTo);
    // Every combination sends the same number of keys, with null, 0 or an empty list where a field
    // does not apply. This must hold before the lookups below: operator[] on a const JSON object
    // requires the key to exist.
    ASSERT_EQ(body.size(), 22u);
    EXPECT_EQ(body["promotion_type"], c.promotionType);
    EXPECT_EQ(body["discount_type"], c.discountType);
    EXPECT_EQ(body["apply_to"], c.applyTo);
    // Compared as text because JSON numbers compare by value, 10 equal to 10.0. The text also pins
    // the type: a decimal 10.0 for a percentage, a whole 0 for bogo.
    EXPECT_EQ(body["discount_value"].dump(), c.discountValue.dump());
    EXPECT_EQ(body["maximum_discount"], c.maximumDiscount);
    EXPECT_EQ(body["buy_quantity"], c.buy);
    EXPECT_EQ(body["get_quantity"], c.get);
    EXPECT_EQ(body["get_discount_percent"], c.getPercent);
    EXPECT_EQ(body["customer_types"], c.customerTypes);
    EXPECT_EQ(body["min_customer_loyalty_points"], c.points);
  }
  const ojson body = promotionPayload(form);
  std::vector<std::string> keys;
  for (const auto& [key, value] : body.items()) keys.push_back(key);
  // ordered_json keeps insertion order, so this fixes the order of the keys as well as their
  // names.
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "code", "promotion_type", "discount_type", "apply_to",
                                            "discount_value", "maximum_discount", "minimum_order_amount",
                                            "buy_quantity", "get_quantity", "get_discount_percent", "start_date",
                                            "end_date", "usage_limit_total", "usage_limit_per_customer",
                                            "customer_types", "min_customer_loyalty_points", "is_active",
                                            "is_stackable", "priority", "description", "terms_conditions"}));
  EXPECT_EQ(body["code"], "SPRING10");
  EXPECT_EQ(body["discount_value"].dump(), "10.0");
  EXPECT_EQ(body["minimum_order_amount"].dump(), "0.0");
  // A limit left blank is sent as null and not as 0.
  EXPECT_EQ(body["usage_limit_total"], nullptr);
  EXPECT_EQ(body["priority"].dump(), "0");
  // The whole local days: from midnight of 2 March to the last millisecond of 31 March.
  EXPECT_EQ(body["start_date"], "2024-03-01T22:00:00.000Z");
  // 31 March 08:00 is stretched to 23:59:59.999 local time, which is 21:59:59.999 in UTC.
  EXPECT_EQ(body["end_date"], "2024-03-31T21:59:59.999Z");
}

TEST_F(PromotionForm, BlankCodeAndUnreadableNumbersAreSentEmpty) {
  PromotionRuleForm form = validForm();
  form.setPromotionType("auto");
  EXPECT_TRUE(form.code.empty());
  // The payload does not refuse text it cannot read but sends null; reporting it is the work of
  // promotionFieldErrors. A negative priority is a valid number and passes.
  form.usageLimitTotal = "lots";
  form.priority = "-3";
  const ojson body = promotionPayload(form);
  EXPECT_EQ(body["code"], nullptr);
  EXPECT_EQ(body["usage_limit_total"], nullptr);
  EXPECT_EQ(body["priority"], -3);
  form.setPromotionType("customer");
  EXPECT_EQ(form.applyTo, "customers");
}

TEST_F(PromotionForm, FieldChecksCoverOnlyTheFieldsShown) {
  struct Case {
    const char* what;
    std::function<void(PromotionRuleForm&)> change;
    std::map<std::string, std::string> errors;
  };
  // Each map is the complete set of errors expected, so an extra error fails a case just as a
  // missing one does. The lengths, 201 and 51, are one over their limits. A comma counts as a
  // thousands separator only in its proper place: "1,5" is no number, while "1,000" is read as
  // 1000 and fails for exceeding 100.
  const Case cases[] = {
      {"valid", [](PromotionRuleForm&) {}, {}},
      {"no name and no code", [](PromotionRuleForm& f) { f.name = "  "; f.code = ""; },
       {{"name", "Name is required"}, {"code", "Coupon rules need a code"}}},
      {"long name", [](PromotionRuleForm& f) { f.name = std::string(201, 'a'); },
       {{"name", "Name cannot exceed 200 characters"}}},
      {"long code on an automatic rule", [](PromotionRuleForm& f) { f.promotionType = "auto"; f.code = std::string(51, 'C'); },
       {{"code", "Code cannot exceed 50 characters"}}},
      {"percent over 100", [](PromotionRuleForm& f) { f.discountValue = "100.5"; },
       {{"discount_value", "Discount percent cannot exceed 100.0"}}},
      {"percent with a comma before one digit", [](PromotionRuleForm& f) { f.discountValue = "1,5"; },
       {{"discount_value", "Enter a valid number"}}},
      {"percent with a thousands comma", [](PromotionRuleForm& f) { f.discountValue = "1,000"; },
       {{"discount_value", "Discount percent cannot exceed 100.0"}}},
      {"zero amount", [](PromotionRuleForm& f) { f.discountType = "fixed"; f.discountValue = "0"; },
       {{"discount_value", "Discount amount must be greater than zero"}}},
      {"hidden cap not checked", [](PromotionRuleForm& f) { f.discountType = "fixed"; f.maximumDiscount = "abc"; }, {}},
      {"bad cap", [](PromotionRuleForm& f) { f.maximumDiscount = "-1"; },
       {{"maximum_discount", "maximum discount cannot be negative"}}},
      {"bogo quantities", [](PromotionRuleForm& f) {
         // Bogo does not use the discount value, so "nonsense" there raises no error; the three
         // bogo fields are checked in its place.
         f.discountType = "bogo"; f.discountValue = "nonsense"; f.buyQuantity = ""; f.getQuantity = "0";
         f.getDiscountPercent = "120"; },
       {{"buy_quantity", "Buy quantity is required"}, {"get_quantity", "Get quantity must be greater than zero"},
        {"get_discount_percent", "Use 0 to 100%"}}},
      {"limits", [](PromotionRuleForm& f) { f.usageLimitTotal = "0"; f.usageLimitPerCustomer = "x"; f.priority = "p"; },
       {{"usage_limit_total", "total usage limit must be greater than zero"},
        {"usage_limit_per_customer", "Enter a valid customer usage limit"},
        {"priority", "Enter a whole number"}}},
      {"loyalty points shown for customers only", [](PromotionRuleForm& f) { f.minLoyaltyPoints = "-1"; }, {}},
      {"negative loyalty points", [](PromotionRuleForm& f) { f.applyTo = "customers"; f.minLoyaltyPoints = "-1"; },
       {{"min_customer_loyalty_points", "Loyalty points cannot be negative"}}},
      {"minimum order", [](PromotionRuleForm& f) { f.minimumOrderAmount = "ten"; },
       {{"minimum_order_amount", "Enter a valid minimum order amount"}}},
  };
  for (const auto& c : cases) {
    // A fresh form for each case, so no change carries over to the next.
    PromotionRuleForm form = validForm();
    c.change(form);
    EXPECT_EQ(promotionFieldErrors(form), c.errors) << c.what;
  }
}

TEST_F(PromotionForm, NumbersAreReadAndWrittenWithTheBusinessSeparators) {
  // This setting is shared by the whole process and has to be put back at the end of the test.
  PriceFormatter::configure({.thousandsSeparator = ".", .decimalSeparator = ","});
  PromotionRuleForm form = validForm();
  form.discountValue = "12,5";
  // The dot groups thousands and the comma starts the decimals, giving 1250.5.
  form.minimumOrderAmount = "1.250,5";
  EXPECT_TRUE(promotionFieldErrors(form).empty());
  const ojson body = promotionPayload(form);
  EXPECT_EQ(body["discount_value"], 12.5);
  EXPECT_EQ(body["minimum_order_amount"], 1250.5);
  // Now the dot is the thousands separator, and one digit after it is no group.
  form.discountValue = "12.5";
  EXPECT_EQ(promotionFieldErrors(form), (std::map<std::string, std::string>{{"discount_value", "Enter a valid number"}}));
  readPromotionRule(ojson{{"name", "Spring"}, {"discount_value", "15.5"}}, form, at("2024-01-01T00:00:00"));
  // Stored amounts use a dot whatever the business setting, so "15.5" is read as fifteen and a
  // half and only then written with a comma and two decimals.
  EXPECT_EQ(form.discountValue, "15,50");
  // Back to the defaults, on which the other tests rely with amounts such as "100.5".
  PriceFormatter::configure();
}

TEST_F(PromotionForm, TargetsAndDatesAreCheckedBeforeSaving) {
  PromotionRuleForm form = validForm();
  form.applyTo = "products";
  EXPECT_EQ(promotionSaveProblem(form), "Select at least one product for this discount rule.");
  form.products.insert(4);
  EXPECT_EQ(promotionSaveProblem(form), std::nullopt);
  // The product chosen above is still in the form but does not count for a category rule.
  form.applyTo = "category";
  EXPECT_EQ(promotionSaveProblem(form), "Select at least one category for this discount rule.");
  form.applyTo = "customers";
  // Zero points are no rule, so with no customers and no types nothing is targeted; a single point
  // is enough.
  form.minLoyaltyPoints = "0";
  EXPECT_EQ(promotionSaveProblem(form), "Select customers, customer types, or a loyalty-points rule.");
  form.minLoyaltyPoints = "1";
  EXPECT_EQ(promotionSaveProblem(form), std::nullopt);

  form = validForm();
  // One second too early is already refused, while equal dates pass.
  form.endDate = form.startDate - std::chrono::seconds(1);
  EXPECT_EQ(promotionSaveProblem(form), "End date must be after start date");
  form.endDate = form.startDate;  // the same day is one whole day
  EXPECT_EQ(promotionSaveProblem(form), std::nullopt);
  const ojson body = promotionPayload(form);
  EXPECT_EQ(body["start_date"], "2024-03-01T22:00:00.000Z");
  EXPECT_EQ(body["end_date"], "2024-03-02T21:59:59.999Z");

  // A start picked after the end moves the end 30 days on.
  form.setStartDate(at("2024-05-01T00:00:00"));
  // The end was still 2 March, before the new start; 1 May plus 30 days is 31 May.
  EXPECT_EQ(form.endDate, at("2024-05-31T00:00:00"));
}

TEST_F(PromotionForm, TargetCallsSendTheKindsListFirstAndEmptyTheOthers) {
  PromotionRuleForm form = validForm();
  form.products = {5, 3};
  form.categories = {8};
  form.customers = {2};
  form.applyTo = "category";
  // The kind in use leads and the others follow with empty lists, although the form still holds
  // products 5 and 3 and customer 2. Those leftovers must not be sent.
  EXPECT_EQ(promotionTargetCalls(form),
            (std::vector<PromotionTargetCall>{{"set_categories/", "category_ids", {8}},
                                              {"set_products/", "product_ids", {}},
                                              {"set_customers/", "customer_ids", {}}}));
  // With no kind in use all three lists go out empty, in the fixed order products, categories,
  // customers.
  form.applyTo = "all";
  EXPECT_EQ(promotionTargetCalls(form),
            (std::vector<PromotionTargetCall>{{"set_products/", "product_ids", {}},
                                              {"set_categories/", "category_ids", {}},
                                              {"set_customers/", "customer_ids", {}}}));
}

TEST_F(PromotionForm, AStoredRuleIsReadBackAndSentAgainUnchanged) {
  // The lists mix shapes on purpose. An entry counts when it is an object with a whole id under
  // product, product_id or id, and the id may be text, as in "7". The repeated 5, the 5.0, the
  // bare 11 and the nested object add nothing, which leaves 5, 7 and 9.
  const ojson rule = ojson::parse(R"({
    "name": "Spring", "code": "SPRING10", "promotion_type": "coupon", "discount_type": "percentage",
    "apply_to": "products", "discount_value": "15.5", "maximum_discount": 20, "minimum_order_amount": null,
    "usage_limit_total": 100, "priority": 2, "is_active": false, "customer_types": ["vip", "", "vip", "regular"],
    "start_date": "2024-03-01T22:00:00.000Z", "end_date": "2024-03-31T21:59:59.999Z",
    "products": [{"product": 5}, {"product_id": "7"}, {"id": 9}, {"product": 5}, {"product": 5.0}, 11, {"product": {"id": 1}}],
    "categories": [3, 4], "customers": "none"})");
  PromotionRuleForm form = PromotionRuleForm::startingAt(at("2024-01-01T00:00:00"));
  readPromotionRule(rule, form, at("2024-01-01T00:00:00"));
  EXPECT_EQ(form.discountValue, "15.50");
  EXPECT_EQ(form.maximumDiscount, "20");
  EXPECT_EQ(form.minimumOrderAmount, "");
  // Absent from the stored rule, so the default stands, as it does for the buy quantity and the
  // stackable flag below.
  EXPECT_EQ(form.getDiscountPercent, "100");
  EXPECT_EQ(form.usageLimitTotal, "100");
  EXPECT_EQ(form.buyQuantity, "1");
  EXPECT_FALSE(form.isActive);
  EXPECT_FALSE(form.isStackable);
  // Blank and repeated types are dropped and the first appearance sets the order.
  EXPECT_EQ(form.customerTypes, (std::vector<std::string>{"vip", "regular"}));
  EXPECT_EQ(form.products.ids(), (std::vector<std::int64_t>{5, 7, 9}));
  // Bare numbers are not taken as category ids, and the text in place of the customers list reads
  // as no customers.
  EXPECT_TRUE(form.categories.empty());
  EXPECT_TRUE(form.customers.empty());
  const ojson body = promotionPayload(form);
  // 22:00 UTC on 1 March is local midnight of 2 March, so rounding to the whole local day again
  // gives the same instant. Taking the day in UTC would move the start a day back.
  EXPECT_EQ(body["start_date"], "2024-03-01T22:00:00.000Z");
  EXPECT_EQ(body["end_date"], "2024-03-31T21:59:59.999Z");

  // A flag that is no flag stops the reading; what was read before it stays.
  PromotionRuleForm partial = PromotionRuleForm::startingAt(at("2024-01-01T00:00:00"));
  // The exception type matters: the JSON library's own type errors do not derive from
  // std::runtime_error, so one of those escaping would fail this check.
  EXPECT_THROW(readPromotionRule(ojson{{"name", "Half"}, {"is_active", "yes"}, {"products", {{{"id", 1}}}}}, partial,
                                 at("2024-01-01T00:00:00")),
               std::runtime_error);
  EXPECT_EQ(partial.name, "Half");
  // The input does hold product 1, so an empty list shows that the flag is read before the
  // targets.
  EXPECT_TRUE(partial.products.empty());
}

}  // namespace
