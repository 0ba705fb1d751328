/*
 * Derives the rows, bars, lines, labels and tooltips of the ledger's charts from report records
 * and puts each chart into a titled card. A build method first calls a free function that computes
 * the figures without a build context, then shows either the resulting chart or an empty panel
 * with a message. The monthly trend and the cash position receive a pointer to an asynchronous
 * value and pass through asyncBody, which adds a placeholder and a failure text; the other charts
 * hold a complete record. No figures are kept between builds.
 */
#include "screens/accounting/accounting_report_charts.hpp"

#include <algorithm>
#include <cmath>

#include "core/components/page_states.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/services/local_time.hpp"

using namespace ui;

namespace accounting {

namespace {

// The chart takes whatever height the legend row leaves, so the pair needs a parent of bounded
// height. The fixed-height body of the chart card provides that.
Node chartWithLegend(Node chart, std::vector<std::pair<Color, std::string>> legend) {
  return Column{.gap = 8,
                .crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {Expanded{.child = std::move(chart)}, _legendRow(std::move(legend))}};
}

// The body of a chart fed by a provider: a placeholder while it loads, the failure text, or the chart.
template <typename T, typename Draw>
Node asyncBody(const state::AsyncValue<T>& value, const char* failure, Draw draw) {
  // Data is tested before the error: as long as valueOrNull yields something it is drawn, and the
  // failure text appears only when there is nothing to draw.
  if (const T* data = value.valueOrNull()) return draw(*data);
  if (value.hasError()) return _EmptyPanel{.icon = "error_outline", .message = failure};
  return SkeletonBox{.height = _AccountingChartCard::kBodyHeight, .radius = 14};
}

}  // namespace

// ---- ranked bars ----

double _rankedScale(const std::vector<_BarRow>& rows, double total) {
  // Starting from the total makes a bar show its share of the total until a row exceeds it. With a
  // total of 1000 and rows of 1600 and 600 the scale is 1600, so the fills are 1.0 and 0.375, and
  // the longest bar ends at the end of the track.
  double scale = total;
  for (const auto& row : rows) scale = std::max(scale, row.value);
  return scale;
}

double _rankedFill(const _BarRow& row, double scale) {
  // The negated comparison also catches a NaN scale, so no division takes place unless the scale
  // is a positive number.
  if (!(scale > 0)) return 0;
  return std::clamp(row.value / scale, 0.0, 1.0);
}

std::string _rankedPercent(const _BarRow& row, double total) {
  // Measured against the total and not against the bar scale, so it may pass 100 while the bar
  // stops at a full track. A total of 0 yields "0%" in place of a division by zero.
  const double percent = total != 0 ? row.value / total * 100 : 0;
  // Halves round away from zero: 125 of 1000 is 12.5 and prints as "13%".
  return std::to_string(static_cast<long long>(std::round(percent))) + "%";
}

Node _RankedBars::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  // One scale serves all rows, which keeps the bar lengths comparable with each other.
  const double scale = _rankedScale(rows, total);
  Nodes blocks;
  for (const auto& row : rows) {
    const double fill = _rankedFill(row, scale);
    // The colours and the fill are copied into locals because the layout callback captures them by
    // value and may run after this loop, when `row` no longer refers to anything.
    const Color color = row.color;
    const Color track = _borderColor(theme);
    blocks.push_back(Column{
        .gap = 6,
        .crossAxisAlignment = CrossAxisAlignment::stretch,
        .mainAxisSize = MainAxisSize::min,
        .children = {Row{.gap = 8,
                         .children = {Expanded{.child = Text{.text = row.note.empty() ? row.label : row.label + " - " + row.note,
                                                             .style = {.size = 13, .weight = row.highlighted ? 700 : 400,
                                                                       .color = _textColor(theme)},
                                                             .maxLines = 1, .ellipsis = true}},
                                      Text{.text = PriceFormatter::formatCompact(row.value), .style = {.size = 13, .weight = 700, .color = _textColor(theme)}},
                                      SizedBox{.width = 44.0,
                                               .child = Text{.text = _rankedPercent(row, total),
                                                             .style = {.size = 12, .color = _mutedColor(theme)},
                                                             .align = TextAlign::end}}}},
                     LayoutBuilder{.builder = [fill, color, track](BuildContext&, const Constraints& c) -> Node {
                       // An unbounded width would be infinite, and multiplying it by the fill
                       // would give an infinite or NaN bar width; such a layout gets a bar of
                       // width 0.
                       const double width = c.hasBoundedWidth() ? c.maxWidth : 0;
                       return Box{.height = 6.0, .color = track, .radius = BorderRadius::all(3),
                                  .child = Align{.alignment = alignment::centerLeft,
                                                 .child = Box{.width = width * fill, .height = 6.0, .color = color,
                                                              .radius = BorderRadius::all(3)}}};
                     }}}});
  }
  blocks.push_back(Text{.text = "Percentages are " + unit + ".", .style = {.size = 11, .color = _mutedColor(theme)}});
  // The card body has a fixed height, so rows that do not fit are scrolled instead of overflowing
  // the card.
  return Scroll{.child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                            .mainAxisSize = MainAxisSize::min, .children = std::move(blocks)}};
}

