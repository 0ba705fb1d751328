/*
 * Turns accounting records that are already loaded into panels: summary cards, the income
 * statement with its charts, balance sheet sections, cash flow sections and ageing rows. Small
 * helper functions choose the texts, rows and column widths, and the views' build methods put
 * those results into nodes. Totals and margins are shown as the records carry them and are not
 * added up again from the lines. Widths are worked out inside layout builders, because the space
 * available is known only at layout. The income statement panel nests the metrics, charts and line
 * groups, and of these views only the charts watch providers for further data.
 */
#include "screens/accounting/accounting_statements.hpp"

#include <cmath>

#include <fmt/format.h>

#include "core/utils/price_formatter.hpp"
#include "data/services/local_time.hpp"
#include "providers/accounting_providers.hpp"
#include "screens/accounting/accounting_panels.hpp"
#include "screens/accounting/accounting_report_charts.hpp"
#include "ui/consumer_view.hpp"

using namespace ui;

namespace accounting {

namespace {

// A line of a panel: the label taking the free width, the amount at the end.
Node amountLine(BuildContext& context, std::string label, std::string amount, TextStyle amountStyle, int labelLines = 1) {
  // The amount keeps its natural width and the label takes what is left, so a long label is cut
  // with an ellipsis and the figure stays whole. Start alignment keeps the amount level with the
  // first line when labelLines lets the label wrap.
  return Row{.gap = 12,
             .crossAxisAlignment = CrossAxisAlignment::start,
             .children = {Expanded{.child = Text{.text = std::move(label), .style = {.color = _textColor(context.theme())},
                                                 .maxLines = labelLines, .ellipsis = true}},
                          Text{.text = std::move(amount), .style = amountStyle}}};
}

}  // namespace

// Gives the column count and the width of one card. The gaps are taken off before dividing, so a
// full row fits exactly: at 640 two cards of 315 and one gap of 10 make 640. The 10 must match the
// Wrap spacing in the summary panel; a wider spacing there would push the last card onto a new
// row.
_GridShape _summaryShape(double w) {
  if (w >= 960) return {3, (w - 2 * 10) / 3};
  if (w >= 640) return {2, (w - 10) / 2};
  return {1, w};
}

// Works like _summaryShape but with gaps of 12, the spacing of the chart Wrap. At 1320 each of
// three charts gets (1320 - 24) / 3 = 432; at 700 each of two gets 344.
_GridShape _chartGridShape(double w) {
  if (w >= 1320) return {3, (w - 24) / 3};
  if (w >= 700) return {2, (w - 12) / 2};
  return {1, w};
}

// Four metrics share a row from 760 up, with three gaps of 10 between them: (760 - 30) / 4 =
// 182.5. Below that each metric takes the full width. The 4 and the 30 depend on _statementMetrics
// returning four entries and on the spacing of 10 in the panel's Wrap.
double _statementMetricWidth(double w) { return w >= 760 ? (w - 30) / 4 : w; }

Node _AccountingSummaryPanel::build(BuildContext&) const {
  // The layout builder captures this copy, so it does not rely on the view object still existing
  // when layout calls it.
  const AccountingSummary s = summary;
  return LayoutBuilder{.builder = [s](BuildContext&, const Constraints& c) -> Node {
    const _GridShape shape = _summaryShape(c.maxWidth);
    const auto card = [&](Node child) { return SizedBox{.width = shape.cellWidth, .child = std::move(child)}; };
    return Wrap{.spacing = 10,
                .runSpacing = 10,
                .children = {card(_MetricCard{.key = "accounting-summary-entries", .icon = "receipt", .label = "Journal Entries",
                                              .value = std::to_string(s.totalEntries),
                                              .caption = fmt::format("{} posted / {} draft", s.postedEntries, s.draftEntries),
                                              .accent = kBlue}),
                             card(_MetricCard{.key = "accounting-summary-ledger", .icon = "balance", .label = "Posted Ledger",
                                              .value = PriceFormatter::formatCompact(s.postedDebitTotal),
                                              .caption = "Credits " + PriceFormatter::formatCompact(s.postedCreditTotal), .accent = kGreen}),
                             card(_MetricCard{.key = "accounting-summary-accounts", .icon = "account_balance", .label = "Accounts",
                                              .value = std::to_string(s.accounts),
                                              .caption = fmt::format("{} bank / {} open period{}", s.bankAccounts, s.openPeriods, s.openPeriods == 1 ? "" : "s"),
                                              .accent = kSky})}};
  }};
}

// True only when the four tested totals are exactly zero and the three lists have no lines. Both
// are tested because either can hold data alone: income of 500 against expenses of 500 has a net
// profit of 0 but is not empty, and neither is a statement whose lines all carry zero amounts.
bool isEmpty(const AccountingIncomeStatement& s) {
  return s.totalIncome == 0 && s.costOfGoodsSoldTotal == 0 && s.operatingExpensesTotal == 0 && s.netProfit == 0 &&
         s.income.empty() && s.costOfGoodsSold.empty() && s.operatingExpenses.empty();
}

std::string _statementPeriodLine(const AccountingIncomeStatement& s) {
  // Both dates are needed for a range; with just one of them the text falls back to "Current
  // period".
  if (!s.startDate || !s.endDate) return "Current period";
  return formatLocalMediumDate(*s.startDate) + " - " + formatLocalMediumDate(*s.endDate);
}

// Builds the metrics in display order. The panel makes each metric's key from its label, so labels
// must stay distinct, and changing one changes its key. A profit of exactly zero counts as green;
// only a negative one is red.
std::vector<_StatementMetricSpec> _statementMetrics(const AccountingIncomeStatement& s) {
  // The value is already in percent and is not multiplied by 100: a margin of 25 means 25%, not
  // 0.25.
  const auto percent = [](double value) { return PriceFormatter::formatWithoutSymbol(value, 2); };
  return {
      {"payments", "Revenue", PriceFormatter::formatCompact(s.totalIncome), s.otherIncome > 0 ? "Other " + PriceFormatter::formatCompact(s.otherIncome) : "Sales income", kBlue},
      {"trending_up", "Gross profit", PriceFormatter::formatCompact(s.grossProfit), percent(s.grossMarginPercent) + "% margin",
       s.grossProfit >= 0 ? kGreen : kRed},
      {"receipt", "Operating expenses", PriceFormatter::formatCompact(s.operatingExpensesTotal), percent(s.expenseToIncomePercent) + "% of income", kAmber},
      {"account_balance_wallet", "Net profit", PriceFormatter::formatCompact(s.netProfit), percent(s.netMarginPercent) + "% net margin",
       s.netProfit >= 0 ? kGreen : kRed},
  };
}

// Label, value and caption are each held to one line, so a long figure does not make one metric
// taller than its neighbours in the row.
Node _StatementMetric::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  return SizedBox{
      
      .width = width,
      .child = _Panel{.child = Column{
                          .gap = 4,
                          .crossAxisAlignment = CrossAxisAlignment::stretch,
                          .mainAxisSize = MainAxisSize::min,
                          .children = {Row{.mainAxisAlignment = MainAxisAlignment::spaceBetween,
                                           .children = {Box{.width = 34.0, .height = 34.0, .alignment = alignment::center,
                                                            .color = color.withOpacity(0.12), .radius = BorderRadius::all(10),
                                                            .child = Icon{.name = icon, .size = 18, .color = color}},
                                                        Icon{.name = "analytics", .size = 16, .color = color.withOpacity(0.45)}}},
                                       SizedBox{.height = 6.0},
                                       Text{.text = label, .style = {.size = 12, .color = _mutedColor(theme)}, .maxLines = 1},
                                       Text{.text = value, .style = {.size = 22, .weight = 800, .color = _textColor(theme)}, .maxLines = 1},
                                       Text{.text = caption, .style = {.size = 11, .color = _mutedColor(theme)}, .maxLines = 1}}}}};
}

