/*
 * Downloads server lists page by page and works out which local records a pull has to leave alone.
 * fetchSyncRows chooses between a whole and an incremental download, fetchAllRowsChecked walks the
 * pages and hands their rows to a writer, and the stored cursor moves only after a complete walk
 * whose writes succeeded. PendingLocalChanges and unsyncedIds read the queues for changes the
 * server has not accepted, and withoutIds filters pulled rows by such ids. The permission profile,
 * built from the stored user, answers what a pass is allowed to do.
 */
#include "data/services/sync_pull.hpp"

#include <chrono>

#include "core/utils/date_time.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/text.hpp"
#include "data/services/api_service.hpp"
#include "data/services/api_status.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/local_time.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/page_walk.hpp"
#include "data/services/storage_service.hpp"
#include "sql/errors.hpp"
#include "sql/row.hpp"

namespace {

using json = nlohmann::json;

constexpr std::initializer_list<const char*> kPermissionLists{"permissions",        "effective_permissions",
                                                              "direct_permissions", "group_permissions",
                                                              "permission_details", "permissions_details"};


// Walk answers come back whatever their status but 401, so the token refresh still runs and a refused page
// ends the walk instead of failing it.
ApiCall pageCall(const json& query, int page, int pageSize, const BusinessScope& scope) {
  ApiCall call{.scope = scope};
  call.queryParameters = query.is_object() ? query : json::object();
  call.queryParameters["page"] = page;
  call.queryParameters["page_size"] = pageSize;
  call.options.acceptStatus = [](int status) { return status != 401; };
  return call;
}


std::optional<std::int64_t> pulledRowId(const json& row) { return pull::readInteger(jsonMember(row, "id")); }

}  // namespace

// ---- permissions ----

bool PullPass::allows(std::span<const std::string_view> codenames) const {
  return permissions && permissions->hasAny(codenames);
}

// Accepts several forms of a flag: true, a non-zero number, or the text true, 1 or yes in any
// letter case and with blanks around it. Other text, such as "on", is false.
bool SyncPermissionProfile::truthy(const json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0.0;
  if (value.is_null()) return false;
  const std::string text = lowerText(trimView(LocalDbService::textForm(value)));
  return text == "true" || text == "1" || text == "yes";
}

// Walks nested JSON and gathers lower-cased permission names into `keys`. Text is a name itself,
// arrays are searched element by element, and objects only through the members named below, so an
// object's other members add nothing.
void SyncPermissionProfile::collectKeys(const json& value, std::set<std::string>& keys) {
  if (value.is_string()) {
    std::string key = lowerText(trimView(value.get_ref<const std::string&>()));
    if (!key.empty()) keys.insert(std::move(key));
    return;
  }
  if (value.is_array()) {
    for (const auto& element : value) collectKeys(element, keys);
    return;
  }
  if (!value.is_object()) return;
  if (value.contains("full_codename")) {
    collectKeys(value["full_codename"], keys);
  } else {
    collectKeys(jsonMember(value, "permission"), keys);
  }
  if (value.contains("codename")) {
    const json& codename = value["codename"];
    collectKeys(codename, keys);
    const json& contentType = jsonMember(value, "content_type");
    if (contentType.is_object() && codename.is_string()) {
      const std::string app = trimText(LocalDbService::toText(jsonMember(contentType, "app_label")));
      const std::string code = trimText(codename.get_ref<const std::string&>());
      // {"codename": "add_order", "content_type": {"app_label": "Shop"}} gives both add_order,
      // from the call above, and shop.add_order.
      if (!app.empty() && !code.empty()) keys.insert(lowerText(app) + "." + lowerText(code));
    }
  }
  for (const char* key : kPermissionLists) collectKeys(jsonMember(value, key), keys);
  collectKeys(jsonMember(value, "groups"), keys);
  collectKeys(jsonMember(value, "groups_details"), keys);
}

