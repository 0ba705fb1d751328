/*
 * Turns chart data into nodes, going from values to an axis scale, from the scale to rectangles or
 * points, and from those to drawing. Bar and line charts compute their geometry in one place and
 * use it for both the paint and the regions callback, so tooltips and taps sit on what is drawn.
 * Those callbacks run after build has returned, so they capture copies of the chart and of the
 * theme colours. The donut is also painted on a canvas but has no regions, while ranked bars and
 * the legend are put together from ordinary layout nodes.
 */
#include "ui/charts.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "ui/layout.hpp"
#include "ui/overlay.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"

namespace ui {

// Picks the smallest step of 1, 2, 2.5, 5 or 10 times a power of ten that covers the value in
// `ticks` steps, then rounds the top up to a multiple of it. For 87 in 4 ticks the rough step is
// 21.75, the chosen one 25 and the top 100.
NiceScale niceScale(double value, int ticks, bool whole) {
  ticks = std::max(1, ticks);
  // Written as a negated test so that NaN lands here too. The scale returned still has a positive
  // top and step, so callers can divide by them.
  if (!(value > 0) || !std::isfinite(value)) return {double(ticks), 1.0};
  const double rough = value / ticks;
  const double magnitude = std::pow(10, std::floor(std::log10(rough)));
  // Stands when the loop accepts no candidate. For a whole scale of 1 in 20 ticks the candidates
  // end at 0.1 and are all skipped; the step is then raised to 1 below.
  double step = magnitude * 10;
  for (double f : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    const double candidate = f * magnitude;
    // For 9 in 4 ticks the rough step is 2.25; 2.5 would fit but is skipped, so the step is 5 and
    // the top 10.
    if (whole && (candidate < 1 || candidate != std::floor(candidate))) continue;  // 0.5 or 2.5 counts
    // The small tolerance keeps a rough step that equals a candidate, give or take rounding, from
    // jumping to the next one.
    if (rough <= candidate * (1 + 1e-12)) {
      step = candidate;
      break;
    }
  }
  if (whole) step = std::max(step, 1.0);
  // The subtraction absorbs rounding in the quotient, which could otherwise add an empty step
  // above a value lying on a grid line.
  return {std::ceil(value / step - 1e-9) * step, step};
}

// Extends the scale below zero. Without a finite negative value the range starts at 0 and is
// niceScale's own.
NiceRange niceRange(double lowest, double highest, int ticks, bool whole) {
  if (!(lowest < 0) || !std::isfinite(lowest)) {
    const NiceScale nice = niceScale(highest, ticks, whole);
    return {0, nice.max, nice.step};
  }
  // One step, sized by the larger of the two distances from zero, serves both sides, so zero falls
  // on a grid line. For -30 to 80 in 4 ticks the step is 20 and the range -40 to 80, which is six
  // steps: `ticks` does not limit the total.
  const double step = niceScale(std::max(highest, -lowest), ticks, whole).step;
  return {-std::ceil(-lowest / step - 1e-9) * step, highest > 0 ? std::ceil(highest / step - 1e-9) * step : 0, step};
}

bool wholeValues(const std::vector<double>& values) {
  // An empty list counts as whole; NaN and infinity do not.
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v) && v == std::floor(v); });
}

namespace {

// One decimal, dropped when it is 0: "1.2", "3".
std::string oneDecimal(double v) {
  std::string s = fmt::format("{:.1f}", v);
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  // A small negative such as -0.04 is formatted as "-0.0" and trimmed to "-0", so the sign is
  // dropped here.
  return s == "-0" ? "0" : s;
}

}  // namespace

// The unit is chosen on the absolute value and the sign put back in front, so negatives use the
// same thresholds: -12500 becomes "-12.5k" and 3000 becomes "3k".
std::string compactMoney(double value) {
  const double a = std::abs(value);
  const char* sign = value < 0 ? "-" : "";
  const auto trim = oneDecimal;
  if (a >= 1e9) return fmt::format("{}{}B", sign, trim(a / 1e9));
  if (a >= 1e6) return fmt::format("{}{}M", sign, trim(a / 1e6));
  if (a >= 1e3) return fmt::format("{}{}k", sign, trim(a / 1e3));
  return fmt::format("{}{}", sign, trim(a));
}

