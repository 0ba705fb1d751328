#pragma once
// The one form that creates or edits a customer: four steps (Essentials, Identity, Address & business,
// Preferences) under a step bar, over the current screen as a centred dialog from 640 pixels wide and as
// a bottom sheet below. It saves through the shared customer list state: a new customer is created with
// the whole body, an edited one is sent only what the user changed.
//
//   co_await showCustomerFormDialog(context(), [this] { refreshList(); });            // a new customer
//   co_await showCustomerFormDialog(context(), [this] { refreshList(); }, customer);  // an edit

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "async/task.hpp"
#include "data/models/customers/customer.hpp"
#include "screens/customers/customer_form_rules.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/scroll.hpp"
#include "ui/snack_bar_messenger.hpp"

struct CustomerFormDialogProps {
  std::optional<Customer> customer = {};
  // Run after a successful save, once the form has closed.
  std::function<void()> onSaved = {};
  bool asBottomSheet = false;
  // The window's message area of the opener, where the form's messages show (they outlive the form).
  ui::SnackBarMessenger messages = {};
};

struct CustomerFormStep {
  const char* title;
  const char* subtitle;
  const char* icon;
};
extern const CustomerFormStep kCustomerFormSteps[4];

class CustomerFormDialog final : public ui::ConsumerStatefulViewOf<CustomerFormDialogProps> {
 public:
  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

  // Moving between the steps: forward validates the step that is left.
  void _nextCustomerStep();
  void _previousCustomerStep();
  void _goToStep(int step);
  async::Task<void> _saveCustomer();

  int step() const { return step_; }
  const CustomerFormValues& values() const { return values_; }

 private:
  bool isEditing() const { return props().customer.has_value(); }
  // Shows every message of the current step's fields; true when there is none.
  bool validateStep();
  void showStep(int step);
  std::optional<std::string> shownError(const std::string& key) const;
  ui::TextController& controller(const std::string& key);
  void setText(const std::string& key, const std::string& text);
  // A failure is said in the form, a success on the page once the form has gone.
  void tell(const std::string& message, bool error);

  ui::Node header(ui::BuildContext& context);
  ui::Node stepper(ui::BuildContext& context, double width);
  ui::Node stepCard(ui::BuildContext& context);
  ui::Node actions(ui::BuildContext& context, double width);
  ui::Node stepFields(ui::BuildContext& context);
  ui::Node essentials(ui::BuildContext& context);
  ui::Node identity(ui::BuildContext& context);
  ui::Node addressAndBusiness(ui::BuildContext& context);
  ui::Node preferences(ui::BuildContext& context);
  ui::Node textField(const std::string& key, const std::string& label, std::string helper = {});
  // A choice of a coded field, shown by label, held as the member.
  template <typename Table, typename E>
  ui::Node enumField(const std::string& key, const std::string& label, const Table& table, E CustomerFormValues::*member);
  ui::Node dateField(const std::string& key, const std::string& label, bool birth);
  void pickDate(bool birth);
  void addTag();

  int step_ = 0;
  bool saving_ = false;
  // Why the last save failed or was refused by the form's own checks, said above the buttons (the page's
  // messages lie under the form).
  std::optional<std::string> failure_;
  CustomerFormValues values_;
  CustomerFormValues initial_;  // what an edit started from
  std::map<std::string, std::unique_ptr<ui::TextController>> controllers_;
  std::set<std::string> touched_;
  std::set<int> validatedSteps_;
  ui::ScrollController scroll_;
};

// Opens the form; completes when it has closed, saved or not.
async::Task<void> showCustomerFormDialog(ui::BuildContext& context, std::function<void()> onSaved,
                                         std::optional<Customer> customer = std::nullopt);
