/*
 * Tests paging and the table by what a user sees and presses. pageWindow is checked as a plain
 * function, and Pager through the calls its buttons make. The table is measured in a window
 * narrower than its minimum width, so it has to scroll sideways.
 */
#include <gtest/gtest.h>

#include <string>

#include "testing/tester.hpp"
#include "ui/data_table.hpp"

namespace {

using namespace ui;
using ui::testing::Tester;
namespace find = ui::testing::find;

TEST(Pager, PageWindowShowsNeighboursAndGaps) {
  // Each case is {page, page count} and the entries shown, where 0 stands for a gap. A page past
  // the end is drawn back to the last: 99 of 8 gives the same window as page 8.
  const std::vector<std::pair<std::pair<int, int>, std::vector<int>>> cases = {
      {{1, 10}, {1, 2, 0, 10}},          {{4, 10}, {1, 0, 3, 4, 5, 0, 10}}, {{7, 10}, {1, 0, 6, 7, 8, 0, 10}},
      {{8, 10}, {1, 0, 7, 8, 9, 10}},    {{10, 10}, {1, 0, 9, 10}},          {{3, 7}, {1, 2, 3, 4, 5, 6, 7}},
      {{5, 0}, {1}},                     {{99, 8}, {1, 0, 7, 8}},
  };
  for (const auto& [in, expected] : cases) EXPECT_EQ(pageWindow(in.first, in.second), expected) << in.first << " of " << in.second;
}

TEST(Pager, ButtonsAskForPagesAndTheEndsAreDisabled) {
  Tester t;
  std::vector<int> asked;
  int loadMore = 0;
  auto pager = [&](int page, bool hasMore) {
    return Pager{.page = page, .pageCount = 10, .onPage = [&](int p) { asked.push_back(p); }, .hasMore = hasMore,
                 .onLoadMore = [&] { ++loadMore; }};
  };
  t.pumpView(Center{.child = pager(1, false)});
  t.tap(find::tooltip("Previous page"));
  t.tap(find::text("10"));
  t.tap(find::tooltip("Next page"));
  // Previous on page 1 added nothing. Next asks for 2 even after the press on 10, because the test
  // does not rebuild the pager with another page.
  EXPECT_EQ(asked, (std::vector<int>{10, 2}));
  t.pumpView(Center{.child = pager(10, true)});
  t.tap(find::tooltip("Next page"));
  EXPECT_EQ(loadMore, 1) << "past the last known page with more on the server";
}

TEST(DataTable, BuildsVisibleRowsScrollsSidewaysBelowItsMinimumWidthAndTapsRows) {
  Tester t({600, 400});
  int tapped = -1;
  t.pumpView(DataTable{.columns = {{.label = "Name", .flex = 2}, {.label = "Total", .width = 120, .numeric = true}},
                       .rowCount = 1000,
                       .cells = [](int row, int column) -> Node {
                         return Text{.text = (column == 0 ? "name " : "total ") + std::to_string(row)};
                       },
                       .onRowTap = [&](int row) { tapped = row; },
                       .minWidth = 900});
  EXPECT_TRUE(t.exists(find::text("Name")));
  EXPECT_FALSE(t.exists(find::text("name 100"))) << "rows far below are not built";
  // The numeric column ends at the table's right edge (900 wide), minus the padding.
  EXPECT_DOUBLE_EQ(t.rectOf(find::text("total 0")).right(), 900 - 16);
  const Rect second = t.rectOf(find::text("name 1"));
  // The header takes 48 and each row 52, so the row with index 1 spans 100 to 152.
  EXPECT_GT(second.y, 48 + 52);  // inside the second row, under the header
  EXPECT_LT(second.bottom(), 48 + 2 * 52);
  t.tap(find::text("name 2"));
  EXPECT_EQ(tapped, 2);
  t.scroll(find::text("name 2"), {200, 0});
  t.pump();
  // The header moves with the rows: from its padding of 16 to -184.
  EXPECT_DOUBLE_EQ(t.rectOf(find::text("Name")).x, 16 - 200);
}

}  // namespace
