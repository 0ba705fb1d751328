#pragma once
// Data tables: a styled header row over rows that scroll (only the visible rows are built), both axes
// scrolling when the table is wider than its place, rows that react to taps and hover; and a pager with
// a window of page numbers.
//
//   ui::DataTable{.columns = {{.label = "Name", .flex = 2}, {.label = "Total", .width = 120, .numeric = true}},
//                 .rowCount = int(orders.size()),
//                 .cells = [&](int row, int column) -> ui::Node { return ui::Text{.text = cell(row, column)}; },
//                 .onRowTap = [&](int row) { open(orders[row]); },
//                 .minWidth = 940}

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/element.hpp"
#include "ui/scroll.hpp"
#include "ui/text_style.hpp"

namespace ui {

struct DataColumn {
  std::string label = {};
  double width = 0;  // fixed width; 0: a share of the free width by `flex`
  int flex = 1;
  bool numeric = false;  // aligned to the end
  std::function<void()> onSort = {};  // a click on the header; none: not sortable
};

struct DataTable {
  Key key = {};
  std::vector<DataColumn> columns = {};
  int rowCount = 0;
  std::function<Node(int row, int column)> cells = {};
  std::function<void(int row)> onRowTap = {};
  std::function<bool(int row)> selected = {};
  double minWidth = 0;  // narrower places scroll sideways
  double headerHeight = 48;
  double rowHeight = 52;
  double horizontalPadding = 16;  // inside the first and last cells
  std::optional<Color> headerColor = {};
  TextStyle headerStyle = {};
  bool dividers = true;
  Node empty = {};  // shown under the header when there are no rows
  int sortColumnIndex = -1;  // the header with the sort arrow; -1: none
  bool sortAscending = true;
  ScrollController* controller = nullptr;            // vertical
  ScrollController* horizontalController = nullptr;  // sideways
  std::optional<Color> hoverColor = {};               // default: the primary colour, faint
  std::function<std::optional<Color>(int row)> rowColor = {};  // a row's own background
  double dividerThickness = 1;
  TextStyle rowStyle = {};  // what the cells' text inherits
  Node build(BuildContext& context) const;
};

// The page numbers a pager shows for page `current` of `count` (both from 1): every page up to 7 pages,
// else the first, the neighbours of the current and the last, with 0 for each gap ("...").
std::vector<int> pageWindow(int current, int count);

struct Pager {
  Key key = {};
  int page = 1;  // from 1
  int pageCount = 1;
  std::function<void(int page)> onPage = {};
  bool loading = false;
  bool hasMore = false;  // more records beyond the last known page
  std::function<void()> onLoadMore = {};
  Node build(BuildContext& context) const;
};

}  // namespace ui
