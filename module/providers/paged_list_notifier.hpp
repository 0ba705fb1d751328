#pragma once
// The paged load of a list holder: page 1 again on a refresh, else the next page after the rows loaded.
// The state `S` has `isLoading`, `error` (an optional text), `hasMore` and `currentPage`; `rows` names its
// list. A state with `isLoadingMore` shows a next page's load there (and `isLoading` a refresh's); one with
// `loaded` has it true from the first answer or failure on. The most recently started load wins: the answer
// (or failure) of an earlier one is dropped when it arrives, as is any answer once the holder is disposed. A
// next page is not asked for while a load runs or after a short page; a refresh starts again at page 1, also
// while a load runs (unless the rules defer it). A failure keeps the rows loaded and puts its text in `error`.
//
//   class InvoicesNotifier : public PagedListNotifier<InvoicesState, Invoice> {
//     async::Task<std::vector<Invoice>> fetchPage(int page, InvoicesState filters) override;
//   };

#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "async/log.hpp"
#include "async/task.hpp"
#include "providers/safe_state_notifier.hpp"
#include "data/services/failure_text.hpp"

struct PagedListRules {
  int pageSize = 20;  // a page this long may have another after it
  // A load clears the last error when it starts (else the error stays shown until the answer).
  bool clearErrorOnStart = true;
  // The device's copy of the page (`fetchCachedPage`) is shown while the server's is asked for, except on
  // a refresh of a list that holds rows. A page after the first then follows the rows held when the load
  // began, when the device had its page.
  bool cachedFirst = false;
  // A refresh shows page 1 as the next one (`currentPage` 1, `hasMore`) while it runs.
  bool resetPagingOnRefresh = false;
  // A refresh asked for while a load runs starts once that load's answer is handled, with the filters then
  // stored; with `newFiltersRestart` a refresh under changed filters starts at once instead.
  bool deferRefresh = false;
  bool newFiltersRestart = false;
};

