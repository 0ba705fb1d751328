#pragma once
// The expenses module's page at "/expenses": four tabs (Overview, Expenses, Categories, Claims), the review
// filters of the loaded expenses, the forms it opens, and the one place where actions on an expense or a
// claim run, whichever list or page asked for them. The server decides which workflow transitions are
// offered; the screen asks for what a transition needs (a confirmation, a comment, a reimbursement method,
// a reason to pass the budget), sends it and reloads. A second press on a record's action is ignored while
// its first one runs.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "async/task.hpp"
#include "core/utils/client_keys.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/expenses/expense_records.hpp"
#include "screens/shared/save_sheet.hpp"
#include "screens/expenses/expense_lists.hpp"
#include "screens/expenses/expense_review.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

class ExpensesScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  int tabIndex() const { return tabIndex_; }
  void selectTab(int index);
  const ExpenseReviewFilters& filters() const { return filters_; }

  // Reloads the dashboard, the lists, the categories and the ledger accounts.
  async::Task<void> refresh();
  async::Task<void> _runExpenseAction(Expense expense, std::string action);
  async::Task<void> _runClaimAction(ExpenseClaim claim, std::string action);

 private:
  ui::Node overviewTab(ui::BuildContext& context);
  ui::Node expensesTab(ui::BuildContext& context);
  ui::Node categoriesTab(ui::BuildContext& context);
  ui::Node claimsTab(ui::BuildContext& context);
  ui::Node floatingButton();
  void startRefresh();
  void clearFilters();

  async::Task<bool> _showExpenseForm(std::optional<Expense> expense, std::optional<std::string> correctionReason);
  async::Task<void> _showClaimForm();
  async::Task<void> _showCategoryForm(std::optional<ExpenseCategory> category);
  async::Task<void> openImport();

  // A workflow step's call under its key.
  using StepCall = std::function<async::Task<void>(std::string)>;
  // Asks what the step needs (a comment, sent by `send` while its dialog stays open; or a confirmation, then
  // `send` with no comment, its failure in an error snack bar): true once `send` went through or closed the
  // dialog, false when the user backed out.
  async::Task<bool> _runStep(const WorkflowAction& action, std::string recordNumber, bool needsReimbursementMethod,
                             SaveOf<std::string> send);
  async::Task<bool> _confirm(std::string title, std::string message, std::string confirmLabel);
  async::Task<std::optional<std::string>> _pickReimbursementMethod();
  // The reason to approve over the budget, sent by `send` while the dialog stays open; false when left.
  async::Task<bool> _askOverBudget(std::string failureMessage, SaveOf<std::string> send);
  // `call` under the key of `decision`, settled by its outcome; the lists read again when it leaves them stale.
  async::Task<std::exception_ptr> _sendStep(std::string decision, StepCall call);
  void _openWorkflow(const std::string& workflowInstance);
  async::Task<void> attachReceipt(Expense expense);
  void toast(bool success, std::string message);

  // The handlers the lists and the detail page are given.
  ExpenseActionHandler expenseHandler();
  ClaimActionHandler claimHandler();

  int tabIndex_ = 0;
  ExpenseReviewFilters filters_;
  ui::TextController search_;
  // The records whose action runs now ("expense:7", "claim:3"); shared, so a run that outlives the screen
  // leaves it safely.
  std::shared_ptr<std::set<std::string>> running_ = std::make_shared<std::set<std::string>>();
  // A workflow step of an expense or a claim with what it carries ("expense:4:Approve:<comment>"): sent again
  // with the same comment (and reason or method), a retry of it.
  DecisionKeys transitions_{[](const std::string& step) {
    return newClientKey(step.starts_with("claim:") ? "claim-transition" : "expense-transition");
  }};
  // While the detail page is open, its way to show a snack bar.
  std::function<void(ui::SnackBar)> pageMessages_;
};
