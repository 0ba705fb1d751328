#pragma once
// The Budgets tab of the ledger workspace and the pieces of a plan's own page.
//
// Using the tab from the workspace (it needs only the provider scope above it; it reads
// `budgetPlansProvider` itself and opens its dialogs and pages from its own context):
//
//   case 4: return accounting::buildBudgetsTab("accounting-budgets");
//
// The tab lists the plans as cards; "New budget" runs `showNewBudgetDialog` (budget_dialogs.hpp) and a card
// or a created plan opens `openBudgetDetail` (budget_detail_screen.hpp). The plan page places
// `_BudgetHeader`, `_BudgetGrid`, `_BudgetVsActualTab` and `_BudgetHistoryTab`.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/models/accounting/budget_records.hpp"
#include "screens/accounting/accounting_chart_canvas.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

namespace accounting {

// The budgets tab's content, keyed `key`.
ui::Node buildBudgetsTab(ui::Key key = {});

// The status label (or the raw status) on a 14 % tint of the status colour.
struct _BudgetStatusChip {
  ui::Key key = {};
  BudgetPlan plan = {};
  ui::Node build(ui::BuildContext& context) const;
};

// A small muted label over the full amount in heavy type.
struct _BudgetFigure {
  ui::Key key = {};
  std::string label = {};
  double value = 0;
  std::optional<ui::Color> color = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _BudgetPlanCard {
  ui::Key key = {};
  BudgetPlan plan = {};
  bool inForce = false;
  std::function<void()> onTap = {};
  // "Q1 plan", or "Q1 plan  (version 2)" from version 2.
  static std::string titleOf(const BudgetPlan& plan);
  // The range, the account count and who approved (else prepared) it, joined by "  ·  ".
  static std::string subtitleOf(const BudgetPlan& plan);
  ui::Node build(ui::BuildContext& context) const;
};

class _BudgetsView final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> startNew();
  async::Task<void> open(std::int64_t planId);
};

// Who prepared, submitted and approved the plan, its warnings and notes, and the workflow buttons.
struct _BudgetHeader {
  ui::Key key = {};
  BudgetPlan plan = {};
  ui::Nodes actions = {};
  // The facts under the chip, in order: the range, the control label, then who prepared, submitted and
  // approved it (each only when named, the last two only with their time).
  static std::vector<std::string> factsOf(const BudgetPlan& plan);
  ui::Node build(ui::BuildContext& context) const;
};

struct _BudgetGroup {
  std::string title;
  std::vector<BudgetPlanLine> lines;
};

// Accounts by month in groups with subtotals, scrolling sideways as a whole. Without `onEdit` rows do
// nothing when tapped.
struct _BudgetGrid {
  static constexpr double kAccountWidth = 220;
  static constexpr double kMonthWidth = 96;
  ui::Key key = {};
  std::vector<Date> months = {};
  std::vector<_BudgetGroup> groups = {};
  std::function<void(const BudgetPlanLine&)> onEdit = {};
  // The group's sum at each month position (missing amounts count 0).
  static std::vector<double> monthSums(const std::vector<BudgetPlanLine>& lines, std::size_t months);
  ui::Node build(ui::BuildContext& context) const;
};

// Budget versus actual of one plan: watches the plan's report.
class _BudgetVsActualTab final : public ui::ConsumerStatefulViewOf<BudgetPlan> {
 public:
  ui::Node build(ui::BuildContext& context) override;
};

struct _BudgetVsActualTile {
  ui::Key key = {};
  BudgetVsActualRow row = {};
  // The small facts under the bar, in order.
  static std::vector<std::string> factsOf(const BudgetVsActualRow& row);
  ui::Node build(ui::BuildContext& context) const;
};

// Grey budget and coloured actual bars per month; none when there is nothing above zero.
std::optional<_MoneyBarChart> _budgetMonthlyBars(const std::vector<BudgetMonthTotals>& monthly);

struct _BudgetMonthlyChart {
  ui::Key key = {};
  std::vector<BudgetMonthTotals> monthly = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _BudgetHistoryTab {
  ui::Key key = {};
  BudgetPlan plan = {};
  // The subtitle of an event: its time, who and the comment, joined by "  ·  ".
  static std::string subtitleOf(const BudgetEventItem& event);
  ui::Node build(ui::BuildContext& context) const;
};

// An account's months in a sheet 70 % of the window high.
async::Task<void> _showBudgetMonths(ui::BuildContext& context, BudgetVsActualRow row);

}  // namespace accounting
