/*
 * Builds three warehouse tabs (stock lines, movements, storage locations) from inputs the caller
 * fills in. Tab state comes in by pointer and is only read here; a changed search, filter, sort or
 * page goes out through the callbacks, and shows once the tab is built again with the new state.
 * Stock arrives a page at a time, so filtering and sorting touch the loaded page alone, while
 * movements arrive as one list that is filtered, sorted and then cut into pages here. Both end in
 * a table when the input is wide and in cards otherwise, or in a loading, error or empty view.
 */
#include "core/utils/screen_text.hpp"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <utility>

#include "screens/warehouse/warehouse_detail_tabs.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "screens/shared/load_failure.hpp"
#include "screens/shared/widgets/row_menu_button.hpp"
#include "ui/data_table.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "screens/warehouse/warehouse_locations_tab.hpp"
#include "screens/warehouse/warehouse_look.hpp"
#include "ui/lists.hpp"
#include "ui/ui.hpp"

using namespace warehouse_look;

namespace {

// The order of the names matters: sorting by status compares their numbers, so ascending puts out
// first, then low, then in.
enum class StockStatus { out, low, in };

// An empty line counts as out even when it is also flagged low, because the quantity is tested
// first. With 0 or -2 on hand the result is out whatever isLowStock says; with 3 on hand the flag
// decides between low and in.
StockStatus stockStatusOf(const StockItem& line) {
  if (line.quantityOnHand <= 0) return StockStatus::out;
  return line.isLowStock ? StockStatus::low : StockStatus::in;
}

// Takes its status from stockStatusOf, as the filter and the status sort do, so a badge agrees
// with the filter that let its line through.
ui::Node stockBadge(const StockItem& line) {
  switch (stockStatusOf(line)) {
    case StockStatus::out: return pill({}, "Out", kRed);
    case StockStatus::low: return pill({}, "Low", kAmber);
    case StockStatus::in: break;
  }
  // The in case leaves the switch and returns here, so the function has a return on every path.
  return pill({}, "In", kGreen);
}

// -1, 0 or 1 as `x` comes before, with or after `y`.
template <typename V>
int order(const V& x, const V& y) {
  // Needs nothing but `<` from the type. Two values where neither is less than the other count as
  // equal, which leaves them to the stable sort.
  return x < y ? -1 : (y < x ? 1 : 0);
}

// Sorts by `compare` (-1, 0, 1), reversing every comparison when not ascending; equal keys keep their order.
template <typename T, typename Compare>
void sortByKey(std::vector<T>& items, bool ascending, Compare compare) {
  // Descending tests c > 0 instead of reversing the sorted list, since a reversal would also turn
  // round lines with equal keys. If A and B both hold 5 and C holds 9, descending gives C, A, B,
  // with A still before B.
  std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) {
    const int c = compare(a, b);
    return ascending ? c < 0 : c > 0;
  });
}

// Used on both the search text and the searched text, so that matching ignores case. It takes its
// own copy and works byte by byte, so a letter stored in several bytes is not folded as one
// letter.
std::string lowered(std::string value) {
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which a byte above 127 gives where char is signed.
  for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return value;
}

// The page shown, held between 1 and the number of pages, and the positions the bar counts.
struct PageFigures {
  // Counted from 1, as the pagers show it and as the page callbacks receive it.
  int page = 1;
  int pages = 1;
  // Position of the page's first line counted from 0; the "Showing" text adds 1 to it.
  std::int64_t first = 0;
  // One past the last line shown when counted from 0, which is the same number as the last line
  // counted from 1, so the text prints it unchanged.
  std::int64_t end = 0;
  // Lines over all pages, not just those on this one.
  std::int64_t count = 0;
};

// `shown` is the number of lines really on the page after filtering. Page 3 of size 10 with count
// 27, 3 pages and 7 lines shown gives first 20 and end 27, read as "21 - 27". If a filter leaves 4
// of those lines, end becomes 24.
PageFigures pageFigures(int page, int pageSize, std::int64_t count, std::int64_t totalPages, std::size_t shown) {
  PageFigures figures;
  // No lines at all may mean 0 pages, yet the pager still needs one, so the lower bound is 1. The
  // upper bound also keeps the narrowing to int within range.
  figures.pages = static_cast<int>(std::clamp<std::int64_t>(totalPages, 1, 9999));
  // Has to follow the page count, which is its upper bound. A page kept from a longer list, say 5
  // when 3 are left, becomes 3.
  figures.page = std::clamp(page, 1, figures.pages);
  figures.count = count;
  // Widened before multiplying, so a high page number times the page size does not overflow int.
  figures.first = static_cast<std::int64_t>(figures.page - 1) * pageSize;
  // The end can't pass the count. The inner max keeps the upper bound at 0 or more, because clamp
  // is undefined when its bounds are the wrong way round.
  figures.end = std::clamp<std::int64_t>(figures.first + static_cast<std::int64_t>(shown), 0, std::max<std::int64_t>(0, count));
  return figures;
}

