/*
 * Holds the decisions behind the budget screens as functions that keep no changing state of their
 * own, so a result depends on the arguments plus, for local times and typed numbers, the settings
 * in force. A new plan starts from default dates, is adjusted as dates are picked, and becomes a
 * request only when its check finds no error. Month amounts travel as typed text: a total is split
 * into fields, and the fields are summed or turned back into numbers. The rest maps a plan's
 * status, its events and its budget-versus-actual rows to buttons, wording, colours and progress.
 * Refused input comes back as an error text or an empty optional.
 */
#include "screens/accounting/budget_rules.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

#include "core/utils/client_keys.hpp"
#include "core/utils/money.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/local_time.hpp"

namespace accounting {

namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;

int yearOf(Date d) { return int(d.year()); }
int monthOf(Date d) { return int(unsigned(d.month())); }

// Calendar months run from 1 to 12 while the abbreviation is looked up from 0, so January passes 0
// and December 11.
const char* mmm(Date d) { return monthAbbreviation(monthOf(d) - 1); }

using tones::kGreen;
using tones::kRed;
using tones::kAmber;
constexpr ui::Color kBudgetSky = ui::Color::argb(0xFF3B82F6);
constexpr ui::Color kBudgetGrey = ui::Color::argb(0xFF94A3B8);

}  // namespace

// ---- dates ----

std::string _mediumDate(Date date) { return formatLocalMediumDate(localMidnight(date)); }

std::string _monthLabel(Date m) { return fmt::format("{} {}", mmm(m), yearOf(m)); }

std::string _shortMonth(Date m) { return mmm(m); }

std::string _dayMonthYear(Date date) { return fmt::format("{} {} {}", unsigned(date.day()), mmm(date), yearOf(date)); }

std::string _dayMonthYearTime(Timestamp instant) {
  // Floor rather than a plain cast, so an instant before 1970 with a fraction of a second still
  // falls in the second that contains it.
  const std::time_t whole = std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count();
  std::tm local{};
  localtime_r(&whole, &local);
  return fmt::format("{}, {:02}:{:02}", _dayMonthYear(localDateOf(instant)), local.tm_hour, local.tm_min);
}

std::string _budgetRange(const BudgetPlan& plan) { return _mediumDate(plan.startDate) + " - " + _mediumDate(plan.endDate); }

// From October on, the next calendar year is proposed: 30 September 2025 gives 1 January 2025, 1
// October 2025 gives 1 January 2026.
Date _defaultStart(Date today) {
  const int y = yearOf(today) + (monthOf(today) >= 10 ? 1 : 0);
  return year{y} / 1 / 1;
}

// Goes to the first of the same month a year later, then back one day, so the period covers twelve
// calendar months whatever the start day: 15 April 2025 ends on 31 March 2026. Using day 1 also
// keeps the date valid when the start is 29 February.
Date _defaultEnd(Date start) { return Date{sys_days{year{yearOf(start) + 1} / start.month() / 1} - std::chrono::days{1}}; }

std::string _budgetNameFor(Date start) { return fmt::format("Budget {}", yearOf(start)); }

// Counts calendar months touched, both ends included and days ignored: 15 November 2025 to 1
// February 2026 is 12 + 2 - 11 + 1 = 4.
int _monthCount(Date start, Date end) { return (yearOf(end) - yearOf(start)) * 12 + monthOf(end) - monthOf(start) + 1; }

// Both the first and the last day of the period count as in force.
bool _budgetInForce(const BudgetPlan& plan, Date today) {
  return plan.status == "approved" && plan.startDate <= today && today <= plan.endDate;
}

// ---- the new-budget dialog ----