namespace {

// Space left of the plot for the value labels. plotArea reserves it and drawAxes fits its labels
// into it, so both must use the same constant.
constexpr double axisWidth = 44;
constexpr double labelHeight = 22;

// A chart without a formatter of its own falls back to compactMoney.
std::string format(const ValueFormat& f, double v) { return f ? f(v) : compactMoney(v); }

struct ChartColors {
  Color grid, muted, ink;
};

// Resolved while building, so the paint callbacks carry plain colours and need no theme.
ChartColors colorsOf(const Theme& theme) {
  return {theme.colors.outline.withOpacity(0.35), theme.colors.onSurfaceVariant, theme.colors.onSurface};
}

// Grid lines with their values on the left, and the category labels under the plot.
void drawAxes(CanvasContext& c, const Rect& plot, const NiceScale& scale, const std::vector<std::string>& categories,
              const ValueFormat& fmt, const ChartColors& colors, bool centered) {
  // Rounds instead of truncating: 0.3 / 0.1 comes out just below 3 in floating point, and
  // truncation would lose the top line.
  const int steps = int(std::lround(scale.max / scale.step));
  for (int i = 0; i <= steps; ++i) {
    const double v = i * scale.step;
    // Zero sits on the plot's bottom edge and scale.max on its top. In a plot 200 high with a top
    // of 100, the value 25 lies 50 above the bottom.
    const double y = plot.bottom() - plot.height * v / scale.max;
    c.drawLine({plot.x, y}, {plot.right(), y}, {.color = colors.grid, .strokeWidth = 1});
    // The label box is 6 narrower than the axis margin, which leaves a gap before the plot, and it
    // starts 7 above the line so the small text sits beside it.
    c.drawText({.text = format(fmt, v), .style = {.size = 10, .color = colors.muted}, .maxWidth = axisWidth - 6,
                .align = TextAlign::end},
               {0, y - 7});
  }
  const std::size_t n = categories.size();
  if (n == 0) return;
  // Bars sit in the middle of n bands, while line points sit at the ends of n - 1 gaps. A plot 300
  // wide with 4 categories has bands of 75 or gaps of 100. The maximum avoids a division by zero
  // for a single category.
  const double band = plot.width / double(centered ? n : std::max<std::size_t>(1, n - 1));
  for (std::size_t i = 0; i < n; ++i) {
    // For points, the label box begins half a gap to the left, so its centred text falls under the
    // point at plot.x + band * i.
    const double x = centered ? plot.x + band * i : plot.x + band * i - band / 2;
    c.drawText({.text = categories[i], .style = {.size = 10, .color = colors.muted}, .maxWidth = band,
                .align = TextAlign::center},
               {x, plot.bottom() + 6});
  }
}

// Finds the largest total per category when stacked, else the largest single value: 30 and 50 in
// one category give 80 or 50. Negative and missing values count as 0, and values past the last
// category are ignored.
double maxOf(const std::vector<ChartSeries>& series, bool stacked, std::size_t categories) {
  double top = 0;
  for (std::size_t i = 0; i < categories; ++i) {
    double sum = 0;
    for (const auto& s : series) {
      const double v = i < s.values.size() ? std::max(0.0, s.values[i]) : 0;
      sum = stacked ? sum + v : std::max(sum, v);
    }
    top = std::max(top, sum);
  }
  return top;
}

}  // namespace

// The single source of the plot's position for axes, bars, points and regions. A 300 by 200 canvas
// gives x 44, y 8, width 252 and height 170; the maxima stop a tiny canvas from producing negative
// sizes.
Rect plotArea(Size size) {
  return {axisWidth, 8, std::max(0.0, size.width - axisWidth - 4), std::max(0.0, size.height - 8 - labelHeight)};
}

