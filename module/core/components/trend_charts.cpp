/*
 * Draws bar charts per period and a rate line on a canvas, with hover tooltips and data that
 * glides to new values. The chart structs hold the data and the pure geometry (plot area, scale,
 * bar pieces, points, tooltip text), while stateful views hold the hovered index and the values in
 * motion. On each build a view copies its chart, swaps in the current values and passes the copy
 * to the paint and region callbacks, so drawing and pointer areas come from the same geometry. Day
 * labels, axis amounts, series colors and the legend are worked out by helpers that these charts
 * share.
 */
#include "core/components/trend_charts.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

#include "core/utils/typed_number.hpp"
#include "ui/animation.hpp"
#include "ui/view.hpp"

using namespace std::chrono_literals;

namespace {

// Room kept around the plot in pixels: value labels on the left, period labels below, and a small
// margin at the top and right. plotIn and the axis drawing both count on these.
constexpr double axisWidth = 48;
constexpr double labelHeight = 24;
constexpr double plotTop = 10;
constexpr double plotRight = 6;

// An unset formatter falls back to the short money form, so callers may leave it out.
std::string formatted(const ChartFormat& f, double v) { return f ? f(v) : chartAxisMoney(v); }

// Canvas y grows downwards, so the value is measured up from the bottom: on a plot with bottom 170
// and height 160, 25 on a scale of 0 to 100 lands at 170 - 40 = 130. An empty scale puts every
// value on the bottom line instead of dividing by 0.
double yOf(const ui::Rect& plot, const ChartScale& scale, double v) {
  const double span = scale.max - scale.min;
  return plot.bottom() - plot.height * (span > 0 ? (v - scale.min) / span : 0);
}

// A canvas of 354 by 200 leaves a plot at 48, 10 of 300 by 166. A canvas smaller than the margins
// gives a size of 0, never a negative one.
ui::Rect plotIn(ui::Size size) {
  return {axisWidth, plotTop, std::max(0.0, size.width - axisWidth - plotRight), std::max(0.0, size.height - plotTop - labelHeight)};
}

// Horizontal grid lines with their labels on the left, at every step from the scale's bottom to its top.
void drawValueAxis(ui::CanvasContext& c, const ui::Rect& plot, const ChartScale& scale, const ChartFormat& format,
                   const ChartTones& tones) {
  // The step must not be 0. Rounding absorbs floating point error in the division, so a scale of 0
  // to 100 by 25 gives 4 steps and 5 lines, the top one included.
  const int steps = int(std::lround((scale.max - scale.min) / scale.step));
  for (int i = 0; i <= steps; ++i) {
    const double v = scale.min + i * scale.step;
    const double y = yOf(plot, scale, v);
    c.drawLine({plot.x, y}, {plot.right(), y}, {.color = tones.grid, .strokeWidth = 1});
    // Adding steps to a negative minimum can miss 0 by a hair, as -0.3 + 3 * 0.1 does, so such a
    // value is set to a true 0 before it is formatted.
    c.drawText({.text = formatted(format, std::abs(v) < 1e-9 ? 0 : v), .style = {.size = 10, .color = tones.muted},
                .maxWidth = axisWidth - 8, .align = ui::TextAlign::end},
               {0, y - 7});
  }
}

// A label under each whole x that has one; `highlight` in the ink tone.
void drawPeriodAxis(ui::CanvasContext& c, const ui::Rect& plot, const std::vector<std::string>& labels,
                    const std::function<double(std::size_t)>& xOf, std::optional<int> highlight, const ChartTones& tones,
                    double band) {
  // A label may be two bands wide, which suits the day labels that leave about every second one
  // blank. Narrow bands still get 28 pixels: a band of 10 gives 28, a band of 50 gives 100.
  const double width = std::max(28.0, band * 2);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (labels[i].empty()) continue;
    const bool emphasised = highlight && *highlight == int(i);
    c.drawText({.text = labels[i],
                .style = {.size = 10, .weight = emphasised ? 700 : 400, .color = emphasised ? tones.ink : tones.muted},
                .maxWidth = width,
                .align = ui::TextAlign::center},
               {xOf(i) - width / 2, plot.bottom() + 7});
  }
}