std::vector<_BarRow> _revenueAllocationRows(const AccountingIncomeStatement& s, Color neutral) {
  const double costOfSales = std::fabs(s.costOfGoodsSoldTotal);
  const double running = std::fabs(s.operatingExpensesTotal);
  // What remains of all expenses after the two named groups. Expenses of 900 with 500 cost of
  // sales and 300 running costs leave 100. The lower bound of 0 covers a statement whose two
  // groups add up to more than its total.
  const double other = std::max(0.0, std::fabs(s.totalExpenses) - costOfSales - running);
  std::vector<_BarRow> rows;
  if (costOfSales > 0) rows.push_back({.label = "Cost of sales", .value = costOfSales, .color = neutral});
  if (running > 0) rows.push_back({.label = "Running costs", .value = running, .color = neutral});
  if (other > 0) rows.push_back({.label = "Other costs", .value = other, .color = neutral});
  // The outcome row is added in both cases, even for a profit of exactly 0, so the list is never
  // empty and its last row is the highlighted one.
  if (s.netProfit >= 0) {
    rows.push_back({.label = "Net profit", .value = s.netProfit, .color = kGreen, .highlighted = true});
  } else {
    // The loss goes in as a positive amount, because _rankedFill clamps a negative value to an
    // empty bar. The label, the colour and the note carry the sign.
    rows.push_back({.label = "Net loss", .value = std::fabs(s.netProfit), .color = kRed, .highlighted = true,
                    .note = "costs went past income"});
  }
  return rows;
}

std::string _revenueAllocationSubtitle(const AccountingIncomeStatement& s) {
  // A share of income has no meaning without income, so this neutral line is returned before the
  // margin is used.
  if (s.totalIncome <= 0) return "Share of income taken by each cost";
  if (s.netProfit >= 0) {
    // The margin is already in percent and is only rounded: 12.4 reads "Kept 12% of income as
    // profit".
    return "Kept " + std::to_string(static_cast<long long>(std::round(s.netMarginPercent))) + "% of income as profit";
  }
  return "Spent " + PriceFormatter::formatCompact(std::fabs(s.netProfit)) + " more than came in";
}

_ExpenseCategories _expenseCategories(const AccountingIncomeStatement& s, Color neutral) {
  // Pointers into the statement's own lines, so sorting neither copies nor reorders the statement.
  // They stay valid because the statement is not changed during the call.
  std::vector<const AccountingReportLine*> lines;
  for (const auto& line : s.operatingExpenses) {
    // Lines of zero are dropped here and therefore count neither as categories nor towards "Other
    // (n)".
    if (std::fabs(line.amount) > 0) lines.push_back(&line);
  }
  // Ranked by magnitude, so -300 comes before 200. The stable sort keeps the statement's order
  // among equal amounts, which stops rows from swapping between builds.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto* a, const auto* b) { return std::fabs(a->amount) > std::fabs(b->amount); });
  _ExpenseCategories out;
  out.count = lines.size();
  double rest = 0;
  // Amounts of 50, 40, 30, 20, 10, 5 and 3 give five rows of their own and a rest of 8, shown as
  // "Other (2)"; the total is 158 and the count 7.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const double amount = std::fabs(lines[i]->amount);
    out.total += amount;
    if (i < 5) {
      out.rows.push_back({.label = lines[i]->name, .value = amount, .color = kBlue});
    } else {
      rest += amount;
    }
  }
  // The collected rest is placed last even when it is larger than rows above it. Exactly five
  // lines produce no such row.
  if (lines.size() > 5) {
    out.rows.push_back({.label = "Other (" + std::to_string(lines.size() - 5) + ")", .value = rest, .color = neutral});
  }
  return out;
}