// The filter bar of a paged tab: the search field, the filter drop-down and the rows per page.
template <typename SortColumn, typename Sort>
ui::Node tabFilterBar(const std::string& key, const std::string& hint, std::vector<ui::DropdownOption> filters,
                      const PagedTabState<Sort>& tab, const PagedTabCallbacks<SortColumn>& callbacks, ui::TextController* field) {
  using namespace ui;
  // Each size is stored as plain digits in the value, which the change handler below turns back
  // into a number; the words "/ page" belong to the label alone.
  std::vector<DropdownOption> sizes;
  for (int size : {10, 15, 25, 50}) sizes.push_back({.value = std::to_string(size), .label = std::to_string(size) + " / page"});
  Node search = TextField{.key = key + "-search",
                          .controller = field,
                          .hint = hint,
                          .prefixIcon = "search",
                          .clearButton = true,
                          .onChanged = [callbacks](const std::string& text) {
                            // The callbacks are captured by copy because the handlers run after
                            // this function has returned. Each one is tested first, so a caller
                            // may leave any of them unset.
                            if (callbacks.onSearchChanged) callbacks.onSearchChanged(text);
                          }};
  Node filter = SizedBox{.width = 170, .height = 44,
                         .child = Dropdown{.key = key + "-status", .value = tab.filter, .options = std::move(filters),
                                           .onChanged = [callbacks](const std::optional<std::string>& value) {
                                             // A drop-down may report no value; that is ignored,
                                             // and the current filter stays.
                                             if (value && callbacks.onFilterChanged) callbacks.onFilterChanged(*value);
                                           }}};
  Node rows = SizedBox{.width = 130, .height = 44,
                       .child = Dropdown{.key = key + "-page-size", .value = std::to_string(tab.pageSize),
                                         .options = std::move(sizes),
                                         .onChanged = [callbacks](const std::optional<std::string>& value) {
                                           // stoi throws on text that is not a number, so option
                                           // values have to stay plain digits such as "25".
                                           if (value && callbacks.onPageSizeChanged) callbacks.onPageSizeChanged(std::stoi(*value));
                                         }}};
  // One row; on a narrow place the drop-downs go under the search field, so that it keeps its width.
  return LayoutBuilder{.builder = [search, filter, rows](BuildContext&, const Constraints& constraints) -> Node {
    // Measured on the space given to the bar, not on the window. At exactly 600 the search field
    // gets what the others leave: 600 - 170 - 130 - 2 * 8 = 284.
    if (constraints.maxWidth >= 600) return Row{.gap = 8, .children = {Expanded{.child = search}, filter, rows}};
    // Here the two drop-downs share one row equally, each wrapped in Expanded, while the search
    // field takes the full width above them.
    return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = {search, Row{.gap = 8, .children = {Expanded{.child = filter}, Expanded{.child = rows}}}}};
  }};
}

// The option values are the words that applyStockItemFilters and filteredHere compare with, so a
// renamed value has to change there too. A word the filter does not know hides nothing.
ui::Node stockFilterBar(const StockItemsTabInput& input) {
  return tabFilterBar("warehouse-stock", "Search by product name...",
                      {{.value = "all", .label = "All Stock"},
                       {.value = "in", .label = "In Stock"},
                       {.value = "low", .label = "Low Stock"},
                       {.value = "out", .label = "Out of Stock"}},
                      *input.tab, input.callbacks, input.searchField);
}

// The empty view of a paged tab: with filters in use, a way to clear them.
template <typename Column>
ui::Node tabEmptyView(const std::string& key, bool filtered, const PagedTabCallbacks<Column>& callbacks,
                      std::string filteredMessage = "Try adjusting your filters") {
  using namespace ui;
  // The caller decides what counts as filtered. Both tabs pass true when the search is not empty
  // or the filter is not "all", which are the two things the button below resets.
  if (filtered) {
    return Scroll{.child = EmptyStateWidget{.key = key + "-empty", .icon = "search_off", .title = "No items match your filters",
                                            .message = std::move(filteredMessage), .actionLabel = "Clear filters",
                                            .onAction = [callbacks] {
                                              // Clearing takes two calls, one for the search and
                                              // one for the filter, so the caller is told of two
                                              // changes in a row. The sort and the page size are
                                              // left alone.
                                              if (callbacks.onSearchChanged) callbacks.onSearchChanged("");
                                              if (callbacks.onFilterChanged) callbacks.onFilterChanged("all");
                                            }}};
  }
  return Scroll{.child = EmptyStateWidget{.key = key + "-empty", .icon = "inventory_2", .title = "No stock items found",
                                          .message = "Stock will appear when products are added"}};
}

// A table's bar: the "Showing" text and the page numbers.
ui::Node tablePagerRow(ui::BuildContext& context, const std::string& key, const std::string& showing, int page, int pages,
                       std::function<void(int)> onPage) {
  using namespace ui;
  // Colours are read from the theme at build time, so the row follows a theme change when it is
  // built again.
  const KitTones tones = kitTones(context.theme());
  return Row{.children = {Expanded{.child = Text{.key = key + "-showing", .text = showing, .style = {.size = 12, .color = tones.muted}}},
                          Pager{.key = key + "-pager", .page = page, .pageCount = pages, .onPage = std::move(onPage)}}};
}

