#include "screens/purchases/purchasing_list.hpp"

#include <algorithm>

PurchasingPage purchasingPage(std::size_t rowCount, int storedPage, int pageSize) {
  PurchasingPage cut;
  const std::size_t size = static_cast<std::size_t>(std::max(1, pageSize));
  cut.pageCount = static_cast<int>(std::clamp<std::size_t>((rowCount + size - 1) / size, 1, 9999));
  cut.page = std::clamp(storedPage, 1, cut.pageCount);
  cut.first = std::min(rowCount, static_cast<std::size_t>(cut.page - 1) * size);
  cut.end = std::min(rowCount, cut.first + size);
  return cut;
}

ui::MenuOptions purchasingPageSizeMenu(ui::Rect anchor, int current) {
  ui::MenuOptions menu{.anchor = anchor, .alignEnd = true};
  menu.entries.push_back({.value = "", .label = "Rows per page", .enabled = false});
  for (const int size : kPurchasingPageSizes) {
    menu.entries.push_back({.value = "rows" + std::to_string(size), .label = std::to_string(size) + " rows", .checked = size == current});
  }
  return menu;
}

std::optional<int> purchasingPageSizeOf(const std::optional<std::string>& chosen) {
  for (const int size : kPurchasingPageSizes) {
    if (chosen == "rows" + std::to_string(size)) return size;
  }
  return std::nullopt;
}
