/*
 * Stores offline writes as rows of sync_queue and the refusals they met as rows of
 * sync_item_errors. A JSON row map is checked and turned into a table row on the way in, and a
 * stored row becomes a map again on the way out. The methods lease the database first and hold
 * that shared pointer across their awaits, then run DAO calls or SQL; several of them end by
 * refreshing the offline snapshot. Counting is done in SQL, except that a finished write job may
 * add its own rows to the counts its thread kept from the last time.
 */
#include "data/local/sync/local_sync_queue.hpp"

#include <fmt/format.h>
#include <stdexcept>

#include "core/utils/text.hpp"
#include "data/database/daos/sync_dao.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;

// The value of `key` when present and not null; throws when it is not of the wanted kind.
const json* optionalOf(const json& row, const char* key, json::value_t kind) {
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return nullptr;
  // nlohmann stores a parsed non-negative integer as unsigned, so comparing the type alone would
  // refuse a retry_count of 3; is_number_integer accepts both forms.
  const bool matches = kind == json::value_t::number_integer ? it->is_number_integer() : it->type() == kind;
  if (!matches) throw std::invalid_argument(fmt::format("The sync-queue row's \"{}\" has the wrong type", key));
  // The pointer leads into `row` itself and holds only while the caller keeps that object alive
  // and unchanged.
  return &*it;
}

Timestamp toTimestamp(sql::DateTime time) { return std::chrono::time_point_cast<std::chrono::microseconds>(time); }

}  // namespace

SyncQueueTableCompanion LocalSyncQueue::syncQueueRowOf(const json& row) {
  // find on an array or a number just returns end, so without this check the error would speak of
  // a missing id instead of the wrong shape.
  if (!row.is_object()) throw std::invalid_argument("A sync-queue row must be an object");
  const json* id = optionalOf(row, "id", json::value_t::string);
  const json* action = optionalOf(row, "action", json::value_t::string);
  // A null id or action counts as missing, but an empty text passes.
  if (!id || !action) throw std::invalid_argument("A sync-queue row needs a text id and action");
  const json* path = optionalOf(row, "path", json::value_t::string);
  const json* entityType = optionalOf(row, "entity_type", json::value_t::string);
  const json* entityId = optionalOf(row, "entity_id", json::value_t::string);
  const json* status = optionalOf(row, "status", json::value_t::string);
  const json* retryCount = optionalOf(row, "retry_count", json::value_t::number_integer);
  // Looked up without a kind, because the body may be any JSON value.
  const auto data = row.find("data");

  SyncQueueTableCompanion companion;
  companion.id = id->get<std::string>();
  companion.action = action->get<std::string>();
  companion.path = path ? path->get<std::string>() : std::string();
  // The body is kept as JSON text, so a plain text body is stored with its quotes and parses back
  // to the same value. dump throws on text that is not valid UTF-8.
  companion.data = data == row.end() || data->is_null() ? std::string("{}") : data->dump();
  companion.entityType = entityType ? entityType->get<std::string>() : std::string();
  companion.entityId = entityId ? std::optional(entityId->get<std::string>()) : std::nullopt;
  // The time is that of this call; a created_at in the map is ignored, so a map read from the
  // queue and added again gets a new time.
  companion.createdAt = std::chrono::system_clock::now();
  companion.retryCount = retryCount ? retryCount->get<std::int64_t>() : std::int64_t{0};
  companion.status = status ? status->get<std::string>() : std::string("pending");
  return companion;
}

// The map is converted before the enqueue is awaited, so a malformed row fails without touching
// the table.
async::Task<void> LocalSyncQueue::addToSyncQueue(json row, bool refreshSnapshot) {
  const std::shared_ptr<AppDatabase> db = lease();
  SyncQueueTableCompanion companion = syncQueueRowOf(row);
  co_await db->syncDao().call(&SyncDao::enqueue, std::move(companion));
  if (refreshSnapshot) co_await refreshOfflineSnapshotAfter(db);
}

