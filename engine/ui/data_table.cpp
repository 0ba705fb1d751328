/*
 * Composes a table from a header row and a body, and a pager from two arrow buttons around a
 * window of page numbers. Header and body rows go through the same cell helpers, so their columns
 * get equal widths and padding. Building happens in stages: `DataTable::build` prepares the header
 * and the body, the layout builder settles the width and whether to scroll sideways once the
 * constraints are known, and the list calls its item builder for single rows. Those later stages
 * run on captured copies. The pager keeps no state: it reports presses through its callbacks and
 * shows the page it is given.
 */
#include "ui/data_table.hpp"

#include <algorithm>

#include "ui/controls.hpp"
#include "ui/gesture.hpp"
#include "ui/layout.hpp"
#include "ui/lists.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"

namespace ui {

namespace {

// A positive `width` wins over `flex`. Otherwise the cell shares the free width, and a `flex`
// below 1 counts as 1, so a column with 0 still gets a share.
Node cellBox(const DataColumn& column, Node content, double left, double right) {
  Node cell = Box{.padding = EdgeInsets::only(left, 0, right, 0),
                  .alignment = column.numeric ? alignment::centerRight : alignment::centerLeft,
                  .child = std::move(content)};
  if (column.width > 0) return SizedBox{.width = column.width, .child = std::move(cell)};
  return Expanded{.flex = std::max(1, column.flex), .child = std::move(cell)};
}

// Calls `content` once per column, in order. The outer edges of the first and last cells get the
// table's padding and the inner edges 8, so neighbouring contents stand 16 apart; a single column
// gets the table's padding on both sides.
Nodes rowCells(const DataTable& table, const std::function<Node(std::size_t)>& content) {
  Nodes cells;
  const std::size_t n = table.columns.size();
  for (std::size_t i = 0; i < n; ++i) {
    cells.push_back(cellBox(table.columns[i], content(i), i == 0 ? table.horizontalPadding : 8,
                            i + 1 == n ? table.horizontalPadding : 8));
  }
  return cells;
}

}  // namespace

Node DataTable::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  const TextStyle headStyle =
      TextStyle{.size = 12, .weight = 600, .color = theme.colors.onSurfaceVariant}.merge(headerStyle);
  Node header = Box{.height = headerHeight,
                    .color = headerColor.value_or(theme.colors.surfaceContainerHighest),
                    .child = Row{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                 .children = rowCells(*this, [&](std::size_t i) -> Node {
                                   Node label = Text{.text = columns[i].label, .style = headStyle, .maxLines = 1};
                                   // The cast keeps the comparison signed, so a `sortColumnIndex`
                                   // of -1 matches no column. The label is flexible within the
                                   // row, so a long one gives way and leaves room for the arrow.
                                   if (static_cast<int>(i) == sortColumnIndex) {
                                     label = Row{.gap = 4, .mainAxisSize = MainAxisSize::min,
                                                 .children = {Flexible{.child = label},
                                                              Icon{.name = sortAscending ? "arrow_upward" : "arrow_downward",
                                                                   .size = 14, .color = headStyle.color}}};
                                   }
                                   if (!columns[i].onSort) return label;
                                   // The key comes from the label, so two sortable columns with
                                   // the same label get equal keys.
                                   return GestureDetector{.key = Key("sort-" + columns[i].label), .onTap = columns[i].onSort,
                                                          .child = std::move(label)};
                                 })}};
  // The item builder outlives this call and this object may be gone by then, so it works on a copy
  // of the table. Whatever the callbacks in it refer to must still live as long as rows can be
  // built.
  const DataTable table = *this;
  const Color divider = theme.dividerColor;
  const Color hover = hoverColor.value_or(theme.colors.primary.withOpacity(0.05));
  const Color selectedColor = theme.colors.primary.withOpacity(0.10);
  Node body;
  // Without an `empty` node a table with no rows still gets a list, one with no items.
  if (rowCount == 0 && empty) {
    body = empty;
  } else {
    body = LazyList{.itemCount = rowCount,
                    .itemBuilder = [table, divider, hover, selectedColor](BuildContext&, int row) -> Node {
                      const std::optional<Color> own = table.rowColor ? table.rowColor(row) : std::nullopt;
                      // Selection goes before the row's own colour: a selected row shows the
                      // selection tint even where `rowColor` returns a value. With neither, the
                      // default `Color{}` is used.
                      Node line = Box{.color = table.selected && table.selected(row) ? selectedColor : own.value_or(Color{}),
                                      .border = {},
                                      .child = Column{.children = {
                                                          Expanded{.child = Row{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                .children = rowCells(table, [&](std::size_t i) {
                                                                                  return table.cells ? table.cells(row, int(i)) : Node{};
                                                                                })}},
                                                          table.dividers ? Node(Divider{.thickness = table.dividerThickness,
                                                                                         .space = std::max(1.0, table.dividerThickness),
                                                                                         .color = divider})
                                                                         : Node{},
                                                      }}};
                      auto tap = table.onRowTap;
                      // A row without `onRowTap` gets an empty function, not one wrapping an empty
                      // callback, which would throw when called. The row number is captured by
                      // value.
                      return GestureDetector{.onTap = tap ? std::function<void()>([tap, row] { tap(row); }) : std::function<void()>{},
                                             .hoverColor = hover,
                                             .child = std::move(line)};
                    },
                    .itemExtent = rowHeight,
                    .controller = controller};
  }
  const double min = minWidth;
  ScrollController* sideways = horizontalController;
  const TextStyle rowStyle = this->rowStyle;
  // Runs at layout, after `build` has returned, hence the captured copies. `sideways` is a plain
  // pointer, so its owner must keep the controller alive while the table is in use.
  return LayoutBuilder{.builder = [header, body, min, sideways, rowStyle](BuildContext&, const Constraints& c) -> Node {
    // The table fills its place but never gets narrower than `minWidth`. With 940, a place 1200
    // wide gives 1200 and no scrolling; a place 600 wide gives 940, which exceeds it and is
    // wrapped in the sideways scroll below.
    const double width = std::max(c.hasBoundedWidth() ? c.maxWidth : min, min);
    // Expanding needs a finite height to share out. With a bounded height the body takes what the
    // header leaves; with an unbounded one it goes in as it is.
    Node content = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                          .children = {header, c.hasBoundedHeight() ? Node(Expanded{.child = body}) : body}};
    if (rowStyle != TextStyle{}) content = DefaultTextStyle{.style = rowStyle, .child = std::move(content)};
    // Passes the bounded height on explicitly, so the expanded body still has a finite height
    // inside the sideways scroll.
    Node sized = SizedBox{.width = width, .height = c.hasBoundedHeight() ? std::optional<double>(c.maxHeight) : std::nullopt,
                          .child = std::move(content)};
    if (width <= c.maxWidth) return sized;
    return Scroll{.axes = ScrollAxes::horizontal, .controller = sideways, .child = std::move(sized)};
  }};
}

