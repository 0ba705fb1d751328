/*
 * Keeps stored price lists and their items in step with writes made on this device, as JSON page
 * objects (`count`, `results`, `next`, `previous`) in the business database. Two kinds of entry
 * exist side by side: merged ones, which gather rows for all lists, all items or one list's items,
 * and page ones, stored under the exact query that asked for them. A write turns its record into a
 * row, merges it into the merged entries and then edits the stored first pages. Each entry is read
 * whole, changed in memory and written back whole through `readEntry` and `writeEntry`. Keys come
 * from `cacheKey`, which a write can tie to one business with `withCacheSchema`.
 */
#include "data/repositories/price_list_cache.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "async/log.hpp"
#include "async/task_context.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/money.hpp"
#include "core/utils/text.hpp"
#include "data/database/app_database.hpp"
#include "data/database/daos/price_list_cache_dao.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/local_time.hpp"
#include "data/services/offline_store_service.hpp"

namespace price_lists {

using json = nlohmann::json;

namespace {

std::string textOf(const json& value) { return json_value::text(value).value_or(""); }

std::string lowerKey(const json& row, const char* key) { return lowerText(textOf(jsonMember(row, key))); }

// Rounds the division up and keeps the result from 1 to 9999: 45 rows at 20 a page give (45 + 19)
// / 20 = 3, and no rows still give one page. A page size below 1 is taken as 1, so the division is
// never by zero.
std::int64_t pagesFor(std::int64_t count, int pageSize) {
  const std::int64_t size = std::max(pageSize, 1);
  const std::int64_t pages = (count + size - 1) / size;
  return std::clamp<std::int64_t>(pages, 1, 9999);
}

// A JSON null is caught first so that an absent `next` or `previous` stays "no such page" and
// can't turn into some text.
std::optional<std::string> optionalText(const json& value) {
  if (value.is_null()) return std::nullopt;
  return json_value::text(value);
}

// `Record` needs a static `fromJson`. The total page count follows from `count` and `pageSize`,
// not from the page links.
template <typename Record>
PaginatedApiResponse<Record> pageOf(const json& pageData, int page, int pageSize) {
  PaginatedApiResponse<Record> result;
  for (const auto& row : _rowsFromPageData(pageData)) result.results.push_back(Record::fromJson(row));
  const json& count = jsonMember(pageData, "count");
  if (count.is_number()) {
    result.count = json_value::integer(count).value_or(0);
  } else {
    // Without a numeric count, the rows at hand are taken as the whole result, which gives one
    // page when they fit `pageSize`.
    result.count = static_cast<std::int64_t>(result.results.size());
  }
  result.next = optionalText(jsonMember(pageData, "next"));
  result.previous = optionalText(jsonMember(pageData, "previous"));
  result.totalPages = pagesFor(result.count, pageSize);
  result.page = page;
  return result;
}

}  // namespace

// Three outcomes, so that the caller chooses what an unreadable flag means: `itemRowMatches` takes
// a missing `is_active` as active, while `mergedRows` takes a missing `is_default` as not default.
// Any number other than zero is true, and text is compared trimmed and without case.
std::optional<bool> _asBool(const json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0.0;
  if (value.is_string()) {
    const std::string text = lowerText(trimView(value.get_ref<const std::string&>()));
    if (text == "true" || text == "1" || text == "yes") return true;
    if (text == "false" || text == "0" || text == "no") return false;
  }
  return std::nullopt;
}

// The query becomes part of the cache key, so leaving `is_active` out names another entry than
// setting it to true or false.
json _priceListQuery(int pageSize, std::optional<bool> isActive) {
  json query{{"page", 1}, {"page_size", pageSize}};
  if (isActive) query["is_active"] = *isActive;
  return query;
}

// Blank filters are left out rather than sent empty, so a search of spaces gives the same query,
// and therefore the same cache key, as no search. The search is trimmed; the source goes in as
// given.
json _priceListItemQuery(std::optional<bool> isActive, int page, int pageSize, std::optional<std::int64_t> priceListId,
                         const std::string& search, const std::string& source) {
  json query{{"page", page}, {"page_size", pageSize}};
  const std::string trimmed = trimText(search);
  if (!trimmed.empty()) query["search"] = trimmed;
  if (priceListId) query["price_list"] = *priceListId;
  if (!source.empty()) query["source"] = source;
  if (isActive) query["is_active"] = *isActive;
  return query;
}

// No list id means no query at all, so the key has no query part and names the entry that holds
// the items of every list.
std::optional<json> itemsAllQuery(std::optional<std::int64_t> priceListId) {
  if (!priceListId) return std::nullopt;
  return json{{"price_list", *priceListId}};
}

// Elements that aren't objects are dropped, so callers can read and set members by name on what
// they get. A missing or non-array `results` counts as an empty page.
std::vector<json> _rowsFromPageData(const json& pageData) {
  std::vector<json> rows;
  const json& results = jsonMember(pageData, "results");
  if (!results.is_array()) return rows;
  for (const auto& row : results) {
    if (row.is_object()) rows.push_back(row);
  }
  return rows;
}

// A body that is a bare array is wrapped as `results`, so `_rowsFromPageData` reads both answer
// shapes alike.
json _pageData(const json& body) {
  if (body.is_object()) return body;
  return json{{"results", body}};
}

// Cuts one page out of a full row set. With 45 rows and 20 a page, page 3 runs from 40 to 45 and
// has no `next`; page 4 is clamped to 45..45 and comes back empty. The link texts are markers that
// tell a neighbouring page exists, not addresses to fetch.
json _pageDataFromRows(const std::vector<json>& rows, int page, int pageSize) {
  const auto n = static_cast<std::int64_t>(rows.size());
  const std::int64_t size = pageSize;
  const std::int64_t start = std::clamp<std::int64_t>(size * (static_cast<std::int64_t>(page) - 1), 0, n);
  const std::int64_t end = std::clamp<std::int64_t>(start + size, 0, n);
  json results = json::array();
  for (std::int64_t i = start; i < end; ++i) results.push_back(rows[static_cast<std::size_t>(i)]);
  return json{{"count", n},
              {"results", std::move(results)},
              {"next", end < n ? json("offline://next") : json()},
              {"previous", start > 0 ? json("offline://previous") : json()}};
}

// Rows are matched by the text of their id. A stored row without an id is kept as it is, whereas
// an incoming one is ignored because it could never be matched again.
std::vector<json> mergedRows(std::vector<json> stored, const std::vector<json>& incoming, RowKind kind) {
  std::map<std::string, std::size_t> byId;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const json& id = jsonMember(stored[i], "id");
    if (!id.is_null()) byId[textOf(id)] = i;
  }
  for (const auto& row : incoming) {
    const json& id = jsonMember(row, "id");
    if (id.is_null() || !row.is_object()) continue;
    const std::string key = textOf(id);
    if (const auto found = byId.find(key); found != byId.end()) {
      // Copies key by key instead of replacing the row, so fields that a partial incoming row
      // lacks keep their stored values.
      for (const auto& [name, value] : row.items()) stored[found->second][name] = value;
    } else {
      // The new position is recorded before the push, while `size()` is still the index the row
      // will get. A later incoming row with the same id then merges into this one.
      byId[key] = stored.size();
      stored.push_back(row);
    }
  }
  // Holds the sort keys beside the row, so the flag and the lowercased name are worked out once
  // per row and not at each comparison.
  struct Keyed {
    bool isDefault;
    std::string name;
    json row;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(stored.size());
  for (auto& row : stored) {
    const bool isDefault = kind == RowKind::list && _asBool(jsonMember(row, "is_default")).value_or(false);
    // Both keys must be read before the row is moved into `keyed` below.
    std::string name = lowerKey(row, kind == RowKind::list ? "name" : "product_name");
    keyed.push_back({isDefault, std::move(name), std::move(row)});
  }
  // Default lists come first, then names without regard to case; for items the flag is always
  // false, so the name alone decides. The stable sort leaves rows of equal name in their earlier
  // order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.isDefault != b.isDefault) return a.isDefault;
    return a.name < b.name;
  });
  std::vector<json> sorted;
  sorted.reserve(keyed.size());
  for (auto& entry : keyed) sorted.push_back(std::move(entry.row));
  return sorted;
}

