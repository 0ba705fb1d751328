/*
 * Opens a menu from a row's button and runs the callback of the entry chosen.
 */
#include "screens/shared/widgets/row_menu_button.hpp"

#include "ui/overlay.hpp"
#include "ui/ui.hpp"

ui::Node RowMenuButton::build(ui::BuildContext&) {
  return ui::IconButton{.key = props().key, .icon = props().icon, .onPressed = [this] { ui::spawnFor(*this, open(), "row menu"); },
                        .enabled = props().enabled, .tooltip = props().tooltip};
}

async::Task<void> RowMenuButton::open() {
  const auto alive = lifetime();
  // Copied, because the row may be rebuilt or removed while the menu is open; the loop after the
  // await still needs the same entries that were shown.
  const auto actions = props().actions;
  ui::MenuOptions menu{.anchor = ui::anchorOf(context()), .alignEnd = true};
  for (const auto& action : actions) {
    menu.entries.push_back({.value = action.value, .label = action.label, .icon = action.icon,
                            .enabled = action.enabled, .destructive = action.destructive});
  }
  const auto chosen = co_await ui::showMenu(context(), menu);
  if (!alive || !chosen) co_return;
  for (const auto& action : actions) {
    if (action.value == *chosen && action.enabled && action.onSelected) action.onSelected();
  }
}
