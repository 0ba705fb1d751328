/*
 * Builds the light and dark themes around one brand colour. A public theme function picks the base
 * theme and the brand or default colour, then withPrimaryColor derives containers, accents and
 * tints and writes them into the widget slots; accentsOf gives the accent part alone for code that
 * holds a finished theme. The derivations rest on HSL lightness shifts, alpha compositing and
 * contrast checks, with no shared mutable state. The last functions map sidebar styles to stored
 * text and to background colours.
 */
#include "core/theme/app_theme.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "ui/element.hpp"

namespace {

using ui::Color;

constexpr Color slate900 = Color::rgb(0x0F172A);

struct Hsl {
  double h = 0, s = 0, l = 0;
};

// Hue comes out in degrees from 0 to below 360, saturation and lightness in 0 to 1; alpha is
// dropped, so callers hand it to fromHsl themselves. For #2564EB blue is the largest channel, so h
// = ((37 - 100) / 198 + 4) * 60, about 221, with s about 0.83 and l about 0.53.
Hsl toHsl(Color c) {
  const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
  const double max = std::max({r, g, b}), min = std::min({r, g, b});
  Hsl out;
  out.l = (max + min) / 2;
  const double delta = max - min;
  // Greys, black and white have no hue, and returning here also keeps the divisions below from
  // dividing by zero.
  if (delta == 0) return out;
  out.s = delta / (1 - std::fabs(2 * out.l - 1));
  double h;
  if (max == r) {
    h = std::fmod((g - b) / delta, 6.0);
  } else if (max == g) {
    h = (b - r) / delta + 2;
  } else {
    h = (r - g) / delta + 4;
  }
  // The red branch can give a negative hue when blue exceeds green, so a full turn is added before
  // the wrap: -1 becomes -60, then 300.
  out.h = std::fmod(h * 60 + 360, 360);
  return out;
}

// The chroma c goes to the strongest channel, x to the middle one and nothing to the weakest, as
// the 60-degree sector of the hue decides; m then lifts all three to the wanted lightness. Hue 221
// lies between 180 and 240, so blue gets c and green x.
Color fromHsl(Hsl hsl, std::uint8_t alpha) {
  const double c = (1 - std::fabs(2 * hsl.l - 1)) * hsl.s;
  const double x = c * (1 - std::fabs(std::fmod(hsl.h / 60, 2.0) - 1));
  const double m = hsl.l - c / 2;
  double r = 0, g = 0, b = 0;
  if (hsl.h < 60) {
    r = c, g = x;
  } else if (hsl.h < 120) {
    r = x, g = c;
  } else if (hsl.h < 180) {
    g = c, b = x;
  } else if (hsl.h < 240) {
    g = x, b = c;
  } else if (hsl.h < 300) {
    r = x, b = c;
  } else {
    r = c, b = x;
  }
  auto byte = [](double v) { return std::uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return {byte(r + m), byte(g + m), byte(b + m), alpha};
}

}  // namespace

ui::Theme AppTheme::lightTheme() { return ui::Theme::light(); }
ui::Theme AppTheme::darkTheme() { return ui::Theme::dark(); }

ui::Theme AppTheme::lightThemeWithPrimary(std::optional<Color> primary) {
  return withPrimaryColor(lightTheme(), primary.value_or(defaultBrand));
}

ui::Theme AppTheme::darkThemeWithPrimary(std::optional<Color> primary) {
  return withPrimaryColor(darkTheme(), primary.value_or(defaultBrand));
}

BrandAccents AppTheme::accentsOf(const ui::Theme& theme) {
  const Color p = theme.colors.primary;
  const bool dark = theme.isDark();
  const TonalColors tonal = tonalColors(p, dark, theme.colors.surface);
  const Color muted = theme.colors.onSurfaceVariant.transparent() ? theme.colors.onSurface : theme.colors.onSurfaceVariant;
  return BrandAccents{
      .primary = p,
      .onPrimary = onColor(p),
      .accent = dark ? shiftLightness(p, 0.22) : p,
      .hover = p.withOpacity(dark ? 0.22 : 0.12),
      .tint = tonal.tint,
      .onTint = tonal.onTint,
      .muted = muted,
      .switchTrack = p.withOpacity(0.35),
  };
}

ui::Theme AppTheme::withPrimaryColor(ui::Theme t, Color p) {
  const bool dark = t.isDark();
  const Color lighter = shiftLightness(p, 0.22);
  const Color darker = shiftLightness(p, -0.18);
  const Color container = dark ? darker : lighter;
  // accentsOf reads the primary colour from the theme it is given, so it gets a copy that already
  // carries p; t itself would still yield the accents of the base colour.
  const BrandAccents a = accentsOf([&] {
    ui::Theme probe = t;
    probe.colors.primary = p;
    return probe;
  }());

  t.colors.primary = p;
  t.colors.onPrimary = a.onPrimary;
  t.colors.primaryContainer = container;
  t.colors.onPrimaryContainer = onColor(container);
  t.colors.secondaryContainer = a.tint;
  t.colors.onSecondaryContainer = a.onTint;

  t.input.focusedBorder = {p, 2};
  t.input.radius = 10;
  t.filledButton.background = p;
  t.filledButton.foreground = a.onPrimary;
  t.tonalButton.background = a.tint;
  t.tonalButton.foreground = a.onTint;
  t.outlinedButton.foreground = a.accent;
  // The base outline width is kept when positive; otherwise 1 is used so that the border shows.
  t.outlinedButton.outline = {a.accent, t.outlinedButton.outline.width > 0 ? t.outlinedButton.outline.width : 1};
  t.textButton.foreground = a.accent;
  t.iconButtonHover = a.hover;
  t.progressColor = p;
  t.selectedControl = p;
  t.selection = ui::SelectionStyle{
      .chipSelected = a.hover,
      .chipCheck = a.accent,
      .tabIndicator = p,
      .tabLabel = a.accent,
      .segmentSelected = p,
      .onSegmentSelected = a.onPrimary,
      .segmentLabel = a.accent,
      .segmentOutline = a.accent,
      .switchTrack = a.switchTrack,
  };
  return t;
}

TonalColors AppTheme::tonalColors(Color primary, bool dark, Color surface) {
  const Color tint = composite(primary, dark ? 0.34 : 0.14, surface);
  const Color candidate = shiftLightness(primary, dark ? 0.30 : -0.22);
  return {tint, readableOnTint(tint, dark, candidate)};
}

std::optional<Color> AppTheme::tryParseHexColor(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::string_view s = *text;
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  if (!s.empty() && s.front() == '#') s.remove_prefix(1);
  // Blank text and a lone # stop here, and at most eight hex digits pass, so the value below can't
  // overflow its 32 bits.
  if (s.size() != 6 && s.size() != 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : s) {
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                      : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                      : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                                  : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + std::uint32_t(digit);
  }
  return s.size() == 6 ? Color::rgb(value) : Color::argb(value);
}

double AppTheme::contrastRatio(Color a, Color b) { return ui::contrastRatio(a, b); }

Color AppTheme::onColor(Color color) { return contrastRatio(color, ui::white) >= 3.0 ? ui::white : slate900; }

Color AppTheme::readableOnTint(Color tint, bool dark, Color candidate) {
  if (contrastRatio(candidate, tint) >= 4.5) return candidate;
  return dark ? ui::white : slate900;
}

bool AppTheme::estimatedDark(Color color) {
  const double shifted = ui::relativeLuminance(color) + 0.05;
  // Equivalent to a luminance of at most about 0.337, since the square root of 0.15 is about
  // 0.387; black gives 0.0025 and is dark, white gives 1.1025 and is not.
  return shifted * shifted <= 0.15;
}

Color AppTheme::shiftLightness(Color color, double shift) {
  Hsl hsl = toHsl(color);
  hsl.l = std::clamp(hsl.l + shift, 0.0, 1.0);
  return fromHsl(hsl, color.a);
}

Color AppTheme::composite(Color color, double opacity, Color below) {
  // The colour's own alpha scales the requested opacity. Opaque #2564EB at 0.14 over white mixes
  // red as 37 * 0.14 + 255 * 0.86, which rounds to 224, and gives #E0E9FC overall.
  const double a = std::clamp(opacity * color.opacity(), 0.0, 1.0);
  auto mix = [a](std::uint8_t top, std::uint8_t bottom) {
    return std::uint8_t(std::lround(top * a + bottom * (1 - a)));
  };
  return {mix(color.r, below.r), mix(color.g, below.g), mix(color.b, below.b), 255};
}

std::string_view sidebarBackgroundStyleText(SidebarBackgroundStyle style) {
  switch (style) {
    case SidebarBackgroundStyle::system: return "system";
    case SidebarBackgroundStyle::cleanSurface: return "clean_surface";
    case SidebarBackgroundStyle::softNeutral: return "soft_neutral";
    case SidebarBackgroundStyle::deepSlate: return "deep_slate";
    case SidebarBackgroundStyle::brandTint: return "brand_tint";
  }
  return "clean_surface";
}

// Searches through sidebarBackgroundStyleText so that both directions share one set of strings.
// The match is exact and case-sensitive, and a new style must be added to this list as well to be
// read back.
std::optional<SidebarBackgroundStyle> sidebarBackgroundStyleFromText(std::string_view text) {
  for (auto style : {SidebarBackgroundStyle::system, SidebarBackgroundStyle::cleanSurface,
                     SidebarBackgroundStyle::softNeutral, SidebarBackgroundStyle::deepSlate,
                     SidebarBackgroundStyle::brandTint}) {
    if (sidebarBackgroundStyleText(style) == text) return style;
  }
  return std::nullopt;
}

Color sidebarBackgroundColor(const ui::Theme& theme, SidebarBackgroundStyle style, bool dark) {
  constexpr Color gray900 = Color::rgb(0x111827);
  switch (style) {
    case SidebarBackgroundStyle::system: return dark ? gray900 : Color::rgb(0xF8FAFC);
    case SidebarBackgroundStyle::cleanSurface: return dark ? Color::rgb(0x101827) : theme.colors.surface;
    case SidebarBackgroundStyle::softNeutral: return dark ? gray900 : Color::rgb(0xF6F7FB);
    case SidebarBackgroundStyle::deepSlate: return slate900;
    case SidebarBackgroundStyle::brandTint:
      return dark ? AppTheme::composite(theme.colors.primary, 0.18, gray900)
                  : AppTheme::composite(theme.colors.primary, 0.08, theme.colors.surface);
  }
  return theme.colors.surface;
}

Color sidebarBackgroundColor(ui::BuildContext& context, SidebarBackgroundStyle style, bool dark) {
  return sidebarBackgroundColor(context.theme(), style, dark);
}
