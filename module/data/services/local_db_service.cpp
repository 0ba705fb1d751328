#include "data/services/local_db_service.hpp"

#include <fmt/format.h>
#include <functional>
#include <set>
#include <stdexcept>

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/database/app_database_connection.hpp"
#include "data/database/daos/sync_dao.hpp"
#include "async/log.hpp"
#include "async/task_context.hpp"
#include "data/services/api_service.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/local_time.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/storage_service.hpp"

namespace {

using json = nlohmann::json;

std::unique_ptr<LocalDbService>& slot() {
  static std::unique_ptr<LocalDbService> service;
  return service;
}

// A double-quoted SQL identifier; the name comes from SQLite's own catalogue.
std::string quotedIdentifier(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

// The value of `key` when present and not null; throws when it is not of the wanted kind.
const json* optionalOf(const json& row, const char* key, json::value_t kind) {
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return nullptr;
  const bool matches = kind == json::value_t::number_integer ? it->is_number_integer() : it->type() == kind;
  if (!matches) throw std::invalid_argument(fmt::format("The sync-queue row's \"{}\" has the wrong type", key));
  return &*it;
}

Timestamp toTimestamp(sql::DateTime time) { return std::chrono::time_point_cast<std::chrono::microseconds>(time); }

}  // namespace

LocalDbService& LocalDbService::instance() {
  auto& service = slot();
  if (!service) service = std::make_unique<LocalDbService>(std::nullopt);
  return *service;
}

void LocalDbService::reset(std::optional<std::filesystem::path> folder) {
  slot() = std::make_unique<LocalDbService>(std::move(folder));
}

LocalDbService::LocalDbService(std::optional<std::filesystem::path> folder)
    : folder_(std::move(folder)), databaseName_(databaseNameForTenant(std::nullopt)) {
  db_ = openDatabase(databaseName_);
}

std::shared_ptr<AppDatabase> LocalDbService::openDatabase(const std::string& name) const {
  return folder_ ? AppDatabase::open(name, *folder_) : AppDatabase::open(name);
}

std::shared_ptr<AppDatabase> LocalDbService::lease() {
  fileMade_ = true;
  auto users = users_;
  ++users->count;
  return std::shared_ptr<AppDatabase>(db_.get(), [users, keep = db_](AppDatabase*) {
    if (--users->count == 0 && users->idle && !users->idle->isCompleted()) users->idle->complete();
  });
}

bool LocalDbService::fileMayExist() {
  if (!fileMade_) {
    fileMade_ = dataFileMayExist(dataFilePath(folder_ ? folder_->string() : applicationSupportPath(), databaseName_));
  }
  return fileMade_;
}

std::shared_ptr<AppDatabase> LocalDbService::leaseToRead() { return fileMayExist() ? lease() : nullptr; }

std::shared_ptr<AppDatabase> LocalDbService::databaseFor(const std::optional<std::string>& schema) const {
  if (databaseNameForTenant(schema) != databaseName_) return nullptr;
  fileMade_ = true;
  return db_;
}

async::Task<void> LocalDbService::refreshOfflineSnapshotAfter(std::shared_ptr<AppDatabase> db) {
  if (db == db_) co_await refreshOfflineSnapshot();
}

std::string LocalDbService::databaseNameForTenant(const std::optional<std::string>& schema) {
  return databaseFileName(schema ? std::string_view(*schema) : std::string_view());
}

async::Task<void> LocalDbService::init() {
  std::optional<std::string> schema;
  try {
    schema = co_await StorageService::getCurrentTenantSchema();
  } catch (const std::exception&) {
    schema.reset();
  }
  co_await configureForTenant(std::move(schema));
}

async::Task<void> LocalDbService::configureForTenant(std::optional<std::string> schema) {
  const std::string name = databaseNameForTenant(schema);
  if (name == databaseName_) co_return;
  // Opened first: a file that cannot be opened leaves the current one in use, and the caller sees why.
  auto next = openDatabase(name);
  // Operations under way finish in the file they started in before it closes.
  if (auto users = users_; users->count > 0) {
    async::Completer<void> idle;
    users->idle = idle;
    co_await idle.task();
  }
  co_await db_->close();
  db_ = std::move(next);
  users_ = std::make_shared<Users>();
  databaseName_ = name;
  fileMade_ = false;
  syncErrorTableReady_ = false;
}

async::Task<void> LocalDbService::clearAllData() {
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [](sql::Connection& c) {
    const auto tables = c.select("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    for (const auto& table : tables) c.execute("DELETE FROM " + quotedIdentifier(table["name"].asText()));
  };
  co_await db->transaction(work);
  sql::Database::Updates updates;
  for (const auto* table : AppDatabase::allTables()) updates.push_back({std::string(table->sqlName), sql::UpdateKind::update});
  db->notifyUpdates(std::move(updates));
  co_await refreshOfflineSnapshotAfter(db);
}

async::Task<void> LocalDbService::writeInScope(const BusinessScope& scope, std::function<async::Task<void>()> body) {
  if (!scope.database || scope.database != db_ || !scope.isCurrent()) {
    throw async::Cancelled({}, ApiService::kBusinessChanged);
  }
  // Held until the commit: a switch waits for it, so the file cannot change under the body.
  const std::shared_ptr<AppDatabase> db = lease();
  auto inTransaction = [&body]() -> async::Task<void> {
    const async::TaskContext context = async::currentTaskContext();
    co_await body();
    // The commit is the transaction's own statement: it must run in its context.
    co_await async::ResumeIn(context);
  };
  co_await db->transactionAsync(inTransaction);
  try {
    co_await refreshOfflineSnapshotAfter(db);
  } catch (...) {
    // The write is committed; the counts follow with the next change of either queue.
    async::logWarning("The sync counts were not refreshed after a queued write: {}",
                      async::describe(std::current_exception()));
  }
}

async::Task<void> LocalDbService::refreshOfflineSnapshot() {
  std::shared_ptr<AppDatabase> db = db_;  // to tell whether another file was opened while counting
  const SessionQueueCounts counts = co_await countSyncQueue();
  if (db != db_) co_return;  // counts of a business no longer in use
  const OfflineStoreService::SnapshotUpdate update{.extraPendingCount = counts.pending, .extraFailedCount = counts.failed};
  co_await OfflineStoreService::instance().refreshSnapshot(update);
}

// Sync queue.

async::Task<void> LocalDbService::addToSyncQueue(json row, bool refreshSnapshot) {
  const std::shared_ptr<AppDatabase> db = lease();
  if (!row.is_object()) throw std::invalid_argument("A sync-queue row must be an object");
  const json* id = optionalOf(row, "id", json::value_t::string);
  const json* action = optionalOf(row, "action", json::value_t::string);
  if (!id || !action) throw std::invalid_argument("A sync-queue row needs a text id and action");
  const json* path = optionalOf(row, "path", json::value_t::string);
  const json* entityType = optionalOf(row, "entity_type", json::value_t::string);
  const json* entityId = optionalOf(row, "entity_id", json::value_t::string);
  const json* status = optionalOf(row, "status", json::value_t::string);
  const json* retryCount = optionalOf(row, "retry_count", json::value_t::number_integer);
  const auto data = row.find("data");

  SyncQueueTableCompanion companion;
  companion.id = id->get<std::string>();
  companion.action = action->get<std::string>();
  companion.path = path ? path->get<std::string>() : std::string();
  companion.data = data == row.end() || data->is_null() ? std::string("{}") : data->dump();
  companion.entityType = entityType ? entityType->get<std::string>() : std::string();
  companion.entityId = entityId ? std::optional(entityId->get<std::string>()) : std::nullopt;
  companion.createdAt = std::chrono::system_clock::now();
  companion.retryCount = retryCount ? retryCount->get<std::int64_t>() : std::int64_t{0};
  companion.status = status ? status->get<std::string>() : std::string("pending");
  co_await db->syncDao().call(&SyncDao::enqueue, std::move(companion));
  if (refreshSnapshot) co_await refreshOfflineSnapshotAfter(db);
}

json LocalDbService::syncRowToMap(const SyncQueueTableData& row) {
  json data = json::parse(row.data, nullptr, false);
  if (data.is_discarded()) data = json::object();
  return json{
      {"id", row.id},
      {"action", row.action},
      {"path", row.path},
      {"data", std::move(data)},
      {"entity_type", row.entityType},
      {"entity_id", row.entityId ? json(*row.entityId) : json(nullptr)},
      {"created_at", formatLocalDateTime(toTimestamp(row.createdAt))},
      {"retry_count", row.retryCount},
      {"status", row.status},
  };
}

async::Task<std::vector<json>> LocalDbService::getPendingSyncItems() {
  const std::shared_ptr<AppDatabase> db = leaseToRead();
  if (!db) co_return std::vector<json>();
  std::vector<json> rows;
  for (const auto& row : co_await db->syncDao().call(&SyncDao::getPendingItems)) rows.push_back(syncRowToMap(row));
  co_return rows;
}

async::Task<SessionQueueCounts> LocalDbService::countSyncQueue() {
  const std::shared_ptr<AppDatabase> db = leaseToRead();
  if (!db) co_return SessionQueueCounts();
  // One count per status: the rows themselves (their bodies) are never read.
  auto job = [](sql::Connection& c) {
    SessionQueueCounts counts;
    for (const auto& row : c.select("SELECT status, COUNT(*) AS n FROM sync_queue "
                                    "WHERE status IN ('pending', 'processing', 'failed') GROUP BY status")) {
      (row["status"].asText() == "failed" ? counts.failed : counts.pending) += row["n"].asInteger();
    }
    return counts;
  };
  co_return co_await db->run(job);
}

async::Task<SessionQueueCounts> LocalDbService::countSessionSyncRows(std::int64_t sessionId) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto job = [sessionId](sql::Connection& c) { return session_queue_scan::syncQueue(c, sessionId); };
  co_return co_await db->run(job);
}

async::Task<std::vector<json>> LocalDbService::getFailedSyncItems() {
  const std::shared_ptr<AppDatabase> db = lease();
  std::vector<json> rows;
  for (const auto& row : co_await db->syncDao().call(&SyncDao::getFailedItems)) rows.push_back(syncRowToMap(row));
  co_return rows;
}

async::Task<void> LocalDbService::updateSyncStatus(std::string id, std::string status) {
  const std::shared_ptr<AppDatabase> db = lease();
  co_await db->syncDao().call(&SyncDao::updateStatus, std::move(id), std::move(status));
  co_await refreshOfflineSnapshotAfter(db);
}

async::Task<void> LocalDbService::incrementSyncRetry(std::string id) {
  const std::shared_ptr<AppDatabase> db = lease();
  co_await db->syncDao().call(&SyncDao::incrementRetry, std::move(id));
}

async::Task<void> LocalDbService::removeFromSyncQueue(std::string id) {
  const std::shared_ptr<AppDatabase> db = lease();
  co_await db->syncDao().call(&SyncDao::removeItem, std::move(id));
  co_await refreshOfflineSnapshotAfter(db);
}

async::Task<void> LocalDbService::removePendingSyncItemsForEntity(std::string entityId, std::string entityType) {
  const std::shared_ptr<AppDatabase> db = lease();
  co_await db->syncDao().call(&SyncDao::removeItemsForEntity, std::move(entityType), std::move(entityId));
  co_await refreshOfflineSnapshotAfter(db);
}

async::Task<void> LocalDbService::resetSyncItem(std::string id) {
  const std::shared_ptr<AppDatabase> db = lease();
  std::vector<sql::SqlValue> arguments{id};
  std::string statement = "UPDATE sync_queue SET status = 'pending', retry_count = 0 WHERE id = ?";
  co_await db->customStatement(std::move(statement), std::move(arguments));
  co_await refreshOfflineSnapshotAfter(db);
}

async::Task<void> LocalDbService::retryFailedSyncItems() {
  const std::shared_ptr<AppDatabase> db = lease();
  co_await db->syncDao().call(&SyncDao::retryFailedItems);
  co_await refreshOfflineSnapshotAfter(db);
}

async::Task<void> LocalDbService::clearFailedSyncItems() {
  const std::shared_ptr<AppDatabase> db = lease();
  co_await db->syncDao().call(&SyncDao::clearFailedItems);
  co_await refreshOfflineSnapshotAfter(db);
}

async::Task<void> LocalDbService::rewritePendingSyncEntityReferences(std::int64_t serverId, std::string temporaryId) {
  const std::shared_ptr<AppDatabase> db = lease();
  const std::string server = std::to_string(serverId);
  // Failed rows too: a row the user retries later must not go out with an identifier the server never knew.
  auto rows = co_await db->syncDao().call(&SyncDao::getPendingItems);
  for (auto& failed : co_await db->syncDao().call(&SyncDao::getFailedItems)) rows.push_back(std::move(failed));
  for (const auto& row : rows) {
    if (row.id.empty()) continue;
    const std::string path = replaceAll(row.path, "/" + temporaryId + "/", "/" + server + "/");
    json data = json::parse(row.data, nullptr, false);
    if (data.is_discarded()) data = json::object();
    const json rewritten = replaceTemporaryIdInJson(data, temporaryId, serverId);
    std::optional<std::string> entityId = row.entityId;
    if (entityId && *entityId == temporaryId) entityId = server;
    if (path == row.path && rewritten == data && entityId == row.entityId) continue;
    co_await db->syncDao().call(&SyncDao::updateRequestPayload, row.id, path, rewritten.dump(), entityId);
  }
  co_await refreshOfflineSnapshotAfter(db);
}

async::Task<void> LocalDbService::rewriteOfflineOrderReferences(std::int64_t serverId, std::string temporaryId) {
  const std::shared_ptr<AppDatabase> db = lease();
  for (const auto& row : co_await db->syncDao().call(&SyncDao::getUnsyncedOrders)) {
    const json checkout = safeJsonMap(row.orderData);
    const json rewritten = replaceTemporaryIdInJson(checkout, temporaryId, serverId);
    if (rewritten == checkout) continue;
    OfflineOrdersTableCompanion updated = OfflineOrdersTableCompanion::insert(row.id, rewritten.dump(), row.createdAt);
    updated.synced = row.synced;
    co_await db->syncDao().call(&SyncDao::saveOfflineOrder, std::move(updated));
  }
}

async::Task<void> LocalDbService::purgeOrphanOfflinePlaceholders() {
  const std::shared_ptr<AppDatabase> db = leaseToRead();
  if (!db) co_return;  // no file, no placeholders
  std::set<std::int64_t> waiting;
  for (const auto& row : co_await db->syncDao().call(&SyncDao::getUnsyncedOrders)) {
    const json checkout = safeJsonMap(row.orderData);
    const auto order = checkout.find("order");
    if (order == checkout.end() || !order->is_object()) continue;
    const auto id = order->find("id");
    if (id != order->end() && id->is_number_integer()) waiting.insert(id->get<std::int64_t>());
  }
  // Named: GCC 12 destroys a capturing lambda built inside a co_await expression twice.
  std::function<void(sql::Connection&)> purge = [waiting](sql::Connection& c) {
    for (const char* table : {"orders", "invoices"}) {
      const std::vector<sql::SqlValue> name{std::string(table)};
      if (c.select("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?", name).empty()) continue;
      const std::string quoted = quotedIdentifier(table);
      for (const auto& row : c.select("SELECT id FROM " + quoted + " WHERE id < 0")) {
        const std::int64_t id = row["id"].asInteger();
        if (waiting.contains(id)) continue;
        const std::vector<sql::SqlValue> key{id};
        c.execute("DELETE FROM " + quoted + " WHERE id = ?", key);
      }
    }
  };
  co_await db->transaction(std::move(purge));
}

// Recorded refusals.

async::Task<void> LocalDbService::ensureSyncErrorTable(std::shared_ptr<AppDatabase> db) {
  if (syncErrorTableReady_ && db == db_) co_return;
  std::string statement =
      "CREATE TABLE IF NOT EXISTS sync_item_errors (id TEXT PRIMARY KEY, error TEXT NOT NULL, "
      "http_status INTEGER, updated_at INTEGER NOT NULL)";
  co_await db->customStatement(std::move(statement));
  // A switch during the statement leaves the flag to the new file.
  if (db == db_) syncErrorTableReady_ = true;
}

async::Task<void> LocalDbService::recordSyncError(std::string id, std::string error, std::optional<int> httpStatus) {
  const std::shared_ptr<AppDatabase> db = lease();
  co_await ensureSyncErrorTable(db);
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(wallClockNow().time_since_epoch()).count();
  std::vector<sql::SqlValue> arguments{id, error, httpStatus ? sql::SqlValue(std::int64_t{*httpStatus}) : sql::SqlValue(),
                                       sql::SqlValue(std::int64_t{now})};
  std::string statement = "INSERT OR REPLACE INTO sync_item_errors (id, error, http_status, updated_at) VALUES (?, ?, ?, ?)";
  co_await db->customStatement(std::move(statement), std::move(arguments));
}

async::Task<void> LocalDbService::clearSyncError(std::string id) {
  const std::shared_ptr<AppDatabase> db = lease();
  co_await ensureSyncErrorTable(db);
  std::vector<sql::SqlValue> arguments{id};
  std::string statement = "DELETE FROM sync_item_errors WHERE id = ?";
  co_await db->customStatement(std::move(statement), std::move(arguments));
}

async::Task<std::map<std::string, SyncItemError>> LocalDbService::getSyncErrors() {
  const std::shared_ptr<AppDatabase> db = lease();
  co_await ensureSyncErrorTable(db);
  std::map<std::string, SyncItemError> errors;
  std::string query = "SELECT id, error, http_status, updated_at FROM sync_item_errors";
  for (const auto& row : co_await db->customSelect(std::move(query))) {
    SyncItemError error;
    error.error = row["error"].asText();
    if (!row["http_status"].isNull()) error.httpStatus = static_cast<int>(row["http_status"].asInteger());
    error.updatedAt = Timestamp(std::chrono::milliseconds(row["updated_at"].asInteger()));
    errors.emplace(row["id"].asText(), std::move(error));
  }
  co_return errors;
}

// Conversions.

namespace {

template <typename Json>
std::string textFormOf(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::string:
      return value.template get<std::string>();
    case Json::value_t::boolean:
      return value.template get<bool>() ? "true" : "false";
    case Json::value_t::number_float:
      return numberText(value.template get<double>());
    case Json::value_t::array: {
      std::string text = "[";
      for (std::size_t i = 0; i < value.size(); ++i) text += (i ? ", " : "") + textFormOf(value[i]);
      return text + "]";
    }
    case Json::value_t::object: {
      std::string text = "{";
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        text += (first ? "" : ", ") + key + ": " + textFormOf(item);
        first = false;
      }
      return text + "}";
    }
    default:
      return value.dump();
  }
}

}  // namespace

