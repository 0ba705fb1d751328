/*
 * Checks drawing at two levels: Path geometry by itself, then widgets whose painting is recorded
 * as operations instead of pixels. A test pumps a view, records its Canvas and looks up fills,
 * strokes and texts in the recording. Recorded positions are in the canvas's own coordinates,
 * while rectOf and tap work on the laid-out tree.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "docs/symbols.hpp"
#include "testing/recording_painter.hpp"
#include "testing/tester.hpp"
#include "ui/canvas.hpp"

namespace {

using namespace ui;
using ui::testing::Tester;
namespace find = ui::testing::find;

TEST(Path, BoundsAndContainmentFollowArcsAndRoundedCorners) {
  Path rounded;
  rounded.addRoundedRect({10, 20, 100, 50}, BorderRadius::all(20));
  const Rect b = rounded.bounds();
  EXPECT_NEAR(b.x, 10, 0.01);
  EXPECT_NEAR(b.bottom(), 70, 0.01);
  EXPECT_TRUE(rounded.contains({60, 45}));
  // The corner's arc has its centre at (30, 40) and radius 20; (11, 21) is about 26.9 away from
  // that centre, so it is outside although the plain rectangle holds it.
  EXPECT_FALSE(rounded.contains({11, 21})) << "the cut-off corner";
  EXPECT_TRUE(Path().addCircle({0, 0}, 10).contains({6, 6}));
  // (8, 8) is about 11.3 from the centre, past the radius of 10; (6, 6) above is about 8.5.
  EXPECT_FALSE(Path().addCircle({0, 0}, 10).contains({8, 8}));
}

TEST(Path, SmoothCurveStaysWithinItsPoints) {
  Path line;
  line.smoothThrough({{0, 50}, {10, 10}, {20, 10}, {30, 80}, {40, 60}});
  for (const auto& poly : line.flatten()) {
    for (const Offset& p : poly) {
      // Monotone: between two equal values the curve stays flat, and it never passes the extremes.
      if (p.x >= 10 && p.x <= 20) {
        EXPECT_NEAR(p.y, 10, 1e-9);
      }
      EXPECT_GE(p.y, 10 - 1e-9);
      EXPECT_LE(p.y, 80 + 1e-9);
    }
  }
}

TEST(Canvas, PaintsInItsOwnCoordinatesAndTapsRegions) {
  Tester t({400, 300});
  int tapped = -1;
  t.pumpView(Column{.children = {SizedBox{.height = 100},
                                 Canvas{.height = 120,
                                        .paint =
                                            [](CanvasContext& c, Size size) {
                                              c.save();
                                              c.translate(10, 0);
                                              // The canvas is 400 wide, so this is 200 by 20, and
                                              // the translation puts it at x 10 in the recording.
                                              c.drawRect({0, 0, size.width / 2, 20}, {.color = Color::rgb(0xFF0000)});
                                              // Ends the translation: the arc and the text below
                                              // are placed from the canvas's own left edge again.
                                              c.restore();
                                              c.drawArc({50, 50}, 20, 0, std::numbers::pi,
                                                        {.strokeWidth = 6, .cap = StrokeCap::round});
                                              c.drawText({.text = "Takings", .maxWidth = 100, .align = TextAlign::end}, {0, 90});
                                            },
                                        .regions = [&](Size size) {
                                          // The regions meet at half the width, and their keys let
                                          // the finders reach them like widgets.
                                          return std::vector<CanvasRegion>{
                                              {.key = "left", .rect = {0, 0, size.width / 2, size.height}, .onTap = [&] { tapped = 0; }},
                                              {.key = "right", .rect = {size.width / 2, 0, size.width / 2, size.height},
                                               .tooltip = "Right half", .onTap = [&] { tapped = 1; }}};
                                        }}}});
  auto drawing = ui::testing::recordCanvas(t, find::type<Canvas>());
  EXPECT_TRUE(drawing.balanced());
  const auto red = drawing.fills(Color::rgb(0xFF0000));
  ASSERT_EQ(red.size(), 1u);
  EXPECT_EQ(red[0].bounds(), (Rect{10, 0, 200, 20}));
  ASSERT_EQ(drawing.strokes().size(), 1u);
  EXPECT_EQ(drawing.strokes()[0].paint.cap, StrokeCap::round);
  ASSERT_EQ(drawing.texts().size(), 1u);
  // The text starts from x 0 with 100 of room, so aligned to the end its right edge lies at 100,
  // whatever the font's widths.
  EXPECT_DOUBLE_EQ(drawing.texts()[0].textOrigin.x + drawing.texts()[0].textSize.width, 100) << "end-aligned";

  t.tap(find::key("right"));
  EXPECT_EQ(tapped, 1);
  // In the tree the region lies 100 down, below the SizedBox, though its own rect starts at y 0.
  EXPECT_EQ(t.rectOf(find::key("right")).y, 100);
  EXPECT_TRUE(t.exists(find::tooltip("Right half")));
}

TEST(Canvas, QrCodeDrawsOneSquarePerDarkModuleAndBadDataShowsAnErrorFace) {
  Tester t;
  t.pumpView(Center{.child = QrCode{.data = "https://example.com/t/12", .size = 200}});
  // Must encode the same text as the widget above, or the two counts have nothing to do with each
  // other.
  const auto matrix = docs::QrMatrix::encode("https://example.com/t/12");
  int dark = 0;
  for (int y = 0; y < matrix.size(); ++y) {
    for (int x = 0; x < matrix.size(); ++x) dark += matrix.dark(x, y) ? 1 : 0;
  }
  auto drawing = ui::testing::recordCanvas(t, find::type<Canvas>());
  const auto modules = drawing.fills(black);
  // All the dark modules share one filled path, so the squares are counted by their move commands,
  // one starting each square.
  ASSERT_EQ(modules.size(), 1u);
  int squares = 0;
  for (const auto& cmd : modules[0].path.commands()) squares += cmd.verb == Path::Verb::move ? 1 : 0;
  EXPECT_EQ(squares, dark);

  t.pumpView(Center{.child = Barcode{.data = ""}});
  EXPECT_TRUE(t.exists(find::text("This code cannot be shown")));
}

}  // namespace