// The rule of a paged state's change (`S::Change`): an absent field keeps its value; `clearError` clears
// `error` even when one is given. `changedRows` names the change's list.
template <typename S, typename Record>
S pagedStateWith(const S& current, typename S::Change change, std::vector<Record> S::*rows,
                 std::optional<std::vector<Record>> S::Change::*changedRows) {
  S next = current;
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

// The device's page as `read` gives it, or none when it cannot be read (the server's page follows either
// way); `what` names the list in the log.
template <typename Record>
async::Task<std::vector<Record>> cachedPageOrNone(async::Task<std::vector<Record>> read, const char* what) {
  try {
    co_return co_await std::move(read);
  } catch (const std::exception& error) {
    async::logDebug("{}: the cached first page could not be read: {}", what, error.what());
  }
  co_return std::vector<Record>{};
}

template <typename S, typename Record>
class PagedListNotifier : public SafeStateNotifier<S> {
 public:
  PagedListNotifier(std::vector<Record> S::*rows, PagedListRules rules, S initial = S{})
      : SafeStateNotifier<S>(std::move(initial)), rows_(rows), rules_(rules) {}

  // Page 1 again (`refresh`), or the next page; completes when its answer was handled. A refresh under
  // `filtersChanged` (kept outside the state) drops the rows held when it starts.
  async::Task<void> load(bool refresh = false, bool filtersChanged = false) {
    auto self = this->shared_from_this();
    if (busy() && (!refresh || rules_.deferRefresh) && !(refresh && filtersChanged && rules_.newFiltersRestart)) {
      if (refresh) pendingRefresh_ = true;
      co_return;
    }
    if (!refresh && !this->state().hasMore) co_return;
    const int page = refresh ? 1 : this->state().currentPage;
    if (refresh && filtersChanged) pendingRefresh_ = false;
    S loading = this->state();
    if (refresh && filtersChanged) (loading.*rows_).clear();
    const bool cachedFirst = rules_.cachedFirst && !(refresh && !(loading.*rows_).empty());
    std::vector<Record> base;  // with `cachedFirst`: what the page follows
    if (rules_.cachedFirst && page > 1) base = loading.*rows_;
    if constexpr (requires { loading.isLoadingMore; }) {
      (refresh ? loading.isLoading : loading.isLoadingMore) = true;
      if (refresh) loading.isLoadingMore = false;
    } else {
      loading.isLoading = true;
    }
    if (rules_.clearErrorOnStart) loading.error.reset();
    if (refresh && rules_.resetPagingOnRefresh) {
      loading.hasMore = true;
      loading.currentPage = 1;
    }
    this->setState(std::move(loading));
    const int ticket = ++loads_;
    S filters = this->state();
    (filters.*rows_).clear();

    std::vector<Record> answer;
    std::exception_ptr failure;
    bool cachedShown = false;
    try {
      if (cachedFirst) {
        std::vector<Record> cached = co_await fetchCachedPage(page, filters);
        if (!isCurrent(ticket)) co_return;
        cachedShown = !cached.empty();
        if (cachedShown) this->setState(answered(page, base, std::move(cached), true));
      }
      answer = co_await fetchPage(page, std::move(filters));
    } catch (...) {
      failure = std::current_exception();
    }
    // Disposed, or overtaken by a newer load (or by `nextTicket`, `dropLoadsUnderWay`).
    if (!isCurrent(ticket)) co_return;
    if (failure) {
      S next = this->state();
      settled(next);
      next.error = loadFailureText(next, failure);
      this->setState(std::move(next));
    } else if (cachedShown) {
      // The server's page replaces the device's after the rows the load began with.
      this->setState(answered(page, std::move(base), std::move(answer), false));
    } else {
      // Else the page follows the rows held now (a row a write added meanwhile stays).
      std::vector<Record> held;
      if (!refresh) held = this->state().*rows_;
      this->setState(answered(page, std::move(held), std::move(answer), false));
    }
    if (pendingRefresh_ && this->mounted()) {
      pendingRefresh_ = false;
      async::spawn(load(true), "paged list refresh asked for during a load");
    }
  }

  // A page or a refresh runs.
  bool busy() const {
    if constexpr (requires(const S& s) { s.isLoadingMore; }) {
      return this->state().isLoading || this->state().isLoadingMore;
    } else {
      return this->state().isLoading;
    }
  }

  // Raised by every load; a load's answer is kept only while it is unchanged.
  int loadCounter() const { return loads_; }

 protected:
  // One page under the filters of the state (given with its list emptied).
  virtual async::Task<std::vector<Record>> fetchPage(int page, S filters) = 0;
  // The device's copy of the page, with `cachedFirst`; none shown when empty.
  virtual async::Task<std::vector<Record>> fetchCachedPage(int page, S filters) {
    (void)page;
    (void)filters;
    co_return std::vector<Record>{};
  }
  // What `error` says after a failed load, the rows held being in `next`; none clears it.
  virtual std::optional<std::string> loadFailureText(const S& next, const std::exception_ptr& failure) const {
    (void)next;
    return failureText(failure);
  }

  // Every load under way drops its answer when it arrives (a change applied to the rows meanwhile).
  void dropLoadsUnderWay() { ++loads_; }
  // The ticket of another kind of load (every page, a search on the device): the page load under way
  // drops its answer, and the new load keeps its own while `isCurrent(ticket)`.
  int nextTicket() { return ++loads_; }
  bool isCurrent(int ticket) const { return this->mounted() && ticket == loads_; }

  std::vector<Record> S::*rows_;

 private:
  // The state once page `page` came: `rows` after `before`, still loading while `loading`.
  S answered(int page, std::vector<Record> before, std::vector<Record> rows, bool loading) const {
    S next = this->state();
    const bool full = rows.size() >= static_cast<std::size_t>(rules_.pageSize);
    before.insert(before.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    next.*rows_ = std::move(before);
    if (loading) {
      next.isLoading = true;
    } else {
      settled(next);
    }
    next.error.reset();
    next.hasMore = full;
    next.currentPage = page + 1;
    return next;
  }

  // A load's end: no longer loading, and answered once.
  static void settled(S& next) {
    next.isLoading = false;
    if constexpr (requires { next.isLoadingMore; }) next.isLoadingMore = false;
    if constexpr (requires { next.loaded; }) next.loaded = true;
  }

  PagedListRules rules_;
  int loads_ = 0;
  bool pendingRefresh_ = false;
};
