#pragma once
// What the purchasing list screens (orders, suppliers, goods receipts, supplier invoices, payments) share:
// the width from which a list shows its table instead of its cards, the page cut over the filtered and
// sorted rows, the app bar's rows-per-page menu, the sort a tap on a column header gives, the filters
// applied on the screen (a text in any case, a range of whole local days), the supplier filter's options,
// the row of active-filter chips, and the empty and error views.

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/date_time.hpp"
#include "data/models/purchases/supplier.hpp"
#include "ui/data_table.hpp"
#include "ui/lists.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"

inline constexpr double kPurchasingListWideWidth = 800;
inline constexpr std::array<int, 4> kPurchasingPageSizes{10, 15, 25, 50};

// A window at least 800 px wide shows the table.
inline bool purchasingListIsWide(double windowWidth) { return windowWidth >= kPurchasingListWideWidth; }

// The page shown of `rowCount` rows at `pageSize` a page: 1 to 9999 pages, the stored page held in range
// (the caller keeps the stored one), and the rows [first, end) it holds.
struct PurchasingPage {
  int page = 1;
  int pageCount = 1;
  std::size_t first = 0;
  std::size_t end = 0;
};
PurchasingPage purchasingPage(std::size_t rowCount, int storedPage, int pageSize);

// The "Rows per page" menu at `anchor`: a disabled heading, then "10 rows" … "50 rows" (values "rows10" …
// "rows50"), the current size marked; and the size a chosen value stands for.
ui::MenuOptions purchasingPageSizeMenu(ui::Rect anchor, int current);
std::optional<int> purchasingPageSizeOf(const std::optional<std::string>& chosen);

// A tap on a column header: the sorted column flips its direction, another one becomes the sorted column,
// ascending.
template <typename Column>
void tapSortColumn(Column& sorted, bool& ascending, Column tapped) {
  if (tapped == sorted) {
    ascending = !ascending;
  } else {
    sorted = tapped;
    ascending = true;
  }
}

// A list's sort: a column and its direction, replaced on each header tap, never changed in place.
template <typename Column>
struct PurchasingSortState {
  Column column{};
  bool ascending = false;
  PurchasingSortState copyWith(bool newAscending, std::optional<Column> newColumn = std::nullopt) const {
    return {newColumn.value_or(column), newAscending};
  }
  PurchasingSortState tapped(Column tappedColumn) const {
    PurchasingSortState next = *this;
    tapSortColumn(next.column, next.ascending, tappedColumn);
    return next;
  }
  bool operator==(const PurchasingSortState&) const = default;
};

// -1, 0 or 1 as `a` sorts before, with or after `b`.
template <typename T>
int purchasingCompare(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// A stable sort by `compare` (-1, 0, 1); descending negates the comparison.
template <typename Row, typename Compare>
std::vector<Row> purchasingSorted(std::vector<Row> rows, bool ascending, Compare compare) {
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    const int result = compare(a, b);
    return ascending ? result < 0 : result > 0;
  });
  return rows;
}

// Whether one of the fields holds `query` with letter case ignored; an empty query matches.
bool purchasingTextMatches(std::string_view query, std::initializer_list<std::string_view> fields);

// Whether an instant lies in the picked days: from local midnight of the first day (included) to local
// midnight after the last day (excluded), so the whole of both days counts.
bool inPurchasingRange(Timestamp at, const ui::DateRange& range);

// The range's chip text, "May 01 - May 03".
std::string purchasingRangeLabel(const ui::DateRange& range);

// The range picker from 1 January 2020 to today, opening at the range's first day (today without one).
ui::DatePickerOptions purchasingRangePickerOptions(const std::optional<ui::DateRange>& current);

// "All Suppliers" (no value), then one option per supplier: its id, name, code under it, and a search over
// name, code, e-mail and phone.
std::vector<ui::DropdownOption> purchasingSupplierOptions(const std::vector<SupplierListItem>& suppliers);
// The name of the listed supplier with the id, empty when none has it.
std::string purchasingSupplierName(const std::vector<SupplierListItem>& suppliers, std::int64_t id);

