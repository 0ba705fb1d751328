#pragma once
// The one gateway to the local database of the business in use: one SQLite file per business
// ("tavrin_" + normalised schema name + ".db" in the application-support directory), switched when the
// business changes and emptied at sign-out. The sync queue of offline writes lives in that file, with the
// side table `sync_item_errors` holding the last refusal of every queued item of both offline queues.
//
// Each operation takes the open database once, at its start, and runs every statement there: work still
// running across a switch finishes in the file it began in (callers that must not write into a business
// that is no longer current check their `BusinessScope` first). The value conversions below are shared by
// every mapping of server records to rows.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "data/database/app_database.hpp"
#include "sql/row.hpp"

// The last refusal recorded for a queued item.
struct SyncItemError {
  std::string error;
  std::optional<int> httpStatus;
  Timestamp updatedAt{};
  bool operator==(const SyncItemError&) const = default;
};

class LocalDbService {
 public:
  static LocalDbService& instance();
  // Replaces the instance (tests); database files go to `folder` (the application-support directory when
  // none is given).
  static void reset(std::optional<std::filesystem::path> folder = std::nullopt);

  explicit LocalDbService(std::optional<std::filesystem::path> folder);
  LocalDbService(const LocalDbService&) = delete;
  LocalDbService& operator=(const LocalDbService&) = delete;

  // Opens the file of the business stored on the device.
  async::Task<void> init();
  // Switches to the file of the business (the default file for none or a blank name). Nothing happens when
  // the name gives the file already open. A failing close keeps the open database.
  async::Task<void> configureForTenant(std::optional<std::string> schema);
  // Deletes every row of every table of the open file in one transaction, announces the change of every
  // generated table and refreshes the offline snapshot.
  async::Task<void> clearAllData();

  AppDatabase& database() { return *db_; }
  // The open database when it is the file of `schema`, else null.
  std::shared_ptr<AppDatabase> databaseFor(const std::optional<std::string>& schema) const;
  const std::string& databaseName() const { return databaseName_; }
  static std::string databaseNameForTenant(const std::optional<std::string>& schema);

  // Sync queue. A row map has the keys id, action, path, data, entity_type, entity_id, created_at,
  // retry_count and status; `data` is the decoded body.
  // Fails before writing when id or action is not a text (or another given key has the wrong type), and
  // on an id already queued.
  async::Task<void> addToSyncQueue(nlohmann::json row, bool refreshSnapshot = true);
  // Pending and processing rows, oldest first; failed rows, newest first.
  async::Task<std::vector<nlohmann::json>> getPendingSyncItems();
  async::Task<std::vector<nlohmann::json>> getFailedSyncItems();
  static nlohmann::json syncRowToMap(const SyncQueueTableData& row);
  async::Task<void> updateSyncStatus(std::string id, std::string status);
  async::Task<void> incrementSyncRetry(std::string id);
  async::Task<void> removeFromSyncQueue(std::string id);
  async::Task<void> removePendingSyncItemsForEntity(std::string entityId, std::string entityType);
  async::Task<void> resetSyncItem(std::string id);
  async::Task<void> retryFailedSyncItems();
  async::Task<void> clearFailedSyncItems();
  // Replaces the temporary identifier by the server's in the path segments, the body values and the entity
  // id of every waiting row.
  async::Task<void> rewritePendingSyncEntityReferences(std::int64_t serverId, std::string temporaryId);

  // Deletes the local orders and invoices under temporary (negative) identifiers that no unsynced offline
  // checkout refers to. Tables not created yet are left alone; the offline snapshot is not refreshed.
  async::Task<void> purgeOrphanOfflinePlaceholders();

  // Recorded refusals.
  async::Task<void> recordSyncError(std::string id, std::string error, std::optional<int> httpStatus);
  async::Task<void> clearSyncError(std::string id);
  async::Task<std::map<std::string, SyncItemError>> getSyncErrors();

  // The cached inventory rows as maps: the full form kept in data_json with the row's columns written over
  // it, flags as truth values and column times as local ISO 8601 text.
  // Stock lines matching every given filter, by product id ascending.
  async::Task<std::vector<nlohmann::json>> getStockItemMaps(std::optional<std::int64_t> warehouseId = std::nullopt,
                                                            std::optional<std::int64_t> productId = std::nullopt,
                                                            std::optional<bool> lowStock = std::nullopt);
  // Warehouses (only active ones when `activeOnly`), the default first, then by name.
  async::Task<std::vector<nlohmann::json>> getWarehouseMaps(bool activeOnly);
  // The reader's normalisation of one such row map.
  static nlohmann::json warehouseRowToMap(const sql::Row& row);

  // Hands the queue's waiting and failed counts to the offline store's snapshot.
  async::Task<void> refreshOfflineSnapshot();

  // Shared conversions of loosely typed values.
  static std::string textForm(const nlohmann::json& value);
  // The same, with an object's entries in the order they arrived.
  static std::string textForm(const nlohmann::ordered_json& value);
  static std::string toText(const nlohmann::json& value, std::string_view fallback = {});
  static std::optional<std::int64_t> toInt(const nlohmann::json& value);
  static double toDouble(const nlohmann::json& value);
  static std::optional<double> toNullableDouble(const nlohmann::json& value);
  static bool toBool(const nlohmann::json& value, bool fallback = false);
  static Timestamp toDateTime(const nlohmann::json& value);
  static std::optional<Timestamp> toNullableDateTime(const nlohmann::json& value);
  static nlohmann::json safeJsonMap(std::string_view text);
  static nlohmann::json decodeJsonMap(std::string_view text);
  static nlohmann::json replaceTemporaryIdInJson(const nlohmann::json& value, const std::string& temporaryId,
                                                 std::int64_t serverId);

 private:
  std::shared_ptr<AppDatabase> openDatabase(const std::string& name) const;
  // The open database for one operation: a switch closes the file only once every operation that took
  // it has ended, so that an operation's statements all run in the file it started in.
  std::shared_ptr<AppDatabase> lease();
  struct Users {
    int count = 0;
    std::optional<async::Completer<void>> idle;
  };
  async::Task<void> ensureSyncErrorTable(std::shared_ptr<AppDatabase> db);
  // The snapshot after a write to `db`; nothing when another file was opened meanwhile.
  async::Task<void> refreshOfflineSnapshotAfter(std::shared_ptr<AppDatabase> db);

  std::optional<std::filesystem::path> folder_;
  std::shared_ptr<AppDatabase> db_;
  std::shared_ptr<Users> users_ = std::make_shared<Users>();
  std::string databaseName_;
  bool syncErrorTableReady_ = false;
};
