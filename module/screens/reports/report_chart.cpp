/*
 * Turns the rows of a report document into a chart panel with a metric dropdown, chart type tabs,
 * a strip of four figures, a drawing and a legend. On each build the panel picks a numeric metric
 * column and a label column, reads both from the rows into coloured points, and derives the
 * statistics, drawing and legend from that one list. Geometry is computed apart from painting,
 * from the points and the canvas size. The panel's only own state is the chosen metric and chart
 * type; both change through setState and are reset when the document's id or period changes. An
 * empty point list must be turned away before the strip and the painter, because both index into
 * it.
 */
#include "screens/reports/report_chart.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include <fmt/format.h>

#include "core/utils/typed_number.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "screens/reports/report_kit.hpp"
#include "screens/shared/report_values.hpp"
#include "ui/charts.hpp"
#include "ui/pickers.hpp"
#include "ui/utf8.hpp"

namespace reports {

using namespace ui;

namespace {

// The colours that follow the category accent. `_chartPaletteColor` cycles through the accent plus
// these seven, so a change in their number must be matched by its modulus of 8.
constexpr std::array<std::uint32_t, 7> kPalette{0x2457D9, 0xB8570F, 0x7038D6, 0x0A85A6, 0xC2410C, 0x0E8F5C, 0xC5157B};
// Order is priority, and a word matches anywhere inside a column key. "gross_sales" therefore has
// to stand before "sales", which would match the same key and others besides.
constexpr std::array<std::string_view, 9> kPreferredMetricWords{"tax_collected", "gross_sales", "revenue", "sales", "amount",
                                                                "total", "value", "quantity", "orders"};

// Plot insets of the cartesian chart.
constexpr double kPlotLeft = 58;
// `_cartesianGeometry` takes 86 from the width and 90 from the height. With these insets that
// leaves 28 at the right and 64 below the plot, where the point labels go, so the numbers have to
// change together.
constexpr double kPlotTop = 26;

Color mutedOf(const Theme& theme) { return orFallback(theme.colors.onSurfaceVariant, theme.colors.onSurface); }

// A number with at most `decimals` decimals, trailing zeros left out.
std::string trimmedFixed(double value, int decimals) {
  // Rounds to the fixed number of decimals first and then strips zeros: 12.50 with two decimals
  // becomes "12.5", and 12.00 becomes "12".
  std::string text = fmt::format("{:.{}f}", value, decimals);
  // Without a decimal point the zeros are significant: "100" must not shrink to "1".
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  // A small negative such as -0.001 rounds to "-0.00" and is stripped to "-0", which would put a
  // minus sign before zero.
  return inTypedForm(text == "-0" ? "0" : text);
}

// The number a chart cell holds: a number as it is; any other value's text without its commas.
std::optional<double> chartNumber(const ordered_json& value) {
  // A JSON number skips the text route, so no precision is lost in formatting and reading it back.
  if (value.is_number()) return value.get<double>();
  std::string text = value.is_string() ? value.get<std::string>() : _ownText(value);
  // Grouping commas go before parsing: "1,250.50" is read as "1250.50".
  std::erase(text, ',');
  // An empty result means the text holds no number; `_chartDataFor` then leaves the row out
  // instead of plotting a zero.
  return _reportNumber(ordered_json(std::move(text)));
}

// Returns a pointer into the row, valid only while the row lives and is not modified. Null means
// the row is not an object or lacks the key; a key that holds a JSON null still gives a pointer.
const ordered_json* cell(const ordered_json& row, const std::string& key) {
  if (!row.is_object()) return nullptr;
  const auto found = row.find(key);
  return found == row.end() ? nullptr : &*found;
}

// Identifies a report run by its id and period, not by its rows. The same report fetched again for
// the same dates counts as the same run, so the user's metric and chart type are kept. No document
// gives an empty string.
std::string documentRun(const std::shared_ptr<const ReportDocument>& document) {
  if (!document) return {};
  return document->id + "\n" + document->period.startDate + "\n" + document->period.endDate;
}

// ---- Header and strip

struct MetricSelector {
  std::string current;
  std::vector<ReportColumn> numeric;
  std::function<void(std::string)> onChanged;
  Node build(BuildContext&) const {
    std::vector<DropdownOption> options;
    for (const ReportColumn& column : numeric) options.push_back({.value = column.key, .label = column.label});
    // The dropdown's callback gets its own copy of the handler, because it can be called after
    // this selector object is gone.
    auto changed = onChanged;
    // A cleared choice arrives as an empty optional and is ignored, so the chart keeps its current
    // metric.
    return Dropdown{.key = "report-chart-metric", .value = current, .options = std::move(options),
                    .onChanged = [changed](const std::optional<std::string>& key) {
                      if (key && changed) changed(*key);
                    },
                    .label = "Graph metric"};
  }
};

// Tab indexes are cast straight to and from the enum. The loop must list the types in the order of
// their numeric values, starting at zero, or a tab would select another chart than the one it
// names.
Node chartTypeSelector(_ReportChartType current, std::function<void(_ReportChartType)> onChanged) {
  std::vector<TavrinTabItem> items;
  for (auto type : {_ReportChartType::column, _ReportChartType::line, _ReportChartType::donut}) {
    items.push_back({.label = _chartTypeLabel(type), .icon = _chartTypeIcon(type)});
  }
  return TavrinTabs{.key = "report-chart-type", .selectedIndex = static_cast<int>(current),
                    .onChanged = [onChanged = std::move(onChanged)](int index) {
                      onChanged(static_cast<_ReportChartType>(index));
                    },
                    .items = std::move(items), .framed = false, .showDescriptions = false};
}

struct ChartStatCard {
  Key key = {};
  std::string label, value, icon;
  Node build(BuildContext& context) const {
    const Theme& theme = context.theme();
    const _Tokens tokens = _Tokens::of(theme);
    return Box{.key = key, .padding = EdgeInsets::all(12), .color = tokens.surfaceAlt,
               .border = {.color = tokens.border, .width = 1}, .radius = BorderRadius::all(14),
               .child = Row{.gap = 10,
                            .children = {Icon{.name = icon, .size = 20, .color = theme.colors.primary},
                                         Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                  .children = {Text{.text = label,
                                                                                    .style = {.size = 11, .color = mutedOf(theme)},
                                                                                    .maxLines = 1},
                                                                               Text{.text = value,
                                                                                    .style = {.size = 14, .weight = 800,
                                                                                              .tabularFigures = true},
                                                                                    .maxLines = 1, .softWrap = false}}}}}}};
  }
};

