/*
 * Keeps one product list, with its categories, units and write results, for two uses: a paged
 * back-office list and a till that holds the whole catalogue. Loads read the device's copy first
 * and then the server, and publish each step through change(). The list loads that count up
 * _loadGeneration check it after their waits and drop what they read once a newer one has begun.
 * Change notices lead to spaced background reloads, which are ignored until _ready is set. Writes
 * go through shared wrappers that record the failure in _lastWrite, patch the list in place and,
 * for some, refresh the peer list.
 */
#include "providers/products_notifier.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>

#include "async/log.hpp"
#include "async/worker.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "core/utils/text.hpp"
#include "data/services/api_service.hpp"
#include "data/services/page_walk.hpp"
#include "data/services/sync_service.hpp"
#include "data/services/write_outcome.hpp"
#include "core/utils/write_key.hpp"
#include "data/services/failure_text.hpp"

using Id = std::int64_t;

namespace {

std::string textOf(const std::exception& failure) { return failureText(failure); }

// How often a till's reload after a change notice looks whether the load in flight has ended.
constexpr async::Duration kLoadInFlightPoll = std::chrono::milliseconds(100);

// `listed` is the number of rows shown so far, not the size of this page. Without a next link, 40
// rows listed of a count of 95 mean more to come, and 95 of 95 mean the end.
bool pageHasMore(const ProductPage& page, std::size_t listed) {
  return (page.next && !page.next->empty()) || static_cast<std::int64_t>(listed) < page.count;
}

}  // namespace

// Reads pages until the walk ends and returns each product id once. Rows can shift between pages
// while the walk runs, so an id may come twice: it keeps its first position and takes its last
// content. Ids 7, 9, 7 give two rows, the later 7 and then 9. A failed page throws to the caller,
// and no partial list is returned.
async::Task<std::vector<Product>> _fetchAllProductPages(ProductPageReader reader, std::optional<int> maxPages) {
  // Pages of 100 are asked for; a server may cut them to 50, so a page of 50 counts as full. More follow while
  // a page links to the next, while fewer rows than the count came, or while a page is full.
  auto received = std::make_shared<std::int64_t>(0);
  // The running count sits behind a shared pointer because the reader is moved into the walk and
  // may be copied there; every copy must add to the same total.
  std::function<async::Task<RowsPage<Product>>(int)> read = [reader, received](int number) -> async::Task<RowsPage<Product>> {
    ProductPage answer = co_await reader(number, 100);
    *received += static_cast<std::int64_t>(answer.results.size());
    RowsPage<Product> page{.rows = std::move(answer.results)};
    // Counts rows as received, before repeated ids are merged. For a count of 230 in pages of 100,
    // the totals 100 and 200 ask for more and 230 does not; the last page of 30 is also below 50,
    // so the walk stops there.
    page.next = (answer.next && !answer.next->empty()) || (answer.count > 0 && *received < answer.count);
    co_return page;
  };
  const RowWalk walk{.pageSize = 50, .fullPage = FullPage::continues, .maxPages = maxPages.value_or(std::numeric_limits<int>::max())};
  WalkedRows<Product> walked = co_await walkRows<Product>(walk, std::move(read));
  std::vector<Product> keyed;
  std::map<Id, std::size_t> positions;
  std::vector<Product> withoutId;
  for (auto& product : walked.rows) {
    // A row without an id cannot be recognised as a repeat, so all of these are kept and placed
    // after the rows with ids.
    if (!product.id) {
      withoutId.push_back(std::move(product));
      continue;
    }
    // try_emplace leaves an existing position untouched, so a repeated id yields the index of its
    // first row, which is then overwritten.
    const auto [at, added] = positions.try_emplace(*product.id, keyed.size());
    if (added) {
      keyed.push_back(std::move(product));
    } else {
      keyed[at->second] = std::move(product);
    }
  }
  keyed.insert(keyed.end(), std::make_move_iterator(withoutId.begin()), std::make_move_iterator(withoutId.end()));
  co_return keyed;
}

// A notifier that does not load its products at the start is the till's: it stays in terminal mode
// for life and gets its products through loadForTerminal. The subscriptions begin here, but
// notices that ask for a reload have no effect until _ready is set.
ProductsNotifier::ProductsNotifier(std::shared_ptr<ProductRepository> repository, std::function<void()> refreshPeer,
                                   bool loadProductsInitially)
    : SafeStateNotifier(ProductsState{}),
      _repository(std::move(repository)),
      _refreshPeer(std::move(refreshPeer)),
      _terminalMode(!loadProductsInitially) {
  notices_ = SyncService::instance().changesFor(kWatchedTypes).listen([this](const RealtimeEvent&) { _scheduleSyncRefresh(); });
  stockChanges_ = SyncService::instance().stockChangedProducts().listen([this](const std::set<Id>& ids) {
    async::spawn(applyStockChange(ids), "patching the till's stock");
  });
  lookupsChanges_ = ProductRepository::lookupsChanged().listen([this](const std::monostate&) {
    async::spawn(_reloadLookupsFromCache(), "reloading the catalogue lookups");
  });
  // The first load holds the notifier by its shared pointer, which exists once construction is over.
  async::Loop::current().post([token = lifetime_.token(), this, loadProductsInitially] {
    // The destructor ends the lifetime behind this token. A start that is still queued by then
    // finds the token spent and leaves `this` alone.
    if (token) async::spawn(initialLoad(loadProductsInitially), "loading the product list");
  });
}

ProductsNotifier::~ProductsNotifier() {
  lifetime_.end();
  notices_.cancel();
  stockChanges_.cancel();
  lookupsChanges_.cancel();
}

// Runs when a till load leaves its scope, by return or by exception, and lets go whoever waits in
// untilWhole. If a newer load has raised the generation, the waiters are left to that load.
ProductsNotifier::FillEnd::~FillEnd() {
  if (generation == notifier->_loadGeneration) notifier->endFill();
}

// The fill is ended first so that nobody stays suspended in untilWhole for a list that will not
// come any more.
void ProductsNotifier::dispose() {
  endFill();
  _syncRefreshTimer.cancel();
  notices_.cancel();
  stockChanges_.cancel();
  lookupsChanges_.cancel();
}

// Each step has its own try block, so a product list that cannot be loaded does not keep the
// categories and units from loading.
async::Task<void> ProductsNotifier::initialLoad(bool withProducts) {
  auto self = shared_from_this();
  if (withProducts) {
    try {
      co_await loadProducts();
    } catch (const std::exception&) {
    }
  }
  try {
    co_await loadCategories();
  } catch (const std::exception&) {
  }
  try {
    co_await loadUnits();
  } catch (const std::exception&) {
  }
  // Only the back-office list becomes ready here, once its first loads are over; the till becomes
  // ready in loadForTerminal. Until then _scheduleSyncRefresh drops notices, which would only
  // repeat the first load.
  if (withProducts) _ready = true;
}