Node _StatementLineGroup::build(BuildContext& context) const {
  if (lines.empty()) return SizedBox{};
  const Theme& theme = context.theme();
  Nodes rows{Text{.text = title, .style = {.weight = 700, .color = _textColor(theme)}}};
  // Shows the first six lines in the order the statement gives them; they are not sorted by amount
  // here.
  for (std::size_t i = 0; i < lines.size() && i < 6; ++i) {
    rows.push_back(amountLine(context, lines[i].code + " - " + lines[i].name, PriceFormatter::format(lines[i].amount),
                              {.weight = 700, .color = _textColor(theme)}));
  }
  // Says how many lines were left out: 7 lines give "+1 more account", 9 give "+3 more accounts".
  // The test also keeps the unsigned subtraction from wrapping round for shorter lists.
  if (lines.size() > 6) {
    rows.push_back(Text{.text = "+" + std::to_string(lines.size() - 6) + (lines.size() == 7 ? " more account" : " more accounts"), .style = {.size = 12, .color = _mutedColor(theme)}});
  }
  return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(rows)};
}

Node _IncomeStatementCharts::build(BuildContext&) const {
  const AccountingIncomeStatement s = statement;
  return ui::consumer(
      [s](BuildContext&, state::ConsumerRef& ref) -> Node {
        // Stays null when the statement lacks either date, since the cash request needs both; the
        // cash chart is then handed a null report.
        const state::AsyncValue<CashPositionReport>* cash = nullptr;
        // The request uses the statement's own dates, so the cash chart covers the same period as
        // the figures above it. The charts get the addresses of the watched values, not copies, so
        // those values must outlive the charts.
        if (s.startDate && s.endDate) cash = &ref.watch(accountingCashPositionProvider(AccountingReportRequest(*s.startDate, *s.endDate)));
        const auto& trend = ref.watch(accountingMonthlyTrendProvider);
        Nodes charts{_MonthlyTrendChart{.key = "accounting-chart-monthly", .trend = &trend},
                     _CashPositionChart{.key = "accounting-chart-cash", .report = cash},
                     _ExpenseByCategoryChart{.key = "accounting-chart-expenses", .statement = s},
                     _RevenueAllocationChart{.key = "accounting-chart-income", .statement = s}};
        return LayoutBuilder{.builder = [charts = std::move(charts)](BuildContext&, const Constraints& c) -> Node {
          const _GridShape shape = _chartGridShape(c.maxWidth);
          Nodes cells;
          // Each chart is copied, not moved, because the builder can run again when the width
          // changes and needs the list intact.
          for (const auto& chart : charts) cells.push_back(SizedBox{.width = shape.cellWidth, .child = chart});
          return Wrap{.spacing = 12, .runSpacing = 12, .children = std::move(cells)};
        }};
      });
}

