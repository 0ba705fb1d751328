// The warehouse and stock reads: server pages stored locally, with the local copy as the fallback.
#include <algorithm>
#include <set>
#include <stdexcept>

#include "async/log.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/local/stock/local_stock_pages.hpp"
#include "data/models/warehouse/stock_transfer.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/repositories/whole_list.hpp"

#include <set>
#include "data/services/api_service.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/local_time.hpp"
#include "data/services/page_walk.hpp"
#include "data/repositories/modules/module_calls.hpp"

namespace {

using json = nlohmann::json;

constexpr const char* kStockItemsPath = "/api/warehouse/stock-items/";
constexpr const char* kLocationsPath = "/api/warehouse/locations/";
constexpr const char* kMovementsPath = "/api/warehouse/movements/";

// The JSON-object entries of a list.
std::vector<json> objectEntries(const json& list) {
  std::vector<json> rows;
  // Null or any other value that is no array counts as an empty list. Callers that must tell a
  // malformed answer from an empty one go through pagedResults first.
  if (!list.is_array()) return rows;
  for (const auto& entry : list) {
    if (entry.is_object()) rows.push_back(entry);
  }
  return rows;
}

// The `results` of a paged answer; fails on an answer that is no object or holds no list of results, which
// would otherwise show as a page of none.
json pagedResults(const json& body) {
  if (!body.is_object()) throw JsonReadError("The answer is not a page");
  const auto results = body.find("results");
  if (results == body.end() || results->is_null()) throw JsonReadError("The answer has no results");
  if (!results->is_array()) throw JsonReadError("The answer's results are not a list");
  return *results;
}

// Rounds up: 41 rows at 20 a page give (41 + 19) / 20 = 3 pages. No rows still make one page, as
// does a page size of zero or less, and the result stops at 9999.
std::int64_t pageCount(std::int64_t count, std::int64_t pageSize) {
  const std::int64_t pages = pageSize > 0 ? (count + pageSize - 1) / pageSize : 1;
  return std::clamp<std::int64_t>(pages, 1, 9999);
}

// Cuts one page, counted from 1, out of a list it owns, moving the elements out. With 45 rows at
// 20 a page, page 3 holds the last 5; for page 4 the start of 60 is clamped to 45, which leaves an
// empty range.
template <typename T>
std::vector<T> slice(std::vector<T> all, std::int64_t page, std::int64_t pageSize) {
  const auto size = static_cast<std::int64_t>(all.size());
  const std::int64_t start = std::clamp<std::int64_t>(pageSize * (page - 1), 0, size);
  // The lower bound is start, so a negative page size gives an empty range instead of an end
  // before its start.
  const std::int64_t end = std::clamp<std::int64_t>(start + pageSize, start, size);
  return {std::make_move_iterator(all.begin() + start), std::make_move_iterator(all.begin() + end)};
}

// The ids of the rows of a list.
std::set<std::int64_t> listedIds(const std::vector<json>& rows) {
  std::set<std::int64_t> ids;
  for (const auto& row : rows) {
    if (const auto id = LocalDbService::toInt(JsonFields(row).value("id"))) ids.insert(*id);
  }
  return ids;
}

// An empty filter text counts as no filter: it is not sent to the server, and it does not stop a
// read from counting as unfiltered.
std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
  return text && !text->empty() ? text : std::nullopt;
}

}  // namespace

// The two JSON types keep their objects in different containers, so the value is written out as
// text and parsed again. The server's key order is lost on the way, and the whole answer is
// serialized once more.
json WarehouseRepository::plainBody(const nlohmann::ordered_json& value) { return json::parse(value.dump()); }

// Id 12 gives the collection path followed by "12/", so the collection has to end in a slash.
std::string WarehouseRepository::recordPath(const char* collection, std::int64_t id) {
  return std::string(collection) + std::to_string(id) + "/";
}

// Warehouses

async::Task<std::vector<WarehouseListItem>> WarehouseRepository::getCachedWarehouses(WarehousesQuery query) {
  // Without a filter the device's copy lists active warehouses only.
  const bool activeOnly = query.activeFilter.value_or(true);
  std::vector<WarehouseListItem> all;
  for (const auto& row : co_await localDb.area<LocalStock>().getWarehouseListItems(activeOnly, query.search, query.type)) {
    all.push_back(WarehouseListItem::fromJson(row));
  }
  // The local query takes no page, so the full list is built first and the page is cut from it.
  co_return slice(std::move(all), query.page, query.pageSize);
}

