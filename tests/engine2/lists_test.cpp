/*
 * Mounts lazy lists, a lazy grid and a refresh area in windows of fixed size, moves them through a
 * ScrollController or raw pointer events, and checks which items exist and where they lie. After a
 * jump a frame is pumped before the tree is checked, so that the items for the new offset are
 * built. The controllers are declared before the Tester so that they outlive the views pointing to
 * them.
 */
#include <gtest/gtest.h>

#include <string>

#include "testing/tester.hpp"
#include "ui/lists.hpp"

namespace {

using namespace ui;
using ui::testing::Tester;
namespace find = ui::testing::find;

// An item view that counts how many of its kind are mounted.
struct Counts {
  // `live` falls again when a row is disposed; `created` only grows, so an unchanged `created`
  // proves that no row was mounted anew.
  int live = 0;
  int created = 0;
};

class CountedRow final : public StatefulViewOf<int> {
 public:
  // Read without a null check in initState and dispose: it must be set before the first row is
  // mounted and stay valid until the last one is gone.
  static inline Counts* counts = nullptr;  // set by the test, which outlives its tester
  Node build(BuildContext&) override { return Text{.text = "row " + std::to_string(props())}; }

 protected:
  void initState() override {
    ++counts->live;
    ++counts->created;
  }
  void dispose() override { --counts->live; }
};

TEST(LazyList, BuildsOnlyTheVisibleRangeAndDisposesRowsScrolledAway) {
  Counts counts;
  CountedRow::counts = &counts;
  ScrollController scroll;
  Tester t({400, 600});
  t.pumpView(LazyList{.itemCount = 10000,
                      .itemBuilder = [](BuildContext&, int i) { return view<CountedRow>(i); },
                      .itemExtent = 50,
                      .controller = &scroll,
                      .cacheExtent = 100});
  EXPECT_TRUE(t.exists(find::text("row 0")));
  // The built area ends at 700, which is 14 rows; row 14, starting exactly on that edge, is built
  // too, hence 15.
  EXPECT_EQ(counts.live, 15) << "600 visible + 100 cache, 50 each";
  EXPECT_DOUBLE_EQ(scroll.maxExtent(), 10000 * 50 - 600);

  scroll.jumpTo(250000);
  t.pump();
  EXPECT_FALSE(t.exists(find::text("row 0")));
  EXPECT_TRUE(t.exists(find::text("row 5000")));
  EXPECT_EQ(t.rectOf(find::text("row 5000")).y, 0);
  EXPECT_LE(counts.live, 20);
  const auto range = mountedRange(*t.engine().root());
  // (250000 - 100) / 50 = 4998 at the top and (250000 + 600 + 100) / 50 = 5014 at the bottom.
  EXPECT_EQ(range.first, 4998);
  EXPECT_EQ(range.second, 5014);

  // Small moves inside the built range keep every row.
  const int created = counts.created;
  // 20 pixels are less than a row: the edges move to 4998.4 and 5014.4, still in the same first
  // and last row.
  scroll.jumpTo(250020);
  t.pump();
  EXPECT_EQ(counts.created, created);
}

TEST(LazyList, MeasuresItemsOfDifferentHeights) {
  ScrollController scroll;  // outlives the tester's views
  Tester t({400, 300});
  t.pumpView(LazyList{.itemCount = 100,
                      .itemBuilder = [](BuildContext&, int i) {
                        return SizedBox{.height = i % 2 ? 20.0 : 60.0, .child = Text{.text = "item " + std::to_string(i)}};
                      },
                      .gap = 4,
                      .controller = &scroll,
                      .cacheExtent = 0});
  // Even items are 60 high and odd ones 20, with a gap of 4: item 1 starts at 60 + 4 = 64, item 2
  // at 64 + 20 + 4 = 88.
  EXPECT_DOUBLE_EQ(t.rectOf(find::text("item 1")).y, 64);
  EXPECT_DOUBLE_EQ(t.rectOf(find::text("item 2")).y, 88);
  scroll.jumpTo(scroll.maxExtent());
  t.pumpAndSettle();
  // The first jump goes by an extent that estimates rows not yet measured; building the end
  // measures some of them and can move it, so a second jump lands on the end.
  scroll.jumpTo(scroll.maxExtent());
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(find::text("item 99")));
  EXPECT_NEAR(t.rectOf(find::text("item 99")).bottom(), 300, 0.5) << "the last item ends at the viewport's bottom";
}