SyncPermissionProfile SyncPermissionProfile::fromUser(const json& user) {
  if (!user.is_object() || user.empty()) return {};
  const json& tenantRights = jsonMember(user, "tenant_permissions");
  const json& userRights = jsonMember(user, "permissions");
  // An object under tenant_permissions takes precedence over one under permissions. When
  // permissions is an array it is not used here but is picked up from the user below.
  const json rights = tenantRights.is_object() ? tenantRights : userRights.is_object() ? userRights : json::object();
  std::set<std::string> keys;
  collectKeys(rights, keys);
  for (const char* key : kPermissionLists) collectKeys(jsonMember(rights, key), keys);
  for (const char* key : kPermissionLists) collectKeys(jsonMember(user, key), keys);
  collectKeys(jsonMember(user, "groups"), keys);
  collectKeys(jsonMember(user, "groups_details"), keys);
  const bool superuser = truthy(jsonMember(user, "is_superuser")) || truthy(jsonMember(user, "isSuperuser")) ||
                         truthy(jsonMember(rights, "is_superuser")) || truthy(jsonMember(rights, "isSuperuser"));
  return SyncPermissionProfile(superuser, std::move(keys));
}

async::Task<SyncPermissionProfile> SyncPermissionProfile::current() {
  const auto user = co_await StorageService::getUser();
  co_return user ? fromUser(*user) : SyncPermissionProfile();
}

// Tries the whole name, then the part after the last dot, then any key ending in that part. So
// shop.add_order is granted by the bare key add_order, and a bare add_order by the key
// shop.add_order.
bool SyncPermissionProfile::has(std::string_view codename) const {
  if (superuser_) return true;
  std::string code = lowerText(trimView(codename));
  if (code.empty()) return false;
  if (keys_.contains(code)) return true;
  if (const auto dot = code.rfind('.'); dot != std::string::npos) {
    code = code.substr(dot + 1);
    if (keys_.contains(code)) return true;
  }
  // A name ending in a dot leaves nothing to compare; without this exit the suffix would be a lone
  // dot.
  if (code.empty()) return false;
  // The leading dot makes the match cover a whole name: add_order does not match shop.readd_order.
  const std::string suffix = "." + code;
  for (const auto& key : keys_) {
    if (endsWith(key, suffix)) return true;
  }
  return false;
}

bool SyncPermissionProfile::hasAny(std::span<const std::string_view> codenames) const {
  for (const auto codename : codenames) {
    if (has(codename)) return true;
  }
  return false;
}

// ---- body readers ----

namespace pull {

// The same value in the plain (sorted-key) form, copied member by member rather than through its text.
json plainJson(const nlohmann::ordered_json& value) {
  using Type = nlohmann::ordered_json::value_t;
  switch (value.type()) {
    case Type::object: {
      json object = json::object();
      for (const auto& [key, member] : value.items()) object.emplace(key, plainJson(member));
      return object;
    }
    case Type::array: {
      json array = json::array();
      array.get_ref<json::array_t&>().reserve(value.size());
      for (const auto& element : value) array.push_back(plainJson(element));
      return array;
    }
    case Type::string: return value.get_ref<const std::string&>();
    case Type::boolean: return value.get<bool>();
    case Type::number_integer: return value.get<std::int64_t>();
    // Separate from the signed case so that numbers above 9223372036854775807 keep their value.
    case Type::number_unsigned: return value.get<std::uint64_t>();
    case Type::number_float: return value.get<double>();
    case Type::null: return nullptr;
    default: return json::parse(value.dump());  // what the text form makes of the rest
  }
}

// Null, booleans, arrays and objects give nothing. A fractional number is cut towards zero, so
// 12.7 reads as 12, and text is trimmed before it is read.
std::optional<std::int64_t> readInteger(const json& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number()) return static_cast<std::int64_t>(value.get<double>());
  if (value.is_string()) return json_value::integer(json(trimText(value.get_ref<const std::string&>())));
  return std::nullopt;
}

// The first of the three members present decides, even when it cannot be read: {"count": null,
// "total": 7} gives nothing, not 7.
std::optional<std::int64_t> payloadCount(const json& body) {
  for (const char* key : {"count", "total", "total_count"}) {
    if (!body.is_object() || !body.contains(key)) continue;
    return readInteger(body[key]);
  }
  return std::nullopt;
}

std::vector<json> extractRows(const json& body) { return pageRows(body); }

// Returns the first wrapper member that holds an object, in the order listed. {"data": [],
// "record": {"id": 3}} gives the record, as the array is passed over. Without such a wrapper the
// body itself is the object, and a non-object body gives an empty one.
json extractObject(const json& body) {
  if (!body.is_object()) return json::object();
  for (const char* key : {"data", "result", "service", "record", "supplier", "supplier_product", "purchase_requisition",
                          "request_for_quotation", "supplier_quotation", "purchase_order", "goods_receipt", "receipt",
                          "supplier_invoice", "invoice", "purchase_payment", "payment"}) {
    const json& value = jsonMember(body, key);
    if (value.is_object()) return value;
  }
  return body;
}