std::string _expenseCategorySubtitle(const _ExpenseCategories& c) {
  // The same condition decides in _ExpenseByCategoryChart between bars and the empty panel, so the
  // subtitle and the body agree.
  if (!(c.total > 0)) return "Where operating expenses went this period";
  return PriceFormatter::formatCompact(c.total) + " across " + std::to_string(c.count) + " categor" + (c.count == 1 ? "y" : "ies");
}

Node _RevenueAllocationChart::build(BuildContext& context) const {
  // The bars need a positive total to measure their percentages against; without income the card
  // explains itself with a message.
  Node body = statement.totalIncome > 0
                  ? Node(_RankedBars{.key = "accounting-income-bars",
                                     .rows = _revenueAllocationRows(statement, _barNeutral(context.theme())),
                                     .total = statement.totalIncome,
                                     .unit = "of income"})
                  : Node(_EmptyPanel{.icon = "account_tree", .message = "No income in this period"});
  return _AccountingChartCard{.title = "Where the income went", .subtitle = _revenueAllocationSubtitle(statement),
                              .icon = "account_tree", .body = std::move(body)};
}

Node _ExpenseByCategoryChart::build(BuildContext& context) const {
  _ExpenseCategories categories = _expenseCategories(statement, _barNeutral(context.theme()));
  const std::string subtitle = _expenseCategorySubtitle(categories);
  Node body = categories.total > 0
                  ? Node(_RankedBars{.key = "accounting-expense-bars", .rows = std::move(categories.rows),
                                     .total = categories.total, .unit = "of expenses"})
                  : Node(_EmptyPanel{.icon = "bar_chart", .message = "No expense data yet"});
  return _AccountingChartCard{.title = "Expenses by category", .subtitle = subtitle, .icon = "bar_chart",
                              .body = std::move(body)};
}

// ---- series from the server ----

std::string _monthlyTrendTooltip(const MonthlyTrendPoint& point, bool income) {
  // The month name lookup counts from 0 while the calendar month counts from 1: March is 3 and is
  // looked up as 2.
  const Date day = localDateOf(point.month);
  const std::string month = std::string(monthAbbreviation(int(unsigned(day.month())) - 1)) + " " + std::to_string(int(day.year()));
  // Both bars of a month end with the same result line, since the difference does not depend on
  // which bar is pointed at. Equal income and expenses read as a profit of 0.
  const double difference = point.income - point.expenses;
  return month + "\n" + (income ? "Income " + PriceFormatter::formatCompact(point.income) : "Expenses " + PriceFormatter::formatCompact(point.expenses)) + "\n" +
         (difference >= 0 ? "Profit " : "Loss ") + PriceFormatter::formatCompact(std::fabs(difference));
}

std::optional<_MoneyBarChart> _monthlyTrendBars(const std::vector<MonthlyTrendPoint>& months) {
  double peak = 0;
  std::vector<double> values;
  for (const auto& m : months) {
    peak = std::max({peak, m.income, m.expenses});
    values.push_back(m.income);
    values.push_back(m.expenses);
  }
  // The peak starts at 0, so months that hold only zero or negative figures also count as nothing
  // to draw.
  if (months.empty() || peak <= 0) return std::nullopt;
  _MoneyBarChart chart{.axis = NiceAxis::of(values, true), .barWidth = 9, .barSpace = 3, .bottomRoom = 28, .labelSize = 10};
  for (const auto& m : months) {
    chart.groups.push_back({.bars = {{.parts = {{m.income, kGreen}}, .tooltip = _monthlyTrendTooltip(m, true)},
                                     {.parts = {{m.expenses, kRed}}, .tooltip = _monthlyTrendTooltip(m, false)}},
                            .label = monthAbbreviation(int(unsigned(localDateOf(m.month).month())) - 1)});
  }
  return chart;
}

