#pragma once
// The shared lists of the inventory screens: the warehouses (`WarehousesNotifier`, `warehousesProvider`) and
// the stock lines across all warehouses (`AllStockItemsNotifier`, `allStockItemsProvider`). Each shows the
// device's cached page first and then the server's, 20 rows a page, keeps its filters in its state and its
// last good rows when a load fails. A newer load (a refresh, a filter change) wins over an older one still
// running, whose answer is dropped. One holder per business: both are built anew on a business switch.
//
//   co_await ref.read(warehousesProvider.notifier()).loadWarehouses();
//   ref.read(allStockItemsProvider.notifier()).applyFilters({.lowStockOnly = true});

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>


#include "async/coordination.hpp"
#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/warehouse/stock_item.hpp"
#include "data/models/warehouse/warehouse.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/services/page_walk.hpp"
#include "providers/auth_provider.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/last_write.hpp"
#include "providers/paged_list_notifier.hpp"
#include "state/provider.hpp"

// The rows of a walk over pages, and whether it stopped at its page cap with a full last page.
template <typename T>
struct FetchedPages {
  std::vector<T> rows;
  bool cut = false;
};

// Reads pages 1, 2, ... of 20 rows through the page walk until a page holds fewer than 20 or `maxPages` were
// read. A failing page fails the whole walk.
template <typename T>
async::Task<FetchedPages<T>> fetchAllPages(std::function<async::Task<std::vector<T>>(std::int64_t, std::int64_t)> reader,
                                           int maxPages = 50) {
  constexpr int kPage = 20;
  std::function<async::Task<RowsPage<T>>(int)> read = [reader](int number) -> async::Task<RowsPage<T>> {
    RowsPage<T> page;
    page.rows = co_await reader(number, kPage);
    co_return page;
  };
  const RowWalk walk{.pageSize = kPage, .fullPage = FullPage::continuesWhenUntold, .maxPages = maxPages};
  WalkedRows<T> walked = co_await walkRows<T>(walk, std::move(read));
  co_return FetchedPages<T>{.rows = std::move(walked.rows), .cut = !walked.complete && !walked.repeated};
}

struct WarehousesState {
  std::vector<WarehouseListItem> warehouses = {};
  bool isLoading = false;
  std::optional<std::string> error = {};
  bool hasMore = true;
  int currentPage = 1;  // the next page to load
  std::optional<std::string> searchQuery = {};
  std::optional<bool> activeFilter = {};  // none: all, true: active only, false: inactive only
  std::optional<std::string> typeFilter = {};
  // `loadAllWarehouses` stopped at its page cap: more warehouses exist than the list shows.
  bool allPagesCut = false;

  bool operator==(const WarehousesState&) const = default;
};

class WarehousesNotifier : public PagedListNotifier<WarehousesState, WarehouseListItem> {
 public:
  static constexpr int kPageSize = 20;
  // How long a typed search rests before the server is asked.
  static constexpr async::Duration kSearchDelay = std::chrono::milliseconds(300);

  explicit WarehousesNotifier(std::shared_ptr<WarehouseRepository> repository);

  // The next page, or page 1 on `refresh` (a load-more while a load runs does nothing).
  async::Task<void> loadWarehouses(bool refresh = false);
  // Every page (up to 50 of 20), the cached ones first.
  async::Task<void> loadAllWarehouses(bool force = false);
  async::Task<void> refresh();
  // Fail with the repository's failure after storing its text in `error`.
  async::Task<Warehouse> createWarehouse(nlohmann::json data, std::string key);
  async::Task<Warehouse> updateWarehouse(std::int64_t id, nlohmann::json data, std::string key);
  // False with the failure's text in `error` and `lastWriteError` when the write failed.
  async::Task<bool> deleteWarehouse(std::int64_t id);
  async::Task<bool> setDefaultWarehouse(std::int64_t id);
  // What the last delete or default change failed with (none unless it failed). Its page says this, not
  // `error` as it stands: a list load that ended since may have put its own text there or cleared it.
  const std::optional<std::string>& lastWriteError() const { return lastWrite_.error(); }
  // Set the filter, empty the list and start a refresh without waiting.
  void searchWarehouses(std::string text);
  // A search field's text as it is typed: the device's first page for it at once, the server's page only
  // once the text has rested for `kSearchDelay` (every keystroke starts the wait again).
  void searchWarehousesAsTyped(std::string text);
  void filterByType(std::optional<std::string> type);
  void filterByActive(std::optional<bool> active);
  void clearFilters();

