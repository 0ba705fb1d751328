#pragma once
// The paging of lists read from the device: without a page, or with a page size below 1, the whole list;
// else the rows from page size × (page − 1), a page below 1 counting as 1, at most a page size of them.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <vector>

template <typename T>
std::vector<T> pageOf(std::vector<T> items, std::optional<int> page, std::optional<int> pageSize) {
  if (!page || !pageSize || *pageSize < 1) return items;
  const std::size_t skip = static_cast<std::size_t>(std::max(*page, 1) - 1) * static_cast<std::size_t>(*pageSize);
  if (skip >= items.size()) return {};
  const auto first = items.begin() + static_cast<std::ptrdiff_t>(skip);
  const auto last = first + std::min<std::ptrdiff_t>(*pageSize, items.end() - first);
  return std::vector<T>(std::make_move_iterator(first), std::make_move_iterator(last));
}