// Applies the filters of `_priceListItemQuery` to a stored row. A row whose `price_list` can't be
// read fails any given list id, and `source` must match exactly, case included.
bool itemRowMatches(const json& row, std::optional<bool> isActive, std::optional<std::int64_t> priceListId,
                    const std::string& search, const std::string& source) {
  if (isActive && _asBool(jsonMember(row, "is_active")).value_or(true) != *isActive) return false;
  if (priceListId && json_value::integer(jsonMember(row, "price_list")) != priceListId) return false;
  if (!source.empty() && textOf(jsonMember(row, "source")) != source) return false;
  const std::string needle = lowerText(trimView(search));
  if (needle.empty()) return true;
  std::string haystack;
  for (const char* key : {"product_name", "product_sku", "price_list_name", "supplier_name", "supplier_code",
                          "source_reference", "notes"}) {
    const json& value = jsonMember(row, key);
    if (value.is_null()) continue;
    const auto text = json_value::text(value);
    if (!text) continue;
    // The fields are joined with a space, so a search may run across two neighbours: product name
    // "Rice" and SKU "R-1" are found by "rice r-1".
    if (!haystack.empty()) haystack += ' ';
    haystack += *text;
  }
  return lowerText(haystack).find(needle) != std::string::npos;
}

// Reads the data as page 1 of 100 a page, so a count of 250 reports three pages.
PaginatedApiResponse<ProductPriceList> listPageOf(const json& pageData) {
  return pageOf<ProductPriceList>(pageData, 1, 100);
}

