/*
 * Supplies the warehouse and stock screens with data from the device's own tables, the server or
 * both. The choice of source differs by read: the low-stock reads prefer the server, the line,
 * movement, location and expiry reads prefer the device, and the transfers show the device's rows
 * first and then the server's. Providers that call `refreshOnChanges` follow stock change notices,
 * while the others keep their value until they are rebuilt or invalidated.
 * `invalidateStockReports` is the manual way to renew the four reports, with calls in quick
 * succession merged.
 */
#include "providers/inventory_providers.hpp"

#include "async/coordination.hpp"
#include "async/log.hpp"
#include "core/utils/product_search.hpp"
#include "core/utils/text.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/local/stock/local_stock_pages.hpp"
#include "data/services/local_db_service.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/warehouse_provider.hpp"
#include "providers/refresh_on_changes.hpp"

// `constinit` has the provider set up before any dynamic initialisation runs, so other globals can
// refer to it whatever the order of the source files.
constinit const state::Provider<std::shared_ptr<WarehouseRepository>> warehouseRepositoryProvider{
    [](state::Ref&) { return std::make_shared<WarehouseRepository>(); }, {.name = "warehouseRepository"}};

namespace {

using json = nlohmann::json;

constexpr const char* kStockNotices = "stock product warehouse stock_movement";
// The two caps serve as the page size of a single read from the device, and the two page counts
// below limit how far a read from the server goes on.
constexpr std::int64_t kCachedLinesCap = 5000;
constexpr std::int64_t kCachedMovementsCap = 2000;
constexpr int kServerLinePages = 50;
constexpr int kServerMovementPages = 20;
constexpr auto kStockChangeBurst = std::chrono::milliseconds(400);

// The pending reload of one container's stock reports.
struct StockReportsReload {
  // Held in a provider, so all callers that use the same container share one merger; a merger made
  // per call would have nothing to merge.
  async::BurstMerger merger{kStockChangeBurst};
};

const state::Provider stockReportsReloadProvider{[](state::Ref&) { return std::make_shared<StockReportsReload>(); },
                                                 {.name = "stockReportsReload"}};

// Every provider here is rebuilt for another business; a restored session opens its business without a
// new epoch, so the schema is watched as well.
void followBusiness(state::Ref& ref) {
  ref.watch(tenantEpochProvider);
  ref.watch(currentSchemaProvider);
}

LocalStockPages& stockPages() { return LocalDbService::instance().area<LocalStockPages>(); }

// Whether a line passes the stock filters that never reach the server.
bool passesStockFilter(const StockItem& line, const std::optional<std::string>& filter) {
  // No filter and "low" both fall through to true; "low" has already gone out with the query. A
  // line with 0 or -2 on hand counts as "out", not "in".
  if (filter == "in") return line.quantityOnHand > 0;
  if (filter == "out") return line.quantityOnHand <= 0;
  return true;
}

}  // namespace

std::optional<bool> WarehouseStockItemsQuery::lowStockFilter() const {
  // Never gives false: that would ask for lines that are not low, whereas "in", "out" and no
  // filter all mean that low stock plays no part in the query.
  if (stockFilter == "low") return true;
  return std::nullopt;
}

std::size_t hashValue(const WarehouseStockItemsQuery& query) {
  // Queries that compare equal must hash equal, so a field added to the comparison may be added
  // here, but one left out of the comparison must not be.
  return state::hashOf(query.warehouseId, query.page, query.pageSize, query.search, query.stockFilter);
}

bool readCachedBool(const json* value) {
  // A missing or null flag reads as true, so a row stored without one is kept.
  if (!value || value->is_null()) return true;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_number()) return value->get<double>() != 0;
  if (value->is_string()) {
    // Trimmed and lowered first, so " No " reads as false; text other than the three words below
    // reads as true.
    const std::string text = lowerText(trimText(value->get<std::string>()));
    return !(text == "false" || text == "0" || text == "no");
  }
  return true;
}

const state::FutureProviderFamily<Warehouse, std::int64_t> warehouseDetailsProvider{
    [](state::Ref ref, std::int64_t id) -> async::Task<Warehouse> {
      followBusiness(ref);
      auto repository = ref.read(warehouseRepositoryProvider);
      co_return co_await repository->getWarehouse(id);
    },
    {.name = "warehouseDetails"}};