Node _MonthlyTrendChart::build(BuildContext&) const {
  // Stands in for a missing trend pointer, so that case follows the same path through asyncBody.
  // Being a static object, it lets the conditional below yield a reference without copying the
  // months.
  static const state::AsyncValue<std::vector<MonthlyTrendPoint>> kLoading;
  Node body = asyncBody(trend ? *trend : kLoading, "Could not load monthly trend", [](const std::vector<MonthlyTrendPoint>& months) -> Node {
    auto chart = _monthlyTrendBars(months);
    if (!chart) return _EmptyPanel{.icon = "bar_chart", .message = "No income or expenses yet"};
    chart->key = "accounting-monthly-chart";
    return chartWithLegend(*chart, {{kGreen, "Income"}, {kRed, "Expenses"}});
  });
  return _AccountingChartCard{.title = "Income vs expenses", .subtitle = "Month by month, last six months",
                              .icon = "bar_chart", .body = std::move(body)};
}

std::string _cashPositionSubtitle(const CashPositionReport* report) {
  if (!report) return "Cash and bank balance over the period";
  const double change = report->closingBalance - report->openingBalance;
  // The sign is written separately because the amount is formatted from its absolute value. From
  // 10000 down to 9000 the change reads "-1K"; no change gets no sign.
  const char* sign = change > 0 ? "+" : change < 0 ? "-" : "";
  return "Now " + PriceFormatter::formatCompact(report->closingBalance) + " (" + sign + PriceFormatter::formatCompact(std::fabs(change)) + " over the period)";
}

_MoneyLineChart _cashPositionLine(const CashPositionReport& report) {
  _MoneyLineChart line{.color = kBlue};
  for (const auto& point : report.series) {
    line.values.push_back(point.balance);
    line.tooltips.push_back(cashPositionTooltipDate(point.date) + "\n" + PriceFormatter::format(point.balance));
  }
  // Every point gets a label, blank at first, so that labels and values stay equal in length. Only
  // the positions chosen by cashPositionLabelledPoints receive a date.
  line.labels.assign(report.series.size(), std::string());
  for (const std::size_t i : cashPositionLabelledPoints(report.series.size())) line.labels[i] = cashPositionAxisDate(report.series[i].date);
  line.axis = NiceAxis::of(line.values, false);
  return line;
}

Node _CashPositionChart::build(BuildContext&) const {
  // Null without a report and also while the report has no value, which makes the subtitle fall
  // back to its general text in these cases.
  const CashPositionReport* data = report ? report->valueOrNull() : nullptr;
  Node body;
  if (!report) {
    // Without a report pointer no load is under way, so the empty panel is shown and not the
    // loading placeholder.
    body = _EmptyPanel{.icon = "show_chart", .message = "No chart data yet"};
  } else {
    body = asyncBody(*report, "Could not load cash position", [](const CashPositionReport& r) -> Node {
      if (r.series.empty()) return _EmptyPanel{.icon = "show_chart", .message = "No chart data yet"};
      _MoneyLineChart line = _cashPositionLine(r);
      line.key = "accounting-cash-line";
      return line;
    });
  }
  return _AccountingChartCard{.title = "Cash position", .subtitle = _cashPositionSubtitle(data), .icon = "show_chart",
                              .body = std::move(body)};
}

// ---- balance sheet and reports ----

std::string _balanceSheetSubtitle(const BalanceSheet& sheet) {
  if (sheet.totalEquity >= 0) return "What the business owns vs who funded it";
  return "Owes " + PriceFormatter::formatCompact(std::fabs(sheet.totalEquity)) + " more than it owns";
}

std::optional<_MoneyBarChart> _balanceSheetBars(const BalanceSheet& sheet) {
  const double assets = sheet.totalAssets;
  const double liabilities = std::max(0.0, sheet.totalLiabilities);
  const double equity = sheet.totalEquity;
  // Height of the stacked second bar. Liabilities of 400 and equity of 600 stack to 1000;
  // liabilities of 1300 with equity of -300 give 1300, because negative equity adds no height.
  const double funded = liabilities + std::max(0.0, equity);
  const double peak = std::max(assets, funded);
  if (peak <= 0) return std::nullopt;
  _MoneyBarChart chart{.axis = NiceAxis::of({peak}, true), .fromZero = true, .barWidth = 56, .radius = 6,
                       .bottomRoom = 30, .labelSize = 12, .boldLabels = true, .tooltips = false};
  chart.groups.push_back({.bars = {{.parts = {{assets > 0 ? assets : 0, kBlue}}}}, .label = "Owns"});
  _ChartBar fundedBar{.parts = {{liabilities, kAmber}}};
  // Equity sits on top of the liabilities only when positive. When it is negative, the subtitle
  // states the shortfall instead.
  if (equity > 0) fundedBar.parts.push_back({equity, kGreen});
  chart.groups.push_back({.bars = {fundedBar}, .label = "Funded by"});
  return chart;
}