PaginatedApiResponse<ProductPriceListItem> itemPageOf(const json& pageData, int page, int pageSize) {
  return pageOf<ProductPriceListItem>(pageData, page, pageSize);
}

json _priceListJson(const ProductPriceList& list) { return list.toCacheJson(); }
json _priceListItemJson(const ProductPriceListItem& item) { return item.toCacheJson(); }

namespace {

// The business a write under way makes its keys for, in its own task context only.
struct KeySchema {
  // Compared with the running task's context in `cacheKey`, so other tasks go on getting the keys
  // of the usual service. An empty context never matches.
  async::TaskContext context;
  std::string schema;
};
std::optional<KeySchema>& keySchema() {
  static std::optional<KeySchema> current;
  return current;
}

}  // namespace

async::Task<std::string> cacheKey(std::string name, std::optional<json> query) {
  if (const auto& given = keySchema(); given && given->context && given->context == async::currentTaskContext()) {
    // The offline cache's key form (OfflineStoreService::cacheKey) for that business.
    std::string key = given->schema + ":" + name;
    // An empty query adds nothing to the key, the same as none. The encoding has to be the stable
    // one, since equal queries must give equal text to reach the same entry.
    if (query && !query->is_null() && !query->empty()) key += ":" + stableJsonEncode(*query);
    co_return key;
  }
  co_return co_await OfflineStoreService::instance().cacheKey(std::move(name), std::move(query));
}

// While `work` runs, keys asked for in the calling task's context belong to `schema`.
async::Task<void> withCacheSchema(std::string schema, std::function<async::Task<void>()> work) {
  keySchema() = KeySchema{.context = async::currentTaskContext(), .schema = std::move(schema)};
  std::exception_ptr failure;
  try {
    co_await work();
  } catch (...) {
    // The failure is held back so that the schema is cleared on both paths before it is raised
    // again; otherwise later keys of this context would still name that business.
    failure = std::current_exception();
  }
  keySchema().reset();
  if (failure) std::rethrow_exception(failure);
}

async::Task<std::string> _priceListsAllCacheKey() { co_return co_await cacheKey(kListsAll); }