// The cards' bar: the count, and previous and next around "page / pages".
ui::Node cardsPagerRow(ui::BuildContext& context, const std::string& key, const std::string& count, int current, int pages,
                       std::function<void(int)> go) {
  using namespace ui;
  // The same figures as the table's bar in a form that fits a narrow place: two arrow buttons in
  // place of page numbers.
  const KitTones tones = kitTones(context.theme());
  // The buttons' enabled tests are what keep `go` in range: on page 1 of 3 only next works and
  // asks for 2, on page 3 only previous works and asks for 2, and on page 1 of 1 neither does.
  return Row{.gap = 4,
             .children = {Expanded{.child = Text{.key = key + "-showing", .text = count, .style = {.size = 12, .color = tones.muted}}},
                          IconButton{.key = key + "-previous", .icon = "chevron_left",
                                     .onPressed = [go, current] { if (go) go(current - 1); },
                                     .enabled = current >= 2, .tooltip = "Previous page"},
                          Text{.text = std::to_string(current) + " / " + std::to_string(pages)},
                          IconButton{.key = key + "-next", .icon = "chevron_right",
                                     .onPressed = [go, current] { if (go) go(current + 1); },
                                     .enabled = current < pages, .tooltip = "Next page"}}};
}

// Whether the page's lines were narrowed on the device by a filter the server never sees.
std::string filteredHere(const StockTabState& tab) {
  // The count beside this note is the one that came with the page, so for "in" and "out" it can be
  // larger than what these filters leave. The note tells the user why fewer lines than expected
  // are listed.
  return tab.filter == "in" || tab.filter == "out" ? " (filtered on this page)" : "";
}

// Expects `lines` to be filtered, sorted and not empty; stockItemsTab sees to all three before
// calling. `page` is used just for its totals.
ui::Node stockTable(ui::BuildContext& context, const StockItemsTabInput& input, const PaginatedApiResponse<StockItem>& page,
                    const std::vector<StockItem>& lines) {
  using namespace ui;
  const KitTones tones = kitTones(context.theme());
  // A copy, because the sort handlers made below outlive this call while `input` is a reference
  // that may not.
  const auto callbacks = input.callbacks;
  const StockTabState& tab = *input.tab;
  // Makes one header's handler. It only reports the column; whether that flips the direction or
  // starts a new sort is up to the receiver.
  auto sortBy = [callbacks](StockItemSortColumn column) {
    return std::function<void()>([callbacks, column] { if (callbacks.onSort) callbacks.onSort(column); });
  };
  // The table marks the sorted header by the number of the sort column, taken from the enum, so
  // these columns have to stand in the enum's order. The cells below are chosen by position as
  // well; moving a column means changing all three places.
  std::vector<DataColumn> columns{{.label = "Product", .width = 240, .onSort = sortBy(StockItemSortColumn::productName)},
                                  {.label = "On Hand", .width = 110, .numeric = true, .onSort = sortBy(StockItemSortColumn::onHand)},
                                  {.label = "Reserved", .width = 110, .numeric = true, .onSort = sortBy(StockItemSortColumn::reserved)},
                                  {.label = "Available", .width = 110, .numeric = true, .onSort = sortBy(StockItemSortColumn::available)},
                                  {.label = "Avg Cost", .width = 120, .numeric = true, .onSort = sortBy(StockItemSortColumn::avgCost)},
                                  {.label = "Stock Value", .width = 130, .numeric = true, .onSort = sortBy(StockItemSortColumn::stockValue)},
                                  {.label = "Status", .width = 100, .onSort = sortBy(StockItemSortColumn::status)}};
  const auto onRemove = input.onRemove;
  // Added last and without a sort, so it does not shift the numbers of the sortable columns.
  // Without a remove handler there is no such column.
  if (onRemove) columns.push_back({.label = "", .width = 64});
  const PageFigures figures = pageFigures(tab.page, tab.pageSize, page.count, page.totalPages, lines.size());
  // Holds its own copy of the lines, since the table may ask for cells after the caller's vector
  // is gone. The row is a position in `lines`, on this page, not in the whole stock.
  auto cells = [lines, onRemove, tones](int row, int column) -> Node {
    const StockItem& line = lines[static_cast<std::size_t>(row)];
    switch (column) {
      case 0: {
        Nodes parts{Text{.text = line.productName, .style = {.weight = 600, .color = tones.strong}, .maxLines = 1}};
        // The unit stands once under the product name, so the quantity cells can show bare
        // numbers. A product without a unit gets no second line.
        const std::string unit = line.unitShortLabel();
        if (!unit.empty()) parts.push_back(Text{.text = "Counted in " + unit, .style = {.size = 11, .color = tones.muted}, .maxLines = 1});
        return Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(parts)};
      }
      case 1: return Text{.text = formatStockQuantity(line.quantityOnHand)};
      case 2: return Text{.text = formatStockQuantity(line.quantityReserved), .style = {.color = tones.muted}};
      case 3: return Text{.text = formatStockQuantity(line.quantityAvailable), .style = {.weight = 700, .color = kGreen}};
      case 4: return Text{.text = PriceFormatter::format(line.averageCost), .style = {.size = 12, .color = tones.muted}};
      case 5: return Text{.text = PriceFormatter::format(line.stockValue), .style = {.color = kBlue}};
      case 6: return stockBadge(line);
      default:
        // Reached just for the extra column, which exists only when onRemove is set, so the
        // handler calls it without a test. The line is copied into the handler, so a later reload
        // can't change which product is meant.
        return IconButton{.key = "stock-remove-" + std::to_string(line.productId), .icon = "remove_circle_outline",
                          .onPressed = [onRemove, line] { onRemove(line); }, .tooltip = "Remove from this warehouse",
                          .color = kRed};
    }
  };
  // first + 1 is right because there is at least one line here. The first line of page 2 with 10
  // per page has first 10 and reads as 11.
  const std::string showing = "Showing " + std::to_string(figures.first + 1) + " - " + std::to_string(figures.end) + " of " +
                              countText(figures.count, "item") + filteredHere(tab);
  // The table is wrapped in Expanded so that it takes the height left over and scrolls inside it,
  // which keeps the pager in view below.
  return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {Expanded{.child = Box{.border = Border{.color = tones.border, .width = 1},
                                                   .radius = BorderRadius::all(10),
                                                   .child = DataTable{.key = "warehouse-stock-table",
                                                                      .columns = std::move(columns),
                                                                      .rowCount = static_cast<int>(lines.size()),
                                                                      .cells = cells,
                                                                      .minWidth = 980,
                                                                      .sortColumnIndex = static_cast<int>(tab.sort.column),
                                                                      .sortAscending = tab.sort.ascending,
                                                                      .controller = input.verticalScroll,
                                                                      .horizontalController = input.horizontalScroll}}},
                             tablePagerRow(context, "warehouse-stock", showing, figures.page, figures.pages,
                                           callbacks.onPageChanged)}};
}

