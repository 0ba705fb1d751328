#pragma once
// The queue of offline writes (sync_queue) and the log of till checkouts (offline_orders).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/database/app_database.hpp"
#include "sql/accessor.hpp"

class SyncDao : public sql::DatabaseAccessor<AppDatabase> {
 public:
  using DatabaseAccessor::DatabaseAccessor;

  SyncQueueTable& syncQueueTable() { return database_.syncQueueTable(); }
  OfflineOrdersTable& offlineOrdersTable() { return database_.offlineOrdersTable(); }

  // A plain insert (a repeated id fails on the key); returns the row number.
  static std::int64_t enqueue(sql::Connection& c, const SyncQueueTableCompanion& row);
  async::Task<std::int64_t> enqueue(SyncQueueTableCompanion row);
  // Rows in "pending" or "processing", oldest created_at first.
  static std::vector<SyncQueueTableData> getPendingItems(sql::Connection& c);
  async::Task<std::vector<SyncQueueTableData>> getPendingItems();
  // The row with the id while it is "pending" or "processing".
  static std::optional<SyncQueueTableData> getPendingItem(sql::Connection& c, const std::string& id);
  async::Task<std::optional<SyncQueueTableData>> getPendingItem(std::string id);
  // Rows in "failed", newest first.
  static std::vector<SyncQueueTableData> getFailedItems(sql::Connection& c);
  async::Task<std::vector<SyncQueueTableData>> getFailedItems();
  static bool updateStatus(sql::Connection& c, const std::string& id, const std::string& status);
  async::Task<bool> updateStatus(std::string id, std::string status);
  // Raises retry_count by one; false when no row has the id.
  static bool incrementRetry(sql::Connection& c, const std::string& id);
  async::Task<bool> incrementRetry(std::string id);
  static std::int64_t removeItem(sql::Connection& c, const std::string& id);
  async::Task<std::int64_t> removeItem(std::string id);
  static std::int64_t removeItemsForEntity(sql::Connection& c, const std::string& entityType, const std::string& entityId);
  async::Task<std::int64_t> removeItemsForEntity(std::string entityType, std::string entityId);
  // Every failed row back to "pending" with retry_count 0.
  static std::int64_t retryFailedItems(sql::Connection& c);
  async::Task<std::int64_t> retryFailedItems();
  static std::int64_t clearFailedItems(sql::Connection& c);
  async::Task<std::int64_t> clearFailedItems();
  // Rewrites path, data and entity_id (a null entity id writes NULL).
  static bool updateRequestPayload(sql::Connection& c, const std::string& id, const std::string& path,
                                   const std::string& data, const std::optional<std::string>& entityId);
  async::Task<bool> updateRequestPayload(std::string id, std::string path, std::string data,
                                         std::optional<std::string> entityId);

  // Insert, or under an existing key an update of the present columns.
  static std::int64_t saveOfflineOrder(sql::Connection& c, const OfflineOrdersTableCompanion& row);
  async::Task<std::int64_t> saveOfflineOrder(OfflineOrdersTableCompanion row);
  static std::vector<OfflineOrdersTableData> getUnsyncedOrders(sql::Connection& c);
  async::Task<std::vector<OfflineOrdersTableData>> getUnsyncedOrders();
  // The row whose id equals the key exactly (letter case included).
  static std::optional<OfflineOrdersTableData> getOrderByKey(sql::Connection& c, const std::string& key);
  async::Task<std::optional<OfflineOrdersTableData>> getOrderByKey(std::string key);
  static bool markOrderSynced(sql::Connection& c, const std::string& id);
  async::Task<bool> markOrderSynced(std::string id);
  static std::int64_t deleteOfflineOrder(sql::Connection& c, const std::string& id);
  async::Task<std::int64_t> deleteOfflineOrder(std::string id);
};
