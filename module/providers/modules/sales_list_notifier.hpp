#pragma once
// What the orders and invoices lists share: pages of `kPageSize` read from `OrderRepository` under the
// filters the holder stores (a refresh may replace them), the device's first page shown while the server's
// is asked for where the list's rule lets it, and one reload per burst of change notices of the watched
// types, once a screen loaded the list (a reload asked for while a load runs waits `kBusyDelay` first).
//
//   class OrdersNotifier : public SalesListNotifier<OrdersState, Order, OrderFilters> { ... };

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "data/repositories/order_repository.hpp"
#include "data/services/sync_service.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/last_write.hpp"
#include "providers/paged_list_notifier.hpp"
#include "data/services/failure_text.hpp"

// The state of a sales list, `rows` naming its list (`orders`, `invoices`): the paging flags the holder
// reads, and a change (`State::Change`) in which an absent field keeps its value and `clearError` clears
// `error` even when one is given.
//
//   TAVRIN_SALES_LIST_STATE(OrdersState, Order, orders);
#define TAVRIN_SALES_LIST_STATE(State, Record, rows)                                  \
  struct State {                                                                      \
    std::vector<Record> rows = {};                                                    \
    bool isLoading = false;                                                           \
    bool isLoadingMore = false;                                                       \
    std::optional<std::string> error = {};                                            \
    bool hasMore = true;                                                              \
    int currentPage = 1;                                                              \
    bool loaded = false;                                                              \
                                                                                      \
    struct Change {                                                                   \
      std::optional<std::vector<Record>> rows = {};                                   \
      std::optional<bool> isLoading = {};                                             \
      std::optional<bool> isLoadingMore = {};                                         \
      std::optional<std::string> error = {};                                          \
      std::optional<bool> hasMore = {};                                               \
      std::optional<int> currentPage = {};                                            \
      std::optional<bool> loaded = {};                                                \
      bool clearError = false;                                                        \
    };                                                                                \
    State copyWith(Change change) const {                                             \
      return pagedStateWith(*this, std::move(change), &State::rows, &Change::rows);   \
    }                                                                                 \
  }

template <typename S, typename Record, typename Filters>
class SalesListNotifier : public PagedListNotifier<S, Record> {
 public:
  static constexpr int kPageSize = 20;
  // Notices closer together than this are one burst, answered by one reload.
  static constexpr auto kNoticeBurst = std::chrono::milliseconds(400);
  // A reload asked for by a notice while a load runs waits this long first.
  static constexpr auto kBusyDelay = std::chrono::seconds(1);

  // Where one list's pages come from and how the log names it.
  struct Reads {
    async::Task<std::vector<Record>> (OrderRepository::*page)(int pageSize, int page, Filters filters);
    async::Task<std::vector<Record>> (OrderRepository::*cachedPage)(Filters filters);
    // Whether the device's first page is shown under these filters.
    bool (*cachedPageServes)(const Filters& filters);
    const char* watchedTypes;
    const char* name;         // "orders"
    const char* refreshName;  // the detached reload after notices
  };

  SalesListNotifier(std::vector<Record> S::*rows, PagedListRules rules, std::shared_ptr<OrderRepository> repository,
                    Reads reads, Filters filters = {})
      : PagedListNotifier<S, Record>(rows, rules),
        repository_(std::move(repository)),
        filters_(std::move(filters)),
        reads_(reads) {
    // The subscription ends with the holder (dispose or destruction), so `this` is alive in the callback.
    changes_ = SyncService::instance().changesFor(reads_.watchedTypes).listen([this](const RealtimeEvent&) {
      if (this->loadCounter() == 0 || !this->mounted()) return;
      notices_.call([this] { async::spawn(refreshAfterNotices(), reads_.refreshName); });
    });
  }

  ~SalesListNotifier() override {
    changes_.cancel();
    notices_.cancel();
  }

  // Page 1 again with the stored filters.
  async::Task<void> refresh() { co_await loadUnder(filters_); }
  // The last write's failure and outcome, which the list's loads leave alone.
  const LastWrite& lastWrite() const { return lastWrite_; }

 protected:
  void dispose() override {
    changes_.cancel();
    notices_.cancel();
  }

  // A refresh under `next` (which replace the stored filters), or without them the next page.
  async::Task<void> loadUnder(std::optional<Filters> next) {
    auto self = this->shared_from_this();
    const bool filtersChanged = next && *next != filters_;
    if (next) filters_ = std::move(*next);
    co_await this->load(next.has_value(), filtersChanged);
  }

  // A write of the list's holder, `call` started once `isLoading` is set (the last error cleared). Its
  // result, the flag still set for the caller's own change; none when it failed, the flag cleared and the
  // failure's text in `error` and `lastWrite`, and what became of this write in `failed` when given (which
  // another write begun since leaves alone).
  template <typename T, typename Call>
  async::Task<std::optional<T>> listWrite(Call call, WriteFailure* failed = nullptr) {
    auto self = this->shared_from_this();
    this->setState(this->state().copyWith({.isLoading = true, .clearError = true}));
    lastWrite_.begin();
    std::optional<T> result;
    try {
      result = co_await call();
    } catch (const std::exception& error) {
      lastWrite_.fail(std::current_exception(), failureText(error));
      if (failed) *failed = writeFailureFrom(error);
    }
    if (lastWrite_.error()) this->setState(this->state().copyWith({.isLoading = false, .error = lastWrite_.error()}));
    co_return result;
  }

  async::Task<std::vector<Record>> fetchPage(int page, S) override {
    const Filters filters = filters_;
    co_return co_await (*repository_.*reads_.page)(kPageSize, page, filters);
  }

  async::Task<std::vector<Record>> fetchCachedPage(int page, S) override {
    if (page > 1 || !reads_.cachedPageServes(filters_)) co_return std::vector<Record>{};
    const Filters filters = filters_;
    async::Task<std::vector<Record>> read = (*repository_.*reads_.cachedPage)(filters);
    co_return co_await cachedPageOrNone(std::move(read), reads_.name);
  }

  std::shared_ptr<OrderRepository> repository_;
  Filters filters_;

 private:
  async::Task<void> refreshAfterNotices() {
    auto self = this->shared_from_this();
    if (this->busy()) co_await async::sleep(kBusyDelay);
    if (this->mounted()) co_await refresh();
  }

  Reads reads_;
  LastWrite lastWrite_;
  async::Subscription changes_;
  async::BurstMerger notices_{kNoticeBurst};
};