TEST(LazyList, BuildsEveryVisibleItemWhenItemsMeasureShorterThanTheGuess) {
  // A first list of tall rows sets the running guess; the next list's rows are short, and every one that
  // fits the area must be built, not only as many as the guess allowed.
  ScrollController scroll;
  Tester t({400, 600});
  auto list = [&](int count, double height) {
    return LazyList{.itemCount = count,
                    .itemBuilder = [height](BuildContext&, int i) {
                      return SizedBox{.height = height, .child = Text{.text = "item " + std::to_string(i)}};
                    },
                    .controller = &scroll,
                    .cacheExtent = 0};
  };
  t.pumpView(list(2, 400));
  // By the guess of 400 left from the first list, 600 pixels would hold two rows; the eight rows
  // of 60 take 480 and all fit.
  t.pumpView(list(8, 60));
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(t.exists(find::text("item " + std::to_string(i)))) << i << "\n" << t.dump();
  // 480 of content in 600 leaves nothing to scroll: the extent stops at 0 and does not become
  // -120.
  EXPECT_DOUBLE_EQ(scroll.maxExtent(), 0);
}

TEST(LazyGrid, FitsColumnsAndAsksForMoreOncePerCountNearTheEnd) {
  ScrollController scroll;
  Tester t({1000, 600});
  int asked = 0;
  auto grid = [&](int count) {
    return LazyGrid{.itemCount = count,
                    .itemBuilder = [](BuildContext&, int i) { return Text{.text = "tile " + std::to_string(i)}; },
                    .maxCrossAxisExtent = 220,
                    .mainAxisExtent = 100,
                    .mainAxisSpacing = 10,
                    .crossAxisSpacing = 10,
                    .controller = &scroll,
                    .onNearEnd = [&] { ++asked; }};
  };
  t.pumpView(grid(200));
  // (1000 + 10) / (220 + 10) -> 5 columns of (1000 - 40) / 5 = 192.
  EXPECT_DOUBLE_EQ(t.rectOf(find::text("tile 6")).x, 202);
  // Tile 6 is the second tile of the second row: x = 192 + 10, y = 100 + 10. The column count is
  // rounded up from 4.39, as four columns would be 242.5 wide, over the limit of 220.
  EXPECT_DOUBLE_EQ(t.rectOf(find::text("tile 6")).y, 110);
  EXPECT_EQ(asked, 0);
  scroll.jumpTo(scroll.maxExtent());
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("tile 199")));
  EXPECT_EQ(asked, 1);
  scroll.jumpTo(scroll.maxExtent() - 5);
  t.pumpAndSettle();
  EXPECT_EQ(asked, 1);
  // A new count allows one more request, made once the end of the longer grid is near.
  t.pumpView(grid(400));
  scroll.jumpTo(scroll.maxExtent());
  t.pumpAndSettle();
  EXPECT_EQ(asked, 2);
}

TEST(RefreshArea, PullingDownAtTheTopRefreshesOnceWithASpinnerUntilItEnds) {
  ScrollController scroll;
  Tester t({400, 600});
  int refreshes = 0;
  // Keeps the refresh running until the test completes it, so the spinner and a second pull can be
  // checked in between.
  async::Completer<void> done;
  t.pumpView(RefreshArea{.onRefresh = [&]() -> async::Task<void> {
                           ++refreshes;
                           co_await done.task();
                         },
                         .child = LazyList{.itemCount = 100,
                                           .itemBuilder = [](BuildContext&, int i) { return Text{.text = "row " + std::to_string(i)}; },
                                           .itemExtent = 40,
                                           .controller = &scroll}});
  // Drags down from (200, 100) in five equal moves with a frame after each, so 150 goes in steps
  // of 30, then lets go.
  auto pull = [&](double by) {
    const Offset from{200, 100};
    t.engine().dispatchPointer({.kind = PointerKind::down, .position = from});
    for (int i = 1; i <= 5; ++i) {
      t.engine().dispatchPointer({.kind = PointerKind::move, .position = {from.x, from.y + by * i / 5}});
      t.pump();
    }
    t.engine().dispatchPointer({.kind = PointerKind::up, .position = {from.x, from.y + by}});
    t.pump();
  };
  pull(50);
  EXPECT_EQ(refreshes, 0) << "not far enough";
  pull(150);
  EXPECT_EQ(refreshes, 1);
  EXPECT_TRUE(t.exists(find::type<CircularProgress>()));
  pull(150);
  EXPECT_EQ(refreshes, 1) << "one refresh at a time";
  done.complete();
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::type<CircularProgress>()));
  // 400 is more than the 150 of the pull, so the list cannot reach its top during the drag.
  scroll.jumpTo(400);
  t.pump();
  pull(150);
  EXPECT_EQ(refreshes, 1) << "scrolled down: the drag is no pull";
}

}  // namespace