// Offline, the device's copy answers at once. Online, the server's page is stored and returned. If
// that fails, the device's copy is tried, and the failure reaches the caller only when the copy
// has nothing for this query.
async::Task<std::vector<WarehouseListItem>> WarehouseRepository::getWarehouses(WarehousesQuery query) {
  // Captured before the first request, so that the pruning below can tell whether the business is
  // still the one the list was read for.
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  if (!co_await isOnline()) co_return co_await getCachedWarehouses(query);
  // A coroutine cannot co_await inside a catch handler, so the exception is kept here and the
  // fallback runs after the try block.
  std::exception_ptr failure;
  try {
    json parameters{{"page", query.page}, {"page_size", query.pageSize}};
    if (query.activeFilter) parameters["is_active"] = *query.activeFilter;
    if (nonEmpty(query.type)) parameters["warehouse_type"] = *query.type;
    if (nonEmpty(query.search)) parameters["search"] = *query.search;
    // A first page without a filter that holds the whole list names every warehouse the server has.
    const bool unfiltered = query.page == 1 && !query.activeFilter && !nonEmpty(query.type) && !nonEmpty(query.search);
    LocalStock& stock = localDb.area<LocalStock>();
    // Read before the request leaves. A mark taken after the answer could not set apart the
    // warehouses written on this device while the request was under way.
    const std::uint64_t fetchedFrom = stock.warehouseWriteMark();
    const ApiResponse answer = co_await getWithQuery(apiService, kWarehousesPath, std::move(parameters));
    if (answer.status != 200) throw std::runtime_error("Failed to load warehouses");
    const json body = plainBody(answer.data);
    const json results = pagedResults(body);
    auto rows = objectEntries(results);
    co_await stock.insertWarehouseMaps(rows);
    // Absence from the list means deletion only if the list is whole. A filtered or partial page
    // would make existing warehouses look deleted, and after a change of business the ids would be
    // compared with the wrong set.
    if (unfiltered && wholeList(body, results) && scope.isCurrent()) co_await stock.pruneWarehousesNotIn(listedIds(rows), fetchedFrom);
    std::vector<WarehouseListItem> warehouses;
    for (const auto& row : rows) warehouses.push_back(WarehouseListItem::fromJson(row));
    co_return warehouses;
  } catch (...) {
    failure = std::current_exception();
  }
  // The result is not used: any failure, not only a lost connection, falls back to the device's
  // copy.
  isOfflineFailure(failure);
  auto local = co_await getCachedWarehouses(query);
  if (!local.empty()) co_return local;
  // This has to throw, since no value is returned after it.
  rethrowTyped(failure);
}

// Follows the same path as the list, for one record: the server's answer refreshes the device's
// copy, and that copy stands in when the request fails.
async::Task<Warehouse> WarehouseRepository::getWarehouse(std::int64_t id) {
  if (!co_await isOnline()) {
    const auto cached = co_await localDb.area<LocalStock>().getWarehouseModel(id);
    if (!cached) throw std::runtime_error("Warehouse is not available offline yet");
    co_return Warehouse::fromJson(*cached);
  }
  std::exception_ptr failure;
  try {
    const auto answer = co_await apiService.get(recordPath(kWarehousesPath, id));
    const json body = plainBody(answer.data);
    if (answer.status != 200 || !body.is_object()) throw std::runtime_error("Warehouse not found");
    // The insert takes a list, so the record is wrapped in one. It is copied, not moved, because
    // body is parsed afterwards.
    std::vector<json> stored{body};
    co_await localDb.area<LocalStock>().insertWarehouseMaps(std::move(stored));
    co_return Warehouse::fromJson(body);
  } catch (...) {
    failure = std::current_exception();
  }
  isOfflineFailure(failure);
  const auto cached = co_await localDb.area<LocalStock>().getWarehouseModel(id);
  if (cached) co_return Warehouse::fromJson(*cached);
  rethrowTyped(failure);
}

// Stock lines

