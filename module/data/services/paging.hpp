#pragma once
// The lists read from the device: records decoded from their JSON forms, de-duplicated and paged.
//
// The paging of lists read from the device: without a page, or with a page size below 1, the whole list;
// else the rows from page size × (page − 1), a page below 1 counting as 1, at most a page size of them.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <set>
#include <vector>

#include "core/utils/json.hpp"

template <typename T>
std::vector<T> pageOf(std::vector<T> items, std::optional<int> page, std::optional<int> pageSize) {
  if (!page || !pageSize || *pageSize < 1) return items;
  const std::size_t skip = static_cast<std::size_t>(std::max(*page, 1) - 1) * static_cast<std::size_t>(*pageSize);
  if (skip >= items.size()) return {};
  const auto first = items.begin() + static_cast<std::ptrdiff_t>(skip);
  const auto last = first + std::min<std::ptrdiff_t>(*pageSize, items.end() - first);
  return std::vector<T>(std::make_move_iterator(first), std::make_move_iterator(last));
}

// The records of the objects among `rows`; one that cannot be read is left out.
template <typename T>
std::vector<T> decodeRecords(const std::vector<nlohmann::json>& rows) {
  std::vector<T> records;
  records.reserve(rows.size());
  for (const auto& row : rows) {
    if (!row.is_object()) continue;
    try {
      records.push_back(T::fromJson(row));
    } catch (const std::exception&) {
    }
  }
  return records;
}

// The first record of each `id`, in list order.
template <typename T>
std::vector<T> firstOfEachId(std::vector<T> records) {
  std::set<decltype(records.front().id)> seen;
  std::vector<T> kept;
  kept.reserve(records.size());
  for (auto& record : records) {
    if (seen.insert(record.id).second) kept.push_back(std::move(record));
  }
  return kept;
}