NewBudgetCheck _checkNewBudget(const NewBudgetDraft& draft) {
  const std::string name = trimText(draft.name);
  if (name.empty()) return {.error = "Give the budget a name."};
  if (draft.source == "copy" && !draft.planToCopy) return {.error = "Choose the budget to copy."};
  // The order test comes first because the month count alone misses an end earlier in the same
  // month. 1 January 2025 to 31 December 2026 counts 24 and passes; one day more makes it 25.
  if (draft.end < draft.start || _monthCount(draft.start, draft.end) > 24) {
    return {.error = "Choose an ordered date range covering up to 24 calendar months."};
  }
  double growth = 0;
  // A blank plan ignores the growth field, so text left there can't block it and the request
  // carries 0.
  if (draft.source != "blank") {
    // Read as typed under the business's decimal separator; no thousands separators are taken out.
    NumberConvention asTyped = NumberConvention::current();
    asTyped.grouping.clear();
    const auto parsed = readTypedNumber(draft.growth, asTyped);
    if (!parsed || *parsed < -100 || *parsed > 99999.99) return {.error = "Enter a valid adjustment of at least -100%."};
    growth = *parsed;
  }
  // The plan to copy is passed on only for a copy, so one chosen before the source was changed is
  // dropped.
  return {.request = NewBudgetRequest{.name = name,
                                      .start = draft.start,
                                      .end = draft.end,
                                      .control = draft.control,
                                      .source = draft.source,
                                      .sourcePlan = draft.source == "copy" ? draft.planToCopy : std::nullopt,
                                      .growth = growth}};
}

BudgetDateBounds _budgetPickerBounds(bool pickingStart, Date start, Date end) {
  const Date last = year{9998} / 12 / 31;
  if (pickingStart) return {.first = year{1900} / 1 / 1, .last = last, .initial = start};
  // The end can't be picked before the start. When the start has moved past the current end, the
  // picker opens on the start, which keeps the initial date within its bounds.
  return {.first = start, .last = last, .initial = end < start ? start : end};
}

void _applyPickedStart(NewBudgetDraft& draft, Date picked) {
  // Must be compared before the start changes. "Budget 2025" becomes "Budget 2026" with a 2026
  // start, while a name the user typed stays. The end date is left as it was.
  const bool followsStart = draft.name == _budgetNameFor(draft.start);
  draft.start = picked;
  if (followsStart) draft.name = _budgetNameFor(picked);
}

// ---- plan lines ----

std::optional<std::vector<std::string>> _spreadTotal(std::string_view total, std::size_t months) {
  const auto value = readTypedNumber(total);
  if (!value || *value < 0 || !std::isfinite(*value)) return std::nullopt;
  // Comes after the check of the total, so a bad total is refused even with no months, and before
  // the division by the month count.
  if (months == 0) return std::vector<std::string>{};
  // std::round takes an exact half away from zero: 0.125 over one month gives 13 cents.
  const auto cents = static_cast<long long>(std::round(*value * 100));
  const auto n = static_cast<long long>(months);
  // Whole cents, rounded down; the last month takes the remainder so the fields add up exactly.
  // 100.00 over three months is 10000 / 3 = 3333, giving 33.33, 33.33 and 33.34.
  const long long per = cents / n;
  std::vector<std::string> fields;
  fields.reserve(months);
  const auto text = [](long long c) { return inTypedForm(fmt::format("{}.{:02}", c / 100, c % 100)); };
  for (long long i = 0; i + 1 < n; ++i) fields.push_back(text(per));
  fields.push_back(text(cents - per * (n - 1)));
  return fields;
}

double _monthlySum(const std::vector<std::string>& fields) {
  double sum = 0;
  // A blank or unreadable field counts as 0 here, so a running sum works while typing;
  // _lineAmounts is the one that refuses unreadable text.
  for (const auto& f : fields) sum += readTypedNumber(f).value_or(0);
  return sum;
}

LineAmounts _lineAmounts(const std::vector<std::string>& fields) {
  LineAmounts out;
  out.amounts.reserve(fields.size());
  // Remembered instead of returned at once, so a negative amount anywhere is reported first: "abc"
  // and "-5" together give the negative message.
  bool unreadable = false;
  for (const auto& f : fields) {
    if (trimView(f).empty()) {
      // A blank month is a valid 0, and it is still pushed so that each amount keeps the position
      // of its month.
      out.amounts.push_back(0);
      continue;
    }
    const auto value = readTypedNumber(f);
    if (!value) unreadable = true;
    out.amounts.push_back(value.value_or(0));
  }
  for (double a : out.amounts) {
    if (a < 0) return {.error = "Amounts cannot be negative."};
  }
  // Text that is no number is never taken for 0.
  if (unreadable) return {.error = "Enter each month as a number."};
  return out;
}

