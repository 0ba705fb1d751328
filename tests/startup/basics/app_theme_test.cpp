/*
 * Pins the colour arithmetic behind the app's themes and the width limits of its layouts. Most
 * checks start from a brand colour, build a light or dark theme from it and compare single slots
 * with the same AppTheme helpers or with fixed colours. The helpers have tests of their own for
 * parsing, contrast, lightness shifts and tints, so a failure there usually explains failures in
 * the theme checks. Nothing is shown on screen and the tests share no changing state.
 */
#include "core/theme/app_theme.hpp"

#include <gtest/gtest.h>

namespace {

using ui::black;
using ui::Color;
using ui::white;

// The dark text colour expected wherever white would be hard to read; it is also the deepSlate
// sidebar background.
constexpr Color slate900 = Color::rgb(0x0F172A);

TEST(AppThemeTest, ReadsColourTexts) {
  struct Case {
    std::optional<std::string_view> text;
    std::optional<Color> color;
  };
  // The hash is optional, outer spaces are ignored and letter case does not matter. Six digits
  // give a colour and eight are read with alpha first. Three or seven digits, a non-hex letter, a
  // second hash, blank text and no text at all give nullopt.
  for (const Case& c : {
           Case{"#2564EB", Color::rgb(0x2564EB)},
           Case{"2564eb", Color::rgb(0x2564EB)},
           Case{"  #10b981 ", Color::rgb(0x10B981)},
           Case{"#802564EB", Color::argb(0x802564EB)},
           Case{"#FFF", std::nullopt},
           Case{"#2564EB0", std::nullopt},
           Case{"#2564EG", std::nullopt},
           Case{"##2564EB", std::nullopt},
           Case{"   ", std::nullopt},
           Case{std::nullopt, std::nullopt},
       }) {
    SCOPED_TRACE(c.text ? std::string(*c.text) : "none");
    EXPECT_EQ(AppTheme::tryParseHexColor(c.text), c.color);
  }
}

TEST(AppThemeTest, ReTintKeepsTextReadable) {
  // The brand colour itself, the text on it, and on the container.
  struct Case {
    Color brand;
    bool dark;
    Color onPrimary;
  };
  // The text colour follows the brand and not the theme: 2564EB takes white in both light and
  // dark, while white and the yellow FACC15 need slate.
  for (const Case& c : {Case{white, false, slate900}, Case{Color::rgb(0x2564EB), false, ui::white},
                        Case{Color::rgb(0x2564EB), true, ui::white}, Case{Color::rgb(0xFACC15), false, slate900},
                        Case{black, true, ui::white}}) {
    SCOPED_TRACE(c.brand.hex());
    const ui::Theme theme = c.dark ? AppTheme::darkThemeWithPrimary(c.brand) : AppTheme::lightThemeWithPrimary(c.brand);
    EXPECT_EQ(theme.colors.primary, c.brand);
    EXPECT_EQ(theme.colors.onPrimary, c.onPrimary);
    EXPECT_EQ(theme.filledButton.background, c.brand);
    EXPECT_EQ(theme.filledButton.foreground, c.onPrimary);
    EXPECT_EQ(theme.input.focusedBorder, (ui::Border{c.brand, 2}));
    // The container is a shifted brand colour, so its text is measured against the container
    // itself. The 1e-9 lets a ratio of exactly 3 pass despite floating-point rounding.
    EXPECT_GE(AppTheme::contrastRatio(theme.colors.onPrimaryContainer, theme.colors.primaryContainer), 3.0 - 1e-9)
        << "on container " << theme.colors.onPrimaryContainer.hex();
  }
  EXPECT_DOUBLE_EQ(AppTheme::contrastRatio(white, white), 1.0);
  // Black on white is the largest possible ratio: (1.0 + 0.05) / (0.0 + 0.05) = 21.
  EXPECT_NEAR(AppTheme::contrastRatio(white, black), 21.0, 1e-9);

  // No brand colour: the default one.
  EXPECT_EQ(AppTheme::lightThemeWithPrimary(std::nullopt).colors.primary, Color::rgb(0x2564EB));
  // A light brand colour: the light container is pushed to full lightness (white).
  const Color pale = AppTheme::shiftLightness(Color::rgb(0x2564EB), 0.9 - 0.5294);
  // 2564EB has a lightness of about 0.53, so pale lands near 0.90 and the container's further
  // shift runs into the upper limit.
  EXPECT_EQ(AppTheme::lightThemeWithPrimary(pale).colors.primaryContainer, ui::white);
  // Dark theme: accents are the lighter shift, the container the darker one.
  const ui::Theme dark = AppTheme::darkThemeWithPrimary(Color::rgb(0x2564EB));
  // Three different derivations from one brand: a shift down for the container, a shift up for
  // text on dark surfaces, and the unshifted brand at 22% opacity for hover.
  EXPECT_EQ(dark.colors.primaryContainer, AppTheme::shiftLightness(Color::rgb(0x2564EB), -0.18));
  EXPECT_EQ(dark.textButton.foreground, AppTheme::shiftLightness(Color::rgb(0x2564EB), 0.22));
  EXPECT_EQ(dark.iconButtonHover, Color::rgb(0x2564EB).withOpacity(0.22));
}

TEST(AppThemeTest, OnTintFallsBackBelowFourAndAHalf) {
  // #767676 reaches 4.54 on white, #777777 only 4.48.
  EXPECT_GE(AppTheme::contrastRatio(Color::rgb(0x767676), white), 4.5);
  EXPECT_LT(AppTheme::contrastRatio(Color::rgb(0x777777), white), 4.5);
  EXPECT_EQ(AppTheme::readableOnTint(white, false, Color::rgb(0x767676)), Color::rgb(0x767676));
  // Just under the limit the wanted colour is given up altogether, not adjusted. The dark flag
  // picks the replacement, slate for light and white for dark, whatever background is passed.
  EXPECT_EQ(AppTheme::readableOnTint(white, false, Color::rgb(0x777777)), slate900);
  EXPECT_EQ(AppTheme::readableOnTint(white, true, Color::rgb(0x777777)), ui::white);

  const TonalColors light = AppTheme::tonalColors(Color::rgb(0x2564EB), false, white);
  // The tint is 14% brand over the surface, so red becomes 0.14 * 37 + 0.86 * 255, about 224. Text
  // must reach 4.5 against this blend, not against the bare surface.
  EXPECT_EQ(light.tint, AppTheme::composite(Color::rgb(0x2564EB), 0.14, white));
  EXPECT_GE(AppTheme::contrastRatio(light.onTint, light.tint), 4.5);
  const TonalColors dark = AppTheme::tonalColors(Color::rgb(0x2564EB), true, Color::rgb(0x1E293B));
  EXPECT_GE(AppTheme::contrastRatio(dark.onTint, dark.tint), 4.5);
}

TEST(AppThemeTest, LightnessShiftsKeepHueAndClamp) {
  // A grey at about half lightness moved by a whole unit would leave the 0 to 1 range, so it stops
  // at white or black.
  EXPECT_EQ(AppTheme::shiftLightness(Color::rgb(0x808080), 1.0), ui::white);
  EXPECT_EQ(AppTheme::shiftLightness(Color::rgb(0x808080), -1.0), ui::black);
  EXPECT_EQ(AppTheme::shiftLightness(Color::rgb(0x2564EB), 0), Color::rgb(0x2564EB));
  // Pure red has lightness 0.5; a shift of -0.25 halves it to 0x80 in the red channel. The alpha,
  // also 0x80 here, is carried over unchanged.
  EXPECT_EQ(AppTheme::shiftLightness(Color::argb(0x80FF0000), -0.25), Color::argb(0x80800000));
}

TEST(AppThemeTest, SidebarBackgrounds) {
  const ui::Theme light = AppTheme::lightThemeWithPrimary(Color::rgb(0x2564EB));
  const ui::Theme dark = AppTheme::darkThemeWithPrimary(Color::rgb(0x2564EB));
  using S = SidebarBackgroundStyle;
  struct Case {
    S style;
    Color light;
    Color dark;
  };
  for (const Case& c : {Case{S::system, Color::rgb(0xF8FAFC), Color::rgb(0x111827)},
                        Case{S::cleanSurface, white, Color::rgb(0x101827)},
                        Case{S::softNeutral, Color::rgb(0xF6F7FB), Color::rgb(0x111827)},
                        Case{S::deepSlate, slate900, slate900},
                        Case{S::brandTint, AppTheme::composite(Color::rgb(0x2564EB), 0.08, white),
                             AppTheme::composite(Color::rgb(0x2564EB), 0.18, Color::rgb(0x111827))}}) {
    SCOPED_TRACE(std::string(sidebarBackgroundStyleText(c.style)));
    EXPECT_EQ(sidebarBackgroundColor(light, c.style, false), c.light);
    EXPECT_EQ(sidebarBackgroundColor(dark, c.style, true), c.dark);
    // Writing a style as text and reading it back must give the same style, so a new style needs
    // both directions.
    EXPECT_EQ(sidebarBackgroundStyleFromText(sidebarBackgroundStyleText(c.style)), c.style);
  }
  // Unknown text gives nullopt rather than a default style, which leaves the fallback to the
  // caller.
  EXPECT_EQ(sidebarBackgroundStyleFromText("Deep_Slate"), std::nullopt);
}

TEST(AppThemeTest, WidthClasses) {
  struct Case {
    double width;
    bool mobile, tablet, desktop;
  };
  // Each lower limit belongs to the wider class: 479.9 is mobile and 480 tablet, 1199.9 is tablet
  // and 1200 desktop. Exactly one class holds for each width.
  for (const Case& c : {Case{0, true, false, false}, Case{479.9, true, false, false}, Case{480, false, true, false},
                        Case{1199.9, false, true, false}, Case{1200, false, false, true}}) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(ResponsiveBreakpoints::isMobile(c.width), c.mobile);
    EXPECT_EQ(ResponsiveBreakpoints::isTablet(c.width), c.tablet);
    EXPECT_EQ(ResponsiveBreakpoints::isDesktop(c.width), c.desktop);
  }
}