async::Task<std::string> _priceListItemsAllCacheKey(std::optional<std::int64_t> priceListId) {
  co_return co_await cacheKey(kItemsAll, itemsAllQuery(priceListId));
}

namespace {

// The file the cache's statements go to: the one whose transaction the caller runs in (a write kept with
// its queued write, which holds that file until it ends), else the business in use now.
async::Task<std::shared_ptr<AppDatabase>> cacheDatabase() {
  AppDatabase& open = LocalDbService::instance().database();
  // This pointer refers to the open database without owning it: it is not null, so the checks of
  // the callers pass, and letting go of it closes nothing. The transaction under way keeps the
  // file in place.
  if (open.inOpenTransaction()) co_return std::shared_ptr<AppDatabase>(std::shared_ptr<AppDatabase>(), &open);
  co_return (co_await BusinessScope::captureLoaded()).database;
}

}  // namespace

// No open database, no entry and an unreadable entry all give none, so the callers treat each of
// them as nothing stored.
async::Task<std::optional<json>> readEntry(std::string key) {
  const auto database = co_await cacheDatabase();
  if (!database) co_return std::nullopt;
  const auto text = co_await database->dao<PriceListCacheDao>().call(&PriceListCacheDao::entry, std::move(key));
  if (!text) co_return std::nullopt;
  // The last argument turns parse exceptions off; broken text gives a discarded value, which fails
  // the object check below.
  json data = json::parse(*text, nullptr, false);
  if (!data.is_object()) {
    async::logWarning("A stored price-list cache entry is not a JSON object; it is ignored");
    co_return std::nullopt;
  }
  co_return data;
}

// Replaces the whole entry. Unlike a read, a write without a database throws, so the caller learns
// that nothing was kept.
async::Task<void> writeEntry(std::string key, json pageData) {
  const auto database = co_await cacheDatabase();
  if (!database) throw std::runtime_error("Failed to store price lists: no business database is open");
  co_await database->dao<PriceListCacheDao>().call(&PriceListCacheDao::put, std::move(key), pageData.dump());
}

namespace {

async::Task<void> mergeInto(std::string key, const std::vector<json>& rows, RowKind kind) {
  const auto stored = co_await readEntry(key);
  auto merged = mergedRows(stored ? _rowsFromPageData(*stored) : std::vector<json>{}, rows, kind);
  // Taken before `merged` is moved into the JSON object. A merged entry is one single page, so its
  // count is its number of rows and both links are null.
  const auto n = merged.size();
  json data{{"count", n}, {"results", std::move(merged)}, {"next", nullptr}, {"previous", nullptr}};
  co_await writeEntry(std::move(key), std::move(data));
}

}  // namespace

// With no rows it returns early, so an empty answer doesn't create an entry.
async::Task<void> _mergePriceListRows(std::vector<json> rows) {
  if (rows.empty()) co_return;
  co_await mergeInto(co_await _priceListsAllCacheKey(), rows, RowKind::list);
}

async::Task<void> _mergePriceListItemRows(std::vector<json> rows, std::optional<std::int64_t> priceListId) {
  if (rows.empty()) co_return;
  co_await mergeInto(co_await _priceListItemsAllCacheKey(priceListId), rows, RowKind::item);
  // Items of one list also go into the entry of all lists, which `_cachedPriceListItemJsonById`
  // falls back to. Without a list id the call above has already written that entry.
  if (priceListId) co_await mergeInto(co_await _priceListItemsAllCacheKey(std::nullopt), rows, RowKind::item);
}

// ---- cache maintenance of the writes ----