namespace {

// If every value is whole, so are the stacked sums, and one answer serves both kinds of bar chart.
bool wholeSeries(const std::vector<ChartSeries>& series) {
  return std::all_of(series.begin(), series.end(), [](const ChartSeries& s) { return wholeValues(s.values); });
}

// The value axis of a bar chart: its fixed top in four steps, else a nice scale of its values.
NiceScale barScale(const BarChart& chart) {
  // A fixed top of zero or less is passed over in favour of the nice scale, because barRects
  // divides by the top.
  if (chart.maxValue && *chart.maxValue > 0) return {*chart.maxValue, *chart.maxValue / 4};
  return niceScale(maxOf(chart.series, chart.stacked, chart.categories.size()), 4, wholeSeries(chart.series));
}

// The value axis of a line chart: its fixed top in four steps, else a nice scale of its values.
NiceScale lineScale(const LineChart& chart) {
  if (chart.maxValue) return {*chart.maxValue, *chart.maxValue / 4};
  // Lines are not stacked, so the scale covers the largest single value.
  return niceScale(maxOf(chart.series, false, chart.categories.size()), 4, wholeSeries(chart.series));
}

// A series may be shorter than the category list; its missing values read as 0.
double valueAt(const ChartSeries& series, std::size_t i) { return i < series.values.size() ? series.values[i] : 0; }

// A stacked bar's tooltip: the category, then each series' value, then the total.
std::string stackBreakdown(const BarChart& chart, std::size_t category) {
  std::string text = chart.categories[category];
  double total = 0;
  for (const ChartSeries& s : chart.series) {
    const double v = valueAt(s, category);
    // Negative values are listed as they are but add nothing to the total, which matches the bars,
    // where they have no height. Values 5 and -2 give a total of 5.
    total += std::max(0.0, v);
    text += fmt::format("\n{}: {}", s.label, format(chart.formatValue, v));
  }
  return text + fmt::format("\nTotal: {}", format(chart.formatValue, total));
}

}  // namespace

// Returns rectangles indexed by series, then category. Paint and regions both rely on that order
// and on there being an entry for every pair, even one of zero height.
std::vector<std::vector<Rect>> barRects(const BarChart& chart, Size size) {
  const Rect plot = plotArea(size);
  const std::size_t n = chart.categories.size();
  const std::size_t m = chart.series.size();
  std::vector<std::vector<Rect>> out(m, std::vector<Rect>(n));
  if (n == 0 || m == 0) return out;
  const NiceScale scale = barScale(chart);
  const double band = plot.width / n;
  // Bars fill 70% of a band and the rest is split between its two sides. In a band of 100, two
  // series get bars 35 wide, the first starting 15 in.
  const double groupWidth = band * 0.7;
  const double barWidth = chart.stacked ? groupWidth : groupWidth / m;
  for (std::size_t i = 0; i < n; ++i) {
    const double left = plot.x + band * i + (band - groupWidth) / 2;
    double base = 0;
    for (std::size_t s = 0; s < m; ++s) {
      const double v = i < chart.series[s].values.size() ? std::max(0.0, chart.series[s].values[i]) : 0;
      const double h = plot.height * v / scale.max;
      if (chart.stacked) {
        // Series pile up in order, each standing on the summed heights of those before it, so
        // `base` may grow only after the rectangle is placed.
        out[s][i] = {left, plot.bottom() - base - h, barWidth, h};
        base += h;
      } else {
        out[s][i] = {left + barWidth * s, plot.bottom() - h, barWidth, h};
      }
    }
  }
  return out;
}