const state::FutureProvider<json> warehouseDashboardProvider{
    [](state::Ref ref) -> async::Task<json> {
      followBusiness(ref);
      refreshOnChanges(ref, kStockNotices);
      auto repository = ref.read(warehouseRepositoryProvider);
      // Offline, the computed dashboard; online, the server's, and the computed one after a failure while
      // the device holds any warehouse or stock line.
      co_return co_await repository->getWarehouseDashboard();
    },
    {.name = "warehouseDashboard"}};

namespace {

// The low-stock lines by one rule: online the server's report (the device may hold only some warehouses'
// lines), as `fromServer` makes it; the device's, as `fromDevice` reads them, offline and after a failure
// while it holds any line; nothing when it holds none.
template <typename T, typename FromServer, typename FromDevice>
async::Task<T> lowStockRead(std::shared_ptr<WarehouseRepository> repository, FromServer fromServer, FromDevice fromDevice) {
  // Remembered, not handled in the catch block, because the device read below needs `co_await`,
  // which a handler does not allow.
  std::exception_ptr failure;
  if (co_await repository->isOnline()) {
    try {
      auto report = co_await repository->serverLowStockReport();
      co_return fromServer(std::move(report));
    } catch (...) {
      failure = std::current_exception();
    }
    // Reached only after a failed server read, since a successful one has already returned.
    async::logDebug("The low-stock report was computed locally: {}", async::describe(failure));
  }
  if (co_await stockPages().hasStockLines()) co_return co_await fromDevice(repository);
  // With no lines on the device the server's failure is passed on, so an empty result from this
  // point means offline with nothing stored, not a failed request.
  if (failure) std::rethrow_exception(failure);
  co_return T{};
}

// The device's rows when it holds any; else every page the server gives through `page(number, size)`, up
// to `pages` of them.
template <typename Row, typename Page>
async::Task<std::vector<Row>> cachedElseEveryPage(std::vector<Row> cached, Page page, int pages) {
  // No rows on the device is taken as not known yet, not as none: a warehouse that really has no
  // rows asks the server at each load.
  if (!cached.empty()) co_return cached;
  auto fetched = co_await fetchAllPages<Row>(page, pages);
  // The move is spelled out because a member of a local, unlike the local itself, is not moved by
  // a plain `co_return`.
  co_return std::move(fetched.rows);
}

}  // namespace

LowStockSummary lowStockSummaryOf(const std::vector<json>& lines, std::size_t shown) {
  LowStockSummary summary;
  // Counts all lines, not just those kept in `first`: 12 lines with `shown` at 5 give `lines` 12
  // and five entries in `first`.
  summary.lines = lines.size();
  summary.products = distinctLowStockProducts(lines);
  // The smaller of the two sizes keeps the range inside the list: 3 lines with `shown` at 5 copy
  // 3.
  summary.first.assign(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(shown, lines.size())));
  return summary;
}

const state::FutureProvider<std::vector<json>> lowStockReportProvider{
    [](state::Ref ref) -> async::Task<std::vector<json>> {
      followBusiness(ref);
      refreshOnChanges(ref, kStockNotices);
      // The report is already in the form this provider gives out, so it passes through unchanged.
      auto fromServer = [](std::vector<json> report) { return report; };
      auto fromDevice = [](std::shared_ptr<WarehouseRepository> repository) { return repository->getCachedLowStockLines(); };
      co_return co_await lowStockRead<std::vector<json>>(ref.read(warehouseRepositoryProvider), fromServer, fromDevice);
    },
    {.name = "lowStockReport"}};

const state::FutureProvider<LowStockSummary> lowStockSummaryProvider{
    [](state::Ref ref) -> async::Task<LowStockSummary> {
      followBusiness(ref);
      refreshOnChanges(ref, kStockNotices);
      // The server's full report is cut down here, while the device's store builds the summary
      // itself, so the full lines are not loaded just to be counted.
      auto fromServer = [](std::vector<json> report) { return lowStockSummaryOf(report, kLowStockSummaryLines); };
      auto fromDevice = [](std::shared_ptr<WarehouseRepository>) { return stockPages().lowStockSummary(kLowStockSummaryLines); };
      co_return co_await lowStockRead<LowStockSummary>(ref.read(warehouseRepositoryProvider), fromServer, fromDevice);
    },
    {.name = "lowStockSummary"}};