// Needs at least one point, and statistics computed from this same list: `highest` and `lowest`
// are indexes into it.
Node statStrip(const std::string& kind, const std::vector<_ReportChartDatum>& points, const _ReportChartStats& stats) {
  const _ReportChartDatum& highest = points[stats.highest];
  const _ReportChartDatum& lowest = points[stats.lowest];
  // `_formatValueCompact` reads JSON values, so the two computed figures are wrapped before their
  // addresses are passed.
  const ordered_json total = stats.total, average = stats.average;
  std::vector<ChartStatCard> cards{
      {.key = "report-chart-stat-total", .label = "Total", .value = _formatValueCompact(&total, kind), .icon = "summarize"},
      {.key = "report-chart-stat-average", .label = "Average", .value = _formatValueCompact(&average, kind), .icon = "balance"},
      {.key = "report-chart-stat-highest", .label = "Highest", .value = highest.label + " · " + highest.displayValue,
       .icon = "trending_up"},
      {.key = "report-chart-stat-lowest", .label = "Lowest", .value = lowest.label + " · " + lowest.displayValue,
       .icon = "trending_down"}};
  // The builder runs later, at layout, when the points and statistics may be gone. It therefore
  // owns finished cards whose texts are already formatted.
  return LayoutBuilder{.builder = [cards = std::move(cards)](BuildContext&, const Constraints& constraints) -> Node {
    if (constraints.maxWidth >= 700) {
      // Four equal cards share what is left after three gaps of 10: at a width of 700 each gets
      // (700 - 30) / 4 = 167.5.
      const double width = (constraints.maxWidth - 30) / 4;
      Nodes row;
      for (const ChartStatCard& card : cards) row.push_back(SizedBox{.width = width, .child = card});
      return Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(row)};
    }
    Nodes column(cards.begin(), cards.end());
    return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = std::move(column)};
  }};
}

