#pragma once
// The budget records read from the server: plans with their lines and history, the budget-versus-actual
// report of a plan, and the answer of a budget check for a proposed expense.
//
// Their readers are stricter than the ledger's: a required identifier that is missing or no JSON number,
// or a date that does not parse, makes `fromJson` throw `JsonReadError`, and the whole read fails. Flags
// are true only for the JSON value true; amounts take numbers or decimal texts (anything else is 0).
//
//   const BudgetPlan plan = BudgetPlan::fromJson(answer);
//   if (plan.isEditable()) lines.push_back(plan.lines[0].copyWith({1000, 83.33}, "Rent"));

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/record_fields.hpp"

// One budgeted account of a plan: one amount per plan month, in the order of the plan's `months`.
#define TAVRIN_BUDGET_PLAN_LINE_FIELDS(F, R) \
  F(R, std::int64_t, account, 0, "account", integerOr()) \
  F(R, std::string, accountCode, {}, "account_code", kText, Put::never) \
  F(R, std::string, accountName, {}, "account_name", kText, Put::never) \
  F(R, std::string, accountType, {}, "account_type", kText, Put::never) /* "income" or "expense" */ \
  F(R, std::string, notes, {}, "notes", kText) \
  F(R, std::vector<double>, amounts, {}, "amounts", itemsAt([](const json& item) { return accounting_read::number(item); }), Put::always, amountTexts)
struct BudgetPlanLine {
  TAVRIN_BUDGET_PLAN_LINE_FIELDS(TAVRIN_RECORD_MEMBER, BudgetPlanLine)

  static BudgetPlanLine fromJson(const nlohmann::json& json);
  // The line as the server is sent it: "account", "notes" and "amounts" as texts with two decimals.
  nlohmann::json toJson() const;

  double total() const;
  bool isIncome() const { return accountType == "income"; }
  BudgetPlanLine copyWith(std::vector<double> newAmounts, std::string newNotes) const;

  bool operator==(const BudgetPlanLine&) const = default;
};

// One entry of a plan's history.
#define TAVRIN_BUDGET_EVENT_ITEM_FIELDS(F, R) \
  F(R, std::string, action, {}, "action", kText) \
  F(R, std::string, comment, {}, "comment", kText) \
  F(R, std::string, performedByName, {}, "performed_by_name", kText) \
  F(R, std::optional<Timestamp>, createdAt, {}, "created_at", kStamp)
struct BudgetEventItem {
  TAVRIN_BUDGET_EVENT_ITEM_FIELDS(TAVRIN_RECORD_MEMBER, BudgetEventItem)

  static BudgetEventItem fromJson(const nlohmann::json& json);
  bool operator==(const BudgetEventItem&) const = default;
};

#define TAVRIN_BUDGET_PLAN_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", integerOr()) \
  F(R, std::string, name, {}, "name", kText) \
  F(R, Date, startDate, {}, "start_date", kDate) \
  F(R, Date, endDate, {}, "end_date", kDate) \
  F(R, std::string, status, {}, "status", kText) /* "draft", "submitted", "approved", "rejected", "closed", or another of the server's */ \
  F(R, std::string, statusLabel, {}, "status_label", kText) \
  F(R, std::string, control, {}, "control", kText) /* "none", "warn" or "block" */ \
  F(R, std::string, controlLabel, {}, "control_label", kText) \
  F(R, std::int64_t, version, 1, "version", integerOr(1)) \
  F(R, std::optional<std::int64_t>, revisionOf, {}, "revision_of", kOptInteger) \
  F(R, std::string, revisionReason, {}, "revision_reason", kText) \
  F(R, std::string, notes, {}, "notes", kText) \
  F(R, std::string, preparedByName, {}, "prepared_by_name", kText) \
  F(R, std::string, submittedByName, {}, "submitted_by_name", kText) \
  F(R, std::optional<Timestamp>, submittedAt, {}, "submitted_at", kStamp) \
  F(R, std::string, approvedByName, {}, "approved_by_name", kText) \
  F(R, std::optional<Timestamp>, approvedAt, {}, "approved_at", kStamp) \
  F(R, std::string, rejectedByName, {}, "rejected_by_name", kText) \
  F(R, std::string, rejectionReason, {}, "rejection_reason", kText) \
  F(R, double, incomeTotal, 0, "income_total", kAmount) \
  F(R, double, expenseTotal, 0, "expense_total", kAmount) \
  F(R, std::int64_t, lineCount, 0, "line_count", integerOr(0)) \
  F(R, bool, hasRevisionInProgress, false, "has_revision_in_progress", kFlag) \
  F(R, std::vector<Date>, months, {}, "months", itemsAt([](const json& item) { return BudgetFields::strictDate(item, "months"); })) \
  F(R, std::vector<BudgetPlanLine>, lines, {}, "lines", objectsAt(&BudgetPlanLine::fromJson)) \
  F(R, std::vector<BudgetEventItem>, events, {}, "events", objectsAt(&BudgetEventItem::fromJson))