json LocalSyncQueue::syncRowToMap(const SyncQueueTableData& row) {
  // The false turns parse exceptions off: an unreadable body comes back as a discarded value and
  // is shown as {}, so that one damaged row does not fail a whole listing.
  json data = json::parse(row.data, nullptr, false);
  if (data.is_discarded()) data = json::object();
  // Each inner pair starts with a text, which makes nlohmann build an object here and not an array
  // of pairs.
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

async::Task<std::vector<json>> LocalSyncQueue::getPendingSyncItems() {
  const std::shared_ptr<AppDatabase> db = leaseToRead();
  // leaseToRead can yield no database; the queue then reads as empty instead of failing.
  if (!db) co_return std::vector<json>();
  std::vector<json> rows;
  for (const auto& row : co_await db->syncDao().call(&SyncDao::getPendingItems)) rows.push_back(syncRowToMap(row));
  co_return rows;
}

async::Task<SessionQueueCounts> LocalSyncQueue::countSyncQueue() {
  const std::shared_ptr<AppDatabase> db = leaseToRead();
  if (!db) co_return SessionQueueCounts();
  // Inside the job the connection argument selects the static overload, which does the counting;
  // calling the one without arguments would start another task.
  auto job = [](sql::Connection& c) { return countSyncQueue(c); };
  co_return co_await db->run(job);
}

SessionQueueCounts LocalSyncQueue::countSyncQueue(sql::Connection& c) {
  // One count per status, on the status index: the rows themselves (their bodies) are never read. It runs
  // after every queued write, so the statement is kept and its two columns read in place.
  SessionQueueCounts counts;
  // The first column is 1 for failed and 0 otherwise. Pending and processing form two groups that
  // both give 0, hence the += : 3 pending, 2 processing and 1 failed arrive as (0,3), (0,2), (1,1)
  // and add up to pending 5, failed 1. A status without rows yields no group and leaves its count
  // at 0.
  auto statement = c.prepare("SELECT status = 'failed', COUNT(*) FROM sync_queue "
                             "WHERE status IN ('pending', 'processing', 'failed') GROUP BY status");
  while (statement->step()) (statement->readInteger(0) != 0 ? counts.failed : counts.pending) += statement->readInteger(1);
  return counts;
}

namespace {

// The queue's counts as last taken on this worker's connection, with the queue's write mark they are of.
struct KeptQueueCounts {
  // The counts may be reused only while the queue still stands at this mark.
  sql::WriteMark mark;
  SessionQueueCounts counts;
};
// One copy per thread, so no lock is needed; the mark also names its connection, which keeps
// counts of one connection from being used for another.
thread_local std::optional<KeptQueueCounts> keptQueueCounts;

}  // namespace

// Tries to answer without SQL: the kept counts plus the job's own rows are right only if the job
// was the sole writer since they were taken. Any doubt leads to a full count, so a wrong guess
// costs time and not correctness.
SessionQueueCounts LocalSyncQueue::countSyncQueueAfter(sql::Connection& c, const sql::WriteMark* before,
                                                       const QueuedSyncRows& queued) {
  if (!before) {
    keptQueueCounts.reset();  // the outer transaction may still be rolled back
    return countSyncQueue(c);
  }
  // Taken before the recount below. A commit that slips in between leaves the kept mark too old,
  // which only forces another count next time; the reverse order could keep old counts under a new
  // mark.
  const sql::WriteMark after = sql::writeMark(c, {"sync_queue"});
  // The kept mark must equal the one at the job's start, so nothing was written in between, and
  // during the job the written rows must have grown by exactly the queued ones. With 40 before and
  // 2 queued, 42 is accepted, while 43 means some further write and sends the call to SQL.
  const bool onlyTheJob = keptQueueCounts && keptQueueCounts->mark == *before && after.connection == before->connection &&
                          after.otherCommits == before->otherCommits && after.uncounted == before->uncounted &&
                          after.rows == before->rows + queued.rows;
  SessionQueueCounts counts;
  if (onlyTheJob) {
    // Kept counts of pending 5 and failed 1 with 2 pending rows queued become 7 and 1.
    counts = keptQueueCounts->counts;
    counts.pending += queued.counts.pending;
    counts.failed += queued.counts.failed;
  } else {
    counts = countSyncQueue(c);
  }
  // Renewed on both paths, so the next job on this thread can build on it.
  keptQueueCounts = KeptQueueCounts{.mark = after, .counts = counts};
  return counts;
}

async::Task<SessionQueueCounts> LocalSyncQueue::countSessionSyncRows(std::int64_t sessionId) {
  const std::shared_ptr<AppDatabase> db = lease();
  auto job = [sessionId](sql::Connection& c) { return session_queue_scan::syncQueue(c, sessionId); };
  co_return co_await db->run(job);
}

async::Task<std::vector<json>> LocalSyncQueue::getFailedSyncItems() {
  const std::shared_ptr<AppDatabase> db = lease();
  std::vector<json> rows;
  for (const auto& row : co_await db->syncDao().call(&SyncDao::getFailedItems)) rows.push_back(syncRowToMap(row));
  co_return rows;
}

// The status text is not checked here; countSyncQueue counts only pending, processing and failed,
// so a row with another status is in neither of its counts.
async::Task<void> LocalSyncQueue::updateSyncStatus(std::string id, std::string status) {
  const std::shared_ptr<AppDatabase> db = lease();
  co_await db->syncDao().call(&SyncDao::updateStatus, std::move(id), std::move(status));
  co_await refreshOfflineSnapshotAfter(db);
}

async::Task<void> LocalSyncQueue::incrementSyncRetry(std::string id) {
  const std::shared_ptr<AppDatabase> db = lease();
  co_await db->syncDao().call(&SyncDao::incrementRetry, std::move(id));
}

async::Task<void> LocalSyncQueue::removeFromSyncQueue(std::string id) {
  const std::shared_ptr<AppDatabase> db = lease();
  co_await db->syncDao().call(&SyncDao::removeItem, std::move(id));
  co_await refreshOfflineSnapshotAfter(db);
}

async::Task<void> LocalSyncQueue::removePendingSyncItemsForEntity(std::string entityId, std::string entityType) {
  const std::shared_ptr<AppDatabase> db = lease();
  // The DAO takes the type before the id, the reverse of this method. Both are strings, so the
  // compiler would not notice a swap.
  co_await db->syncDao().call(&SyncDao::removeItemsForEntity, std::move(entityType), std::move(entityId));
  co_await refreshOfflineSnapshotAfter(db);
}

async::Task<void> LocalSyncQueue::resetSyncItem(std::string id) {
  const std::shared_ptr<AppDatabase> db = lease();
  std::vector<sql::SqlValue> arguments{id};
  // Applies whatever status the row has; an id that is not queued matches no row and is no error.
  std::string statement = "UPDATE sync_queue SET status = 'pending', retry_count = 0 WHERE id = ?";
  co_await db->customStatement(std::move(statement), std::move(arguments));
  co_await refreshOfflineSnapshotAfter(db);
}

async::Task<void> LocalSyncQueue::retryFailedSyncItems() {
  const std::shared_ptr<AppDatabase> db = lease();
  co_await db->syncDao().call(&SyncDao::retryFailedItems);
  co_await refreshOfflineSnapshotAfter(db);
}

async::Task<void> LocalSyncQueue::clearFailedSyncItems() {
  const std::shared_ptr<AppDatabase> db = lease();
  co_await db->syncDao().call(&SyncDao::clearFailedItems);
  co_await refreshOfflineSnapshotAfter(db);
}

async::Task<void> LocalSyncQueue::rewritePendingSyncEntityReferences(std::int64_t serverId, std::string temporaryId) {
  const std::shared_ptr<AppDatabase> db = lease();
  const std::string server = std::to_string(serverId);
  // Failed rows too: a row the user retries later must not go out with an identifier the server never knew.
  auto rows = co_await db->syncDao().call(&SyncDao::getPendingItems);
  for (auto& failed : co_await db->syncDao().call(&SyncDao::getFailedItems)) rows.push_back(std::move(failed));
  for (const auto& row : rows) {
    if (row.id.empty()) continue;
    // The slashes on both sides keep the match to a whole segment: with -5 becoming 812,
    // "/orders/-5/items/" turns into "/orders/812/items/", while "/orders/-57/" stays.
    const std::string path = replaceAll(row.path, "/" + temporaryId + "/", "/" + server + "/");
    json data = json::parse(row.data, nullptr, false);
    if (data.is_discarded()) data = json::object();
    const json rewritten = replaceTemporaryIdInJson(data, temporaryId, serverId);
    std::optional<std::string> entityId = row.entityId;
    if (entityId && *entityId == temporaryId) entityId = server;
    // Bodies are compared as JSON values, so a difference in spacing alone causes no write, and a
    // repeated call passes over rows already rewritten.
    if (path == row.path && rewritten == data && entityId == row.entityId) continue;
    co_await db->syncDao().call(&SyncDao::updateRequestPayload, row.id, path, rewritten.dump(), entityId);
  }
  co_await refreshOfflineSnapshotAfter(db);
}

// Recorded refusals.

async::Task<void> LocalSyncQueue::recordSyncError(std::string id, std::string error, std::optional<int> httpStatus) {
  const std::shared_ptr<AppDatabase> db = lease();
  // Milliseconds since the epoch, the unit getSyncErrors reads back.
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(wallClockNow().time_since_epoch()).count();
  // A refusal without an HTTP status is stored as NULL, which getSyncErrors keeps apart from a
  // number.
  std::vector<sql::SqlValue> arguments{id, error, httpStatus ? sql::SqlValue(std::int64_t{*httpStatus}) : sql::SqlValue(),
                                       sql::SqlValue(std::int64_t{now})};
  std::string statement = "INSERT OR REPLACE INTO sync_item_errors (id, error, http_status, updated_at) VALUES (?, ?, ?, ?)";
  co_await db->customStatement(std::move(statement), std::move(arguments));
}

async::Task<void> LocalSyncQueue::clearSyncError(std::string id) {
  const std::shared_ptr<AppDatabase> db = lease();
  std::vector<sql::SqlValue> arguments{id};
  // Deleting an id without a recorded refusal matches nothing and succeeds.
  std::string statement = "DELETE FROM sync_item_errors WHERE id = ?";
  co_await db->customStatement(std::move(statement), std::move(arguments));
}

async::Task<std::map<std::string, SyncItemError>> LocalSyncQueue::getSyncErrors() {
  const std::shared_ptr<AppDatabase> db = lease();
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
