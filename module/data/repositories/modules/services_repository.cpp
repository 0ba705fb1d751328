// The services repository's reads: the local store first, the server when it has nothing, and the saved
// answers when the server is out of reach.
#include "data/repositories/modules/services_repository.hpp"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <utility>

#include "async/worker.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/stable_hash.hpp"
#include "core/utils/text.hpp"
#include "data/local/services/local_business_services.hpp"
#include "data/services/api_service.hpp"
#include "data/services/api_status.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/page_walk.hpp"
#include "data/services/sync_pull.hpp"

namespace {

using json = nlohmann::json;

constexpr const char* kCatalogEntry = "services.catalog";
constexpr const char* kRecordsEntry = "services.records";
constexpr const char* kCategoriesEntry = "services.categories";
constexpr const char* kDashboardEntry = "services.dashboard";
constexpr int kRecordPageSize = 20;
constexpr int kCatalogPageSize = 100;


// The query of a records list: `page` and `page_size`, and the search and status when not blank.
json recordsQuery(const std::optional<std::string>& search, const std::optional<std::string>& status, int page,
                  int pageSize) {
  json query{{"page", page}, {"page_size", pageSize}};
  if (search && !trimView(*search).empty()) query["search"] = trimText(*search);
  if (status && !trimView(*status).empty()) query["status"] = trimText(*status);
  return query;
}

json catalogQuery(std::optional<bool> isActive) {
  json query{{"page", 1}, {"page_size", kCatalogPageSize}};
  if (isActive) query["is_active"] = *isActive;
  return query;
}

template <typename Model>
std::vector<Model> modelsOf(const std::vector<json>& rows) {
  std::vector<Model> models;
  models.reserve(rows.size());
  for (const auto& row : rows) models.push_back(Model::fromJson(row));
  return models;
}

template <typename Model>
std::vector<json> storedFormsOf(const std::vector<Model>& models) {
  std::vector<json> forms;
  forms.reserve(models.size());
  for (const auto& model : models) forms.push_back(pull::plainJson(model.toJson()));
  return forms;
}

// A downloaded page's rows made into the store's copies on a worker, so that a long download leaves the
// UI thread free between pages.
template <typename Model>
async::Task<std::vector<json>> storedFormsOffThread(std::vector<json> rows) {
  static const auto worker = std::make_shared<async::Worker>("services pages");
  const std::shared_ptr<async::Worker> keep = worker;
  auto convert = [rows = std::move(rows)] { return storedFormsOf(modelsOf<Model>(rows)); };
  co_return co_await keep->run(convert);
}

bool hasAnything(const ServicesDashboardSummary& summary) {
  return summary.activeServices > 0 || summary.billableServices > 0 || !summary.recentRecords.empty() ||
         !summary.topServices.empty();
}

ServiceCategory defaultCategory(std::int64_t id, const char* name, const char* code) {
  ServiceCategory category;
  category.id = id;
  category.name = name;
  category.code = code;
  return category;
}

}  // namespace

// ---- answer readers ----

std::vector<json> ServicesRepository::_extractRows(const json& payload) { return pull::extractRows(payload); }

json ServicesRepository::_extractObject(const json& payload) {
  if (!payload.is_object()) return json::object();
  for (const char* key : {"data", "result", "service", "record"}) {
    const json& value = jsonMember(payload, key);
    if (value.is_object()) return value;
  }
  return payload;
}

std::optional<std::int64_t> ServicesRepository::_payloadCount(const json& body) { return pull::payloadCount(body); }


std::string ServicesRepository::_codeFromName(std::string_view name, std::string_view fallback) {
  std::string code;
  bool gap = false;
  for (char c : trimView(name)) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      if (gap && !code.empty()) code += '_';
      code += c;
      gap = false;
    } else {
      gap = true;
    }
  }
  return code.empty() ? std::string(fallback) : code;
}

std::vector<ServiceCategory> ServicesRepository::_categoriesFromRows(const std::vector<json>& rows) {
  std::vector<ServiceCategory> ordered{
      defaultCategory(0, "General", "GENERAL"),         defaultCategory(-1, "Consultation", "CONSULTATION"),
      defaultCategory(-2, "Delivery", "DELIVERY"),       defaultCategory(-3, "Installation", "INSTALLATION"),
      defaultCategory(-4, "Maintenance", "MAINTENANCE"), defaultCategory(-5, "Labour", "LABOUR"),
      defaultCategory(-6, "Professional", "PROFESSIONAL"),
  };
  // By trimmed, lower-cased name: a later row takes the earlier one's place.
  std::map<std::string, std::size_t> places;
  std::vector<ServiceCategory> categories;
  auto keep = [&](ServiceCategory category) {
    const std::string key = lowerText(trimView(category.name));
    if (key.empty() || !category.isActive) return;
    const auto [found, added] = places.emplace(key, categories.size());
    if (added) {
      categories.push_back(std::move(category));
    } else {
      categories[found->second] = std::move(category);
    }
  };
  for (auto& category : ordered) keep(std::move(category));
  for (const auto& row : rows) keep(ServiceCategory::fromJson(row));
  std::stable_sort(categories.begin(), categories.end(), [](const ServiceCategory& a, const ServiceCategory& b) {
    const bool generalA = a.name == "General", generalB = b.name == "General";
    if (generalA != generalB) return generalA;
    return lowerText(a.name) < lowerText(b.name);
  });
  return categories;
}