Node BarChart::build(BuildContext& context) const {
  const ChartColors colors = colorsOf(context.theme());
  // The callbacks hold this copy instead of `this`, since the node may be gone by the time the
  // canvas calls them.
  const BarChart chart = *this;
  return Canvas{.height = height,
                .paint =
                    [chart, colors](CanvasContext& c, Size size) {
                      drawAxes(c, plotArea(size), barScale(chart), chart.categories, chart.formatValue, colors, true);
                      const auto rects = barRects(chart, size);
                      // The segment that ends each stacked bar gets the rounded top.
                      std::vector<std::size_t> topmost(chart.categories.size(), 0);
                      for (std::size_t s = 0; s < rects.size(); ++s) {
                        for (std::size_t i = 0; i < rects[s].size(); ++i) {
                          // Later series lie higher in the stack, so the last one with any height
                          // wins.
                          if (rects[s][i].height > 0) topmost[i] = s;
                        }
                      }
                      for (std::size_t s = 0; s < rects.size(); ++s) {
                        Path bars;
                        for (std::size_t i = 0; i < rects[s].size(); ++i) {
                          const Rect& r = rects[s][i];
                          if (r.height <= 0) continue;
                          const bool top = !chart.stacked || topmost[i] == s;
                          // Side-by-side bars are each rounded at the top; in a stack, lower
                          // segments stay square so that they meet without notches. Narrow bars
                          // limit the radius to half their width.
                          bars.addRoundedRect(r, top ? BorderRadius::top(std::min(4.0, r.width / 2)) : BorderRadius{});
                        }
                        c.drawPath(bars, {.color = chart.series[s].color});
                      }
                    },
                .regions = [chart](Size size) {
                  std::vector<CanvasRegion> regions;
                  const auto rects = barRects(chart, size);
                  std::vector<std::string> breakdowns;
                  if (chart.stacked) {
                    // Built once per category, because the segments of one stack all show the same
                    // text.
                    for (std::size_t i = 0; i < chart.categories.size(); ++i) breakdowns.push_back(stackBreakdown(chart, i));
                  }
                  for (std::size_t s = 0; s < rects.size(); ++s) {
                    for (std::size_t i = 0; i < rects[s].size(); ++i) {
                      const double v = valueAt(chart.series[s], i);
                      // A stacked series with nothing in a category has no segment there.
                      if (chart.stacked && !(v > 0)) continue;
                      // Without a handler the region gets an empty onTap. With one, the handler
                      // receives the category first and the series second, the reverse of the
                      // order in the key.
                      auto tap = chart.onBarTap;
                      regions.push_back({.key = fmt::format("bar-{}-{}", s, i),
                                         .rect = rects[s][i],
                                         .tooltip = chart.stacked ? breakdowns[i]
                                                                  : fmt::format("{} · {}: {}", chart.categories[i], chart.series[s].label,
                                                                                format(chart.formatValue, v)),
                                         .onTap = tap ? std::function<void()>([tap, i, s] { tap(int(i), int(s)); })
                                                      : std::function<void()>{}});
                    }
                  }
                  return regions;
                },
                .semanticLabel = "Bar chart"};
}

