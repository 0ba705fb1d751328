#pragma once
// The rules behind the expenses screen's views, kept apart from drawing so they can be checked on their
// own: the review filters over the loaded expenses and their option lists, the row menus of an expense and
// a claim, what a workflow step asks before it is sent, the refusal that asks for a budget override, the
// category list's filter, duplicate groups and merge choices, the dashboard's chart readers, and the
// detail page's sections and banner.
//
//   const auto shown = filterExpenses(rows, filters, wallClockNow());
//   for (const auto& item : expenseMenuItems(expense)) ...   // "view", "workflow:Approve", ...

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/expenses/expense_records.hpp"
#include "screens/shared/value_choice.hpp"

// ---- review filters ----

// "all" in a choice means no filter.
struct ExpenseReviewFilters {
  std::string search = {};
  std::string category = "all";
  std::string method = "all";
  std::string supplier = "all";
  std::string period = "all";  // "all", "this_month", "last_30", "this_year", "last_year"
  std::string review = "all";  // "all", "taxable", "missing_supplier", "product_related", "high_value"
};

// A total from which an expense counts as high value, in any currency.
inline constexpr double kHighValueThreshold = 100000;

// The display text of the payment method, else its wire value made readable.
std::string expensePaymentLabel(const Expense& expense);

// The dates a period keeps, both included; none on a side means open.
struct ExpensePeriod {
  std::optional<Timestamp> start = {};
  std::optional<Timestamp> end = {};
};
ExpensePeriod expensePeriodBounds(std::string_view preset, Timestamp now);
bool expensePassesReview(const Expense& expense, std::string_view review);

// The rows that pass every filter, in their order; the search is matched against the lower-cased text of
// the row's number, description, category, supplier, product, reference, notes and both account names.
std::vector<Expense> filterExpenses(const std::vector<Expense>& rows, const ExpenseReviewFilters& filters,
                                    Timestamp now);

enum class ExpenseOptionField { category, method, supplier };
// Trimmed non-empty values of all rows, the first spelling of values equal but for case, sorted by their
// lower-cased text.
std::vector<std::string> expenseFilterOptions(const std::vector<Expense>& rows, ExpenseOptionField field);
// The non-blank search and each choice that is not "all" (0 to 6).
int activeExpenseFilterCount(const ExpenseReviewFilters& filters);
// A status key as a chip label: split at "_", each piece with its first letter raised, joined by blanks.
std::string statusChipLabel(std::string_view key);

// ---- row menus ----

struct ExpenseMenuItem {
  std::string key;
  std::string label;
  bool operator==(const ExpenseMenuItem&) const = default;
};
std::vector<ExpenseMenuItem> expenseMenuItems(const Expense& expense);
std::vector<ExpenseMenuItem> claimMenuItems(const ExpenseClaim& claim);
bool expenseIsEditable(std::string_view status);
bool expenseIsCorrectable(std::string_view status);

// ---- workflow steps ----

// The first offered transition of that name.
const WorkflowAction* findWorkflowAction(const std::vector<WorkflowAction>& actions, std::string_view name);

enum class StepDialog { none, confirm, comment };
// What a transition asks before it is sent: a confirmation, a comment, or nothing; and then, for a claim
// reimbursed, the method.
struct WorkflowStepPlan {
  StepDialog dialog = StepDialog::none;
  std::string title = {};
  std::string message = {};       // the confirmation's text
  std::string confirmLabel = {};  // the transition's name
  bool askReimbursementMethod = false;
};
WorkflowStepPlan planWorkflowStep(const WorkflowAction& action, std::string_view recordNumber,
                                  bool needsReimbursementMethod);

inline constexpr ValueChoice kReimbursementMethods[] = {
    {"cash", "Cash"}, {"bank_transfer", "Bank transfer"}, {"mobile_money", "Mobile money"}, {"cheque", "Cheque"}};