// The price range is left out on purpose of reads of the device's copy; loadPage and
// refreshInPlace add it before they ask the server.
ProductPageQuery ProductsNotifier::cachedQuery(int page, int pageSize) const {
  const ProductsState& s = state();
  return ProductPageQuery{.page = page,
                          .pageSize = pageSize,
                          .search = s.searchQuery,
                          .categoryId = s.selectedCategoryId,
                          .isActive = s.showOnlyActive,
                          .stockStatus = s.stockStatus,
                          .warehouseId = s.warehouseId,
                          .inWarehouseId = s.inWarehouseId};
}

// ---- list mode ----

async::Task<void> ProductsNotifier::loadProducts(bool refresh) {
  auto self = shared_from_this();
  co_await loadPage(refresh, async::Duration::zero());
}

// Shows one page twice: at once from the device's copy, then as the server has it. A refresh
// starts again at page 1 and overtakes a load in flight, while a request for the next page gives
// way to one. If the server fails, rows already shown from the device stay, with the error beside
// them.
async::Task<void> ProductsNotifier::loadPage(bool refresh, async::Duration serverDelay) {
  auto self = shared_from_this();
  if (state().isLoading && !refresh) co_return;
  // Must come before the hasMore check below: a list that had reached its end would otherwise
  // refuse to refresh.
  if (refresh) change({.currentPage = 1, .hasMore = true});
  if (!state().hasMore) co_return;
  const int generation = ++_loadGeneration;
  // Remembers how many deletions were known before the reads. A product deleted while they run may
  // still be in their answers, and withoutDeletedSince takes it out again.
  const std::size_t deletions = _deletedIds.size();
  const int page = state().currentPage;
  // Both answers are appended to this same starting list, so the server's rows take the place of
  // the device's instead of following them. With 40 rows shown and a page of 20, the list grows to
  // 60 from the device and is 60 again after the server.
  const ProductList base = refresh ? ProductList() : state().products;
  ProductPageQuery query = cachedQuery(page, kPageSize);
  change({.isLoading = true, .error = std::optional<std::string>()});
  try {
    const auto cached = co_await _repository->getCachedProductsPage(query);
    if (generation != _loadGeneration) co_return;
    if (cached && !cached->results.empty()) {
      ProductList products = withoutDeletedSince(base.followedBy(cached->results), deletions);
      const bool more = pageHasMore(*cached, products.size());
      change({.products = std::move(products),
              .error = std::optional<std::string>(),
              .currentPage = page + 1,
              .hasMore = more,
              .totalCount = std::optional<std::int64_t>(cached->count)});
    }
    if (serverDelay > async::Duration::zero()) {
      // This wait is what keeps typing from sending a request for each letter. Every new search
      // raises the generation, so an older one wakes up, sees that it is outdated and ends before
      // it reaches the server; its rows from the device were shown without delay.
      co_await async::sleep(serverDelay);
      if (generation != _loadGeneration) co_return;
    }
    query.minPrice = state().minPrice;
    query.maxPrice = state().maxPrice;
    query.inWarehouseId = state().inWarehouseId;
    ProductPage answer = co_await _repository->getProductsPage(query);
    if (generation != _loadGeneration) co_return;
    ProductRepository::inDevicePageOrder(answer.results, query);
    ProductList products = withoutDeletedSince(base.followedBy(answer.results), deletions);
    const bool more = pageHasMore(answer, products.size());
    change({.products = std::move(products),
            .isLoading = false,
            .error = std::optional<std::string>(),
            .currentPage = page + 1,
            .hasMore = more,
            .totalCount = std::optional<std::int64_t>(answer.count)});
  } catch (const std::exception& failure) {
    // An outdated load must stay silent about its failure too, because isLoading and the error
    // text now belong to the newer load.
    if (generation != _loadGeneration) co_return;
    change({.isLoading = false, .error = textOf(failure)});
  }
}

async::Task<void> ProductsNotifier::refresh() {
  auto self = shared_from_this();
  co_await loadProducts(true);
  co_await loadCategories();
  co_await loadUnits();
}

// Shows the first page of the device's copy again without asking the server, and so also shortens
// a longer list to that page. Only when the device has nothing and nothing is shown does it turn
// into a full load.
async::Task<void> ProductsNotifier::refreshFromCache() {
  auto self = shared_from_this();
  const int generation = ++_loadGeneration;
  const std::size_t deletions = _deletedIds.size();
  const auto cached = co_await _repository->getCachedProductsPage(cachedQuery(1, kPageSize));
  if (generation != _loadGeneration) co_return;
  if (cached && !cached->results.empty()) {
    const bool more = pageHasMore(*cached, cached->results.size());
    change({.products = withoutDeletedSince(ProductList(cached->results), deletions),
            .isLoading = false,
            .error = std::optional<std::string>(),
            .currentPage = 2,
            .hasMore = more,
            .totalCount = std::optional<std::int64_t>(cached->count)});
    co_return;
  }
  if (state().products.empty()) {
    co_await loadProducts(true);
  } else if (state().isLoading) {
    // Raising the generation above has cut off the load that was in flight, and that load will no
    // longer clear its flag. Without this line the list would show as loading for good.
    change({.isLoading = false});
  }
}

// Background reload that keeps the user's place: it asks for as many rows as are shown in a single
// request, leaves isLoading alone and swallows failures. It gives way to a load in flight, and a
// load begun meanwhile makes its answer void.
async::Task<void> ProductsNotifier::refreshInPlace() {
  auto self = shared_from_this();
  if (state().isLoading) co_return;
  if (state().products.empty()) {
    co_await loadProducts(true);
    co_return;
  }
  const auto shown = static_cast<int>(state().products.size());
  // Rounds the rows shown up to whole pages, so that the next page number below still fits. If
  // kPageSize were 20, 45 rows would give (45 + 19) / 20 = 3 pages, hence 60 rows, and loading
  // would go on at page 4. One request asks for at most 500 rows.
  const int pageSize = std::clamp((shown + kPageSize - 1) / kPageSize * kPageSize, kPageSize, 500);
  const int generation = ++_loadGeneration;
  ProductPageQuery query = cachedQuery(1, pageSize);
  query.minPrice = state().minPrice;
  query.maxPrice = state().maxPrice;
  try {
    ProductPage answer = co_await _repository->getProductsPage(query);
    if (generation != _loadGeneration) co_return;
    if (answer.results.empty()) co_return;  // keeps the rows shown
    ProductRepository::inDevicePageOrder(answer.results, query);
    const bool more = static_cast<std::int64_t>(answer.results.size()) < answer.count;
    change({.products = ProductList(std::move(answer.results)),
            .error = std::optional<std::string>(),
            .currentPage = pageSize / kPageSize + 1,
            .hasMore = more,
            .totalCount = std::optional<std::int64_t>(answer.count)});
  } catch (const std::exception&) {
    // A background reload keeps the list and shows nothing.
  }
}

