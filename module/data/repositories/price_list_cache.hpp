#pragma once
// The device's copy of the price lists and their price entries, shared by the reads and the writes of
// the price-list calls of `ProductRepository` and by the sync service's download.
//
// Four cache names, each entry holding page data (`count`, `results`, `next`, `previous`), kept in the
// business database's `price_list_cache` table under the offline cache key of its name and query:
//
//   "products.price_lists"            one page of lists as the server answered a query, edited by writes
//   "products.price_lists.all"        every list row seen on this device, merged by id
//   "products.price_list_items"       one page of entries as the server answered a query
//   "products.price_list_items.all"   every entry row, of one list (query `price_list`) or of all lists
//
// Rows written offline carry negative temporary ids and live in the same entries.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/catalogue/product_price_list.hpp"
#include "data/repositories/base_repository.hpp"

namespace price_lists {

inline constexpr const char* kListsPage = "products.price_lists";
inline constexpr const char* kListsAll = "products.price_lists.all";
inline constexpr const char* kItemsPage = "products.price_list_items";
inline constexpr const char* kItemsAll = "products.price_list_items.all";

// Loose flag: none for null; a boolean itself; a number is true when not 0; a text, trimmed and
// lower-cased, "true", "1" or "yes" is true, "false", "0" or "no" false, any other text none.
std::optional<bool> _asBool(const nlohmann::json& value);

// The list query: `page` 1, `page_size`, and `is_active` when given.
nlohmann::json _priceListQuery(int pageSize, std::optional<bool> isActive);
// The entry query: `page`, `page_size`, `search` (trimmed, when not blank), `price_list` (when given),
// `source` (when not empty), `is_active` (when given).
nlohmann::json _priceListItemQuery(std::optional<bool> isActive, int page, int pageSize,
                                   std::optional<std::int64_t> priceListId, const std::string& search,
                                   const std::string& source);
// The query of the all-entries cache: `price_list` for one list, none for all lists.
std::optional<nlohmann::json> itemsAllQuery(std::optional<std::int64_t> priceListId);

// The object entries of `results`, each a fresh copy; empty for anything else.
std::vector<nlohmann::json> _rowsFromPageData(const nlohmann::json& pageData);
// Page data of a server body: an object as it is, anything else as the `results` of a new object.
nlohmann::json _pageData(const nlohmann::json& body);
// One page of rows: `results` rows [size × (page − 1), + size) clamped, `count` all rows, `next`
// "offline://next" and `previous` "offline://previous" where there is more.
nlohmann::json _pageDataFromRows(const std::vector<nlohmann::json>& rows, int page, int pageSize);
// The stored rows with the incoming rows merged by the text of their `id` (incoming keys win, rows
// without an id skipped), sorted: lists by default first then lower-cased name, entries by lower-cased
// product name.
enum class RowKind { list, item };
std::vector<nlohmann::json> mergedRows(std::vector<nlohmann::json> stored, const std::vector<nlohmann::json>& incoming,
                                       RowKind kind);
// Whether an entry row passes the offline filter of an entry page.
bool itemRowMatches(const nlohmann::json& row, std::optional<bool> isActive, std::optional<std::int64_t> priceListId,
                    const std::string& search, const std::string& source);
// The caller's page of page data: results read by the record (non-objects skipped), count (or the number
// of results), next and previous, pages = count ÷ size rounded up within 1..9999.
PaginatedApiResponse<ProductPriceList> listPageOf(const nlohmann::json& pageData);
PaginatedApiResponse<ProductPriceListItem> itemPageOf(const nlohmann::json& pageData, int page, int pageSize);

// The cache-row forms of the records.
nlohmann::json _priceListJson(const ProductPriceList& list);
nlohmann::json _priceListItemJson(const ProductPriceListItem& item);

// The storage. Keys are the offline cache keys of the current business.
async::Task<std::string> cacheKey(std::string name, std::optional<nlohmann::json> query = std::nullopt);
// Runs `work` with the keys of the cache made for `schema`, the business the write it belongs to began in,
// rather than for the business stored now (a switch under way may have changed that already).
async::Task<void> withCacheSchema(std::string schema, std::function<async::Task<void>()> work);
async::Task<std::string> _priceListsAllCacheKey();
async::Task<std::string> _priceListItemsAllCacheKey(std::optional<std::int64_t> priceListId);
// The page data under the key; none when nothing is stored, the business database is not open, or the
// stored text is not a JSON object.
async::Task<std::optional<nlohmann::json>> readEntry(std::string key);
// Stores page data under the key (no expiry). Fails when the business database cannot be written.
async::Task<void> writeEntry(std::string key, nlohmann::json pageData);

// Merge rows into the all-rows caches; nothing happens for no rows. Entries go to the list's entry and,
// when a list id is given, also to the entry of all lists.
async::Task<void> _mergePriceListRows(std::vector<nlohmann::json> rows);
async::Task<void> _mergePriceListItemRows(std::vector<nlohmann::json> rows, std::optional<std::int64_t> priceListId);

// ---- cache maintenance of the writes ----

// The cached list pages the writes keep: `page` 1 with `page_size` 100 and `is_active` true, then with
// `page_size` 20.
std::vector<nlohmann::json> listPageQueries();
// The cached entry pages of a list: `is_active` true, `page` 1, `price_list` when given, `page_size`
// 1000, 50 and 20.
std::vector<nlohmann::json> itemPageQueries(std::optional<std::int64_t> priceListId);

// A saved list: merged into the all-lists rows, and put first on both cached list pages (not on the
// active-only one when inactive), each cut to its page size with `count` the rows before the cut.
async::Task<void> _upsertPriceListCache(const ProductPriceList& list);
// The same for an entry, over its list's entry rows and cached entry pages (put first only when active).
async::Task<void> _upsertPriceListItemCache(const ProductPriceListItem& item);
// Marks that list as the only default one on each cached list page that exists.
async::Task<void> _markDefaultPriceListCache(std::int64_t priceListId);
// The cached row of an entry: the hinted list's rows, all rows, then the hinted list's cached pages.
async::Task<std::optional<nlohmann::json>> _cachedPriceListItemJsonById(std::int64_t id,
                                                                        std::optional<std::int64_t> priceListId);
// Drops the list from the all-lists rows and from both cached list pages.
async::Task<void> _removePriceListCache(std::int64_t id);
// Drops the entry from its list's and all lists' rows and from its list's cached pages.
async::Task<void> _removePriceListItemCache(std::int64_t id, std::optional<std::int64_t> priceListId);
// Lays the edited prices (`id` and the changed keys each) over the cached rows of the list.
async::Task<void> _mergePriceListItemCacheUpdates(std::int64_t priceListId, const nlohmann::json& changes);

// A pricing rule of a price adjustment; each percentage optional.
struct PriceAdjustment {
  std::optional<double> costAdjustmentPercent = std::nullopt;
  std::optional<double> sellingAdjustmentPercent = std::nullopt;
  std::optional<double> markupPercent = std::nullopt;
  std::optional<double> targetMarginPercent = std::nullopt;
  bool preserveMargin = false;
  std::optional<std::string> reason = std::nullopt;
};
// Whether the rule leaves the row as it is: the row lacks the price the rule starts from, or, for a target
// margin or a markup, its cost is 0 or below (that would price the product at nothing).
bool _priceAdjustmentSkips(const nlohmann::json& row, const PriceAdjustment& rule);
// The row with the rule applied to its prices, gross margin figures, notes and `updated_at` = `now`; a row
// the rule skips comes back unchanged.
nlohmann::json _adjustedPriceListItemJson(nlohmann::json row, const PriceAdjustment& rule, const std::string& now);
struct PriceAdjustmentCounts {
  std::int64_t adjusted = 0;
  std::int64_t skipped = 0;
};
// Applies the rule to the list's cached rows (those of `ids`, or all when empty) in every cache entry of
// the list; counts the largest number of distinct rows changed, and of rows skipped, within one entry.
async::Task<PriceAdjustmentCounts> _adjustCachedPriceListItems(std::int64_t priceListId, PriceAdjustment rule,
                                                               std::vector<std::int64_t> ids);

}  // namespace price_lists
