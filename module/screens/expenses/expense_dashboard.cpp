/*
 * Lays out one ExpenseDashboard as stat cards, charts and relative bars, and draws placeholder
 * panels in the same card grid. _ExpenseDashboardPanel takes the width it is given, sets the cards
 * in a grid and hands the dashboard on to _ExpenseChartsPanel, which gives each chart its own set
 * of raw JSON rows. Each chart turns its rows into points with a helper and falls back to an empty
 * panel when the points hold nothing to draw. The views keep no state between builds: what they
 * show follows from the fields they were given, the theme and, for the trend, the clock.
 */
#include "screens/expenses/expense_dashboard.hpp"

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/local_time.hpp"
#include "screens/expenses/expense_review.hpp"
#include "screens/expenses/expense_widgets.hpp"
#include "ui/charts.hpp"

using namespace ui;

namespace {

using tones::kPrimaryBlue;
using tones::kGreen;
using tones::kAmber;
constexpr Color kLightBlue = Color::rgb(0x3B82F6);
// Equals the 220 that _ExpenseChartCard gives its chart slot by default, so the line and bar
// charts fill that slot; change the two together.
constexpr double kChartHeight = 220;

// Stands in for a chart with nothing to draw. Each caller passes a key of its own, so the empty
// states can be told apart.
Node chartEmpty(const std::string& key, const std::string& message) {
  return _EmptyPanel{.key = key, .icon = "insert_chart_outlined", .message = message};
}

// Cards `width` wide in lines, `gap` apart both ways.
Node grid(double width, int columns, double gap, Nodes cells) {
  // The gaps between the columns come off the width before it is shared out: 1000 wide in 4
  // columns with a gap of 10 gives (1000 - 30) / 4 = 242.5 each. One column, or a count of zero or
  // less, takes the full width, which also keeps a zero divisor out.
  const double each = columns <= 1 ? width : (width - (columns - 1) * gap) / columns;
  Nodes sized;
  for (auto& cell : cells) sized.push_back(SizedBox{.width = each, .child = std::move(cell)});
  // A line of `columns` cells and its gaps adds up to the full width, so Wrap breaks the line
  // there without being told the count.
  return Wrap{.spacing = gap, .runSpacing = gap, .children = std::move(sized)};
}

}  // namespace

Color expenseDonutColor(std::size_t position) {
  static constexpr Color palette[] = {Color::rgb(0x2564EB), Color::rgb(0x10B981), Color::rgb(0xF59E0B),
                                      Color::rgb(0x3B82F6), Color::rgb(0xEF4444), Color::rgb(0x64748B)};
  // Positions past the sixth start the palette again: 6 % 6 = 0 gives the first blue once more.
  // The 6 has to stay equal to the palette's length, or the index runs past its end or leaves
  // colours out.
  return palette[position % 6];
}

Node _ExpenseDashboardPanel::build(BuildContext&) const {
  // The builder below captures this copy and not `this`, so it does not depend on how long the
  // view value itself lives.
  const ExpenseDashboard d = dashboard;
  return LayoutBuilder{.key = key, .builder = [d](BuildContext&, const Constraints& constraints) -> Node {
    const double width = constraints.maxWidth;
    auto card = [](const char* label, double value, std::string hint, const char* icon, Color accent) -> Node {
      return TavrinStatCard{.label = label,
                            .value = PriceFormatter::formatCompact(value),
                            .icon = icon,
                            .color = accent,
                            .caption = std::move(hint)};
    };
    // On the Paid card the caption covers more than the figure: 7 paid and 2 approved but unpaid
    // reads "7 paid / 2 unpaid", while the amount shown is paidAmount alone.
    Nodes cards{card("This Month", d.monthGrossAmount, countText(d.monthCount, "record"), "payments", kPrimaryBlue),
                card("P&L Expenses", d.recognizedTotalAmount, std::to_string(d.recognizedCount) + " approved/paid",
                     "task_alt", kGreen),
                card("Pending", d.pendingTotalAmount, std::to_string(d.pendingCount) + " awaiting approval",
                     "hourglass_empty", kAmber),
                card("Paid", d.paidAmount,
                     std::to_string(d.paidCount) + " paid / " + std::to_string(d.approvedUnpaidCount) + " unpaid",
                     "receipt", kLightBlue)};
    // The column count follows the width this panel was given, not the window's, so the grid still
    // fits when something else shares the window.
    Nodes children{grid(width, expenseDashboardColumns(width), 10, std::move(cards))};
    // Category or status rows bring up the charts; monthly rows alone do not. Once the panel is
    // there it holds all three cards, and a chart without usable rows shows its empty panel.
    if (!d.byCategory.empty() || !d.byStatus.empty()) children.push_back(_ExpenseChartsPanel{.dashboard = d});
    if (!d.byCategory.empty()) children.push_back(_Panel{.child = _TopCategories{.rows = d.byCategory}});
    return Column{.gap = 12,
                  .crossAxisAlignment = CrossAxisAlignment::stretch,
                  .mainAxisSize = MainAxisSize::min,
                  .children = std::move(children)};
  }};
}

