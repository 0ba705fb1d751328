/*
 * Drives a reorderable list by pointer and by keyboard and checks which moves it reports, where
 * the rows stand, and where focus and scrolling end up. The list leaves the data to its owner: it
 * reports a pair of indices, and the view below records the pair, reorders its strings and
 * rebuilds. The tests compare the recorded pairs with an order read back from the rows' positions,
 * so a report without its effect shows up. A drag is a press, a run of moves and then an up, which
 * commits, or a leave, which cancels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/tester.hpp"
#include "ui/reorderable_list.hpp"

namespace {

using namespace ui;
using ui::testing::Tester;
namespace find = ui::testing::find;
using Move = std::pair<int, int>;

struct StepsProps {
  bool keyed = false;  // rows keyed by their item, else by the list's own bookkeeping
  // Not owned, and dereferenced on a reorder, so a test that moves rows has to set it.
  std::vector<Move>* moves = nullptr;
  ScrollController* scroll = nullptr;  // shows the list in a view 120 high
};

// Five rows of 50 that a screen reorders as the list reports.
class Steps final : public StatefulViewOf<StepsProps> {
 public:
  std::vector<std::string> items{"A", "B", "C", "D", "E"};

  Node build(BuildContext&) override {
    std::function<Key(int)> itemKey;
    // Reads items when called, so the key travels with the string: A has the same key at index 0
    // and later at index 4.
    if (props().keyed) itemKey = [this](int i) { return Key(items[std::size_t(i)]); };
    Node list = ReorderableList{.itemCount = int(items.size()),
                           .itemBuilder = [this](BuildContext&, int i) -> Node {
                             return SizedBox{.height = 50, .child = Text{.text = items[std::size_t(i)]}};
                           },
                           .onReorder = [this](int from, int to) {
                             // The second index is where the row ends up, counted with the row
                             // already taken out: A dragged to the end of five reports 4, not 5.
                             props().moves->emplace_back(from, to);
                             setState([&] { moveItem(items, from, to); });
                           },
                           .itemKey = itemKey};
    if (!props().scroll) return list;
    // Five rows of 50 make 250, which leaves 130 outside the view, so a row moved to the far end
    // has to be scrolled to.
    return SizedBox{.height = 120, .child = Scroll{.controller = props().scroll, .child = std::move(list)}};
  }
};

// The rows' texts from top to bottom.
std::string order(Tester& t) {
  std::vector<std::pair<double, std::string>> rows;
  for (const char* item : {"A", "B", "C", "D", "E"}) rows.emplace_back(t.rectOf(find::text(item)).y, item);
  // Sorting by y takes the order from the layout and not from items, so a reorder that never
  // reached the screen fails the comparison.
  std::sort(rows.begin(), rows.end());
  std::string out;
  for (const auto& row : rows) out += row.second;
  return out;
}

void press(Tester& t, Offset at) {
  t.engine().dispatchPointer({.kind = PointerKind::down, .position = at});
}
void moveTo(Tester& t, Offset from, Offset to) {
  // For a drag of 220 each step is 44, less than a row, so the pointer crosses no more than one
  // middle between two pumps.
  for (int i = 1; i <= 5; ++i) {
    t.engine().dispatchPointer({.kind = PointerKind::move, .position = {from.x, from.y + (to.y - from.y) * i / 5}});
    t.pump();
  }
}

TEST(ReorderableList, DraggingARowPastItsNeighboursMiddlesMovesIt) {
  struct Case {
    const char* row;
    double dy;
    std::optional<Move> move;
    const char* after;
  };
  // Middles lie 50 apart. C moved by 50 lands exactly on D's middle, which already counts; D moved
  // by -75 passes C's middle but stops 25 short of B's; B moved by 20 stops 30 short of C's.
  const Case cases[] = {
      {"A", 220, Move{0, 4}, "BCDEA"},  // first to last (held at the end)
      {"E", -220, Move{4, 0}, "EABCD"},  // last to first
      {"C", 50, Move{2, 3}, "ABDCE"},    // onto the next row's middle
      {"D", -75, Move{3, 2}, "ABDCE"},
      {"B", 20, std::nullopt, "ABCDE"},  // short of the next row's middle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    std::vector<Move> moves;
    Tester t({400, 400});
    t.pumpView(view<Steps>({.moves = &moves}));
    const Offset from = t.rectOf(find::text(c.row)).center();
    press(t, from);
    moveTo(t, from, {from.x, from.y + c.dy});
    t.engine().dispatchPointer({.kind = PointerKind::up, .position = {from.x, from.y + c.dy}});
    t.pump();
    // One report per drag, however many rows it crossed: A passes four rows in five steps and
    // still gives the single pair 0, 4.
    EXPECT_EQ(moves, c.move ? std::vector<Move>{*c.move} : std::vector<Move>{});
    EXPECT_EQ(order(t), c.after);
  }
}

TEST(ReorderableList, TheOtherRowsMakeRoomWhileARowIsHeldAndALetGoOutsideCancels) {
  std::vector<Move> moves;
  Tester t({400, 400});
  t.pumpView(view<Steps>({.moves = &moves}));
  const double top = t.rectOf(find::text("A")).y;
  const Offset from = t.rectOf(find::text("A")).center();
  press(t, from);
  // B's middle lies 50 away, C's 100 and D's 150. B and C therefore shift up by a row, D stays,
  // and the gap is left where C was.
  moveTo(t, from, {from.x, from.y + 110});  // past B's and C's middles
  EXPECT_EQ(t.rectOf(find::text("B")).y, top);
  EXPECT_EQ(t.rectOf(find::text("C")).y, top + 50);
  EXPECT_EQ(t.rectOf(find::text("D")).y, top + 150);
  EXPECT_EQ(t.rectOf(find::text("A")).y, top + 110) << "the held row follows the pointer";
  t.engine().dispatchPointer({.kind = PointerKind::leave, .position = {from.x, from.y + 110}});
  t.pump();
  EXPECT_TRUE(moves.empty());
  EXPECT_EQ(order(t), "ABCDE");
  EXPECT_EQ(t.rectOf(find::text("A")).y, top);
}

TEST(ReorderableList, AltArrowsHomeAndEndMoveTheFocusedRowAndTheFocusGoesWithIt) {
  for (const bool keyed : {false, true}) {
    SCOPED_TRACE(keyed ? "keyed by item" : "keyed by the list");
    // Declared before the tester, so that both outlive the view holding pointers to them.
    std::vector<Move> moves;
    ScrollController scroll;
    Tester t({400, 400});
    t.pumpView(view<Steps>({.keyed = keyed, .moves = &moves, .scroll = &scroll}));
    t.sendKey(keys::tab);  // A's handle
    // The focus sits on a handle and not on the text, so the row is found by comparing vertical
    // centres, with less than 1 of tolerance. A question mark means that no row matches.
    auto focusedRow = [&] {
      const double y = t.focused()->element()->globalRect().center().y;
      for (const char* item : {"A", "B", "C", "D", "E"}) {
        if (std::abs(t.rectOf(find::text(item)).center().y - y) < 1) return std::string(item);
      }
      return std::string("?");
    };
    const Modifiers alt{.alt = true};
    ASSERT_EQ(focusedRow(), "A");
    t.sendKey(keys::arrowUp, alt);  // already first
    t.sendKey(keys::arrowDown, alt);
    t.sendKey(keys::arrowDown, alt);
    EXPECT_EQ(focusedRow(), "A");
    t.sendKey(keys::arrowUp, alt);
    t.sendKey(keys::end, alt);
    t.sendKey(keys::arrowDown, alt);  // already last
    EXPECT_EQ(order(t), "BCDEA");
    EXPECT_EQ(scroll.offset(), scroll.maxExtent()) << "the moved row is scrolled into view";
    t.sendKey(keys::home, alt);
    t.sendKey(keys::arrowDown);  // no Alt: not a move
    // The two keys at the ends and the arrow without Alt leave no pair. The others take A from 0
    // to 1, to 2, back to 1, to 4 and home to 0.
    EXPECT_EQ(moves, (std::vector<Move>{{0, 1}, {1, 2}, {2, 1}, {1, 4}, {4, 0}}));
    EXPECT_EQ(order(t), "ABCDE");
    EXPECT_EQ(focusedRow(), "A");
    EXPECT_EQ(scroll.offset(), 0);
  }
}

}  // namespace
