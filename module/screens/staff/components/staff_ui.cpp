/*
 * Builds the small display pieces that staff pages share, taking colours from the theme of the
 * context at each build and keeping no state of their own. The empty state serves for failures as
 * well as for empty lists, since its icon and texts all come from the caller.
 */
#include "screens/staff/components/staff_ui.hpp"

#include "core/components/standard_page.hpp"
#include "ui/theme.hpp"

bool staffUiIsDark(ui::BuildContext& context) { return context.theme().isDark(); }

ui::Node StaffEmptyState::build(ui::BuildContext& context) const {
  const ui::Theme& theme = context.theme();
  // The column shrinks to its content, so the group as a whole can be centred; the width limit of
  // 520 makes a long message wrap instead of running across a wide window.
  return ui::Center{
      .key = key,
      .child = ui::Box{.padding = ui::EdgeInsets::all(24),
                       .maxWidth = 520,
                       .child = ui::Column{.gap = 8,
                                           .crossAxisAlignment = ui::CrossAxisAlignment::center,
                                           .mainAxisSize = ui::MainAxisSize::min,
                                           .children = {ui::Icon{.name = icon, .size = 48, .color = theme.colors.outline},
                                                        ui::Text{.text = title,
                                                                 .style = {.size = 17, .weight = 700, .color = theme.colors.onSurface},
                                                                 .align = ui::TextAlign::center},
                                                        ui::Text{.text = message,
                                                                 .style = {.size = 13, .color = theme.colors.onSurfaceVariant},
                                                                 .align = ui::TextAlign::center}}}}};
}

ui::Node StaffMetricTile::build(ui::BuildContext& context) const {
  return TavrinStatCard{.key = key, .label = label, .value = value, .icon = icon, .color = context.theme().colors.primary};
}
