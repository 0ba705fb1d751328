#pragma once
// The building blocks of the server download that the datasets registered with the sync registry share:
// the signed-in user's permission profile and the gates over it, the page walks over list endpoints, the
// incremental download with its per-business cursors, the readers of answer bodies, and the best-effort
// local writes.
//
//   const auto walk = co_await pull::fetchSyncRows(pass, {.path = "/api/products/", .dataset = "products",
//                                                        .countedTable = "products"}, writePage);

#include <cstdint>
#include <functional>
#include <array>
#include <initializer_list>
#include <span>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/services/api_response.hpp"
#include "data/services/sync_registry.hpp"

// What the signed-in user may see, read from the user record stored on the device. A codename matches a
// granted one with or without an application prefix (the part up to its last dot).
class SyncPermissionProfile {
 public:
  SyncPermissionProfile() = default;
  SyncPermissionProfile(bool superuser, std::set<std::string> keys) : superuser_(superuser), keys_(std::move(keys)) {}

  // The profile of the stored user; the empty profile (nothing allowed) when there is none.
  static async::Task<SyncPermissionProfile> current();
  static SyncPermissionProfile fromUser(const nlohmann::json& user);

  bool has(std::string_view codename) const;
  bool hasAny(std::span<const std::string_view> codenames) const;
  bool superuser() const { return superuser_; }
  const std::set<std::string>& keys() const { return keys_; }

  // Adds every codename found in a value of any shape (texts, lists, permission and group objects).
  static void collectKeys(const nlohmann::json& value, std::set<std::string>& keys);
  // A boolean; a number other than 0; the texts "true", "1" and "yes" in any case, with blanks around.
  static bool truthy(const nlohmann::json& value);

 private:
  bool superuser_ = false;
  std::set<std::string> keys_;
};

// The gates of the download datasets: any of the codenames opens one.
namespace pull_gates {
inline constexpr std::array<std::string_view, 7> kProducts{
    "products.view_product", "view_product", "orders.add_order", "add_order", "create_order",
    "pos_sessions.add_possession", "open_session"};
inline constexpr std::array<std::string_view, 6> kStock{
    "warehouse.view_stockitem", "view_stockitem", "view_inventory", "manage_stock", "pos_sessions.add_possession",
    "open_session"};
inline constexpr std::array<std::string_view, 6> kPriceLists{
    "products.view_productpricelist", "view_productpricelist", "products.view_productpricelistitem",
    "view_productpricelistitem", "products.view_product", "view_product"};
inline constexpr std::array<std::string_view, 2> kCustomers{"customers.view_customer", "view_customer"};
inline constexpr std::array<std::string_view, 2> kOrders{"orders.view_order", "view_order"};
inline constexpr std::array<std::string_view, 4> kInvoices{"orders.view_invoice", "view_invoice",
                                                                   "orders.view_order", "view_order"};
inline constexpr std::array<std::string_view, 4> kServices{
    "services.view_service", "view_service", "services.view_servicerecord", "view_servicerecord"};
inline constexpr std::array<std::string_view, 6> kPurchasing{
    "purchases.view_supplier", "view_supplier", "purchases.view_purchaseorder", "view_purchaseorder",
    "purchases.view_goodsreceipt", "view_goodsreceipt"};
inline constexpr std::array<std::string_view, 6> kPromotions{
    "discounts.view_promotion", "view_promotion", "discounts.view_discount", "view_discount",
    "pos_sessions.add_possession", "open_session"};
}  // namespace pull_gates

