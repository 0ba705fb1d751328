#pragma once
// The theme read through the tree: colour scheme, text styles and component styles, light and dark.
// Provide one with `ThemeScope{.theme = ..., .child = ...}`; read it with `context.theme()`.

#include "ui/backend.hpp"
#include "ui/element.hpp"
#include "ui/text_style.hpp"

namespace ui {

struct ColorScheme {
  bool dark = false;
  Color primary = {}, onPrimary = {}, primaryContainer = {}, onPrimaryContainer = {};
  Color secondary = {}, onSecondary = {}, secondaryContainer = {}, onSecondaryContainer = {};
  Color tertiary = {}, onTertiary = {};
  Color error = {}, onError = {};
  Color surface = {}, onSurface = {}, surfaceContainerHighest = {}, onSurfaceVariant = {};
  Color outline = {};
  Color background = {}, onBackground = {};
  bool operator==(const ColorScheme&) const = default;
};

struct TextTheme {
  TextStyle displayLarge = {}, displayMedium = {}, displaySmall = {};
  TextStyle headlineLarge = {}, headlineMedium = {}, headlineSmall = {};
  TextStyle titleLarge = {}, titleMedium = {}, titleSmall = {};
  TextStyle bodyLarge = {}, bodyMedium = {}, bodySmall = {};
  TextStyle labelLarge = {}, labelMedium = {}, labelSmall = {};
  bool operator==(const TextTheme&) const = default;
};

struct ButtonStyle {
  Color background = {};
  Color foreground = {};
  Border outline = {};
  EdgeInsets padding = {};
  double radius = 0;
  double minHeight = 0;
  TextStyle text = {};
  bool operator==(const ButtonStyle&) const = default;
};

struct InputStyle {
  Color fill = {};
  EdgeInsets padding = {};
  double radius = 0;
  Border border = {};
  Border focusedBorder = {};
  Border errorBorder = {};
  Border focusedErrorBorder = {};
  TextStyle label = {}, hint = {}, helper = {}, error = {};
  int helperMaxLines = 3;
  bool operator==(const InputStyle&) const = default;
};

// Selected states of chips, tab bars, segmented buttons and switches. The base themes leave them
// transparent, and the control takes its colour from the colour scheme; a brand re-tint fills them.
struct SelectionStyle {
  Color chipSelected = {};       // the fill of a selected chip
  Color chipCheck = {};          // its check mark
  Color tabIndicator = {};
  Color tabLabel = {};           // the selected tab's label and icon
  Color segmentSelected = {};    // the fill of the selected segment
  Color onSegmentSelected = {};  // its label and icon
  Color segmentLabel = {};       // the other segments' labels and icons
  Color segmentOutline = {};
  Color switchTrack = {};        // the track of a switch that is on; its thumb is then `selectedControl`
  bool operator==(const SelectionStyle&) const = default;
};

// `color`, or `fallback` when it is transparent (a style slot the theme left empty).
inline Color orFallback(Color color, Color fallback) { return color.transparent() ? fallback : color; }

struct Theme {
  ColorScheme colors = {};
  TextTheme text = {};
  Color scaffoldBackground = {};
  ButtonStyle filledButton = {}, tonalButton = {}, outlinedButton = {}, textButton = {};
  Color iconButtonHover = {};
  InputStyle input = {};
  Color dividerColor = {};
  double dividerThickness = 1;
  Color iconColor = {};
  double iconSize = 20;
  Color cardColor = {};
  Color cardShadow = {};
  double cardRadius = 12;
  Color progressColor = {};
  Color selectedControl = {};  // checkbox, radio and switch when on
  SelectionStyle selection = {};

  bool isDark() const { return colors.dark; }
  // The text style every Text starts from.
  TextStyle defaultTextStyle() const { return text.bodyMedium; }

  static Theme light();
  static Theme dark();
  bool operator==(const Theme&) const = default;
};

// Provides the theme below it; the outermost one also tells the renderer whether the window is dark.
struct ThemeScope {
  Key key = {};
  Theme theme = {};
  Node child = {};
};

std::unique_ptr<Element> createElement(const ThemeScope&);

// What the window tells the tree: its logical size, the text scale, the system's dark preference and
// whether the desktop shows times on the 24-hour clock.
struct WindowMetrics {
  Size size = {};
  double textScale = 1.0;
  bool platformDark = false;
  bool use24HourClock = true;
  bool operator==(const WindowMetrics&) const = default;
};

// Relative luminance of an opaque colour (0 for black to 1 for white), as the accessibility guidelines
// define it.
double relativeLuminance(Color c);
// Contrast of two opaque colours as the accessibility guidelines define it (1 to 21).
double contrastRatio(Color a, Color b);
// White, or a near-black, whichever reads better on `fill`; text on coloured fills uses it.
Color readableOn(Color fill);

// Window width classes: mobile below 480, tablet from 480 to below 1200, desktop from 1200.
struct ResponsiveBreakpoints {
  static constexpr double tabletMin = 480;
  static constexpr double desktopMin = 1200;
  static bool isMobile(double width) { return width < tabletMin; }
  static bool isTablet(double width) { return width >= tabletMin && width < desktopMin; }
  static bool isDesktop(double width) { return width >= desktopMin; }
  static bool isMobile(BuildContext& context);
  static bool isTablet(BuildContext& context);
  static bool isDesktop(BuildContext& context);
};

}  // namespace ui
