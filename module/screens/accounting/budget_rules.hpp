#pragma once
// What the budget screens decide without drawing anything: the new plan's default period, name and checks;
// the month count of a range; reading and spreading the amounts of a plan line; the list of lines sent
// after one line changes; the workflow buttons a plan's status offers and their messages; the export file
// name; and the labels and colours of statuses, flags and history events. The views call these, and so do
// their tests.
//
//   const Date start = _defaultStart(today);                  // 1 January, of next year from October
//   const auto months = _spreadTotal("1,000", 12);            // eleven "83.33" and "83.37"
//   const auto lines = _linesAfterEdit(plan.lines, &edited, edit);

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/date_time.hpp"
#include "data/models/accounting/budget_records.hpp"
#include "ui/geometry.hpp"

namespace accounting {

// ---- dates ----

// "Jan 5, 2026".
std::string _mediumDate(Date date);
// "Jan 2026", the month label of the line dialog, the month sheet and the chart's tooltips.
std::string _monthLabel(Date month);
// "Jan".
std::string _shortMonth(Date month);
// "5 Jan 2026", and "5 Jan 2026, 14:05" in local time.
std::string _dayMonthYear(Date date);
std::string _dayMonthYearTime(Timestamp instant);
// The plan's start and end in the medium form joined by " - ".
std::string _budgetRange(const BudgetPlan& plan);

// 1 January of this year from January to September, of next year from October.
Date _defaultStart(Date today);
// The day before the start's month one year on: 31 December of the start's year for 1 January.
Date _defaultEnd(Date start);
// "Budget 2026".
std::string _budgetNameFor(Date start);
// The calendar months the range touches: 15 January to 14 February counts 2.
int _monthCount(Date start, Date end);
// Today's date lies within the plan's range and the plan is approved.
bool _budgetInForce(const BudgetPlan& plan, Date today);

// ---- the new-budget dialog ----

struct NewBudgetDraft {
  std::string name = {};
  Date start = {};
  Date end = {};
  std::string source = "blank";  // "blank", "actuals" or "copy"
  std::optional<std::int64_t> planToCopy = {};
  std::string growth = "0";
  std::string control = "warn";
};

struct NewBudgetRequest {
  std::string name = {};
  Date start = {};
  Date end = {};
  std::string control = {};
  std::string source = {};
  std::optional<std::int64_t> sourcePlan = {};
  double growth = 0;
  bool operator==(const NewBudgetRequest&) const = default;
};

// The request to send, or the message of the first check that fails (`error` set, `request` empty).
struct NewBudgetCheck {
  std::string error = {};
  std::optional<NewBudgetRequest> request = {};
};
NewBudgetCheck _checkNewBudget(const NewBudgetDraft& draft);

// The date pickers of the dialog: bounds and initial day for the start or the end.
struct BudgetDateBounds {
  Date first = {};
  Date last = {};
  Date initial = {};
};
BudgetDateBounds _budgetPickerBounds(bool pickingStart, Date start, Date end);
// A picked start: the name follows the start's year while it still reads the old start's default name.
void _applyPickedStart(NewBudgetDraft& draft, Date picked);

// ---- plan lines ----

// The total spread over `months` fields, each with two decimals (in the business's convention), the last month taking the remainder of
// cents; none (with the spread refused) when the total is blank, no number, negative or not finite.
std::optional<std::vector<std::string>> _spreadTotal(std::string_view total, std::size_t months);
// The sum of the month fields, an unreadable one counting 0.
double _monthlySum(const std::vector<std::string>& fields);

// The amounts of the month fields, or the message that refuses them: a blank field is 0, a negative one
// refuses with "Amounts cannot be negative.", and one that is no number with "Enter each month as a number.".
struct LineAmounts {
  std::string error = {};
  std::vector<double> amounts = {};
};
LineAmounts _lineAmounts(const std::vector<std::string>& fields);
// The month fields of a line in a plan of `months` months: its amounts with two decimals, blank where it has
// none (or for a new line).
std::vector<std::string> _monthFieldsOf(const BudgetPlanLine* line, std::size_t months);

// The line dialog's result: the line to keep, or removal of the edited one.
struct _LineEdit {
  std::optional<BudgetPlanLine> line = {};
  bool removed = false;
};
// Every line whose account is not the edited one's (all of them when adding), in the plan's order, then
// the result's line unless it is a removal.
std::vector<BudgetPlanLine> _linesAfterEdit(const std::vector<BudgetPlanLine>& lines, const BudgetPlanLine* edited,
                                            const _LineEdit& edit);

// ---- the detail screen ----

enum class BudgetAction { submit, details, remove, approve, sendBack, withdraw, revise, notes, close };

struct BudgetActionButton {
  BudgetAction action;
  std::string label;
  std::string icon;
  int emphasis;  // 0 main, 1 outlined, 2 text, 3 red text
};
// The workflow buttons of a plan's status, in order.
std::vector<BudgetActionButton> _budgetActions(const BudgetPlan& plan);
// The message after a successful step; a revision names the version of the plan answered.
std::string _budgetStepMessage(std::string_view step, const BudgetPlan& answered);
// "Budget" before the plan loads; the name, with " (v3)" from version 2.
std::string _budgetTitle(const BudgetPlan* plan);
// "budget_Q1_Q2_plan_v2": runs of anything but ASCII letters and digits become one "_".
std::string _budgetFileName(const BudgetPlan& plan);

// ---- labels and colours ----

ui::Color _budgetStatusColor(std::string_view status);
std::string _budgetStatusText(const BudgetPlan& plan);
ui::Color _budgetFlagColor(std::string_view flag);
// "3 accounts over budget"; empty for a flag without a chip.
std::string _attentionChipText(std::string_view flag, std::int64_t count);
// The flags that have chips, in their order.
const std::vector<std::string>& _attentionFlags();
std::string _budgetEventLabel(std::string_view action);
std::string _budgetEventIcon(std::string_view action);

// A grid cell: "-" for exactly zero, else the compact amount.
std::string _gridCell(double amount);
// The k-th amount of a line, 0 past its end.
double _amountAt(const BudgetPlanLine& line, std::size_t k);

// An account's tile in budget versus actual: what is used, the bar's fill (0..1) and the variance fact.
double _tileUsed(const BudgetVsActualRow& row);
double _tileProgress(const BudgetVsActualRow& row);
struct VarianceFact {
  std::string text;
  bool good;  // green; else in the flag's colour
};
std::optional<VarianceFact> _varianceFact(const BudgetVsActualRow& row);

}  // namespace accounting
