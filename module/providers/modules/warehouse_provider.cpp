/*
 * Holds the paged warehouse list and the paged stock lines, and rereads open stock lists after
 * stock has moved. A load written here takes a ticket, marks the state as loading, publishes
 * cached rows if there are some and then the server's; after a wait it leaves if a newer ticket
 * was taken. Filter changes go through `reloadWith`, which empties the list and starts a forced
 * load, while warehouse writes patch the held rows or reload them. State is copied, altered and
 * set as a whole, so code that resumes after a wait must read `state()` afresh.
 */
#include "providers/modules/warehouse_provider.hpp"

#include <optional>
#include <string>
#include <type_traits>

#include "core/utils/text.hpp"
#include "data/local/stock/local_stock_pages.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/load_states.hpp"
#include "providers/product_providers.hpp"

constinit const state::StateNotifierProvider<WarehousesNotifier> warehousesProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      auto notifier = std::make_shared<WarehousesNotifier>(ref.read(warehouseRepositoryProvider));
      // Started without waiting, so the provider hands out the notifier while the first page may
      // still be on its way.
      async::spawn(notifier->loadWarehouses(), "first warehouse load");
      return notifier;
    },
    {.name = "warehouses"}};

constinit const state::StateNotifierProvider<AllStockItemsNotifier> allStockItemsProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      auto notifier = std::make_shared<AllStockItemsNotifier>(ref.read(warehouseRepositoryProvider));
      async::spawn(notifier->loadItems(), "first stock line load");
      return notifier;
    },
    {.name = "allStockItems"}};