// The code a refusal of the budget control carries in its body.
inline constexpr const char* kOverBudgetCode = "over_budget";
// A refused transition that a budget override may pass: only a server's refusal (an answer of 4xx), decided
// by the body's "code" when the server sends one, else by the words "Over budget" in the server's message.
bool isOverBudgetRefusal(const std::exception_ptr& failure);

// ---- categories ----

// The name lower-cased, runs of anything but a-z and 0-9 made one blank, words longer than three letters
// without a final "s", words beginning "operat" cut there, joined by single blanks.
std::string categoryKey(std::string_view name);
// Groups of two or more categories of one key, in the order their key first occurs.
std::vector<std::vector<ExpenseCategory>> findDuplicateCategories(const std::vector<ExpenseCategory>& categories);
// `filter` is "active", "inactive" or "all"; the query (trimmed) is matched against the lower-cased name,
// code and account name.
bool categoryPasses(const ExpenseCategory& category, std::string_view filter, std::string_view query);
// Every other category, sorted by name ignoring case.
std::vector<ExpenseCategory> mergeCandidates(const std::vector<ExpenseCategory>& categories, std::int64_t sourceId);
// A duplicate group's merge: the category with the fewest expenses into the one with the most (ties keep
// the group's order).
std::pair<ExpenseCategory, ExpenseCategory> duplicateMerge(const std::vector<ExpenseCategory>& group);
std::string categorySubtitle(const ExpenseCategory& category, bool flagged);

// ---- dashboard charts ----

double expenseRowValue(const nlohmann::json& row);
std::string expenseRowLabel(const nlohmann::json& row, std::string_view preferredKey);

struct ExpenseChartPoint {
  std::string label;
  double amount = 0;
  Timestamp month{};
};
// One point per row of `by_month`, in order; a month that does not read is `now`.
std::vector<ExpenseChartPoint> expenseTrendPoints(const std::vector<nlohmann::json>& rows, Timestamp now);
// The rows of `by_status` with a positive amount, in order.
std::vector<ExpenseChartPoint> expenseStatusPoints(const std::vector<nlohmann::json>& rows);
// The first six rows of `by_category` with a positive amount, in order.
std::vector<ExpenseChartPoint> expenseCategoryPoints(const std::vector<nlohmann::json>& rows);
// The largest amount, from 0.
double expenseChartPeak(const std::vector<ExpenseChartPoint>& points);
// A bar's label: its first ten characters and "..." when longer.
std::string expenseBarLabel(std::string_view label);
// "75%": amount over total, no decimals.
std::string expenseShareText(double amount, double total);
// The label and the share of the largest amount (0 to 1) of each `by_category` row, in order.
struct TopCategoryLine {
  std::string label;
  double amount = 0;
  double fraction = 0;
};
std::vector<TopCategoryLine> topCategoryLines(const std::vector<nlohmann::json>& rows);
// The figure cards' columns for a width: 4 from 1120, 2 from 700, else 1.
int expenseDashboardColumns(double width);
// A chart card's width in a panel of `width`: a third from 1200, a half from 860, else all.
double expenseChartCardWidth(double width);

// ---- detail page ----

struct ExpenseDetailRow {
  std::string label;
  std::string value;
};
struct ExpenseDetailSection {
  std::string title;
  std::vector<ExpenseDetailRow> rows;
};
// "Details", "Amount and payment", "Approval" and "Notes", each without its blank rows; a section left
// with none is not given.
std::vector<ExpenseDetailSection> expenseDetailSections(const Expense& expense);
struct ExpenseBannerText {
  std::string text;
  bool voided = false;
};
std::optional<ExpenseBannerText> expenseCorrectionBanner(const Expense& expense);
// A time stamp in local time as "d MMM yyyy, HH:mm".
std::string formatExpenseStamp(Timestamp instant);

// ---- claim form ----

// The body of a new claim, or the message that stops the save.
struct ClaimSaveCheck {
  std::optional<std::string> error = {};
  nlohmann::json body = nullptr;
};
ClaimSaveCheck claimSaveBody(std::string_view title, std::string_view amount, std::string_view description);