Node _ExpenseChartsPanel::build(BuildContext&) const {
  const ExpenseDashboard d = dashboard;
  return LayoutBuilder{.key = key, .builder = [d](BuildContext&, const Constraints& constraints) -> Node {
    const double width = constraints.maxWidth;
    // The width of one card is settled first, and Wrap then puts as many of them on a line as fit.
    // Nothing here fixes the number of columns.
    const double each = expenseChartCardWidth(width);
    Nodes cards{
        _ExpenseChartCard{.key = "expense-trend-card", .title = "Spending Trend",
                          .subtitle = "Approved and paid expenses, last six months", .icon = "show_chart",
                          .chart = _ExpenseTrendChart{.rows = d.byMonth}},
        _ExpenseChartCard{.key = "expense-status-card", .title = "Expense Status",
                          .subtitle = "Where current spend sits in the approval flow", .icon = "donut_large",
                          .chart = _ExpenseStatusDonutChart{.rows = d.byStatus}},
        _ExpenseChartCard{.key = "expense-category-card", .title = "Top Categories",
                          .subtitle = "Highest spend groups based on recognized expenses", .icon = "bar_chart",
                          .chart = _ExpenseCategoryBarChart{.rows = d.byCategory}}};
    Nodes sized;
    for (auto& card : cards) sized.push_back(SizedBox{.width = each, .child = std::move(card)});
    return Wrap{.spacing = 12, .runSpacing = 12, .children = std::move(sized)};
  }};
}

Node _ExpenseChartCard::build(BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  // Title and subtitle are held to one line each, so a long text is cut and does not make one
  // card's header taller than its neighbours'.
  Node header = Row{
      .gap = 10,
      .children = {Box{.width = 32.0, .height = 32.0, .alignment = alignment::center, .color = kPrimaryBlue.withOpacity(0.1),
                       .radius = BorderRadius::all(8), .child = Icon{.name = icon, .size = 18, .color = kPrimaryBlue}},
                   Expanded{.child = Column{.gap = 2,
                                            .crossAxisAlignment = CrossAxisAlignment::stretch,
                                            .mainAxisSize = MainAxisSize::min,
                                            .children = {Text{.text = title, .style = {.weight = 800, .color = tones.strong},
                                                              .maxLines = 1},
                                                         Text{.text = subtitle, .style = {.size = 12, .color = tones.muted},
                                                              .maxLines = 1}}}}}};
  // The fixed height around the chart keeps the card the same size whether the chart draws its
  // data or its empty panel.
  return _Panel{.key = key,
                .child = Column{.gap = 12,
                                .crossAxisAlignment = CrossAxisAlignment::stretch,
                                .mainAxisSize = MainAxisSize::min,
                                .children = {std::move(header), SizedBox{.height = chartHeight, .child = chart}}}};
}

Node _ExpenseTrendChart::build(BuildContext&) const {
  const auto points = expenseTrendPoints(rows, wallClockNow());
  const double peak = expenseChartPeak(points);
  // A peak of zero or less covers rows that exist but carry no spending. Going on would give the
  // chart an axis whose top is 0 * 1.18 = 0.
  if (points.empty() || peak <= 0) return chartEmpty("expense-trend-empty", "No spending recorded yet");
  std::vector<std::string> months;
  std::vector<double> values;
  for (const auto& point : points) {
    const Date date = localDateOf(point.month);
    // The calendar month counts from 1 and is taken down to an index from 0: March is 3 and
    // becomes 2. The step through unsigned is needed because a chrono month converts to unsigned
    // and not straight to int.
    months.push_back(monthAbbreviation(static_cast<int>(static_cast<unsigned>(date.month())) - 1));
    values.push_back(point.amount);
  }
  // The axis ends 18% above the highest month, so a peak of 1000 gives a top of 1180 and the
  // smoothed line has room above its highest point.
  return LineChart{.key = key,
                   .categories = std::move(months),
                   .series = {{.label = "Spend", .color = kPrimaryBlue, .values = std::move(values)}},
                   .smooth = true,
                   .area = true,
                   .height = kChartHeight,
                   .maxValue = peak * 1.18,
                   .formatValue = [](double value) { return PriceFormatter::formatAxisCompact(value); }};
}

