#pragma once
// The sync queue of offline writes (the `sync_queue` table of the business's file) and the side table
// `sync_item_errors`, which holds the last refusal of every queued item of both offline queues.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/database/app_database.hpp"
#include "data/local/local_area.hpp"
#include "data/services/session_queue_scan.hpp"
#include "sql/written_rows.hpp"

// The last refusal recorded for a queued item.
struct SyncItemError {
  std::string error;
  std::optional<int> httpStatus;
  Timestamp updatedAt{};
  bool operator==(const SyncItemError&) const = default;
};

class LocalSyncQueue : public LocalArea {
 public:
  using LocalArea::LocalArea;

  // A row map has the keys id, action, path, data, entity_type, entity_id, created_at,
  // retry_count and status; `data` is the decoded body.
  // Fails before writing when id or action is not a text (or another given key has the wrong type), and
  // on an id already queued.
  async::Task<void> addToSyncQueue(nlohmann::json row, bool refreshSnapshot = true);
  // The table row of such a map, failing as `addToSyncQueue` does, for a write that queues it itself.
  static SyncQueueTableCompanion syncQueueRowOf(const nlohmann::json& row);
  // Pending and processing rows, oldest first; failed rows, newest first.
  async::Task<std::vector<nlohmann::json>> getPendingSyncItems();
  async::Task<std::vector<nlohmann::json>> getFailedSyncItems();
  // The waiting and failed sales and drawer entries of one cash session, counted in SQL.
  async::Task<SessionQueueCounts> countSessionSyncRows(std::int64_t sessionId);
  // The waiting (pending or processing) and failed rows of the whole queue, counted in SQL.
  async::Task<SessionQueueCounts> countSyncQueue();
  static SessionQueueCounts countSyncQueue(sql::Connection& c);
  // The same after a committed write job on `c`, the queue's write mark taken when the job began in
  // `before` (none for a job inside an outer transaction), and the rows it queued in `queued`: the counts
  // kept on this worker from the last such call, plus the job's rows, when nothing else has written the
  // queue since (this connection, rolled back or not, or another one); counted in SQL otherwise.
  static SessionQueueCounts countSyncQueueAfter(sql::Connection& c, const sql::WriteMark* before, const QueuedSyncRows& queued);
  static nlohmann::json syncRowToMap(const SyncQueueTableData& row);
  async::Task<void> updateSyncStatus(std::string id, std::string status);
  async::Task<void> incrementSyncRetry(std::string id);
  async::Task<void> removeFromSyncQueue(std::string id);
  async::Task<void> removePendingSyncItemsForEntity(std::string entityId, std::string entityType);
  async::Task<void> resetSyncItem(std::string id);
  async::Task<void> retryFailedSyncItems();
  async::Task<void> clearFailedSyncItems();
  // Replaces the temporary identifier by the server's in the path segments, the body values and the entity
  // id of every waiting or failed row.
  async::Task<void> rewritePendingSyncEntityReferences(std::int64_t serverId, std::string temporaryId);

  // Recorded refusals.
  async::Task<void> recordSyncError(std::string id, std::string error, std::optional<int> httpStatus);
  async::Task<void> clearSyncError(std::string id);
  async::Task<std::map<std::string, SyncItemError>> getSyncErrors();
};