// ---- server reads ----

// Unlike the download's walk, a refused page fails the whole fetch (so that a second path can be tried).
async::Task<std::vector<json>> ServicesRepository::_fetchAllRows(const BusinessScope& scope, std::string path,
                                                                 json query, PageSink sink, std::size_t keep) {
  std::vector<json> kept;
  PageWalk walk{.path = std::move(path), .query = std::move(query), .pageSize = pull::kPageSize,
                .fullPage = PageWalk::FullPage::continuesWhenUntold, .maxPages = pull::kMaxPages, .scope = scope};
  walk.onPage = [&kept, &sink, keep](WalkedPage page) -> async::Task<void> {
    for (std::size_t i = 0; i < page.rows.size() && kept.size() < keep; ++i) kept.push_back(page.rows[i]);
    if (sink && !page.rows.empty()) co_await sink(std::move(page.rows));
  };
  co_await walkPages(std::move(walk));
  co_return kept;
}

async::Task<std::optional<json>> ServicesRepository::_cachedPayload(std::string name, json query) {
  std::optional<json> parameters;
  if (!query.is_null()) parameters = std::move(query);
  const std::string key = co_await offlineCacheKey(std::move(name), std::move(parameters));
  auto entry = co_await offlineStore.getCache(key);
  if (!entry) co_return std::nullopt;
  co_return std::move(entry->data);
}

// One page of the list (`query` names it), or every page of it without its `page` and `page_size`; the
// rows go to `sink` as they come, page by page, and a fetch of every page keeps only the first `keep`.
async::Task<std::vector<json>> ServicesRepository::_fetchListRows(const BusinessScope& scope, std::string path,
                                                                  json query, bool fetchAll, PageSink sink,
                                                                  std::size_t keep) {
  if (fetchAll) {
    query.erase("page");
    query.erase("page_size");
    co_return co_await _fetchAllRows(scope, std::move(path), std::move(query), std::move(sink), keep);
  }
  ApiCall call{.queryParameters = std::move(query), .scope = scope};
  const ApiResponse answer = co_await apiService.get(path, std::move(call));
  if (!scope.isCurrent()) throw async::Cancelled({}, ApiService::kBusinessChanged);
  const json body = pull::plainJson(answer.data);
  requirePageList(body);
  auto rows = _extractRows(body);
  co_await sink(rows);
  co_return rows;
}

// A fetch of every page stores each page as it comes; its saved answer keeps the rows of the page its key
// names (the first), which is what a read of that page falls back to.
async::Task<std::vector<BusinessService>> ServicesRepository::_fetchServicesFromServer(std::optional<bool> isActive,
                                                                                      bool fetchAll) {
  // Every page, its local rows and its saved copy belong to the business the fetch began in.
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  LocalDbService& local = localDb;
  PageSink sink = [&local, &scope](std::vector<json> page) -> async::Task<void> {
    auto forms = co_await storedFormsOffThread<BusinessService>(std::move(page));
    // The store takes the open file as the insert starts: the business the fetch began in, or nothing.
    if (!scope.isCurrent()) throw async::Cancelled({}, ApiService::kBusinessChanged);
    co_await local.area<LocalBusinessServices>().insertBusinessServiceModels(std::move(forms));
  };
  auto rows = co_await _fetchListRows(scope, "/api/services/", catalogQuery(isActive), fetchAll, std::move(sink),
                                      kCatalogPageSize);
  auto services = modelsOf<BusinessService>(rows);
  const std::string key = offlineCacheKeyIn(scope, kCatalogEntry, catalogQuery(isActive));
  co_await cacheOfflineDataIn(scope, key, json(std::move(rows)));
  co_return services;
}

