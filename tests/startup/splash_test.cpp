#include "screens/splash/animated_splash_screen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <utility>
#include <vector>

#include "core/widgets/app_logo.hpp"
#include "testing/recording_painter.hpp"
#include "testing/tester.hpp"
#include "ui/canvas.hpp"
#include "ui/ui.hpp"

namespace {

namespace find = ui::testing::find;
using namespace std::chrono_literals;

TEST(SplashTest, SizesFollowTheShortestSide) {
  struct Case {
    double shortest, width, piece, logo, column, gap;
  };
  for (const Case& c : {Case{379, 379, 244, 44, 347, 34}, Case{300, 260, 220, 44, 228, 34},
                        Case{380, 800, 272, 50, 420, 34}, Case{519, 300, 252, 50, 268, 34},
                        Case{520, 1280, 312, 60, 560, 44}}) {
    const SplashLayout l = SplashLayout::of(c.shortest, c.width);
    EXPECT_EQ(l.centrePiece, c.piece) << c.shortest;
    EXPECT_EQ(l.logoHeight, c.logo) << c.shortest;
    EXPECT_EQ(l.columnWidth, c.column) << c.shortest;
    EXPECT_EQ(l.gap, c.gap) << c.shortest;
  }
}

TEST(SplashTest, PhasesAndMarksFollowTheIntroduction) {
  EXPECT_EQ(SplashPhases::at(0).ring, 0);
  EXPECT_EQ(SplashPhases::at(0.74).ring, 1);
  EXPECT_DOUBLE_EQ(SplashPhases::at(0.37).ring, 0.5);
  EXPECT_EQ(SplashPhases::at(0.58).logo, 0);
  EXPECT_EQ(SplashPhases::at(0.3).field, 1);
  EXPECT_EQ(SplashPhases::at(0.7).status, 0);
  EXPECT_EQ(SplashPhases::at(0.9).bar > 0, true);
  EXPECT_EQ(SplashPhases::at(2).bar, 1);
  // The marks light up clockwise from the top: the first at once, the last at four fifths of the ring.
  EXPECT_GT(splashMarkVisibility(0.01, 0), 0);
  EXPECT_EQ(splashMarkVisibility(0.79, 0.8), 0);
  EXPECT_GT(splashMarkVisibility(0.81, 0.8), 0);
  EXPECT_EQ(splashMarkVisibility(1, 0.8), 1);
}

TEST(SplashTest, PlaysItsIntroductionThenLoops) {
  ui::testing::Tester t({800, 600});
  t.pumpView(ui::view<AnimatedSplashScreen>({.message = "Preparing your workspace...", .dark = false}));
  EXPECT_TRUE(t.exists(find::text("Preparing your workspace...")));
  t.pump(900ms);
  auto& splash = t.view<AnimatedSplashScreen>();
  EXPECT_NEAR(splash.intro(), 0.5, 0.02);
  t.pump(1000ms);
  EXPECT_EQ(splash.intro(), 1);
  t.pump(5200ms);  // 7.1 s from the start: the loop has turned once
  EXPECT_NEAR(splash.loop(), 0.1 / 7, 0.01);
}

TEST(SplashTest, TheLogoDiscHoldsTheProductLogoSizedByTheWindow) {
  struct Case {
    ui::Size window;
    bool dark;
    double logoHeight;
  };
  for (const Case& c : {Case{{800, 600}, false, 60}, Case{{900, 450}, true, 50}, Case{{360, 640}, false, 44}}) {
    SCOPED_TRACE(c.logoHeight);
    ui::testing::Tester t(c.window);
    t.pumpView(ui::view<AnimatedSplashScreen>({.message = "Preparing your workspace...", .dark = c.dark}));
    t.pump(AnimatedSplashScreen::introDuration);
    const AppLogo& logo = t.one(find::type<AppLogo>()).node().as<AppLogo>();
    EXPECT_EQ(logo.height, c.logoHeight);
    EXPECT_DOUBLE_EQ(logo.width, 2.9 * c.logoHeight);
    EXPECT_EQ(logo.borderRadius, 8);
    EXPECT_EQ(logo.forceDarkVariant, c.dark);
  }
}

// The first frame is the gradient alone (the field has no strength yet and the centre column is not shown);
// the field joins it at the first tick, and the background is never painted again: the frames after it
// repaint only the pieces that move, inside the centre column, and once the introduction is over only the
// ring's highlight and, when its alpha changes, the bar's pulse.
TEST(SplashTest, TheBackgroundPaintsOnceAndAfterTheIntroductionOnlyTheRingAndTheBarRepaint) {
  ui::testing::Tester t({1280, 720});
  t.pumpView(ui::view<AnimatedSplashScreen>({.message = "Preparing your workspace...", .dark = false}));
  const ui::testing::RecordingPainter first = ui::testing::recordPaint(t);
  using Kind = ui::testing::RecordedOp::Kind;
  EXPECT_EQ(first.ofKind(Kind::box).size(), 1u);
  for (Kind drawn : {Kind::path, Kind::shadow, Kind::text, Kind::image, Kind::scale}) {
    EXPECT_TRUE(first.ofKind(drawn).empty()) << "the first frame draws more than the gradient";
  }
  auto& backend = t.backend();
  backend.takePaintRequest();
  backend.takePaintAreas();
  const ui::Rect ring = t.rectOf(find::type<ui::Canvas>().last());
  const ui::Rect message = t.rectOf(find::text("Preparing your workspace..."));
  t.pump(16ms);
  const ui::testing::RecordingPainter withField = ui::testing::recordPaint(t);
  // The field's two glows and its dots.
  EXPECT_GE(withField.ofKind(Kind::path).size(), 3u);
  ui::Rect repainted;
  for (const ui::Rect& area : backend.takePaintAreas()) repainted = repainted.united(area);
  EXPECT_TRUE(backend.takePaintRequest() || repainted == (ui::Rect{0, 0, 1280, 720}));
  ASSERT_EQ(ring.width, 312);
  // The column of the ring and the status line; the marks' and the logo's shadows reach a little beyond the
  // ring's square, and the bar lies under the text.
  const ui::Rect both = ring.united(message);
  const ui::Rect column{both.x - 24, both.y - 24, both.width + 48, both.height + 64};
  const auto inside = [](const ui::Rect& area, const ui::Rect& bounds) { return area.intersect(bounds) == area; };
  int areas = 0;
  for (auto elapsed = 16ms; elapsed < AnimatedSplashScreen::introDuration + 100ms; elapsed += 16ms) {
    t.pump(16ms);
    EXPECT_FALSE(backend.takePaintRequest()) << "the whole window repainted at " << elapsed.count() << " ms";
    for (const ui::Rect& area : backend.takePaintAreas()) {
      ++areas;
      EXPECT_TRUE(inside(area, column)) << elapsed.count() << " ms: " << area.x << "," << area.y << " " << area.width << "x" << area.height;
      // Once the centre piece has faded in, a frame repaints the piece of the arc, the mark or the logo
      // that moved, not the whole ring with everything on it.
      if (elapsed > 600ms && elapsed + 16ms < AnimatedSplashScreen::introDuration) {
        EXPECT_LT(area.width * area.height, ring.width * ring.height / 2)
            << elapsed.count() << " ms: " << area.x << "," << area.y << " " << area.width << "x" << area.height;
      }
    }
  }
  EXPECT_GT(areas, 100);
  // The highlight's colours show over the fifth of the turn after the loop's fraction of it, clockwise from
  // the top, on the ring of radius 150 (stroke 2.4): what it covered at the frame before and covers now is
  // repainted, and not much more of the ring's square.
  auto& splash = t.view<AnimatedSplashScreen>();
  const auto highlightPoints = [&](double loop) {
    std::vector<ui::Offset> points;
    for (double u = loop; u <= loop + 0.2; u += 0.005) {
      for (double radius : {148.8, 150.0, 151.2}) {
        const double angle = -std::numbers::pi / 2 + 2 * std::numbers::pi * u;
        points.push_back({ring.center().x + radius * std::cos(angle), ring.center().y + radius * std::sin(angle)});
      }
    }
    return points;
  };
  int ringFrames = 0, barAreas = 0;
  for (int frame = 0; frame < 60; ++frame) {
    const double before = splash.loop();
    t.pump(16ms);
    EXPECT_FALSE(backend.takePaintRequest());
    std::vector<ui::Rect> ringAreas;
    for (const ui::Rect& area : backend.takePaintAreas()) {
      if (inside(area, {ring.x - 4, ring.y - 4, ring.width + 8, ring.height + 8})) {
        ringAreas.push_back(area);
      } else {
        EXPECT_TRUE(area.y >= message.bottom() && area.width <= 60 && inside(area, column))
            << area.x << "," << area.y << " " << area.width << "x" << area.height;
        ++barAreas;
      }
    }
    if (ringAreas.empty()) continue;
    ++ringFrames;
    double repainted = 0;
    for (const ui::Rect& area : ringAreas) repainted += area.width * area.height;
    EXPECT_LT(repainted, ring.width * ring.height / 4) << "frame " << frame;
    for (double loop : {before, splash.loop()}) {
      for (const ui::Offset& point : highlightPoints(loop)) {
        EXPECT_TRUE(std::any_of(ringAreas.begin(), ringAreas.end(), [&](const ui::Rect& area) { return area.contains(point); }))
            << "frame " << frame << ": the highlight at " << point.x << "," << point.y << " is not repainted";
      }
    }
  }
  EXPECT_EQ(ringFrames, 60);
  // The bar's pulse is slow: it repaints when its fill shows a new step of alpha, every few frames.
  EXPECT_GE(barAreas, 3);
  EXPECT_LT(barAreas, 30);
}

// The status line rises into its place by whole pixels: its kept picture lies the same way in its pixels at
// every step of the rise, so the renderer copies it rather than draws the text again.
TEST(SplashTest, TheStatusLineRisesByWholePixels) {
  ui::testing::Tester t({1280, 719});  // an odd height: the column's centre falls between pixels
  t.pumpView(ui::view<AnimatedSplashScreen>({.message = "Preparing your workspace...", .dark = false}));
  const auto messageTop = [&] { return t.rectOf(find::text("Preparing your workspace...")).y; };
  std::set<double> tops;
  std::set<double> phases;
  for (auto elapsed = 0ms; elapsed <= AnimatedSplashScreen::introDuration; elapsed += 16ms) {
    tops.insert(messageTop());
    phases.insert(messageTop() - std::floor(messageTop()));
    t.pump(16ms);
  }
  EXPECT_GE(tops.size(), 8u) << "it rises through its 8 pixels";
  EXPECT_EQ(phases.size(), 1u);
}

// Each glyph size drawn stays in the text caches for the rest of the run: the marks' icons and the logo
// are laid out at the one size they end at all through the introduction, and grow as pictures whose
// factors rise frame by frame to 1. A frame changes only the factor and the opacity: what the picture
// holds is the one piece made with the splash, neither built nor laid out again.
TEST(SplashTest, TheGrowingMarksAndLogoScaleOneGlyphSizeEach) {
  ui::testing::Tester t({1280, 720});
  t.pumpView(ui::view<AnimatedSplashScreen>({.message = "Preparing your workspace...", .dark = false}));
  auto glyphSizes = [&] {
    std::set<double> sizes;
    for (ui::Element* icon : t.findAll(find::type<ui::Icon>())) sizes.insert(*icon->node().as<ui::Icon>().size);
    for (ui::Element* text : t.findAll(find::type<ui::Text>())) {
      if (const auto size = text->node().as<ui::Text>().style.size) sizes.insert(*size);
    }
    return sizes;
  };
  constexpr std::size_t marks = 5;
  std::set<double> seen;
  std::vector<std::vector<double>> factors(marks + 1);  // the marks, then the logo
  std::vector<std::set<std::pair<double, double>>> childSizes(marks + 1);
  std::vector<ui::Node> pictures;
  for (ui::Element* scale : t.findAll(find::type<ui::Scale>())) pictures.push_back(scale->children().front()->node());
  for (auto elapsed = 0ms; elapsed <= AnimatedSplashScreen::introDuration; elapsed += 16ms) {
    const auto seenNow = glyphSizes();
    seen.insert(seenNow.begin(), seenNow.end());
    const auto scales = t.findAll(find::type<ui::Scale>());
    ASSERT_EQ(scales.size(), marks + 1);
    for (std::size_t i = 0; i < scales.size(); ++i) {
      factors[i].push_back(scales[i]->node().as<ui::Scale>().factor);
      const ui::Size child = scales[i]->children().front()->laidOutSize();
      childSizes[i].insert({child.width, child.height});
      EXPECT_TRUE(scales[i]->children().front()->node().sameAs(pictures[i])) << elapsed.count() << " ms, piece " << i;
    }
    t.pump(16ms);
  }
  EXPECT_EQ(seen, glyphSizes());
  EXPECT_TRUE(seen.count(16));
  for (std::size_t i = 0; i <= marks; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(childSizes[i].size(), 1u);
    const std::vector<double>& factor = factors[i];
    const double start = i < marks ? 0.6 : 0.9;
    EXPECT_EQ(factor.front(), start);
    EXPECT_EQ(factor.back(), 1);
    // Once it starts to grow it takes a new size every frame until it is whole (no size held for frames).
    std::size_t growing = 0;
    for (std::size_t f = 1; f < factor.size(); ++f) {
      EXPECT_GE(factor[f], factor[f - 1]);
      if (factor[f - 1] > start && factor[f - 1] < 1) {
        EXPECT_GT(factor[f], factor[f - 1]) << "frame " << f;
        ++growing;
      }
    }
    EXPECT_GT(growing, 4u);
  }
  const AppLogo& logo = t.one(find::type<AppLogo>()).node().as<AppLogo>();
  EXPECT_EQ(logo.height, 60);
  EXPECT_DOUBLE_EQ(logo.width, 2.9 * 60);
}

// The window's first frame, shown before the splash is, is the splash's own first frame: the one gradient
// over the whole window, light and dark, so the splash takes over without a change on the screen.
TEST(SplashTest, TheBackdropShowsWhatTheSplashsFirstFrameShows) {
  using Kind = ui::testing::RecordedOp::Kind;
  struct Shown {
    std::vector<ui::Rect> boxes;
    ui::Color color;
    ui::Gradient gradient;
  };
  const auto shown = [](const ui::Node& root) {
    ui::testing::Tester t({1280, 720});
    t.pumpView(root);
    Shown out;
    for (const auto& op : ui::testing::recordPaint(t).ofKind(Kind::box)) out.boxes.push_back(op.bounds());
    for (ui::Element* e : t.findAll(find::type<ui::Box>())) {
      const auto& box = e->node().as<ui::Box>();
      if (box.gradient.colors.empty()) continue;
      out.color = box.color;
      out.gradient = box.gradient;
      break;
    }
    return out;
  };
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark);
    const Shown backdrop = shown(splashBackdrop(dark));
    const Shown splash = shown(ui::view<AnimatedSplashScreen>({.message = "Preparing your workspace...", .dark = dark}));
    EXPECT_EQ(backdrop.boxes, (std::vector<ui::Rect>{{0, 0, 1280, 720}}));
    EXPECT_EQ(splash.boxes, backdrop.boxes);
    EXPECT_EQ(backdrop.gradient.colors,
              dark ? (std::vector<ui::Color>{ui::Color::rgb(0x0A0F1C), ui::Color::rgb(0x121A2C)})
                   : (std::vector<ui::Color>{ui::Color::rgb(0xFAFBFC), ui::Color::rgb(0xFFFFFF)}));
    EXPECT_EQ(splash.gradient, backdrop.gradient);
    EXPECT_EQ(splash.color, backdrop.color);
    EXPECT_EQ(backdrop.color, backdrop.gradient.colors.back());
  }
}

}  // namespace