json pageForm(const std::vector<json>& rows) {
  return json{{"count", rows.size()}, {"results", rows}, {"next", nullptr}, {"previous", nullptr}};
}

// ---- page walks ----

async::Task<WholeList> fetchWholeList(std::string path, json query, int maxPages) {
  PageWalk walk{.path = std::move(path), .query = std::move(query), .pageSize = kPageSize,
                .fullPage = PageWalk::FullPage::continuesWhenUntold, .maxPages = maxPages, .refusalEnds = true};
  WalkedPages pages = co_await walkPages(std::move(walk));
  co_return WholeList{.rows = std::move(pages.rows), .complete = pages.complete};
}

// Drops the `complete` flag, so a list cut short looks like a whole one. Where a missing row is to
// mean a deleted one, use fetchWholeList.
async::Task<std::vector<json>> fetchAllRows(std::string path, json query, int maxPages) {
  WholeList list = co_await fetchWholeList(std::move(path), std::move(query), maxPages);
  co_return std::move(list.rows);
}

// Walks a list one page ahead of the writer and checks at the end that nothing was missed.
// `complete` is set only after the last page; the early returns leave it as it began, and `rows`
// and `ids` may then include a page that was read but not written.
async::Task<CheckedWalk> fetchAllRowsChecked(std::string path, json query, PageWriter writer,
                                             std::function<bool()> isCurrent) {
  CheckedWalk walk;
  std::optional<std::int64_t> count;
  // Every page is asked of the business the walk began in.
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  // The next page is asked for before this one is written, so the transfer and the local write overlap.
  std::optional<async::Task<ApiResponse>> asked = ApiService::instance().get(path, pageCall(query, 1, kPageSize, scope));
  for (int page = 1;; ++page) {
    std::optional<ApiResponse> answered;
    try {
      answered = co_await std::move(*asked);
    } catch (const ApiException&) {
      // Not sent, or its answer dropped, because the business or the session changed: the walk ends there.
      if (!scope.isCurrent()) co_return walk;
      throw;
    }
    // Emptied so that, after the write, it tells whether a further page was requested.
    asked.reset();
    const ApiResponse& answer = *answered;
    if (!isSuccessStatus(answer.status)) co_return walk;
    // Taken from the first page, so it predates the rest of the walk. Rows changed on the server
    // while later pages load are newer than this time, so a pull from this cursor can still ask
    // for them.
    if (page == 1) walk.serverTime = answer.headers.get("x-server-time");
    const json body = plainJson(answer.data);
    if (body.is_object() && body.contains("count") && body["count"].is_number()) count = readInteger(body["count"]);
    requirePageList(body);
    auto rows = pageRows(body);
    // Noted now, because `rows` is moved into the writer below.
    const bool hadRows = !rows.empty();
    walk.rows += rows.size();
    for (const auto& row : rows) {
      if (const auto id = pulledRowId(row)) walk.ids.insert(*id);
    }
    const bool more = hadRows && pageHasNext(body, walk.rows, rows.size(), kPageSize);
    // Checked before both the next request and the write, so rows fetched for a business that has
    // been left are not stored.
    if ((isCurrent && !isCurrent()) || !scope.isCurrent()) co_return walk;
    if (more && page < kMaxPages) {
      asked.emplace(ApiService::instance().get(path, pageCall(query, page + 1, kPageSize, scope)));
    }
    // A failed write does not end the walk, but `stored` stays false from here on, and
    // fetchSyncRows then keeps the old cursor.
    if (writer && hadRows && !co_await writer(std::move(rows))) walk.stored = false;
    if (!more) break;
    if (!asked) co_return walk;  // past the page limit
  }
  // Distinct ids are compared, not rows, since rows can shift between pages while they are read.
  // With a count of 3 and ids 1, 2, 2 there are three rows but two ids, so the walk is not
  // complete. Without a count it is not complete either.
  walk.complete = count && static_cast<std::int64_t>(walk.ids.size()) >= *count;
  co_return walk;
}

// ---- incremental download ----

async::Task<std::string> cursorKey(std::string dataset) {
  co_return co_await OfflineStoreService::instance().cacheKey("sync.cursor." + dataset);
}

async::Task<std::string> fullAtKey(std::string dataset) {
  co_return co_await OfflineStoreService::instance().cacheKey("sync.full_at." + dataset);
}

