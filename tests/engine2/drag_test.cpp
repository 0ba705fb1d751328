/*
 * Plays whole drags through the engine's pointer events, with a pump after each move so the tree
 * can follow the pointer. One test swipes a row away, the other carries data to a target and looks
 * at the tree halfway. The drag helper can leave the pointer down for that, and the caller then
 * has to send the release.
 */
#include <gtest/gtest.h>

#include <any>
#include <string>

#include "testing/tester.hpp"
#include "ui/drag.hpp"

namespace {

using namespace ui;
using ui::testing::Tester;
namespace find = ui::testing::find;

// Presses at `from`, moves to `to` in steps, and lets go.
void drag(Tester& t, Offset from, Offset to, int steps = 6, bool release = true) {
  t.engine().dispatchPointer({.kind = PointerKind::down, .position = from});
  for (int i = 1; i <= steps; ++i) {
    // Even steps in a straight line: 80 across in 6 steps is about 13 a move, and the last step
    // lands exactly on `to`.
    t.engine().dispatchPointer({.kind = PointerKind::move,
                                .position = {from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps}});
    t.pump();
  }
  // Without the release the drag stays open, with its image and hover state there to be examined.
  if (release) t.engine().dispatchPointer({.kind = PointerKind::up, .position = to});
  t.pump();
}

TEST(Drag, SwipingARowFarEnoughRemovesItAndADragIsNoTap) {
  Tester t({400, 300});
  int removed = 0, taps = 0;
  t.pumpView(Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                    .children = {SwipeToRemove{.onRemoved = [&] { ++removed; },
                                               .child = GestureDetector{.onTap = [&] { ++taps; },
                                                                        .child = SizedBox{.height = 60, .child = Text{.text = "Order 12"}}}}}});
  const Offset start = t.rectOf(find::text("Order 12")).center();
  // A fifth of the row's width does not remove it, while half of it, 200 of 400, does further
  // down.
  drag(t, start, {start.x - 80, start.y});  // 80 of 400: slides back
  EXPECT_EQ(removed, 0);
  EXPECT_EQ(taps, 0);
  // The single pump after the release is enough to find the row exactly at its starting place.
  EXPECT_DOUBLE_EQ(t.rectOf(find::text("Order 12")).center().x, start.x);
  t.tap(find::text("Order 12"));
  EXPECT_EQ(taps, 1) << "a plain press is still a tap";
  drag(t, start, {start.x - 200, start.y});
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(taps, 1);
}

TEST(Drag, DraggedDataLandsOnATargetThatAcceptsItWithTheDragImageInTheOverlay) {
  Tester t({600, 400});
  std::string landed;
  std::vector<bool> ends;
  // The data is wrapped in a std::string on purpose: a bare literal would be held in the std::any
  // as a const char*, and the target's type check would refuse it.
  t.pumpView(Row{.crossAxisAlignment = CrossAxisAlignment::start,
                 .children = {Draggable{.data = std::string("table-4"),
                                        .feedback = Text{.text = "moving table 4"},
                                        .onDragEnd = [&](bool accepted) { ends.push_back(accepted); },
                                        .child = SizedBox{.width = 100, .height = 100, .child = Text{.text = "Table 4"}}},
                              SizedBox{.width = 200},
                              DropTarget{.onWillAccept = [](const std::any& d) { return d.type() == typeid(std::string); },
                                         .onAccept = [&](const std::any& d) { landed = std::any_cast<std::string>(d); },
                                         .builder = [](BuildContext&, bool hovered) -> Node {
                                           // Both states have the same size, so hovering does not
                                           // move the target from under the pointer.
                                           return SizedBox{.width = 150, .height = 150, .child = Text{.text = hovered ? "drop here" : "Patio"}};
                                         }}}});
  const Offset from = t.rectOf(find::text("Table 4")).center();
  const Offset onto = t.rectOf(find::text("Patio")).center();
  drag(t, from, onto, 6, false);
  EXPECT_TRUE(t.exists(find::text("moving table 4")));
  EXPECT_TRUE(t.exists(find::text("drop here")));
  // The bracket is how far right of the label's left edge the pointer took hold; the image's left
  // edge must lie that far left of the pointer's new place.
  EXPECT_NEAR(t.rectOf(find::text("moving table 4")).x, onto.x - (from.x - t.rectOf(find::text("Table 4")).x), 0.01)
      << "the drag image keeps the grab point under the pointer";
  t.engine().dispatchPointer({.kind = PointerKind::up, .position = onto});
  t.pump();
  EXPECT_EQ(landed, "table-4");
  EXPECT_FALSE(t.exists(find::text("moving table 4")));
  // Straight down to y 350, below the 150 high target, so nothing accepts the data and the end is
  // reported as false.
  drag(t, from, {from.x, 350});
  EXPECT_EQ(ends, (std::vector<bool>{true, false}));
}

}  // namespace
