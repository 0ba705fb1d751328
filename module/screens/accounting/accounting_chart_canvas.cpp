/*
 * Draws the bar chart and the line chart onto a canvas and gives their bars and points tooltip
 * regions. `plot` takes the margins off the canvas size, `yOf` and `points` map money values into
 * that area, and `pieces` stacks bar parts into rectangles. Painting and regions both call these
 * helpers with the size they are given, so tooltips stay aligned with the drawing. Both charts
 * share the same code for the value axis and for centred labels.
 */
#include "screens/accounting/accounting_chart_canvas.hpp"

#include <algorithm>
#include <cmath>

#include "screens/accounting/accounting_chart_style.hpp"

using namespace ui;

namespace accounting {

namespace {

// A tick title is centred on its grid line, so the title at the axis maximum reaches up into this
// margin.
constexpr double kTop = 8;
constexpr double kRight = 8;

// The grid lines and the money ticks of `axis` between `low` and the axis maximum.
void paintValueAxis(CanvasContext& canvas, const Theme& theme, const NiceAxis& axis, double low, const Rect& plot,
                    const std::function<double(double)>& yOf) {
  const auto grid = accounting_charts::_moneyGrid(theme, axis);
  const auto ticks = accounting_charts::_moneyTicks(theme, axis);
  const double step = axis.step();
  // The tolerance of a millionth of a step keeps rounding in the division from losing a tick at
  // either end. With min -2000, max 5000, step 1000 and `low` 0, `first` is 2 and `last` is 7,
  // which gives the values 0 to 5000.
  const int first = static_cast<int>(std::ceil((low - axis.min()) / step - 1e-6));
  const int last = static_cast<int>(std::floor((axis.max() - axis.min()) / step + 1e-6));
  for (int i = first; i <= last; ++i) {
    double value = axis.min() + i * step;
    // The grid chooses its stronger line by comparing with exactly 0, so a tiny rounding remainder
    // has to become 0 first.
    if (std::fabs(value) < step * 1e-6) value = 0;
    const double y = yOf(value);
    const auto line = grid.line(value);
    canvas.drawLine({plot.left(), y}, {plot.right(), y}, {.color = line.color, .strokeWidth = line.width});
    if (auto title = ticks.title(value)) {
      const CanvasText tick{.text = title->text, .style = title->style};
      const TextLayout laid = canvas.measureText(tick);
      canvas.drawMeasured(tick, laid, {plot.left() - 6 - laid.size.width, y - laid.size.height / 2});
    }
  }
}

void paintLabel(CanvasContext& canvas, const std::string& text, const TextStyle& style, double centreX, double top) {
  if (text.empty()) return;
  const CanvasText label{.text = text, .style = style};
  const TextLayout laid = canvas.measureText(label);
  canvas.drawMeasured(label, laid, {centreX - laid.size.width / 2, top});
}

}  // namespace

Rect _MoneyBarChart::plot(Size size) const {
  // A canvas smaller than the margins gives an empty plot, not a negative size. At 300 by 200 with
  // the default `bottomRoom` of 30, the plot is 248 wide and 162 high.
  return {kTickRoom, kTop, std::max(0.0, size.width - kTickRoom - kRight), std::max(0.0, size.height - kTop - bottomRoom)};
}

double _MoneyBarChart::yOf(Size size, double value) const {
  const Rect area = plot(size);
  const double span = axis.max() - bottom();
  // Written as a negation so that a NaN span also ends here, before the division.
  if (!(span > 0)) return area.bottom();
  // On an axis from -2000 to 5000 with a plot 140 high, 0 lies 2000 / 7000 * 140 = 40 above the
  // bottom. Values beyond the axis are not clamped.
  return area.bottom() - (value - bottom()) / span * area.height;
}

std::vector<std::vector<std::vector<Rect>>> _MoneyBarChart::pieces(Size size) const {
  const Rect area = plot(size);
  std::vector<std::vector<std::vector<Rect>>> out;
  if (groups.empty()) return out;
  const double slot = area.width / static_cast<double>(groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const auto& bars = groups[g].bars;
    // Three bars of 9 with gaps of 3 take 27 + 6 = 33. The test for no bars keeps the unsigned
    // `size() - 1` from wrapping round.
    const double across = static_cast<double>(bars.size()) * barWidth + static_cast<double>(bars.empty() ? 0 : bars.size() - 1) * barSpace;
    double x = area.left() + slot * (static_cast<double>(g) + 0.5) - across / 2;
    auto& group = out.emplace_back();
    for (const auto& bar : bars) {
      auto& rects = group.emplace_back();
      // Positive and negative parts stack separately from zero: 300, -100, 200 cover 0 to 300,
      // -100 to 0 and 300 to 500.
      double up = 0, down = 0;
      for (const auto& part : bar.parts) {
        const double from = part.value >= 0 ? up : down;
        const double to = from + part.value;
        (part.value >= 0 ? up : down) = to;
        const double y1 = yOf(size, std::max(from, to)), y2 = yOf(size, std::min(from, to));
        // A part of zero still gets a rectangle, so the indexes here match those of `groups`,
        // which the painter relies on for colours.
        rects.push_back({x, y1, barWidth, std::max(0.0, y2 - y1)});
      }
      x += barWidth + barSpace;
    }
  }
  return out;
}

Node _MoneyBarChart::build(BuildContext& context) const {
  const Theme theme = context.theme();
  // The callbacks hold this copy and not `this`, so they do not depend on how long the chart
  // object lives.
  const _MoneyBarChart chart = *this;
  const TextStyle labelStyle = theme.text.labelSmall.merge(
      {.size = labelSize, .weight = boldLabels ? 700 : 400, .color = boldLabels ? std::optional<Color>() : accounting_charts::_mutedColor(theme)});
  return Canvas{
      
      .paint = [chart, theme, labelStyle](CanvasContext& canvas, Size size) {
        const Rect area = chart.plot(size);
        paintValueAxis(canvas, theme, chart.axis, chart.bottom(), area, [&](double v) { return chart.yOf(size, v); });
        const auto rects = chart.pieces(size);
        const double slot = chart.groups.empty() ? 0 : area.width / static_cast<double>(chart.groups.size());
        for (std::size_t g = 0; g < rects.size(); ++g) {
          for (std::size_t b = 0; b < rects[g].size(); ++b) {
            const auto& parts = chart.groups[g].bars[b].parts;
            for (std::size_t p = 0; p < rects[g][b].size(); ++p) {
              const Rect& r = rects[g][b][p];
              if (r.height <= 0) continue;
              // Half the height is the limit, so the corners of a thin part cannot overlap: a
              // height of 6 takes 3, not 4.
              const double corner = std::min(chart.radius, r.height / 2);
              canvas.drawRoundedRect(r, BorderRadius::all(corner), {.color = parts[p].color});
            }
          }
          paintLabel(canvas, chart.groups[g].label, labelStyle, area.left() + slot * (static_cast<double>(g) + 0.5), area.bottom() + 6);
        }
      },
      .regions = [chart](Size size) {
        std::vector<CanvasRegion> regions;
        if (!chart.tooltips) return regions;
        const auto rects = chart.pieces(size);
        for (std::size_t g = 0; g < rects.size(); ++g) {
          for (std::size_t b = 0; b < rects[g].size(); ++b) {
            Rect whole{};
            // An empty rectangle is replaced, not united, so a leading zero part does not count
            // towards the bar's area.
            for (const Rect& r : rects[g][b]) whole = whole.empty() ? r : whole.united(r);
            // A thin bar gets a region 6 high around its top edge, so it can still be pointed at:
            // a top of 100 gives 97 to 103.
            if (whole.height < 6) whole = {whole.x, whole.y - 3, whole.width, 6};
            regions.push_back({.key = "bar-" + std::to_string(g) + "-" + std::to_string(b), .rect = whole,
                               .tooltip = chart.groups[g].bars[b].tooltip, .clickable = false});
          }
        }
        return regions;
      }};
}

Rect _MoneyLineChart::plot(Size size) const {
  // The last point lies on the plot's right edge, so its dot of radius 4 reaches into the extra 6.
  return {kTickRoom, kTop, std::max(0.0, size.width - kTickRoom - kRight - 6), std::max(0.0, size.height - kTop - bottomRoom)};
}

std::vector<Offset> _MoneyLineChart::points(Size size) const {
  const Rect area = plot(size);
  const double span = axis.max() - axis.min();
  std::vector<Offset> out;
  const std::size_t n = values.size();
  for (std::size_t i = 0; i < n; ++i) {
    // A single point goes in the middle, which also avoids dividing by `n - 1` = 0.
    const double x = n == 1 ? area.center().x : area.left() + area.width * static_cast<double>(i) / static_cast<double>(n - 1);
    const double y = span > 0 ? area.bottom() - (values[i] - axis.min()) / span * area.height : area.bottom();
    out.push_back({x, y});
  }
  return out;
}

Node _MoneyLineChart::build(BuildContext& context) const {
  const Theme theme = context.theme();
  const _MoneyLineChart chart = *this;
  const TextStyle labelStyle = theme.text.labelSmall.merge({.size = 9, .color = accounting_charts::_mutedColor(theme)});
  return Canvas{
      
      .paint = [chart, theme, labelStyle](CanvasContext& canvas, Size size) {
        const Rect area = chart.plot(size);
        const double span = chart.axis.max() - chart.axis.min();
        // Must stay the same mapping as in `points`, or the line no longer matches its grid.
        paintValueAxis(canvas, theme, chart.axis, chart.axis.min(), area, [&](double v) {
          return span > 0 ? area.bottom() - (v - chart.axis.min()) / span * area.height : area.bottom();
        });
        const auto at = chart.points(size);
        // The axis is already painted, so a chart without values still shows its grid.
        if (at.empty()) return;
        Path line;
        line.moveTo(at.front());
        for (std::size_t i = 1; i < at.size(); ++i) line.lineTo(at[i]);
        canvas.drawPath(line, {.color = chart.color, .stroke = true, .strokeWidth = 2, .join = StrokeJoin::round});
        canvas.drawCircle(at.back(), 4, {.color = chart.color});
        for (std::size_t i = 0; i < at.size() && i < chart.labels.size(); ++i) {
          paintLabel(canvas, chart.labels[i], labelStyle, at[i].x, area.bottom() + 6);
        }
      },
      .regions = [chart](Size size) {
        std::vector<CanvasRegion> regions;
        const auto at = chart.points(size);
        const Rect area = chart.plot(size);
        // Neighbouring regions meet halfway between points: five points over 200 are 50 apart, so
        // `half` is 25. A single point takes the whole width.
        const double half = at.size() > 1 ? std::max(2.0, area.width / static_cast<double>(at.size() - 1) / 2) : area.width / 2;
        for (std::size_t i = 0; i < at.size(); ++i) {
          regions.push_back({.key = "point-" + std::to_string(i), .rect = {at[i].x - half, area.top(), half * 2, area.height},
                             .tooltip = i < chart.tooltips.size() ? chart.tooltips[i] : std::string(), .clickable = false});
        }
        return regions;
      }};
}

}  // namespace accounting
