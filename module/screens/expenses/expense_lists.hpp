#pragma once
// The expenses screen's lists and their controls: the expense list (a table from a window 860 wide, tiles
// below) and the claim list, each row with a menu of the actions its record allows; the status chips
// whose choice goes to the server, and the review filter panel over the loaded rows. They only show and
// report: every action goes to the handler the screen gives them.
//
//   _ExpenseList{.expenses = shown, .onAction = [this](Expense e, std::string key) { return run(e, key); }}

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/models/expenses/expense_records.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

using ExpenseActionHandler = std::function<async::Task<void>(Expense expense, std::string action)>;
using ClaimActionHandler = std::function<async::Task<void>(ExpenseClaim claim, std::string action)>;

// A "more" button whose menu lists the entries; a disabled entry cannot be chosen. Without entries the
// button is disabled.
struct _RowMenuProps {
  std::string tooltip = "More";
  std::vector<ui::MenuEntry> entries = {};
  std::function<void(const std::string&)> onSelected = {};
};

class _RowMenuState final : public ui::StatefulViewOf<_RowMenuProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> open();
};

ui::Node rowMenu(ui::Key key, _RowMenuProps props);

struct _ExpenseList {
  ui::Key key = {};
  std::vector<Expense> expenses = {};
  ExpenseActionHandler onAction = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _ExpenseTable {
  ui::Key key = {};
  std::vector<Expense> expenses = {};
  ExpenseActionHandler onAction = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _ExpenseTile {
  ui::Key key = {};
  Expense expense = {};
  ExpenseActionHandler onAction = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _ClaimList {
  ui::Key key = {};
  std::vector<ExpenseClaim> claims = {};
  ClaimActionHandler onAction = {};
  ui::Node build(ui::BuildContext& context) const;
};

// The tile's subtitle: number, category, "Supplier: ...", "For ..." and the date, the non-empty ones
// joined by " | ".
std::string expenseTileSubtitle(const Expense& expense);

struct _StatusFilter {
  ui::Key key = {};
  std::vector<std::string> statuses = {};
  std::string selected = "all";
  std::function<void(const std::string&)> onSelected = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _ExpenseFilterPanel {
  ui::Key key = {};
  ui::TextController* search = nullptr;
  std::string category = "all";
  std::string method = "all";
  std::string supplier = "all";
  std::string period = "all";
  std::string review = "all";
  std::vector<std::string> categoryOptions = {};
  std::vector<std::string> methodOptions = {};
  std::vector<std::string> supplierOptions = {};
  int loadedCount = 0;
  int shownCount = 0;
  int activeCount = 0;
  std::function<void(const std::string&)> onSearch = {};
  std::function<void(const std::string&)> onCategory = {};
  std::function<void(const std::string&)> onSupplier = {};
  std::function<void(const std::string&)> onMethod = {};
  std::function<void(const std::string&)> onPeriod = {};
  std::function<void(const std::string&)> onReview = {};
  std::function<void()> onClear = {};
  ui::Node build(ui::BuildContext& context) const;
};

// The period and review lens choices, in their order: key and label.
const std::vector<std::pair<std::string, std::string>>& expensePeriodPresets();
const std::vector<std::pair<std::string, std::string>>& expenseReviewPresets();
