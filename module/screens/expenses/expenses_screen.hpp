#pragma once
// The expenses module's page at "/expenses": four tabs (Overview, Expenses, Categories, Claims), the review
// filters of the loaded expenses, the forms it opens, and the one place where actions on an expense or a
// claim run, whichever list or page asked for them. The server decides which workflow transitions are
// offered; the screen asks for what a transition needs (a confirmation, a comment, a reimbursement method,
// a reason to pass the budget), sends it and reloads. A second press on a record's action is ignored while
// its first one runs.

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
#include "screens/expenses/expense_lists.hpp"
#include "screens/expenses/expense_review.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

// What a workflow step collected before it is sent.
struct PreparedStep {
  std::string comment;
  std::optional<nlohmann::json> metadata;
};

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

  async::Task<std::optional<PreparedStep>> _prepareStep(WorkflowAction action, std::string recordNumber,
                                                        bool needsReimbursementMethod);
  async::Task<bool> _confirm(std::string title, std::string message, std::string confirmLabel);
  async::Task<std::optional<std::string>> _askText(std::string confirmLabel, std::string title);
  async::Task<std::optional<std::string>> _pickReimbursementMethod();
  async::Task<std::optional<std::string>> _askOverBudget(std::string failureMessage);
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
  // A workflow step of an expense or a claim ("expense:4:approve"): pressed again, a retry of it.
  DecisionKeys transitions_{[](const std::string& step) {
    return newClientKey(step.starts_with("claim:") ? "claim-transition" : "expense-transition");
  }};
  // While the detail page is open, its way to show a snack bar.
  std::function<void(ui::SnackBar)> pageMessages_;
};