// Returns an Expanded, so it belongs directly in a Row, where the figures share the width equally.
// Without a colour the value takes the theme's strong tone.
ui::Node stockStat(ui::BuildContext& context, const std::string& label, const std::string& value,
                   std::optional<ui::Color> color = std::nullopt) {
  using namespace ui;
  const KitTones tones = kitTones(context.theme());
  return Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                  .children = {Text{.text = label, .style = {.size = 11, .color = tones.muted}},
                                               Text{.text = value, .style = {.weight = 600, .color = color.value_or(tones.strong)},
                                                    .maxLines = 1}}}};
}

// The narrow counterpart of stockTable, with the same expectations of `lines`. There are no
// headers to sort by here, but the lines still come in the order of the tab's sort.
ui::Node stockCards(ui::BuildContext& context, const StockItemsTabInput& input, const PaginatedApiResponse<StockItem>& page,
                    const std::vector<StockItem>& lines) {
  using namespace ui;
  const StockTabState& tab = *input.tab;
  const PageFigures figures = pageFigures(tab.page, tab.pageSize, page.count, page.totalPages, lines.size());
  const auto onRemove = input.onRemove;
  // Called for one card at a time as the list needs it, hence the copies of the lines and the
  // handler. The theme is read from the context handed to the builder, not from the outer one.
  auto card = [lines, onRemove](BuildContext& c, int i) -> Node {
    const StockItem& line = lines[static_cast<std::size_t>(i)];
    const KitTones tones = kitTones(c.theme());
    Nodes first{Expanded{.child = Text{.text = line.productName, .style = {.size = 14, .weight = 600, .color = tones.strong},
                                       .maxLines = 1}},
                stockBadge(line)};
    // Without a remove handler the card has no menu at all, just as the table then has no last
    // column.
    if (onRemove) {
      first.push_back(ui::view<RowMenuButton>(
          RowMenuProps{.actions = {{.value = "remove", .label = "Remove from this warehouse", .icon = "remove_circle_outline",
                                    .destructive = true, .onSelected = [onRemove, line] { onRemove(line); }}}},
          "stock-more-" + std::to_string(line.productId)));
    }
    // The key comes from the stock line's id, so a card is matched to its line and not to its
    // position when the order changes. The three quantities carry their unit here, as the card has
    // no separate unit text.
    return Box{.key = "stock-line-" + std::to_string(line.id), .padding = EdgeInsets::all(12), .color = tones.surface,
               .border = Border{.color = tones.border, .width = 1}, .radius = BorderRadius::all(10),
               .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                               .children = {Row{.gap = 8, .children = std::move(first)},
                                            Row{.gap = 8, .children = {stockStat(c, "On Hand", line.quantityWithUnit(line.quantityOnHand)),
                                                                       stockStat(c, "Reserved", line.quantityWithUnit(line.quantityReserved)),
                                                                       stockStat(c, "Available", line.quantityWithUnit(line.quantityAvailable), kGreen)}},
                                            Row{.gap = 8, .children = {stockStat(c, "Avg Cost", PriceFormatter::format(line.averageCost)),
                                                                       stockStat(c, "Stock Value", PriceFormatter::format(line.stockValue), kBlue)}}}}};
  };
  return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {Expanded{.child = LazyList{.key = "warehouse-stock", .itemCount = static_cast<int>(lines.size()),
                                                        .itemBuilder = card, .estimatedExtent = 130, .gap = 8,
                                                        .controller = input.verticalScroll}},
                             cardsPagerRow(context, "warehouse-stock", countText(figures.count, "item") + filteredHere(tab),
                                           figures.page, figures.pages, input.callbacks.onPageChanged)}};
}

}  // namespace