Node _BalanceSheetChart::build(BuildContext&) const {
  auto chart = _balanceSheetBars(sheet);
  // The comma expression sets the key and then yields the chart. It is evaluated only in the
  // branch where the optional holds one.
  Node body = chart ? chartWithLegend((chart->key = "accounting-balance-chart", *chart),
                                      {{kBlue, "Assets"}, {kAmber, "Liabilities"}, {kGreen, "Equity"}})
                    : Node(_EmptyPanel{.icon = "balance", .message = "Nothing on the balance sheet yet"});
  return _AccountingChartCard{.title = "Where the money sits", .subtitle = _balanceSheetSubtitle(sheet),
                              .icon = "balance", .body = std::move(body)};
}

std::optional<_MoneyBarChart> _cashFlowBars(const CashFlowReport& report) {
  const std::pair<const char*, double> bars[] = {{"Business", report.operating.total},
                                                 {"Assets", report.investing.total},
                                                 {"Owner & loans", report.financing.total},
                                                 {"Net", report.netChange}};
  double peak = 0;
  std::vector<double> values;
  for (const auto& [label, value] : bars) {
    // Compared by magnitude, so a period with nothing but outflows still gets a chart.
    peak = std::max(peak, std::fabs(value));
    values.push_back(value);
  }
  if (peak <= 0) return std::nullopt;
  _MoneyBarChart chart{.axis = NiceAxis::of(values, true), .barWidth = 34, .radius = 6};
  for (const auto& [label, value] : bars) {
    // Wrapped in a string_view to compare the characters; two plain char pointers would be
    // compared by address. The net bar is blue whatever its sign, which sets it apart from the
    // three activities.
    const bool net = std::string_view(label) == "Net";
    const Color color = net ? kBlue : value >= 0 ? kGreen : kRed;
    chart.groups.push_back({.bars = {{.parts = {{value, color}}, .tooltip = std::string(label) + "\n" + PriceFormatter::formatCompact(value)}}, .label = label});
  }
  return chart;
}

Node _CashFlowChart::build(BuildContext&) const {
  auto chart = _cashFlowBars(report);
  Node body = chart ? Node((chart->key = "accounting-cash-flow-chart", *chart))
                    : Node(_EmptyPanel{.icon = "swap_vert", .message = "No cash movement in this period"});
  return _AccountingChartCard{.title = "Where the cash went",
                              .subtitle = "Money in (green) and money out (red) by activity", .icon = "swap_vert",
                              .body = std::move(body)};
}

std::optional<_MoneyBarChart> _agingBars(const AgingRow& t) {
  // Keeps a label, its amount and its colour together, so the loop that finds the peak and the
  // loop that creates the bars walk the same buckets in the same order.
  struct Bucket {
    const char* label;
    double value;
    Color color;
  };
  const Bucket buckets[] = {{"Not due", t.current, kGreen}, {"1-30", t.days1To30, kSky}, {"31-60", t.days31To60, kAmber},
                            {"61-90", t.days61To90, kOrange}, {"90+", t.over90, kRed}};
  double peak = 0;
  std::vector<double> values;
  for (const auto& b : buckets) {
    // The plain value is compared, not its magnitude, so totals with nothing above 0 lead to the
    // "Nothing outstanding" panel.
    peak = std::max(peak, b.value);
    values.push_back(b.value);
  }
  if (peak <= 0) return std::nullopt;
  _MoneyBarChart chart{.axis = NiceAxis::of(values, true), .fromZero = true, .barWidth = 30, .radius = 6};
  for (const auto& b : buckets) {
    chart.groups.push_back({.bars = {{.parts = {{b.value, b.color}}, .tooltip = std::string(b.label) + " days\n" + PriceFormatter::formatCompact(b.value)}},
                            .label = b.label});
  }
  return chart;
}

Node _AgingChart::build(BuildContext&) const {
  auto chart = _agingBars(totals);
  Node body = chart ? Node((chart->key = "accounting-aging-chart", *chart))
                    : Node(_EmptyPanel{.icon = "check_circle_outline", .message = "Nothing outstanding"});
  return _AccountingChartCard{.title = "How late the money is", .subtitle = "Open amounts by days past the due date",
                              .icon = "hourglass_empty", .body = std::move(body)};
}

}  // namespace accounting
