/*
 * Supplies the colours, tick titles and grid lines that the accounting charts share. The versions
 * taking a theme do the work, and those taking a build context pass its theme on to them.
 */
#include "screens/accounting/accounting_chart_style.hpp"

namespace accounting_charts {

ui::Color _mutedColor(const ui::Theme& theme) {
  return theme.isDark() ? ui::Color::argb(0xFF94A3B8) : ui::Color::argb(0xFF64748B);
}
ui::Color _mutedColor(ui::BuildContext& context) { return _mutedColor(context.theme()); }

ui::Color _borderColor(const ui::Theme& theme) {
  return theme.isDark() ? ui::Color::argb(0xFF334155) : ui::Color::argb(0xFFE2E8F0);
}
ui::Color _borderColor(ui::BuildContext& context) { return _borderColor(context.theme()); }

AxisTitles _moneyTicks(const ui::Theme& theme, const NiceAxis& axis) {
  const ui::TextStyle style = theme.text.labelSmall.merge({.size = 9, .color = _mutedColor(theme)});
  // The callback holds copies of the axis and the style, so it stays usable after the caller's own
  // are gone.
  return AxisTitles{.interval = axis.step(), .title = [axis, style](double value) -> std::optional<TickTitle> {
                      if (!axis.isTick(value)) return std::nullopt;
                      return TickTitle{.text = axis.label(value), .style = style};
                    }};
}
AxisTitles _moneyTicks(ui::BuildContext& context, const NiceAxis& axis) { return _moneyTicks(context.theme(), axis); }

GridSettings _moneyGrid(const ui::Theme& theme, const NiceAxis& axis) {
  const GridLine zero{.color = _mutedColor(theme).withOpacity(0.6), .width = 1};
  const GridLine other{.color = _borderColor(theme), .width = 0.8};
  // The comparison is exact, so a caller that computes its grid values must round a near-zero
  // result to 0 to get the stronger line.
  return GridSettings{.interval = axis.step(), .line = [zero, other](double value) { return value == 0 ? zero : other; }};
}
GridSettings _moneyGrid(ui::BuildContext& context, const NiceAxis& axis) { return _moneyGrid(context.theme(), axis); }

}  // namespace accounting_charts
