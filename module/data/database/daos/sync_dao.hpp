#pragma once
// The queue of offline writes (sync_queue) and the log of till checkouts (offline_orders).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/database/app_database.hpp"
#include "sql/accessor.hpp"

class SyncDao : public sql::DatabaseAccessor<AppDatabase> {
 public:
  using DatabaseAccessor::DatabaseAccessor;

  SyncQueueTable& syncQueueTable() { return database_.syncQueueTable(); }
  OfflineOrdersTable& offlineOrdersTable() { return database_.offlineOrdersTable(); }

  // A plain insert (a repeated id fails on the key); returns the row number.
  static std::int64_t enqueue(sql::Connection& c, const SyncQueueTableCompanion& row);
  // Rows in "pending" or "processing", oldest created_at first.
  static std::vector<SyncQueueTableData> getPendingItems(sql::Connection& c);
  // The row with the id while it is "pending" or "processing".
  static std::optional<SyncQueueTableData> getPendingItem(sql::Connection& c, const std::string& id);
  // Rows in "failed", newest first.
  static std::vector<SyncQueueTableData> getFailedItems(sql::Connection& c);
  static bool updateStatus(sql::Connection& c, const std::string& id, const std::string& status);
  // Raises retry_count by one; false when no row has the id.
  static bool incrementRetry(sql::Connection& c, const std::string& id);
  static std::int64_t removeItem(sql::Connection& c, const std::string& id);
  static std::int64_t removeItemsForEntity(sql::Connection& c, const std::string& entityType, const std::string& entityId);
  // Every failed row back to "pending" with retry_count 0.
  static std::int64_t retryFailedItems(sql::Connection& c);
  static std::int64_t clearFailedItems(sql::Connection& c);
  // Rewrites path, data and entity_id (a null entity id writes NULL).
  static bool updateRequestPayload(sql::Connection& c, const std::string& id, const std::string& path,
                                   const std::string& data, const std::optional<std::string>& entityId);

  // Insert, or under an existing key an update of the present columns.
  static std::int64_t saveOfflineOrder(sql::Connection& c, const OfflineOrdersTableCompanion& row);
  static std::vector<OfflineOrdersTableData> getUnsyncedOrders(sql::Connection& c);
  // The row whose id equals the key exactly (letter case included).
  static std::optional<OfflineOrdersTableData> getOrderByKey(sql::Connection& c, const std::string& key);
  static bool markOrderSynced(sql::Connection& c, const std::string& id);
  static std::int64_t deleteOfflineOrder(sql::Connection& c, const std::string& id);
};