// One removable chip of the active filters.
struct PurchasingChip {
  std::string key;
  std::string label;
  std::function<void()> onRemove;
};
// The chips in their order, then the red "Clear all" (`clearKey`); nothing without chips.
ui::Node purchasingChipRow(std::vector<PurchasingChip> chips, std::string clearKey, std::function<void()> onClearAll);

// The empty list: with filters set, a crossed-out search, `filteredTitle`, "Try adjusting your filters"
// and "Clear filters"; without, `icon`, `emptyTitle` and `emptyText`.
struct PurchasingEmptyView {
  ui::Key key = {};
  bool filtersActive = false;
  std::string icon = {};
  std::string filteredTitle = {};
  std::string emptyTitle = {};
  std::string emptyText = {};
  std::string clearKey = {};
  std::function<void()> onClearFilters = {};
  ui::Node build(ui::BuildContext& context) const;
};

// A failed first load: an error sign, `title`, the message and "Retry".
struct PurchasingErrorView {
  ui::Key key = {};
  std::string title = {};
  std::string message = {};
  std::string retryKey = {};
  std::function<void()> onRetry = {};
  ui::Node build(ui::BuildContext& context) const;
};

// The note over a list filtered on the screen while its holder has more records than it loaded: what was
// searched ("Searched in the 20 loaded invoices") and "Load more"; nothing when all are loaded or nothing
// is filtered on the screen.
ui::Node purchasingLoadedNote(bool filtering, bool hasMore, std::size_t loaded, const std::string& itemWord, bool loading,
                              std::function<void()> onLoadMore);

// A list page: the app bar, the filter bar, the chips (when any), the content filling the rest, and the
// floating button (when any) at the lower right.
ui::Node purchasingListPage(ui::BuildContext& context, ui::Node appBar, ui::Node filterBar, ui::Node chips, ui::Node content, ui::Node fab);

// A row's id as the text of its keys ("receipt-row-7"); "0" for a row made offline without one.
template <typename Row>
std::string purchasingRowId(const Row& row) {
  return std::to_string(row.id.value_or(0));
}

// The sort taps of a table's headers: the tap of `column` calls `onSort(column)`, when the table has one.
template <typename Column>
auto purchasingSortTaps(std::function<void(Column)> onSort) {
  return [onSort = std::move(onSort)](Column column) -> std::function<void()> {
    return [onSort, column] { if (onSort) onSort(column); };
  };
}

// A list's table (keyed `tableKey`, rows `rowHeight` high, sorted by column `sortIndex`) scrolling sideways
// below `minWidth`.
// The smallest size a figure of a list's row (a document number, an amount) is laid out at before it is cut
// short, where its column is narrow.
inline constexpr double kRowFigureMinSize = 10;

ui::Node purchasingListTable(ui::Key key, ui::DataTable table, ui::Key tableKey, double rowHeight, int sortIndex, bool ascending,
                             double minWidth);

// The cards of a narrow list, one a row, built lazily about `extent` high, with room for the floating button
// under the last.
template <typename Row>
ui::Node purchasingCardList(ui::Key key, std::vector<Row> rows, double extent,
                            std::function<ui::Node(ui::BuildContext&, const Row&)> card) {
  auto shown = std::make_shared<std::vector<Row>>(std::move(rows));
  return ui::LazyList{.key = std::move(key), .itemCount = static_cast<int>(shown->size()),
                      .itemBuilder = [shown, card = std::move(card)](ui::BuildContext& context, int index) -> ui::Node {
                        return card(context, (*shown)[static_cast<std::size_t>(index)]);
                      },
                      .estimatedExtent = extent, .gap = 8, .padding = ui::EdgeInsets::only(12, 12, 12, 12)};
}

// A card of a narrow list: its `lines` `gap` apart in a framed box that opens the row when tapped.
ui::Node purchasingCard(ui::BuildContext& context, ui::Key key, std::string label, std::function<void()> onTap, double gap,
                        ui::Nodes lines);
// A line of a card: `left` taking the room that `right` leaves.
ui::Node purchasingCardLine(ui::Node left, ui::Node right);
// A small icon and a small text, both in `color`.
ui::Node purchasingIconText(const char* icon, std::string text, ui::Color color, int maxLines = 0);