const state::FutureProviderFamily<std::vector<StockItem>, std::int64_t> warehouseStockItemsProvider{
    [](state::Ref ref, std::int64_t warehouseId) -> async::Task<std::vector<StockItem>> {
      followBusiness(ref);
      auto repository = ref.read(warehouseRepositoryProvider);
      StockItemsQuery cachedQuery;
      cachedQuery.pageSize = kCachedLinesCap;
      cachedQuery.warehouseId = warehouseId;
      auto cached = co_await repository->localStockItemsPage(std::move(cachedQuery));
      auto page = [repository, warehouseId](std::int64_t number, std::int64_t size) {
        // The argument order turns round: the pager calls with number and size, the repository
        // takes size first. Both are integers, so a mix-up would compile.
        return repository->getStockItems(size, number, std::nullopt, warehouseId);
      };
      co_return co_await cachedElseEveryPage(std::move(cached.results), page, kServerLinePages);
    },
    {.name = "warehouseStockItems"}};

const state::FutureProviderFamily<PaginatedApiResponse<StockItem>, WarehouseStockItemsQuery> warehouseStockItemsPageProvider{
    [](state::Ref ref, WarehouseStockItemsQuery key) -> async::Task<PaginatedApiResponse<StockItem>> {
      followBusiness(ref);
      refreshOnChanges(ref, kStockNotices);
      auto repository = ref.read(warehouseRepositoryProvider);
      StockItemsQuery query;
      query.page = key.page;
      query.pageSize = key.pageSize;
      query.warehouseId = key.warehouseId;
      query.search = key.search;
      // Only "low" travels with the query; "in" and "out" are applied to the page that comes back.
      query.lowStock = key.lowStockFilter();
      auto page = co_await repository->getStockItemsPage(std::move(query));
      // Works on the one page fetched: if 3 of its 20 lines are out of stock, "out" leaves 3. The
      // page's other fields stay as the repository gave them.
      std::erase_if(page.results, [&key](const StockItem& line) { return !passesStockFilter(line, key.stockFilter); });
      co_return page;
    },
    // Each search and page is a query of its own: the oldest unused pages go.
    {.name = "warehouseStockItemsPage", .familyLimit = kStockPageQueriesKept}};

const state::FutureProviderFamily<std::vector<json>, std::optional<std::int64_t>> stockLocationsProvider{
    [](state::Ref ref, std::optional<std::int64_t> warehouseId) -> async::Task<std::vector<json>> {
      followBusiness(ref);
      // With no warehouse chosen there is nothing to look up, so neither the device nor the server
      // is asked.
      if (!warehouseId) co_return std::vector<json>{};
      auto repository = ref.read(warehouseRepositoryProvider);
      std::vector<json> active;
      auto cached = co_await LocalDbService::instance().area<LocalStock>().getStockLocationMaps(*warehouseId);
      for (auto& location : cached) {
        const auto flag = location.find("is_active");
        // The flag points into `location`, so it has to be read before the location is moved away.
        if (readCachedBool(flag == location.end() ? nullptr : &*flag)) active.push_back(std::move(location));
      }
      // Inactive locations do not count as a find: if the device holds only those, the server is
      // asked as well.
      if (!active.empty()) co_return active;
      co_return co_await repository->getStockLocations(*warehouseId);
    },
    {.name = "stockLocations"}};

const state::FutureProviderFamily<std::vector<StockMovement>, std::int64_t> warehouseStockMovementsProvider{
    [](state::Ref ref, std::int64_t warehouseId) -> async::Task<std::vector<StockMovement>> {
      followBusiness(ref);
      auto repository = ref.read(warehouseRepositoryProvider);
      StockMovementsQuery cachedQuery;
      cachedQuery.warehouseId = warehouseId;
      cachedQuery.pageSize = kCachedMovementsCap;
      auto cached = co_await repository->getCachedStockMovements(std::move(cachedQuery));
      auto page = [repository, warehouseId](std::int64_t number, std::int64_t size) {
        // Built anew for each page because the call takes the query over by move.
        StockMovementsQuery query;
        query.page = number;
        query.pageSize = size;
        query.warehouseId = warehouseId;
        return repository->getStockMovements(std::move(query));
      };
      co_return co_await cachedElseEveryPage(std::move(cached), page, kServerMovementPages);
    },
    {.name = "warehouseStockMovements"}};