TEST(AppThemeTest, ReTintCarriesTheBrandIntoSelectionControls) {
  const Color p = Color::rgb(0x16A34A);
  const ui::Theme light = AppTheme::lightThemeWithPrimary(p);
  EXPECT_EQ(light.selection.switchTrack, p.withOpacity(0.35));
  EXPECT_EQ(light.selectedControl, p);  // the thumb of a switch that is on
  EXPECT_EQ(light.selection.chipSelected, p.withOpacity(0.12));
  EXPECT_EQ(light.selection.chipCheck, p);
  EXPECT_EQ(light.selection.tabIndicator, p);
  EXPECT_EQ(light.selection.segmentSelected, p);
  // A selected segment is filled with the solid brand, so its label needs the contrast choice of
  // onColor and not the brand itself.
  EXPECT_EQ(light.selection.onSegmentSelected, AppTheme::onColor(p));
  EXPECT_EQ(light.selection.segmentOutline, p);
  // On the dark theme labels and outlines take the lighter accent, highlights a stronger opacity.
  const ui::Theme dark = AppTheme::darkThemeWithPrimary(p);
  EXPECT_EQ(dark.selection.tabLabel, AppTheme::shiftLightness(p, 0.22));
  EXPECT_EQ(dark.selection.segmentLabel, AppTheme::shiftLightness(p, 0.22));
  EXPECT_EQ(dark.selection.chipSelected, p.withOpacity(0.22));
  // The toolkit's own themes leave the slots empty, so its controls keep their colour-scheme look.
  EXPECT_EQ(ui::Theme::light().selection, ui::SelectionStyle{});
}

}  // namespace