void drawTooltip(ui::CanvasContext& c, const std::vector<std::string>& lines, ui::Offset anchor, ui::Size size) {
  if (lines.empty()) return;
  const ui::TextStyle style{.size = 11, .weight = 600, .color = ui::white};
  double width = 0;
  for (const auto& line : lines) width = std::max(width, c.measureText({.text = line, .style = style}).size.width);
  const double lineHeight = 15;
  // Ten pixels of padding at each side and seven above and below: three lines make a box 3 * 15 +
  // 14 = 59 high.
  const ui::Size box{width + 20, lines.size() * lineHeight + 14};
  // The anchor is the point the box sits above, centered; near an edge the box is pushed back
  // inside the canvas.
  const ui::Rect at = tooltipPlacement(box, anchor, {0, 0, size.width, size.height});
  c.drawRoundedRect(at, ui::BorderRadius::all(8), {.color = ui::Color::argb(0xF0111827)});
  for (std::size_t i = 0; i < lines.size(); ++i) {
    c.drawText({.text = lines[i], .style = i == 0 ? style.merge({.weight = 700}) : style.merge({.weight = 500})},
               {at.x + 10, at.y + 7 + i * lineHeight});
  }
}

// The hovered bar group or point after the pointer enters (`on`) or leaves the one at `index`.
int hoveredAfter(int hovered, int index, bool on) { return on ? index : (hovered == index ? -1 : hovered); }

// Values that glide from the previous data to the new over 150 ms, linearly.
class GlidingValues {
 public:
  // The ticker's callback holds `this`, so the object has to stay at the address where it was
  // built. Progress is stored before `changed` runs, because the rebuild it asks for reads
  // current().
  explicit GlidingValues(std::function<void()> changed) : ticker_([this, changed](double t) {
    progress_ = t;
    changed();
  }) {}
  void set(std::vector<std::vector<double>> next, bool animate) {
    // Props updates that bring the same data leave a running glide alone instead of restarting it.
    if (next == to_) return;
    // This reads the values on screen, so it has to come before to_ and progress_ change. A glide
    // from 0 to 10 that is interrupted halfway goes on from 5 towards the new target, without a
    // jump.
    from_ = animate ? current() : next;
    to_ = std::move(next);
    progress_ = animate ? 0 : 1;
    if (animate) ticker_.start(150ms);
  }
  // The result has the shape of the target: a series or period that is new rises from 0, and one
  // that is gone drops out at once. At progress 0.25, a value going from 10 to 20 reads 12.5.
  std::vector<std::vector<double>> current() const {
    if (progress_ >= 1) return to_;
    std::vector<std::vector<double>> out = to_;
    for (std::size_t s = 0; s < out.size(); ++s) {
      for (std::size_t i = 0; i < out[s].size(); ++i) {
        const double from = s < from_.size() && i < from_[s].size() ? from_[s][i] : 0;
        out[s][i] = from + (to_[s][i] - from) * progress_;
      }
    }
    return out;
  }

 private:
  std::vector<std::vector<double>> from_, to_;
  double progress_ = 1;
  ui::Ticker ticker_;
};

// A chart that knows which bar group or point the pointer is on and lets its data glide to new values.
template <typename P>
class HoverChartView : public ui::StatefulViewOf<P> {
 protected:
  virtual std::vector<std::vector<double>> data() const = 0;
  void initState() override { values_.set(data(), false); }
  void didUpdateProps(const P&) override { values_.set(data(), true); }
  void hover(int index, bool on) {
    // A leave event clears the hover only if it comes from the index now hovered. When the pointer
    // moves from 3 to 4 and the leave of 3 arrives last, 4 stays. An unchanged result causes no
    // rebuild.
    const int next = hoveredAfter(hovered_, index, on);
    if (next != hovered_) this->setState([&] { hovered_ = next; });
  }
  GlidingValues values_{[this] {
    // A tick asks for a rebuild only while the view is mounted.
    if (this->mounted()) this->setState();
  }};
  // -1 means nothing is hovered. The index is kept when the data changes, so it can lie past the
  // end of shorter data, and its users check the range.
  int hovered_ = -1;
};

