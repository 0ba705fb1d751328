#pragma once
// The ledger's statement panels: the overview's figure cards, the income statement with its four figures,
// its line groups and its grid of four charts, the balance sheet's sections, a cash flow section, and the
// row of one customer or supplier in an ageing report. They show what they are given; the income statement's
// charts watch the cash position and the monthly trend themselves.
//
//   _IncomeStatementPanel{.statement = statement, .hasRange = range_.has_value(), .onPickRange = pick, .onReset = reset}

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/models/accounting/report_records.hpp"
#include "ui/ui.hpp"

namespace accounting {

// Cards per row of the summary and of the chart grid, and the width of each, for `width` available.
struct _GridShape {
  int columns = 1;
  double cellWidth = 0;
  bool operator==(const _GridShape&) const = default;
};
_GridShape _summaryShape(double width);
_GridShape _chartGridShape(double width);
// Four statement figures to a row from 760, else one.
double _statementMetricWidth(double width);

struct _AccountingSummaryPanel {
  ui::Key key = {};
  AccountingSummary summary = {};
  ui::Node build(ui::BuildContext& context) const;
};

// The summary figures and the three line lists are all empty or zero.
bool isEmpty(const AccountingIncomeStatement& statement);
// "Current period" without both dates, else "Mar 1 - Mar 31, 2025".
std::string _statementPeriodLine(const AccountingIncomeStatement& statement);

struct _StatementMetricSpec {
  std::string icon, label, value, caption;
  ui::Color color;
};
std::vector<_StatementMetricSpec> _statementMetrics(const AccountingIncomeStatement& statement);

struct _StatementMetric {
  ui::Key key = {};
  double width = 0;
  std::string icon = {};
  std::string label = {};
  std::string value = {};
  std::string caption = {};
  ui::Color color = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _StatementLineGroup {
  ui::Key key = {};
  std::string title = {};
  std::vector<AccountingReportLine> lines = {};
  ui::Node build(ui::BuildContext& context) const;
};

// The four charts under the statement; watches the cash position of the statement's period and the
// monthly trend.
struct _IncomeStatementCharts {
  ui::Key key = {};
  AccountingIncomeStatement statement = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _IncomeStatementPanel {
  ui::Key key = {};
  AccountingIncomeStatement statement = {};
  bool hasRange = false;
  std::function<void()> onPickRange = {};
  std::function<void()> onReset = {};
  ui::Node build(ui::BuildContext& context) const;
};

// The rows shown: the given ones, then the extra rows at least 0.005 away from zero.
std::vector<BalanceSheetRow> _balanceSheetRowsShown(const std::vector<BalanceSheetRow>& rows,
                                                    const std::vector<BalanceSheetRow>& extra);
// "1000  Cash", or the name alone without a code.
std::string _balanceSheetRowLabel(const BalanceSheetRow& row);

struct _BalanceSheetSection {
  ui::Key key = {};
  std::string title = {};
  std::vector<BalanceSheetRow> rows = {};
  double total = 0;
  std::vector<BalanceSheetRow> extraRows = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _CashFlowSectionPanel {
  ui::Key key = {};
  std::string title = {};
  std::string subtitle = {};
  CashFlowSection section = {};
  ui::Node build(ui::BuildContext& context) const;
};

// "500 overdue" (amber) or "Nothing overdue".
std::string _agingOverdueText(const AgingRow& row);

struct _AgingRowTile {
  ui::Key key = {};
  AgingRow row = {};
  std::function<void()> onTap = {};
  ui::Node build(ui::BuildContext& context) const;
};

}  // namespace accounting