// Merges a burst of change notices into one reload. While a timer is set, further notices need
// nothing, since the reload will run after them.
void ProductsNotifier::_scheduleSyncRefresh() {
  if (!_ready || _syncRefreshTimer.active()) return;
  async::Loop& loop = async::Loop::current();
  const async::TimePoint now = loop.now();
  // A stock change is patched into the till's rows directly by applyStockChange. Notices that
  // arrive shortly after such a patch are dropped, so a sale does not cause the whole catalogue to
  // be read again.
  if (_terminalMode && _lastStockPatchAt && now - *_lastStockPatchAt < kStockPatchQuiet) return;
  const async::Duration interval = _terminalMode ? kTerminalRefreshSpacing : kListRefreshSpacing;
  // With no earlier reload the elapsed time counts as a full interval and the delay is zero. If
  // the spacing were 30 seconds and the last reload 10 seconds ago, the timer would wait 20.
  const async::Duration elapsed = _lastSyncRefreshAt ? now - *_lastSyncRefreshAt : interval;
  const async::Duration delay = elapsed < interval ? interval - elapsed : async::Duration::zero();
  std::weak_ptr<StateNotifier<ProductsState>> weak = weak_from_this();
  // The timer holds the notifier only weakly, so a waiting reload does not keep an abandoned list
  // alive. The strong pointer taken inside covers the callback itself.
  _syncRefreshTimer = loop.startTimer(delay, [this, weak] {
    auto self = weak.lock();
    if (!self) return;
    _lastSyncRefreshAt = async::Loop::current().now();
    if (!mounted()) return;
    if (_terminalMode) {
      // A load in flight may have read the device before the change: the reload follows it rather than
      // racing it, which would throw away the whole catalogue read so far.
      auto reload = [](std::shared_ptr<StateNotifier<ProductsState>> kept, ProductsNotifier* till) -> async::Task<void> {
        while (kept && till->mounted() && till->state().isLoading) co_await async::sleep(kLoadInFlightPoll);
        if (till->mounted()) co_await till->reloadTerminalAfterNotice();
      };
      // The notifier is passed as an argument, not captured: a coroutine keeps its parameters in
      // its own frame, while the lambda object is gone as soon as this callback returns.
      async::spawn(reload(self, this), "reloading the till's products");
    } else {
      async::spawn(refreshInPlace(), "reloading the product list");
    }
  });
}

