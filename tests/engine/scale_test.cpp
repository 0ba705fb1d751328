// A scaled child keeps its own layout and shows as a picture of itself, scaled about its centre; what is
// painted and repainted follows where it shows.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "testing/headless_backend.hpp"
#include "testing/recording_painter.hpp"
#include "testing/tester.hpp"
#include "ui/ui.hpp"

namespace ui {
void PrintTo(const Rect& r, std::ostream* out);  // with the paint tests
}  // namespace ui

namespace {

using namespace ui;
using ui::testing::CheckingPainter;
using ui::testing::RecordedOp;
using ui::testing::Tester;
namespace find = ui::testing::find;

constexpr Color red = Color::rgb(0xDC2626);

std::vector<RecordedOp> boxesOf(const ui::testing::RecordingPainter& painter, Color color) {
  std::vector<RecordedOp> out;
  for (const RecordedOp& op : painter.ofKind(RecordedOp::Kind::box)) {
    if (op.paint.color == color) out.push_back(op);
  }
  return out;
}

TEST(Scale, LaysTheChildOutAtItsSizeAndPaintsItScaledAboutItsCentre) {
  struct Case {
    double factor;
    bool scaled;           // painted through a picture
    std::optional<Rect> box;  // where the red box shows; none: nothing painted
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::optional<Size> textSize;  // as drawn unscaled
  for (const Case& c : {Case{1, false, Rect{150, 130, 100, 40}}, Case{0.5, true, Rect{175, 140, 50, 20}},
                        Case{2, true, Rect{100, 110, 200, 80}}, Case{0, false, std::nullopt},
                        Case{-1, false, std::nullopt}, Case{nan, false, std::nullopt}}) {
    SCOPED_TRACE(c.factor);
    Tester t({400, 300});
    t.pumpView(Center{.child = Scale{.key = "scale", .factor = c.factor,
                                     .child = Box{.width = 100, .height = 40, .color = red, .child = Text{.text = "Hi"}}}});
    EXPECT_EQ(t.rectOf(find::key("scale")), (Rect{150, 130, 100, 40}));

    const auto painter = ui::testing::recordPaint(t);
    EXPECT_TRUE(painter.balanced());
    const auto scales = painter.ofKind(RecordedOp::Kind::scale);
    ASSERT_EQ(scales.size(), c.scaled ? 1u : 0u);
    if (c.scaled) {
      EXPECT_EQ(scales[0].factor, c.factor);
      EXPECT_EQ(scales[0].path.bounds(), (Rect{150, 130, 100, 40}));
    }
    const auto boxes = boxesOf(painter, red);
    const auto texts = painter.texts();
    if (!c.box) {
      EXPECT_TRUE(boxes.empty());
      EXPECT_TRUE(texts.empty());
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].bounds(), *c.box);
    // The text is drawn at the size it has unscaled, under the same scale as the box.
    ASSERT_EQ(texts.size(), 1u);
    if (!textSize) textSize = texts[0].textSize;
    EXPECT_EQ(texts[0].textSize, *textSize);
    EXPECT_EQ(texts[0].transform, boxes[0].transform);
  }
}

// Three boxes side by side, 100 square each, at half size about the middle of the row: they show at
// x 75..125, 125..175 and 175..225, y 25..75.
Node shrunkRow(Node last = Box{.width = 100, .height = 100, .color = red}) {
  return Align{.alignment = alignment::topLeft,
               .child = Scale{.key = "row", .factor = 0.5,
                              .child = Row{.mainAxisSize = MainAxisSize::min,
                                           .children = {Box{.width = 100, .height = 100, .color = red},
                                                        Box{.width = 100, .height = 100, .color = red}, std::move(last)}}}};
}

TEST(Scale, ARepaintedAreaPaintsTheChildrenThatShowInIt) {
  Tester t({400, 300});
  t.pumpView(shrunkRow());
  const std::pair<Rect, int> cases[] = {
      {{110, 0, 10, 10}, 0},   // over the second box as laid out, above where it shows
      {{110, 40, 10, 10}, 1},  // the first box, shown moved in
      {{120, 40, 10, 10}, 2},  // where the first two meet
      {{230, 40, 10, 10}, 0},  // over the third as laid out, past where it shows
      {{0, 0, 400, 300}, 3},
  };
  for (const auto& [area, expected] : cases) {
    CheckingPainter painter(area);
    t.engine().paint(painter);
    EXPECT_TRUE(painter.balanced());
    EXPECT_EQ(painter.boxes(), expected) << "area at " << area.x << ", " << area.y;
  }
}

// A box 100 square that lights up with a shadow reaching 10 past it.
class ScaleTestToggle final : public StatefulView {
 public:
  void light() {
    setState([&] { on_ = true; });
  }
  Node build(BuildContext&) override {
    return Box{.width = 100, .height = 100, .color = on_ ? red : white,
               .shadows = on_ ? std::vector<Shadow>{{.color = red, .blur = 20}} : std::vector<Shadow>{}};
  }

 private:
  bool on_ = false;
};

TEST(Scale, AChildThatChangesRepaintsWhereItShows) {
  // Shrunk: the third box's area where it shows, shadow included.
  Tester t({400, 300});
  t.pumpView(shrunkRow(view<ScaleTestToggle>()));
  t.backend().takePaintAreas();
  t.backend().takePaintRequest();
  t.view<ScaleTestToggle>().light();
  t.pump();
  EXPECT_EQ(t.backend().takePaintAreas(), (std::vector<Rect>{{170, 20, 60, 60}}));
  EXPECT_FALSE(t.backend().takePaintRequest());

  // Grown to twice its size about (200, 150): the shadow that comes with the rebuild reaches past both
  // the box and the unscaled shadow, and that is repainted and painted.
  Tester g({400, 300});
  g.pumpView(Center{.child = Scale{.factor = 2, .child = view<ScaleTestToggle>()}});
  auto boxesIn = [&](Rect area) {
    CheckingPainter painter(area);
    g.engine().paint(painter);
    return painter.boxes();
  };
  const Rect corner{85, 35, 5, 5};
  EXPECT_EQ(boxesIn(corner), 0);
  g.backend().takePaintAreas();
  g.view<ScaleTestToggle>().light();
  g.pump();
  EXPECT_EQ(g.backend().takePaintAreas(), (std::vector<Rect>{{80, 30, 240, 240}}));
  EXPECT_EQ(boxesIn(corner), 1);
}

}  // namespace