class PeriodBarChartView final : public HoverChartView<PeriodBarChart> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    const bool dark = context.theme().isDark();
    PeriodBarChart chart = props();
    // From here on the scale, totals, bars and tooltip are worked out from the values in motion,
    // so axis and bars move together.
    chart.series = values_.current();
    const ChartTones tones = chartTones(dark);
    std::vector<ui::Color> colors;
    for (std::size_t s = 0; s < chart.series.size(); ++s) colors.push_back(chartSeriesColor(dark, int(s)));
    const ui::Color separator = context.theme().colors.surface;
    const int hovered = hovered_;
    ui::Nodes parts;
    if (chart.mode() != PeriodBarMode::single) parts.push_back(ChartLegend{.names = chart.seriesNames});
    // Starts as true, so a chart without periods also gets the empty message.
    bool empty = true;
    for (std::size_t p = 0; p < chart.labels.size(); ++p) empty = empty && chart.total(p) == 0;
    ui::Node canvas = ui::Canvas{
        .height = chart.height,
        .paint = [chart, tones, colors, separator, hovered](ui::CanvasContext& c, ui::Size size) {
          const ui::Rect plot = chart.plot(size);
          const ChartScale scale = chart.scale();
          drawValueAxis(c, plot, scale, chart.formatAxis, tones);
          const std::size_t n = chart.labels.size();
          // Each period owns an equal band of the plot. With a plot at 48 and bands of 20, the
          // label of period 2 is centered at 48 + 20 * 2.5 = 98.
          const double band = n ? plot.width / double(n) : plot.width;
          drawPeriodAxis(c, plot, chart.labels, [&](std::size_t i) { return plot.x + band * (double(i) + 0.5); },
                         chart.highlightIndex, tones, band);
          const auto pieces = chart.pieces(size);
          const bool stacked = chart.mode() == PeriodBarMode::stacked;
          for (std::size_t p = 0; p < pieces.size(); ++p) {
            // The highlight is drawn before its period's bars so that they lie on top of it.
            if (hovered == int(p)) {
              c.drawRect({plot.x + band * double(p), plot.y, band, plot.height}, {.color = tones.grid});
            }
            for (const auto& piece : pieces[p]) {
              // Single and grouped charts produce a piece even for a value of 0, and such a piece
              // has no height to draw.
              if (piece.rect.height <= 0) continue;
              // The corner radius is held to half the bar's width: a bar 6 wide gets 3, not 4.
              // Stacked pieces are limited further, to 2.
              const double r = std::min(4.0, piece.rect.width / 2);
              c.drawRoundedRect(piece.rect, stacked ? ui::BorderRadius::all(std::min(2.0, r)) : ui::BorderRadius::top(r),
                                {.color = colors[std::size_t(piece.series)]});
              // A one-pixel line in the surface color along each piece's upper edge keeps
              // neighboring pieces of a stack apart.
              if (stacked) c.drawRect({piece.rect.x, piece.rect.y, piece.rect.width, 1}, {.color = separator});
            }
          }
          if (hovered >= 0 && std::size_t(hovered) < pieces.size()) {
            // Starting from the bottom of the plot gives a stacked period without pieces an anchor
            // as well; otherwise the tooltip sits 6 pixels above the highest piece.
            double top = plot.bottom();
            for (const auto& piece : pieces[std::size_t(hovered)]) top = std::min(top, piece.rect.y);
            drawTooltip(c, chart.tooltipLines(hovered), {plot.x + band * (hovered + 0.5), top - 6}, size);
          }
        },
        .regions = [chart, this](ui::Size size) {
          std::vector<ui::CanvasRegion> regions;
          const ui::Rect plot = chart.plot(size);
          const std::size_t n = chart.labels.size();
          const double band = n ? plot.width / double(n) : 0;
          // A region covers the whole height of its band, so low or empty bars answer the pointer
          // too. A tap sets the hover directly, which brings up the tooltip without a hover event.
          for (std::size_t p = 0; p < n; ++p) {
            const int index = int(p);
            regions.push_back({.key = fmt::format("period-{}", p),
                               .rect = {plot.x + band * double(p), plot.y, band, plot.height},
                               .onTap = [this, index] { hover(index, true); },
                               .onHover = [this, index](bool on) { hover(index, on); },
                               .clickable = false});
          }
          return regions;
        },
        .semanticLabel = "Bar chart"};
    if (empty) {
      // The message is laid over the canvas, so the axes stay visible behind it.
      canvas = ui::Stack{.children = {canvas, ui::Positioned{.left = 0, .top = 0, .right = 0, .bottom = 0,
                                                              .child = ui::Center{.child = ui::Text{.text = "Nothing yet for this period",
                                                                                                    .style = {.size = 12, .color = tones.muted}}}}}};
    }
    parts.push_back(std::move(canvas));
    return ui::Column{.gap = 10, .crossAxisAlignment = ui::CrossAxisAlignment::stretch, .mainAxisSize = ui::MainAxisSize::min,
                      .children = std::move(parts)};
  }

 protected:
  std::vector<std::vector<double>> data() const override { return props().series; }
};

