#pragma once
// What the purchasing list screens (orders, suppliers, supplier invoices, payments) share: the width from
// which a list shows its table instead of its cards, the page cut over the filtered and sorted rows, the
// app bar's rows-per-page menu and the sort a tap on a column header gives.

#include <array>
#include <cstddef>
#include <optional>

#include <string>

#include "ui/overlay.hpp"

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
