/*
 * Builds the light and dark themes, picks legible text colours by contrast, and hands the theme
 * down the tree through two inherited elements. A scope gives its theme to the elements below it.
 * The outermost scope also tells the backend whether the theme is dark, and copies the theme up
 * into the window-level holder when there is one above it. Both elements compare themes before
 * they notify, so an update with an equal theme does not disturb their dependents.
 */
#include "ui/theme.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "ui/engine.hpp"
#include "ui/window_theme.hpp"

namespace ui {

namespace {

// The linear light of each 8-bit sRGB channel value, worked out by the compiler: the theme asks for
// contrasts while the first pages are built, and a table spares those calls the power function's code
// and tables.
constexpr std::array<double, 256> kLinearChannel = [] {
  std::array<double, 256> linear{};
  for (int v = 0; v < 256; ++v) {
    const double s = v / 255.0;
    // The sRGB curve is a straight line near black and a power above it. Channel 10 gives 0.0392,
    // under the threshold, so about 0.0030; channel 255 gives exactly 1.
    linear[v] = s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  }
  return linear;
}();

}  // namespace

// The weights add up to 1, so white yields 1 and black 0. Alpha is ignored, which is why a
// translucent colour has to be blended with its backdrop before it is passed in.
double relativeLuminance(Color c) {
  return 0.2126 * kLinearChannel[c.r] + 0.7152 * kLinearChannel[c.g] + 0.0722 * kLinearChannel[c.b];
}

double contrastRatio(Color a, Color b) {
  const double la = relativeLuminance(a);
  const double lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A tie goes to white. On the tertiary green 0x10B981 white reaches only about 2.5 and the
// near-black about 7, so the near-black is chosen.
Color readableOn(Color fill) {
  constexpr Color dark = Color::rgb(0x111827);
  return contrastRatio(white, fill) >= contrastRatio(dark, fill) ? white : dark;
}

namespace {

// Both themes share this blue for primary, filled and outlined buttons, focused borders and
// selected controls.
constexpr Color brand = Color::rgb(0x2564EB);

// Sizes and weights are the same in both themes; only the five colours vary. Line height and
// letter spacing stay unset, so `resolvedHeight` gives its default unless a merged style names
// one.
TextTheme textTheme(Color strong, Color body, Color bodySmall, Color label, Color labelSmall) {
  auto s = [](double size, int weight, Color color) {
    return TextStyle{.family = interFamily, .size = size, .weight = weight, .color = color};
  };
  return TextTheme{
      .displayLarge = s(57, 700, strong), .displayMedium = s(45, 700, strong), .displaySmall = s(36, 700, strong),
      .headlineLarge = s(32, 600, strong), .headlineMedium = s(28, 600, strong), .headlineSmall = s(24, 600, strong),
      .titleLarge = s(22, 600, strong), .titleMedium = s(16, 600, strong), .titleSmall = s(14, 600, strong),
      .bodyLarge = s(16, 400, body), .bodyMedium = s(14, 400, body), .bodySmall = s(12, 400, bodySmall),
      .labelLarge = s(14, 500, body), .labelMedium = s(12, 500, label), .labelSmall = s(11, 500, labelSmall),
  };
}

// One function fills both themes, so a slot added here must be given a value for either value of
// `dark`. What it does not name keeps the default from the struct: `selection` stays empty, for
// instance, and `cardRadius` stays 12.
Theme build(bool dark) {
  Theme t;
  // Text colours on the containers, the tertiary and the error fill are computed by `readableOn`,
  // so they follow when a fill changes. Those on primary and secondary are fixed to white and need
  // checking by hand if these fills change.
  t.colors = ColorScheme{
      .dark = dark,
      .primary = brand,
      .onPrimary = white,
      .primaryContainer = Color::rgb(dark ? 0x1E40AF : 0x60A5FA),
      .onPrimaryContainer = readableOn(Color::rgb(dark ? 0x1E40AF : 0x60A5FA)),
      .secondary = Color::rgb(0x7C3AED),
      .onSecondary = white,
      .secondaryContainer = Color::rgb(dark ? 0x5B21B6 : 0xA78BFA),
      .onSecondaryContainer = readableOn(Color::rgb(dark ? 0x5B21B6 : 0xA78BFA)),
      .tertiary = Color::rgb(0x10B981),
      .onTertiary = readableOn(Color::rgb(0x10B981)),
      .error = Color::rgb(0xEF4444),
      .onError = readableOn(Color::rgb(0xEF4444)),
      .surface = dark ? Color::rgb(0x1E293B) : white,
      .onSurface = Color::rgb(dark ? 0xE2E8F0 : 0x0F172A),
      .surfaceContainerHighest = Color::rgb(dark ? 0x1E293B : 0xF1F5F9),
      .onSurfaceVariant = Color::rgb(dark ? 0x94A3B8 : 0x475569),
      .outline = Color::rgb(dark ? 0x334155 : 0xCBD5E1),
      .background = dark ? Color::rgb(0x121212) : white,
      .onBackground = dark ? white : black,
  };
  t.text = dark ? textTheme(Color::rgb(0xF1F5F9), Color::rgb(0xCBD5E1), Color::rgb(0x94A3B8), Color::rgb(0x94A3B8),
                            Color::rgb(0x64748B))
                : textTheme(Color::rgb(0x0F172A), Color::rgb(0x334155), Color::rgb(0x64748B), Color::rgb(0x475569),
                            Color::rgb(0x64748B));
  t.scaffoldBackground = Color::rgb(dark ? 0x0F172A : 0xF8FAFC);
  const TextStyle buttonText{.family = interFamily, .size = 14, .weight = 600};
  // Filled, tonal and outlined buttons are one size: side by side in a row they stand equally high.
  constexpr double buttonHeight = 48;
  t.filledButton = {.background = brand, .foreground = white, .padding = EdgeInsets::symmetric(24, 12), .radius = 10,
                    .minHeight = buttonHeight, .text = buttonText};
  // Reads the colour scheme, so `t.colors` has to be filled before this point.
  t.tonalButton = {.background = t.colors.secondaryContainer, .foreground = t.colors.onSecondaryContainer,
                   .padding = EdgeInsets::symmetric(24, 12), .radius = 10, .minHeight = buttonHeight, .text = buttonText};
  t.outlinedButton = {.foreground = brand, .outline = {brand, 1}, .padding = EdgeInsets::symmetric(24, 12),
                      .radius = 10, .minHeight = buttonHeight, .text = buttonText};
  // On dark surfaces the label takes a lighter blue than the brand. This button is lower than the
  // other three and does not share `buttonHeight`.
  t.textButton = {.foreground = dark ? Color::rgb(0x60A5FA) : brand, .padding = EdgeInsets::symmetric(16, 8),
                  .radius = 8, .minHeight = 36, .text = buttonText};
  t.iconButtonHover = brand.withOpacity(dark ? 0.22 : 0.12);
  // The focused borders are 2 wide against 1 at rest, with or without an error. The text styles
  // here are partial: `hint`, for one, sets a colour and no size.
  t.input = InputStyle{
      .fill = dark ? Color::rgb(0x1E293B) : white,
      .padding = EdgeInsets::symmetric(16, 14),
      .radius = 10,
      .border = {Color::rgb(dark ? 0x334155 : 0xCBD5E1), 1},
      .focusedBorder = {brand, 2},
      .errorBorder = {Color::rgb(0xEF4444), 1},
      .focusedErrorBorder = {Color::rgb(0xEF4444), 2},
      .label = {.size = 14, .color = Color::rgb(dark ? 0x94A3B8 : 0x475569)},
      .hint = {.color = Color::rgb(dark ? 0x64748B : 0x94A3B8)},
      .helper = {.size = 12, .color = Color::rgb(dark ? 0x94A3B8 : 0x64748B)},
      .error = {.size = 12, .color = Color::rgb(dark ? 0xF87171 : 0xEF4444)},
  };
  t.dividerColor = dark ? Color::rgb(0x1E293B).withOpacity(0.5) : Color::rgb(0xE2E8F0);
  t.iconColor = Color::rgb(dark ? 0x94A3B8 : 0x475569);
  t.iconSize = 20;
  t.cardColor = dark ? Color::rgb(0x1E293B) : white;
  t.cardShadow = black.withOpacity(dark ? 0.30 : 0.05);
  t.progressColor = brand;
  t.selectedControl = brand;
  return t;
}

}  // namespace

namespace {

// Holds the window's theme as its own copy. The value comes from a scope further down through
// `set`, not from the node, so replacing the node leaves it as it was.
class WindowThemeElement final : public InheritedElementBase {
 public:
  const std::type_info& valueType() const override { return typeid(WindowTheme); }
  const void* value() const override { return &value_; }
  void set(const Theme& theme) {
    // Without this test every repeated report of the same theme would notify all dependents again.
    if (value_.theme == theme) return;
    value_.theme = theme;
    notifyDependents();
  }

 protected:
  void mount() override { setSingleChild(node_.as<WindowThemeHolder>().child); }
  void didUpdate(const Node&) override { setSingleChild(node_.as<WindowThemeHolder>().child); }

 private:
  WindowTheme value_;
};

// Keeps no copy of the theme: `value` points into the current node, so after an update readers get
// the new node's theme.
class ThemeScopeElement final : public InheritedElementBase {
 public:
  const std::type_info& valueType() const override { return typeid(Theme); }
  const void* value() const override { return &node_.as<ThemeScope>().theme; }

 protected:
  void mount() override {
    // The backend and the window's holder learn the theme before the child is set.
    tellRenderer();
    setSingleChild(node_.as<ThemeScope>().child);
  }
  void didUpdate(const Node& old) override {
    // Dependents are notified only when the theme differs, but the child is set either way, since
    // a new node can bring another child with the same theme.
    if (!(old.as<ThemeScope>().theme == node_.as<ThemeScope>().theme)) {
      notifyDependents();
      tellRenderer();
    }
    setSingleChild(node_.as<ThemeScope>().child);
  }

 private:
  void tellRenderer() {
    if (find<Theme>()) return;  // an inner scope does not decide for the window
    const Theme& theme = node_.as<ThemeScope>().theme;
    engine().backend().themeChanged(theme.isDark());
    if (const InheritedElementBase* holder = findInherited(this, typeid(WindowTheme))) {
      // The downcast relies on `WindowThemeElement` being the only element that reports
      // `typeid(WindowTheme)`; a second kind doing so would make it undefined behaviour. The const
      // is cast away because the lookup returns a read-only element while `set` changes it.
      const_cast<WindowThemeElement*>(static_cast<const WindowThemeElement*>(holder))->set(theme);
    }
  }
};

}  // namespace

std::unique_ptr<Element> createElement(const ThemeScope&) { return makeElement<ThemeScopeElement>(); }
std::unique_ptr<Element> createElement(const WindowThemeHolder&) { return makeElement<WindowThemeElement>(); }

Theme Theme::light() { return build(false); }
Theme Theme::dark() { return build(true); }

// These overloads judge the whole window's width, not the room the element at `context` is given.
bool ResponsiveBreakpoints::isMobile(BuildContext& context) { return isMobile(context.metrics().size.width); }
bool ResponsiveBreakpoints::isTablet(BuildContext& context) { return isTablet(context.metrics().size.width); }
bool ResponsiveBreakpoints::isDesktop(BuildContext& context) { return isDesktop(context.metrics().size.width); }

}  // namespace ui