class RateLineChartView final : public HoverChartView<RateLineChart> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    const bool dark = context.theme().isDark();
    RateLineChart chart = props();
    const auto current = values_.current();
    // front() needs at least one series, so an empty list is handled first. The line's values
    // travel as the single series that data() wraps them in.
    chart.values = current.empty() ? std::vector<double>{} : current.front();
    const ChartTones tones = chartTones(dark);
    const ui::Color line = chartSeriesColor(dark, 0);
    const int hovered = hovered_;
    return ui::Canvas{
        .height = chart.height,
        .paint = [chart, tones, line, hovered](ui::CanvasContext& c, ui::Size size) {
          const ui::Rect plot = chart.plot(size);
          // points() uses the same fallback of 100; the two must match or the line would not fit
          // its grid. Quarter steps give lines at 0, 25, 50, 75 and 100.
          const double top = chart.maxValue > 0 ? chart.maxValue : 100;
          drawValueAxis(c, plot, {0, top, top / 4}, chart.formatValue, tones);
          const auto points = chart.points(size);
          // The number of gaps between points, at least 1. Testing the size first keeps the
          // unsigned subtraction from wrapping when there are no points, and the result matches
          // the spacing in points().
          const double span = std::max<std::size_t>(1, points.size() < 2 ? 1 : points.size() - 1);
          drawPeriodAxis(c, plot, chart.labels, [&](std::size_t i) { return plot.x + plot.width * double(i) / span; }, {}, tones,
                         plot.width / span);
          if (!points.empty()) {
            ui::Path path;
            path.smoothThrough(points);
            if (points.size() > 1) {
              // The fill closes a copy of the path down to the plot's bottom, so the stroke drawn
              // afterwards follows only the curve and not the sides. A single point encloses no
              // area and gets no fill.
              ui::Path area = path;
              area.lineTo({points.back().x, plot.bottom()}).lineTo({points.front().x, plot.bottom()}).close();
              c.drawPath(area, {.gradient = ui::CanvasGradient{.colors = {line.withOpacity(0.30), line.withOpacity(0)},
                                                               .from = {0, plot.y},
                                                               .to = {0, plot.bottom()}}});
            }
            c.drawPath(path, {.color = line, .stroke = true, .strokeWidth = 2.5, .cap = ui::StrokeCap::round,
                              .join = ui::StrokeJoin::round});
          }
          if (hovered >= 0 && std::size_t(hovered) < points.size()) {
            const ui::Offset p = points[std::size_t(hovered)];
            c.drawLine({p.x, plot.y}, {p.x, plot.bottom()}, {.color = tones.muted, .strokeWidth = 1});
            c.drawCircle(p, 5, {.color = line});
            // The smaller white disc over the colored one leaves a ring around the point.
            c.drawCircle(p, 2.5, {.color = ui::white});
            drawTooltip(c, chart.tooltipLines(hovered), {p.x, p.y - 10}, size);
          }
        },
        .regions = [chart, this](ui::Size size) {
          std::vector<ui::CanvasRegion> regions;
          const auto points = chart.points(size);
          const ui::Rect plot = chart.plot(size);
          for (std::size_t i = 0; i < points.size(); ++i) {
            // Each point answers for the pixels nearer to it than to its neighbours, up to 24 away.
            // Kept inside the canvas, which is all that takes the pointer.
            const double left = std::max(0.0, i == 0 ? points[i].x - 24 : std::max(points[i].x - 24, (points[i - 1].x + points[i].x) / 2));
            // With points at 100, 130 and 200, the middle one answers from 115, halfway to its
            // left neighbor, to 154, its limit of 24, because the halfway mark on the right is
            // farther off at 165.
            const double right = std::min(size.width, i + 1 == points.size() ? points[i].x + 24
                                                                              : std::min(points[i].x + 24, (points[i].x + points[i + 1].x) / 2));
            const int index = int(i);
            regions.push_back({.key = fmt::format("point-{}", i),
                               .rect = {left, plot.y, right - left, plot.height},
                               .onTap = [this, index] { hover(index, true); },
                               .onHover = [this, index](bool on) { hover(index, on); },
                               .clickable = false});
          }
          return regions;
        },
        .semanticLabel = "Line chart"};
  }

 protected:
  std::vector<std::vector<double>> data() const override { return {props().values}; }
};