Node _ExpenseStatusDonutChart::build(BuildContext&) const {
  const auto points = expenseStatusPoints(rows);
  // The sum is needed before the loop below, as each legend line states its amount as a share of
  // it.
  double total = 0;
  for (const auto& point : points) total += point.amount;
  // Statuses that are present but add up to nothing also count as empty, so the shares further
  // down have a positive total to work with.
  if (total <= 0) return chartEmpty("expense-status-empty", "No status data yet");
  std::vector<DonutSlice> slices;
  Nodes legend;
  for (std::size_t i = 0; i < points.size(); ++i) {
    slices.push_back({.label = _humanLabel(points[i].label), .value = points[i].amount, .color = expenseDonutColor(i)});
    // Every status gets a slice, but the legend stops at five lines to stay within the card. With
    // seven statuses the last two are drawn without a legend line, and the shares listed then need
    // not add up to the whole. Slice and line take their colour from the same index, which is what
    // ties them together.
    if (i < 5) {
      legend.push_back(_ChartLegendRow{.color = expenseDonutColor(i),
                                       .label = _humanLabel(points[i].label),
                                       .value = expenseShareText(points[i].amount, total)});
    }
  }
  return Row{.key = key,
             .gap = 12,
             .children = {Expanded{.child = Center{.child = DonutChart{.slices = std::move(slices),
                                                                       .size = 208,
                                                                       .thickness = 58,
                                                                       .formatValue = [](double v) {
                                                                         return PriceFormatter::formatCompact(v);
                                                                       }}}},
                          Expanded{.child = Column{.gap = 8,
                                                   .mainAxisAlignment = MainAxisAlignment::center,
                                                   .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                   .children = std::move(legend)}}}};
}

Node _ExpenseCategoryBarChart::build(BuildContext&) const {
  const auto points = expenseCategoryPoints(rows);
  const double peak = expenseChartPeak(points);
  // The peak serves this test alone; unlike the trend chart, the bar chart is given no maximum and
  // sets its own scale.
  if (points.empty() || peak <= 0) return chartEmpty("expense-category-empty", "No category data yet");
  std::vector<std::string> labels;
  std::vector<double> values;
  // Labels and values are filled in step, so entry i of one belongs to entry i of the other. The
  // label goes through expenseBarLabel to suit the space under a bar.
  for (const auto& point : points) {
    labels.push_back(expenseBarLabel(point.label));
    values.push_back(point.amount);
  }
  return BarChart{.key = key,
                  .categories = std::move(labels),
                  .series = {{.label = "Spend", .color = kPrimaryBlue, .values = std::move(values)}},
                  .height = kChartHeight,
                  .formatValue = [](double value) { return PriceFormatter::formatAxisCompact(value); }};
}

Node _ChartLegendRow::build(BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  // The label takes the room left between swatch and value and is cut to one line, so a long
  // status name does not push the share out of the row.
  return Row{.key = key,
             .gap = 8,
             .children = {Box{.width = 10.0, .height = 10.0, .color = color, .radius = BorderRadius::all(2)},
                          Expanded{.child = Text{.text = label, .style = {.size = 12, .color = tones.muted}, .maxLines = 1}},
                          Text{.text = value, .style = {.size = 12, .weight = 700, .color = tones.strong}, .maxLines = 1}}};
}

Node _TopCategories::build(BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  Nodes lines{Text{.text = "Top P&L Categories", .style = {.weight = 800, .color = tones.strong}}};
  // Each line brings its bar length as a ready fraction, so nothing is scaled here. The fixed
  // widths of 140 for the label and 96 for the amount make the bars start and end at the same
  // place in each row, which is what lets their lengths be compared.
  for (const auto& line : topCategoryLines(rows)) {
    lines.push_back(Row{
        .gap = 10,
        .children = {SizedBox{.width = 140.0, .child = Text{.text = line.label, .style = {.color = tones.strong}, .maxLines = 1}},
                     Expanded{.child = LinearProgress{.value = line.fraction, .height = 6, .color = kPrimaryBlue,
                                                      .background = tones.border}},
                     SizedBox{.width = 96.0,
                              .child = Text{.text = PriceFormatter::formatCompact(line.amount),
                                            .style = {.weight = 700, .color = tones.strong},
                                            .maxLines = 1,
                                            .align = TextAlign::end}}}});
  }
  return Column{.key = key,
                .gap = 10,
                .crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min,
                .children = std::move(lines)};
}

Node _DashboardSkeleton::build(BuildContext&) const {
  return LayoutBuilder{.key = key, .builder = [](BuildContext&, const Constraints& constraints) -> Node {
    const double width = constraints.maxWidth;
    Nodes panels;
    // Four panels stand for the four stat cards, set with the same grid call, column rule and gap
    // as the real ones, so the columns stay where they are when the figures arrive. The charts
    // have no placeholder.
    for (int i = 0; i < 4; ++i) {
      panels.push_back(SkeletonPanel{
          .height = 154,
          .child = Column{.gap = 10,
                          .crossAxisAlignment = CrossAxisAlignment::start,
                          .mainAxisSize = MainAxisSize::min,
                          .children = {Row{.children = {SkeletonCircle{.size = 34}, Spacer{}, SkeletonLine{.width = 20, .height = 10}}},
                                       SkeletonLine{.width = 110, .height = 12}, SkeletonLine{.width = 150, .height = 24},
                                       SkeletonLine{.width = 120, .height = 10}}}});
    }
    return grid(width, expenseDashboardColumns(width), 10, std::move(panels));
  }};
}