// ---- pager ----

std::vector<int> pageWindow(int current, int count) {
  // Out-of-range input is pulled in: a count of 0 becomes 1, and page 12 of 10 becomes page 10.
  const int n = std::max(1, count);
  const int c = std::clamp(current, 1, n);
  std::vector<int> pages;
  if (n <= 7) {
    for (int i = 1; i <= n; ++i) pages.push_back(i);
    return pages;
  }
  pages.push_back(1);
  if (c > 3) pages.push_back(0);
  // The bounds leave out pages 1 and n, which are added separately, so no page appears twice. Page
  // 5 of 10 gives 1, 0, 4, 5, 6, 0, 10; page 1 gives 1, 2, 0, 10; page 10 gives 1, 0, 9, 10.
  for (int i = std::max(2, std::min(c - 1, n - 1)); i <= std::min(c + 1, n - 1); ++i) pages.push_back(i);
  if (c < n - 2) pages.push_back(0);
  pages.push_back(n);
  return pages;
}

Node Pager::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  const int n = std::max(1, pageCount);
  const int c = std::clamp(page, 1, n);
  auto go = onPage;
  Nodes row;
  // Enabled from page 2 on, so `c - 1` never falls below 1.
  row.push_back(IconButton{.icon = "chevron_left",
                           .onPressed = go ? std::function<void()>([go, c] { go(c - 1); }) : std::function<void()>{},
                           .enabled = c >= 2 && !loading,
                           .tooltip = "Previous page",
                           .size = 34,
                           .radius = 10});
  for (int number : pageWindow(c, n)) {
    if (number == 0) {
      row.push_back(Box{.padding = EdgeInsets::symmetric(4, 0),
                        .child = Text{.text = "...", .style = {.weight = 700, .color = theme.colors.onSurfaceVariant}}});
      continue;
    }
    const bool selected = number == c;
    row.push_back(GestureDetector{
        .onTap = go ? std::function<void()>([go, number] { go(number); }) : std::function<void()>{},
        .hoverColor = theme.colors.primary.withOpacity(0.08),
        .overlayRadius = BorderRadius::all(10),
        .child = Box{.width = 34,
                     .height = 34,
                     .alignment = alignment::center,
                     .color = selected ? theme.colors.primary : theme.colors.surface,
                     .border = {selected ? theme.colors.primary : theme.colors.outline, 1},
                     .radius = BorderRadius::all(10),
                     .child = Text{.text = std::to_string(number),
                                   .style = {.size = 12,
                                             .weight = selected ? 700 : 600,
                                             .color = selected ? theme.colors.onPrimary : theme.colors.onSurface}}}});
  }
  // On the last known page the arrow stays enabled while `hasMore` is set. A press there calls
  // `onLoadMore`; on earlier pages it asks for page `c + 1`.
  const bool nextEnabled = (c < n || hasMore) && !loading;
  auto more = onLoadMore;
  row.push_back(IconButton{.icon = "chevron_right",
                           .onPressed = [go, more, c, n] {
                             if (c < n) {
                               if (go) go(c + 1);
                             } else if (more) {
                               more();
                             }
                           },
                           .enabled = nextEnabled,
                           .tooltip = "Next page",
                           .size = 34,
                           .radius = 10});
  return Row{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = std::move(row)};
}

}  // namespace ui