// Shares are taken from absolute values, matching the donut's slices: points of 30 and -10 total
// 40 and read as 75 and 25 percent.
Node legend(const std::vector<_ReportChartDatum>& points) {
  double total = 0;
  for (const _ReportChartDatum& point : points) total += std::abs(point.value);
  Nodes chips;
  // Only the chips are limited. The total above covers all points, so when some points have no
  // chip the percentages shown can add up to less than 100.
  for (std::size_t i = 0; i < points.size() && i < kChartLegendLimit; ++i) {
    const _ReportChartDatum& point = points[i];
    // When all values are zero there is no share to divide by, and the chip shows the point's own
    // formatted value instead.
    const std::string figure = total > 0 ? PriceFormatter::formatWithoutSymbol(std::abs(point.value) / total * 100, 1) + "%" : point.displayValue;
    chips.push_back(Box{.key = Key("report-chart-legend-" + std::to_string(i)), .padding = EdgeInsets::symmetric(6, 10),
                        .maxWidth = 260, .border = {.color = point.color.withOpacity(0.35), .width = 1},
                        .radius = BorderRadius::all(999),
                        .child = Row{.gap = 6, .mainAxisSize = MainAxisSize::min,
                                     .children = {Box{.width = 10, .height = 10, .color = point.color, .circle = true},
                                                  Flexible{.child = Text{.text = point.label, .style = {.size = 12},
                                                                         .maxLines = 1, .softWrap = false}},
                                                  Text{.text = figure, .style = {.size = 12, .weight = 700}, .maxLines = 1}}}});
  }
  return Wrap{.key = "report-chart-legend", .spacing = 10, .runSpacing = 8, .children = std::move(chips)};
}

}  // namespace

std::string _chartTypeLabel(_ReportChartType type) {
  switch (type) {
    case _ReportChartType::column: return "Column";
    case _ReportChartType::line: return "Trend";
    case _ReportChartType::donut: return "Share";
  }
  // Reached only by a value outside the three enumerators, for example one cast from an unexpected
  // tab index.
  return {};
}

std::string _chartTypeIcon(_ReportChartType type) {
  switch (type) {
    case _ReportChartType::column: return "bar_chart";
    case _ReportChartType::line: return "show_chart";
    case _ReportChartType::donut: return "donut_large";
  }
  return {};
}

// Position 0 takes the accent, 1 to 7 the palette, and 8 starts over with the accent, so colours
// repeat after eight rows.
Color _chartPaletteColor(Color accent, std::size_t position) {
  const std::size_t slot = position % 8;
  return slot == 0 ? accent : Color::rgb(kPalette[slot - 1]);
}

// Returns the key of one of the given columns, which lets the caller look the column up without a
// miss. `numeric` must not be empty, since the last resort is its first element.
std::string _validMetricKey(const std::vector<ReportColumn>& numeric, const std::optional<std::string>& selected) {
  // A remembered choice counts only while the column is still there; otherwise the choice falls
  // through to the preferred words.
  if (selected) {
    for (const ReportColumn& column : numeric) {
      if (column.key == *selected) return column.key;
    }
  }
  // Words form the outer loop, so a better word in a later column beats a weaker one in an earlier
  // column: with "orders" before "gross_sales", the result is "gross_sales".
  for (std::string_view word : kPreferredMetricWords) {
    for (const ReportColumn& column : numeric) {
      if (lowerText(column.key).find(word) != std::string::npos) return column.key;
    }
  }
  return numeric.front().key;
}

// Prefers the first column that is not numeric, then settles for any column other than the metric.
// The metric labels itself only when the document has no other column.
ReportColumn _labelColumnFor(const ReportDocument& document, const ReportColumn& metric) {
  for (const ReportColumn& column : document.columns) {
    if (column.key != metric.key && !_isNumericReportColumn(column)) return column;
  }
  for (const ReportColumn& column : document.columns) {
    if (column.key != metric.key) return column;
  }
  return document.columns.empty() ? metric : document.columns.front();
}