std::string dayOfMonth(std::chrono::year_month_day d) { return std::to_string(unsigned(d.day())); }

// Needs a valid date, since weekday and month index the arrays directly. A Tuesday, 5 March reads
// "Tue 5 Mar".
std::string weekdayDayMonth(std::chrono::year_month_day d) {
  static constexpr std::array<const char*, 7> days{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::chrono::weekday w{std::chrono::sys_days{d}};
  // c_encoding() counts from Sunday as 0, which is the order of `days`; months count from 1, hence
  // the subtraction.
  return fmt::format("{} {} {}", days[w.c_encoding()], unsigned(d.day()), months[unsigned(d.month()) - 1]);
}

// Today in the machine's local time zone, which can differ from the UTC date around midnight.
// std::tm counts years from 1900 and months from 0, so both are shifted.
std::chrono::year_month_day localToday() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return std::chrono::year{local.tm_year + 1900} / std::chrono::month{unsigned(local.tm_mon + 1)} / std::chrono::day{unsigned(local.tm_mday)};
}

}  // namespace

ui::Color chartSeriesColor(bool dark, int index) {
  // There are two series tones: an index of 0 or less takes the first and every higher one the
  // second.
  if (index <= 0) return dark ? ui::Color::argb(0xFF3987E5) : ui::Color::argb(0xFF2A78D6);
  return dark ? ui::Color::argb(0xFFD95926) : ui::Color::argb(0xFFEB6834);
}

ui::Color chartSeriesColor(ui::BuildContext& context, int index) { return chartSeriesColor(context.theme().isDark(), index); }

ChartTones chartTones(bool dark) {
  // The tones are given by position, so their order has to follow the fields of ChartTones.
  if (dark) return {ui::Color::rgb(0x9CA3AF), ui::Color::rgb(0xF3F4F6), ui::Color::argb(0x1AFFFFFF)};
  return {ui::Color::rgb(0x6B7280), ui::Color::rgb(0x111827), ui::Color::argb(0x14000000)};
}

std::string chartAxisMoney(double value) {
  auto oneDecimal = [](double q) {
    // A whole quotient drops its decimal: 2000 becomes "2k", while 1500 is formatted with one
    // decimal, 1.5, and passed through inTypedForm before the "k" is added.
    if (q == std::floor(q)) return fmt::format("{:.0f}", q);
    return inTypedForm(fmt::format("{:.1f}", q));
  };
  // The larger unit is tested first, because a value in the millions would also pass the test for
  // thousands.
  if (value >= 1'000'000) return oneDecimal(value / 1'000'000) + "M";
  if (value >= 1'000) return oneDecimal(value / 1'000) + "k";
  return oneDecimal(value);
}