// Works on the lines it is given, which for the stock tab is one loaded page, and leaves them
// untouched: it copies those that pass the search and the status filter, then sorts the copies.
// Lines on other pages are neither found nor sorted in.
std::vector<StockItem> applyStockItemFilters(const std::vector<StockItem>& lines, const StockTabState& tab) {
  std::vector<StockItem> kept;
  const std::string search = lowered(tab.search);
  for (const StockItem& line : lines) {
    // A line passes when the search text occurs anywhere in its name or its SKU. An empty search
    // skips the test.
    if (!search.empty() && lowered(line.productName).find(search) == std::string::npos &&
        lowered(line.productSku).find(search) == std::string::npos) {
      continue;
    }
    const StockStatus status = stockStatusOf(line);
    // Only the three known words can reject a line, so "all" needs no case of its own. With "low"
    // chosen, a line with nothing on hand is dropped, since its status is out.
    if ((tab.filter == "low" && status != StockStatus::low) || (tab.filter == "out" && status != StockStatus::out) ||
        (tab.filter == "in" && status != StockStatus::in)) {
      continue;
    }
    kept.push_back(line);
  }
  // Captures just the column, so the comparison does not depend on the tab state. The direction is
  // not handled here but in sortByKey.
  auto key = [column = tab.sort.column](const StockItem& a, const StockItem& b) -> int {
    switch (column) {
      // Compared by character code, not by the rules of a language, and unlike the search it heeds
      // case: "Zinc" comes before "apple".
      case StockItemSortColumn::productName: return order(a.productName, b.productName);
      case StockItemSortColumn::onHand: return order(a.quantityOnHand, b.quantityOnHand);
      case StockItemSortColumn::reserved: return order(a.quantityReserved, b.quantityReserved);
      case StockItemSortColumn::available: return order(a.quantityAvailable, b.quantityAvailable);
      case StockItemSortColumn::avgCost: return order(a.averageCost, b.averageCost);
      case StockItemSortColumn::stockValue: return order(a.stockValue, b.stockValue);
      case StockItemSortColumn::status: return order(static_cast<int>(stockStatusOf(a)), static_cast<int>(stockStatusOf(b)));
    }
    // For a column outside the cases everything counts as equal, and the stable sort then leaves
    // the order as it came.
    return 0;
  };
  sortByKey(kept, tab.sort.ascending, key);
  return kept;
}

// Shared by the stock and movement tabs for a load that failed. The heading is fixed and `message`
// tells what failed; the retry button's key is built from `key`, so tabs with different keys don't
// clash.
ui::Node warehouseErrorView(ui::BuildContext& context, const std::string& message, std::function<void()> onRetry,
                            const std::string& key) {
  using namespace ui;
  const KitTones tones = kitTones(context.theme());
  return Center{.child = Box{.key = key, .padding = EdgeInsets::all(24), .maxWidth = 480,
                             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::center,
                                             .mainAxisSize = MainAxisSize::min,
                                             .children = {Icon{.name = "error_outline", .size = 44, .color = kRed},
                                                          Text{.text = "Failed to load data",
                                                               .style = {.size = 16, .weight = 700, .color = tones.strong}},
                                                          Text{.text = message, .style = {.size = 12, .color = tones.muted},
                                                               .align = TextAlign::center},
                                                          Button{.key = key + "-retry", .label = "Retry", .icon = "refresh",
                                                                 .onPressed = std::move(onRetry)}}}}};
}

