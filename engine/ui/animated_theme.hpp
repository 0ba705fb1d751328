#pragma once
// A theme scope that glides to a new theme: when `theme` changes, every colour of the theme shown below it
// moves from the colours shown at that moment to the new ones over `duration`; sizes, fonts and the dark
// flag switch at once.
//
//   ui::AnimatedTheme{.theme = dark ? darkTheme : lightTheme, .duration = 200ms, .child = app}

#include "ui/animation.hpp"
#include "ui/theme.hpp"

namespace ui {

// The colours of `a` and `b` mixed at `t` (0 gives a's colours, 1 gives b); everything else is b's.
Theme lerpTheme(const Theme& a, const Theme& b, double t);

struct AnimatedTheme {
  Key key = {};
  Theme theme = {};
  async::Duration duration = std::chrono::milliseconds(200);
  Curve curve = Curve::linear;
  Node child = {};
  Node build(BuildContext& context) const;
};

}  // namespace ui