// Keeps dates and values at matching indexes and the total in step; pushing to one of the lists
// directly would shift bars against their days. Days appear in the order they are added.
void DailyValues::add(std::chrono::year_month_day date, double value) {
  dates.push_back(date);
  values.push_back(value);
  total += value;
}

PeriodBarChart dailyBarChart(DailyValues daily, std::string name, ChartFormat formatValue, ChartFormat formatAxis, double height) {
  // The labels are read from the dates before the values are moved out. The single series makes
  // this a plain bar chart, and today's index, if it is among the dates, becomes the highlighted
  // label.
  DayLabels days = dayLabels(daily.dates);
  return PeriodBarChart{.labels = std::move(days.labels), .tooltipTitles = std::move(days.tooltips), .series = {std::move(daily.values)},
                        .seriesNames = {std::move(name)}, .formatValue = std::move(formatValue), .formatAxis = std::move(formatAxis),
                        .height = height, .highlightIndex = days.today};
}

DayLabels dayLabels(const std::vector<std::chrono::year_month_day>& dates) { return dayLabels(dates, localToday()); }

DayLabels dayLabels(const std::vector<std::chrono::year_month_day>& dates, std::chrono::year_month_day today) {
  DayLabels out;
  const std::size_t n = dates.size();
  for (std::size_t i = 0; i < n; ++i) {
    const bool isToday = dates[i] == today;
    // Counting back from the end labels the last day and every second one before it: 5 days label
    // indexes 0, 2 and 4, and 4 days label 1 and 3. Today is labeled even when it falls between.
    // Skipped days keep an empty string so that indexes still match the dates.
    out.labels.push_back(isToday || (n - 1 - i) % 2 == 0 ? dayOfMonth(dates[i]) : std::string{});
    if (isToday) out.today = int(i);
    out.tooltips.push_back(weekdayDayMonth(dates[i]));
  }
  return out;
}

ui::Rect tooltipPlacement(ui::Size box, ui::Offset anchor, const ui::Rect& bounds) {
  double x = anchor.x - box.width / 2;
  double y = anchor.y - box.height;
  // The upper limit is never allowed below the lower one, which std::clamp requires; a box wider
  // than the bounds is pinned to their left edge. A box 80 wide with its anchor at x 20 would
  // start at -20 and is moved to 0.
  x = std::clamp(x, bounds.x, std::max(bounds.x, bounds.right() - box.width));
  y = std::clamp(y, bounds.y, std::max(bounds.y, bounds.bottom() - box.height));
  return {x, y, box.width, box.height};
}

// ---- bars per period ----

PeriodBarMode PeriodBarChart::mode() const {
  // `grouped` matters only with two or more series; with one or none the chart is single.
  if (series.size() > 1) return grouped ? PeriodBarMode::grouped : PeriodBarMode::stacked;
  return PeriodBarMode::single;
}

double PeriodBarChart::valueAt(std::size_t s, std::size_t p) const {
  // Series may be shorter than the labels, or missing; the gaps read as 0.
  return s < series.size() && p < series[s].size() ? series[s][p] : 0;
}

double PeriodBarChart::total(std::size_t period) const {
  double sum = 0;
  for (std::size_t s = 0; s < series.size(); ++s) sum += valueAt(s, period);
  return sum;
}

