/*
 * Keeps two appearance choices, each in a notifier whose starting value is read from the
 * preferences while it is constructed. A setter changes the state first and leaves the write to a
 * spawned task, so listeners never wait for storage.
 */
#include "providers/theme_provider.hpp"

#include "data/services/storage_service.hpp"

namespace {

constexpr const char* themeModeKey = "theme_mode";
constexpr const char* sidebarStyleKey = "sidebar_background_style";

}  // namespace

// With nothing stored, the optional equals neither literal, so the last return serves that case
// too.
ThemeMode storedThemeMode() {
  const auto text = StorageService::getString(themeModeKey);
  if (text == "light") return ThemeMode::light;
  if (text == "dark") return ThemeMode::dark;
  return ThemeMode::system;
}

ThemeNotifier::ThemeNotifier() : StateNotifier(storedThemeMode()) {}

void ThemeNotifier::setTheme(ThemeMode mode) {
  setState(mode);
  const char* text = mode == ThemeMode::dark ? "dark" : mode == ThemeMode::light ? "light" : "system";
  async::spawn(StorageService::saveString(themeModeKey, text), "storing the theme mode");
}

// Two fallbacks in turn: a missing entry is parsed as empty text, and a text that names no style
// gives `cleanSurface`.
SidebarBackgroundStyleNotifier::SidebarBackgroundStyleNotifier()
    : StateNotifier(sidebarBackgroundStyleFromText(StorageService::getString(sidebarStyleKey).value_or(""))
                        .value_or(SidebarBackgroundStyle::cleanSurface)) {}

void SidebarBackgroundStyleNotifier::setStyle(SidebarBackgroundStyle style) {
  setState(style);
  async::spawn(StorageService::saveString(sidebarStyleKey, std::string(sidebarBackgroundStyleText(style))),
               "storing the sidebar style");
}

bool usesDarkAppearance(ThemeMode mode, bool platformDark) {
  return mode == ThemeMode::dark || (mode == ThemeMode::system && platformDark);
}
