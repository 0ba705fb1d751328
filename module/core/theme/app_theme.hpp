#pragma once
// The program's light and dark themes, re-tinted with the current business's brand colour, the colour
// helpers behind the re-tint (readable contrast, lightness shifts, compositing), the sidebar background
// and the window width classes.

#include <optional>
#include <string_view>

#include "ui/geometry.hpp"
#include "ui/theme.hpp"

// Width classes by the window's logical width: mobile below 480, tablet below 1200, desktop from 1200.
using ResponsiveBreakpoints = ui::ResponsiveBreakpoints;

struct ResponsiveUtils {
  static bool isMobile(ui::BuildContext& context) { return ResponsiveBreakpoints::isMobile(context); }
  static bool isTablet(ui::BuildContext& context) { return ResponsiveBreakpoints::isTablet(context); }
  static bool isDesktop(ui::BuildContext& context) { return ResponsiveBreakpoints::isDesktop(context); }
};

// The brand-derived colours of a theme that the toolkit's theme has no slot for: navigation bars, rails
// and items, chips, tabs and segmented buttons take them from here.
struct BrandAccents {
  ui::Color primary = {};
  ui::Color onPrimary = {};
  ui::Color accent = {};  // selected labels, outlines and text buttons
  ui::Color hover = {};   // press and hover highlights, selected chips
  ui::Color tint = {};    // selected-item indicators
  ui::Color onTint = {};  // icons and text on the tint
  ui::Color muted = {};   // labels and icons that are not selected
  ui::Color switchTrack = {};
  bool operator==(const BrandAccents&) const = default;
};

struct TonalColors {
  ui::Color tint = {};
  ui::Color onTint = {};
  bool operator==(const TonalColors&) const = default;
};

class AppTheme {
 public:
  static constexpr ui::Color defaultBrand = ui::Color::rgb(0x2564EB);

  static ui::Theme lightTheme();
  static ui::Theme darkTheme();
  // The base theme re-tinted with `primary`, or with the default brand colour when none.
  static ui::Theme lightThemeWithPrimary(std::optional<ui::Color> primary);
  static ui::Theme darkThemeWithPrimary(std::optional<ui::Color> primary);
  // The brand colours of a (re-tinted) theme.
  static BrandAccents accentsOf(const ui::Theme& theme);

  // The brand colour laid over `surface` (at 0.34 dark, 0.14 light) and a colour readable on it.
  static TonalColors tonalColors(ui::Color primary, bool dark, ui::Color surface);
  // "#RRGGBB" or "#AARRGGBB", the "#" optional, either case; anything else (and blank) gives none.
  static std::optional<ui::Color> tryParseHexColor(std::optional<std::string_view> text);

  // WCAG 2.0 contrast ratio of two colours (1 to 21).
  static double contrastRatio(ui::Color a, ui::Color b);
  // White when it reaches 3.0 against `color`, else #0F172A.
  static ui::Color onColor(ui::Color color);
  // `candidate` when it reaches 4.5 against the tint, else white (dark) or #0F172A (light).
  static ui::Color readableOnTint(ui::Color tint, bool dark, ui::Color candidate);
  // The colour with its HSL lightness moved by `shift` (kept within 0..1); hue, saturation, opacity kept.
  static ui::Color shiftLightness(ui::Color color, double shift);
  // Whether a ground of this colour counts as dark, by its estimated brightness (relative luminance).
  static bool estimatedDark(ui::Color color);
  // `color` at `opacity` painted over the opaque `below`.
  static ui::Color composite(ui::Color color, double opacity, ui::Color below);

 private:
  static ui::Theme withPrimaryColor(ui::Theme base, ui::Color primary);
};

enum class SidebarBackgroundStyle { system, cleanSurface, softNeutral, deepSlate, brandTint };

// "system", "clean_surface", "soft_neutral", "deep_slate", "brand_tint".
std::string_view sidebarBackgroundStyleText(SidebarBackgroundStyle style);
// The style a stored text names; none for any other text.
std::optional<SidebarBackgroundStyle> sidebarBackgroundStyleFromText(std::string_view text);

// The sidebar's background in `theme` (its surface and primary colours) for the style.
ui::Color sidebarBackgroundColor(const ui::Theme& theme, SidebarBackgroundStyle style, bool dark);
ui::Color sidebarBackgroundColor(ui::BuildContext& context, SidebarBackgroundStyle style, bool dark);