Node _IncomeStatementPanel::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  const AccountingIncomeStatement s = statement;
  Nodes header{Box{.width = 40.0, .height = 40.0, .alignment = alignment::center, .color = kBlue.withOpacity(0.12),
                   .radius = BorderRadius::all(10), .child = Icon{.name = "show_chart", .size = 20, .color = kBlue}},
               Expanded{.child = Column{.gap = 2,
                                        .mainAxisSize = MainAxisSize::min,
                                        .children = {Text{.text = "Income statement", .style = {.size = 16, .weight = 800, .color = _textColor(theme)}},
                                                     Text{.key = "accounting-statement-period", .text = _statementPeriodLine(s),
                                                          .style = {.size = 12, .color = _mutedColor(theme)}}}}},
               IconButton{.key = "accounting-statement-range", .icon = "date_range", .onPressed = onPickRange,
                          .tooltip = "Change report dates"}};
  // The reset button is offered only while a chosen range is in force.
  if (hasRange) {
    header.push_back(IconButton{.key = "accounting-statement-reset", .icon = "restart_alt", .onPressed = onReset,
                                .tooltip = "Reset to current month"});
  }
  Nodes body{Row{.gap = 12, .children = std::move(header)},
             LayoutBuilder{.builder = [s](BuildContext&, const Constraints& c) -> Node {
               const double width = _statementMetricWidth(c.maxWidth);
               Nodes metrics;
               for (const auto& m : _statementMetrics(s)) {
                 metrics.push_back(_StatementMetric{.key = "accounting-metric-" + m.label, .width = width, .icon = m.icon, .label = m.label,
                                                    .value = m.value, .caption = m.caption, .color = m.color});
               }
               return Wrap{.spacing = 10, .runSpacing = 10, .children = std::move(metrics)};
             }}};
  // This test also looks at the totals, while the next one looks only at the lines. A statement
  // with income of 100 but no lines therefore shows the charts and the "No posted" text together.
  if (!isEmpty(s)) body.push_back(_IncomeStatementCharts{.key = "accounting-statement-charts", .statement = s});
  if (s.income.empty() && s.costOfGoodsSold.empty() && s.operatingExpenses.empty()) {
    body.push_back(Text{.text = "No posted income or expense journals for this period yet.", .style = {.color = _mutedColor(theme)}});
  } else {
    // An empty group shows nothing; leaving it out also leaves out its gap.
    const std::pair<const char*, const std::vector<AccountingReportLine>*> groups[] = {
        {"Income", &s.income}, {"Cost of goods sold", &s.costOfGoodsSold}, {"Operating expenses", &s.operatingExpenses}};
    // Matched to the groups by position, so both arrays must keep the same order and length.
    const char* keys[] = {"accounting-lines-income", "accounting-lines-cogs", "accounting-lines-expenses"};
    for (std::size_t i = 0; i < 3; ++i) {
      if (!groups[i].second->empty()) body.push_back(_StatementLineGroup{.key = keys[i], .title = groups[i].first, .lines = *groups[i].second});
    }
  }
  return _Panel{
                .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                .children = std::move(body)}};
}

