#include "data/database/daos/sync_dao.hpp"

std::int64_t SyncDao::enqueue(sql::Connection& c, const SyncQueueTableCompanion& row) { return sql::insert(c, row); }
async::Task<std::int64_t> SyncDao::enqueue(SyncQueueTableCompanion row) {
  auto work = [&row](sql::Connection& c) { return enqueue(c, row); };
  co_return co_await database_.run(work);
}

std::vector<SyncQueueTableData> SyncDao::getPendingItems(sql::Connection& c) {
  const auto& q = sql::columnsOf<SyncQueueTable>();
  return sql::Select<SyncQueueTableData>()
      .where(q.status.equals("pending") || q.status.equals("processing"))
      .orderBy({q.createdAt.asc()})
      .get(c);
}
async::Task<std::vector<SyncQueueTableData>> SyncDao::getPendingItems() {
  auto work = [](sql::Connection& c) { return getPendingItems(c); };
  co_return co_await database_.run(work);
}

std::optional<SyncQueueTableData> SyncDao::getPendingItem(sql::Connection& c, const std::string& id) {
  const auto& q = sql::columnsOf<SyncQueueTable>();
  return sql::Select<SyncQueueTableData>()
      .where(q.id.equals(id) && (q.status.equals("pending") || q.status.equals("processing")))
      .getSingleOrNull(c);
}
async::Task<std::optional<SyncQueueTableData>> SyncDao::getPendingItem(std::string id) {
  auto work = [&id](sql::Connection& c) { return getPendingItem(c, id); };
  co_return co_await database_.run(work);
}

std::vector<SyncQueueTableData> SyncDao::getFailedItems(sql::Connection& c) {
  const auto& q = sql::columnsOf<SyncQueueTable>();
  return sql::Select<SyncQueueTableData>().where(q.status.equals("failed")).orderBy({q.createdAt.desc()}).get(c);
}
async::Task<std::vector<SyncQueueTableData>> SyncDao::getFailedItems() {
  auto work = [](sql::Connection& c) { return getFailedItems(c); };
  co_return co_await database_.run(work);
}

bool SyncDao::updateStatus(sql::Connection& c, const std::string& id, const std::string& status) {
  return sql::update(c, SyncQueueTableCompanion{.status = status}, sql::columnsOf<SyncQueueTable>().id.equals(id)) > 0;
}
async::Task<bool> SyncDao::updateStatus(std::string id, std::string status) {
  auto work = [&](sql::Connection& c) { return updateStatus(c, id, status); };
  co_return co_await database_.run(work);
}

bool SyncDao::incrementRetry(sql::Connection& c, const std::string& id) {
  // Read and write in one transaction of one job, so no other write can come between them.
  return c.transaction([&] {
    const auto row = sql::Select<SyncQueueTableData>().where(sql::columnsOf<SyncQueueTable>().id.equals(id)).getSingleOrNull(c);
    if (!row) return false;
    sql::update(c, SyncQueueTableCompanion{.retryCount = row->retryCount + 1}, sql::columnsOf<SyncQueueTable>().id.equals(id));
    return true;
  });
}
async::Task<bool> SyncDao::incrementRetry(std::string id) {
  auto work = [&id](sql::Connection& c) { return incrementRetry(c, id); };
  co_return co_await database_.run(work);
}

std::int64_t SyncDao::removeItem(sql::Connection& c, const std::string& id) {
  return sql::deleteWhere(c, SyncQueueTable::info(), sql::columnsOf<SyncQueueTable>().id.equals(id));
}
async::Task<std::int64_t> SyncDao::removeItem(std::string id) {
  auto work = [&id](sql::Connection& c) { return removeItem(c, id); };
  co_return co_await database_.run(work);
}

std::int64_t SyncDao::removeItemsForEntity(sql::Connection& c, const std::string& entityType, const std::string& entityId) {
  const auto& q = sql::columnsOf<SyncQueueTable>();
  return sql::deleteWhere(c, SyncQueueTable::info(), q.entityType.equals(entityType) && q.entityId.equals(entityId));
}
async::Task<std::int64_t> SyncDao::removeItemsForEntity(std::string entityType, std::string entityId) {
  auto work = [&](sql::Connection& c) { return removeItemsForEntity(c, entityType, entityId); };
  co_return co_await database_.run(work);
}