std::vector<_ReportChartDatum> _chartDataFor(Color accent, const ReportDocument& document, const ReportColumn& labelColumn,
                                             const ReportColumn& metric) {
  std::vector<_ReportChartDatum> points;
  // The limit counts rows looked at, not points made. Rows skipped for lack of a number are not
  // made up for by later ones.
  const std::size_t count = std::min(document.rows.size(), kChartRowLimit);
  for (std::size_t i = 0; i < count; ++i) {
    const ordered_json& row = document.rows[i];
    const ordered_json* raw = cell(row, metric.key);
    // A missing cell or unreadable number drops the row, so a point's index can differ from its
    // row's index.
    if (!raw) continue;
    const std::optional<double> number = chartNumber(*raw);
    if (!number) continue;
    const ordered_json value = *number;
    // Label fallback and colour both follow the row index `i`: if the second row is skipped, the
    // third is still "Row 3" and keeps the third colour.
    points.push_back({.label = _chartLabel(cell(row, labelColumn.key), "Row " + std::to_string(i + 1)),
                      .value = *number,
                      .displayValue = _formatValueCompact(&value, metric.type),
                      .color = _chartPaletteColor(accent, i)});
  }
  return points;
}

std::string _chartLabel(const ordered_json* value, std::string_view fallback) {
  const std::string text = value ? trimText(value->is_string() ? value->get<std::string>() : _ownText(*value)) : std::string();
  if (text.empty()) return std::string(fallback);
  // Longer labels are cut to 35 characters plus three dots, 38 in all, so a shortened label is no
  // longer than the longest one left whole. The utf8 helpers are used because a cut by bytes could
  // split a character.
  if (utf8::length(text) <= 38) return text;
  return utf8::prefix(text, 35) + "...";
}

// Only "money" takes the compact path; other kinds go to the report's usual formatting, with a
// JSON null standing in for a missing value. For money, a missing or null value gives an empty
// text, while text that is not a number counts as 0.
std::string _formatValueCompact(const ordered_json* value, std::string_view kind) {
  if (kind != "money") return _formatValue(value ? *value : ordered_json(), kind);
  if (!value || value->is_null()) return {};
  double number = 0;
  if (value->is_number()) {
    number = value->get<double>();
  } else {
    number = _reportNumber(ordered_json(value->is_string() ? value->get<std::string>() : _ownText(*value))).value_or(0);
  }
  return PriceFormatter::formatCompact(number);
}

std::string _compactNumber(double value) {
  const double size = std::abs(value);
  const std::string sign = value < 0 ? "-" : "";
  // The bound is 999.5, not 1000, because rounding to no decimals would turn 999.5 into "1000".
  // That value goes on to the units and comes out as "1K".
  if (size < 999.5) {
    // Keeps about three significant digits: 123.4 gives "123", 12.34 gives "12.3" and 1.234 gives
    // "1.23".
    const int decimals = size >= 100 ? 0 : size >= 10 ? 1 : 2;
    return trimmedFixed(value, decimals);
  }
  constexpr std::array<std::pair<double, const char*>, 4> kUnits{{{1e3, "K"}, {1e6, "M"}, {1e9, "B"}, {1e12, "T"}}};
  for (std::size_t u = 0; u < kUnits.size(); ++u) {
    const double scaled = size / kUnits[u].first;
    // From 9.95 up, one decimal would round to 10.0, so decimals stop there: 1,230 gives "1.2K"
    // and 12,300 gives "12K".
    const int decimals = scaled < 9.95 ? 1 : 0;
    const double shown = std::round(scaled * std::pow(10, decimals)) / std::pow(10, decimals);
    // The test uses the rounded figure. 999,600 would read "1000K", so it moves on to the next
    // unit and becomes "1M". The last unit takes whatever is left, however large.
    if (shown < 1000 || u + 1 == kUnits.size()) return sign + trimmedFixed(shown, decimals) + kUnits[u].second;
  }
  return sign + trimmedFixed(size, 0);
}

// Used for the axis ticks and the donut's centre, where space is tight. Each point's own text
// comes from `_formatValueCompact` instead.
std::string _formatCompactMetric(std::string_view kind, double value) {
  if (kind == "money" || kind == "currency") {
    return PriceFormatter::currencySymbol() + " " + _compactNumber(value);
  }
  if (kind == "percent") return PriceFormatter::formatWithoutSymbol(value, 1) + "%";
  return _compactNumber(value);
}

_ReportChartStats _chartStats(const std::vector<_ReportChartDatum>& points) {
  _ReportChartStats stats;
  for (std::size_t i = 0; i < points.size(); ++i) {
    stats.total += points[i].value;
    // Strict comparisons keep the earliest point on a tie: for 5, 9, 9 the highest is index 1.
    if (points[i].value > points[stats.highest].value) stats.highest = i;
    if (points[i].value < points[stats.lowest].value) stats.lowest = i;
  }
  stats.average = points.empty() ? 0 : stats.total / static_cast<double>(points.size());
  return stats;
}