namespace {

// A saved warehouse's member as its list row holds it: the type by its wire value, an id that is none as 0.
template <typename To, typename From>
To warehouseRowValue(const From& value) {
  if constexpr (std::is_same_v<From, WarehouseType>) {
    return std::string(wireValue(value));
  } else if constexpr (std::is_same_v<From, std::optional<To>>) {
    return value.value_or(To{});
  } else {
    return value;
  }
}

// Each member of the row from the warehouse's member of the same name.
#define TAVRIN_WAREHOUSE_ROW_FROM(Record, Type, member, ...) row.member = warehouseRowValue<Type>(saved.member);

// The field list expands to one assignment for each member, so a field added to the list item must
// also exist on `Warehouse` under the same name, or this no longer compiles.
WarehouseListItem listRowOf(const Warehouse& saved) {
  WarehouseListItem row;
  TAVRIN_WAREHOUSE_LIST_ITEM_FIELDS(TAVRIN_WAREHOUSE_ROW_FROM, WarehouseListItem)
  return row;
}

#undef TAVRIN_WAREHOUSE_ROW_FROM

// The stock-line list may ask again unless the server gave no next page and the list holds `count` lines.
bool moreStockLines(const PaginatedApiResponse<StockItem>& page, std::size_t held) {
  // Without a next page, 20 held lines of a count of 45 give 20 < 45, so there is more; at 45 held
  // lines there is not. A next page alone is enough, whatever the count says.
  return page.next.has_value() || static_cast<std::int64_t>(held) < page.count;
}

// Runs the steps of a load and hands what they throw to `failed` (which drops it once a newer load began, as
// the steps drop their answers).
template <typename Steps, typename Failed>
async::Task<void> runLoad(Steps steps, Failed failed) {
  std::exception_ptr failure;
  try {
    // `steps` is a parameter, so the closure lives in this coroutine's frame for as long as the
    // task that uses its captures.
    co_await steps();
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  failed(failure);
}

}  // namespace

// Warehouses

WarehousesNotifier::WarehousesNotifier(std::shared_ptr<WarehouseRepository> repository)
    : PagedListNotifier(&WarehousesState::warehouses, {.pageSize = kPageSize, .clearErrorOnStart = false, .cachedFirst = true}),
      repository_(std::move(repository)) {}

std::shared_ptr<WarehousesNotifier> WarehousesNotifier::self() {
  return std::static_pointer_cast<WarehousesNotifier>(shared_from_this());
}

namespace {

WarehousesQuery warehousesQuery(std::int64_t page, const WarehousesState& filters) {
  WarehousesQuery query;
  query.activeFilter = filters.activeFilter;
  query.page = page;
  query.pageSize = WarehousesNotifier::kPageSize;
  query.search = filters.searchQuery;
  query.type = filters.typeFilter;
  return query;
}

}  // namespace

WarehousesQuery WarehousesNotifier::queryFor(std::int64_t page) const { return warehousesQuery(page, state()); }

async::Task<void> WarehousesNotifier::loadWarehouses(bool refresh) { co_await load(refresh); }

// The filters arrive as a copy, so the request keeps to the filters it was given even if the state
// changes while the read runs.
async::Task<std::vector<WarehouseListItem>> WarehousesNotifier::fetchPage(int page, WarehousesState filters) {
  // The local copy keeps the repository alive across the wait without reaching through `this`.
  auto repository = repository_;
  co_return co_await repository->getWarehouses(warehousesQuery(page, filters));
}

async::Task<std::vector<WarehouseListItem>> WarehousesNotifier::fetchCachedPage(int page, WarehousesState filters) {
  auto repository = repository_;
  co_return co_await repository->getCachedWarehouses(warehousesQuery(page, filters));
}

std::optional<std::string> WarehousesNotifier::loadFailureText(const WarehousesState& next, const std::exception_ptr& failure) const {
  if (!next.warehouses.empty()) return std::nullopt;
  return failureText(failure);
}

async::Task<void> WarehousesNotifier::loadAllWarehouses(bool force) {
  // Keeps the notifier alive across the waits below, as its provider may let go of it meanwhile.
  auto keep = self();
  if (state().isLoading && !force) co_return;
  const int request = nextTicket();
  setState(loadingState(state()));
  // Replaces the rows as a whole instead of appending, so the server's rows take the place of the
  // cached ones. `hasMore` is false because the walk has read every page up to its cap, and
  // `allPagesCut` tells whether the cap ended it.
  auto publish = [&](FetchedPages<WarehouseListItem> fetched, bool stillLoading) {
    auto next = state();
    next.warehouses = std::move(fetched.rows);
    next.allPagesCut = fetched.cut;
    next.isLoading = stillLoading;
    next.currentPage = 1;
    next.hasMore = false;
    next.error.reset();
    setState(std::move(next));
  };
  // Taken once, so that every page of both walks is asked for with the same filters; only the page
  // number and size are changed for each read.
  const WarehousesQuery filters = queryFor(1);
  std::shared_ptr<WarehouseRepository> repository = repository_;
  auto pagesOf = [repository, filters](bool cached) {
    return [repository, filters, cached](std::int64_t page, std::int64_t size) {
      WarehousesQuery query = filters;
      query.page = page;
      query.pageSize = size;
      return cached ? repository->getCachedWarehouses(std::move(query)) : repository->getWarehouses(std::move(query));
    };
  };
  auto steps = [&]() -> async::Task<void> {
    // Each walk ends after at most 50 pages of 20, so the list holds no more than 1,000
    // warehouses.
    auto cached = co_await fetchAllPages<WarehouseListItem>(pagesOf(true));
    if (!current(request)) co_return;
    // An empty cache is not published: it would clear rows already shown before the server has
    // answered.
    if (!cached.rows.empty()) publish(std::move(cached), true);
    auto fetched = co_await fetchAllPages<WarehouseListItem>(pagesOf(false));
    if (!current(request)) co_return;
    publish(std::move(fetched), false);
  };
  auto failed = [this, request](std::exception_ptr failure) {
    if (current(request)) fail(failure);
  };
  // `steps` and `publish` refer to locals of this frame, so the load has to be awaited here and
  // cannot be spawned on its own.
  co_await runLoad(steps, failed);
}

async::Task<void> WarehousesNotifier::refresh() { co_await loadWarehouses(true); }

// Shared by create and update; an empty `id` means create. On success the returned warehouse
// patches the list directly, and only a saved default makes it reload.
async::Task<Warehouse> WarehousesNotifier::saveWarehouse(std::optional<std::int64_t> id, nlohmann::json data, std::string key) {
  auto keep = self();
  setState(loadingState(state()));
  std::exception_ptr failure;
  try {
    Warehouse saved;
    if (id) {
      saved = co_await repository_->updateWarehouse(*id, std::move(data), std::move(key));
    } else {
      saved = co_await repository_->createWarehouse(std::move(data), std::move(key));
    }
    // Read after the wait, so that changes made to the state while the write ran are kept.
    auto next = state();
    next.isLoading = false;
    // A new default can change the flag on another held row, which patching this one row would not
    // show, so the list is read again.
    if (saved.isDefault) {
      setState(std::move(next));
      co_await loadWarehouses(true);
      co_return saved;
    }
    const WarehouseListItem row = listRowOf(saved);
    if (id) {
      // An updated warehouse that is on no loaded page matches nothing here, and the rows stay as
      // they are.
      for (auto& held : next.warehouses) {
        if (held.id == *id) held = row;
      }
    } else {
      next.warehouses.insert(next.warehouses.begin(), row);
    }
    setState(std::move(next));
    co_return saved;
  } catch (...) {
    failure = std::current_exception();
  }
  // The failure is carried out of the handler, stored in the state, and then thrown on to the
  // caller.
  fail(failure);
  std::rethrow_exception(failure);
}

async::Task<Warehouse> WarehousesNotifier::createWarehouse(nlohmann::json data, std::string key) {
  co_return co_await saveWarehouse(std::nullopt, std::move(data), std::move(key));
}

async::Task<Warehouse> WarehousesNotifier::updateWarehouse(std::int64_t id, nlohmann::json data, std::string key) {
  co_return co_await saveWarehouse(id, std::move(data), std::move(key));
}

async::Task<bool> WarehousesNotifier::deleteWarehouse(std::int64_t id) {
  auto keep = self();
  lastWrite_.begin();
  setState(loadingState(state()));
  std::exception_ptr failure;
  try {
    const bool done = co_await repository_->deleteWarehouse(id);
    auto next = state();
    next.isLoading = false;
    if (done) std::erase_if(next.warehouses, [id](const WarehouseListItem& row) { return row.id == id; });
    setState(std::move(next));
    co_return done;
  } catch (...) {
    // A catch handler may not contain `co_await`, and `failWrite` has to be awaited, so the
    // exception is kept and dealt with below.
    failure = std::current_exception();
  }
  co_await failWrite(failure);
  co_return false;
}

async::Task<bool> WarehousesNotifier::setDefaultWarehouse(std::int64_t id) {
  auto keep = self();
  lastWrite_.begin();
  std::exception_ptr failure;
  try {
    const bool done = co_await repository_->setDefaultWarehouse(id);
    // The former default's row changes along with this one, so the list is read again instead of
    // patched.
    if (done) co_await loadWarehouses(true);
    co_return done;
  } catch (...) {
    failure = std::current_exception();
  }
  co_await failWrite(failure);
  co_return false;
}

async::Task<void> WarehousesNotifier::failWrite(std::exception_ptr failure) {
  // A change whose answer was lost may have been made: the list is read again, and says so.
  std::string text = writeFailureText(failure);
  // Recorded before the reload, so `lastWriteError` does not depend on how that load ends.
  lastWrite_.fail(failure, text);
  if (writeOutcomeOf(failure) == WriteOutcome::unknown) co_await loadWarehouses(true);
  // Set last, because the reload above can clear or replace `error`.
  setState(failedState(state(), std::move(text)));
}

void WarehousesNotifier::fail(std::exception_ptr failure) { setState(failedState(state(), failureText(failure))); }

void WarehousesNotifier::reloadWith(WarehousesState next) {
  // Drops a typed search still waiting for its delay, which would otherwise start a second reload
  // after this one.
  serverSearch_.cancel();
  next.warehouses.clear();
  next.currentPage = 1;
  next.hasMore = true;
  setState(std::move(next));
  // The new filters are already in the state when this load reads them. It is forced, since a load
  // still running for the old filters would otherwise make it return at once.
  async::spawn(loadWarehouses(true), "warehouse reload");
}

void WarehousesNotifier::searchWarehouses(std::string text) {
  auto next = state();
  // An empty text becomes no search at all. Spaces are kept here, unlike in `searchItems`.
  next.searchQuery = text.empty() ? std::nullopt : std::optional<std::string>(std::move(text));
  reloadWith(std::move(next));
}

void WarehousesNotifier::searchWarehousesAsTyped(std::string text) {
  auto next = state();
  next.searchQuery = text.empty() ? std::nullopt : std::optional<std::string>(std::move(text));
  next.warehouses.clear();
  next.currentPage = 1;
  next.hasMore = true;
  // Stays set while the device's page is shown, so an empty list does not pass for the final
  // result before the server has been asked.
  next.isLoading = true;
  next.error.reset();
  setState(std::move(next));
  // Numbered like a load, so that an answer of a load begun before this keystroke is dropped.
  const int request = nextTicket();
  async::spawn(showCachedFirstPage(request), "warehouse search on the device");
  // Weak, so that a waiting search does not keep the notifier alive after its provider has dropped
  // it.
  std::weak_ptr<WarehousesNotifier> holder = self();
  // With keystrokes at 0, 100 and 200 ms, the device is read three times, but the server load
  // starts only once, at about 500 ms.
  serverSearch_.call([holder] {
    auto notifier = holder.lock();
    if (notifier && notifier->mounted()) async::spawn(notifier->loadWarehouses(true), "warehouse search");
  });
}

async::Task<void> WarehousesNotifier::showCachedFirstPage(int request) {
  auto keep = self();
  std::vector<WarehouseListItem> cached;
  try {
    cached = co_await repository_->getCachedWarehouses(queryFor(1));
  } catch (...) {
    co_return;  // the server's page follows
  }
  // A later keystroke or load has taken a newer ticket, and this page belongs to an older text.
  if (!current(request)) co_return;
  auto next = state();
  // A full page of 20 suggests that more rows follow, while 12 rows mean the device has no others.
  // `isLoading` is left alone because the server's page is still due.
  next.hasMore = cached.size() == static_cast<std::size_t>(kPageSize);
  next.warehouses = std::move(cached);
  next.currentPage = 2;
  setState(std::move(next));
}

void WarehousesNotifier::filterByType(std::optional<std::string> type) {
  auto next = state();
  next.typeFilter = std::move(type);
  reloadWith(std::move(next));
}

void WarehousesNotifier::filterByActive(std::optional<bool> active) {
  auto next = state();
  next.activeFilter = active;
  reloadWith(std::move(next));
}

void WarehousesNotifier::clearFilters() {
  auto next = state();
  // All three are cleared on one copy, so the list reloads once and not once for each filter.
  next.searchQuery.reset();
  next.typeFilter.reset();
  next.activeFilter.reset();
  reloadWith(std::move(next));
}

// Stock lines

AllStockItemsNotifier::AllStockItemsNotifier(std::shared_ptr<WarehouseRepository> repository)
    : SafeStateNotifier(AllStockItemsState{}), repository_(std::move(repository)) {}

std::shared_ptr<AllStockItemsNotifier> AllStockItemsNotifier::self() {
  return std::static_pointer_cast<AllStockItemsNotifier>(shared_from_this());
}

async::Task<void> AllStockItemsNotifier::loadItems(bool refresh) {
  auto keep = self();
  if (state().isLoading && !refresh) co_return;
  // From here on `current` is false for an older load, whose answer is then dropped.
  const int request = ++requests_;
  const int page = refresh ? 1 : state().currentPage;
  // The rows that come before the requested page. For page 3 these are the 40 lines already held;
  // for page 1 there are none, so the server's page replaces the cached one instead of following
  // it.
  const std::vector<StockItem> base = refresh || page == 1 ? std::vector<StockItem>{} : state().items;
  if (!refresh && !state().hasMore) co_return;
  setState(loadingState(state()));
  auto publish = [&](PaginatedApiResponse<StockItem> answer, bool stillLoading) {
    auto next = state();
    next.items = base;
    next.items.insert(next.items.end(), answer.results.begin(), answer.results.end());
    next.isLoading = stillLoading;
    // Moves on only when a page is published, so after a failed load the same page is asked for
    // again.
    next.currentPage = page + 1;
    next.totalCount = answer.count;
    next.hasMore = moreStockLines(answer, next.items.size());
    next.error.reset();
    setState(std::move(next));
  };
  auto steps = [&]() -> async::Task<void> {
    // This cached read is not given `expiringDays`, so with that filter set it could show lines
    // outside it. When lines are already shown, a refresh leaves them in place until the server
    // answers.
    if (page == 1 && state().items.empty() && !state().expiringDays) {
      auto cached = co_await repository_->getCachedStockItemsPage(state().lowStockOnly, kPageSize, state().searchQuery,
                                                                  state().warehouseId);
      if (!current(request)) co_return;
      if (!cached.results.empty()) publish(std::move(cached), true);
    }
    StockItemsQuery query;
    query.page = page;
    query.pageSize = kPageSize;
    query.warehouseId = state().warehouseId;
    query.lowStock = state().lowStockOnly;
    query.expiringDays = state().expiringDays;
    query.search = state().searchQuery;
    auto answer = co_await repository_->getStockItemsPage(std::move(query));
    if (!current(request)) co_return;
    // The request names no order, so the server's page comes in its own: it takes the device's, which the
    // list showed first, and a row does not move away under the pointer.
    inStockPageOrder(answer.results);
    publish(std::move(answer), false);
  };
  auto failed = [this, request](std::exception_ptr failure) {
    if (current(request)) fail(failure);
  };
  co_await runLoad(steps, failed);
}

async::Task<void> AllStockItemsNotifier::refresh() { co_await loadItems(true); }

async::Task<void> AllStockItemsNotifier::refreshFromCache() {
  auto keep = self();
  const int request = ++requests_;
  // `currentPage` is the next page to load, so a value of 4 means 3 pages are held: one read of 60
  // lines, after which `currentPage` is 4 again. Before the first page has loaded, one page is
  // read.
  const int pages = state().currentPage >= 2 ? state().currentPage - 1 : 1;
  auto steps = [&]() -> async::Task<void> {
    const std::int64_t size = static_cast<std::int64_t>(pages) * kPageSize;
    auto answer = co_await repository_->getCachedStockItemsPage(state().lowStockOnly, size, state().searchQuery,
                                                                state().warehouseId,
                                                                state().expiringDays);
    if (!current(request)) co_return;
    auto next = state();
    // With 60 lines read and a count of 75 there is more to load; at 75 of 75 there is not.
    next.hasMore = static_cast<std::int64_t>(answer.results.size()) < answer.count;
    next.items = std::move(answer.results);
    // The new ticket cut off any load still running, which will no longer clear the flag itself,
    // so it is cleared here.
    next.isLoading = false;
    next.currentPage = pages + 1;
    next.totalCount = answer.count;
    next.error.reset();
    setState(std::move(next));
  };
  auto failed = [this, request](std::exception_ptr failure) {
    if (current(request)) fail(failure);
  };
  co_await runLoad(steps, failed);
}

void AllStockItemsNotifier::fail(std::exception_ptr failure) { setState(failedState(state(), failureText(failure))); }

void AllStockItemsNotifier::reloadWith(AllStockItemsState next) {
  next.items.clear();
  next.currentPage = 1;
  next.hasMore = true;
  // The old total belongs to the former filters and would be wrong until the new page arrives.
  next.totalCount.reset();
  setState(std::move(next));
  // Forced, so that a load still running for the former filters does not stop it; the newer ticket
  // then drops that load's answer.
  async::spawn(loadItems(true), "stock line reload");
}

void AllStockItemsNotifier::applyFilters(StockItemFilters filters) {
  auto next = state();
  next.warehouseId = filters.warehouseId;
  next.lowStockOnly = filters.lowStockOnly;
  next.expiringDays = filters.expiringDays;
  next.searchQuery = std::move(filters.searchQuery);
  next.error.reset();
  reloadWith(std::move(next));
}

void AllStockItemsNotifier::clearFilters() {
  auto next = state();
  next.warehouseId.reset();
  next.lowStockOnly.reset();
  next.expiringDays.reset();
  next.searchQuery.reset();
  reloadWith(std::move(next));
}

void AllStockItemsNotifier::searchItems(std::string text) {
  auto next = state();
  std::string trimmed = trimText(text);
  next.searchQuery = trimmed.empty() ? std::nullopt : std::optional<std::string>(std::move(trimmed));
  next.error.reset();
  // The search changes only its own filter; the warehouse, low stock and expiry filters are
  // carried over in the copied state.
  reloadWith(std::move(next));
}

async::Task<void> rereadOpenStockLists(state::Container& container, std::optional<std::set<std::int64_t>> products) {
  std::vector<async::Task<void>> rereads;
  if (container.exists(productsProvider)) rereads.push_back(container.read(productsProvider.notifier()).refreshFromCache());
  if (container.exists(posProductsProvider)) {
    ProductsNotifier& till = container.read(posProductsProvider.notifier());
    // An empty set still counts as given and goes to the patching call; only an absent one makes
    // the till read its whole list again.
    rereads.push_back(products ? till.refreshTerminalStockFromCache(std::move(*products)) : till.refreshTerminalFromCache());
  }
  if (container.exists(allStockItemsProvider)) rereads.push_back(container.read(allStockItemsProvider.notifier()).refreshFromCache());
  for (auto& reread : rereads) co_await std::move(reread);
}