std::string LocalDbService::textForm(const json& value) { return textFormOf(value); }
std::string LocalDbService::textForm(const nlohmann::ordered_json& value) { return textFormOf(value); }

std::string LocalDbService::toText(const json& value, std::string_view fallback) {
  return value.is_null() ? std::string(fallback) : textForm(value);
}

std::optional<std::int64_t> LocalDbService::toInt(const json& value) {
  if (value.is_object()) return value.contains("id") ? toInt(value["id"]) : std::nullopt;
  if (value.is_boolean()) return std::nullopt;
  return json_value::integer(value);
}

double LocalDbService::toDouble(const json& value) { return toNullableDouble(value).value_or(0); }

std::optional<double> LocalDbService::toNullableDouble(const json& value) {
  if (value.is_null() || value.is_boolean()) return std::nullopt;
  if (value.is_string() && trimView(value.get_ref<const std::string&>()).empty()) return std::nullopt;
  return json_value::number(value);
}

bool LocalDbService::toBool(const json& value, bool fallback) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (value.is_string()) {
    const std::string text = lowerText(trimView(value.get_ref<const std::string&>()));
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
  }
  return fallback;
}

Timestamp LocalDbService::toDateTime(const json& value) { return toNullableDateTime(value).value_or(wallClockNow()); }

std::optional<Timestamp> LocalDbService::toNullableDateTime(const json& value) {
  if (value.is_null()) return std::nullopt;
  return parseIsoTimestamp(textForm(value));
}

json LocalDbService::safeJsonMap(std::string_view text) {
  json parsed = json::parse(text, nullptr, false);
  return parsed.is_object() ? parsed : json::object();
}

json LocalDbService::decodeJsonMap(std::string_view text) {
  json parsed = json::parse(text, nullptr, false);
  return parsed.is_discarded() ? json::object() : parsed;
}

json LocalDbService::replaceTemporaryIdInJson(const json& value, const std::string& temporaryId, std::int64_t serverId) {
  if (value.is_object()) {
    json out = json::object();
    for (const auto& [key, item] : value.items()) out[key] = replaceTemporaryIdInJson(item, temporaryId, serverId);
    return out;
  }
  if (value.is_array()) {
    json out = json::array();
    for (const auto& item : value) out.push_back(replaceTemporaryIdInJson(item, temporaryId, serverId));
    return out;
  }
  if (!value.is_null() && textForm(value) == temporaryId) {
    return value.is_string() ? json(std::to_string(serverId)) : json(serverId);
  }
  return value;
}