Node LineChart::build(BuildContext& context) const {
  const ChartColors colors = colorsOf(context.theme());
  const LineChart chart = *this;
  // Maps one series to canvas points for both callbacks, so the hover areas follow the drawn dots.
  auto pointsOf = [chart](Size size, const ChartSeries& s) {
    const Rect plot = plotArea(size);
    const double top = lineScale(chart).max;
    const std::size_t n = chart.categories.size();
    std::vector<Offset> points;
    // Stops at the shorter of the two lists, so a short series ends early instead of dropping to
    // zero.
    for (std::size_t i = 0; i < n && i < s.values.size(); ++i) {
      // Points run from edge to edge: five categories over a width of 200 are 50 apart. A single
      // category has no gap to divide by and goes in the middle.
      const double x = n > 1 ? plot.x + plot.width * i / (n - 1) : plot.center().x;
      // Values below zero or above the top are pinned to the plot's edges, so the line does not
      // run over the labels.
      points.push_back({x, plot.bottom() - plot.height * std::clamp(s.values[i], 0.0, top) / top});
    }
    return points;
  };
  return Canvas{.height = height,
                .paint =
                    [chart, colors, pointsOf](CanvasContext& c, Size size) {
                      const Rect plot = plotArea(size);
                      const NiceScale scale = lineScale(chart);
                      drawAxes(c, plot, scale, chart.categories, chart.formatValue, colors, false);
                      for (const auto& s : chart.series) {
                        const auto points = pointsOf(size, s);
                        if (points.empty()) continue;
                        Path line;
                        if (chart.smooth) {
                          line.smoothThrough(points);
                        } else {
                          for (const Offset& p : points) line.lineTo(p);
                        }
                        if (chart.area && points.size() > 1) {
                          // The area is closed on a copy, which leaves `line` open; otherwise the
                          // stroke below would also trace the baseline and the sides. One point
                          // encloses nothing, hence the size check.
                          Path fill = line;
                          fill.lineTo({points.back().x, plot.bottom()}).lineTo({points.front().x, plot.bottom()}).close();
                          // The fade spans the whole plot and not the series' own height, so equal
                          // values get equal tint in different series.
                          c.drawPath(fill, {.gradient = CanvasGradient{.colors = {s.color.withOpacity(0.28), s.color.withOpacity(0)},
                                                                       .from = {0, plot.y},
                                                                       .to = {0, plot.bottom()}}});
                        }
                        // Drawn after the fill and before the dots, so neither the line nor the
                        // markers are tinted by their own area.
                        c.drawPath(line, {.color = s.color, .stroke = true, .strokeWidth = 2.5, .cap = StrokeCap::round,
                                          .join = StrokeJoin::round});
                        for (const Offset& p : points) c.drawCircle(p, 3, {.color = s.color});
                      }
                    },
                .regions = [chart, pointsOf](Size size) {
                  std::vector<CanvasRegion> regions;
                  for (std::size_t s = 0; s < chart.series.size(); ++s) {
                    const auto points = pointsOf(size, chart.series[s]);
                    for (std::size_t i = 0; i < points.size(); ++i) {
                      // The hover area is 16 square around a dot of radius 3, which makes it
                      // easier to hit. Indexing values and categories by i holds because pointsOf
                      // stops at the shorter list.
                      regions.push_back({.key = fmt::format("point-{}-{}", s, i),
                                         .rect = {points[i].x - 8, points[i].y - 8, 16, 16},
                                         .tooltip = fmt::format("{} · {}: {}",
                                                                i < chart.tooltipTitles.size() ? chart.tooltipTitles[i] : chart.categories[i],
                                                                chart.series[s].label, format(chart.formatValue, chart.series[s].values[i]))});
                    }
                  }
                  return regions;
                },
                .semanticLabel = "Line chart"};
}

Node DonutChart::build(BuildContext& context) const {
  const ChartColors colors = colorsOf(context.theme());
  const DonutChart chart = *this;
  return Canvas{.width = size,
                .height = size,
                .paint =
                    [chart, colors](CanvasContext& c, Size box) {
                      const Offset center{box.width / 2, box.height / 2};
                      // This is the ring's middle line, and the stroke reaches half the thickness
                      // to either side. A box of 160 with a thickness of 20 gives 70, so the ring
                      // spans 60 to 80 and just touches the box.
                      const double radius = std::min(box.width, box.height) / 2 - chart.thickness / 2;
                      double total = 0;
                      for (const auto& s : chart.slices) total += std::max(0.0, s.value);
                      // Counts slices that will show, because a lone slice should form a full ring
                      // without a gap.
                      const auto shown = std::count_if(chart.slices.begin(), chart.slices.end(), [](const DonutSlice& s) { return s.value > 0; });
                      if (total <= 0) {
                        // With nothing to share out, an empty ring in the grid colour holds the
                        // chart's place and avoids dividing by a zero total.
                        c.drawArc(center, radius, 0, 2 * std::numbers::pi, {.color = colors.grid, .strokeWidth = chart.thickness});
                      } else {
                        // The gap, as an angle on the ring's middle line, is taken half from each end of a slice.
                        const double gap = shown > 1 && radius > 0 ? std::max(0.0, chart.gap) / radius : 0;
                        // Starts at the top and goes clockwise. Values 1 and 3 take the first
                        // quarter turn and the remaining three.
                        double angle = -std::numbers::pi / 2;
                        for (const auto& s : chart.slices) {
                          const double sweep = 2 * std::numbers::pi * std::max(0.0, s.value) / total;
                          if (sweep <= 0) continue;
                          // A slice no wider than the gap is left out, as trimming both ends would
                          // leave nothing. The angle still advances by its sweep, so the other
                          // slices keep their true positions.
                          if (sweep > gap) {
                            c.drawArc(center, radius, angle + gap / 2, angle + sweep - gap / 2,
                                      {.color = s.color, .strokeWidth = chart.thickness});
                          }
                          angle += sweep;
                        }
                      }
                      if (!chart.centerLabel.empty()) {
                        // The inner diameter limits the label to the hole: 120 for a middle radius
                        // of 70 and a thickness of 20.
                        const double w = 2 * (radius - chart.thickness / 2);
                        c.drawText({.text = chart.centerLabel, .style = {.size = 16, .weight = 700, .color = colors.ink},
                                    .maxWidth = w, .align = TextAlign::center},
                                   {center.x - w / 2, center.y - 10});
                      }
                    },
                .semanticLabel = "Donut chart"};
}

