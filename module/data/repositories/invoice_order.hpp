#pragma once
// The order of the invoice list, for any record with an `id` and an `invoiceDate`: the newest local day
// first; within a day the device's own invoices (negative ids) first, those by time, then by id.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

#include "data/services/local_days.hpp"

template <typename Record>
bool invoiceBefore(std::chrono::sys_days dayA, std::chrono::sys_days dayB, const Record& a, const Record& b) {
  if (dayA != dayB) return dayA > dayB;
  const bool localA = a.id < 0;
  const bool localB = b.id < 0;
  if (localA != localB) return localA;
  if (localA && a.invoiceDate != b.invoiceDate) return a.invoiceDate > b.invoiceDate;
  return a.id > b.id;
}

// Sorts the records into that order (stable), reading each one's local day once.
template <typename Record>
void sortInvoicesNewestFirst(std::vector<Record>& records) {
  struct Key {
    std::chrono::sys_days day;
    std::size_t at;
  };
  LocalDays days;
  std::vector<Key> keys;
  keys.reserve(records.size());
  for (std::size_t at = 0; at < records.size(); ++at) keys.push_back({days.of(records[at].invoiceDate), at});
  std::stable_sort(keys.begin(), keys.end(), [&records](const Key& left, const Key& right) {
    return invoiceBefore(left.day, right.day, records[left.at], records[right.at]);
  });
  std::vector<Record> sorted;
  sorted.reserve(records.size());
  for (const auto& key : keys) sorted.push_back(std::move(records[key.at]));
  records = std::move(sorted);
}