async::Task<PaginatedApiResponse<StockItem>> WarehouseRepository::localStockItemsPage(StockItemsQuery query) {
  LocalStockPageQuery local;
  local.page = query.page;
  local.pageSize = query.pageSize;
  local.warehouseId = query.warehouseId;
  local.productId = query.productId;
  // The local query has no unset state for this filter, so unset becomes false; the server request
  // leaves the parameter out instead.
  local.lowStock = query.lowStock.value_or(false);
  local.expiringDays = query.expiringDays;
  local.search = query.search.value_or("");
  const auto found = co_await localDb.area<LocalStockPages>().stockPage(std::move(local));
  PaginatedApiResponse<StockItem> page;
  for (const auto& line : found.lines) page.results.push_back(StockItem::fromJson(line));
  page.count = found.count;
  page.totalPages = pageCount(found.count, query.pageSize);
  page.page = query.page;
  co_return page;
}

// Reads one page from the server and stores it, with no fallback of its own. getStockItemsPage
// adds the local copy on failure, while readWarehouseStock needs the failure itself.
async::Task<PaginatedApiResponse<StockItem>> WarehouseRepository::serverStockItemsPage(StockItemsQuery query) {
  json parameters{{"page", query.page}, {"page_size", query.pageSize}};
  if (query.warehouseId) parameters["warehouse"] = *query.warehouseId;
  if (query.productId) parameters["product"] = *query.productId;
  if (query.lowStock) parameters["low_stock"] = *query.lowStock;
  if (query.expiringDays) parameters["expiring_days"] = *query.expiringDays;
  // Trimmed first, so a search of nothing but spaces sends no search at all.
  const std::string search = trimText(query.search.value_or(""));
  if (!search.empty()) parameters["search"] = search;
  const ApiResponse answer = co_await getWithQuery(apiService, kStockItemsPath, std::move(parameters));
  if (answer.status != 200) throw std::runtime_error("Failed to load stock items");
  const json body = plainBody(answer.data);
  auto rows = objectEntries(pagedResults(body));
  co_await localDb.area<LocalStock>().insertStockItemModels(rows);
  PaginatedApiResponse<StockItem> page;
  for (const auto& row : rows) page.results.push_back(StockItem::fromJson(row));
  // Without a readable count, the rows of this page stand in for the total: 20 rows at 20 a page
  // then give a count of 20 and a single page.
  const auto count = body.contains("count") ? LocalDbService::toInt(body["count"]) : std::nullopt;
  page.count = count.value_or(static_cast<std::int64_t>(page.results.size()));
  page.totalPages = pageCount(page.count, query.pageSize);
  page.page = query.page;
  // A null link, as on a last page, is no string and leaves the field unset.
  if (body.contains("next") && body["next"].is_string()) page.next = body["next"].get<std::string>();
  if (body.contains("previous") && body["previous"].is_string()) page.previous = body["previous"].get<std::string>();
  co_return page;
}

async::Task<PaginatedApiResponse<StockItem>> WarehouseRepository::getStockItemsPage(StockItemsQuery query) {
  if (!co_await isOnline()) co_return co_await localStockItemsPage(query);
  std::exception_ptr failure;
  try {
    auto page = co_await serverStockItemsPage(query);
    co_return page;
  } catch (...) {
    failure = std::current_exception();
  }
  isOfflineFailure(failure);
  auto local = co_await localStockItemsPage(query);
  // An empty local page may mean that nothing matches or that nothing was ever stored. The two
  // look alike here, so the server's failure is reported instead.
  if (!local.results.empty()) co_return local;
  rethrowTyped(failure);
}

// Gathers a warehouse's lines from one source only: the device when offline, with fromDevice set,
// or else the server page by page. At most maxPages pages are read, so a larger warehouse is cut
// off there.
async::Task<WarehouseStockRead> WarehouseRepository::readWarehouseStock(std::int64_t warehouseId, std::int64_t pageSize,
                                                                        int maxPages) {
  WarehouseStockRead read;
  if (!co_await isOnline()) {
    read.fromDevice = true;
    read.lines = co_await getCachedStockItems(warehouseId);
    co_return read;
  }
  // The pages are separate requests, so a line added or removed between them can push another onto
  // a second page. The ids seen so far keep such a line from being listed twice.
  std::set<std::int64_t> seen;
  for (int number = 1; number <= maxPages; ++number) {
    StockItemsQuery query;
    query.page = number;
    query.pageSize = pageSize;
    query.warehouseId = warehouseId;
    PaginatedApiResponse<StockItem> page;
    try {
      page = co_await serverStockItemsPage(std::move(query));
    } catch (...) {
      // One failed page ends the whole read and drops the lines gathered so far; lines of the
      // device's copy are not mixed in.
      rethrowTyped(std::current_exception());
    }
    for (auto& line : page.results) {
      if (seen.insert(line.id).second) read.lines.push_back(std::move(line));
    }
    // A short page is the last one: 450 lines at 200 a page stop after the third page, while
    // exactly 400 take a third, empty one. Moved-out lines still count in the size, and so do
    // repeated ones, so skipping duplicates does not end the walk early.
    if (static_cast<std::int64_t>(page.results.size()) < pageSize) break;
  }
  co_return read;
}

