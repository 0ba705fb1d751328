#pragma once
// The business-services module's data access: the catalogue, the categories, the service records and the
// dashboard, read from the local store first. The server is asked when the local copy has nothing (or, for
// the dashboard, whenever the device is online); when it cannot be reached the repository falls back to
// the answers it saved under the current business's offline cache keys.
//
//   ServicesRepository repository;
//   auto page = co_await repository.getServiceRecords(2, "hair", std::nullopt);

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
                                                                  std::optional<int> pageSize = std::nullopt);
  // The built-in categories with the server's (or, offline, those saved and those the catalogue names);
  // never fails.
  async::Task<std::vector<ServiceCategory>> getServiceCategories();
  // The server's figures when the device is online; the figures computed from the local store offline or
  // when the server fails, or the saved answer when the local store holds nothing.
  async::Task<ServicesDashboardSummary> getDashboardSummary();
  async::Task<ServicesDashboardSummary> getCachedDashboardSummary();
  // Reloads the categories, every service and every record (and the dashboard's answer) from the server.
  async::Task<void> refreshFromServer();

  // Answer readers and the category list, shared with the writes.
  static std::vector<nlohmann::json> _extractRows(const nlohmann::json& payload);
  static nlohmann::json _extractObject(const nlohmann::json& payload);
  static std::optional<std::int64_t> _payloadCount(const nlohmann::json& body);
  static bool _hasNextPage(const nlohmann::json& body, std::size_t rowsSoFar);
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
  async::Task<std::vector<nlohmann::json>> _fetchAllRows(std::string path, nlohmann::json query = nullptr,
                                                         PageSink sink = nullptr, std::size_t keep = SIZE_MAX);
  async::Task<std::vector<nlohmann::json>> _fetchListRows(std::string path, nlohmann::json query, bool fetchAll,
                                                          PageSink sink, std::size_t keep);
  async::Task<std::optional<nlohmann::json>> _cachedPayload(std::string name, nlohmann::json query = nullptr);
  async::Task<std::vector<ServiceCategory>> _deriveServiceCategories();
};
