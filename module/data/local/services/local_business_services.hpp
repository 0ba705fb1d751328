#pragma once
// The business's services and service records in the local store.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/database/app_database.hpp"
#include "data/local/local_area.hpp"
#include "data/database/server_rows.hpp"
#include "data/models/services/service_models.hpp"

class LocalBusinessServices : public LocalArea {
 public:
  using LocalArea::LocalArea;

  // The business's services and service records in their JSON forms (tables `business_services` and
  // `service_records`): a row reads back as its stored copy with the columns written over it; times of the
  // columns as local ISO 8601 text. Lists are paged from page 1.
  async::Task<void> insertBusinessServiceModels(std::vector<nlohmann::json> services);
  async::Task<void> insertServiceRecordModels(std::vector<nlohmann::json> records);
  // Marks of the services and records stored so far, taken before a read of every one; after it, the
  // device's rows the list does not name go, but for those stored since the mark, those the device changed
  // and has not sent (not synced, or named by a queued write) and those it made. Give how many went.
  std::uint64_t serviceWriteMark() const { return serviceWrites_.mark(); }
  std::uint64_t recordWriteMark() const { return recordWrites_.mark(); }
  async::Task<std::int64_t> pruneServicesNotIn(std::set<std::int64_t> listed, std::uint64_t mark);
  async::Task<std::int64_t> pruneServiceRecordsNotIn(std::set<std::int64_t> listed, std::uint64_t mark);
  async::Task<void> upsertBusinessServiceModel(nlohmann::json service, std::optional<std::string> syncQueueId = std::nullopt,
                                               bool synced = true);
  async::Task<void> upsertServiceRecordModel(nlohmann::json record, std::optional<std::string> syncQueueId = std::nullopt,
                                             bool synced = true);
  async::Task<std::optional<nlohmann::json>> getBusinessServiceModel(std::int64_t id);
  async::Task<std::optional<nlohmann::json>> getServiceRecordModel(std::int64_t id);
  async::Task<void> deleteBusinessServiceModel(std::int64_t id);
  async::Task<void> deleteServiceRecordModel(std::int64_t id);
  // By category, then name, without regard to letter case; only those of the active flag when given.
  async::Task<std::vector<nlohmann::json>> getBusinessServiceModels(std::optional<bool> isActive = std::nullopt,
                                                                    std::optional<int> page = std::nullopt,
                                                                    std::optional<int> pageSize = std::nullopt);
  // Newest first by scheduled, else completed, else creation time; undated records last, highest id first.
  async::Task<std::vector<nlohmann::json>> getServiceRecordModels(std::optional<std::string> status = std::nullopt,
                                                                  std::optional<std::string> search = std::nullopt,
                                                                  std::optional<int> page = std::nullopt,
                                                                  std::optional<int> pageSize = std::nullopt,
                                                                  bool plannedOnly = false);
  // The dashboard of every stored record (newest first) and service (by category, then name) for the day
  // of `now`: the rows are read on the database's worker and made into records and figures on a worker of
  // their own, so that a large store does not hold up the UI thread.
  async::Task<ServicesDashboardSummary> getDashboardSummary(Timestamp now);
  // Gives each stored record of `ids` (in order; those absent are skipped) the payment status and an update
  // time of now, read back through `ServiceRecord`; with `onlyFrom`, only the records whose payment status is
  // that one. Stored as synced only when the status is "billed".
  async::Task<void> setServiceRecordsPaymentStatus(std::vector<std::int64_t> ids, std::string status,
                                                   std::optional<std::string> onlyFrom = std::nullopt);
  // Points the records of the temporary service at the server's, stored as not synced.
  async::Task<void> replaceBusinessServiceIdInRecords(std::int64_t serverId, std::optional<std::string> serviceName,
                                                      std::int64_t temporaryId);
  static BusinessServicesTableCompanion businessServiceToCompanion(const nlohmann::json& service,
                                                                   std::optional<std::string> syncQueueId, bool synced);
  static ServiceRecordsTableCompanion serviceRecordToCompanion(const nlohmann::json& record,
                                                               std::optional<std::string> syncQueueId, bool synced);
  static nlohmann::json businessServiceFromRow(const BusinessServicesTableData& row);
  static nlohmann::json serviceRecordFromRow(const ServiceRecordsTableData& row);

 private:
  // Counted on the loop's thread, where the area's operations start.
  ServerRowWrites serviceWrites_;
  ServerRowWrites recordWrites_;
};