// Downloads a dataset either whole or only what changed since the stored cursor. After a failed or
// interrupted walk the old cursor stays, so the next pull does not miss what this one failed to
// bring.
async::Task<SyncRowsResult> fetchSyncRows(const PullPass& pass, SyncRowsRequest request, PageWriter writer) {
  SyncRowsResult result;
  const std::string cursorName = co_await cursorKey(request.dataset);
  const std::string fullName = co_await fullAtKey(request.dataset);
  const std::string cursor = StorageService::getString(cursorName).value_or("");
  const auto fullText = StorageService::getString(fullName);
  const std::optional<Timestamp> fullAt = fullText ? parseIsoTimestamp(*fullText) : std::nullopt;
  const Timestamp now = wallClockNow();

  // A whole download is due without a cursor, without a readable time of the last one, or when
  // that is more than 24 hours old: 25 hours ago gives a full walk, 3 hours ago an incremental
  // one.
  bool full = trimView(cursor).empty() || !fullAt || now - *fullAt > std::chrono::hours(24);
  if (!full) {
    try {
      // With no server rows held locally, the changes since the cursor would not rebuild the
      // table, so everything is fetched. A failed count is treated the same way.
      full = co_await LocalDbService::instance().area<LocalCatalogue>().countServerRows(request.countedTable) == 0;
    } catch (...) {
      full = true;
    }
  }
  result.full = full;
  json query = request.query.is_object() ? request.query : json::object();
  if (!full) query["updated_since"] = cursor;

  const std::function<bool()> isCurrent = pass.isCurrent;
  result.walk = co_await fetchAllRowsChecked(request.path, std::move(query), std::move(writer), isCurrent);
  result.complete = result.walk.complete;
  // Every page has been written by now: only then does the cursor move.
  if (result.complete && result.walk.stored && result.walk.serverTime && !result.walk.serverTime->empty() && (!isCurrent || isCurrent())) {
    // The cursor is the server's own time, so it does not depend on the device clock.
    co_await StorageService::saveString(cursorName, *result.walk.serverTime);
    // Incremental walks leave this time alone; otherwise they would keep postponing the next full
    // walk.
    if (full) co_await StorageService::saveString(fullName, formatLocalDateTime(now));
  }
  co_return result;
}

// ---- local writes ----

async::Task<bool> writeBestEffort(std::function<bool()> isCurrent, std::function<async::Task<void>()> write) {
  // Up to three attempts, and only a busy database earns another; other errors end it with false.
  // The waits are 120 ms and then 240 ms. `write` may run more than once, so it must be
  // repeatable.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    if (isCurrent && !isCurrent()) co_return false;
    bool busy = false;
    try {
      co_await write();
      co_return true;
    } catch (const sql::SqliteError& error) {
      busy = error.primaryCode() == 5;
    } catch (...) {
    }
    if (!busy || attempt == 3) co_return false;
    co_await async::sleep(std::chrono::milliseconds(120 * attempt));
  }
  co_return false;
}

async::Task<void> inTransaction(std::function<async::Task<void>()> body) {
  co_await LocalDbService::instance().database().transactionAsync(body);
}

async::Task<void> putCacheEntry(std::string name, json data, std::optional<json> query) {
  auto& offline = OfflineStoreService::instance();
  const std::string key = co_await offline.cacheKey(std::move(name), std::move(query));
  co_await offline.putCache(key, std::move(data));
}

