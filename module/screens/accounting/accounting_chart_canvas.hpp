#pragma once
// The two drawings behind the ledger's charts, on a `NiceAxis`: groups of bars (each bar one or more
// stacked parts, a negative part hanging below the zero line) and a straight line through points. Both draw
// the money grid with the stronger zero line, the money ticks on the left and their own labels below, and
// give each bar or point a region with its tooltip.
//
//   _MoneyBarChart{.groups = {{.bars = {{.parts = {{5000, green}}, .tooltip = "Business\n5K"}}, .label = "Business"}},
//                  .axis = NiceAxis::of({5000, -2000}, true), .barWidth = 34}

#include <string>
#include <vector>

#include "screens/accounting/nice_axis.hpp"
#include "ui/canvas.hpp"
#include "ui/ui.hpp"

namespace accounting {

struct _BarPart {
  double value = 0;
  ui::Color color = {};
};

struct _ChartBar {
  std::vector<_BarPart> parts = {};  // stacked from 0 in order
  std::string tooltip = {};
};

struct _BarGroup {
  std::vector<_ChartBar> bars = {};
  std::string label = {};  // under the group
};

// Room of the money ticks on the left.
inline constexpr double kTickRoom = 44;

struct _MoneyBarChart {
  ui::Key key = {};
  std::vector<_BarGroup> groups = {};
  NiceAxis axis = NiceAxis::of({}, true);
  bool fromZero = false;  // the plot starts at 0 instead of the axis minimum
  double barWidth = 9;
  double barSpace = 3;  // between the bars of a group
  double radius = 4;
  double bottomRoom = 30;
  double labelSize = 9;
  bool boldLabels = false;
  bool tooltips = true;

  double bottom() const { return fromZero ? 0 : axis.min(); }
  ui::Rect plot(ui::Size size) const;
  double yOf(ui::Size size, double value) const;
  // Each part's rectangle: [group][bar][part].
  std::vector<std::vector<std::vector<ui::Rect>>> pieces(ui::Size size) const;
  ui::Node build(ui::BuildContext& context) const;
};

struct _MoneyLineChart {
  ui::Key key = {};
  std::vector<double> values = {};
  std::vector<std::string> labels = {};    // per point; empty: none
  std::vector<std::string> tooltips = {};  // per point
  NiceAxis axis = NiceAxis::of({}, false);
  ui::Color color = {};
  double bottomRoom = 32;

  ui::Rect plot(ui::Size size) const;
  std::vector<ui::Offset> points(ui::Size size) const;
  ui::Node build(ui::BuildContext& context) const;
};

}  // namespace accounting
