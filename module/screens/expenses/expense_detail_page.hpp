#pragma once
// One expense on a page of its own, over the expenses screen: the header with the total, the status and
// the transitions the server offers now, the facts in titled sections, the receipt with its buttons, and
// the banner of a voided or correcting expense; its top bar offers Edit, Correct and Approval history. It
// runs no action itself: each goes to the screen's handler, and then the page reads the expense again, so
// it shows the server's latest state.
//
//   co_await openExpenseDetailPage(*this, expense, handler, [this](auto show) { pageMessages_ = show; });

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "async/task.hpp"
#include "data/models/expenses/expense_records.hpp"
#include "screens/expenses/expense_lists.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

struct _ExpenseDetailPage {
  Expense expense = {};
  ExpenseActionHandler onAction = {};
  // Given, once the page shows, the way to show a snack bar on it.
  std::function<void(std::function<void(ui::SnackBar)>)> onMessenger = {};
};

class _ExpenseDetailPageState final : public ui::ConsumerStatefulViewOf<_ExpenseDetailPage> {
 public:
  ui::Node build(ui::BuildContext& context) override;
  const Expense& expense() const { return _expense; }
  bool busy() const { return busy_; }

  // Runs the action (none for "refresh") and reads the expense again.
  async::Task<void> _run(std::string action);

 protected:
  void initState() override;

 private:
  ui::Node header(ui::BuildContext& context);
  ui::Node section(ui::BuildContext& context, const std::string& title, const std::vector<std::pair<std::string, std::string>>& rows);
  ui::Node receiptPanel(ui::BuildContext& context);
  void run(const std::string& action);

  Expense _expense;
  bool busy_ = false;
};

// Opens the page over the whole window from `opener` (Escape or the back button closes it); completes when
// it has closed. The page covers the opener's snack bars, so `onMessenger` is handed the way to show one
// on the page while it is open.
async::Task<void> openExpenseDetailPage(ui::StatefulView& opener, Expense expense, ExpenseActionHandler onAction,
                                        std::function<void(std::function<void(ui::SnackBar)>)> onMessenger);
