#pragma once
// The business-services module's data access: the catalogue, the categories, the service records and the
// dashboard, read from the local store first. The server is asked when the local copy has nothing (or, for
// the dashboard, whenever the device is online); when it cannot be reached the repository falls back to
// the answers it saved under the current business's offline cache keys, shown as saved and never stored
// into the local copy (a download may have pruned what they name since).
//
// Writes (services_writes.cpp) go to the server when the device is online. Each carries one key from the
// first attempt to the last replay: the caller's, or one made before the first attempt, sent online as
// "X-Idempotency-Key" and used as the id of the sync-queue item when the device is offline or the server
// out of reach; the local copy (a create under a temporary negative id) and the queue item are written in
// one transaction of the business the write began in. A record or a billing that names a service or
// record not yet on the server is queued behind its create, never sent. A refusal queues nothing. The
// writes announce nothing: the screens reload the services providers afterwards.
//
//   ServicesRepository repository;
//   auto page = co_await repository.getServiceRecords(2, "hair", std::nullopt);
//   const std::string key = ServicesRepository::newWriteKey("create_service_record");  // a dialog keeps it
//   auto record = co_await repository.createServiceRecord(body, key);

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/services/service_models.hpp"
#include "data/repositories/base_repository.hpp"
#include "data/services/api_response.hpp"
#include "net/request.hpp"

struct BusinessScope;

class ServicesRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  // The first 100 services of the local catalogue, else of the server, else of the saved answer; only
  // those whose active flag equals `isActive` when given.
  async::Task<std::vector<BusinessService>> getServices(std::optional<bool> isActive = std::nullopt);
  // The local catalogue by category, then name; cut to the page when a page and a page size above 0 are given.
  async::Task<std::vector<BusinessService>> getCachedServices(std::optional<bool> isActive = std::nullopt,
                                                              std::optional<int> page = std::nullopt,
                                                              std::optional<int> pageSize = std::nullopt);
  // One page of 20 records. Every page of a list comes from one source: the local store once it holds any
  // record of the list; with none, page 1 downloads every page of the list into it first.
  async::Task<std::vector<ServiceRecord>> getServiceRecords(int page = 1, std::optional<std::string> search = std::nullopt,
                                                            std::optional<std::string> status = std::nullopt);
  async::Task<std::vector<ServiceRecord>> getCachedServiceRecords(std::optional<std::string> search = std::nullopt,
                                                                  std::optional<std::string> status = std::nullopt,
                                                                  std::optional<int> page = std::nullopt,
                                                                  std::optional<int> pageSize = std::nullopt,
                                                                  bool plannedOnly = false);
  // One page of 20 planned records (a scheduled time, or the status scheduled, booked or pending) of the
  // local store; with no record stored at all, page 1 first downloads the server's scheduled records.
  async::Task<std::vector<ServiceRecord>> getPlannedServiceRecords(int page = 1);
  // The built-in categories with the server's (or, offline, those saved and those the catalogue names);
  // never fails.
  async::Task<std::vector<ServiceCategory>> getServiceCategories();
  // The server's figures when the device is online; the figures computed from the local store offline or
  // when the server fails, or the saved answer when the local store holds nothing.
  async::Task<ServicesDashboardSummary> getDashboardSummary();
  async::Task<ServicesDashboardSummary> getCachedDashboardSummary();
  // Reloads the categories, every service and every record (and the dashboard's answer) from the server.
  async::Task<void> refreshFromServer();

  // ---- writes ----
  // The key of one write: given by the caller (kept across its retries), or made by the write.
  using Key = std::optional<std::string>;
  // `prefix`, "_" and the present time in microseconds, as a write makes its own.
  static std::string newWriteKey(std::string_view prefix);

  // Each answers the model read back from the server's answer, or from the local copy when queued. Each goes
  // under its caller's key (made by `newWriteKey`, held for every retry), which names its queue row too; a
  // write without one fails before anything is sent or queued.
  async::Task<BusinessService> createService(nlohmann::json body, Key key);
  async::Task<BusinessService> updateService(std::int64_t id, nlohmann::json body, Key key);
  async::Task<ServiceCategory> createServiceCategory(nlohmann::json body, Key key);
  async::Task<ServiceRecord> createServiceRecord(nlohmann::json body, Key key);
  // Ids of 0 are left out; with none left nothing happens. After the server took it, a reload of the
  // records that fails is only logged.
  async::Task<void> billServiceRecords(std::vector<std::int64_t> ids, Key key);

  // The body rules of the writes.
  static nlohmann::json _servicePayloadWithDefaults(nlohmann::json body);
  static nlohmann::json _categoryPayloadWithDefaults(nlohmann::json body);
  // Whether the refusal's text names a category or tax field, or an unknown one.
  static bool _shouldRetryLegacyServicePayload(const std::string& failureText);
  // The body without its category and tax references; "tax_is_inclusive" only goes when the refusal names it.
  static nlohmann::json _legacyServicePayload(nlohmann::json body, const std::string& failureText);
  async::Task<nlohmann::json> _recordPayloadWithDefaults(nlohmann::json body);
  // A number as a real; other values by their text without ","; `fallback` when it does not read.
  static double _toDouble(const nlohmann::json& value, double fallback);

  // Answer readers and the category list, shared with the writes.
  static std::vector<nlohmann::json> _extractRows(const nlohmann::json& payload);
  static nlohmann::json _extractObject(const nlohmann::json& payload);
  static std::optional<std::int64_t> _payloadCount(const nlohmann::json& body);
  static std::vector<ServiceCategory> _categoriesFromRows(const std::vector<nlohmann::json>& rows);
  // Upper-case letters and digits, each run of anything else one "_", none at either end; else `fallback`.
  static std::string _codeFromName(std::string_view name, std::string_view fallback = "SVC");

 private:
  async::Task<std::vector<BusinessService>> _fetchServicesFromServer(std::optional<bool> isActive, bool fetchAll = false);
  async::Task<std::vector<ServiceRecord>> _fetchServiceRecordsFromServer(std::optional<std::string> search,
                                                                         std::optional<std::string> status, int page = 1,
                                                                         int pageSize = 100, bool fetchAll = false);
  async::Task<std::vector<ServiceCategory>> _fetchServiceCategoriesFromServer();
  // Each page's rows as they come, so that a long list is stored page by page.
  using PageSink = std::function<async::Task<void>(std::vector<nlohmann::json>)>;
  // Every page's rows; with a sink, each page goes to it and only the first `keep` rows are returned.
  async::Task<std::vector<nlohmann::json>> _fetchAllRows(const BusinessScope& scope, std::string path,
                                                         nlohmann::json query = nullptr, PageSink sink = nullptr,
                                                         std::size_t keep = SIZE_MAX);
  async::Task<std::vector<nlohmann::json>> _fetchListRows(const BusinessScope& scope, std::string path,
                                                          nlohmann::json query, bool fetchAll, PageSink sink,
                                                          std::size_t keep);
  async::Task<std::optional<nlohmann::json>> _cachedPayload(std::string name, nlohmann::json query = nullptr);
  async::Task<std::vector<ServiceCategory>> _deriveServiceCategories();

  // One service body on its way: the body and key last sent (the legacy resend goes with a key of its own).
  struct ServiceSend {
    nlohmann::json body;
    std::string key;
  };
  async::Task<ApiResponse> _sendServicePayload(net::Method method, std::string path, ServiceSend& send);
  async::Task<ApiResponse> _postServicePayload(ServiceSend& send);
  async::Task<ApiResponse> _patchServicePayload(std::int64_t id, ServiceSend& send);
  // A create or change of a service, category or record sent by `send`: the server's copy, stored as synced
  // (a category: added to the saved list), when it was taken; `queue`'s local copy when the server could not be reached; the refusal otherwise.
  template <typename Model>
  async::Task<Model> _sendOrQueue(const BusinessScope& scope, std::function<async::Task<ApiResponse>()> send,
                                  const char* refused, std::function<async::Task<Model>()> queue);
  // A create kept locally under `temporaryId` with its queue item, in one transaction.
  template <typename Model>
  async::Task<Model> _queueOfflineCreate(const BusinessScope& scope, nlohmann::json body, std::string itemId,
                                         const char* path, const char* entityType, std::int64_t temporaryId);
  async::Task<BusinessService> _queueOfflineServiceUpdate(const BusinessScope& scope, std::int64_t id,
                                                          nlohmann::json body, std::string itemId);
  async::Task<ServiceCategory> _queueOfflineServiceCategoryCreate(const BusinessScope& scope, nlohmann::json body,
                                                                  std::string itemId, std::string path,
                                                                  std::int64_t temporaryId);
  async::Task<void> _appendCachedCategory(const ServiceCategory& category);
  async::Task<void> _queueOfflineBillRecords(const BusinessScope& scope, std::vector<std::int64_t> ids,
                                             std::string itemId);
  // The server's copy stored as synced; a failure to store it is only logged (the server holds it).
  async::Task<void> _storeAccepted(const BusinessScope& scope, std::function<async::Task<void>()> store);
};
