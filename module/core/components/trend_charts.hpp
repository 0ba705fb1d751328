#pragma once
// The trend charts of the industry dashboards: bars per period (one series, or several grouped or
// stacked), a rate line from 0 to 100, ranked bars and a legend, with their axis helpers. Pointing at a
// bar group or near a point shows a tooltip kept inside the chart; new data glides in over 150 ms.
//
//   const DayLabels days = dayLabels(lastFortnight);
//   PeriodBarChart{.labels = days.labels, .tooltipTitles = days.tooltips, .series = {cash, card},
//                  .seriesNames = {"Cash", "Card"}, .formatValue = money, .formatAxis = chartAxisMoney,
//                  .height = 220, .highlightIndex = days.today, .grouped = false}

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/canvas.hpp"
#include "ui/charts.hpp"
#include "ui/ui.hpp"

// Series colour `index` clamped to 0..1 for the theme's brightness.
ui::Color chartSeriesColor(bool dark, int index);
ui::Color chartSeriesColor(ui::BuildContext& context, int index);

struct ChartTones {
  ui::Color muted = {};  // axis labels, legend text, empty texts, the pointer line
  ui::Color ink = {};    // the emphasised period label, ranked bar texts
  ui::Color grid = {};   // grid lines, ranked bar tracks
};
ChartTones chartTones(bool dark);

// Value-axis text of money: "2.5M", "1.2k", "999.5"; negative values are not abbreviated.
std::string chartAxisMoney(double value);

struct DayLabels {
  std::vector<std::string> labels = {};
  std::optional<int> today = {};
  std::vector<std::string> tooltips = {};  // "Tue 5 Mar"
};
// The period labels of a run of local dates, oldest first: the day of the month on the last date, every
// second date before it and today; empty elsewhere.
DayLabels dayLabels(const std::vector<std::chrono::year_month_day>& dates);
DayLabels dayLabels(const std::vector<std::chrono::year_month_day>& dates, std::chrono::year_month_day today);

using ChartFormat = std::function<std::string(double)>;

// The value axis of a chart: from `min` (0 unless there are losses) to `max`, `step` apart.
struct ChartScale {
  double min = 0;
  double max = 1;
  double step = 0.25;
  bool operator==(const ChartScale&) const = default;
};

enum class PeriodBarMode { single, grouped, stacked };

// One drawn piece of a bar: its series and its rectangle.
struct PeriodBarPiece {
  int series = 0;
  ui::Rect rect = {};
};

struct PeriodBarChart {
  ui::Key key = {};
  std::vector<std::string> labels = {};
  std::vector<std::string> tooltipTitles = {};
  std::vector<std::vector<double>> series = {};
  std::vector<std::string> seriesNames = {};
  ChartFormat formatValue = {};
  ChartFormat formatAxis = {};
  double height = 220;
  std::optional<int> highlightIndex = {};
  bool grouped = false;

  PeriodBarMode mode() const;
  // The value of series `s` at period `p` (0 beyond a short series).
  double valueAt(std::size_t s, std::size_t p) const;
  double total(std::size_t period) const;
  ChartScale scale() const;
  // The lines of the tooltip of a period.
  std::vector<std::string> tooltipLines(int period) const;
  // Where the plot sits in a chart of `size`, and the pieces of each period's bars in it.
  ui::Rect plot(ui::Size size) const;
  std::vector<std::vector<PeriodBarPiece>> pieces(ui::Size size) const;
  ui::Node build(ui::BuildContext& context) const;
};

// One value a day, oldest first, and their sum, for a bar a day.
struct DailyValues {
  std::vector<std::chrono::year_month_day> dates = {};
  std::vector<double> values = {};
  double total = 0;

  void add(std::chrono::year_month_day date, double value);
};
// A bar a day of the one series `name`, today's bar highlighted.
PeriodBarChart dailyBarChart(DailyValues daily, std::string name, ChartFormat formatValue, ChartFormat formatAxis, double height);

struct RateLineChart {
  ui::Key key = {};
  std::vector<std::string> labels = {};
  std::vector<std::string> tooltipTitles = {};
  std::vector<double> values = {};
  ChartFormat formatValue = {};
  double maxValue = 100;
  double height = 180;

  ui::Rect plot(ui::Size size) const;
  // The points of the line in a chart of `size`.
  std::vector<ui::Offset> points(ui::Size size) const;
  // The point nearest along x to `x`, when it lies within `reach` pixels.
  std::optional<int> nearestPoint(ui::Size size, double x, double reach = 24) const;
  std::vector<std::string> tooltipLines(int point) const;
  ui::Node build(ui::BuildContext& context) const;
};

struct RankedItem {
  std::string label = {};
  double value = 0;
};

struct RankedBars {
  ui::Key key = {};
  std::vector<RankedItem> items = {};
  ChartFormat formatValue = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct ChartLegend {
  ui::Key key = {};
  std::vector<std::string> names = {};
  ui::Node build(ui::BuildContext& context) const;
};

// Where a tooltip box of `box` size goes: centred over `anchor`, above it, kept inside `bounds`.
ui::Rect tooltipPlacement(ui::Size box, ui::Offset anchor, const ui::Rect& bounds);