async::Task<PaginatedApiResponse<StockItem>> WarehouseRepository::getCachedStockItemsPage(
    std::optional<bool> lowStock, std::int64_t pageSize, std::optional<std::string> search,
    std::optional<std::int64_t> warehouseId, std::optional<std::int64_t> expiringDays) {
  // The page number is not set, so it keeps the default of StockItemsQuery.
  StockItemsQuery query;
  query.pageSize = pageSize;
  query.lowStock = lowStock;
  query.search = std::move(search);
  query.warehouseId = warehouseId;
  query.expiringDays = expiringDays;
  co_return co_await localStockItemsPage(std::move(query));
}

// The page size comes before the page, and both have the same type, so swapped arguments would
// compile unnoticed.
async::Task<std::vector<StockItem>> WarehouseRepository::getStockItems(std::int64_t pageSize, std::int64_t page,
                                                                        std::optional<std::int64_t> productId,
                                                                        std::optional<std::int64_t> warehouseId) {
  StockItemsQuery query;
  query.page = page;
  query.pageSize = pageSize;
  query.productId = productId;
  query.warehouseId = warehouseId;
  auto answer = co_await getStockItemsPage(std::move(query));
  // The move is spelled out because a member of a local object is not moved implicitly on return.
  co_return std::move(answer.results);
}

async::Task<std::vector<StockItem>> WarehouseRepository::getCachedStockItems(std::int64_t warehouseId) {
  std::vector<StockItem> lines;
  for (const auto& line : co_await localDb.area<LocalStock>().getStockItemMaps(warehouseId)) {
    lines.push_back(StockItem::fromJson(line));
  }
  co_return lines;
}

async::Task<std::vector<json>> WarehouseRepository::getCachedExpiringLines() {
  // The window runs from one day ago to 31 days ahead, one day wider at each end than the 30 days
  // getExpiringSoon asks the server for, so lines close to either edge are included.
  const Timestamp now = wallClockNow();
  co_return co_await localDb.area<LocalStockPages>().expiringLines(now - std::chrono::hours(24),
                                                                   now + std::chrono::days(30) + std::chrono::hours(24));
}

async::Task<std::vector<json>> WarehouseRepository::getExpiringSoon() {
  if (!co_await isOnline()) co_return co_await getCachedExpiringLines();
  try {
    ApiCall call;
    call.queryParameters = json{{"days", 30}};
    const auto answer = co_await apiService.get(std::string(kStockItemsPath) + "expiring_soon/", std::move(call));
    if (answer.status != 200) co_return std::vector<json>{};
    const json body = plainBody(answer.data);
    if (!body.is_array()) throw std::runtime_error("The expiring lines are not a list");
    // These rows go straight to the caller and are not stored, so the cached read depends on stock
    // lines stored by other reads.
    co_return objectEntries(body);
  } catch (...) {
    isOfflineFailure(std::current_exception());
    // The failure is logged and not rethrown; the caller gets the device's lines instead, which
    // may be none.
    async::logDebug("Expiring stock failed: {}", async::describe(std::current_exception()));
  }
  co_return co_await getCachedExpiringLines();
}

// The dashboard

async::Task<json> WarehouseRepository::getCachedWarehouseDashboard() {
  const LocalStockFigures figures = co_await localDb.area<LocalStockPages>().stockFigures();
  // Builds the dashboard from local figures. One stock value is repeated under three keys, and
  // inactive warehouses are derived: 5 in all with 3 active give 2. The source key marks the
  // figures as computed on the device.
  co_return json{{"total_warehouses", figures.warehouses},
                 {"active_warehouses", figures.activeWarehouses},
                 {"inactive_warehouses", figures.warehouses - figures.activeWarehouses},
                 {"total_stock_items", figures.stockLines},
                 {"low_stock_items", figures.lowStockProducts},
                 {"out_of_stock_items", figures.outOfStockLines},
                 {"total_stock_value", figures.stockValue},
                 {"stock_value", figures.stockValue},
                 {"inventory_value", figures.stockValue},
                 {"pending_transfers", figures.pendingTransfers},
                 {"source", "offline_cache"}};
}

