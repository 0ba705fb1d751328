/*
 * Drives animated widgets on the tester's own clock: pumpView puts up a tree or replaces its
 * settings, pump(duration) moves time on, and pumpAndSettle runs an animation to its end.
 * Positions, existing texts and the theme in force are then read from the tree. Rebuilding with
 * new values in the middle of a glide is what tests retargeting, so the order of pumps matters.
 */
#include <gtest/gtest.h>

#include "testing/tester.hpp"
#include "ui/animated_theme.hpp"
#include "ui/animation.hpp"

namespace {

using namespace ui;
using namespace std::chrono_literals;
using ui::testing::Tester;
namespace find = ui::testing::find;

TEST(Animation, AnimatedBoxGlidesOnTheLoopClockAndRetargetsFromWhereItIs) {
  Tester t;
  auto box = [](double height) {
    return Column{.children = {AnimatedBox{.duration = 200ms, .curve = Curve::linear, .height = height,
                                           .child = Text{.text = "inside"}},
                               Text{.text = "below"}}};
  };
  t.pumpView(box(100));
  EXPECT_DOUBLE_EQ(t.rectOf(find::text("below")).y, 100);
  t.pumpView(box(200));
  // On the linear curve 96 of 200 ms is 0.48 of the way from 100 to 200, about 148, hence the
  // bounds 130 and 170.
  t.pump(96ms);
  const double mid = t.rectOf(find::text("below")).y;
  EXPECT_GT(mid, 130);
  EXPECT_LT(mid, 170);
  t.pumpView(box(0));  // turns back from the middle
  t.pump(16ms);
  // Had the box first jumped to its old target, the text would stand at 200 here.
  EXPECT_LT(t.rectOf(find::text("below")).y, mid + 1);
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(t.rectOf(find::text("below")).y, 0);
}

TEST(Animation, CrossFadeShowsBothChildrenOnlyWhileTheKeyChanges) {
  Tester t;
  t.pumpView(CrossFade{.child = Text{.key = "a", .text = "first"}});
  t.pumpView(CrossFade{.child = Text{.key = "b", .text = "second"}});
  t.pump(50ms);
  EXPECT_TRUE(t.exists(find::text("first")));
  EXPECT_TRUE(t.exists(find::text("second")));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::text("first")));
  t.pumpView(CrossFade{.child = Text{.key = "b", .text = "second, updated"}});
  // The text differs but the key is still "b", so the child is replaced without a timer being
  // started.
  EXPECT_EQ(t.loop().pendingTimers(), 0u) << "same key: no fade";
}

TEST(Animation, HeightRevealOpensAndClosesAndSkeletonsKeepTheRendererAnimating) {
  Tester t;
  auto reveal = [](bool open) {
    return Column{.children = {HeightReveal{.open = open, .child = SizedBox{.height = 80, .child = Text{.text = "details"}}},
                               Text{.text = "after"}}};
  };
  t.pumpView(reveal(false));
  EXPECT_DOUBLE_EQ(t.rectOf(find::text("after")).y, 0);
  t.pumpView(reveal(true));
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(t.rectOf(find::text("after")).y, 80);
  t.pumpView(Skeleton{.height = 20});
  EXPECT_TRUE(t.backend().animating());
  t.pumpView(Text{.text = "loaded"});
  EXPECT_FALSE(t.backend().animating());
}

TEST(Animation, AnimatedThemeGlidesItsColoursAndRetargetsFromWhereItIs) {
  Tester t;
  const Theme light = Theme::light();
  const Theme dark = Theme::dark();
  // Returns a copy, so `mid` below keeps the colours of its moment while later pumps move the
  // theme on.
  const auto shown = [&] { return t.one(find::type<ThemeScope>()).node().as<ThemeScope>().theme; };
  t.pumpView(AnimatedTheme{.theme = light, .child = Box{}});
  EXPECT_EQ(shown(), light);

  t.pumpView(AnimatedTheme{.theme = dark, .child = Box{}});
  EXPECT_TRUE(shown().isDark()) << "the dark flag switches at once";
  t.pump(96ms);
  const Theme mid = shown();
  EXPECT_EQ(mid.colors.surface, lerpColor(light.colors.surface, dark.colors.surface, 0.48));
  EXPECT_EQ(*mid.text.bodyMedium.color, lerpColor(*light.text.bodyMedium.color, *dark.text.bodyMedium.color, 0.48));
  EXPECT_EQ(mid.text.bodyMedium.size, dark.text.bodyMedium.size);

  t.pumpView(AnimatedTheme{.theme = light, .child = Box{}});  // turns back from the middle
  t.pump(16ms);
  // 16 of 200 ms is 0.08, counted from `mid` and not from the dark theme.
  EXPECT_EQ(shown().colors.surface, lerpColor(mid.colors.surface, light.colors.surface, 0.08));
  t.pump(200ms);
  EXPECT_EQ(shown(), light);
}

}  // namespace
