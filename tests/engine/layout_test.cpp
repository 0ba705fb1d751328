// Layout: flex shares, gaps and alignment, wrap, stack, max-width centring, LayoutBuilder and scrolling.

#include <gtest/gtest.h>

#include "testing/tester.hpp"
#include "ui/lists.hpp"
#include "ui/view.hpp"
#include "ui/navigation_chrome.hpp"

namespace {

using namespace ui;
using ui::testing::Tester;
namespace find = ui::testing::find;

// Gives the tests a leaf whose size is fixed on both axes, so the expected rectangles below can be
// worked out by hand.
Node block(const char* key, double w, double h) { return Box{.key = key, .width = w, .height = h}; }

TEST(Layout, RowSharesFreeSpaceByFlexAfterFixedChildrenAndGaps) {
  Tester t({1000, 100});
  // The three gaps come off the free space before it is shared, and so does the fixed child's
  // width.
  t.pumpView(Row{.gap = 10,
                 .crossAxisAlignment = CrossAxisAlignment::stretch,
                 .children = {block("fixed", 100, 20), Expanded{.flex = 1, .child = Box{.key = "one"}},
                              Expanded{.flex = 3, .child = Box{.key = "three"}},
                              Flexible{.child = Box{.key = "loose", .width = 10, .height = 5}}}});
  // 1000 - 100 - 3 gaps = 870 free, in 5 shares of 174. The Flexible child may stay smaller than its share;
  // the 164 it leaves go to the Expanded ones: 860 in 4 shares of 215, and the row reaches its end.
  EXPECT_EQ(t.rectOf(find::key("one")), (Rect{110, 0, 215, 100}));
  // The second share starts after the first and a gap: 110 + 215 + 10 = 335. Three shares of 215
  // make the width of 645.
  EXPECT_EQ(t.rectOf(find::key("three")).x, 335);
  EXPECT_EQ(t.rectOf(find::key("three")).width, 645);
  // The loose child keeps its own width of 10 on the main axis, but stretch overrides its height
  // of 5 with the row's 100.
  EXPECT_EQ(t.rectOf(find::key("loose")).size(), (Size{10, 100}));
  // 335 + 645 + 10 puts its left edge at 990, so its 10 px end exactly at 1000. A gap here would
  // mean the 164 px it left were not handed on.
  EXPECT_EQ(t.rectOf(find::key("loose")).right(), 1000);
}

TEST(Layout, MainAndCrossAxisAlignment) {
  struct Case {
    MainAxisAlignment main;
    CrossAxisAlignment cross;
    Rect first;
    Rect second;
  };
  // Two children 100 wide in a 400 by 100 row leave 200 free. Centring puts half of it in front,
  // so the first starts at 100, and its 10 px height sits at (100 - 10) / 2 = 45. spaceBetween
  // puts all 200 between the two; spaceEvenly splits it into three parts of 66.67, before, between
  // and after.
  const Case cases[] = {
      {MainAxisAlignment::start, CrossAxisAlignment::start, {0, 0, 100, 10}, {100, 0, 100, 20}},
      {MainAxisAlignment::end, CrossAxisAlignment::end, {200, 90, 100, 10}, {300, 80, 100, 20}},
      {MainAxisAlignment::center, CrossAxisAlignment::center, {100, 45, 100, 10}, {200, 40, 100, 20}},
      {MainAxisAlignment::spaceBetween, CrossAxisAlignment::start, {0, 0, 100, 10}, {300, 0, 100, 20}},
      {MainAxisAlignment::spaceEvenly, CrossAxisAlignment::start, {200.0 / 3, 0, 100, 10}, {200.0 / 3 + 100 + 200.0 / 3, 0, 100, 20}},
      {MainAxisAlignment::start, CrossAxisAlignment::stretch, {0, 0, 100, 100}, {100, 0, 100, 100}},
  };
  for (const auto& c : cases) {
    Tester t({400, 100});
    // The children set minHeight, so they are 10 and 20 high when aligned to start, end or center
    // and grow to the row's 100 under stretch.
    t.pumpView(Row{.mainAxisAlignment = c.main, .crossAxisAlignment = c.cross,
                   .children = {Box{.key = "a", .width = 100, .minHeight = 10}, Box{.key = "b", .width = 100, .minHeight = 20}}});
    // The enum values are printed because every case fails on this same line and would otherwise
    // be hard to tell apart.
    EXPECT_EQ(t.rectOf(find::key("a")), c.first) << int(c.main) << "/" << int(c.cross);
    EXPECT_EQ(t.rectOf(find::key("b")), c.second) << int(c.main) << "/" << int(c.cross);
  }
}

TEST(Layout, ColumnWithSpacerPushesLastChildToTheBottom) {
  Tester t({200, 500});
  // The two blocks use 100 of the 500, the spacer takes the other 400, and the bottom block starts
  // at 50 + 400 = 450.
  t.pumpView(Column{.children = {block("top", 50, 50), Spacer{}, block("bottom", 50, 50)}});
  EXPECT_EQ(t.rectOf(find::key("bottom")).y, 450);
}

TEST(Layout, WrapStartsANewRunWhenTheWidthRunsOut) {
  Tester t({250, 400});
  // Two blocks and a spacing need 210 of the 250; a third would need 320, so it opens a new run.
  // That run starts below the tallest block of the first one, not below its neighbour "a": 30 + 5
  // = 35.
  t.pumpView(Align{.alignment = alignment::topLeft,
                   .child = Wrap{.spacing = 10, .runSpacing = 5,
                                 .children = {block("a", 100, 20), block("b", 100, 30), block("c", 100, 20)}}});
  EXPECT_EQ(t.rectOf(find::key("b")), (Rect{110, 0, 100, 30}));
  EXPECT_EQ(t.rectOf(find::key("c")), (Rect{0, 35, 100, 20}));
}

TEST(Layout, MaxWidthCentringTakesAllTheWidthUpToTheLimit) {
  // Both sides of the limit are covered: at 2000 the page stops at 1200 and (2000 - 1200) / 2 =
  // 400 is left on each side; at 800 the limit has no effect and the page fills the window from 0.
  for (auto [window, x, width] : {std::tuple{2000.0, 400.0, 1200.0}, std::tuple{800.0, 0.0, 800.0}}) {
    Tester t({window, 600});
    // The infinite width asks for all there is. Without it the box could shrink to its one-letter
    // text and the limit would never come into play.
    t.pumpView(Align{.alignment = alignment::topCenter,
                     .child = Box{.key = "page", .width = infinity, .maxWidth = 1200, .child = Text{.text = "x"}}});
    const Rect page = t.rectOf(find::key("page"));
    EXPECT_EQ(page.x, x);
    EXPECT_EQ(page.width, width);
  }
}

TEST(Layout, UnboundedAxesSizeToTheirContentWithoutInfinities) {
  Tester t({300, 200});
  // Scrolling on both axes gives the row no finite width, so there is no free space to fill or
  // share. The infinite box falls back to its child's 40 by 10, and the Expanded child gets a
  // share of 0.
  t.pumpView(Scroll{.axes = ScrollAxes::both,
                    .child = Row{.children = {Box{.key = "wide", .width = infinity, .child = block("in", 40, 10)},
                                              Expanded{.child = Box{.key = "flex", .height = 10}},
                                              Column{.children = {Divider{.key = "line"}, LinearProgress{.key = "bar"}}}}}});
  EXPECT_EQ(t.rectOf(find::key("wide")).size(), (Size{40, 10}));
  EXPECT_EQ(t.rectOf(find::key("flex")).width, 0);
  // No width in this tree leads to 100; the bar brings it as its own width when it has no bound to
  // fill.
  EXPECT_EQ(t.rectOf(find::key("bar")).width, 100);
  // The divider has no width of its own and does not take the bar's 100, although both are in the
  // same column.
  EXPECT_EQ(t.rectOf(find::key("line")).width, 0);
}

TEST(Layout, BoxPaddingBorderAndMarginSurroundTheChild) {
  Tester t;
  t.pumpView(Align{.alignment = alignment::topLeft,
                   .child = Box{.key = "box", .padding = EdgeInsets::all(8), .margin = EdgeInsets::all(4),
                                .border = {black, 1}, .child = block("inner", 10, 10)}});
  // The rectangle of a box includes its margin: 10 + 2 * (8 padding + 1 border + 4 margin) = 36.
  // The child therefore starts at 4 + 1 + 8 = 13.
  EXPECT_EQ(t.rectOf(find::key("box")), (Rect{0, 0, 36, 36}));
  EXPECT_EQ(t.rectOf(find::key("inner")), (Rect{13, 13, 10, 10}));
}

TEST(Layout, SizedBoxAspectRatioAndCenter) {
  Tester t({400, 300});
  t.pumpView(Column{.children = {SizedBox{.key = "gap", .height = 20},
                                 SizedBox{.width = 200, .child = AspectRatio{.key = "wide", .ratio = 16.0 / 9}},
                                 Expanded{.child = Center{.child = block("mid", 40, 20)}}}});
  EXPECT_EQ(t.rectOf(find::key("gap")).height, 20);
  // The height follows from the width of 200: 200 * 9 / 16 = 112.5, placed right below the 20 px
  // gap.
  EXPECT_EQ(t.rectOf(find::key("wide")), (Rect{0, 20, 200, 112.5}));
  // The centre of the space left below: 300 - 132.5 = 167.5 high.
  EXPECT_EQ(t.rectOf(find::key("mid")), (Rect{180, 132.5 + (167.5 - 20) / 2, 40, 20}));
}

TEST(Layout, StackPlacesPositionedChildrenByTheirEdges) {
  Tester t({300, 200});
  // An unsized child such as "back" fills the stack because of the expand fit. A positioned child
  // with one edge per axis keeps its size, so the badge lands at 300 - 10 - 30 = 260 and 200 - 20
  // - 30 = 150. With two opposite edges the size comes from them: 300 - 5 - 5 = 290.
  t.pumpView(Stack{.fit = StackFit::expand,
                   .children = {Box{.key = "back"},
                                Positioned{.right = 10, .bottom = 20, .child = block("badge", 30, 30)},
                                Positioned{.left = 5, .top = 5, .right = 5, .height = 10, .child = Box{.key = "bar"}}}});
  EXPECT_EQ(t.rectOf(find::key("back")), (Rect{0, 0, 300, 200}));
  EXPECT_EQ(t.rectOf(find::key("badge")), (Rect{260, 150, 30, 30}));
  EXPECT_EQ(t.rectOf(find::key("bar")), (Rect{5, 5, 290, 10}));
}

TEST(Layout, LayoutBuilderAtTheWidthClassThresholds) {
  // Each threshold is tested just below and exactly on it, since the lower bound belongs to the
  // wider class: 480 is already tablet and 1200 already desktop.
  const std::pair<double, const char*> cases[] = {
      {479.9, "mobile"}, {480, "tablet"}, {1199.9, "tablet"}, {1200, "desktop"}};
  for (const auto& [width, expected] : cases) {
    Tester t({width, 600});
    int builds = 0;
    // The builder classifies the width it is offered by its constraints, not the window's metrics;
    // here the two are equal because it is the root view.
    t.pumpView(LayoutBuilder{.builder = [&](BuildContext&, const Constraints& c) {
      ++builds;
      const char* cls = ResponsiveBreakpoints::isMobile(c.maxWidth)   ? "mobile"
                        : ResponsiveBreakpoints::isTablet(c.maxWidth) ? "tablet"
                                                                      : "desktop";
      return Node(Text{.text = cls});
    }});
    EXPECT_TRUE(t.exists(find::text(expected))) << width;
    // Resizing across a threshold rebuilds from the new width.
    t.setWindowSize({width < 1000 ? 1300.0 : 300.0, 600});
    EXPECT_TRUE(t.exists(find::text(width < 1000 ? "desktop" : "mobile"))) << width;
    // One build for the first layout and one for the resize; a higher count would mean layout runs
    // the builder more often than the width requires.
    EXPECT_EQ(builds, 2);
  }
}

TEST(Layout, ResponsiveBreakpointsFromTheWindowMetrics) {
  struct Probe {
    Node build(BuildContext& context) const {
      return Text{.text = ResponsiveBreakpoints::isDesktop(context) ? "desktop" : "smaller"};
    }
  };
  Tester t({1200, 600});
  // The probe is pumped once and holds no state, so the second text can appear only if the resize
  // rebuilds a view that read the window metrics through its context.
  t.pumpView(Probe{});
  EXPECT_TRUE(t.exists(find::text("desktop")));
  t.setWindowSize({1199.9, 600});
  EXPECT_TRUE(t.exists(find::text("smaller")));
}

TEST(Layout, TextWrapsAndTruncatesAtMaxLines) {
  Tester t({100, 400});
  // Fixed metrics: 14 px text is 7 px a character and 17.5 px a line.
  t.pumpView(Column{.children = {Text{.key = "wrapped", .text = "aaaa bbbb cccc dddd"},
                                 Text{.key = "one line", .text = "aaaa bbbb cccc dddd", .maxLines = 1}}});
  // 14 characters fit in 100 px, and "aaaa bbbb cccc" is exactly 14, or 98 px. The last word moves
  // to a second line: 2 * 17.5 = 35.
  EXPECT_EQ(t.rectOf(find::key("wrapped")).height, 35);
  EXPECT_EQ(t.rectOf(find::key("one line")).height, 17.5);
  EXPECT_NE(t.dump().find("(truncated)"), std::string::npos);
}

TEST(Layout, SpansMeasureInTheirOwnStylesAndReadAsOneText) {
  Tester t;
  t.pumpView(Align{.alignment = alignment::topLeft,
                   .child = Text{.key = "rich", .spans = {TextSpan{.text = "Total "}, TextSpan{.text = "12.50", .style = {.size = 20}}}}});
  // 6 characters at 7 px and 5 at 10 px; the line is as high as its largest run.
  EXPECT_EQ(t.rectOf(find::key("rich")).size(), (Size{92, 25}));
  // The finder matches the joined text of the spans, so a caller need not know where the style
  // changes.
  EXPECT_TRUE(t.exists(find::text("Total 12.50")));
}

TEST(Layout, ScrollControllerOffsetExtentListenersAndScrollIntoView) {
  // Declared before the tester, so it is destroyed after it; the view keeps only a pointer to this
  // controller.
  ScrollController controller;
  int notified = 0;
  controller.addListener([&] { ++notified; });
  Nodes rows;
  for (int i = 0; i < 50; ++i) rows.push_back(Box{.key = i, .height = 40, .child = Text{.text = "row " + std::to_string(i)}});
  Tester t({300, 400});
  t.pumpView(Scroll{.controller = &controller, .child = Column{.children = rows}});
  // The extent is the content beyond the viewport, 2000 - 400 = 1600, which is also the largest
  // offset.
  EXPECT_EQ(controller.maxExtent(), 50 * 40 - 400);
  EXPECT_EQ(controller.viewportExtent(), 400);

  t.scroll(find::type<Scroll>(), {0, 100});
  EXPECT_EQ(controller.offset(), 100);
  // Row 3 starts at 120 in the content and shows at 120 - 100 = 20, so rectOf gives positions
  // after scrolling.
  EXPECT_EQ(t.rectOf(find::key(3)).y, 20);
  // The count runs from before the first pump, so the first layout must not notify and one scroll
  // must notify once.
  EXPECT_EQ(notified, 1);

  controller.animateTo(800, std::chrono::milliseconds(200));
  // The animation advances only as frames are pumped, so the offset is read after it has settled.
  t.pumpAndSettle();
  EXPECT_EQ(controller.offset(), 800);

  controller.jumpTo(99999);
  // A jump past the end is clamped to the extent of 1600.
  EXPECT_EQ(controller.offset(), 1600);

  auto& row = t.one(find::key(5));
  ensureVisible(row);
  // Row 5 spans 200 to 240 and lies above the view, so the list scrolls back just until the row's
  // top meets the viewport's top.
  EXPECT_EQ(controller.offset(), 200);
  // A tap on a row scrolled out of view is refused rather than landing elsewhere.
  EXPECT_THROW(t.tap(find::key(30)), ui::testing::TesterError);
}

// A control reached by Tab in a list under a floating button is scrolled clear of the button, the last one
// too (the list's foot leaves room for it), in a wide and a narrow window.
TEST(Layout, TabRevealsEachControlOfAListClearOfTheFloatingButtonOverIt) {
  for (const Size window : {Size{1280, 720}, Size{420, 720}}) {
    SCOPED_TRACE(window.width);
    Nodes cards;
    for (int i = 0; i < 12; ++i) {
      // The buttons sit at the bottom right of their cards, the side where the floating button is,
      // so a control revealed only to the window's edge could end up beneath it.
      cards.push_back(Box{.height = 120,
                          .alignment = alignment::bottomRight,
                          .child = Button{.key = "open-" + std::to_string(i), .label = "Open " + std::to_string(i), .onPressed = [] {}}});
    }
    Tester t(window);
    t.pumpView(Stack{.fit = StackFit::expand,
                     .children = {Scroll{.padding = EdgeInsets::only(16, 4, 16, 88), .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = cards}},
                                  Positioned{.right = 16, .bottom = 16,
                                             .child = FloatingActionButton{.key = "new", .label = "New Prescription", .onPressed = [] {}}}}});
    const Rect fab = t.rectOf(find::key("new"));
    int reached = 0;
    // Two presses more than there are controls leave room for focus to stop elsewhere, and the
    // loop cannot run on if a control is never reached.
    for (int press = 0; press < 14 && reached < 12; ++press) {
      t.sendKey(keys::tab);
      t.pump();
      const std::string name = "open-" + std::to_string(reached);
      // Only the next expected label counts, so this also checks the order: a skipped control
      // stalls the count and fails the final check.
      if (!t.focused() || t.focused()->debugLabel() != "Open " + std::to_string(reached)) continue;
      const Rect control = t.rectOf(find::key(name));
      EXPECT_FALSE(control.overlaps(fab)) << name;
      EXPECT_TRUE(control.overlaps({0, 0, window.width, window.height})) << name;
      ++reached;
    }
    EXPECT_EQ(reached, 12);
  }
}