ChartScale PeriodBarChart::scale() const {
  // Starting both ends at 0 keeps the baseline inside the scale, even when all values lie on one
  // side of it.
  double highest = 0, lowest = 0;
  for (std::size_t p = 0; p < labels.size(); ++p) {
    switch (mode()) {
      case PeriodBarMode::grouped:
        for (std::size_t s = 0; s < series.size(); ++s) {
          highest = std::max(highest, valueAt(s, p));
          lowest = std::min(lowest, valueAt(s, p));
        }
        break;
      case PeriodBarMode::stacked: {
        double up = 0, down = 0;
        // Gains and losses pile up separately on either side of 0. Values of 30, 20 and -10 need
        // the range -10 to 50; their sum of 40 would cut off the upper part of the stack.
        for (std::size_t s = 0; s < series.size(); ++s) (valueAt(s, p) > 0 ? up : down) += valueAt(s, p);
        highest = std::max(highest, up);
        lowest = std::min(lowest, down);
        break;
      }
      case PeriodBarMode::single:
        highest = std::max(highest, total(p));
        lowest = std::min(lowest, total(p));
        break;
    }
  }
  // Counts (every value whole) keep whole ticks; losses take the axis below 0 by whole steps.
  const bool whole = std::all_of(series.begin(), series.end(), [](const std::vector<double>& s) { return ui::wholeValues(s); });
  const ui::NiceRange nice = ui::niceRange(lowest, highest, 4, whole);
  return {nice.min, nice.max, nice.step};
}

std::vector<std::string> PeriodBarChart::tooltipLines(int period) const {
  std::vector<std::string> lines;
  // An index out of range gives no lines, and drawTooltip draws nothing for an empty list.
  if (period < 0 || std::size_t(period) >= labels.size()) return lines;
  const auto p = std::size_t(period);
  lines.push_back(p < tooltipTitles.size() ? tooltipTitles[p] : labels[p]);
  if (mode() == PeriodBarMode::single) {
    lines.push_back(formatted(formatValue, total(p)));
    return lines;
  }
  for (std::size_t s = 0; s < series.size(); ++s) {
    lines.push_back((s < seriesNames.size() ? seriesNames[s] : std::string{}) + "  " + formatted(formatValue, valueAt(s, p)));
  }
  // Only a stack gets a total line, so two stacked series make four lines: title, both values and
  // the total.
  if (mode() == PeriodBarMode::stacked) lines.push_back("Total  " + formatted(formatValue, total(p)));
  return lines;
}

ui::Rect PeriodBarChart::plot(ui::Size size) const { return plotIn(size); }

std::vector<std::vector<PeriodBarPiece>> PeriodBarChart::pieces(ui::Size size) const {
  const ui::Rect area = plot(size);
  const ChartScale axis = scale();
  const std::size_t n = labels.size();
  // The outer list has one entry per period, even where a stacked period has no pieces, so a
  // period's index can be used on it directly.
  std::vector<std::vector<PeriodBarPiece>> out(n);
  if (n == 0) return out;
  const double band = area.width / double(n);
  const PeriodBarMode m = mode();
  const std::size_t rods = m == PeriodBarMode::grouped ? series.size() : 1;
  // Bars narrow as periods grow in number; a group keeps a gap to its neighbours.
  const double groupWidth = std::min(band * (n > 45 ? 0.8 : 0.62), double(rods) * 26);
  // For 10 periods on a plot 300 wide the band is 30, and a group of two takes min(18.6, 52), so
  // each bar is 9.3 wide. With few periods the cap of 26 per bar applies. A group has at least one
  // bar, so the division is sound.
  const double rodWidth = groupWidth / double(rods);
  const double zero = yOf(area, axis, 0);
  // Returns the upper edge and height between two values in either order, so bars below 0 need no
  // case of their own.
  auto span = [&](double from, double to) {
    const double a = yOf(area, axis, from), b = yOf(area, axis, to);
    return std::pair{std::min(a, b), std::abs(a - b)};
  };
  for (std::size_t p = 0; p < n; ++p) {
    const double left = area.x + band * double(p) + (band - groupWidth) / 2;
    if (m == PeriodBarMode::grouped) {
      for (std::size_t s = 0; s < series.size(); ++s) {
        const auto [y, h] = span(0, valueAt(s, p));
        out[p].push_back({int(s), {left + rodWidth * double(s), y, rodWidth, h}});
      }
    } else if (m == PeriodBarMode::stacked) {
      double up = 0, down = 0;
      for (std::size_t s = 0; s < series.size(); ++s) {
        const double v = valueAt(s, p);
        if (v == 0) continue;
        // Positive and negative pieces each continue from their own running sum: after 30, a value
        // of 20 spans 30 to 50, while -10 spans 0 to -10. The sum must be advanced after the piece
        // is placed.
        double& running = v > 0 ? up : down;
        const auto [y, h] = span(running, running + v);
        out[p].push_back({int(s), {left, y, rodWidth, h}});
        running += v;
      }
    } else {
      const auto [y, h] = span(0, total(p));
      out[p].push_back({0, {left, y, rodWidth, h}});
    }
  }
  (void)zero;
  return out;
}

