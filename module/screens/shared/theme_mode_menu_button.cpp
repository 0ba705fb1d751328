/*
 * Draws the theme button and runs its menu from one table of modes, so the button's icon, the
 * menu's entries and the way back from a picked value to a mode stay in step. A press spawns the
 * menu task, which waits for the choice and hands the mode to the theme notifier. The view keeps
 * no mode of its own and shows the provider's.
 */
#include "screens/shared/theme_mode_menu_button.hpp"

#include "providers/theme_provider.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

namespace {

struct ModeEntry {
  ThemeMode mode;
  const char* value;
  const char* label;
  const char* icon;
};

constexpr ModeEntry modeEntries[] = {{ThemeMode::system, "system", "System", "brightness_auto"},
                                     {ThemeMode::light, "light", "Light", "light_mode"},
                                     {ThemeMode::dark, "dark", "Dark", "dark_mode"}};

// A mode with no row in the table gets the first row, so `system` must stay first.
const ModeEntry& entryOf(ThemeMode mode) {
  for (const auto& entry : modeEntries) {
    if (entry.mode == mode) return entry;
  }
  return modeEntries[0];
}

}  // namespace

ui::Node ThemeModeMenuButton::build(ui::BuildContext&) {
  const ThemeMode mode = watch(themeModeProvider);
  const bool compact = props().compact;
  const bool dark = props().dark;
  return ui::IconButton{.icon = entryOf(mode).icon,
                        .onPressed = [this] { async::spawn(openMenu(), "appearance menu"); },
                        .tooltip = "Theme",
                        .size = compact ? 32.0 : 36.0,
                        .iconSize = compact ? 16.0 : 18.0,
                        .color = ui::Color::rgb(dark ? 0x94A3B8 : 0x64748B),
                        .outline = {ui::Color::rgb(dark ? 0x1E293B : 0xE2E8F0), 0.5},
                        .radius = compact ? 7.0 : 9.0};
}

async::Task<void> ThemeModeMenuButton::openMenu() {
  const ThemeMode current = read(themeModeProvider);
  ui::MenuOptions options{.anchor = ui::anchorOf(context())};
  for (const auto& entry : modeEntries) {
    options.entries.push_back({.value = entry.value, .label = entry.label, .icon = entry.icon,
                               .checked = entry.mode == current});
  }
  // Taken before the wait, since the view can be destroyed while the menu is open; a dismissed
  // menu or a gone view ends the task before the notifier is read.
  const auto alive = lifetime();
  const auto picked = co_await ui::showMenu(context(), options);
  if (!picked || !alive) co_return;
  for (const auto& entry : modeEntries) {
    if (*picked == entry.value) read(themeModeProvider.notifier()).setTheme(entry.mode);
  }
}
