#pragma once
// A grid that scrolls both ways under a header row that stays at the top and a first column that stays at
// the start: charts of rooms by night, fields by week, machines by shift. The body's cells are painted
// (a colour and/or a paint function, the fast path) or built as nodes; bars laid over a row's cells (a
// booking across its nights) take taps and show tooltips. Only what shows is built and painted; each axis
// has its scroll bar.
//
//   ui::StickyGrid{.columnCount = 60, .columnWidth = 56, .rowCount = int(rooms.size()), .rowHeight = 46,
//                  .header = [&](ui::BuildContext&, int day) { return dayLabel(day); },
//                  .firstColumn = [&](ui::BuildContext&, int row) { return roomLabel(rooms[row]); },
//                  .cellColor = [&](int row, int day) { return shade(row, day); },
//                  .onCellTap = [&](int row, int day) { book(rooms[row], day); },
//                  .bars = {{.row = 2, .fromColumn = 3.5, .toColumn = 6.5, .label = "Ana Silva",
//                            .tooltip = "Ana Silva · 4 nights", .onTap = [&] { open(stay); }}},
//                  .markers = {{.column = 1.5, .color = ui::Color::rgb(0x2563EB)}}}

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/canvas.hpp"
#include "ui/element.hpp"
#include "ui/scroll.hpp"
#include "ui/text_style.hpp"

namespace ui {

// A bar over one row's cells from `fromColumn` to `toColumn`, in columns (fractions allowed: 2.5 is the
// middle of column 2). Later bars lie over earlier ones.
struct GridBar {
  Key key = {};  // finds the bar (its tappable area)
  int row = 0;
  double fromColumn = 0;
  double toColumn = 0;
  std::string label = {};  // one line, cut with an ellipsis
  Color color = {};        // transparent: the theme's primary colour
  std::string tooltip = {};
  std::function<void()> onTap = {};  // none: the bar takes no taps and no focus
};

// A line down the body at a column (fractions allowed): today, a deadline.
struct GridMarker {
  double column = 0;
  Color color = {};
  double width = 2;
};

struct StickyGrid {
  Key key = {};
  int columnCount = 0;
  double columnWidth = 80;
  int rowCount = 0;
  double rowHeight = 40;
  std::function<double(int row)> rowHeightOf = {};  // rows of their own heights; none: all `rowHeight`
  double headerHeight = 48;
  double firstColumnWidth = 120;

  // The sticky parts: the header cell of a column, the first cell of a row, the corner above the first
  // column. Each is laid out at its cell's size.
  std::function<Node(BuildContext&, int column)> header = {};
  std::function<Node(BuildContext&, int row)> firstColumn = {};
  Node corner = {};
  // A row shown as one band across the visible width (a group title), with no cells: a node for such a
  // row, none for an ordinary one. Asked once per row while it shows.
  std::function<Node(BuildContext&, int row)> band = {};

  // The body's cells, in the order painted: a background each (none: the grid's background), then a
  // paint function in the cell's own coordinates (it draws within the cell), then nodes built for the
  // cells that need controls of their own.
  std::function<std::optional<Color>(int row, int column)> cellColor = {};
  std::function<void(CanvasContext& canvas, int row, int column, Size size)> cellPainter = {};
  std::function<Node(BuildContext&, int row, int column)> cell = {};
  // A tap on a cell of an ordinary row where no bar lies.
  std::function<void(int row, int column)> onCellTap = {};

  std::vector<GridBar> bars = {};
  double barInset = 7;  // from the row's top and bottom
  double barGap = 1;    // from each end
  double barRadius = 6;
  TextStyle barTextStyle = {};  // over white, 11, bold
  std::vector<GridMarker> markers = {};

  std::optional<Color> lineColor = {};        // the lines between cells; none: the theme's divider colour
  std::optional<Color> background = {};       // the body and the sticky parts; none: the theme's surface
  std::optional<Color> headerBackground = {};  // none: `background`
  std::optional<Color> bandBackground = {};    // none: the theme's highest surface container
  bool scrollbars = true;
  ScrollController* verticalController = nullptr;    // none: the grid keeps its own
  ScrollController* horizontalController = nullptr;  // none: the grid keeps its own
  Node build(BuildContext& context) const;
};

// The window rectangle of a body cell of the grid at or below `element` (as laid out, scrolled), or none.
std::optional<Rect> gridCellRect(const Element& element, int row, int column);

}  // namespace ui
