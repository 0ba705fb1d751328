#pragma once
// What the accounting charts share on top of their `NiceAxis`: the value-axis titles, the horizontal grid
// with the zero line stressed, and the muted and hairline colours of the accounting panels. A chart sets
// its vertical range to the axis's `min` .. `max` (below 0 when the amounts are) and draws the titles and
// grid lines these settings describe.
//
//   const NiceAxis axis = NiceAxis::of(amounts, true);
//   const auto titles = accounting_charts::_moneyTicks(context, axis);
//   if (auto title = titles.title(value)) drawText(title->text, title->style);

#include <functional>
#include <optional>
#include <string>

#include "screens/accounting/nice_axis.hpp"
#include "ui/geometry.hpp"
#include "ui/text_style.hpp"
#include "ui/theme.hpp"
#include "ui/ui.hpp"

namespace accounting_charts {

struct TickTitle {
  std::string text;
  ui::TextStyle style;
};

// The titles of a value axis.
struct AxisTitles {
  bool show = true;
  double reservedSize = 44;  // logical pixels
  double interval = 1;
  bool minIncluded = true;  // titles at the axis's ends too
  bool maxIncluded = true;
  // The title of an axis value the chart offers; none (an empty box) off a tick.
  std::function<std::optional<TickTitle>(double value)> title;
};

struct GridLine {
  ui::Color color;
  double width = 0.8;
  bool dashed = false;
};

// Horizontal lines only, one per step.
struct GridSettings {
  bool show = true;
  bool horizontalLines = true;
  bool verticalLines = false;
  double interval = 1;
  std::function<GridLine(double value)> line;
};

// The muted text of the accounting screens: 0xFF94A3B8 dark, 0xFF64748B light.
ui::Color _mutedColor(const ui::Theme& theme);
ui::Color _mutedColor(ui::BuildContext& context);
// The hairline of the accounting panels: 0xFF334155 dark, 0xFFE2E8F0 light.
ui::Color _borderColor(const ui::Theme& theme);
ui::Color _borderColor(ui::BuildContext& context);

// Titles at the axis's ticks, in the theme's small label style, muted, size 9.
AxisTitles _moneyTicks(const ui::Theme& theme, const NiceAxis& axis);
AxisTitles _moneyTicks(ui::BuildContext& context, const NiceAxis& axis);
// Solid lines every step: the line at 0 in the muted colour at 60 % opacity, width 1; the others hairlines
// of width 0.8.
GridSettings _moneyGrid(const ui::Theme& theme, const NiceAxis& axis);
GridSettings _moneyGrid(ui::BuildContext& context, const NiceAxis& axis);

}  // namespace accounting_charts
