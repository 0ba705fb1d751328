#pragma once
// Data tables of list pages: the rounded card that holds them, the frame that scrolls a table both ways
// with always-visible scroll bars, rows that open a record (hand cursor, light blue hover), and the pager
// under the card with its summary ("21-40 of 135") and its window of page numbers.
//
//   TableCard{.child = AppDataTableScroll{
//       .table = ui::DataTable{.columns = {{.label = "Order"}, {.label = "Total", .numeric = true}}, .rowCount = n,
//                              .cells = [&](int r, int c) -> ui::Node { return ui::Text{.text = cell(r, c)}; },
//                              .onRowTap = [&](int r) { open(orders[r]); }},
//       .sideInset = 48, .minTableWidth = 940}},
//   TablePaginationBar{.currentPage = page, .pageCount = pages, .totalCount = total, .pageSize = 20,
//                      .itemWord = "orders", .onPageChanged = [this](int p) { load(p); }}

#include <functional>
#include <optional>
#include <string>

#include "ui/data_table.hpp"
#include "ui/ui.hpp"

struct TableCard {
  ui::Key key = {};
  ui::Node child = {};
  ui::EdgeInsets padding = {};
  ui::Node build(ui::BuildContext& context) const;
};

// One row of a detail table: its cells, what a tap (or Enter) on it does, and its own background.
struct AppDetailRow {
  ui::Nodes cells = {};
  std::function<void()> onTap = {};
  std::optional<ui::Color> backgroundColor = {};
};
AppDetailRow appDetailRow(ui::Nodes cells, std::function<void()> onTap, std::optional<ui::Color> backgroundColor = {});
// The light blue a detail row takes under the pointer.
ui::Color detailRowHoverColor(bool dark);
// A table of detail rows: the cells, taps and backgrounds of `rows` under `columns` (the table frame gives
// it the light blue hover of the theme).
ui::DataTable detailRowsTable(std::vector<ui::DataColumn> columns, std::vector<AppDetailRow> rows);

// A data table at least `minTableWidth` wide (else the window width less `sideInset`, or the width its
// columns need when that is less) that scrolls both ways: a horizontal bar along the bottom follows
// `horizontalController` (or the frame's own), a vertical one at the right edge follows the rows. The
// table's header stays in place while the rows scroll.
struct AppDataTableScroll {
  ui::Key key = {};
  ui::DataTable table = {};
  ui::ScrollController* horizontalController = nullptr;
  double sideInset = 32;
  std::optional<double> minTableWidth = {};
  ui::Node build(ui::BuildContext& context) const;
};

// "No orders" for no records, else first "-" last " of " total, with "+" when the server has more.
std::string paginationSummary(int currentPage, int pageCount, int totalCount, int pageSize, bool hasMore,
                              const std::string& itemWord);

struct TablePaginationBar {
  ui::Key key = {};
  int currentPage = 1;
  int pageCount = 1;
  int totalCount = 0;
  int pageSize = 20;
  bool hasMore = false;
  bool isLoading = false;
  std::string itemWord = "items";
  std::function<void(int page)> onPageChanged = {};
  std::function<void()> onLoadMore = {};
  bool reserveFabSpace = false;
  ui::Node build(ui::BuildContext& context) const;
};
