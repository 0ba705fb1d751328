// Paint and layout follow what is visible and what changed: children outside a scroll view's viewport
// (or outside the repainted area) are not painted, and a rebuild of one card lays out and repaints that
// card, not the page.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "testing/tester.hpp"
#include "ui/animation.hpp"
#include "ui/ui.hpp"

namespace {

using namespace ui;
using ui::testing::CheckingPainter;
using ui::testing::Tester;
namespace find = ui::testing::find;

// What the probes saw: the ids painted, in order, and how often each was laid out.
struct ProbeLog {
  std::vector<int> painted;
  std::map<int, int> layouts;
};

// A block of a fixed height (or its child's) that notes its paints and layouts.
struct Probe {
  Key key = {};
  int id = 0;
  double height = 50;
  ProbeLog* log = nullptr;
  Node child = {};
};

class ProbeElement final : public ElementOf<Probe> {
 public:
  void paint(Painter& painter, Offset origin) override {
    props().log->painted.push_back(props().id);
    paintChildren(painter, origin);
  }

 protected:
  void mount() override { setSingleChild(props().child); }
  void didUpdate(const Node&) override { setSingleChild(props().child); }
  Size performLayout(const Constraints& c) override {
    ++props().log->layouts[props().id];
    if (child()) return layoutSingleChild(c);
    return c.constrain({c.hasBoundedWidth() ? c.maxWidth : 100, props().height});
  }
};

std::unique_ptr<Element> createElement(const Probe&) { return makeElement<ProbeElement>(); }

}  // namespace

namespace ui {
void PrintTo(const Rect& r, std::ostream* out) { *out << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}"; }
}  // namespace ui