namespace {

// The count is passed in because a page may hold fewer rows than it counts, as in
// `putFirstOnPage`.
json pageDataOf(std::vector<json> rows, std::int64_t count) {
  return json{{"count", count}, {"results", std::move(rows)}, {"next", nullptr}, {"previous", nullptr}};
}

std::optional<std::int64_t> idOf(const json& row) { return json_value::integer(jsonMember(row, "id")); }

// Puts the row first on the stored page of that cache name and query (an empty page when none is stored),
// dropping the row with the same id; `putFirst` false only drops it.
async::Task<void> putFirstOnPage(const char* name, json query, std::optional<std::int64_t> id, const json& row,
                                 bool putFirst) {
  // The key and the page size both come from `query`, so the page stays cut to the size it is
  // stored under.
  const std::string key = co_await cacheKey(name, query);
  const auto stored = co_await readEntry(key);
  std::vector<json> rows;
  if (putFirst) rows.push_back(row);
  for (auto& existing : stored ? _rowsFromPageData(*stored) : std::vector<json>{}) {
    if (id && idOf(existing) == id) continue;
    rows.push_back(std::move(existing));
  }
  // Counted before the cut: a full page of 20 plus a new row gives a count of 21 with 20 rows
  // kept, and the last row falls off.
  const auto count = static_cast<std::int64_t>(rows.size());
  const auto size = static_cast<std::size_t>(std::max<std::int64_t>(query.value("page_size", 0), 0));
  if (rows.size() > size) rows.resize(size);
  co_await writeEntry(key, pageDataOf(std::move(rows), count));
}

// Lays the change's keys over the row.
void layOver(json& row, const json& change) {
  for (const auto& [name, value] : change.items()) row[name] = value;
}

}  // namespace

// The list pages that writes maintain: active lists at 100 a page, and lists of either state at
// 20. The query is part of the key, so a page stored under another query is not touched by the
// functions that loop over these.
std::vector<json> listPageQueries() { return {_priceListQuery(100, true), _priceListQuery(20, std::nullopt)}; }

// First pages of active items at three sizes, without search or source. For list 7 the last is
// page 1, size 20, `price_list` 7 and `is_active` true.
std::vector<json> itemPageQueries(std::optional<std::int64_t> priceListId) {
  std::vector<json> queries;
  for (const int size : {1000, 50, 20}) queries.push_back(_priceListItemQuery(true, 1, size, priceListId, "", ""));
  return queries;
}

async::Task<void> _upsertPriceListCache(const ProductPriceList& list) {
  const json row = _priceListJson(list);
  std::vector<json> rows{row};
  co_await _mergePriceListRows(std::move(rows));
  for (const auto& query : listPageQueries()) {
    // The presence of the key is enough here, because `listPageQueries` sets it to true or leaves
    // it out. An inactive list is thus dropped from the active page but put first on the other.
    const bool activeOnly = query.contains("is_active");
    co_await putFirstOnPage(kListsPage, query, list.id, row, list.isActive || !activeOnly);
  }
}

async::Task<void> _upsertPriceListItemCache(const ProductPriceListItem& item) {
  const json row = _priceListItemJson(item);
  std::vector<json> rows{row};
  co_await _mergePriceListItemRows(std::move(rows), item.priceList);
  for (const auto& query : itemPageQueries(item.priceList)) {
    // All of these pages ask for active items, so an inactive item is taken off them, while the
    // merged entries above keep its row with the new state.
    co_await putFirstOnPage(kItemsPage, query, item.id, row, item.isActive);
  }
}

// Sets the flag on each row of the stored list pages, true for the given id and false for the
// rest, so the former default is cleared in the same pass. The row order stays as it was.
async::Task<void> _markDefaultPriceListCache(std::int64_t priceListId) {
  for (const auto& query : listPageQueries()) {
    const std::string key = co_await cacheKey(kListsPage, query);
    auto stored = co_await readEntry(key);
    if (!stored) continue;
    json results = json::array();
    for (auto& row : _rowsFromPageData(*stored)) {
      row["is_default"] = idOf(row) == priceListId;
      results.push_back(std::move(row));
    }
    (*stored)["results"] = std::move(results);
    co_await writeEntry(key, std::move(*stored));
  }
}