// ---- Drawing

double _CartesianGeometry::yOf(double value) const {
  // Canvas y grows downward, so `lo` lands on the bottom edge and `hi` on the top. With a range of
  // 0 to 100 and a plot from 26 to 226, the value 25 lies at 226 - 0.25 * 200 = 176. `hi` must
  // differ from `lo`.
  return plot.bottom() - (value - lo) / (hi - lo) * plot.height;
}

_CartesianGeometry _cartesianGeometry(const std::vector<_ReportChartDatum>& points, Size size) {
  _CartesianGeometry g;
  // A canvas of 400 by 320 gives a plot of 314 by 230. The floor of 80 keeps the sizes positive on
  // a very small canvas, at the price of a plot that can reach past its edge.
  g.plot = {kPlotLeft, kPlotTop, std::max(size.width - 86, 80.0), std::max(size.height - 90, 80.0)};
  // Both bounds start at zero, so the range handed to the axis includes it even when all values
  // lie on one side. Bars need that baseline to grow from.
  double smallest = 0, greatest = 0;
  std::vector<double> values;
  for (const _ReportChartDatum& point : points) {
    smallest = std::min(smallest, point.value);
    greatest = std::max(greatest, point.value);
    values.push_back(point.value);
  }
  // The grid's ticks are round numbers, whole ones for counts, so an empty or small axis never reads 0.25.
  const ui::NiceRange axis = ui::niceRange(smallest, greatest, 4, ui::wholeValues(values));
  g.lo = axis.min;
  g.hi = axis.max;
  g.step = axis.step;
  const std::size_t n = points.size();
  // Leaves before the division by `n`; the axis is already set, while the slots, points and bars
  // stay unset.
  if (n == 0) return g;
  // Each point owns an equal slot and sits at its middle. Ten points on a plot 314 wide get slots
  // of 31.4 and bars of about 16.3.
  g.slot = g.plot.width / static_cast<double>(n);
  g.barWidth = std::clamp(0.52 * g.slot, 10.0, 44.0);
  g.zeroY = g.yOf(0);
  for (std::size_t i = 0; i < n; ++i) {
    const Offset centre{kPlotLeft + static_cast<double>(i) * g.slot + g.slot / 2, g.yOf(points[i].value)};
    g.points.push_back(centre);
    // Ordering the two edges keeps a bar's height from going negative: a positive value rises from
    // the zero line and a negative one hangs below it.
    const double top = std::min(centre.y, g.zeroY), bottom = std::max(centre.y, g.zeroY);
    g.bars.push_back({centre.x - g.barWidth / 2, top, g.barWidth, bottom - top});
  }
  // Rounds n / 6 up, so at most six labels are drawn: 6 points label each one, 7 label every
  // second, 13 every third.
  g.labelStep = std::max<std::size_t>(1, (n + 5) / 6);
  return g;
}

_DonutGeometry _donutGeometry(const std::vector<_ReportChartDatum>& points, Size size) {
  _DonutGeometry g;
  g.centre = {size.width / 2, size.height / 2 - 6};
  g.radius = 0.29 * std::min(size.width, size.height);
  // The ring is at least 22 thick; on small canvases that outweighs the 28 percent of the radius.
  g.thickness = std::max(0.28 * g.radius, 22.0);
  // Slices are sized by absolute value, so a negative point takes up room like a positive one.
  for (const _ReportChartDatum& point : points) g.total += std::abs(point.value);
  if (g.total <= 0) return g;
  // Starts at twelve o'clock, because angle zero points to the right.
  double angle = -std::numbers::pi / 2;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double full = std::abs(points[i].value) / g.total * 2 * std::numbers::pi;
    // A zero value gets no arc. Arcs can thus be fewer than points, which is why each one stores
    // the index of its point.
    if (full <= 0) continue;
    // Shortens the arc by 0.018 radians to part it from its neighbour, but leaves at least 0.01 so
    // a tiny share still shows. The angle then advances by the full share, so the slices together
    // still make one turn.
    g.arcs.push_back({.point = i, .start = angle, .sweep = std::max(full - 0.018, 0.01)});
    angle += full;
  }
  return g;
}

