#pragma once
// The sheet in which a user records a new expense, edits one, or records the corrected replacement of
// one: its choices (category with "Add category", supplier, product, farm, ledger accounts, tax rate), the
// tax preview and the budget hint, and the save, which creates or updates the expense and then uploads
// the picked receipt.
//
// A create sends one idempotency key per form, kept across presses. A create that succeeded before its
// receipt upload failed is kept: pressing "Save Expense" again only uploads the receipt. A create whose
// outcome is unknown (its time ran out after it was sent) reloads the expense list before the failure
// shows, and the retry goes out under the same key.
//
//   spawnFor(*this, openExpenseFormSheet(*this, _ExpenseForm{.expense = expense, .onSaved = reload}));
//   spawnFor(*this, showExpenseFormSheet(*this, farmId, "North field"), [](bool saved) { ... });

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/expenses/expense_records.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/purchases/supplier.hpp"
#include "screens/expenses/expense_form_rules.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/ui.hpp"

struct _ExpenseForm {
  std::optional<Expense> expense = {};            // the expense edited or corrected; none for a new one
  std::optional<std::string> correctionReason = {};  // set: `expense` is corrected
  std::optional<std::int64_t> farmId = {};        // the farm a new expense is for
  std::string farmName = {};                      // its label when the farm list lacks it
  nlohmann::json tags = nlohmann::json::object(); // put into a new expense's "custom_fields"
  std::function<void()> onSaved = {};             // once, after a successful save
};

class _ExpenseFormState : public ui::ConsumerStatefulViewOf<_ExpenseForm> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  ExpenseFormMode mode() const { return mode_; }
  bool _isEditing() const { return mode_ == ExpenseFormMode::edit; }
  bool _isCorrecting() const { return mode_ == ExpenseFormMode::correct; }

 protected:
  void initState() override;

 private:
  ui::Node title() const;
  ui::Node categoryField(ui::BuildContext& context);
  ui::Node supplierField();
  ui::Node productField();
  ui::Node farmField();
  ui::Node accountFields(ui::BuildContext& context);
  ui::Node amountField();
  ui::Node budgetHint();
  ui::Node taxField();
  ui::Node dateButton(ui::BuildContext& context);
  ui::Node receiptButton();
  ui::Node saveButton();

  void chooseCategory(const std::optional<std::string>& value);
  async::Task<void> addCategory();
  async::Task<void> pickDate();
  async::Task<void> pickReceipt();
  async::Task<void> loadSuppliers();
  async::Task<void> loadProducts();
  // Validates every field; true when all pass.
  bool validateAll();
  void _save();
  async::Task<void> save();
  // The form's values with the texts of its fields.
  ExpenseFormValues current() const;

  ExpenseFormMode mode_ = ExpenseFormMode::create;
  ui::TextController description_;
  ui::TextController amount_;
  ui::TextController reference_;
  ui::TextController notes_;
  // The text fields and the values they edit: filled from the values when the form opens, read back into them.
  static const std::array<std::pair<ui::TextController _ExpenseFormState::*, std::string ExpenseFormValues::*>, 4>
      kTextFields;
  ExpenseFormValues values_;
  std::optional<ExpenseCategory> createdCategory_;
  std::optional<std::string> receipt_;  // the picked image's path
  bool saving_ = false;

  // The two lists loaded once when the form opens; none while loading or after a failure.
  bool suppliersLoading_ = true;
  std::optional<std::vector<SupplierListItem>> suppliers_;
  bool productsLoading_ = true;
  std::vector<Product> products_;

  ui::FormController form_;
  std::string descriptionError_;
  std::string amountError_;
  std::string dateError_;

  WriteKey createKey_{"expense"};      // a new or corrected expense's, kept for the retries of the same content
  std::optional<Expense> savedCreate_;  // a create that succeeded while its receipt upload failed
};

// The tax preview box: the title and line of the chosen rate, and the net, tax and total tiles while the
// entered amount is above 0.
struct _ExpenseTaxPreview {
  ui::Key key = {};
  double enteredAmount = 0;
  const TaxConfiguration* selectedTax = nullptr;
  ExpenseTaxAmounts amounts = {};
  ui::Node build(ui::BuildContext& context) const;
};

// The one coloured line under the amount of how the proposed expense stands against the budget.
struct _ExpenseBudgetHint {
  BudgetHintInputs inputs = {};
};

class _ExpenseBudgetHintState : public ui::ConsumerStatefulViewOf<_ExpenseBudgetHint> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 protected:
  void initState() override;
  void didUpdateProps(const _ExpenseBudgetHint& old) override;

 private:
  std::optional<ExpenseBudgetHintTimer> timer_;
};

// Opens the form in a bottom sheet over `opener` that may take the full height; `form.onSaved` runs after
// a successful save, and the sheet closes then. Completes when the sheet has closed: true when an expense
// was saved.
async::Task<bool> openExpenseFormSheet(ui::StatefulView& opener, _ExpenseForm form);

// The form for a new expense of one farm (no farm chosen when `farmId` is none); after a save the sheet
// closes and "Expense saved" shows over `opener`. True when an expense was saved, false when the sheet was
// dismissed.
async::Task<bool> showExpenseFormSheet(ui::StatefulView& opener, std::optional<std::int64_t> farmId, std::string farmName = {},
                                       nlohmann::json tags = nlohmann::json::object());
