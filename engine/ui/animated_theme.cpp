/*
 * Blends two themes colour by colour and hosts the view that plays the blend over time.
 * AnimatedTheme::build creates the view, which wraps the child in a ThemeScope carrying the theme
 * of the moment. A changed theme makes the view freeze what it shows as the new starting point,
 * reset its progress and start the ticker; each tick stores progress through setState, and the
 * next build blends again with lerpTheme. The mix overloads write into their first argument, which
 * must already hold the target value.
 */
#include "ui/animated_theme.hpp"

#include "ui/view.hpp"

namespace ui {

namespace {

// Here `to` is both the target and the result, so a second call on the same object would blend
// from an already mixed colour.
void mix(Color& to, const Color& from, double t) { to = lerpColor(from, to, t); }
void mix(Border& to, const Border& from, double t) { mix(to.color, from.color, t); }
void mix(TextStyle& to, const TextStyle& from, double t) {
  // With a colour on one side only there is nothing to blend, so the target's setting, present or
  // absent, applies from the first frame.
  if (to.color && from.color) mix(*to.color, *from.color, t);
}
void mix(ButtonStyle& to, const ButtonStyle& from, double t) {
  mix(to.background, from.background, t);
  mix(to.foreground, from.foreground, t);
  mix(to.outline, from.outline, t);
  mix(to.text, from.text, t);
}
void mix(InputStyle& to, const InputStyle& from, double t) {
  mix(to.fill, from.fill, t);
  for (auto [a, b] : {std::pair{&to.border, &from.border}, {&to.focusedBorder, &from.focusedBorder},
                      {&to.errorBorder, &from.errorBorder}, {&to.focusedErrorBorder, &from.focusedErrorBorder}}) {
    mix(*a, *b, t);
  }
  for (auto [a, b] : {std::pair{&to.label, &from.label}, {&to.hint, &from.hint}, {&to.helper, &from.helper},
                      {&to.error, &from.error}}) {
    mix(*a, *b, t);
  }
}

class AnimatedThemeView final : public StatefulViewOf<AnimatedTheme> {
 public:
  Node build(BuildContext&) override { return ThemeScope{.theme = shown(), .child = props().child}; }

 protected:
  void initState() override { from_ = props().theme; }
  void didUpdateProps(const AnimatedTheme& old) override {
    // A parent rebuild with an equal theme must not restart the glide; one already running carries
    // on.
    if (old.theme == props().theme) return;
    // Starts from what is shown now, so a change in the middle of a glide does not jump.
    from_ = lerpTheme(from_, old.theme, applyCurve(old.curve, progress_));
    // Reset only after from_ is computed, which needs the old progress, and before start, which
    // for a zero duration ticks at once and sets progress to 1.
    progress_ = 0;
    ticker_.start(props().duration);
  }
  void dispose() override { ticker_.stop(); }

 private:
  Theme shown() const {
    if (progress_ >= 1) return props().theme;
    return lerpTheme(from_, props().theme, applyCurve(props().curve, progress_));
  }

  Theme from_;
  // Starts finished, so the first theme is shown as it is, without a glide.
  double progress_ = 1;
  Ticker ticker_{[this](double t) { setState([&] { progress_ = t; }); }};
};

}  // namespace

Theme lerpTheme(const Theme& a, const Theme& b, double t) {
  // Starting from a copy of b means a field not listed below switches at once; a new colour in the
  // theme has to be added to a list to glide.
  Theme theme = b;
  ColorScheme& c = theme.colors;
  const ColorScheme& f = a.colors;
  // The pairs hold pointers, so the loop writes into the copy itself.
  for (auto [to, from] : {std::pair{&c.primary, &f.primary}, {&c.onPrimary, &f.onPrimary},
                          {&c.primaryContainer, &f.primaryContainer}, {&c.onPrimaryContainer, &f.onPrimaryContainer},
                          {&c.secondary, &f.secondary}, {&c.onSecondary, &f.onSecondary},
                          {&c.secondaryContainer, &f.secondaryContainer},
                          {&c.onSecondaryContainer, &f.onSecondaryContainer}, {&c.tertiary, &f.tertiary},
                          {&c.onTertiary, &f.onTertiary}, {&c.error, &f.error}, {&c.onError, &f.onError},
                          {&c.surface, &f.surface}, {&c.onSurface, &f.onSurface},
                          {&c.surfaceContainerHighest, &f.surfaceContainerHighest},
                          {&c.onSurfaceVariant, &f.onSurfaceVariant}, {&c.outline, &f.outline},
                          {&c.background, &f.background}, {&c.onBackground, &f.onBackground},
                          {&theme.scaffoldBackground, &a.scaffoldBackground},
                          {&theme.iconButtonHover, &a.iconButtonHover}, {&theme.dividerColor, &a.dividerColor},
                          {&theme.iconColor, &a.iconColor}, {&theme.cardColor, &a.cardColor},
                          {&theme.cardShadow, &a.cardShadow}, {&theme.progressColor, &a.progressColor},
                          {&theme.selectedControl, &a.selectedControl},
                          {&theme.selection.chipSelected, &a.selection.chipSelected},
                          {&theme.selection.chipCheck, &a.selection.chipCheck},
                          {&theme.selection.tabIndicator, &a.selection.tabIndicator},
                          {&theme.selection.tabLabel, &a.selection.tabLabel},
                          {&theme.selection.segmentSelected, &a.selection.segmentSelected},
                          {&theme.selection.onSegmentSelected, &a.selection.onSegmentSelected},
                          {&theme.selection.segmentLabel, &a.selection.segmentLabel},
                          {&theme.selection.segmentOutline, &a.selection.segmentOutline},
                          {&theme.selection.switchTrack, &a.selection.switchTrack}}) {
    mix(*to, *from, t);
  }
  TextTheme& x = theme.text;
  const TextTheme& y = a.text;
  for (auto [to, from] : {std::pair{&x.displayLarge, &y.displayLarge}, {&x.displayMedium, &y.displayMedium},
                          {&x.displaySmall, &y.displaySmall}, {&x.headlineLarge, &y.headlineLarge},
                          {&x.headlineMedium, &y.headlineMedium}, {&x.headlineSmall, &y.headlineSmall},
                          {&x.titleLarge, &y.titleLarge}, {&x.titleMedium, &y.titleMedium},
                          {&x.titleSmall, &y.titleSmall}, {&x.bodyLarge, &y.bodyLarge},
                          {&x.bodyMedium, &y.bodyMedium}, {&x.bodySmall, &y.bodySmall},
                          {&x.labelLarge, &y.labelLarge}, {&x.labelMedium, &y.labelMedium},
                          {&x.labelSmall, &y.labelSmall}}) {
    mix(*to, *from, t);
  }
  for (auto [to, from] : {std::pair{&theme.filledButton, &a.filledButton}, {&theme.tonalButton, &a.tonalButton},
                          {&theme.outlinedButton, &a.outlinedButton}, {&theme.textButton, &a.textButton}}) {
    mix(*to, *from, t);
  }
  mix(theme.input, a.input, t);
  return theme;
}

Node AnimatedTheme::build(BuildContext&) const { return view<AnimatedThemeView>(*this, key); }

}  // namespace ui