// Looks in the merged entry of the list, then in that of all lists, then in the stored pages, and
// returns the first row with the id. Copies may differ between entries, so this order decides
// which one is seen.
async::Task<std::optional<json>> _cachedPriceListItemJsonById(std::int64_t id, std::optional<std::int64_t> priceListId) {
  std::vector<std::string> keys;
  keys.push_back(co_await _priceListItemsAllCacheKey(priceListId));
  if (priceListId) keys.push_back(co_await _priceListItemsAllCacheKey(std::nullopt));
  for (const auto& query : itemPageQueries(priceListId)) keys.push_back(co_await cacheKey(kItemsPage, query));
  for (auto& key : keys) {
    const auto stored = co_await readEntry(std::move(key));
    if (!stored) continue;
    const auto rows = _rowsFromPageData(*stored);
    for (const auto& row : rows) {
      if (idOf(row) == id) co_return row;
    }
  }
  co_return std::nullopt;
}

// Takes the item out of the merged entries and the maintained pages. Entries that aren't stored
// are skipped, not created.
async::Task<void> _removePriceListItemCache(std::int64_t id, std::optional<std::int64_t> priceListId) {
  std::vector<std::string> allKeys;
  allKeys.push_back(co_await _priceListItemsAllCacheKey(priceListId));
  if (priceListId) allKeys.push_back(co_await _priceListItemsAllCacheKey(std::nullopt));
  for (auto& key : allKeys) {
    const auto stored = co_await readEntry(key);
    if (!stored) continue;
    auto rows = _rowsFromPageData(*stored);
    std::erase_if(rows, [id](const json& row) { return idOf(row) == id; });
    const auto count = static_cast<std::int64_t>(rows.size());
    co_await writeEntry(std::move(key), pageDataOf(std::move(rows), count));
  }
  for (const auto& query : itemPageQueries(priceListId)) {
    const std::string key = co_await cacheKey(kItemsPage, query);
    auto stored = co_await readEntry(key);
    if (!stored) continue;
    auto rows = _rowsFromPageData(*stored);
    // Pages are edited in place rather than rebuilt, which keeps their links and other members.
    std::erase_if(rows, [id](const json& row) { return idOf(row) == id; });
    (*stored)["count"] = rows.size();
    (*stored)["results"] = std::move(rows);
    co_await writeEntry(key, std::move(*stored));
  }
}

async::Task<void> _removePriceListCache(std::int64_t id) {
  const std::string allKey = co_await _priceListsAllCacheKey();
  if (const auto stored = co_await readEntry(allKey)) {
    auto rows = _rowsFromPageData(*stored);
    std::erase_if(rows, [id](const json& row) { return idOf(row) == id; });
    const auto count = static_cast<std::int64_t>(rows.size());
    co_await writeEntry(allKey, pageDataOf(std::move(rows), count));
  }
  for (const auto& query : listPageQueries()) {
    const std::string key = co_await cacheKey(kListsPage, query);
    auto stored = co_await readEntry(key);
    if (!stored) continue;
    auto rows = _rowsFromPageData(*stored);
    // The page's count may cover lists beyond this page, so it is lowered by the rows removed
    // instead of being set to the rows left: 45 with 20 rows becomes 44 with 19. The floor of 0
    // covers a page stored without a count.
    const auto before = rows.size();
    std::erase_if(rows, [id](const json& row) { return idOf(row) == id; });
    (*stored)["count"] = std::max<std::int64_t>(0, (*stored).value("count", std::int64_t{0}) -
                                                      static_cast<std::int64_t>(before - rows.size()));
    (*stored)["results"] = std::move(rows);
    co_await writeEntry(key, std::move(*stored));
  }
}