async::Task<json> WarehouseRepository::getWarehouseDashboard() {
  if (!co_await isOnline()) co_return co_await getCachedWarehouseDashboard();
  std::exception_ptr failure;
  try {
    const auto answer = co_await apiService.get(std::string(kWarehousesPath) + "dashboard/");
    json body = plainBody(answer.data);
    if (answer.status != 200 || !body.is_object()) throw std::runtime_error("Failed to load dashboard");
    co_return body;
  } catch (...) {
    failure = std::current_exception();
  }
  isOfflineFailure(failure);
  auto computed = co_await getCachedWarehouseDashboard();
  // Figures with neither warehouses nor stock lines count as no local copy, so the failure is
  // thrown instead of showing a dashboard of zeros. Either count above zero is enough to use them.
  if (computed["total_warehouses"].get<std::int64_t>() > 0 || computed["total_stock_items"].get<std::int64_t>() > 0) {
    co_return computed;
  }
  rethrowTyped(failure);
}

// Locations

async::Task<std::vector<json>> WarehouseRepository::cachedActiveLocations(std::int64_t warehouseId) {
  std::vector<json> active;
  for (auto& location : co_await localDb.area<LocalStock>().getStockLocationMaps(warehouseId)) {
    // A location without the is_active field counts as active.
    if (LocalDbService::toBool(location.value("is_active", json(true)), true)) active.push_back(std::move(location));
  }
  co_return active;
}

// Returns the server's active locations and brings the device's copy in line with them, without
// overwriting or pruning what this device wrote during the read. When the request fails, the
// active locations of the copy stand in, unless there are none.
async::Task<std::vector<json>> WarehouseRepository::getStockLocations(std::int64_t warehouseId) {
  if (!co_await isOnline()) co_return co_await cachedActiveLocations(warehouseId);
  LocalStock& stock = localDb.area<LocalStock>();
  // Taken before the request, so that locationsWrittenSince covers the whole time the answer was
  // under way.
  const std::uint64_t fetchedFrom = stock.locationWriteMark();
  std::exception_ptr failure;
  try {
    ApiCall call;
    call.queryParameters = json{{"page_size", 1000}, {"warehouse_id", warehouseId}, {"is_active", true}};
    const auto answer = co_await apiService.get(kLocationsPath, std::move(call));
    if (answer.status != 200) co_return std::vector<json>{};
    const json body = plainBody(answer.data);
    // The answer may be a bare list or an object that holds it under "results" or "data". With any
    // other shape this stays an empty array.
    json list = json::array();
    // The whole list of the warehouse's active locations, unless the answer says there is a next page.
    if (body.is_array()) {
      list = body;
    } else if (body.is_object()) {
      if (body.contains("results")) {
        list = body["results"];
      } else if (body.contains("data")) {
        list = body["data"];
      }
    }
    // Judged on the list as received, before unusable rows are left out of it.
    const bool complete = wholeList(body, list);
    // A row without its id or warehouse cannot be kept or placed: it is left out and logged, and the
    // rest of the list stands.
    std::vector<json> rows;
    std::set<std::int64_t> listed;
    for (auto& row : objectEntries(list)) {
      const JsonFields fields(row);
      const std::optional<std::int64_t> id = readInt(fields.value("id"));
      // Noted before the row is checked further: a location whose warehouse cannot be read still
      // exists on the server, so its local copy must not be pruned.
      if (id) listed.insert(*id);
      const json* warehouse = fields.findFirst({"warehouse", "warehouse_id"});
      if (!id || !warehouse || !readInt(*warehouse)) {
        async::logWarning("A stock location without its id or warehouse was left out: {}", row.value("code", json("")).dump());
        continue;
      }
      rows.push_back(std::move(row));
    }
    // A location this device saved or deleted while the read was under way keeps the device's copy.
    const std::set<std::int64_t> written = stock.locationsWrittenSince(fetchedFrom);
    std::vector<json> stored;
    for (const auto& row : rows) {
      // Each row kept above has a readable id, so the fallback of 0 is not reached. Rows written
      // here are only left out of the storing; the caller still gets the server's version of them.
      if (!written.contains(readInt(JsonFields(row).value("id")).value_or(0))) stored.push_back(row);
    }
    co_await stock.insertStockLocationMaps(std::move(stored));
    // The list is read from the device's copy first: a location deleted on the server (from this device
    // after a lost answer, or from another) leaves the copy here.
    listed.insert(written.begin(), written.end());
    // With 4 and 5 listed by the server and 9 saved here during the read, the ids to keep are 4, 5
    // and 9; without the merge, 9 would look deleted. If more pages follow, a missing id proves
    // nothing and pruning is skipped.
    if (complete) co_await stock.pruneActiveStockLocationsNotIn(warehouseId, std::move(listed));
    co_return rows;
  } catch (...) {
    failure = std::current_exception();
  }
  isOfflineFailure(failure);
  auto local = co_await cachedActiveLocations(warehouseId);
  if (!local.empty()) co_return local;
  rethrowTyped(failure);
}