// Keeps every row of `rows`, even at zero, and appends only those extra rows that would not round
// to 0.00. An extra row of 0.004 is dropped, while one of -0.01 stays because the sign is ignored.
std::vector<BalanceSheetRow> _balanceSheetRowsShown(const std::vector<BalanceSheetRow>& rows, const std::vector<BalanceSheetRow>& extra) {
  std::vector<BalanceSheetRow> shown = rows;
  for (const auto& row : extra) {
    if (std::fabs(row.amount) >= 0.005) shown.push_back(row);
  }
  return shown;
}

// A row without a code shows its name alone, without the leading spaces an empty code would leave.
std::string _balanceSheetRowLabel(const BalanceSheetRow& row) { return row.code.empty() ? row.name : row.code + "  " + row.name; }

Node _BalanceSheetSection::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  const TextStyle heavy{.weight = 800, .color = _textColor(theme)};
  Nodes children{Text{.text = title, .style = heavy.merge({.size = 15})}};
  const auto shown = _balanceSheetRowsShown(rows, extraRows);
  for (const auto& row : shown) {
    children.push_back(amountLine(context, _balanceSheetRowLabel(row), PriceFormatter::format(row.amount), {.weight = 600, .color = _textColor(theme)}, 2));
  }
  if (shown.empty()) children.push_back(Text{.text = "Nothing recorded", .style = {.color = _mutedColor(theme)}});
  children.push_back(Divider{.color = _borderColor(theme)});
  // The total is the one passed in, not a sum of the rows shown, so leaving out a tiny extra row
  // does not change it.
  children.push_back(Row{.children = {Expanded{.child = Text{.text = "Total " + title, .style = heavy}}, Text{.text = PriceFormatter::format(total), .style = heavy}}});
  return _Panel{
                .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                .children = std::move(children)}};
}

Node _CashFlowSectionPanel::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  const TextStyle heavy{.weight = 800, .color = _textColor(theme)};
  Nodes children{Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                        .children = {Text{.text = title, .style = heavy.merge({.size = 15})},
                                     Text{.text = subtitle, .style = {.size = 12, .color = _mutedColor(theme)}}}}};
  for (const auto& row : section.rows) {
    // The colour follows the sign: inflows and zero are green, outflows red. The net line below
    // keeps the plain text colour whatever its sign.
    children.push_back(amountLine(context, row.label, PriceFormatter::format(row.amount), {.weight = 600, .color = row.amount >= 0 ? kGreen : kRed}));
  }
  if (section.rows.empty()) children.push_back(Text{.text = "Nothing in this period", .style = {.color = _mutedColor(theme)}});
  children.push_back(Divider{.color = _borderColor(theme)});
  children.push_back(Row{.children = {Expanded{.child = Text{.text = "Net", .style = heavy}}, Text{.text = PriceFormatter::format(section.total), .style = heavy}}});
  return _Panel{
                .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                .children = std::move(children)}};
}

// Whatever part of the total is not current counts as overdue: a total of 1000 with 600 current
// gives 400 overdue. A zero or negative difference reads "Nothing overdue".
std::string _agingOverdueText(const AgingRow& row) {
  const double overdue = row.total - row.current;
  return overdue > 0 ? PriceFormatter::format(overdue) + " overdue" : "Nothing overdue";
}

Node _AgingRowTile::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  // The same condition as in _agingOverdueText; the two must change together, or the amber colour
  // would no longer match the words.
  const bool overdue = row.total - row.current > 0;
  Nodes trailing{Text{.text = PriceFormatter::format(row.total), .style = {.size = 15, .weight = 800, .color = _textColor(theme)}}};
  if (onTap) trailing.push_back(Icon{.name = "chevron_right", .size = 20, .color = _mutedColor(theme)});
  Node content = Row{.gap = 12,
                     .children = {Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                           .children = {Text{.text = row.party, .style = {.weight = 700, .color = _textColor(theme)}, .maxLines = 1},
                                                                        Text{.text = _agingOverdueText(row),
                                                                             .style = {.size = 12, .color = overdue ? kAmber : _mutedColor(theme)}}}}},
                                  Row{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = std::move(trailing)}}};
  // Without a handler the row stays plain, with neither chevron nor tap area. The party's name is
  // given as the label of the tap area.
  if (onTap) content = Tappable{.onTap = onTap, .label = row.party, .child = std::move(content)};
  return _Panel{.child = std::move(content), .padding = EdgeInsets::symmetric(16, 12)};
}

}  // namespace accounting
