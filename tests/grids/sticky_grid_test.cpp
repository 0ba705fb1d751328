/*
 * Checks a grid whose header row and first column stay in place while its body scrolls both ways.
 * The fixture supplies builders, a cell painter and tap callbacks that write down what they were
 * asked for, and the tests compare those records with the range of rows and columns the scroll
 * offsets should bring into view. Offsets change by wheel or through the two controllers, and a
 * pump has to follow a jump before positions are read. The last test uses a smaller grid with
 * built cells instead of painted ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "testing/recording_painter.hpp"
#include "testing/tester.hpp"
#include "ui/drag.hpp"
#include "ui/scrollbar.hpp"
#include "ui/sticky_grid.hpp"

namespace {

using namespace ui;
using ui::testing::Tester;
namespace find = ui::testing::find;

// 60 day columns of 56 by 200 rows of 46 under a header of 48 and beside a first column of 120; row 4 is a
// band of 30. In an 800x600 window the body shows 680 x 552.
struct ChartFixture {
  // The grid gets pointers to these, so a test can read an offset or jump without going through
  // the view.
  ScrollController rows, days;
  std::set<std::pair<int, int>> painted;
  // No test clears these, so they hold whatever was built since the start, unlike painted, which
  // is emptied before a recording.
  std::set<int> headersBuilt, labelsBuilt;
  std::vector<std::pair<int, int>> cellTaps;
  std::vector<std::string> barTaps;

  // The callbacks capture this and the grid points at the controllers, so the fixture has to stay
  // where it is for as long as the tester runs. Bar ends are in columns and may fall inside one:
  // 3.5 to 6.5 is 196 to 364 from the start of the body.
  Node chart() {
    return StickyGrid{.columnCount = 60, .columnWidth = 56, .rowCount = 200, .rowHeight = 46,
                      .rowHeightOf = [](int row) { return row == 4 ? 30.0 : 46.0; },
                      .header = [this](BuildContext&, int day) -> Node {
                        headersBuilt.insert(day);
                        return Text{.text = "D" + std::to_string(day)};
                      },
                      .firstColumn = [this](BuildContext&, int row) -> Node {
                        labelsBuilt.insert(row);
                        return Text{.text = "R" + std::to_string(row)};
                      },
                      .corner = Text{.text = "Rooms"},
                      .band = [](BuildContext&, int row) { return row == 4 ? Node(Text{.text = "SUITES"}) : Node{}; },
                      .cellPainter = [this](CanvasContext&, int row, int day, Size) { painted.insert({row, day}); },
                      .onCellTap = [this](int row, int day) { cellTaps.emplace_back(row, day); },
                      .bars = {{.key = "stay-a", .row = 2, .fromColumn = 3.5, .toColumn = 6.5, .label = "Ana",
                                .tooltip = "Ana · 3 nights", .onTap = [this] { barTaps.push_back("a"); }},
                               {.key = "stay-b", .row = 150, .fromColumn = 40, .toColumn = 44, .label = "Ben",
                                .onTap = [this] { barTaps.push_back("b"); }}},
                      .verticalController = &rows,
                      .horizontalController = &days};
  }
};

// The range of rows and columns painted, and how many cells.
struct Painted {
  int firstRow, lastRow, firstDay, lastDay;
  // The ranges alone would not show a hole inside them, such as the band's row; the count does.
  std::size_t cells;
  bool operator==(const Painted&) const = default;
};

Painted paintedOf(Tester& t, ChartFixture& f) {
  f.painted.clear();
  ui::testing::recordPaint(t);
  // Starting values beyond the grid's 200 rows and 60 columns, so the first cell replaces them.
  // With nothing painted they stay, and the comparison fails.
  Painted p{1000, -1, 1000, -1, f.painted.size()};
  for (const auto& [row, day] : f.painted) {
    p.firstRow = std::min(p.firstRow, row), p.lastRow = std::max(p.lastRow, row);
    p.firstDay = std::min(p.firstDay, day), p.lastDay = std::max(p.lastDay, day);
  }
  return p;
}

TEST(StickyGrid, ScrollingMovesTheBodyUnderAHeaderRowAndFirstColumnThatStayPut) {
  ChartFixture f;  // its controllers outlive the grid
  Tester t({800, 600});
  t.pumpView(f.chart());
  // Rows 0..12 reach into the 552 of body (row 4 is a band, so it has no painted cells and no label);
  // columns 0..12 into its 680.
  EXPECT_EQ(paintedOf(t, f), (Painted{0, 12, 0, 12, 12 * 13}));
  // Row 12 starts at 12 * 46 - 16 = 536, as the band is 16 less high than a row, so its first 16
  // still show. Column 12 starts at 672 and shows 8.
  EXPECT_EQ(f.labelsBuilt, (std::set<int>{0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(*f.headersBuilt.rbegin(), 12);
  EXPECT_FALSE(t.exists(find::text("R4")));
  EXPECT_TRUE(t.exists(find::text("SUITES")));

  // Taken before the scroll, so that later checks compare shifts and need no absolute positions.
  const Rect corner = t.rectOf(find::text("Rooms"));
  const Rect header = t.rectOf(find::text("D5"));
  const Rect label = t.rectOf(find::text("R7"));
  const Rect bar = t.rectOf(find::key("stay-a"));
  const Rect band = t.rectOf(find::text("SUITES"));
  t.scroll(find::type<StickyGrid>(), {120, 92});  // one wheel turn both ways
  EXPECT_EQ(f.days.offset(), 120);
  EXPECT_EQ(f.rows.offset(), 92);
  EXPECT_EQ(t.rectOf(find::text("Rooms")), corner);
  EXPECT_EQ(t.rectOf(find::text("D5")), header.translated({-120, 0})) << "the header row stays at the top";
  EXPECT_EQ(t.rectOf(find::text("R7")), label.translated({0, -92})) << "the first column stays at the start";
  EXPECT_EQ(t.rectOf(find::key("stay-a")), bar.translated({-120, -92}));
  EXPECT_EQ(t.rectOf(find::text("SUITES")).x, band.x) << "a band spans the view, not the scrolled columns";
  // Columns run from 120 / 56 = 2.1 to 800 / 56 = 14.3. Row 2 starts at 92, and row 14 at 628,
  // before the body's end at 644. The band is among these 13 rows, which leaves 12 with cells.
  EXPECT_EQ(paintedOf(t, f), (Painted{2, 14, 2, 14, 12 * 13}));

  // Far away through the controllers: only what shows there is built.
  f.days.jumpTo(40 * 56);
  // The band makes row 146 start at 6700 and not at 6716, so the view begins 16 inside it and also
  // reaches 16 into row 158. With the band far above, the 13 rows in view are all painted.
  f.rows.jumpTo(146 * 46);
  t.pump();
  EXPECT_FALSE(t.exists(find::text("D5")));
  EXPECT_FALSE(t.exists(find::text("R7")));
  EXPECT_FALSE(t.exists(find::key("stay-a")));
  EXPECT_TRUE(t.exists(find::key("stay-b")));
  EXPECT_TRUE(t.exists(find::text("D40")));
  EXPECT_EQ(t.rectOf(find::text("Rooms")), corner);
  EXPECT_EQ(paintedOf(t, f), (Painted{146, 158, 40, 52, 13 * 13}));
  // The end of both axes: the last row and column show in full at the far edges, and each scroll bar's
  // thumb has reached the end of its track.
  f.days.jumpTo(1e6);
  // Far past the largest offsets, 3360 - 680 = 2680 across and 9184 - 552 = 8632 down, so the
  // checks below also need the jump to be held to the end.
  f.rows.jumpTo(1e6);
  t.pumpAndSettle();
  EXPECT_EQ(t.rectOf(find::text("D59")).right(), 800);
  EXPECT_EQ(t.rectOf(find::text("R199")).bottom(), 600);
  std::vector<Rect> thumbs;
  for (Element* e : t.findAll(find::type<DragDetector>())) thumbs.push_back(e->globalRect());
  ASSERT_EQ(thumbs.size(), 2u);
  // The order in which the thumbs are found does not tell the axes apart; the taller one is the
  // vertical one.
  std::sort(thumbs.begin(), thumbs.end(), [](const Rect& a, const Rect& b) { return a.height > b.height; });
  EXPECT_DOUBLE_EQ(thumbs[0].bottom(), 598) << "vertical";
  EXPECT_DOUBLE_EQ(thumbs[1].right(), 798) << "horizontal";
}

TEST(StickyGrid, TapsReachTheBarOverACellElseTheCell) {
  ChartFixture f;  // its controllers outlive the grid
  Tester t({800, 600});
  t.pumpView(f.chart());
  Element& root = *t.engine().root();
  // Asks for the rectangle at the time of the call, so the same helper follows the grid after a
  // scroll.
  auto centreOf = [&](int row, int day) { return gridCellRect(root, row, day)->center(); };
  t.tap(find::tooltip("Ana · 3 nights"));
  // The middle of column 5 is at 5.5, inside the bar's 3.5 to 6.5, so this is the second tap for
  // the bar. The middle of column 2 is at 2.5, clear of it.
  t.tapAt(centreOf(2, 5));  // under the bar
  t.tapAt(centreOf(2, 2));  // beside it
  t.tapAt(centreOf(4, 3));  // the band: no cell
  t.tapAt(t.rectOf(find::text("D3")).center());
  t.tapAt(t.rectOf(find::text("R5")).center());
  EXPECT_EQ(f.barTaps, (std::vector<std::string>{"a", "a"}));
  EXPECT_EQ(f.cellTaps, (std::vector<std::pair<int, int>>{{2, 2}}));

  f.cellTaps.clear();
  t.scroll(find::type<StickyGrid>(), {1000, 3000});
  // Row 66 starts at 3020 and column 22 at 1232, so at offsets 3000 and 1000 the cell begins 20
  // down and 232 across in the body, well in view.
  t.tapAt(centreOf(66, 22));
  EXPECT_EQ(f.cellTaps, (std::vector<std::pair<int, int>>{{66, 22}})) << "a tap reads the cell at the scrolled offset";
  // The same height moved into the first column, then the same x moved into the header row.
  // Scrolled cells would lie there if the body took taps beyond its own area.
  t.tapAt({t.rectOf(find::text("Rooms")).center().x, centreOf(66, 22).y});
  t.tapAt({centreOf(66, 22).x, t.rectOf(find::text("Rooms")).center().y});
  EXPECT_EQ(f.cellTaps.size(), 1u) << "the sticky parts over the body take no cell taps";

  EXPECT_FALSE(t.exists(find::key("stay-a"))) << "scrolled out of view, the bar is gone";
  f.days.jumpTo(0);
  f.rows.jumpTo(0);
  t.pump();
  t.hover(find::key("stay-a"));
  // Time has to pass with the pointer at rest before the tooltip appears.
  t.pump(std::chrono::seconds(1));
  EXPECT_TRUE(t.exists(find::text("Ana · 3 nights")));
}

TEST(StickyGrid, BuiltCellsAreOnlyThoseInViewAndPassTheirTapsOn) {
  std::vector<std::pair<int, int>> taps;
  Tester t({300, 300});
  auto label = [](int row, int column) { return std::to_string(row) + ":" + std::to_string(column); };
  t.pumpView(StickyGrid{.columnCount = 20, .columnWidth = 50, .rowCount = 20, .rowHeight = 50, .headerHeight = 50,
                        .firstColumnWidth = 50,
                        .cell = [&](BuildContext&, int row, int column) -> Node { return Text{.text = label(row, column)}; },
                        .onCellTap = [&](int row, int column) { taps.emplace_back(row, column); },
                        .scrollbars = false});
  // No other text in this grid has a colon, so the count covers the cells alone.
  auto built = [&] { return t.count(find::where([](const Element& e) { return e.textContent().find(':') != std::string::npos; }, "a cell")); };
  EXPECT_EQ(built(), 25u);  // 5 x 5 in the 250 x 250 of body
  t.scroll(find::type<StickyGrid>(), {125, 250});
  // Across, 125 to 375 touches six columns. Down, 250 to 500 covers five rows exactly, and row 10,
  // which starts at 500, is not built.
  EXPECT_EQ(built(), 30u);  // columns 2 to 7 (halves at both sides), rows 5 to 9
  EXPECT_FALSE(t.exists(find::text("0:0")));
  EXPECT_TRUE(t.exists(find::text("5:2")));
  t.tap(find::text("7:4"));
  EXPECT_EQ(taps, (std::vector<std::pair<int, int>>{{7, 4}}));
}

}  // namespace