// Movements and waste

async::Task<std::vector<StockMovement>> WarehouseRepository::getCachedStockMovements(StockMovementsQuery query) {
  std::vector<StockMovement> all;
  // The days of the range are local days, both included, as the server reads them.
  const std::optional<Date> first = query.startDate ? std::optional<Date>(localDateOf(*query.startDate)) : std::nullopt;
  const std::optional<Date> last = query.endDate ? std::optional<Date>(localDateOf(*query.endDate)) : std::nullopt;
  // Type and warehouse are filtered by the local query, the days in the loop below.
  for (const auto& map : co_await localDb.area<LocalStock>().getStockMovementModels(query.movementType, query.warehouseId)) {
    StockMovement movement = StockMovement::fromJson(map);
    if (first || last) {
      const Date day = localDateOf(movement.createdAt);
      // Days are compared, not times, so a movement at 23:30 on the last day still belongs to the
      // range.
      if ((first && day < *first) || (last && day > *last)) continue;
    }
    all.push_back(std::move(movement));
  }
  // The page is cut after the day filter; cutting first would give pages with gaps where movements
  // outside the range were dropped.
  co_return slice(std::move(all), query.page, query.pageSize);
}

async::Task<std::vector<StockMovement>> WarehouseRepository::getStockMovements(StockMovementsQuery query) {
  if (!co_await isOnline()) co_return co_await getCachedStockMovements(query);
  std::exception_ptr failure;
  try {
    json parameters{{"page", query.page}, {"page_size", query.pageSize}};
    if (query.warehouseId) parameters["warehouse"] = *query.warehouseId;
    if (query.movementType) parameters["movement_type"] = *query.movementType;
    // Only the local day is sent, so the time of day in startDate or endDate has no effect, just
    // as in the cached read.
    if (query.startDate) parameters["start_date"] = formatLocalDate(*query.startDate);
    if (query.endDate) parameters["end_date"] = formatLocalDate(*query.endDate);
    const ApiResponse answer = co_await getWithQuery(apiService, kMovementsPath, std::move(parameters));
    if (answer.status != 200) throw std::runtime_error("Failed to load stock movements");
    auto rows = objectEntries(pagedResults(plainBody(answer.data)));
    co_await localDb.area<LocalStock>().insertStockMovementModels(rows);
    std::vector<StockMovement> movements;
    for (const auto& row : rows) movements.push_back(StockMovement::fromJson(row));
    co_return movements;
  } catch (...) {
    failure = std::current_exception();
  }
  isOfflineFailure(failure);
  auto local = co_await getCachedStockMovements(query);
  if (!local.empty()) co_return local;
  rethrowTyped(failure);
}

// Waste records have no local copy here: nothing is stored, and a failure goes to the caller. The
// dates are sent as the given text, and no page size is sent.
async::Task<json> WarehouseRepository::getWasteRecords(std::int64_t page, std::optional<std::string> source,
                                                       std::optional<std::string> startDate,
                                                       std::optional<std::string> endDate) {
  json parameters{{"page", page}};
  if (source) parameters["source"] = *source;
  if (startDate) parameters["start_date"] = *startDate;
  if (endDate) parameters["end_date"] = *endDate;
  ApiCall call;
  call.queryParameters = std::move(parameters);
  try {
    const auto answer = co_await apiService.get("/api/warehouse/waste-records/", std::move(call));
    json body = plainBody(answer.data);
    // Checked before returning, so a malformed answer fails here and is typed like a failed
    // request.
    requireHeldList(body);
    co_return body;
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}
