// The walkthrough's steps, the card and pointer around a target in a window, the progress percentage and
// where a tour starts from the stored progress.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "screens/verticals/pharmacy/screens/walkthrough_rules.hpp"

namespace {

using namespace pharmacy;

TEST(PharmacyWalkthroughRules, EighteenStepsFromTheTitleToTheTourButton) {
  const std::vector<CoachStep> steps = coachSteps();
  ASSERT_EQ(steps.size(), 18u);
  EXPECT_EQ(steps.front().target, CoachTarget::title);
  EXPECT_EQ(steps.front().section, 0);
  EXPECT_EQ(steps[4].section, 15);
  EXPECT_EQ(steps[13].section, 5);
  EXPECT_EQ(steps[13].title, "Record pharmacy services");
  EXPECT_EQ(steps.back().target, CoachTarget::tour);
  EXPECT_EQ(steps.back().placement, "bottom");
}

TEST(PharmacyWalkthroughRules, CardAndPointerAroundTheTarget) {
  struct Case {
    const char* name;
    std::optional<ui::Rect> target;
    std::string placement;
    ui::Size window;
    double cardWidth;
    ui::Offset card;
    std::optional<ui::Offset> pointer;
    PointerArrow arrow;
  };
  const std::vector<Case> cases{
      // The title at the top: the card below it, the pointer above the card pointing up.
      {"below", ui::Rect{100, 20, 200, 30}, "bottom", {1280, 720}, 390, {16, 76}, ui::Offset{182, 32}, PointerArrow::up},
      // A content area filling the window: the card cannot stand above it and is clamped to the top.
      {"top clamped", ui::Rect{0, 60, 1280, 660}, "top", {1280, 720}, 390, {445, 16}, ui::Offset{843, 372}, PointerArrow::right},
      // Low on the screen: the card above, the pointer under the card pointing down.
      {"above", ui::Rect{500, 600, 100, 40}, "top", {1280, 720}, 390, {355, 324}, ui::Offset{532, 582}, PointerArrow::down},
      {"left", ui::Rect{900, 300, 100, 40}, "left", {1280, 720}, 390, {484, 195}, ui::Offset{882, 302}, PointerArrow::right},
      {"right", ui::Rect{100, 300, 100, 40}, "right", {1280, 720}, 390, {226, 195}, ui::Offset{182, 302}, PointerArrow::left},
      {"unknown placement counts as bottom", ui::Rect{100, 20, 200, 30}, "middle", {1280, 720}, 390, {16, 76}, ui::Offset{182, 32},
       PointerArrow::up},
      // A narrow window keeps the card 280 wide; the card centred without a target.
      {"no target in a narrow window", std::nullopt, "top", {300, 400}, 280, {16, 75}, std::nullopt, PointerArrow::up},
      {"no target", std::nullopt, "bottom", {1280, 720}, 390, {445, 235}, std::nullopt, PointerArrow::up},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CoachGeometry g = coachGeometry(c.target, c.placement, c.window);
    EXPECT_DOUBLE_EQ(g.cardWidth, c.cardWidth);
    EXPECT_DOUBLE_EQ(g.card.x, c.card.x);
    EXPECT_DOUBLE_EQ(g.card.y, c.card.y);
    ASSERT_EQ(g.pointer.has_value(), c.pointer.has_value());
    EXPECT_EQ(g.frame.has_value(), c.target.has_value());
    if (c.pointer) {
      EXPECT_DOUBLE_EQ(g.pointer->x, c.pointer->x);
      EXPECT_DOUBLE_EQ(g.pointer->y, c.pointer->y);
      EXPECT_EQ(g.arrow, c.arrow);
    }
  }
  EXPECT_DOUBLE_EQ(clampTo(50, 16, 10), 16);
}

TEST(PharmacyWalkthroughRules, StoredProgressDecidesTheStart) {
  struct Case {
    const char* name;
    std::optional<bool> seen, completed;
    std::optional<long long> index;
    int start;
    bool ask;
    long long percent;
  };
  const std::vector<Case> cases{
      {"nothing stored", std::nullopt, std::nullopt, std::nullopt, 0, false, 6},
      {"paused at step 5", true, false, 4, 4, true, 28},
      {"finished", true, true, 17, 0, false, 6},
      {"an index beyond the steps", true, false, 40, 17, true, 100},
      {"a negative index", true, std::nullopt, -3, 0, true, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CoachStart start = coachStart(c.seen, c.completed, c.index, 18);
    EXPECT_EQ(start.index, c.start);
    EXPECT_EQ(start.ask, c.ask);
    EXPECT_EQ(coachPercent(start.index, 18), c.percent);
  }
}

}  // namespace
