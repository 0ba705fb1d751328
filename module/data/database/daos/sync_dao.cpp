/*
 * Keeps the queue of changes waiting to be sent and the orders taken offline. A queue row is read
 * while "pending" or "processing", may be marked "failed", and can then be put back to "pending"
 * or deleted. Rows whose status begins with "held:" are left out of these reads, and a status
 * report does not change them. Offline orders live in their own table, with a synced flag in place
 * of a status.
 */
#include "data/database/daos/sync_dao.hpp"

// A plain insert, not an upsert as for offline orders: it is not meant to replace a queued row.
std::int64_t SyncDao::enqueue(sql::Connection& c, const SyncQueueTableCompanion& row) { return sql::insert(c, row); }

std::vector<SyncQueueTableData> SyncDao::getPendingItems(sql::Connection& c) {
  const auto& q = sql::columnsOf<SyncQueueTable>();
  // Rows in "processing" are included, so one left in that state by a pass that did not finish is
  // picked up again. The oldest come first, which keeps changes in the order they were queued.
  return sql::Select<SyncQueueTableData>()
      .where(q.status.equals("pending") || q.status.equals("processing"))
      .orderBy({q.createdAt.asc()})
      .get(c);
}

// None also when the row exists but is failed or held.
std::optional<SyncQueueTableData> SyncDao::getPendingItem(sql::Connection& c, const std::string& id) {
  const auto& q = sql::columnsOf<SyncQueueTable>();
  return sql::Select<SyncQueueTableData>()
      .where(q.id.equals(id) && (q.status.equals("pending") || q.status.equals("processing")))
      .getSingleOrNull(c);
}

std::vector<SyncQueueTableData> SyncDao::getFailedItems(sql::Connection& c) {
  const auto& q = sql::columnsOf<SyncQueueTable>();
  return sql::Select<SyncQueueTableData>().where(q.status.equals("failed")).orderBy({q.createdAt.desc()}).get(c);
}

bool SyncDao::updateStatus(sql::Connection& c, const std::string& id, const std::string& status) {
  // A row held for a user's next sign-in (held_writes.hpp) keeps its hold: a pass of the session that
  // ended may still report on it.
  const sql::Condition notHeld{"substr(\"status\", 1, 5) <> 'held:'", {}};
  // The first five characters decide, so "held:7" is kept while "pending" is changed. False
  // therefore means either that no row has the id or that the row is held.
  return sql::update(c, SyncQueueTableCompanion{.status = status}, sql::columnsOf<SyncQueueTable>().id.equals(id) && notHeld) > 0;
}

bool SyncDao::incrementRetry(sql::Connection& c, const std::string& id) {
  // Read and write in one transaction of one job, so no other write can come between them.
  return c.transaction([&] {
    // The new count is worked out from the one read here: 2 becomes 3. A row already removed gives
    // false and nothing is written.
    const auto row = sql::Select<SyncQueueTableData>().where(sql::columnsOf<SyncQueueTable>().id.equals(id)).getSingleOrNull(c);
    if (!row) return false;
    sql::update(c, SyncQueueTableCompanion{.retryCount = row->retryCount + 1}, sql::columnsOf<SyncQueueTable>().id.equals(id));
    return true;
  });
}

std::int64_t SyncDao::removeItem(sql::Connection& c, const std::string& id) {
  return sql::deleteWhere(c, SyncQueueTable::info(), sql::columnsOf<SyncQueueTable>().id.equals(id));
}

// Type and id must both match, since the same id may occur under another type. The status is not
// looked at, so held and failed rows go too.
std::int64_t SyncDao::removeItemsForEntity(sql::Connection& c, const std::string& entityType, const std::string& entityId) {
  const auto& q = sql::columnsOf<SyncQueueTable>();
  return sql::deleteWhere(c, SyncQueueTable::info(), q.entityType.equals(entityType) && q.entityId.equals(entityId));
}

std::int64_t SyncDao::retryFailedItems(sql::Connection& c) {
  // The retry count starts again from 0. The creation time is untouched, so a retried row returns
  // to its old place in the order of getPendingItems.
  return sql::update(c, SyncQueueTableCompanion{.retryCount = std::int64_t{0}, .status = std::string("pending")},
                     sql::columnsOf<SyncQueueTable>().status.equals("failed"));
}

std::int64_t SyncDao::clearFailedItems(sql::Connection& c) {
  return sql::deleteWhere(c, SyncQueueTable::info(), sql::columnsOf<SyncQueueTable>().status.equals("failed"));
}

bool SyncDao::updateRequestPayload(sql::Connection& c, const std::string& id, const std::string& path,
                                   const std::string& data, const std::optional<std::string>& entityId) {
  // Status and retry count are not in the companion and stay as they were.
  return sql::update(c, SyncQueueTableCompanion{.path = path, .data = data, .entityId = entityId}, sql::columnsOf<SyncQueueTable>().id.equals(id)) > 0;
}

std::int64_t SyncDao::saveOfflineOrder(sql::Connection& c, const OfflineOrdersTableCompanion& row) { return sql::upsert(c, row); }

std::vector<OfflineOrdersTableData> SyncDao::getUnsyncedOrders(sql::Connection& c) {
  return sql::Select<OfflineOrdersTableData>().where(sql::columnsOf<OfflineOrdersTable>().synced.equals(false)).get(c);
}

std::optional<OfflineOrdersTableData> SyncDao::getOrderByKey(sql::Connection& c, const std::string& key) {
  return sql::Select<OfflineOrdersTableData>().where(sql::columnsOf<OfflineOrdersTable>().id.equals(key)).getSingleOrNull(c);
}

bool SyncDao::markOrderSynced(sql::Connection& c, const std::string& id) {
  // The order stays stored and can still be found by key; it only drops out of getUnsyncedOrders
  // until deleteOfflineOrder removes it.
  return sql::update(c, OfflineOrdersTableCompanion{.synced = true}, sql::columnsOf<OfflineOrdersTable>().id.equals(id)) > 0;
}

std::int64_t SyncDao::deleteOfflineOrder(sql::Connection& c, const std::string& id) {
  return sql::deleteWhere(c, OfflineOrdersTable::info(), sql::columnsOf<OfflineOrdersTable>().id.equals(id));
}