namespace pull {

inline constexpr int kPageSize = 200;
inline constexpr int kMaxPages = 1000;

// Receives one page's rows; the walk asks for the next page only once it has finished (the rows are then
// committed locally). It gives false when the page could not be stored (a best-effort write gave up).
using PageWriter = std::function<async::Task<bool>(std::vector<nlohmann::json>)>;

// The outcome of a checked walk: complete when a count came and the distinct ids of the rows reach it.
struct CheckedWalk {
  bool complete = false;
  std::set<std::int64_t> ids;
  std::size_t rows = 0;
  // Every page handed on was stored.
  bool stored = true;
  // The `x-server-time` header of page 1, when there was one.
  std::optional<std::string> serverTime;
};

// Walks every page (at most `maxPages` of 200 rows) and gives the rows; a non-2xx answer ends the walk
// with what came so far, a failed request fails it.
async::Task<std::vector<nlohmann::json>> fetchAllRows(std::string path, nlohmann::json query = nullptr,
                                                      int maxPages = kMaxPages);
// The same walk of every page, with whether it reached the list's last page (no refusal, page limit or
// repeated page on the way): only then are its rows the whole list.
struct WholeList {
  std::vector<nlohmann::json> rows;
  bool complete = false;
};
async::Task<WholeList> fetchWholeList(std::string path, nlohmann::json query = nullptr, int maxPages = kMaxPages);
// Walks every page with counting, handing each page's rows to `writer` (rows stay out of memory beyond
// one page). A non-2xx answer, or a page beyond the 1000th, ends it incomplete. `isCurrent` false stops it
// before it hands a page on.
async::Task<CheckedWalk> fetchAllRowsChecked(std::string path, nlohmann::json query, PageWriter writer,
                                             std::function<bool()> isCurrent = nullptr);

struct SyncRowsRequest {
  std::string path;
  // The cursor's name ("products", "stock_items", "customers").
  std::string dataset;
  // The local table whose server rows tell whether an incremental download can be trusted.
  std::string countedTable;
  nlohmann::json query = nullptr;
};

struct SyncRowsResult {
  bool complete = false;
  bool full = false;
  CheckedWalk walk;
};

// The incremental download of a dataset: full without a cursor, after 24 hours or when the local table
// holds no server rows, else asking for `updated_since` = the cursor. The cursor (and, for a full download,
// its time) is saved only once the walk is complete and every page has been stored, so a failing write
// makes the next download ask again from the old cursor.
async::Task<SyncRowsResult> fetchSyncRows(const PullPass& pass, SyncRowsRequest request, PageWriter writer);

// The preference keys of a dataset's cursor and of its last full download, in the current business.
async::Task<std::string> cursorKey(std::string dataset);
async::Task<std::string> fullAtKey(std::string dataset);

// Body readers.
// The answer in the plain (sorted-key) form, copied member by member rather than through its text.
nlohmann::json plainJson(const nlohmann::ordered_json& value);
std::optional<std::int64_t> payloadCount(const nlohmann::json& body);
// A list's objects, or the first non-empty result for `results`, `data`, `items`, `records`, `services`
// (`pageRows`).
std::vector<nlohmann::json> extractRows(const nlohmann::json& body);
// The record object of a write's answer (wrapped under `data`, `result`, `service`, ... or the body).
nlohmann::json extractObject(const nlohmann::json& body);
// An integer, a number truncated, or a text parsed.
std::optional<std::int64_t> readInteger(const nlohmann::json& value);
// The page form of a list of rows: {count, results, next: null, previous: null}.
nlohmann::json pageForm(const std::vector<nlohmann::json>& rows);

// Up to three attempts of a local write while the database reports it is busy (120 ms, then 240 ms
// apart); any other failure, or a third busy one, is dropped. Each attempt is made only while `isCurrent`
// says the pass or replay it belongs to may still write (none: always), so a retry after a business switch
// writes nothing into the next business's file. Gives whether the write went through.
async::Task<bool> writeBestEffort(std::function<bool()> isCurrent, std::function<async::Task<void>()> write);

// Runs the body as one transaction of the current business's database (one commit per page).
async::Task<void> inTransaction(std::function<async::Task<void>()> body);

// Writes a cache entry of the offline store under the current business's key for `name`.
async::Task<void> putCacheEntry(std::string name, nlohmann::json data, std::optional<nlohmann::json> query = std::nullopt);

// Local records that hold changes the server has not seen yet: a download or a read from the server skips
// them so those edits are never overwritten (and stock of sales and adjustments still queued is not put back).
struct PendingLocalChanges {
  // Products with a queued product write, in a queued sale, in a queued stock adjustment or in a transfer
  // whose dispatch or receipt is queued; stock lines of the latter three are skipped too.
  std::set<std::int64_t> products;
  std::set<std::int64_t> stockChangedProducts;

  static async::Task<PendingLocalChanges> read();
};

// The ids of the local services, service records, or purchasing records of one type (`purchaseType`)
// whose local copy holds a change not yet synced (not synced, and its queued write still in a queue);
// empty when the table does not exist yet.
enum class UnsyncedTable { businessServices, serviceRecords, purchases };
async::Task<std::set<std::int64_t>> unsyncedIds(UnsyncedTable table, std::string purchaseType = {});
// The rows without those ids.
std::vector<nlohmann::json> withoutIds(std::vector<nlohmann::json> rows, const std::set<std::int64_t>& ids);

}  // namespace pull