 protected:
  async::Task<std::vector<WarehouseListItem>> fetchPage(int page, WarehousesState filters) override;
  async::Task<std::vector<WarehouseListItem>> fetchCachedPage(int page, WarehousesState filters) override;
  // The failure shows only over an empty list; rows already shown stay without it.
  std::optional<std::string> loadFailureText(const WarehousesState& next, const std::exception_ptr& failure) const override;

 private:
  std::shared_ptr<WarehousesNotifier> self();
  bool current(int request) const { return isCurrent(request); }
  WarehousesQuery queryFor(std::int64_t page) const;
  void reloadWith(WarehousesState next);
  // Ends a load or write with the failure's text in `error`.
  void fail(std::exception_ptr failure);
  // Ends a failed delete or default change with its text in `error`, the list read again first when the
  // write's answer was lost.
  async::Task<void> failWrite(std::exception_ptr failure);
  async::Task<Warehouse> saveWarehouse(std::optional<std::int64_t> id, nlohmann::json data, std::string key);
  async::Task<void> showCachedFirstPage(int request);

  std::shared_ptr<WarehouseRepository> repository_;
  async::Debouncer serverSearch_{kSearchDelay};
  LastWrite lastWrite_;
};

struct AllStockItemsState {
  std::vector<StockItem> items = {};
  bool isLoading = false;
  std::optional<std::string> error = {};
  bool hasMore = true;
  int currentPage = 1;
  std::optional<std::int64_t> totalCount = {};
  std::optional<std::int64_t> warehouseId = {};
  std::optional<bool> lowStockOnly = {};
  std::optional<std::int64_t> expiringDays = {};
  std::optional<std::string> searchQuery = {};

  bool operator==(const AllStockItemsState&) const = default;
};

struct StockItemFilters {
  std::optional<std::int64_t> warehouseId = std::nullopt;
  std::optional<bool> lowStockOnly = std::nullopt;
  std::optional<std::int64_t> expiringDays = std::nullopt;
  std::optional<std::string> searchQuery = std::nullopt;
};

class AllStockItemsNotifier : public SafeStateNotifier<AllStockItemsState> {
 public:
  static constexpr int kPageSize = 20;

  explicit AllStockItemsNotifier(std::shared_ptr<WarehouseRepository> repository);

  async::Task<void> loadItems(bool refresh = false);
  async::Task<void> refresh();
  // Re-reads the pages loaded so far from the device's copy in one read; no server call.
  async::Task<void> refreshFromCache();
  // Replace the filters (an omitted one is cleared), empty the list and start a refresh without waiting.
  void applyFilters(StockItemFilters filters);
  void clearFilters();
  // Trimmed; a blank text clears the search.
  void searchItems(std::string text);

 private:
  std::shared_ptr<AllStockItemsNotifier> self();
  bool current(int request) const { return mounted() && request == requests_; }
  void reloadWith(AllStockItemsState next);
  void fail(std::exception_ptr failure);

  std::shared_ptr<WarehouseRepository> repository_;
  int requests_ = 0;
};

// Defined in warehouse_provider.cpp, so that each file including this header carries no start-up code for them.
extern const state::StateNotifierProvider<WarehousesNotifier> warehousesProvider;

extern const state::StateNotifierProvider<AllStockItemsNotifier> allStockItemsProvider;

// After this device moved stock: the open catalogue, till and stock-line lists read the device's copy
// again; the till patches only `products` when they are given and it can. Lists nobody has opened are left
// alone: making one would load it for no one. Completes when every reread has.
async::Task<void> rereadOpenStockLists(state::Container& container, std::optional<std::set<std::int64_t>> products = std::nullopt);
