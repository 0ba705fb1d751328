#pragma once
// The ledger's charts, each in its chart card: where the income went and the expenses by category (ranked
// bars computed from the income statement), income against expenses by month, the cash position line,
// where the money sits on the balance sheet, where the cash went, and how late the open amounts are. The
// figures each chart derives are functions of their own, so the chart and its tests read the same values.
//
//   _RevenueAllocationChart{.statement = statement}
//   _CashPositionChart{.report = &watch(accountingCashPositionProvider(request))}

#include <optional>
#include <string>
#include <vector>

#include "data/models/accounting/report_records.hpp"
#include "screens/accounting/accounting_chart_canvas.hpp"
#include "screens/accounting/accounting_panels.hpp"
#include "state/async_value.hpp"
#include "ui/ui.hpp"

namespace accounting {

// ---- ranked bars ----

struct _BarRow {
  std::string label;
  double value = 0;
  ui::Color color = {};
  bool highlighted = false;
  std::string note = {};  // after the label, behind " - "
  bool operator==(const _BarRow&) const = default;
};

// The scale the bars are measured on (the larger of the total and the largest value), a row's fill of
// the track (0 .. 1) and its percentage of the total ("160%").
double _rankedScale(const std::vector<_BarRow>& rows, double total);
double _rankedFill(const _BarRow& row, double scale);
std::string _rankedPercent(const _BarRow& row, double total);

struct _RankedBars {
  ui::Key key = {};
  std::vector<_BarRow> rows = {};
  double total = 0;
  std::string unit = {};  // "of income"
  ui::Node build(ui::BuildContext& context) const;
};

// Cost of sales, running costs and other costs (those above 0) and the outcome row.
std::vector<_BarRow> _revenueAllocationRows(const AccountingIncomeStatement& statement, ui::Color neutral);
std::string _revenueAllocationSubtitle(const AccountingIncomeStatement& statement);

struct _ExpenseCategories {
  std::vector<_BarRow> rows;
  double total = 0;
  std::size_t count = 0;
};
// The five largest operating expense lines by absolute amount, and "Other (n)" for the rest.
_ExpenseCategories _expenseCategories(const AccountingIncomeStatement& statement, ui::Color neutral);
std::string _expenseCategorySubtitle(const _ExpenseCategories& categories);

struct _RevenueAllocationChart {
  ui::Key key = {};
  AccountingIncomeStatement statement = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _ExpenseByCategoryChart {
  ui::Key key = {};
  AccountingIncomeStatement statement = {};
  ui::Node build(ui::BuildContext& context) const;
};

// ---- series from the server ----

// The three lines of a bar's tooltip: "Mar 2025", "Income 3K", "Loss 500".
std::string _monthlyTrendTooltip(const MonthlyTrendPoint& point, bool income);
// None when there is nothing to draw (no months, or nothing above 0).
std::optional<_MoneyBarChart> _monthlyTrendBars(const std::vector<MonthlyTrendPoint>& months);

struct _MonthlyTrendChart {
  ui::Key key = {};
  const state::AsyncValue<std::vector<MonthlyTrendPoint>>* trend = nullptr;
  ui::Node build(ui::BuildContext& context) const;
};

// "Now 12K (+2K over the period)", or "Cash and bank balance over the period" without a report.
std::string _cashPositionSubtitle(const CashPositionReport* report);
_MoneyLineChart _cashPositionLine(const CashPositionReport& report);

struct _CashPositionChart {
  ui::Key key = {};
  const state::AsyncValue<CashPositionReport>* report = nullptr;  // none: the statement has no period
  ui::Node build(ui::BuildContext& context) const;
};

// ---- balance sheet and reports ----

std::string _balanceSheetSubtitle(const BalanceSheet& sheet);
// None when there is nothing on the balance sheet.
std::optional<_MoneyBarChart> _balanceSheetBars(const BalanceSheet& sheet);

struct _BalanceSheetChart {
  ui::Key key = {};
  BalanceSheet sheet = {};
  ui::Node build(ui::BuildContext& context) const;
};

std::optional<_MoneyBarChart> _cashFlowBars(const CashFlowReport& report);

struct _CashFlowChart {
  ui::Key key = {};
  CashFlowReport report = {};
  ui::Node build(ui::BuildContext& context) const;
};

std::optional<_MoneyBarChart> _agingBars(const AgingRow& totals);

struct _AgingChart {
  ui::Key key = {};
  AgingRow totals = {};
  ui::Node build(ui::BuildContext& context) const;
};

}  // namespace accounting
