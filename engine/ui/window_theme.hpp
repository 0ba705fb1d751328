#pragma once
// The theme the window shows (the outermost ThemeScope's), provided above the root overlay: a pop-up opened
// in that theme follows it when it changes, as when the desktop turns dark while a dialog is open.

#include <memory>
#include <optional>

#include "ui/element.hpp"
#include "ui/theme.hpp"

namespace ui {

struct WindowTheme {
  std::optional<Theme> theme;  // none before the first ThemeScope
  bool operator==(const WindowTheme&) const = default;
};

// Holds the window's theme for everything below it; the engine puts one above its root overlay, and the
// outermost ThemeScope sets it.
struct WindowThemeHolder {
  Key key = {};
  Node child = {};
};

std::unique_ptr<Element> createElement(const WindowThemeHolder&);

}  // namespace ui
