/*
 * Draws a square icon button, alone or beside a form field, with its look and its enabled state
 * both taken from whether a callback was given.
 */
#include "core/widgets/quick_add_field.hpp"

ui::Node QuickAddButton::build(ui::BuildContext& context) const {
  using namespace ui;
  const ColorScheme& colors = context.theme().colors;
  const bool enabled = static_cast<bool>(onPressed);
  Color background = colors.dark ? colors.surfaceContainerHighest : colors.surface;
  Color foreground = colors.primary;
  if (!enabled) {
    // The fade is multiplied by the opacity the colour already has, so a half transparent
    // background goes to 0.275 and does not become more solid at 0.55.
    background = background.withOpacity(0.55 * background.opacity());
    foreground = colors.onSurface.withOpacity(0.32);
  }
  const Color border = colors.dark ? colors.outline : colors.outline.withOpacity(0.35);
  // The inner button is 2 smaller than the frame. A size of 42 gives a button of 40 with an icon
  // of 20, while a size of 40 gives 38 and 18.
  return Box{.width = size,
             .height = size,
             .color = background,
             .border = Border{.color = border, .width = 0.8},
             .radius = BorderRadius::all(10),
             .child = Center{.child = IconButton{.icon = icon,
                                                 .onPressed = onPressed,
                                                 .enabled = enabled,
                                                 .tooltip = tooltip,
                                                 .size = size - 2,
                                                 .iconSize = size > 40 ? 20.0 : 18.0,
                                                 .color = foreground,
                                                 .radius = 9}}};
}

ui::Node QuickAddField::build(ui::BuildContext&) const {
  using namespace ui;
  // Aligning to the start keeps the button level with the field's top when the field grows taller
  // than it.
  return Row{.gap = 8,
             .crossAxisAlignment = CrossAxisAlignment::start,
             .children = {Expanded{.child = field},
                          QuickAddButton{.tooltip = tooltip, .onPressed = onPressed, .icon = icon, .size = size}}};
}
