#pragma once
// A write sent from an open dialog whose outcome is unknown (its answer was lost, or a 5xx came back) may
// have been recorded. The dialog reads its record again: when the record now lists more entries like the
// one sent than it did when the dialog opened, the write went through, and the dialog says so and closes
// rather than offering it again. Otherwise, or when the record cannot be read, the dialog keeps what was
// typed, and the write's key, for the next attempt.
//
//   auto same = [paid](const Payment& p) { return std::abs(p.amount - paid.amount) < 0.004 && p.method == paid.method; };
//   const std::size_t before = entriesLike(opened.payments, same);
//   std::function<bool(const Invoice&)> lists = [=](const Invoice& now) { return entriesLike(now.payments, same) > before; };
//   std::optional<Invoice> now = co_await foundOnRecordReadAgain<Invoice>(alive, readAgain, lists);
//   if (now) { ...settle the key as recorded, say it was received, close... }

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "async/coordination.hpp"
#include "async/task.hpp"

// How many of `entries` are like the one sent (`same`).
template <typename Entry, typename Same>
std::size_t entriesLike(const std::vector<Entry>& entries, const Same& same) {
  return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), same));
}

// The record read again when it lists the write (`lists`); none when it does not, when it cannot be read,
// or when `alive` has ended meanwhile. Never throws.
template <typename Record>
async::Task<std::optional<Record>> foundOnRecordReadAgain(async::LifetimeToken alive, std::function<async::Task<Record>()> readAgain,
                                                          std::function<bool(const Record&)> lists) {
  std::optional<Record> now;
  try {
    now = co_await readAgain();
  } catch (...) {
    co_return std::nullopt;  // not known yet
  }
  if (!alive.alive() || !lists(*now)) co_return std::nullopt;
  co_return now;
}
