#pragma once
// The discount rule editor: creates a rule, or edits the rule `ruleId`. Five cards (the rule, its
// calculation, its targets, validity and limits, terms); saving sends the rule, then its target lists,
// and refreshes the till's copy of the rules.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "screens/promotions/promotion_rule_form.hpp"
#include "screens/promotions/promotion_rule_saver.hpp"
#include "screens/shared/form_text_fields.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

struct CreatePromotionProps {
  std::optional<std::int64_t> ruleId = {};  // none: a new rule
};

class CreatePromotionScreen final : public ui::ConsumerStatefulViewOf<CreatePromotionProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  // The form as it stands (texts as typed), for tests.
  PromotionRuleForm form() const;
  bool isEditing() const { return saver_ && saver_->ruleId().has_value(); }

 protected:
  void initState() override;

 private:
  async::Task<void> loadExisting();
  async::Task<void> save();
  async::Task<void> selectProducts();
  async::Task<void> selectCategories();
  async::Task<void> selectCustomers();
  async::Task<void> pickDate(bool start);
  void fill(const PromotionRuleForm& form);
  void showMessage(const std::string& text, bool isError = false);

  ui::Node appBar();
  ui::Node ruleCard();
  ui::Node calculationCard();
  ui::Node targetsCard();
  ui::Node validityCard();
  ui::Node termsCard();
  ui::Node entry(const std::string& key, ui::TextController& controller, const std::string& label,
                 const std::string& bodyKey, const std::string& icon = {}, bool money = false,
                 const std::string& suffix = {}, bool enabled = true, int lines = 1,
                 std::vector<ui::InputFilter> filters = {});

  ui::TextController name_, code_, description_, terms_, discountValue_{"0"}, minimumOrder_{"0"}, maximumDiscount_,
      usageLimitTotal_, usageLimitPerCustomer_, priority_{"0"}, minLoyaltyPoints_{"0"}, buyQuantity_{"1"},
      getQuantity_{"1"}, getDiscountPercent_{"100"};
  // The text boxes and the members of the values they edit.
  const FormTextFields<PromotionRuleForm> textFields_{
      {&name_, &PromotionRuleForm::name}, {&code_, &PromotionRuleForm::code},
      {&description_, &PromotionRuleForm::description}, {&terms_, &PromotionRuleForm::terms},
      {&discountValue_, &PromotionRuleForm::discountValue}, {&minimumOrder_, &PromotionRuleForm::minimumOrderAmount},
      {&maximumDiscount_, &PromotionRuleForm::maximumDiscount},
      {&usageLimitTotal_, &PromotionRuleForm::usageLimitTotal},
      {&usageLimitPerCustomer_, &PromotionRuleForm::usageLimitPerCustomer}, {&priority_, &PromotionRuleForm::priority},
      {&minLoyaltyPoints_, &PromotionRuleForm::minLoyaltyPoints}, {&buyQuantity_, &PromotionRuleForm::buyQuantity},
      {&getQuantity_, &PromotionRuleForm::getQuantity}, {&getDiscountPercent_, &PromotionRuleForm::getDiscountPercent}};
  // Everything but the texts (the controllers hold those).
  PromotionRuleForm state_;
  std::map<std::string, std::string> errors_;
  std::unique_ptr<PromotionRuleSaver> saver_;
  std::optional<std::string> loadFailure_;  // the stored rule could not be read: no save over it
  bool loading_ = false;
  bool saving_ = false;
  bool productsLoading_ = false;
};