ui::Node stockItemsTab(ui::BuildContext& context, const StockItemsTabInput& input) {
  using namespace ui;
  // Both pointers are followed below, so without either of them the tab is an empty box.
  if (!input.page || !input.tab) return SizedBox{};
  const StockTabState& tab = *input.tab;
  const Node filters = stockFilterBar(input);
  // The filter bar stays while a page loads or comes back empty, so typing in the search field never
  // loses the field.
  auto withFilters = [&](Node body) -> Node {
    // `filters` is captured by reference, which holds because the lambda is used only within this
    // call. Expanded gives the body the height under the bar, which the lists and tables need in
    // order to scroll.
    return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                  .children = {filters, Expanded{.child = std::move(body)}}};
  };
  // The value is asked for before the error, so whenever there is a page to show it is shown; the
  // error and loading views are for having none.
  const auto* page = input.page->valueOrNull();
  if (!page) {
    // The error view takes the whole tab, filter bar included, and offers the retry instead.
    if (input.page->hasError()) return warehouseErrorView(context, loadFailureText("the stock of this warehouse", input.page->error()), input.onRetry,
                                                           "warehouse-stock-error");
    return withFilters(SkeletonList{.count = 6, .showLeading = false});
  }
  const std::vector<StockItem> lines = applyStockItemFilters(page->results, tab);
  // Empty covers two cases: the page came without lines, or it had lines and the filters dropped
  // them all. `filtered` separates them, so that the button to clear the filters appears only when
  // there is something to clear.
  if (lines.empty()) {
    const bool filtered = !tab.search.empty() || tab.filter != "all";
    // The filters of the page may hide every line of this page while other pages hold some.
    const bool morePages = filtered && page->totalPages > 1;
    // With several pages the message names the total, so that the user does not take an empty page
    // for an empty warehouse. With one page there is nowhere else to look, and the usual hint is
    // enough.
    return withFilters(tabEmptyView("warehouse-stock", filtered, input.callbacks,
                                    morePages ? "None on this page of " + countText(page->count, "item") + "; try another page or adjust your filters"
                                              : "Try adjusting your filters"));
  }
  // The width is decided by the caller through `wide`; both forms get the same lines and the same
  // page totals.
  return withFilters(input.wide ? stockTable(context, input, *page, lines) : stockCards(context, input, *page, lines));
}

// The movement counterpart of applyStockItemFilters, given the whole list by movementsTab. It
// therefore has to run before the page is cut out, so that searching and sorting reach movements
// on every page.
std::vector<StockMovement> applyMovementFilters(const std::vector<StockMovement>& movements, const MovementTabState& tab) {
  std::vector<StockMovement> kept;
  const std::string search = lowered(tab.search);
  for (const StockMovement& movement : movements) {
    // The reference type is optional and is read only when present. A movement without one can
    // still match by product name or SKU.
    if (!search.empty() && lowered(movement.productName).find(search) == std::string::npos &&
        lowered(movement.productSku).find(search) == std::string::npos &&
        (!movement.referenceType || lowered(*movement.referenceType).find(search) == std::string::npos)) {
      continue;
    }
    // Compares two yes-or-no answers: with "inbound" the right side is true and inbound movements
    // stay; with "outbound" it is false and the others stay. Any further filter word would act
    // like "outbound", so a new option needs its own test here.
    if (tab.filter != "all" && movement.isInbound() != (tab.filter == "inbound")) continue;
    kept.push_back(movement);
  }
  auto key = [column = tab.sort.column](const StockMovement& a, const StockMovement& b) -> int {
    switch (column) {
      case MovementSortColumn::date: return order(a.createdAt, b.createdAt);
      case MovementSortColumn::product: return order(a.productName, b.productName);
      // Sorts by the raw type, while the badge prefers the display text, so the order on screen
      // need not be alphabetical by what is shown.
      case MovementSortColumn::type: return order(a.movementType, b.movementType);
      case MovementSortColumn::quantity: return order(a.quantity, b.quantity);
      // A missing reference counts as empty text, so such movements come first when ascending and
      // last when descending.
      case MovementSortColumn::reference: return order(a.referenceType.value_or(std::string()), b.referenceType.value_or(std::string()));
    }
    return 0;
  };
  sortByKey(kept, tab.sort.ascending, key);
  return kept;
}

namespace {

// "Mar 05, 14:30" in local time.
std::string movementTime(Timestamp instant) {
  // Cut to whole seconds first, which is all that time_t conversion and the text need.
  const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(instant));
  std::tm local{};
  // localtime_r writes into the caller's own struct, whereas plain localtime uses one shared
  // buffer that another call could overwrite.
  localtime_r(&seconds, &local);
  char text[32];
  // The month name follows the program's C locale, and the year is left out, so movements a year
  // apart can show the same text. Sorting uses createdAt itself and is not affected.
  std::strftime(text, sizeof text, "%b %d, %H:%M", &local);
  return text;
}

// The direction alone sets the colour. The text falls back to the raw type when no display text
// came, so the badge is not blank merely for lack of one.
ui::Node movementBadge(const StockMovement& movement) {
  const ui::Color color = movement.isInbound() ? kGreen : kRed;
  using namespace ui;
  return Box{.padding = EdgeInsets::symmetric(8, 3), .color = color.withOpacity(0.1), .radius = BorderRadius::all(6),
             .child = Text{.text = movement.movementTypeDisplay.empty() ? movement.movementType : movement.movementTypeDisplay,
                           .style = {.size = 11, .weight = 600, .color = color}, .maxLines = 1}};
}