namespace {

// The lookups rule of the list: the local copy when it has any (and, online, a download after it);
// else the download. When the download fails the local copy stands in, and only an empty one reports
// the failure.
template <typename T, typename Cached, typename Fetch, typename Set, typename Fail>
async::Task<void> loadLookups(ProductRepository& repository, Cached cached, Fetch fetch, Set set, Fail fail) {
  // The failure is carried out of the handler because C++ does not allow co_await inside a catch
  // block, and the second look at the local copy has to wait.
  std::optional<std::string> failure;
  try {
    const std::vector<T> stored = co_await cached();
    if (!stored.empty()) {
      set(stored, true);
      // Offline with rows from the device is a good end, not a failure. With no rows the download
      // is tried regardless, so that there is an error to report.
      if (!co_await repository.isOnline()) co_return;
    }
    set(co_await fetch(), false);
    co_return;
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  std::vector<T> stored;
  try {
    // A failure of this second read is ignored, so the user sees the reason why the download
    // failed.
    stored = co_await cached();
  } catch (const std::exception&) {
  }
  if (!stored.empty()) {
    set(stored, true);
  } else {
    fail(*failure);
  }
}

}  // namespace

async::Task<void> ProductsNotifier::loadCategories() {
  auto self = shared_from_this();
  auto repository = _repository;
  auto cached = [repository]() { return repository->getCachedActiveCategories(); };
  // The download goes into the device's copy and is read back from there, so the rows shown first
  // and the rows shown after it come through the same query.
  auto fetch = [this, repository]() -> async::Task<std::vector<Category>> {
    co_await lookups_.refreshCategoryCache();
    co_return co_await repository->getCachedActiveCategories();
  };
  // Rows from the device clear the error text, while downloaded rows leave it as it stands.
  auto set = [this](std::vector<Category> categories, bool clearError) {
    if (clearError) {
      change({.categories = std::move(categories), .error = std::optional<std::string>()});
    } else {
      change({.categories = std::move(categories)});
    }
  };
  auto fail = [this](const std::string& text) { change({.error = text}); };
  co_await loadLookups<Category>(*repository, cached, fetch, set, fail);
}

async::Task<void> ProductsNotifier::loadUnits() {
  auto self = shared_from_this();
  auto cached = [this]() { return lookups_.getCachedUnits(true); };
  auto fetch = [this]() { return lookups_.getUnits(); };
  auto set = [this](std::vector<UnitOfMeasurement> units, bool clearError) {
    if (clearError) {
      change({.units = std::move(units), .error = std::optional<std::string>()});
    } else {
      change({.units = std::move(units)});
    }
  };
  auto fail = [this](const std::string& text) { change({.error = text}); };
  co_await loadLookups<UnitOfMeasurement>(*_repository, cached, fetch, set, fail);
}

// Both lists are read before the state changes, so screens get them in one step, and a failure of
// either read leaves both as they were.
async::Task<void> ProductsNotifier::_reloadLookupsFromCache() {
  auto self = shared_from_this();
  try {
    auto categories = co_await _repository->getCachedActiveCategories();
    auto units = co_await lookups_.getCachedUnits(true);
    if (mounted()) change({.categories = std::move(categories), .units = std::move(units)});
  } catch (const std::exception&) {
    // The lookups shown stay; the next change reloads them.
  }
}

// The filters are in the state before the load starts, because loadPage builds its query from
// there. The reset to page 1 belongs to every filter change, since page numbers of the old result
// mean nothing in the new one.
void ProductsNotifier::setFilters(ProductsState::Change filters, async::Duration serverDelay) {
  filters.currentPage = 1;
  filters.hasMore = true;
  change(std::move(filters));
  async::spawn(loadPage(true, serverDelay), "loading the product list");
}

void ProductsNotifier::searchProducts(const std::string& text) {
  // An empty text removes the search. In a Change, a field set to an empty optional clears the
  // value, while a field left out keeps it.
  setFilters({.searchQuery = text.empty() ? std::optional<std::string>() : std::optional<std::string>(text)},
             kSearchServerDelay);
}

void ProductsNotifier::filterByCategory(std::optional<Id> categoryId) { setFilters({.selectedCategoryId = categoryId}); }

// Sets the filter and does not flip it: a call without a value gives true, whatever was set
// before.
void ProductsNotifier::toggleShowOnlyActive(std::optional<bool> value) {
  setFilters({.showOnlyActive = std::optional<bool>(value.value_or(true))});
}

void ProductsNotifier::filterByPriceRange(std::optional<double> minPrice, std::optional<double> maxPrice) {
  setFilters({.minPrice = minPrice, .maxPrice = maxPrice});
}

void ProductsNotifier::filterByStockStatus(std::optional<std::string> status) { setFilters({.stockStatus = status}); }

void ProductsNotifier::showWarehouse(std::optional<Id> warehouseId) {
  setFilters({.warehouseId = warehouseId, .inWarehouseId = warehouseId});
}

void ProductsNotifier::clearFilters() {
  setFilters({.searchQuery = std::optional<std::string>(),
              .selectedCategoryId = std::optional<Id>(),
              .showOnlyActive = std::optional<bool>(true),
              .minPrice = std::optional<double>(),
              .maxPrice = std::optional<double>(),
              .stockStatus = std::optional<std::string>(),
              .warehouseId = std::optional<Id>(),
              .inWarehouseId = std::optional<Id>()});
}

// Works beside the list: it neither reads the filters nor changes the state, and a failure goes to
// the caller as an exception.
async::Task<std::vector<Product>> ProductsNotifier::loadAllProductsForSelection() {
  auto self = shared_from_this();
  std::shared_ptr<ProductRepository> repository = _repository;
  ProductPageReader reader = [repository](int page, int pageSize) -> async::Task<ProductPage> {
    ProductPageQuery query{.page = page, .pageSize = pageSize, .isActive = true};
    co_return co_await repository->getProductsPage(std::move(query));
  };
  // No page cap here either: a picker offers every active product.
  co_return co_await _fetchAllProductPages(std::move(reader), std::nullopt);
}

// ---- terminal mode ----

template <typename Entry>
async::Task<ProductList> ProductsNotifier::listOf(std::vector<Entry> products) {
  // Short lists are wrapped right here, as a trip to another thread is not worth it. Longer ones
  // go to a worker that is created at first need and then kept for later loads.
  if (products.size() < kWrapOffThreadFrom) co_return ProductList(std::move(products));
  if (!wrapper_) wrapper_ = std::make_shared<async::Worker>("product list");
  // The local pointer keeps the worker alive until its job is done. The job refers to `products`
  // in this coroutine's frame, which stays valid only because the result is awaited here; the job
  // must not be left to run on its own.
  const std::shared_ptr<async::Worker> wrapper = wrapper_;
  auto wrap = [&products] {
    ProductList list(std::move(products));
    std::vector<Entry>().swap(products);  // the moved-from shells go here too
    // What the till's filters search is made here as well, before the list is shared.
    list.searchTexts();
    // The sellable part has search texts of its own, and they too are prepared on the worker, so
    // that the first search at the till does not have to do it.
    list.sellable().searchTexts();
    return list;
  };
  co_return co_await wrapper->run(wrap);
}

// The final step of each whole-catalogue load. With hasMore false, a request for a next page ends
// at once in loadPage.
void ProductsNotifier::publishWholeList(ProductList products) {
  const auto count = static_cast<std::int64_t>(products.size());
  change({.products = std::move(products),
          .isLoading = false,
          .error = std::optional<std::string>(),
          .currentPage = 1,
          .hasMore = false,
          .totalCount = std::optional<std::int64_t>(count)});
  // Comes after the change, so that a scan or search resumed by it finds the complete list in the
  // state.
  endFill();
}

void ProductsNotifier::endFill() {
  if (!_filling) return;
  // The member is emptied before the completion is announced, so whatever resumes sees no fill in
  // progress and a new one can begin with its own completer.
  async::Completer<> filled = std::move(*_filling);
  _filling.reset();
  filled.complete();
}

// Returns at once when no partial list is being filled. It also returns when the load fails or the
// notifier is disposed, so callers cannot take its return as proof that the list is whole.
async::Task<void> ProductsNotifier::untilWhole() {
  if (!_filling) co_return;
  // Waits on a copy, because endFill empties the member while this coroutine is suspended.
  const async::Completer<> filled = *_filling;
  co_await filled.task();
}

async::Task<void> ProductsNotifier::showFirstPage(int generation, std::optional<bool> isActive, std::optional<Id> warehouseId) {
  ProductPageQuery query{.isActive = isActive, .warehouseId = warehouseId, .inWarehouseId = state().inWarehouseId};
  std::vector<std::shared_ptr<const Product>> first;
  try {
    first = co_await _repository->getCachedCatalogueStart(std::move(query), kTerminalFirstPage);
  } catch (const std::exception& failure) {
    // The whole read that follows reports what fails for good.
    async::logWarning("The till's first products could not be read: {}", failure.what());
    co_return;
  }
  // The first products may only fill an empty till. If the whole list or a newer load was quicker,
  // showing them now would replace a full list with a short one.
  if (generation != _loadGeneration || first.empty() || !state().products.empty()) co_return;
  // An open fill is kept, so those already waiting on it go on to wait for this load. The total
  // stays unknown below, since only the start of the catalogue has been read.
  if (!_filling) _filling.emplace();
  change({.products = ProductList(std::move(first)), .isLoading = true, .currentPage = 1, .hasMore = true,
          .totalCount = std::optional<std::int64_t>()});
}

// Holds the same filters that the till's whole reads send, so that reloadTerminalAfterNotice can
// tell whether the list shown still answers the current choice. Price range and stock status are
// absent because those reads do not use them.
ProductsNotifier::TerminalFilters ProductsNotifier::terminalFilters() const {
  const ProductsState& s = state();
  return {.categoryId = s.selectedCategoryId,
          .search = s.searchQuery,
          .isActive = s.showOnlyActive,
          .warehouseId = s.warehouseId,
          .inWarehouseId = s.inWarehouseId};
}

async::Task<ProductsNotifier::WholeCache> ProductsNotifier::readWholeCache(std::optional<Id> categoryId,
                                                                           std::optional<std::string> search,
                                                                           std::optional<bool> isActive,
                                                                           std::optional<Id> warehouseId) {
  auto self = shared_from_this();
  WholeCache cached;
  // The filters are fixed before the first wait and the query below takes inWarehouseId from them,
  // not from the state, which may change meanwhile. The record thus describes exactly the read
  // that was made.
  cached.read.filters = {.categoryId = categoryId,
                         .search = search,
                         .isActive = isActive,
                         .warehouseId = warehouseId,
                         .inWarehouseId = state().inWarehouseId};
  // Taken before the read: a write that lands while it runs makes the next notice read again.
  cached.read.mark = co_await _repository->getCachedCatalogueMark();
  // One read of the device's copy for the whole catalogue: a page walk would read and decode the whole
  // table again for every page.
  ProductPageQuery query{.search = std::move(search),
                         .categoryId = categoryId,
                         .isActive = isActive,
                         .warehouseId = warehouseId,
                         .inWarehouseId = cached.read.filters.inWarehouseId};
  auto products = co_await _repository->getSharedCachedCatalogue(std::move(query));
  // No answer leaves the products empty, and both callers treat that as nothing usable on the
  // device: one asks the server, the other keeps the list shown.
  if (products) cached.products = std::move(*products);
  co_return cached;
}

// Saves a full read when a notice brought nothing new to the device. The write mark of the list
// shown is compared with the present one: if they are equal, only the server is asked, and not too
// often; if they differ, or the filters have changed, the whole list is loaded again.
async::Task<void> ProductsNotifier::reloadTerminalAfterNotice() {
  auto self = shared_from_this();
  if (_listRead && _listRead->filters == terminalFilters()) {
    const sql::WriteMark listed = _listRead->mark;
    const int generation = _loadGeneration;
    // Loading from here, as for the reload itself: what waits for a reload to end waits for the look too.
    change({.isLoading = true});
    std::optional<sql::WriteMark> now;
    try {
      now = co_await _repository->getCachedCatalogueMark();
    } catch (const std::exception&) {
      // The reload below reports what fails.
    }
    // A newer load has taken over and will clear isLoading itself, so the flag is left alone here.
    if (!mounted() || generation != _loadGeneration) co_return;
    // The record is checked a second time because a server refresh may have replaced the list, and
    // dropped the record, while the mark was being read.
    if (now && *now == listed && _listRead && _listRead->mark == listed) {
      // Nothing of the device's catalogue was written since the list was read: only the server may have news.
      change({.isLoading = false});
      refreshTerminalFromServerIfDue(true, terminalFilters());
      co_return;
    }
  }
  co_await _loadAllForTerminal(true);
}

void ProductsNotifier::refreshTerminalFromServerIfDue(bool fromChangeHint, const TerminalFilters& filters) {
  const async::TimePoint now = async::Loop::current().now();
  // The spacing holds back only refreshes caused by notices; a load that was asked for goes to the
  // server each time.
  if (fromChangeHint && _lastServerRefreshAt && now - *_lastServerRefreshAt < kServerRefreshSpacing) return;
  // Noted at the start, not at the end, so that notices arriving during the refresh do not start
  // another one. A failed refresh clears it again.
  _lastServerRefreshAt = now;
  async::spawn(_refreshAllTerminalProductsFromServer(filters.categoryId, filters.search, filters.isActive, filters.warehouseId),
               "refreshing the till's products from the server");
}

async::Task<std::vector<Product>> ProductsNotifier::readWholeServer(std::optional<Id> categoryId,
                                                                    std::optional<std::string> search,
                                                                    std::optional<bool> isActive,
                                                                    std::optional<Id> warehouseId) {
  auto self = shared_from_this();
  std::shared_ptr<ProductRepository> repository = _repository;
  ProductPageReader reader = [this, self, repository, categoryId, search, isActive, warehouseId](
                                 int page, int pageSize) -> async::Task<ProductPage> {
    ProductPageQuery query{.page = page,
                           .pageSize = pageSize,
                           .search = search,
                           .categoryId = categoryId,
                           .isActive = isActive,
                           .warehouseId = warehouseId,
                           .inWarehouseId = state().inWarehouseId};
    co_return co_await repository->getProductsPage(std::move(query));
  };
  // No page cap: the till sells and scans every product of the catalogue.
  co_return co_await _fetchAllProductPages(std::move(reader), std::nullopt);
}

void ProductsNotifier::loadForTerminal(std::optional<Id> warehouseId) {
  // Search and category are cleared and the warehouse set before the load begins, because the load
  // copies its filters from the state.
  change({.error = std::optional<std::string>(),
          .searchQuery = std::optional<std::string>(),
          .selectedCategoryId = std::optional<Id>(),
          .warehouseId = warehouseId});
  _ready = true;
  async::spawn(_loadAllForTerminal(false), "loading the till's products");
}

async::Task<void> ProductsNotifier::refreshTerminalFromCache() {
  auto self = shared_from_this();
  const int generation = ++_loadGeneration;
  // Declared after `self` on purpose: locals are destroyed in reverse order, so the notifier is
  // still held when this guard's destructor uses it.
  const FillEnd fillEnd{this, generation};
  const ProductsState captured = state();
  auto cached = co_await readWholeCache(captured.selectedCategoryId, captured.searchQuery, captured.showOnlyActive,
                                        captured.warehouseId);
  // An empty copy on the device does not wipe the products the till is showing.
  if (generation != _loadGeneration || cached.products.empty()) co_return;
  auto list = co_await listOf(std::move(cached.products));
  if (generation != _loadGeneration) co_return;
  publishWholeList(std::move(list));
  _listRead = std::move(cached.read);
}

// Loads the till's whole catalogue from the device, publishes it and then lets the server bring it
// up to date in the background. Only if the device has nothing does the load itself wait for the
// server's pages. Filters are copied before the first wait, so each step uses the same ones.
async::Task<void> ProductsNotifier::_loadAllForTerminal(bool fromChangeHint) {
  auto self = shared_from_this();
  const int generation = ++_loadGeneration;
  const auto warehouseId = state().warehouseId;
  const auto categoryId = state().selectedCategoryId;
  const auto search = state().searchQuery;
  const auto isActive = state().showOnlyActive;
  // Whatever way this load ends, a scan or search waiting for the whole list goes on unless a newer load
  // took over.
  const FillEnd fillEnd{this, generation};
  change({.isLoading = true, .error = std::optional<std::string>()});
  try {
    // An empty till shows the first products while the rest are read and decoded. The whole read is asked
    // for at once, behind the first products' read: it does not wait for them to be decoded and shown, and
    // whatever it finds is published after them.
    std::optional<async::Task<void>> firstPage;
    // The quick first page is only for a fresh, unfiltered till. After a notice, or with rows
    // already on screen, it would show less than before.
    if (!fromChangeHint && state().products.empty() && !categoryId && !search) {
      firstPage.emplace(showFirstPage(generation, isActive, warehouseId));
    }
    WholeCache cached;
    std::exception_ptr failure;
    try {
      cached = co_await readWholeCache(categoryId, search, isActive, warehouseId);
    } catch (...) {
      // Held back and thrown again after the first page has been awaited. Leaving at once would
      // abandon that task, and it could still set isLoading after the error had been reported.
      failure = std::current_exception();
    }
    if (firstPage) co_await std::move(*firstPage);
    if (failure) std::rethrow_exception(failure);
    if (generation != _loadGeneration) co_return;
    if (!cached.products.empty()) {
      auto list = co_await listOf(std::move(cached.products));
      if (generation != _loadGeneration) co_return;
      publishWholeList(std::move(list));
      // Remembers filters and write mark of the read behind this list, which is what the next
      // notice compares against.
      _listRead = cached.read;
      refreshTerminalFromServerIfDue(fromChangeHint, cached.read.filters);
      co_return;
    }
    auto fetched = co_await readWholeServer(categoryId, search, isActive, warehouseId);
    if (generation != _loadGeneration) co_return;
    auto list = co_await listOf(std::move(fetched));
    if (generation != _loadGeneration) co_return;
    // A list from the server has no write mark of the device's copy to compare with, so the record
    // is dropped and the next notice leads to a full read.
    _listRead.reset();
    publishWholeList(std::move(list));
  } catch (const std::exception& failure) {
    if (generation != _loadGeneration) co_return;
    change({.isLoading = false, .error = textOf(failure)});
  }
}

async::Task<void> ProductsNotifier::_refreshAllTerminalProductsFromServer(std::optional<Id> categoryId,
                                                                          std::optional<std::string> search,
                                                                          std::optional<bool> isActive,
                                                                          std::optional<Id> warehouseId) {
  auto self = shared_from_this();
  try {
    if (!co_await _repository->isOnline()) co_return;
    auto fetched = co_await readWholeServer(categoryId, search, isActive, warehouseId);
    // An empty answer does not clear the till, and an answer for a warehouse that is no longer
    // chosen is dropped. The warehouse is checked again after the list has been wrapped, since
    // that may wait too.
    if (state().warehouseId != warehouseId || fetched.empty() || !mounted()) co_return;
    auto list = co_await listOf(std::move(fetched));
    if (state().warehouseId != warehouseId || !mounted()) co_return;
    _listRead.reset();
    publishWholeList(std::move(list));
  } catch (const std::exception&) {
    _lastServerRefreshAt.reset();  // the next change notice tries the server again
  }
}

// Rereads the stock of only those changed products that the till lists, which is much cheaper than
// a reload of the catalogue. It needs a chosen warehouse, as the figures are those of one
// warehouse.
async::Task<void> ProductsNotifier::applyStockChange(std::set<Id> productIds) {
  auto self = shared_from_this();
  if (!_terminalMode || !_ready || !state().warehouseId) co_return;
  _lastStockPatchAt = async::Loop::current().now();
  const Id warehouseId = *state().warehouseId;
  std::vector<Product> touched;
  for (const auto& product : state().products) {
    if (product.id && productIds.contains(*product.id)) touched.push_back(product);
  }
  if (touched.empty()) co_return;
  try {
    const auto refreshed = co_await _repository->withCachedWarehouseStock(std::move(touched), warehouseId);
    if (!mounted() || state().warehouseId != warehouseId) co_return;
    std::map<Id, Product> byId;
    for (const auto& product : refreshed) {
      if (product.id) byId[*product.id] = product;
    }
    // The new rows are merged into the list as it stands now, not as it stood before the read, so
    // changes made in between are kept.
    change({.products = state().products.replacing(byId)});
  } catch (const std::exception& failure) {
    async::logWarning("The till's stock could not be refreshed: {}", failure.what());
  }
}

async::Task<void> ProductsNotifier::refreshTerminalStockFromCache(std::set<Id> productIds) {
  auto self = shared_from_this();
  if (!_ready) co_return;
  // The patch is enough only when the list is whole and not narrowed by inWarehouseId; in all
  // other cases the list is read anew from the device.
  if (_terminalMode && whole() && state().warehouseId && !state().inWarehouseId) {
    co_await applyStockChange(std::move(productIds));
    co_return;
  }
  co_await refreshTerminalFromCache();
}

// Lowers the stock shown right after a sale, in the state only; nothing is written to the device
// here. Lines of the same product are added up first: 2 packs of 12 and 3 single units make 27.
void ProductsNotifier::applyTerminalSaleStockChange(const std::vector<CartItem>& lines) {
  std::map<Id, double> sold;
  for (const auto& line : lines) {
    const double amount = line.quantity * line.unitsPerItem;
    // Written as a negated comparison so that an amount that is not a number is skipped as well as
    // zero and negative ones.
    if (!line.product.id || !(amount > 0) || !line.product.trackInventory) continue;
    sold[*line.product.id] += amount;
  }
  if (sold.empty() || state().products.empty()) return;
  std::map<Id, Product> replaced;
  for (const auto& product : state().products) {
    const auto found = product.id ? sold.find(*product.id) : sold.end();
    if (found == sold.end() || !(found->second > 0)) continue;
    double stock = product.stockQuantity - found->second;
    // Selling 27 from a stock of 20 shows 0, or -7 when the product may be sold on backorder.
    if (!product.allowBackorder) stock = std::max(stock, 0.0);
    replaced.insert_or_assign(*product.id, _copyProductWithStock(product, stock));
  }
  if (!replaced.empty()) change({.products = state().products.replacing(replaced)});
}

// Recomputes the fields that depend on the stock, so that a row never shows a new quantity beside
// old flags. With a threshold of 5 and a reorder point of 8, a stock of 8 already counts as low,
// since the larger of the two decides; at a cost of 2.50 its value is 20.
Product ProductsNotifier::_copyProductWithStock(const Product& product, double stock) {
  Product copy = product;
  copy.stockQuantity = stock;
  copy.isLowStock = product.isActive && product.trackInventory && stock <= std::max(product.lowStockThreshold, product.reorderPoint);
  copy.isOutOfStock = stock <= 0;
  copy.inventoryValue = stock * product.costPrice;
  copy.updatedAt = currentTimestamp();
  return copy;
}

// Adds matches from the server that the list does not have yet, without touching the search or the
// total. Texts shorter than two bytes after trimming are not sent, and being offline or failing
// leaves the list as it is.
async::Task<void> ProductsNotifier::findOnServer(std::string text) {
  auto self = shared_from_this();
  const std::string search = trimText(text);
  if (search.size() < 2) co_return;
  try {
    if (!co_await _repository->isOnline()) co_return;
    if (mounted()) change({.isLoading = true});
    ProductPageQuery query{.page = 1,
                           .pageSize = 50,
                           .search = search,
                           .isActive = state().showOnlyActive,
                           .warehouseId = state().warehouseId};
    ProductPage answer = co_await _repository->getProductsPage(std::move(query));
    if (!mounted()) co_return;
    // Collected after the answer has come, so products that joined the list during the request are
    // not added twice.
    std::set<Id> listed;
    for (const auto& product : state().products) {
      if (product.id) listed.insert(*product.id);
    }
    std::vector<Product> added;
    for (auto& product : answer.results) {
      if (!product.id || !listed.contains(*product.id)) added.push_back(std::move(product));
    }
    if (added.empty()) {
      change({.isLoading = false});
    } else {
      change({.products = state().products.followedBy(std::move(added)), .isLoading = false});
    }
  } catch (const std::exception&) {
    if (mounted()) change({.isLoading = false});
  }
}

// ---- writes ----

void ProductsNotifier::runPeerRefresh() {
  if (_refreshPeer) _refreshPeer();
}

// Filters out only what was deleted after the mark was taken. With a mark of 2 and three ids
// recorded, just the third is removed. This relies on _deletedIds being appended to and never
// shortened or reordered, or older marks would point at the wrong place.
ProductList ProductsNotifier::withoutDeletedSince(ProductList products, std::size_t mark) const {
  if (mark >= _deletedIds.size()) return products;
  const std::set<std::int64_t> gone(_deletedIds.begin() + static_cast<std::ptrdiff_t>(mark), _deletedIds.end());
  return products.filtered([&gone](const Product& product) { return !product.id || !gone.contains(*product.id); });
}

void ProductsNotifier::putFirst(const Product& product) {
  const auto count = state().totalCount;
  // An unknown total stays unknown; counting up from nothing would present a guess as a figure.
  change({.products = state().products.withFirst(product),
          .totalCount = count ? std::optional<std::int64_t>(*count + 1) : std::optional<std::int64_t>()});
}

// Common frame of the product writes: a failure does not reach the caller as an exception but as
// an empty result, with the details in _lastWrite and the text in the state. onSuccess runs while
// isLoading is still set, so the list is already patched when loading ends.
async::Task<std::optional<Product>> ProductsNotifier::productWrite(std::function<async::Task<Product>()> call,
                                                                   std::function<void(const Product&)> onSuccess) {
  auto self = shared_from_this();
  _lastWrite.begin();
  change({.isLoading = true, .error = std::optional<std::string>()});
  try {
    const Product product = co_await call();
    onSuccess(product);
    change({.isLoading = false});
    co_return product;
  } catch (const std::exception& failure) {
    _lastWrite.fail(std::current_exception(), textOf(failure));
    change({.isLoading = false, .error = _lastWrite.error()});
  }
  co_return std::nullopt;
}

async::Task<std::optional<Product>> ProductsNotifier::createProduct(nlohmann::json data) {
  auto repository = _repository;
  const std::function<async::Task<Product>()> call = [repository, data]() { return repository->createProduct(data); };
  const std::function<void(const Product&)> placed = [this](const Product& product) {
    putFirst(product);
    runPeerRefresh();
  };
  co_return co_await productWrite(call, placed);
}

async::Task<std::optional<Product>> ProductsNotifier::createProductWithImages(nlohmann::json data,
                                                                              std::vector<std::string> imageFiles,
                                                                              std::string key) {
  auto self = shared_from_this();
  auto repository = _repository;
  change({.isLoading = true, .error = std::optional<std::string>()});
  try {
    const Product product = co_await repository->createProductWithImages(std::move(data), std::move(imageFiles), std::move(key));
    putFirst(product);
    runPeerRefresh();
    change({.isLoading = false});
    co_return product;
  } catch (const std::exception& failure) {
    change({.isLoading = false, .error = textOf(failure)});
    // Here the failure is passed on to the caller after the state has been updated, so callers
    // need a handler of their own, unlike with the writes that use productWrite.
    throw;
  }
}

async::Task<std::optional<Product>> ProductsNotifier::duplicateProduct(std::int64_t id) {
  auto repository = _repository;
  const std::function<async::Task<Product>()> call = [repository, id]() { return repository->duplicateProduct(id); };
  const std::function<void(const Product&)> placed = [this](const Product& product) { putFirst(product); };
  co_return co_await productWrite(call, placed);
}

// Works out the list and total after an edit without a reload: the row is replaced where it
// stands, put first if it is new to the list, or removed if its active flag no longer fits the
// filter. The other filters are not looked at.
ProductsState::Change ProductsNotifier::_placeUpdatedProduct(const ProductsState& s, std::int64_t id,
                                                             const Product& updated) {
  const bool listed = std::any_of(s.products.begin(), s.products.end(), [id](const Product& p) { return p.id == id; });
  const bool matches = s.showOnlyActive && updated.isActive == *s.showOnlyActive;
  ProductList products = s.products;
  if (!matches) {
    products = products.without(id);
  } else if (listed) {
    const std::map<Id, Product> byId{{id, updated}};
    products = products.replacing(byId);
  } else {
    products = products.withFirst(updated);
  }
  std::optional<std::int64_t> count = s.totalCount;
  if (count) {
    // From a total of 40, a listed product that is switched off gives 39, an unlisted one that now
    // fits gives 41, and a plain edit leaves 40. The clamp keeps the total from going below zero.
    const std::int64_t delta = matches && !listed ? 1 : (listed && !matches ? -1 : 0);
    count = std::clamp<std::int64_t>(*count + delta, 0, *count + 1);
  }
  return {.products = std::move(products), .totalCount = count};
}

async::Task<std::optional<Product>> ProductsNotifier::updateProduct(std::int64_t id, nlohmann::json data, std::string key) {
  async::logDebug("Updating product {}", id);
  auto repository = _repository;
  const std::function<async::Task<Product>()> call = [repository, id, data, key]() { return repository->updateProduct(id, data, key); };
  const std::function<void(const Product&)> placed = [this, id](const Product& updated) {
    change(_placeUpdatedProduct(state(), id, updated));
    runPeerRefresh();
    async::logDebug("Product {} updated", id);
  };
  co_return co_await productWrite(call, placed);
}

async::Task<bool> ProductsNotifier::productDelete(std::function<async::Task<bool>()> call, std::int64_t id,
                                                  const char* refused) {
  auto self = shared_from_this();
  _lastWrite.begin();
  change({.isLoading = true, .error = std::optional<std::string>()});
  try {
    // A refusal is turned into an exception, so it takes the same path as a failed request and
    // leaves the row in the list.
    if (!co_await call()) throw ApiException(refused);
    // Recorded so that a load already under way, whose answer may still contain the product, does
    // not bring it back; loadPage and refreshFromCache check against this.
    _deletedIds.push_back(id);
    std::optional<std::int64_t> count = state().totalCount;
    if (count) count = std::max<std::int64_t>(*count - 1, 0);
    change({.products = state().products.without(id), .isLoading = false, .totalCount = count});
    runPeerRefresh();
    co_return true;
  } catch (const std::exception& failure) {
    _lastWrite.fail(std::current_exception(), textOf(failure));
    change({.isLoading = false, .error = _lastWrite.error()});
  }
  co_return false;
}

async::Task<bool> ProductsNotifier::deleteProduct(std::int64_t id) {
  auto repository = _repository;
  const std::function<async::Task<bool>()> call = [repository, id]() { return repository->deleteProduct(id); };
  co_return co_await productDelete(call, id, "Product could not be deleted.");
}

async::Task<bool> ProductsNotifier::permanentlyDeleteProduct(std::int64_t id) {
  auto repository = _repository;
  const std::function<async::Task<bool>()> call = [repository, id]() { return repository->permanentlyDeleteProduct(id); };
  co_return co_await productDelete(call, id, "Product could not be permanently deleted.");
}

bool ProductsNotifier::lastWriteOutcomeUnknown() const {
  return _lastWrite.failure() && _lastWrite.outcome() == WriteOutcome::unknown;
}

// When it is not known whether the write took effect, a fixed text says so in place of the error,
// because a plain failure message would invite the user to enter it again.
std::string ProductsNotifier::lastWriteFailureText(const char* fallback) const {
  if (lastWriteOutcomeUnknown()) return kMayHaveBeenRecorded;
  return _lastWrite.errorOr(fallback);
}

// Common frame of the writes on units, categories and variants. Unlike productWrite it does not
// set isLoading, and it clears no earlier error text from the state.
template <typename T>
async::Task<std::optional<T>> ProductsNotifier::lookupWrite(std::function<async::Task<T>()> call, LookupReload reload) {
  auto self = shared_from_this();
  std::optional<T> result;
  _lastWrite.begin();
  try {
    result = co_await call();
  } catch (const std::exception& failure) {
    _lastWrite.fail(std::current_exception(), textOf(failure));
    change({.error = _lastWrite.error()});
    co_return std::nullopt;
  }
  // Reloads only after a successful write. The reload reports its own failure in the state and
  // does not throw it, so the write still returns its result.
  if (reload == LookupReload::units) co_await loadUnits();
  if (reload == LookupReload::categories) co_await loadCategories();
  co_return result;
}

async::Task<std::optional<UnitOfMeasurement>> ProductsNotifier::createUnit(nlohmann::json data, std::string key) {
  auto repository = _repository;
  const std::function<async::Task<UnitOfMeasurement>()> call = [repository, data, key] { return repository->createUnit(data, key); };
  co_return co_await lookupWrite<UnitOfMeasurement>(call, LookupReload::units);
}

async::Task<std::optional<UnitOfMeasurement>> ProductsNotifier::updateUnit(std::int64_t id, nlohmann::json data, std::string key) {
  auto repository = _repository;
  const std::function<async::Task<UnitOfMeasurement>()> call = [repository, id, data, key] {
    return repository->updateUnit(id, data, key);
  };
  co_return co_await lookupWrite<UnitOfMeasurement>(call, LookupReload::units);
}

async::Task<bool> ProductsNotifier::deleteUnit(std::int64_t id, std::string key) {
  auto repository = _repository;
  const std::function<async::Task<bool>()> call = [repository, id, key] { return repository->deleteUnit(id, key); };
  const auto done = co_await lookupWrite<bool>(call, LookupReload::units);
  // A failed request and a refusal both come out as false; lastWriteFailureText tells more after a
  // failure.
  co_return done.value_or(false);
}

async::Task<std::optional<Category>> ProductsNotifier::createCategory(nlohmann::json data, std::string key) {
  auto repository = _repository;
  const std::function<async::Task<Category>()> call = [repository, data, key] { return repository->createCategory(data, key); };
  co_return co_await lookupWrite<Category>(call, LookupReload::categories);
}

async::Task<std::optional<Category>> ProductsNotifier::updateCategory(std::int64_t id, nlohmann::json data,
                                                                      std::optional<std::string> key) {
  auto repository = _repository;
  const std::function<async::Task<Category>()> call = [repository, id, data, key] { return repository->updateCategory(id, data, key); };
  co_return co_await lookupWrite<Category>(call, LookupReload::categories);
}

async::Task<bool> ProductsNotifier::deleteCategory(std::int64_t id) {
  auto repository = _repository;
  const std::function<async::Task<bool>()> call = [repository, id] { return repository->deleteCategory(id); };
  const auto done = co_await lookupWrite<bool>(call, LookupReload::categories);
  co_return done.value_or(false);
}

async::Task<std::optional<ProductVariant>> ProductsNotifier::createVariant(nlohmann::json data, std::optional<std::string> key) {
  if (data.is_object() && data.contains("product")) {
    // Form input may hold the product id as text or as a number, and it is sent on as an integer
    // either way. Both 42 and "42" become 42, while "42a", 4.5, null, an empty text and a number
    // too large for 64 bits become 0. Data without a product entry is passed on unchanged.
    const nlohmann::json& value = data["product"];
    const std::string text = trimText(value.is_string() ? value.get<std::string>() : value.dump());
    std::int64_t productId = 0;
    try {
      std::size_t used = 0;
      productId = std::stoll(text, &used);
      // stoll stops at the first character that is not a digit and reports how far it got. For
      // "42a" it reads 2 of 3 characters, and such a half-read id must not pass as product 42.
      if (used != text.size()) productId = 0;
    } catch (const std::exception&) {
      productId = 0;
    }
    data["product"] = productId;
  }
  async::logDebug("Creating a variant");
  auto repository = _repository;
  const std::function<async::Task<ProductVariant>()> call = [repository, data, key] { return repository->createVariant(data, key); };
  // Variants belong to neither the units nor the categories, so there is no lookup to reload.
  co_return co_await lookupWrite<ProductVariant>(call, LookupReload::none);
}

async::Task<std::optional<ProductVariant>> ProductsNotifier::updateVariant(std::int64_t id, nlohmann::json data) {
  async::logDebug("Updating variant {}", id);
  auto repository = _repository;
  const std::function<async::Task<ProductVariant>()> call = [repository, id, data] { return repository->updateVariant(id, data); };
  co_return co_await lookupWrite<ProductVariant>(call, LookupReload::none);
}

async::Task<bool> ProductsNotifier::deleteVariant(std::int64_t id) {
  async::logDebug("Deleting variant {}", id);
  auto repository = _repository;
  const std::function<async::Task<bool>()> call = [repository, id] { return repository->deleteVariant(id); };
  const auto done = co_await lookupWrite<bool>(call, LookupReload::none);
  co_return done.value_or(false);
}