void _drawText(CanvasContext& canvas, const std::string& text, Offset topLeft, TextAlign align, const TextStyle& style,
               double maxWidth) {
  // Measures the text on one line first, to tell whether it fits the width it is given.
  const TextLayout own = canvas.measureText({.text = text, .style = style, .maxWidth = 0, .maxLines = 1});
  if (own.size.width <= maxWidth) {
    // The extra 0.5 leaves room for rounding, so text that just fits is not cut by its own
    // measured width.
    canvas.drawText({.text = text, .style = style, .maxWidth = own.size.width + 0.5, .maxLines = 1}, topLeft);
    return;
  }
  // Text that is too wide may take a second line and ends in an ellipsis after that.
  canvas.drawText({.text = text, .style = style, .maxWidth = maxWidth, .maxLines = 2, .ellipsis = true, .align = align},
                  topLeft);
}

void _ReportChartPainter::paint(CanvasContext& canvas, Size size) const {
  // Both drawing paths can rely on at least one point; the line chart reads the first and last
  // without checking.
  if (points.empty()) return;
  if (type == _ReportChartType::donut) {
    _drawDonut(canvas, size);
  } else {
    _drawCartesian(canvas, size, type == _ReportChartType::column);
  }
}

bool _ReportChartPainter::shouldRepaint(const _ReportChartPainter& previous) const { return !(*this == previous); }

void _ReportChartPainter::_drawCartesian(CanvasContext& canvas, Size size, bool bars) const {
  const _CartesianGeometry g = _cartesianGeometry(points, size);
  const double right = g.plot.right(), bottom = g.plot.bottom();
  const double range = g.hi - g.lo;
  const TextStyle small{.size = 10, .weight = 700, .color = muted};
  // Rounding to the nearest whole step absorbs floating point error: a quotient of 3.9999999 must
  // count as 4, or the top grid line would be missing.
  const int steps = static_cast<int>(std::lround(range / g.step));
  for (int k = 0; k <= steps; ++k) {
    // Each tick is computed from `lo` rather than by repeated adding, so errors do not build up. A
    // range of 0 to 100 with a step of 25 draws five lines.
    const double value = g.lo + k * g.step;
    const double y = g.yOf(value);
    canvas.drawLine({kPlotLeft, y}, {right, y}, {.color = grid.withOpacity(0.7), .strokeWidth = 1.0});
    // The label box runs from 8 to 54, just short of the plot's left edge at 58, and is raised by
    // 8 to sit level with its grid line.
    _drawText(canvas, _formatCompactMetric(valueKind, value), {8, y - 8}, TextAlign::end, small, 46);
  }
  const Paint axis{.color = muted.withOpacity(0.45), .strokeWidth = 1.2};
  canvas.drawLine({kPlotLeft, kPlotTop}, {kPlotLeft, bottom}, axis);
  canvas.drawLine({kPlotLeft, bottom}, {right, bottom}, axis);

  if (bars) {
    for (std::size_t i = 0; i < points.size(); ++i) {
      const Rect& bar = g.bars[i];
      const Color color = points[i].color;
      canvas.drawRoundedRect(bar, BorderRadius::all(8),
                             {.color = color,
                              .gradient = CanvasGradient{.colors = {color, color.withOpacity(0.55)},
                                                         .from = {bar.x, bar.top()}, .to = {bar.x, bar.bottom()}}});
      canvas.drawCircle({g.points[i].x, bar.top()}, std::min(g.barWidth / 4, 3.4), {.color = color});
    }
  } else {
    Path line;
    line.moveTo(g.points.front());
    for (std::size_t i = 1; i < g.points.size(); ++i) {
      const Offset from = g.points[i - 1], to = g.points[i];
      const double middle = (from.x + to.x) / 2;
      // Both control points lie halfway across, each at the height of its nearer end. The curve
      // therefore leaves and meets each point level, and does not rise or dip beyond the two
      // values it joins.
      line.cubicTo({middle, from.y}, {middle, to.y}, to);
    }
    // The fill reuses the finished curve and closes it along the bottom of the plot. It is drawn
    // before the stroke so that the line stays on top.
    Path area = line;
    area.lineTo({g.points.back().x, bottom}).lineTo({g.points.front().x, bottom}).close();
    canvas.drawPath(area, {.color = accent.withOpacity(0.18),
                           .gradient = CanvasGradient{.colors = {accent.withOpacity(0.18), accent.withOpacity(0.02)},
                                                      .from = {0, g.plot.top()}, .to = {0, bottom}}});
    canvas.drawPath(line, {.color = accent, .stroke = true, .strokeWidth = 3.2, .cap = StrokeCap::round});
    for (std::size_t i = 0; i < points.size(); ++i) {
      // A white disc one unit larger than the coloured one leaves a thin ring that sets the point
      // off from the line.
      canvas.drawCircle(g.points[i], 5, {.color = white});
      canvas.drawCircle(g.points[i], 4, {.color = points[i].color});
    }
  }

  // A label may spread over the slots of the unlabelled points after it, less 4 as a gap. With
  // slots of 31.4 and every second point labelled, that is 58.8; the floor is 42.
  const double labelWidth = std::max(static_cast<double>(g.labelStep) * g.slot - 4, 42.0);
  for (std::size_t i = 0; i < points.size(); i += g.labelStep) {
    const double x = kPlotLeft + static_cast<double>(i) * g.slot + g.slot / 2 - 0.48 * g.slot;
    _drawText(canvas, points[i].label, {x, bottom + 10}, TextAlign::center, small, labelWidth);
  }
}