// The inner row takes its smallest width, so that several chips fit side by side in the card's
// Wrap before it starts a new line.
ui::Node movementChip(ui::BuildContext& context, const std::string& icon, const std::string& text) {
  using namespace ui;
  const KitTones tones = kitTones(context.theme());
  return Box{.padding = EdgeInsets::symmetric(8, 3), .border = Border{.color = tones.border, .width = 1},
             .radius = BorderRadius::all(8),
             .child = Row{.gap = 4, .mainAxisSize = MainAxisSize::min,
                          .children = {Icon{.name = icon, .size = 12, .color = tones.muted},
                                       Text{.text = text, .style = {.size = 11, .color = tones.muted}, .maxLines = 1}}}};
}

}  // namespace

// The order of steps is fixed: filter and sort the whole list, count what is left, work out the
// page from that count, then cut the page out. Cutting first would sort and search within one page
// only.
ui::Node movementsTab(ui::BuildContext& context, const MovementsTabInput& input) {
  using namespace ui;
  if (!input.movements || !input.tab) return SizedBox{};
  const MovementTabState& tab = *input.tab;
  const auto& value = *input.movements;
  // As on the stock tab, a value that is there wins over an error.
  const auto* all = value.valueOrNull();
  if (!all) {
    if (value.hasError()) return warehouseErrorView(context, loadFailureText("the stock movements", value.error()), input.onRetry,
                                                      "warehouse-movements-error");
    // No filter bar yet: the search and filter work on the loaded list, so there is nothing for
    // them to act on.
    return SkeletonList{.count = 6, .showLeading = false};
  }
  const Node filters = tabFilterBar("warehouse-movements", "Search by product or reference...",
                                    {{.value = "all", .label = "All Movements"},
                                     {.value = "inbound", .label = "Inbound"},
                                     {.value = "outbound", .label = "Outbound"}},
                                    tab, input.callbacks, input.searchField);
  // Made anew here because it captures this function's own `filters`; it must not outlive the
  // call.
  auto withFilters = [&](Node body) -> Node {
    return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                  .children = {filters, Expanded{.child = std::move(body)}}};
  };
  const std::vector<StockMovement> kept = applyMovementFilters(*all, tab);
  if (kept.empty()) {
    // This list holds all pages, so an empty result means that nothing matches anywhere, and the
    // default hint needs no word about other pages.
    return withFilters(tabEmptyView("warehouse-movements", !tab.search.empty() || tab.filter != "all", input.callbacks));
  }
  const std::int64_t n = static_cast<std::int64_t>(kept.size());
  // The page count is rounded up: 23 movements at 10 per page give (23 + 9) / 10 = 3. The max
  // keeps a page size of 0 from dividing by zero. The last argument is 0 because the end is worked
  // out on the next line, so figures.end is not used in this function.
  const PageFigures figures = pageFigures(tab.page, tab.pageSize, n, (n + tab.pageSize - 1) / std::max(1, tab.pageSize), 0);
  // The last page may be short: page 3 of 23 movements at 10 per page starts at 20 and ends at 23,
  // not 30.
  const std::int64_t end = std::min<std::int64_t>(figures.first + tab.pageSize, n);
  // Uses the held page from `figures`, not tab.page. If a new search shrinks the list to 4
  // movements while the tab still says page 3, page 1 is cut out; starting at 20 would reach past
  // the end of the vector.
  const std::vector<StockMovement> shown(kept.begin() + figures.first, kept.begin() + end);
  if (input.wide) {
    const KitTones tones = kitTones(context.theme());
    // Copied for the same reason as in the stock table: header handlers run after this function
    // has returned.
    const auto callbacks = input.callbacks;
    auto sortBy = [callbacks](MovementSortColumn column) {
      return std::function<void()>([callbacks, column] { if (callbacks.onSort) callbacks.onSort(column); });
    };
    // Captures the cut-out page, so row 0 is the first movement of this page.
    auto cells = [shown, tones](int row, int column) -> Node {
      const StockMovement& movement = shown[static_cast<std::size_t>(row)];
      switch (column) {
        case 0: return Text{.text = movementTime(movement.createdAt), .style = {.size = 12, .color = tones.muted}};
        case 1: return Text{.text = movement.productName, .style = {.weight = 600, .color = tones.strong}, .maxLines = 1};
        case 2: return movementBadge(movement);
        case 3:
          return Text{.text = movement.quantityLabel(), .style = {.weight = 700, .color = movement.isInbound() ? kGreen : kRed}};
        default:
          // The dash stands for a missing reference; the default case is the fifth and last
          // column.
          return Text{.text = movement.referenceType.value_or("-"), .style = {.size = 12, .color = tones.muted}};
      }
    };
    // The total is the number left after filtering, not of all movements loaded, so no note about
    // filtering is needed.
    const std::string showing = "Showing " + std::to_string(figures.first + 1) + " - " + std::to_string(end) + " of " +
                                countText(static_cast<double>(n), "movement");
    // The columns follow the order of the sort enum, whose number marks the sorted header, and the
    // cases in `cells` follow the same order. The minimum width is the sum of the columns, 150 +
    // 260 + 180 + 180 + 160 = 930, so a changed width should change it too.
    return withFilters(Column{
        .gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
        .children = {Expanded{.child = Box{.border = Border{.color = tones.border, .width = 1}, .radius = BorderRadius::all(10),
                                           .child = DataTable{.key = "warehouse-movements-table",
                                                              .columns = {{.label = "Date", .width = 150, .onSort = sortBy(MovementSortColumn::date)},
                                                                          {.label = "Product", .width = 260, .onSort = sortBy(MovementSortColumn::product)},
                                                                          {.label = "Type", .width = 180, .onSort = sortBy(MovementSortColumn::type)},
                                                                          {.label = "Quantity", .width = 180, .numeric = true,
                                                                           .onSort = sortBy(MovementSortColumn::quantity)},
                                                                          {.label = "Reference", .width = 160, .onSort = sortBy(MovementSortColumn::reference)}},
                                                              .rowCount = static_cast<int>(shown.size()),
                                                              .cells = cells,
                                                              .minWidth = 930,
                                                              .sortColumnIndex = static_cast<int>(tab.sort.column),
                                                              .sortAscending = tab.sort.ascending,
                                                              .controller = input.verticalScroll,
                                                              .horizontalController = input.horizontalScroll}}},
                     tablePagerRow(context, "warehouse-movements", showing, figures.page, figures.pages, callbacks.onPageChanged)}});
  }
  // Built on demand from its own copy of the page, like the stock cards.
  auto card = [shown](BuildContext& c, int i) -> Node {
    const StockMovement& movement = shown[static_cast<std::size_t>(i)];
    const KitTones tones = kitTones(c.theme());
    const Color color = movement.isInbound() ? kGreen : kRed;
    // The type chip is there on every card; the person and the reference are added only when
    // present and not empty, so that no chip shows an icon without text.
    Nodes chips{movementChip(c, "swap_vert", movement.movementTypeDisplay.empty() ? movement.movementType : movement.movementTypeDisplay)};
    if (movement.performedByName && !movement.performedByName->empty()) chips.push_back(movementChip(c, "person", *movement.performedByName));
    if (movement.referenceType && !movement.referenceType->empty()) chips.push_back(movementChip(c, "tag", *movement.referenceType));
    return Box{.key = "movement-" + std::to_string(movement.id), .padding = EdgeInsets::all(12), .color = tones.surface,
               .border = Border{.color = tones.border, .width = 1}, .radius = BorderRadius::all(10),
               .child = Column{
                   .gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                   .children = {Row{.gap = 10,
                                    .children = {Box{.width = 40, .height = 40, .alignment = alignment::center,
                                                     .color = color.withOpacity(0.1), .radius = BorderRadius::all(10),
                                                     .child = Icon{.name = movement.isInbound() ? "move_to_inbox" : "outbox",
                                                                   .color = color}},
                                                 Expanded{.child = Column{
                                                              .gap = 2, .mainAxisSize = MainAxisSize::min,
                                                              .children = {Text{.text = movement.productName,
                                                                                .style = {.weight = 600, .color = tones.strong},
                                                                                .maxLines = 1},
                                                                           Text{.text = movementTime(movement.createdAt),
                                                                                .style = {.size = 12, .color = tones.muted}}}}},
                                                 Box{.padding = EdgeInsets::symmetric(10, 4), .color = color.withOpacity(0.1),
                                                     .radius = BorderRadius::all(12),
                                                     .child = Text{.text = movement.quantityLabel(),
                                                                   .style = {.weight = 700, .color = color}}}}},
                                Wrap{.spacing = 6, .runSpacing = 6, .children = std::move(chips)}}}};
  };
  // The list takes the height left between the filter bar and the pager. The pager gets the held
  // page, so its arrows count on from the page really shown.
  return withFilters(Column{
      .gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch,
      .children = {Expanded{.child = LazyList{.key = "warehouse-movements", .itemCount = static_cast<int>(shown.size()),
                                              .itemBuilder = card, .estimatedExtent = 110, .gap = 8,
                                              .controller = input.verticalScroll}},
                   cardsPagerRow(context, "warehouse-movements", countText(static_cast<double>(n), "movement"), figures.page, figures.pages,
                                 input.callbacks.onPageChanged)}});
}

// Tests only that both inputs are there and passes what they point to on to the locations view.
// That view is a component with a fixed key, not a plain node tree as in the other two tabs, and
// the context is left unnamed because nothing here uses it.
ui::Node locationsTab(ui::BuildContext&, const LocationsTabInput& input) {
  if (!input.warehouse || !input.locations) return ui::SizedBox{};
  return ui::view<WarehouseLocationsTab>(WarehouseLocationsTabProps{.warehouse = *input.warehouse, .locations = *input.locations,
                                                                    .manage = input.manage, .onRefresh = input.onRefresh},
                                         "warehouse-locations-tab");
}
