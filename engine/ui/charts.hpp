#pragma once
// Chart building blocks for dashboards, drawn on a Canvas: bars (grouped or stacked), lines and areas
// (straight or smoothed), a donut, ranked bars and a legend. Every bar, point and slice is a canvas region
// with a tooltip, so hover shows the value and tests can tap it.
//
//   ui::BarChart{.categories = dayLabels, .series = {{.label = "Takings", .color = blue, .values = takings}},
//                .formatValue = [](double v) { return ui::compactMoney(v); }}

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/canvas.hpp"

namespace ui {

// Axis ticks from 0 to `max`, `step` apart: round numbers (1, 2, 2.5 or 5 times a power of ten) with
// about `ticks` steps covering `value`. An axis with nothing above 0 runs from 0 to `ticks` in steps of 1;
// with `whole` (every plotted value is a whole number, as counts are) the step is never below 1, so no
// tick of a count falls between two whole numbers.
struct NiceScale {
  double max = 1;
  double step = 1;
  bool operator==(const NiceScale&) const = default;
};
NiceScale niceScale(double value, int ticks = 4, bool whole = false);

// An axis that may go below 0: from `min` to `max`, `step` apart, both ends on a step and 0 on a tick.
// Without values below 0 it is `niceScale` of `highest`; with losses the step is the scale of the larger
// side and the axis goes below 0 by whole steps.
struct NiceRange {
  double min = 0;
  double max = 1;
  double step = 1;
  bool operator==(const NiceRange&) const = default;
};
NiceRange niceRange(double lowest, double highest, int ticks = 4, bool whole = false);

// Every value is a finite whole number (an empty list counts as whole).
bool wholeValues(const std::vector<double>& values);

// "950", "1.2k", "3.4M", "1.1B" (with a leading "-" for negative values).
std::string compactMoney(double value);

struct ChartSeries {
  std::string label = {};
  Color color = {};
  std::vector<double> values = {};  // one per category
};

using ValueFormat = std::function<std::string(double)>;

// Where the plot sits inside a chart of `size`: room for the value axis on the left and the category
// labels below.
Rect plotArea(Size size);

// Grouped, the series' bars stand side by side; stacked, each category has one bar made of a segment per
// series with a value above 0, in series order from the bottom, and each segment's tooltip lists the
// category, every series' value and the total.
struct BarChart {
  Key key = {};
  std::vector<std::string> categories = {};
  std::vector<ChartSeries> series = {};
  bool stacked = false;
  double height = 220;
  std::optional<double> maxValue = {};  // a fixed top of the value axis, else a nice scale of the data
  ValueFormat formatValue = {};  // axis labels and tooltips; default compactMoney
  std::function<void(int category, int series)> onBarTap = {};
  Node build(BuildContext& context) const;
};

// The rectangle of each bar, [series][category], in chart coordinates.
std::vector<std::vector<Rect>> barRects(const BarChart& chart, Size size);

struct LineChart {
  Key key = {};
  std::vector<std::string> categories = {};
  std::vector<ChartSeries> series = {};
  bool smooth = true;
  bool area = false;  // fills under each line, fading down
  double height = 220;
  std::optional<double> maxValue = {};  // a fixed top (100 for rates), else a nice scale of the data
  ValueFormat formatValue = {};
  std::vector<std::string> tooltipTitles = {};  // per category, in place of its axis label ("Tue 5 Mar")
  Node build(BuildContext& context) const;
};

struct DonutSlice {
  std::string label = {};
  double value = 0;
  Color color = {};
};

struct DonutChart {
  Key key = {};
  std::vector<DonutSlice> slices = {};
  double size = 180;
  double thickness = 26;
  double gap = 0;  // pixels left free between two slices, along the ring
  std::string centerLabel = {};
  ValueFormat formatValue = {};
  Node build(BuildContext& context) const;
};

struct RankedEntry {
  std::string label = {};
  double value = 0;
  std::optional<Color> color = {};
};

// Horizontal bars, longest first as given, each with its label and value.
struct RankedBars {
  Key key = {};
  std::vector<RankedEntry> entries = {};
  ValueFormat formatValue = {};
  double barHeight = 8;
  std::optional<Color> trackColor = {};  // default: the theme's highest surface container
  std::optional<Color> textColor = {};
  std::string emptyText = {};            // shown alone when there are no entries
  bool tooltips = false;                 // "label: value" over each entry
  Node build(BuildContext& context) const;
};

struct LegendEntry {
  std::string label = {};
  Color color = {};
};

struct ChartLegend {
  Key key = {};
  std::vector<LegendEntry> entries = {};
  std::optional<Color> textColor = {};
  Node build(BuildContext& context) const;
};

}  // namespace ui