async::Task<std::vector<ServiceRecord>> ServicesRepository::_fetchServiceRecordsFromServer(std::optional<std::string> search,
                                                                                          std::optional<std::string> status,
                                                                                          int page, int pageSize,
                                                                                          bool fetchAll) {
  json query = recordsQuery(search, status, page, pageSize);
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  LocalDbService& local = localDb;
  PageSink sink = [&local, &scope](std::vector<json> rows) -> async::Task<void> {
    auto forms = co_await storedFormsOffThread<ServiceRecord>(std::move(rows));
    // The store takes the open file as the insert starts: the business the fetch began in, or nothing.
    if (!scope.isCurrent()) throw async::Cancelled({}, ApiService::kBusinessChanged);
    co_await local.area<LocalBusinessServices>().insertServiceRecordModels(std::move(forms));
  };
  auto rows = co_await _fetchListRows(scope, "/api/service-records/", query, fetchAll, std::move(sink),
                                      static_cast<std::size_t>(pageSize));
  auto records = modelsOf<ServiceRecord>(rows);
  const std::string key = offlineCacheKeyIn(scope, kRecordsEntry, std::move(query));
  co_await cacheOfflineDataIn(scope, key, json(std::move(rows)));
  co_return records;
}

async::Task<std::vector<ServiceCategory>> ServicesRepository::_fetchServiceCategoriesFromServer() {
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  std::vector<json> rows;
  bool fetched = false;
  try {
    rows = co_await _fetchAllRows(scope, "/api/services/categories/");
    fetched = true;
  } catch (const async::Cancelled&) {
    throw;
  } catch (...) {
  }
  if (!fetched) rows = co_await _fetchAllRows(scope, "/api/service-categories/");
  const std::string key = offlineCacheKeyIn(scope, kCategoriesEntry);
  co_await cacheOfflineDataIn(scope, key, json(rows));
  co_return _categoriesFromRows(rows);
}

// ---- local reads ----

async::Task<std::vector<BusinessService>> ServicesRepository::getCachedServices(std::optional<bool> isActive,
                                                                               std::optional<int> page,
                                                                               std::optional<int> pageSize) {
  co_return modelsOf<BusinessService>(
      co_await localDb.area<LocalBusinessServices>().getBusinessServiceModels(isActive, page, pageSize));
}

async::Task<std::vector<ServiceRecord>> ServicesRepository::getCachedServiceRecords(std::optional<std::string> search,
                                                                                   std::optional<std::string> status,
                                                                                   std::optional<int> page,
                                                                                   std::optional<int> pageSize,
                                                                                   bool plannedOnly) {
  co_return modelsOf<ServiceRecord>(co_await localDb.area<LocalBusinessServices>().getServiceRecordModels(
      std::move(status), std::move(search), page, pageSize, plannedOnly));
}

async::Task<std::vector<ServiceRecord>> ServicesRepository::getPlannedServiceRecords(int page) {
  auto local = co_await getCachedServiceRecords(std::nullopt, std::nullopt, page, kRecordPageSize, true);
  if (!local.empty() || page > 1) co_return local;
  // A store that holds records, none of them planned, has nothing to plan.
  if (!(co_await getCachedServiceRecords(std::nullopt, std::nullopt, 1, 1)).empty()) co_return local;
  if (!co_await isOnline()) co_return local;
  co_await _fetchServiceRecordsFromServer(std::nullopt, std::string("scheduled"), 1, kRecordPageSize, true);
  co_return co_await getCachedServiceRecords(std::nullopt, std::nullopt, 1, kRecordPageSize, true);
}

async::Task<ServicesDashboardSummary> ServicesRepository::getCachedDashboardSummary() {
  co_return co_await localDb.area<LocalBusinessServices>().getDashboardSummary(currentTimestamp());
}

async::Task<std::vector<ServiceCategory>> ServicesRepository::_deriveServiceCategories() {
  std::vector<json> rows;
  if (auto cached = co_await _cachedPayload(kCategoriesEntry)) rows = _extractRows(*cached);
  for (const auto& service : co_await getCachedServices()) {
    const std::string name = trimText(service.category);
    if (name.empty()) continue;
    rows.push_back(json{{"id", service.categoryId ? *service.categoryId : stableNegativeId(name)},
                        {"name", name},
                        {"code", _codeFromName(name, "SERVICE_CATEGORY")},
                        {"is_active", true}});
  }
  co_return _categoriesFromRows(rows);
}

// ---- operations ----

async::Task<std::vector<BusinessService>> ServicesRepository::getServices(std::optional<bool> isActive) {
  auto local = co_await getCachedServices(isActive, 1, kCatalogPageSize);
  if (!local.empty()) co_return local;
  if (!co_await isOnline()) co_return local;
  std::exception_ptr failure;
  try {
    co_return co_await _fetchServicesFromServer(isActive);
  } catch (...) {
    failure = std::current_exception();
  }
  // A saved answer is shown as it was saved, never stored: it may name services a download has pruned
  // since, which the local copy would then hold again.
  const auto cached = co_await _cachedPayload(kCatalogEntry, catalogQuery(isActive));
  const auto rows = cached ? _extractRows(*cached) : std::vector<json>{};
  if (!rows.empty()) co_return modelsOf<BusinessService>(rows);
  if (isOfflineFailure(failure)) co_return local;
  rethrowTyped(failure);
}

