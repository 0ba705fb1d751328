#pragma once
// The dialogs of the budget screens: a new plan (its period, name, starting point, growth and control),
// one account's months in a plan, the plan's details, the reason a workflow step asks for, and the
// confirmation of an irreversible step.
//
//   const std::optional<BudgetPlan> created = co_await showNewBudgetDialog(context, plans);
//   const bool saved = co_await showBudgetLineDialog(context, plan.months, line, accounts, save);
//
// Each dialog carries its providers and router from the place that opened it. Its messages show in red
// above its buttons; the dialog stays open with what was entered.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/accounting/budget_records.hpp"
#include "data/models/accounting/ledger_records.hpp"
#include "screens/accounting/budget_rules.hpp"
#include "screens/shared/save_sheet.hpp"
#include "ui/consumer_view.hpp"
#include "ui/pickers.hpp"
#include "ui/ui.hpp"

namespace accounting {

// ---- new budget ----

struct NewBudgetDialogProps {
  std::vector<BudgetPlan> plans = {};
  Date today = {};
};

// Closes with the created plan. Its create carries one idempotency key for the whole dialog, so a retry
// after a time-out can never make a second plan; a second press while it runs does nothing.
class _NewBudgetDialog final : public ui::ConsumerStatefulViewOf<NewBudgetDialogProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
  const NewBudgetDraft& draft() const { return draft_; }
  bool busy() const { return busy_; }

 protected:
  void initState() override;

 private:
  async::Task<void> pickDate(bool start);
  async::Task<void> save();
  NewBudgetDraft current() const;

  NewBudgetDraft draft_;
  ui::TextController name_;
  ui::TextController growth_{"0"};
  WriteKey key_{"budget-create"};  // the new plan's, kept for the retries of the same request
  std::string error_;
  bool busy_ = false;
};

// Opens the dialog with the plans already loaded (for "A copy of another budget").
async::Task<std::optional<BudgetPlan>> showNewBudgetDialog(ui::BuildContext& context, std::vector<BudgetPlan> plans);

// ---- one account's months ----

// What the line dialog's Save or Remove sends while the dialog stays open: nothing once it is saved, else why
// it failed.
using BudgetLineSave = std::function<async::Task<std::optional<std::string>>(_LineEdit)>;

struct BudgetLineDialogProps {
  std::vector<Date> months = {};
  std::optional<BudgetPlanLine> line = {};  // none: add an account
  std::set<std::int64_t> planAccounts = {};
  BudgetLineSave save = {};
};

class _BudgetLineDialog final : public SaveSheet<BudgetLineDialogProps, ui::ConsumerStatefulViewOf<BudgetLineDialogProps>> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 protected:
  void initState() override;

 private:
  std::vector<std::string> monthTexts() const;
  // Fills the months from the total; false (with the message shown) when the total is unusable.
  bool spread();
  void save();
  // Sends the edit, the dialog held open: it closes once saved, else says why and keeps what was entered.
  async::Task<void> send(_LineEdit edit);

  std::optional<Account> chosen_;
  ui::TextController total_;
  ui::TextController notes_;
  std::vector<std::unique_ptr<ui::TextController>> months_;
  std::string error_;
};

// The accounts a new line may take: active income and expense accounts the plan does not hold yet.
std::vector<Account> _budgetAccountChoices(const std::vector<Account>& accounts, const std::set<std::int64_t>& planAccounts);

// True once the edit was saved through `save`.
async::Task<bool> showBudgetLineDialog(ui::BuildContext& context, std::vector<Date> months, std::optional<BudgetPlanLine> line,
                                       std::set<std::int64_t> planAccounts, BudgetLineSave save);

// ---- details, reasons and confirmations ----

struct BudgetDetailsEdit {
  std::string name;
  std::string control;
  std::string notes;
};

// What the details dialog's Save sends while the dialog stays open: nothing once it is saved, else why it failed.
using BudgetDetailsSave = SaveOf<BudgetDetailsEdit>;

struct BudgetDetailsProps {
  BudgetPlan plan;
  BudgetDetailsSave save;
};

class _BudgetDetailsDialog final : public SaveSheet<BudgetDetailsProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 protected:
  void initState() override;

 private:
  ui::TextController name_;
  ui::TextController notes_;
  std::string control_;
};

// Sends the trimmed name, control and notes as entered through `save`, the dialog held open: it closes once
// saved (true), else says why inside itself and keeps what was entered; false when cancelled.
async::Task<bool> showBudgetDetailsDialog(ui::BuildContext& context, BudgetPlan plan, BudgetDetailsSave save);
// Asks for a reason and sends it trimmed through `save`, the dialog held open (an empty one is refused at the
// field): true once sent, false when cancelled.
async::Task<bool> _askReason(ui::BuildContext& context, std::string title, std::string label, SaveOf<std::string> save);
// Only the confirm button answers yes.
async::Task<bool> _confirmBudget(ui::BuildContext& context, std::string title, std::string text, std::string confirmLabel,
                                 bool destructive);

// The entries of the control choice, in order.
std::vector<ui::DropdownOption> _budgetControlOptions();

}  // namespace accounting