ui::Node PeriodBarChart::build(ui::BuildContext&) const { return ui::view<PeriodBarChartView>(*this); }

// ---- rate line ----

ui::Rect RateLineChart::plot(ui::Size size) const { return plotIn(size); }

std::vector<ui::Offset> RateLineChart::points(ui::Size size) const {
  const ui::Rect area = plot(size);
  const double top = maxValue > 0 ? maxValue : 100;
  // Points are spread from edge to edge of the plot: on a width of 300, four values sit at offsets
  // 0, 100, 200 and 300. A lone value sits at the left edge.
  const double span = values.size() < 2 ? 1 : double(values.size() - 1);
  std::vector<ui::Offset> out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Values outside 0 to the top are drawn at the nearer limit, while the tooltip still shows the
    // value itself.
    out.push_back({area.x + area.width * double(i) / span, yOf(area, {0, top, top / 4}, std::clamp(values[i], 0.0, top))});
  }
  return out;
}

std::optional<int> RateLineChart::nearestPoint(ui::Size size, double x, double reach) const {
  const auto all = points(size);
  std::optional<int> best;
  double distance = reach;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const double d = std::abs(all[i].x - x);
    // The limit shrinks to the best distance so far, and a point exactly at `reach` counts. On a
    // tie the later point wins: for points at 100 and 140 and an x of 120, the second is returned.
    // Nothing within reach gives an empty result.
    if (d <= distance) {
      distance = d;
      best = int(i);
    }
  }
  return best;
}

std::vector<std::string> RateLineChart::tooltipLines(int point) const {
  if (point < 0 || std::size_t(point) >= values.size()) return {};
  const auto i = std::size_t(point);
  // The title falls back to the axis label and then to an empty string, so the value is the second
  // line in each case.
  return {i < tooltipTitles.size() ? tooltipTitles[i] : (i < labels.size() ? labels[i] : std::string{}), formatted(formatValue, values[i])};
}

ui::Node RateLineChart::build(ui::BuildContext&) const { return ui::view<RateLineChartView>(*this); }

// ---- ranked bars and legend ----

ui::Node RankedBars::build(ui::BuildContext& context) const {
  const bool dark = context.theme().isDark();
  const ChartTones tones = chartTones(dark);
  if (items.empty()) return ui::Text{.text = "Nothing sold yet.", .style = {.size = 12, .color = tones.muted}};
  std::vector<ui::RankedEntry> entries;
  // Every entry takes the first series color, since the bars are ranked values of one kind.
  for (const auto& item : items) entries.push_back({.label = item.label, .value = item.value, .color = chartSeriesColor(dark, 0)});
  return ui::RankedBars{
                        .entries = std::move(entries),
                        .formatValue = formatValue,
                        .barHeight = 6,
                        .trackColor = tones.grid,
                        .textColor = tones.ink,
                        .tooltips = true};
}

ui::Node ChartLegend::build(ui::BuildContext& context) const {
  const bool dark = context.theme().isDark();
  std::vector<ui::LegendEntry> entries;
  // Colors are picked by position with the same function the bars use, so the names have to be in
  // the order of the series.
  for (std::size_t i = 0; i < names.size(); ++i) entries.push_back({.label = names[i], .color = chartSeriesColor(dark, int(i))});
  return ui::ChartLegend{.entries = std::move(entries), .textColor = chartTones(dark).muted};
}