struct BudgetPlan {
  TAVRIN_BUDGET_PLAN_FIELDS(TAVRIN_RECORD_MEMBER, BudgetPlan)

  static BudgetPlan fromJson(const nlohmann::json& json);
  // Only a draft or a plan sent back may have its name, control mode and lines changed.
  bool isEditable() const { return status == "draft" || status == "rejected"; }

  bool operator==(const BudgetPlan&) const = default;
};

// An account's figures in one month of the plan.
struct BudgetMonthFigure {
  Date month = {};
  double budget = 0;
  double actual = 0;
  double committed = 0;

  static BudgetMonthFigure fromJson(const nlohmann::json& json);
  bool operator==(const BudgetMonthFigure&) const = default;
};

// The expense totals of one month.
struct BudgetMonthTotals {
  Date month = {};
  double expenseBudget = 0;
  double expenseActual = 0;

  static BudgetMonthTotals fromJson(const nlohmann::json& json);
  bool operator==(const BudgetMonthTotals&) const = default;
};

#define TAVRIN_BUDGET_VS_ACTUAL_ROW_FIELDS(F, R) \
  F(R, std::string, code, {}, "code", kText) \
  F(R, std::string, name, {}, "name", kText) \
  F(R, std::string, kind, {}, "kind", kText) /* "income" or "expense" */ \
  F(R, double, budgetTotal, 0, "budget_total", kAmount) \
  F(R, double, budgetToDate, 0, "budget_to_date", kAmount) \
  F(R, double, actualToDate, 0, "actual_to_date", kAmount) \
  F(R, double, actualTotal, 0, "actual_total", kAmount) \
  F(R, double, committed, 0, "committed", kAmount) \
  F(R, double, variance, 0, "variance", kAmount) \
  F(R, double, available, 0, "available", kAmount) \
  F(R, double, forecast, 0, "forecast", kAmount) \
  F(R, std::string, flag, {}, "flag", kText) /* "over", "ahead", "near", "behind", "unbudgeted"; anything else is on track */ \
  F(R, std::vector<BudgetMonthFigure>, months, {}, "months", objectsAt(&BudgetMonthFigure::fromJson))
struct BudgetVsActualRow {
  TAVRIN_BUDGET_VS_ACTUAL_ROW_FIELDS(TAVRIN_RECORD_MEMBER, BudgetVsActualRow)

  // Requires "account_id" as a JSON number, though it is not kept.
  static BudgetVsActualRow fromJson(const nlohmann::json& json);
  std::string flagLabel() const;

  bool operator==(const BudgetVsActualRow&) const = default;
};

struct BudgetVsActual {
  std::optional<Date> through = {};  // the last day the actual figures cover
  std::vector<BudgetVsActualRow> rows = {};
  std::map<std::string, double> summary = {};
  std::vector<BudgetMonthTotals> monthly = {};
  std::map<std::string, std::int64_t> attention = {};  // accounts needing attention, by kind

  static BudgetVsActual fromJson(const nlohmann::json& json);
  bool operator==(const BudgetVsActual&) const = default;
};

// Whether a proposed expense fits the budget that applies to it.
struct BudgetCheck {
  bool budgeted = false;
  std::string planName = {};
  std::string control = {};
  std::string accountName = {};
  double available = 0;
  double after = 0;  // negative by what the expense goes over
  bool over = false;

  static BudgetCheck fromJson(const nlohmann::json& json);
  // The expense goes over a budget that blocks its approval.
  bool blocks() const { return over && control == "block"; }

  bool operator==(const BudgetCheck&) const = default;
};