Node RankedBars::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  // With no entries and no text for that case, the code carries on and returns an empty column.
  if (entries.empty() && !emptyText.empty()) {
    return Text{.key = key, .text = emptyText, .style = {.size = 12, .color = textColor.value_or(theme.colors.onSurfaceVariant)}};
  }
  double top = 0;
  // Bars are measured against the largest entry, not the total: 50 and 20 fill 100% and 40% of the
  // track. Entries stay in the order given.
  for (const auto& e : entries) top = std::max(top, e.value);
  const Color track = trackColor.value_or(theme.colors.surfaceContainerHighest);
  const TextStyle labelStyle{.size = 12, .color = textColor};
  Nodes rows;
  for (const auto& e : entries) {
    // When no entry is positive, each share is 0 and the tracks stay empty; negative entries clamp
    // to 0 as well.
    const double share = top > 0 ? std::clamp(e.value / top, 0.0, 1.0) : 0;
    const Color color = e.color.value_or(theme.colors.primary);
    const std::string value = format(formatValue, e.value);
    Node row = Column{.gap = 4,
                          .crossAxisAlignment = CrossAxisAlignment::stretch,
                          .mainAxisSize = MainAxisSize::min,
                          .children = {Row{.gap = 8,
                                           .children = {Expanded{.child = Text{.text = e.label, .style = labelStyle, .maxLines = 1}},
                                                        Text{.text = value,
                                                             .style = labelStyle.merge({.weight = 600, .tabularFigures = true})}}},
                                       Box{.height = barHeight,
                                           .alignment = alignment::centerLeft,
                                           .color = track,
                                           .radius = BorderRadius::all(barHeight / 2),
                                           .child = LayoutBuilder{.builder = [share, color, h = barHeight](BuildContext&, const Constraints& c) -> Node {
                                             // The track's width is known only during layout, so
                                             // the fill is built there: a share of 0.4 on a track
                                             // of 200 is 80 wide. The height is captured by value
                                             // because the builder runs after this method returns.
                                             return Box{.width = c.maxWidth * share, .height = h, .color = color,
                                                        .radius = BorderRadius::all(h / 2)};
                                           }}}}};
    // The tooltip repeats the full label, which the row itself limits to one line.
    if (tooltips) row = Tooltip{.message = e.label + ": " + value, .child = std::move(row)};
    rows.push_back(std::move(row));
  }
  return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(rows)};
}

Node ChartLegend::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  Nodes items;
  for (const auto& e : entries) {
    // The minimum main-axis size keeps an item as wide as its dot and label, which lets Wrap fit
    // several on a line and break between them.
    items.push_back(Row{.gap = 6,
                        .mainAxisSize = MainAxisSize::min,
                        .children = {Box{.width = 10, .height = 10, .color = e.color, .circle = true},
                                     Text{.text = e.label, .style = {.size = 12, .color = textColor.value_or(theme.colors.onSurfaceVariant)}}}});
  }
  return Wrap{.spacing = 16, .runSpacing = 8, .children = std::move(items)};
}

}  // namespace ui