std::vector<std::string> _monthFieldsOf(const BudgetPlanLine* line, std::size_t months) {
  std::vector<std::string> fields(months);
  if (!line) return fields;
  // Months beyond the stored amounts stay blank, and amounts beyond the plan's months are not
  // shown.
  for (std::size_t k = 0; k < months && k < line->amounts.size(); ++k) fields[k] = inTypedForm(twoDecimalText(line->amounts[k]));
  return fields;
}

std::vector<BudgetPlanLine> _linesAfterEdit(const std::vector<BudgetPlanLine>& lines, const BudgetPlanLine* edited,
                                            const _LineEdit& edit) {
  std::vector<BudgetPlanLine> out;
  out.reserve(lines.size() + 1);
  for (const auto& line : lines) {
    // Dropping by the old account lets an edit change the account without leaving the former line
    // behind. With no edited line, all are kept and the new one is added.
    if (!edited || line.account != edited->account) out.push_back(line);
  }
  // A saved line goes to the end of the list, even when it replaces an earlier one; a removal adds
  // nothing.
  if (!edit.removed && edit.line) out.push_back(*edit.line);
  return out;
}

// ---- the detail screen ----

std::vector<BudgetActionButton> _budgetActions(const BudgetPlan& plan) {
  const std::string& s = plan.status;
  if (s == "draft" || s == "rejected") {
    std::vector<BudgetActionButton> out{{BudgetAction::submit, "Submit for approval", "send", 0},
                                        {BudgetAction::details, "Details", "tune", 1}};
    // A rejected revision stays; a rejected plan that is no revision may go.
    if (!plan.revisionOf || s == "draft") out.push_back({BudgetAction::remove, "Delete", "delete", 3});
    return out;
  }
  if (s == "submitted") {
    return {{BudgetAction::approve, "Approve", "verified", 0},
            {BudgetAction::sendBack, "Send back", "undo", 1},
            {BudgetAction::withdraw, "Take back to draft", "", 2}};
  }
  if (s == "approved") {
    std::vector<BudgetActionButton> out;
    // Revise is offered only while no other revision is in progress.
    if (!plan.hasRevisionInProgress) out.push_back({BudgetAction::revise, "Revise", "edit_note", 0});
    out.push_back({BudgetAction::notes, "Notes", "notes", 1});
    out.push_back({BudgetAction::close, "Close", "lock", 1});
    return out;
  }
  // Any other status, such as a closed plan, offers no steps.
  return {};
}

std::string _budgetStepMessage(std::string_view step, const BudgetPlan& answered) {
  if (step == "submit") return "Submitted for approval";
  if (step == "approve") return "Budget approved";
  if (step == "send-back") return "Sent back to be changed";
  if (step == "withdraw") return "Back to draft";
  if (step == "revise") return fmt::format("Revision {} started as a draft", answered.version);
  if (step == "close") return "Budget closed";
  return "Done";
}

std::string _budgetTitle(const BudgetPlan* plan) {
  if (!plan) return "Budget";
  if (plan->version <= 1) return plan->name;
  return fmt::format("{} (v{})", plan->name, plan->version);
}

std::string _budgetFileName(const BudgetPlan& plan) {
  std::string name = "budget_";
  bool inRun = false;
  for (char c : plan.name) {
    const auto u = static_cast<unsigned char>(c);
    // Only ASCII letters and digits are kept, and each run of other bytes becomes one underscore:
    // "Plan - R&D 2026" at version 2 gives "budget_Plan_R_D_2026_v2". The unsigned value matters
    // because isalnum is undefined for negative ones.
    const bool kept = (u < 0x80) && std::isalnum(u);
    if (kept) {
      name += c;
      inRun = false;
    } else if (!inRun) {
      name += '_';
      inRun = true;
    }
  }
  return fmt::format("{}_v{}", name, plan.version);
}