void _ReportChartPainter::_drawDonut(CanvasContext& canvas, Size size) const {
  const _DonutGeometry g = _donutGeometry(points, size);
  // The pale full ring goes down first, so it shows through between the arcs and still gives a
  // shape when there is nothing to share out.
  canvas.drawCircle(g.centre, g.radius, {.color = grid.withOpacity(0.55), .stroke = true, .strokeWidth = g.thickness});
  if (g.total <= 0) {
    _drawText(canvas, "No positive values", {0, g.centre.y - 8}, TextAlign::center, {.size = 13, .weight = 800, .color = muted},
              size.width);
    return;
  }
  for (const _DonutArc& arc : g.arcs) {
    canvas.drawArc(g.centre, g.radius, arc.start, arc.start + arc.sweep,
                   {.color = points[arc.point].color, .strokeWidth = g.thickness, .cap = StrokeCap::round});
  }
  const double middle = size.width / 2;
  // The box reaches 0.75 of the radius to each side of the middle, which keeps the caption inside
  // the ring.
  _drawText(canvas, "Total", {middle - 0.75 * g.radius, g.centre.y - 22}, TextAlign::center,
            {.size = 12, .weight = 700, .color = muted}, 1.5 * g.radius);
  // This total adds absolute values, as the slices do. For 30 and -10 it reads 40, while the
  // strip's signed total is 20.
  _drawText(canvas, _formatCompactMetric(valueKind, g.total), {middle - 0.82 * g.radius, g.centre.y - 4}, TextAlign::center,
            {.size = 20, .weight = 900, .color = text}, 1.64 * g.radius);
}

// ---- The panel

void _ReportChartPanel::didUpdateProps(const _ReportChartPanelProps& old) {
  // Runs on new props. The same id and period keep the user's choices even if the rows changed;
  // another report or period drops them, since the old metric may not suit it.
  if (documentRun(old.document) == documentRun(props().document)) return;
  _selectedMetricKey.reset();
  _chartType = _ReportChartType::column;
}

void _ReportChartPanel::selectMetric(std::string key) {
  setState([&] { _selectedMetricKey = std::move(key); });
}

void _ReportChartPanel::selectChartType(_ReportChartType type) {
  setState([&] { _chartType = type; });
}