std::int64_t SyncDao::retryFailedItems(sql::Connection& c) {
  return sql::update(c, SyncQueueTableCompanion{.retryCount = std::int64_t{0}, .status = std::string("pending")},
                     sql::columnsOf<SyncQueueTable>().status.equals("failed"));
}
async::Task<std::int64_t> SyncDao::retryFailedItems() {
  auto work = [](sql::Connection& c) { return retryFailedItems(c); };
  co_return co_await database_.run(work);
}

std::int64_t SyncDao::clearFailedItems(sql::Connection& c) {
  return sql::deleteWhere(c, SyncQueueTable::info(), sql::columnsOf<SyncQueueTable>().status.equals("failed"));
}
async::Task<std::int64_t> SyncDao::clearFailedItems() {
  auto work = [](sql::Connection& c) { return clearFailedItems(c); };
  co_return co_await database_.run(work);
}

bool SyncDao::updateRequestPayload(sql::Connection& c, const std::string& id, const std::string& path,
                                   const std::string& data, const std::optional<std::string>& entityId) {
  return sql::update(c, SyncQueueTableCompanion{.path = path, .data = data, .entityId = entityId}, sql::columnsOf<SyncQueueTable>().id.equals(id)) > 0;
}
async::Task<bool> SyncDao::updateRequestPayload(std::string id, std::string path, std::string data,
                                                std::optional<std::string> entityId) {
  auto work = [&](sql::Connection& c) { return updateRequestPayload(c, id, path, data, entityId); };
  co_return co_await database_.run(work);
}

std::int64_t SyncDao::saveOfflineOrder(sql::Connection& c, const OfflineOrdersTableCompanion& row) { return sql::upsert(c, row); }
async::Task<std::int64_t> SyncDao::saveOfflineOrder(OfflineOrdersTableCompanion row) {
  auto work = [&row](sql::Connection& c) { return saveOfflineOrder(c, row); };
  co_return co_await database_.run(work);
}

std::vector<OfflineOrdersTableData> SyncDao::getUnsyncedOrders(sql::Connection& c) {
  return sql::Select<OfflineOrdersTableData>().where(sql::columnsOf<OfflineOrdersTable>().synced.equals(false)).get(c);
}
async::Task<std::vector<OfflineOrdersTableData>> SyncDao::getUnsyncedOrders() {
  auto work = [](sql::Connection& c) { return getUnsyncedOrders(c); };
  co_return co_await database_.run(work);
}

std::optional<OfflineOrdersTableData> SyncDao::getOrderByKey(sql::Connection& c, const std::string& key) {
  return sql::Select<OfflineOrdersTableData>().where(sql::columnsOf<OfflineOrdersTable>().id.equals(key)).getSingleOrNull(c);
}
async::Task<std::optional<OfflineOrdersTableData>> SyncDao::getOrderByKey(std::string key) {
  auto work = [&key](sql::Connection& c) { return getOrderByKey(c, key); };
  co_return co_await database_.run(work);
}

bool SyncDao::markOrderSynced(sql::Connection& c, const std::string& id) {
  return sql::update(c, OfflineOrdersTableCompanion{.synced = true}, sql::columnsOf<OfflineOrdersTable>().id.equals(id)) > 0;
}
async::Task<bool> SyncDao::markOrderSynced(std::string id) {
  auto work = [&id](sql::Connection& c) { return markOrderSynced(c, id); };
  co_return co_await database_.run(work);
}

std::int64_t SyncDao::deleteOfflineOrder(sql::Connection& c, const std::string& id) {
  return sql::deleteWhere(c, OfflineOrdersTable::info(), sql::columnsOf<OfflineOrdersTable>().id.equals(id));
}
async::Task<std::int64_t> SyncDao::deleteOfflineOrder(std::string id) {
  auto work = [&id](sql::Connection& c) { return deleteOfflineOrder(c, id); };
  co_return co_await database_.run(work);
}