async::Task<std::vector<ServiceRecord>> ServicesRepository::getServiceRecords(int page, std::optional<std::string> search,
                                                                             std::optional<std::string> status) {
  auto local = co_await getCachedServiceRecords(search, status, page, kRecordPageSize);
  if (!local.empty()) co_return local;
  // Past the end of a list the local store holds: the list ends here rather than going on from the server.
  if (page > 1 && !(co_await getCachedServiceRecords(search, status, 1, 1)).empty()) co_return local;
  if (!co_await isOnline()) co_return local;
  std::exception_ptr failure;
  try {
    if (page > 1) co_return co_await _fetchServiceRecordsFromServer(search, status, page, kRecordPageSize);
    // Page 1 of a list the local store lacks brings the whole list, so that its later pages come from there too.
    auto fetched = co_await _fetchServiceRecordsFromServer(search, status, 1, kRecordPageSize, true);
    auto stored = co_await getCachedServiceRecords(search, status, 1, kRecordPageSize);
    // The server's first page when its search found rows that the local search does not.
    co_return stored.empty() ? fetched : stored;
  } catch (...) {
    failure = std::current_exception();
  }
  // Shown as saved, never stored (as the services above).
  const auto cached = co_await _cachedPayload(kRecordsEntry, recordsQuery(search, status, page, kRecordPageSize));
  const auto rows = cached ? _extractRows(*cached) : std::vector<json>{};
  if (!rows.empty()) co_return modelsOf<ServiceRecord>(rows);
  if (isOfflineFailure(failure)) co_return local;
  rethrowTyped(failure);
}

async::Task<std::vector<ServiceCategory>> ServicesRepository::getServiceCategories() {
  std::vector<ServiceCategory> derived;
  try {
    derived = co_await _deriveServiceCategories();
  } catch (...) {
    derived = _categoriesFromRows({});
  }
  if (!co_await isOnline()) co_return derived;
  try {
    co_return co_await _fetchServiceCategoriesFromServer();
  } catch (...) {
  }
  co_return derived;
}

async::Task<ServicesDashboardSummary> ServicesRepository::getDashboardSummary() {
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  const auto local = co_await getCachedDashboardSummary();
  auto saved = [this]() -> async::Task<std::optional<ServicesDashboardSummary>> {
    const auto cached = co_await _cachedPayload(kDashboardEntry);
    const json object = cached ? _extractObject(*cached) : json::object();
    if (object.empty()) co_return std::nullopt;
    co_return ServicesDashboardSummary::fromJson(object);
  };
  if (!co_await isOnline()) {
    if (hasAnything(local)) co_return local;
    co_return (co_await saved()).value_or(local);
  }
  std::exception_ptr failure;
  try {
    ApiCall call{.scope = scope};
    const ApiResponse answer = co_await apiService.get("/api/services/dashboard/", std::move(call));
    if (!isSuccessStatus(answer.status)) throw refusalOf(answer.status);
    const json body = pull::plainJson(answer.data);
    // An answer that is no object holds no figures: the device's (or the saved ones) stand, unreplaced.
    requireObject(body, "the services dashboard");
    co_await cacheOfflineDataIn(scope, offlineCacheKeyIn(scope, kDashboardEntry), body);
    auto summary = ServicesDashboardSummary::fromJson(_extractObject(body));
    auto& store = localDb.area<LocalBusinessServices>();
    if (!summary.topServices.empty() && scope.isCurrent()) {
      co_await store.insertBusinessServiceModels(storedFormsOf(summary.topServices));
    }
    if (!summary.recentRecords.empty() && scope.isCurrent()) {
      co_await store.insertServiceRecordModels(storedFormsOf(summary.recentRecords));
    }
    co_return summary;
  } catch (...) {
    failure = std::current_exception();
  }
  if (hasAnything(local)) co_return local;
  if (auto summary = co_await saved()) co_return *summary;
  if (isOfflineFailure(failure)) co_return local;
  rethrowTyped(failure);
}

async::Task<void> ServicesRepository::refreshFromServer() {
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  if (!co_await isOnline()) co_return;
  co_await _fetchServiceCategoriesFromServer();
  co_await _fetchServicesFromServer(std::nullopt, true);
  co_await _fetchServiceRecordsFromServer(std::nullopt, std::nullopt, 1, 100, true);
  try {
    ApiCall call{.scope = scope};
    const ApiResponse answer = co_await apiService.get("/api/services/dashboard/", std::move(call));
    // An answer that is no object holds no figures, and the figures saved before stay.
    json body = isSuccessStatus(answer.status) ? pull::plainJson(answer.data) : json();
    if (body.is_object()) co_await cacheOfflineDataIn(scope, offlineCacheKeyIn(scope, kDashboardEntry), std::move(body));
  } catch (...) {
  }
}