Node _ReportChartPanel::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const _Tokens tokens = _Tokens::of(theme);
  // A copy of the shared pointer keeps the rows alive until this build is done.
  const std::shared_ptr<const ReportDocument> document = props().document;
  std::vector<ReportColumn> numeric;
  if (document) {
    for (const ReportColumn& column : document->columns) {
      if (_isNumericReportColumn(column)) numeric.push_back(column);
    }
  }
  const auto emptyBlock = [](const char* title, const char* message) -> Node {
    return _SurfaceCard{.key = "report-chart-empty",
                        .child = _InlineEmpty{.icon = "insert_chart", .title = title, .message = message, .compact = true}};
  };
  // Past this check the document exists and `numeric` has an element, which `_validMetricKey`
  // needs for its fallback.
  if (!document || document->rows.empty() || numeric.empty()) {
    return emptyBlock("No chart data yet", "This report needs rows with numeric values before a graph can be drawn.");
  }
  const std::string metricKey = _validMetricKey(numeric, _selectedMetricKey);
  // The search cannot miss, because `_validMetricKey` returns the key of one of these columns; the
  // result is therefore used without comparing it to the end.
  const ReportColumn metric = *std::find_if(numeric.begin(), numeric.end(), [&](const ReportColumn& c) { return c.key == metricKey; });
  const ReportColumn labelColumn = _labelColumnFor(*document, metric);
  const Color accent = _categoryColor(theme, document->category);
  std::vector<_ReportChartDatum> points = _chartDataFor(accent, *document, labelColumn, metric);
  // Rows can exist without one readable number in the chosen metric. This exit has to come before
  // the statistics strip, which reads the points at `highest` and `lowest`.
  if (points.empty()) return emptyBlock("No graph values", "Choose another metric or date range.");
  const _ReportChartStats stats = _chartStats(points);

  const std::string title = metric.label + " by " + labelColumn.label;
  const std::string subtitle =
      "Graphing " + std::to_string(points.size()) + " row" + (points.size() == 1 ? "" : "s") + " from the current report result.";
  // Measures the whole screen, while `narrow` below measures the space the header is given. In a
  // tight column on a wide screen the header stacks but the tabs keep their natural width.
  const bool narrowScreen = context.metrics().size.width < 520;
  const _ReportChartType type = _chartType;
  auto onMetric = [this](std::string key) { selectMetric(std::move(key)); };
  auto onType = [this](_ReportChartType chosen) { selectChartType(chosen); };
  Node titleBlock = Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                        .children = {Box{.key = "report-chart-kind", .width = 40, .height = 40, .alignment = alignment::center,
                                         .color = accent.withOpacity(0.12), .radius = BorderRadius::all(12),
                                         .child = Icon{.name = _chartTypeIcon(type), .size = 22, .color = accent}},
                                     Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                              .children = {Text{.text = title, .style = {.size = 15, .weight = 800}},
                                                                           Text{.text = subtitle,
                                                                                .style = {.size = 12, .color = mutedOf(theme)}}}}}}};
  // The builder runs at layout, after this function has returned, so it captures its values by
  // copy.
  Node header = LayoutBuilder{
      .key = "report-chart-header",
      .builder = [=](BuildContext&, const Constraints& constraints) -> Node {
        const bool narrow = constraints.maxWidth < 680;
        Node selector = MetricSelector{.current = metricKey, .numeric = numeric, .onChanged = onMetric};
        Node tabs = chartTypeSelector(type, onType);
        Node controls = Wrap{.spacing = 10, .runSpacing = 10,
                             .children = {narrow ? Node(SizedBox{.width = constraints.maxWidth, .child = selector})
                                                 : Node(SizedBox{.width = 260, .child = selector}),
                                          narrowScreen ? Node(SizedBox{.width = constraints.maxWidth, .child = tabs}) : tabs}};
        if (narrow) {
          return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                        .children = {titleBlock, controls}};
        }
        return Row{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::start,
                   .children = {Expanded{.child = titleBlock},
                                Flexible{.child = Align{.alignment = alignment::topRight, .child = controls}}}};
      }};

  // The painter holds its own copy of the points and colours, and the canvas callback copies the
  // painter, so painting does not depend on anything local to this build.
  const _ReportChartPainter painter{.points = points, .type = type, .valueKind = metric.type, .accent = accent,
                                    .grid = tokens.border, .muted = mutedOf(theme), .text = theme.colors.onSurface};
  Node canvas = Box{.key = "report-chart-canvas", .color = tokens.card, .border = {.color = tokens.border, .width = 1},
                    .radius = BorderRadius::all(14), .clip = true,
                    .child = Canvas{.height = ResponsiveBreakpoints::isMobile(context) ? 320.0 : 420.0,
                                    .paint = [painter](CanvasContext& c, Size size) { painter.paint(c, size); },
                                    .semanticLabel = title}};
  return _SurfaceCard{.key = "report-chart-panel",
                      .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                      .children = {std::move(header), statStrip(metric.type, points, stats), std::move(canvas),
                                                   legend(points)}}};
}

}  // namespace reports
