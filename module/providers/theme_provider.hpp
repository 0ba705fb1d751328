#pragma once
// The appearance the user picked (system, light or dark) and the sidebar's background style, both kept in
// the preferences store ("theme_mode", "sidebar_background_style") and read back at once on creation.

#include <memory>

#include "core/theme/app_theme.hpp"
#include "state/provider.hpp"

enum class ThemeMode { system, light, dark };

class ThemeNotifier final : public state::StateNotifier<ThemeMode> {
 public:
  ThemeNotifier();
  // Switches at once and stores "system", "light" or "dark".
  void setTheme(ThemeMode mode);
};

class SidebarBackgroundStyleNotifier final : public state::StateNotifier<SidebarBackgroundStyle> {
 public:
  SidebarBackgroundStyleNotifier();
  void setStyle(SidebarBackgroundStyle style);
};

inline const state::StateNotifierProvider themeModeProvider{
    [](state::Ref&) { return std::make_shared<ThemeNotifier>(); }, {.name = "themeMode"}};

inline const state::StateNotifierProvider sidebarBackgroundStyleProvider{
    [](state::Ref&) { return std::make_shared<SidebarBackgroundStyleNotifier>(); }, {.name = "sidebarBackgroundStyle"}};

// The theme mode the preferences hold ("system" when none is stored or the text is not one of the three).
ThemeMode storedThemeMode();

// Whether the dark appearance applies: dark, or system while the desktop prefers dark.
bool usesDarkAppearance(ThemeMode mode, bool platformDark);