// A list of rows under a floating button, its foot not padded by hand, and an inner scroll view of one row's
// height inside one of the rows.
class RowsUnderAButton final : public StatefulViewOf<ScrollController*> {
 public:
  // Read by build, so it is changed through setState in hideButton; the new layout shows after the
  // next pump.
  bool button = true;
  void hideButton() {
    setState([&] { button = false; });
  }
  Node build(BuildContext&) override {
    // The controller comes in as the view's props and stays owned by the caller. Each inner scroll
    // view holds 56 px of content in a 56 px row, so it has nothing to scroll unless extra room is
    // added to it.
    Nodes layers{LazyList{.itemCount = 30,
                          .itemBuilder = [](BuildContext&, int i) -> Node {
                            Node inner = Scroll{.key = "inner-" + std::to_string(i), .child = Box{.height = 56}};
                            return Box{.key = "row-" + std::to_string(i), .height = 56, .child = std::move(inner)};
                          },
                          .itemExtent = 56,
                          .controller = props()}};
    // The button is pushed after the list, which makes it the upper layer, and leaving it out
    // removes the overlay altogether rather than hiding it.
    if (button) {
      layers.push_back(Positioned{.right = 16, .bottom = 16,
                                  .child = FloatingActionButton{.key = "new", .label = "New Transfer", .onPressed = [] {}}});
    }
    return Stack{.fit = StackFit::expand, .children = std::move(layers)};
  }
};

