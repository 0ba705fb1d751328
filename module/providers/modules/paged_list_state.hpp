#pragma once
// What the paged list holders of the sales screens (orders, invoices) share: the change rule of their
// state and the change a page's answer makes. `rows` and `changedRows` name the state's list and the
// change's list; the state and its change have the fields of `OrdersState` otherwise.

#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace paged_list {

// An absent field keeps its value; `clearError` clears `error` even when one is given.
template <typename State, typename Record>
State copyWith(const State& current, typename State::Change change, std::vector<Record> State::*rows,
               std::optional<std::vector<Record>> State::Change::*changedRows) {
  State next = current;
  if (change.*changedRows) next.*rows = std::move(*(change.*changedRows));
  if (change.isLoading) next.isLoading = *change.isLoading;
  if (change.isLoadingMore) next.isLoadingMore = *change.isLoadingMore;
  if (change.error) next.error = std::move(change.error);
  if (change.clearError) next.error.reset();
  if (change.hasMore) next.hasMore = *change.hasMore;
  if (change.currentPage) next.currentPage = *change.currentPage;
  if (change.loaded) next.loaded = *change.loaded;
  return next;
}

// The change after page `page` was asked for: the failure, or the page's rows (replacing the list on a
// refresh, after it otherwise) with `full` telling whether another page may follow.
template <typename State, typename Record>
typename State::Change pageAnswered(const State& current, std::vector<Record> State::*rows,
                                    std::optional<std::vector<Record>> State::Change::*changedRows,
                                    std::optional<std::string> failure, std::vector<Record> answer, bool refresh, bool full,
                                    int page) {
  typename State::Change change;
  change.isLoading = false;
  change.isLoadingMore = false;
  change.loaded = true;
  if (failure) {
    change.error = std::move(failure);
    return change;
  }
  std::vector<Record> listed;
  if (refresh) {
    listed = std::move(answer);
  } else {
    listed = current.*rows;
    listed.insert(listed.end(), std::make_move_iterator(answer.begin()), std::make_move_iterator(answer.end()));
  }
  change.*changedRows = std::move(listed);
  change.hasMore = full;
  change.currentPage = page + 1;
  change.clearError = true;
  return change;
}

}  // namespace paged_list