// Collects products with local changes the server has not accepted, from waiting and failed rows
// alike. A queued order with product 7 puts 7 in both sets, while an edit of product 9 puts 9 in
// `products` alone.
async::Task<PendingLocalChanges> PendingLocalChanges::read() {
  PendingLocalChanges changes;
  auto rows = co_await LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems();
  for (auto& failed : co_await LocalDbService::instance().area<LocalSyncQueue>().getFailedSyncItems()) rows.push_back(std::move(failed));
  auto stockChangedBy = [&changes](const json& items) {
    if (!items.is_array()) return;
    for (const auto& item : items) {
      auto product = json_value::foreignKey(jsonMember(item, "product"));
      if (!product) product = json_value::foreignKey(jsonMember(item, "product_id"));
      if (product) changes.stockChangedProducts.insert(*product);
    }
  };
  std::set<std::string> movingTransfers;  // transfers whose dispatch or receipt waits, by id
  for (const auto& row : rows) {
    const std::string type = LocalDbService::toText(jsonMember(row, "entity_type"));
    if (type == "stock_transfer_action") {
      const std::string path = LocalDbService::toText(jsonMember(row, "path"));
      if (path.ends_with("/dispatch/") || path.ends_with("/receive/")) {
        movingTransfers.insert(LocalDbService::toText(jsonMember(row, "entity_id")));
      }
    } else if (type == "product") {
      if (const auto id = readInteger(jsonMember(row, "entity_id"))) changes.products.insert(*id);
    } else if (type == "order" || type == "stock_adjustment") {
      stockChangedBy(jsonMember(jsonMember(row, "data"), "items"));
    }
  }
  // A waiting dispatch or receipt moved the stock of its transfer's products on the device.
  if (!movingTransfers.empty()) {
    for (const auto& transfer : co_await LocalDbService::instance().area<LocalStock>().getStockTransferModels()) {
      const auto id = json_value::wholeInteger(jsonMember(transfer, "id"));
      // The ids gathered from the queue are text, so the number is turned into text for the
      // lookup.
      if (id && movingTransfers.contains(std::to_string(*id))) stockChangedBy(jsonMember(transfer, "items"));
    }
  }
  // A product whose stock changed counts as changed too, so `products` contains all of
  // `stockChangedProducts`.
  for (const auto id : changes.stockChangedProducts) changes.products.insert(id);
  co_return changes;
}

// Finds local records whose own write is still unsent. The synced flag alone is not enough: a
// record counts only if its sync_queue_id still names a waiting or failed write, so an id left
// behind by a finished or dropped write does not count.
async::Task<std::set<std::int64_t>> unsyncedIds(UnsyncedTable table, std::string purchaseType) {
  std::string statement;
  std::vector<sql::SqlValue> arguments;
  switch (table) {
    case UnsyncedTable::businessServices:
      statement = "SELECT id, sync_queue_id FROM business_services WHERE synced = 0 AND sync_queue_id IS NOT NULL";
      break;
    case UnsyncedTable::serviceRecords:
      statement = "SELECT id, sync_queue_id FROM service_records WHERE synced = 0 AND sync_queue_id IS NOT NULL";
      break;
    case UnsyncedTable::purchases:
      statement =
          "SELECT id, sync_queue_id FROM purchase_records_cache WHERE entity_type = ? AND synced = 0 "
          "AND sync_queue_id IS NOT NULL";
      arguments.emplace_back(std::move(purchaseType));
      break;
  }
  std::set<std::int64_t> ids;
  std::vector<sql::Row> rows;
  try {
    rows = co_await LocalDbService::instance().database().customSelect(std::move(statement), std::move(arguments));
  } catch (const sql::SqliteError&) {
    co_return ids;  // the side table is created on its first write
  }
  if (rows.empty()) co_return ids;
  // Only records whose queued write still waits (or failed, waiting for the user) in either queue.
  std::set<std::string> queued;
  auto& localDb = LocalDbService::instance();
  for (const auto& row : co_await localDb.area<LocalSyncQueue>().getPendingSyncItems()) queued.insert(LocalDbService::toText(jsonMember(row, "id")));
  for (const auto& row : co_await localDb.area<LocalSyncQueue>().getFailedSyncItems()) queued.insert(LocalDbService::toText(jsonMember(row, "id")));
  auto& offline = OfflineStoreService::instance();
  for (const auto& mutation : co_await offline.getPendingOutbox()) queued.insert(mutation.id);
  for (const auto& mutation : co_await offline.getFailedOutbox()) queued.insert(mutation.id);
  for (const auto& row : rows) {
    // SQLite can hold a value of another type than the column declares, so the types are checked
    // before the values are read.
    if (!row["id"].isInteger() || !row["sync_queue_id"].isText()) continue;
    if (queued.contains(row["sync_queue_id"].asText())) ids.insert(row["id"].asInteger());
  }
  co_return ids;
}

// Takes out pulled rows with the given ids, such as those from unsyncedIds, so that the unsent
// local version is not replaced. Rows without a readable id are kept.
std::vector<json> withoutIds(std::vector<json> rows, const std::set<std::int64_t>& ids) {
  if (ids.empty()) return rows;
  std::erase_if(rows, [&ids](const json& row) {
    const auto id = pulledRowId(row);
    return id && ids.contains(*id);
  });
  return rows;
}

}  // namespace pull
