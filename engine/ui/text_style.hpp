#pragma once
// Text styles. Every field is optional: a style names only what it changes and is merged over the
// style it inherits (the theme's default text style, then the enclosing DefaultTextStyle).

#include <optional>
#include <string>

#include "ui/geometry.hpp"

namespace ui {

enum class TextAlign { start, center, end, justify };

struct TextStyle {
  std::optional<std::string> family = {};
  std::optional<double> size = {};
  std::optional<int> weight = {};  // 100..900
  std::optional<Color> color = {};
  std::optional<bool> italic = {};
  std::optional<double> letterSpacing = {};
  std::optional<double> height = {};  // line height as a multiple of the size
  std::optional<bool> tabularFigures = {};
  std::optional<bool> underline = {};
  std::optional<bool> strikethrough = {};

  // This style with the fields `over` sets replaced.
  TextStyle merge(const TextStyle& over) const;
  bool operator==(const TextStyle&) const = default;

  // Resolved values (the defaults when unset).
  double resolvedSize() const { return size.value_or(14); }
  int resolvedWeight() const { return weight.value_or(400); }
  double resolvedHeight() const { return height.value_or(1.25); }
};

inline constexpr const char* interFamily = "Inter";
inline constexpr const char* iconFamily = "Material Icons";

}  // namespace ui