namespace {

// Sends one or two lists and then ends the stream. Stored rows go first so the screen has
// something to show while the request runs; the server's list then replaces them.
async::Task<void> emitTransfers(std::shared_ptr<WarehouseRepository> repository,
                                std::shared_ptr<async::StreamController<std::vector<StockTransfer>>> out) {
  std::vector<StockTransfer> cached;
  try {
    cached = co_await repository->getCachedStockTransfers();
  } catch (const std::exception& error) {
    async::logDebug("The cached transfers could not be read: {}", error.what());
  }
  // Copied, not moved, because the failure branch below still asks whether there were cached rows.
  if (!cached.empty()) out->add(cached);
  try {
    auto fetched = co_await repository->getStockTransfers();
    out->add(std::move(fetched));
  } catch (const std::exception& error) {
    async::logDebug("The transfers were not refreshed: {}", error.what());
    // With nothing sent so far, an empty list goes out so that a listener gets a value; with
    // cached rows already shown, they simply stay.
    if (cached.empty()) out->add(std::move(cached));
  }
  out->close();
}

}  // namespace

const state::StreamProvider<std::vector<StockTransfer>> stockTransfersProvider{
    [](state::Ref ref) {
      followBusiness(ref);
      refreshOnChanges(ref, kStockNotices);
      auto out = std::make_shared<async::StreamController<std::vector<StockTransfer>>>();
      // The task and this function share the controller, so it lives on until the task has closed
      // it, after the stream has been returned.
      async::spawn(emitTransfers(ref.read(warehouseRepositoryProvider), out), "stock transfers");
      return out->stream();
    },
    {.name = "stockTransfers"}};

const state::FutureProvider<std::vector<json>> expiringSoonProvider{
    [](state::Ref ref) -> async::Task<std::vector<json>> {
      followBusiness(ref);
      refreshOnChanges(ref, kStockNotices);
      auto repository = ref.read(warehouseRepositoryProvider);
      // Asks for any stock line, not for an expiring one: a device that has lines but none
      // expiring gives its own result, without a request even when online.
      if (!co_await stockPages().hasStockLines()) {
        if (co_await repository->isOnline()) co_return co_await repository->getExpiringSoon();
        co_return std::vector<json>{};
      }
      co_return co_await repository->getCachedExpiringLines();
    },
    {.name = "expiringSoon"}};

const state::FutureProvider<std::vector<json>> adjustmentReasonsProvider{
    [](state::Ref ref) -> async::Task<std::vector<json>> {
      followBusiness(ref);
      auto repository = ref.read(warehouseRepositoryProvider);
      try {
        auto reasons = co_await repository->getAdjustmentReasons();
        co_return reasons;
      } catch (const std::exception& error) {
        // The reasons fall back to an empty list, so a failed read looks to the reader the same as
        // a business without reasons.
        async::logDebug("The adjustment reasons could not be read: {}", error.what());
      }
      co_return std::vector<json>{};
    },
    {.name = "adjustmentReasons"}};

const state::FutureProvider<std::vector<json>> allAdjustmentReasonsProvider{
    [](state::Ref ref) -> async::Task<std::vector<json>> {
      followBusiness(ref);
      auto repository = ref.read(warehouseRepositoryProvider);
      // A failed read stays a failure: the editor shows it instead of an empty list to add to.
      co_return co_await repository->getAllAdjustmentReasons();
    },
    {.name = "allAdjustmentReasons"}};

void invalidateStockReports(state::Container& container) {
  // The merger belongs to the container's own value, so its pending reload ends with the container.
  container.read(stockReportsReloadProvider)->merger.call([&container] {
    // Both low-stock providers are listed because each keeps its own result of `lowStockRead`;
    // renewing just one would let the count and the full list disagree.
    container.invalidate(lowStockReportProvider);
    container.invalidate(lowStockSummaryProvider);
    container.invalidate(warehouseDashboardProvider);
    container.invalidate(expiringSoonProvider);
  });
}