// `changes` holds partial rows with an id. When an id occurs twice the last one wins, and changes
// that are not an array, or carry no ids, alter nothing.
async::Task<void> _mergePriceListItemCacheUpdates(std::int64_t priceListId, const json& changes) {
  std::map<std::int64_t, json> byId;
  if (changes.is_array()) {
    for (const auto& change : changes) {
      if (!change.is_object()) continue;
      if (const auto id = idOf(change)) byId[*id] = change;
    }
  }
  if (byId.empty()) co_return;
  std::vector<json> rows;
  for (const auto& [id, change] : byId) rows.push_back(change);
  // The merge adds a row for an id it doesn't know yet; the pages below change just the rows they
  // already show.
  co_await _mergePriceListItemRows(std::move(rows), priceListId);
  const std::string now = localNowText();
  for (const auto& query : itemPageQueries(priceListId)) {
    const std::string key = co_await cacheKey(kItemsPage, query);
    auto stored = co_await readEntry(key);
    if (!stored) continue;
    bool changed = false;
    json results = json::array();
    for (auto& row : _rowsFromPageData(*stored)) {
      const auto id = idOf(row);
      // A row without a readable id is sent straight to `end()`, so it is carried over unchanged.
      if (const auto found = id ? byId.find(*id) : byId.end(); found != byId.end()) {
        layOver(row, found->second);
        row["updated_at"] = now;
        changed = true;
      }
      results.push_back(std::move(row));
    }
    // Pages without a matching row are not written again.
    if (!changed) continue;
    (*stored)["results"] = std::move(results);
    co_await writeEntry(key, std::move(*stored));
  }
}

namespace {

// Rounds to two decimals with halves away from zero, so 0.125 becomes 0.13.
double round2(double value) { return roundHalfAwayFromZero(value * 100.0, 0) / 100.0; }

std::optional<double> decimalOf(const json& row, const char* key) { return json_value::number(jsonMember(row, key)); }

// Takes the first key that holds a number, in the order given. Zero counts as found; with
// `cost_price` null and `product_current_cost_price` 80 the result is 80.
template <typename... Keys>
std::optional<double> firstDecimal(const json& row, Keys... keys) {
  std::optional<double> found;
  ((found = found ? found : decimalOf(row, keys)), ...);
  return found;
}

// Both prices are set together, so a later `firstDecimal` doesn't meet an outdated recommended
// price behind the new one.
void setSelling(json& row, double selling) {
  row["selling_price"] = selling;
  row["recommended_selling_price"] = selling;
}

}  // namespace

// Tells whether the rule lacks the price it works from. Margin and markup are asked first and need
// a cost above zero, even when a cost change is also given; a cost change alone accepts a cost of
// zero. A rule without any percentage, for example just a reason, skips the row.
bool _priceAdjustmentSkips(const json& row, const PriceAdjustment& rule) {
  const std::optional<double> cost = firstDecimal(row, "cost_price", "product_current_cost_price");
  if (rule.targetMarginPercent || rule.markupPercent) return !cost || *cost <= 0;
  if (rule.sellingAdjustmentPercent) {
    return !firstDecimal(row, "selling_price", "recommended_selling_price", "product_current_selling_price");
  }
  if (rule.costAdjustmentPercent) return !cost;
  return true;
}