namespace {

std::vector<int> paintedIds(Tester& t, ProbeLog& log, std::optional<Rect> area = std::nullopt) {
  log.painted.clear();
  CheckingPainter painter(area);
  t.engine().paint(painter);
  EXPECT_TRUE(painter.balanced());
  return log.painted;
}

std::vector<int> range(int from, int to) {
  std::vector<int> out;
  for (int i = from; i <= to; ++i) out.push_back(i);
  return out;
}

TEST(VisiblePaint, OnlyChildrenInsideTheViewportArePaintedAsTheViewScrolls) {
  // A column finds its visible children by position; a wrap walks them; both skip the same ones.
  for (const bool column : {true, false}) {
    SCOPED_TRACE(column ? "column" : "wrap");
    ProbeLog log;
    Nodes probes;
    for (int i = 0; i < 100; ++i) probes.push_back(Probe{.key = i, .id = i, .log = &log});
    ScrollController controller;
    Tester t({400, 300});
    Node content = column ? Node(Column{.children = probes}) : Node(Wrap{.children = probes});
    t.pumpView(Scroll{.controller = &controller, .child = content});
    EXPECT_EQ(paintedIds(t, log), range(0, 5));

    t.backend().takePaintAreas();
    t.backend().takePaintRequest();
    controller.jumpTo(1025);  // ids 20 (partly) to 26 (partly)
    t.pump();
    EXPECT_EQ(paintedIds(t, log), range(20, 26));
    // Scrolling repaints the view, not the window.
    EXPECT_FALSE(t.backend().takePaintRequest());
    EXPECT_EQ(t.backend().takePaintAreas(), (std::vector<Rect>{{0, 0, 400, 300}}));

    controller.jumpTo(controller.maxExtent());
    t.pump();
    EXPECT_EQ(paintedIds(t, log), range(94, 99));
  }
}

Node shadowedBox(int key, double blur) {
  return Box{.key = key, .width = 400, .height = 50, .color = white, .shadows = {Shadow{.color = black, .blur = blur}}};
}

class Glow final : public StatefulView {
 public:
  bool lit = false;
  Node build(BuildContext&) override { return lit ? shadowedBox(0, 40) : Box{.width = 400, .height = 50, .color = white}; }
  void light() {
    setState([&] { lit = true; });
  }
};

TEST(VisiblePaint, ARepaintedAreaPaintsWhatReachesIntoItShadowsIncluded) {
  // Boxes 50 high, one below the other; their shadows reach 10 past them (blur 20).
  Nodes boxes;
  for (int i = 0; i < 10; ++i) boxes.push_back(shadowedBox(i, 20));
  Tester t({400, 500});
  t.pumpView(Column{.children = boxes});
  const std::pair<Rect, int> cases[] = {
      {{0, 0, 400, 500}, 10},
      {{0, 120, 400, 10}, 1},  // inside box 2, past the shadows of boxes 1 and 3
      {{0, 145, 400, 10}, 2},  // the bottom of box 2 and the top of box 3
      {{0, 57, 400, 2}, 2},    // box 1, and the shadow of box 0 (down to 60)
  };
  for (const auto& [area, expected] : cases) {
    CheckingPainter painter(area);
    t.engine().paint(painter);
    EXPECT_EQ(painter.boxes(), expected) << "area at " << area.y;
  }

  // A shadow that comes with a rebuild of the same size reaches the area too (the column keeps its layout).
  Tester g({400, 500});
  g.pumpView(Column{.children = {view<Glow>(Key("glow")), Box{.width = 400, .height = 50, .color = white}}});
  auto paintedBoxes = [&] {
    CheckingPainter painter(Rect{0, 62, 400, 2});
    g.engine().paint(painter);
    return painter.boxes();
  };
  EXPECT_EQ(paintedBoxes(), 1);
  g.view<Glow>().light();
  g.pump();
  EXPECT_EQ(paintedBoxes(), 2);
}

ProbeLog* cardLog = nullptr;

class Card final : public StatefulViewOf<int> {
 public:
  int presses = 0;
  double extra = 0;
  void press(double grow = 0) {
    setState([&] {
      ++presses;
      extra += grow;
    });
  }
  Node build(BuildContext&) override {
    return Probe{.id = props(),
                 .log = cardLog,
                 .child = Box{.height = 50 + extra,
                              .child = Text{.text = "Card " + std::to_string(props()) + " " + std::to_string(presses)}}};
  }
};

TEST(VisiblePaint, RebuildingOneCardLaysOutAndRepaintsThatCard) {
  ProbeLog log;
  cardLog = &log;
  Nodes cards;
  for (int i = 0; i < 100; ++i) cards.push_back(view<Card>(i, Key(i)));
  Tester t({400, 300});
  // The probe between the scroll view and the column (id -1) tells when the column's size is looked at.
  t.pumpView(Scroll{.child = Probe{.id = -1, .log = &log, .child = Column{.children = cards}}});
  auto settle = [&] {
    log.layouts.clear();
    t.backend().takePaintAreas();
    t.backend().takePaintRequest();
  };
  settle();

  // The same size: that card alone is laid out again, and only its rectangle is repainted.
  t.view<Card>(find::key(2)).press();
  t.pump();
  EXPECT_EQ(log.layouts, (std::map<int, int>{{2, 1}}));
  EXPECT_EQ(t.backend().takePaintAreas(), (std::vector<Rect>{t.rectOf(find::key(2))}));
  EXPECT_EQ(t.rectOf(find::key(2)).y, 100);
  EXPECT_FALSE(t.backend().takePaintRequest());
  EXPECT_NE(t.dump().find("\"Card 2 1\""), std::string::npos);
  settle();

  // A card outside the viewport rebuilds without repainting anything; a frame with no change paints nothing.
  t.view<Card>(find::key(60)).press();
  t.pump();
  EXPECT_EQ(log.layouts, (std::map<int, int>{{60, 1}}));
  EXPECT_TRUE(t.backend().takePaintAreas().empty());
  t.engine().drawFrame();
  EXPECT_TRUE(t.backend().takePaintAreas().empty());
  EXPECT_FALSE(t.backend().takePaintRequest());
  settle();

  // A card that grows moves the ones below it: the column places them again (without laying them out)
  // and the view is repainted.
  t.view<Card>(find::key(2)).press(20);
  t.pump();
  EXPECT_EQ(log.layouts, (std::map<int, int>{{-1, 1}, {2, 1}}));
  EXPECT_EQ(t.rectOf(find::key(3)).y, 170);
  EXPECT_EQ(t.backend().takePaintAreas(), (std::vector<Rect>{{0, 0, 400, 300}}));
  cardLog = nullptr;
}

double areaOf(const std::vector<Rect>& rects) {
  double area = 0;
  for (const Rect& r : rects) area += r.width * r.height;
  return area;
}

TEST(VisiblePaint, AnAnimationFrameRepaintsOnlyWhatTheRunningAnimationsShow) {
  using namespace std::chrono_literals;
  ScrollController controller;
  Tester t({400, 300});
  auto page = [&](bool spinning) {
    Nodes rows;
    rows.push_back(Row{.children = {CircularProgress{.key = "spinner", .value = spinning ? std::nullopt : std::optional(0.5)},
                                    Text{.text = "Loading"}}});
    rows.push_back(Skeleton{.key = "near", .width = 200, .height = 20});
    for (int i = 0; i < 30; ++i) rows.push_back(SizedBox{.height = 40, .child = Text{.text = "row " + std::to_string(i)}});
    rows.push_back(Skeleton{.key = "far", .width = 200, .height = 20});  // below the viewport
    return Scroll{.controller = &controller, .child = Column{.children = rows}};
  };
  t.pumpView(page(true));
  ASSERT_TRUE(t.backend().animating());
  t.backend().takePaintAreas();
  t.backend().takePaintRequest();

  const Rect spinner = t.rectOf(find::key("spinner"));
  const Rect near = t.rectOf(find::key("near"));
  t.engine().animationFrame();
  const auto areas = t.backend().takePaintAreas();
  EXPECT_FALSE(t.backend().takePaintRequest()) << "no whole-window repaint";
  EXPECT_EQ(areas, (std::vector<Rect>{spinner, near})) << "the skeleton below the viewport repaints nothing";
  EXPECT_DOUBLE_EQ(areaOf(areas), 36 * 36 + 200 * 20);

  // Scrolled so that the spinner is out of view and the skeleton half in it: only that half repaints.
  controller.jumpTo(near.y + 10);
  t.pump();
  t.backend().takePaintAreas();
  t.engine().animationFrame();
  EXPECT_EQ(t.backend().takePaintAreas(), (std::vector<Rect>{{near.x, 0, 200, 10}}));

  // A spinner given a value and skeletons that leave stop the animation.
  controller.jumpTo(0);
  t.pumpView(page(false));
  t.backend().takePaintAreas();
  t.engine().animationFrame();
  EXPECT_EQ(t.backend().takePaintAreas(), (std::vector<Rect>{near}));
  t.pumpView(Text{.text = "loaded"});
  EXPECT_FALSE(t.backend().animating());

  // A tween repaints its own box on each step, not the window.
  auto tinted = [](Color color) {
    return Column{.children = {AnimatedBox{.key = "tint", .duration = 160ms, .width = 100, .height = 40, .color = color},
                               Text{.text = "still"}}};
  };
  t.pumpView(tinted(Color::rgb(0xFFFFFF)));
  t.pumpView(tinted(Color::rgb(0x000000)));
  t.backend().takePaintAreas();
  t.backend().takePaintRequest();
  t.pump(16ms);
  EXPECT_FALSE(t.backend().takePaintRequest());
  EXPECT_EQ(t.backend().takePaintAreas(), (std::vector<Rect>{{0, 0, 100, 40}}));
}

}  // namespace