// ---- labels and colours ----

ui::Color _budgetStatusColor(std::string_view status) {
  if (status == "approved") return kGreen;
  if (status == "submitted") return kBudgetSky;
  if (status == "rejected") return kRed;
  if (status == "draft") return kAmber;
  return kBudgetGrey;
}

std::string _budgetStatusText(const BudgetPlan& plan) { return plan.statusLabel.empty() ? plan.status : plan.statusLabel; }

ui::Color _budgetFlagColor(std::string_view flag) {
  if (flag == "over") return kRed;
  if (flag == "ahead" || flag == "near" || flag == "behind") return kAmber;
  if (flag == "unbudgeted") return kBudgetSky;
  return kGreen;
}

// A flag added here also needs wording in _attentionChipText, which otherwise returns an empty
// text, and a colour in _budgetFlagColor, which otherwise gives green.
const std::vector<std::string>& _attentionFlags() {
  static const std::vector<std::string> flags{"over", "ahead", "near", "behind", "unbudgeted"};
  return flags;
}

std::string _attentionChipText(std::string_view flag, std::int64_t count) {
  const char* wording = flag == "over"         ? "over budget"
                        : flag == "ahead"      ? "spending ahead of plan"
                        : flag == "near"       ? "90% used"
                        : flag == "behind"     ? "income behind plan"
                        : flag == "unbudgeted" ? "not in the budget"
                                               : nullptr;
  if (!wording) return {};
  return fmt::format("{} {} {}", count, count == 1 ? "account" : "accounts", wording);
}

std::string _budgetEventLabel(std::string_view action) {
  if (action == "created") return "Prepared";
  if (action == "submitted") return "Submitted for approval";
  if (action == "approved") return "Approved";
  if (action == "sent_back") return "Sent back";
  if (action == "withdrawn") return "Taken back to draft";
  if (action == "revision_started") return "Revision started";
  if (action == "superseded") return "Replaced by a revision";
  if (action == "closed") return "Closed";
  // An action without its own label is still readable: "line_changed" shows as "line changed".
  return replaceAll(std::string(action), "_", " ");
}

std::string _budgetEventIcon(std::string_view action) {
  if (action == "submitted") return "send";
  if (action == "approved") return "verified";
  if (action == "sent_back") return "undo";
  if (action == "revision_started" || action == "superseded") return "edit_note";
  if (action == "closed") return "lock";
  return "history";
}

std::string _gridCell(double amount) { return amount == 0 ? "-" : PriceFormatter::formatCompact(amount); }

double _amountAt(const BudgetPlanLine& line, std::size_t k) { return k < line.amounts.size() ? line.amounts[k] : 0; }

double _tileUsed(const BudgetVsActualRow& row) {
  // Commitments count as used for expenses only: 300 actual and 100 committed make 400, while
  // income counts just the 300.
  return row.kind == "income" ? row.actualTotal : row.actualTotal + row.committed;
}

double _tileProgress(const BudgetVsActualRow& row) {
  const double used = _tileUsed(row);
  if (row.budgetTotal > 0) return std::clamp(used / row.budgetTotal, 0.0, 1.0);
  // With no budget to divide by, any use fills the bar. Otherwise the share is held between 0 and
  // 1, so 250 used of 200 shows as full.
  return used > 0 ? 1.0 : 0.0;
}

std::optional<VarianceFact> _varianceFact(const BudgetVsActualRow& row) {
  if (row.flag == "unbudgeted") return std::nullopt;
  const bool income = row.kind == "income";
  // The variance is read as favourable when positive for both kinds, and zero counts as
  // favourable. At -50 the word carries the sign: 50 "behind" for income, 50 "over" for an
  // expense.
  if (row.variance >= 0) {
    return VarianceFact{PriceFormatter::formatCompact(row.variance) + " " + (income ? "ahead" : "under"), true};
  }
  return VarianceFact{PriceFormatter::formatCompact(std::fabs(row.variance)) + " " + (income ? "behind" : "over"), false};
}

}  // namespace accounting