// Applies the cost change first, then at most one of target margin, markup and selling change, on
// the new cost. From cost 80 and selling 100, cost +10% gives 88; a target margin of 25% then
// gives 88 / 0.75 = 117.33, a markup of 25% gives 110. A skipped row comes back unchanged, its
// date included.
json _adjustedPriceListItemJson(json row, const PriceAdjustment& rule, const std::string& now) {
  if (_priceAdjustmentSkips(row, rule)) return row;
  std::optional<double> cost = firstDecimal(row, "cost_price", "product_current_cost_price");
  std::optional<double> selling = firstDecimal(row, "selling_price", "recommended_selling_price", "product_current_selling_price");
  std::optional<double> oldMargin;
  // Must be taken before the cost changes: 80 against 100 is a margin of 20%, and with
  // `preserveMargin` the cost of 88 then leads to 88 / 0.8 = 110.
  if (selling && *selling > 0 && cost) oldMargin = (*selling - *cost) / *selling * 100.0;

  if (rule.costAdjustmentPercent && cost) {
    cost = round2(*cost * (1 + *rule.costAdjustmentPercent / 100.0));
    row["cost_price"] = *cost;
    // A margin of 100%, which a cost of zero gives, would make the divisor zero.
    if (rule.preserveMargin && oldMargin && *oldMargin < 100) {
      selling = round2(*cost / (1 - *oldMargin / 100.0));
      setSelling(row, *selling);
    }
  }
  // A target of 100% or more has no finite positive price, so it is passed over and the markup or
  // selling change is tried instead.
  if (rule.targetMarginPercent && *rule.targetMarginPercent < 100 && cost) {
    selling = round2(*cost / (1 - *rule.targetMarginPercent / 100.0));
    setSelling(row, *selling);
    row["margin_percent"] = *rule.targetMarginPercent;
  } else if (rule.markupPercent && cost) {
    selling = round2(*cost * (1 + *rule.markupPercent / 100.0));
    setSelling(row, *selling);
    row["markup_percent"] = *rule.markupPercent;
  } else if (rule.sellingAdjustmentPercent && selling) {
    selling = round2(*selling * (1 + *rule.sellingAdjustmentPercent / 100.0));
    setSelling(row, *selling);
  }
  // Worked out from the final rounded prices: 88 and 117.33 give an amount of 29.33 and 25%.
  if (cost && selling && *selling > 0) {
    row["gross_margin_amount"] = round2(*selling - *cost);
    row["gross_margin_percent"] = round2((*selling - *cost) / *selling * 100.0);
  }
  const std::string reason = rule.reason ? trimText(*rule.reason) : std::string();
  if (!reason.empty()) {
    const std::string notes = trimText(textOf(jsonMember(row, "notes")));
    // The reason goes on a new line under the existing notes, so earlier reasons stay readable.
    row["notes"] = notes.empty() ? reason : notes + "\n" + reason;
  }
  row["updated_at"] = now;
  return row;
}

// Adjusts each stored copy of the list's items from that copy's own prices. An empty `ids` means
// every item of the list.
async::Task<PriceAdjustmentCounts> _adjustCachedPriceListItems(std::int64_t priceListId, PriceAdjustment rule,
                                                               std::vector<std::int64_t> ids) {
  const std::set<std::int64_t> wanted(ids.begin(), ids.end());
  std::vector<std::string> keys;
  for (const auto& query : itemPageQueries(priceListId)) keys.push_back(co_await cacheKey(kItemsPage, query));
  keys.push_back(co_await _priceListItemsAllCacheKey(priceListId));
  keys.push_back(co_await _priceListItemsAllCacheKey(std::nullopt));
  // Read once, so all copies of an item carry the same time.
  const std::string now = localNowText();
  std::size_t adjusted = 0, skipped = 0;
  for (auto& key : keys) {
    auto stored = co_await readEntry(key);
    if (!stored) continue;
    // Sets of ids, so an item that appears twice in an entry counts once.
    std::set<std::int64_t> changed, left;
    auto rows = _rowsFromPageData(*stored);
    for (auto& row : rows) {
      const auto id = idOf(row);
      // The entry of all lists also holds other lists' items, which must stay untouched.
      if (!id || json_value::integer(jsonMember(row, "price_list")) != priceListId) continue;
      if (!wanted.empty() && !wanted.contains(*id)) continue;
      if (_priceAdjustmentSkips(row, rule)) {
        left.insert(*id);
        continue;
      }
      row = _adjustedPriceListItemJson(std::move(row), rule, now);
      changed.insert(*id);
    }
    // The same item lies in several entries, so the largest number of one entry is taken and not
    // the sum: 20, 35 and 35 give 35. This stands before the `continue` so that an entry with
    // nothing but skipped items still counts.
    skipped = std::max(skipped, left.size());
    if (changed.empty()) continue;
    adjusted = std::max(adjusted, changed.size());
    (*stored)["count"] = rows.size();
    (*stored)["results"] = std::move(rows);
    co_await writeEntry(std::move(key), std::move(*stored));
  }
  const PriceAdjustmentCounts counts{.adjusted = static_cast<std::int64_t>(adjusted),
                                     .skipped = static_cast<std::int64_t>(skipped)};
  co_return counts;
}

}  // namespace price_lists