// Scrolled to its end, the last row of a list under a floating button shows whole above the button, wide
// and narrow; the room goes with the button, and a scroll view inside a row takes none.
TEST(Layout, TheLastRowOfAListUnderAFloatingButtonScrollsClearOfIt) {
  for (const Size window : {Size{1280, 720}, Size{420, 800}}) {
    SCOPED_TRACE(window.width);
    ScrollController controller;
    Tester t(window);
    t.pumpView(view<RowsUnderAButton>(&controller));
    controller.jumpTo(controller.maxExtent());
    // The rows are built lazily, so the last one has to be brought in by a pump after the jump
    // before it can be looked up.
    t.pump();
    const Rect fab = t.rectOf(find::key("new"));
    const Rect last = t.rectOf(find::key("row-29"));
    EXPECT_LE(last.bottom(), fab.y) << "the last row ends under the button";
    EXPECT_LE(last.bottom(), window.height);
    const auto inner = t.findAll(find::key("inner-29"));
    // This must stop the test, because the next line dereferences the first match.
    ASSERT_EQ(inner.size(), 1u);
    // The cast relies on the key being set on the Scroll itself and not on the row's box.
    EXPECT_EQ(static_cast<ScrollElement*>(inner.front())->maxOffset().y, 0) << "a scroll view inside a row made room for the button";
    // Taken before the button is hidden, since the same controller reports the smaller extent
    // afterwards.
    const double withButton = controller.maxExtent();
    t.view<RowsUnderAButton>().hideButton();
    t.pump();
    // 88 is the same foot room that the Tab test pads by hand; here the list adds it by itself and
    // has to give back exactly that much.
    EXPECT_EQ(controller.maxExtent(), withButton - 88) << "the room stayed after the button went";
  }
}

}  // namespace
