#include "data/repositories/tenant_repository.hpp"

#include <stdexcept>

#include "core/config/api_endpoints.hpp"
#include "core/utils/json_fields.hpp"
#include "data/services/api_service.hpp"

using nlohmann::json;

namespace {

constexpr int kStorePageSize = 100;
constexpr int kStorePages = 20;

ApiCall listCall() {
  ApiCall call;
  call.queryParameters = json::object();
  call.queryParameters["page_size"] = 1000;
  return call;
}

// Every row must be an object that the record reads; anything else fails the whole read.
template <typename Record>
std::vector<Record> readRows(const json& rows) {
  std::vector<Record> records;
  for (const auto& row : rows) {
    if (!row.is_object()) throw JsonReadError("a row of the list is not an object");
    records.push_back(Record::fromJson(row));
  }
  return records;
}

// The rows of an offline copy: the objects that still read; others are skipped.
template <typename Record>
std::vector<Record> readCachedRows(const std::optional<json>& rows) {
  std::vector<Record> records;
  if (!rows || !rows->is_array()) return records;
  for (const auto& row : *rows) {
    if (!row.is_object()) continue;
    try {
      records.push_back(Record::fromJson(row));
    } catch (const std::exception&) {
    }
  }
  return records;
}

template <typename Record>
std::optional<Record> recordOf(const ApiResponse& answer) {
  if (answer.status != 200) return std::nullopt;
  if (!answer.data.is_object()) throw JsonReadError("the answer is not an object");
  return Record::fromJson(answer.data);
}

}  // namespace

void TenantRepository::fail(std::exception_ptr failure) const { rethrowTyped(failure); }

json TenantRepository::extractList(const json& answer) {
  if (answer.is_array()) return answer;
  if (!answer.is_object()) return json::array();
  for (const char* key : {"results", "data", "modules", "active_modules", "business_modules", "items", "records"}) {
    const auto found = answer.find(key);
    if (found == answer.end()) continue;
    if (found->is_array()) return *found;
    if (found->is_object()) {
      json inner = extractList(*found);
      if (!inner.empty()) return inner;
    }
  }
  return json::array();
}

async::Task<std::optional<TenantConfiguration>> TenantRepository::getTenantConfig() {
  try {
    co_return recordOf<TenantConfiguration>(co_await apiService.get("/api/tenant-config/config/1/"));
  } catch (...) {
    fail(std::current_exception());
  }
}

async::Task<std::optional<TenantBranding>> TenantRepository::getTenantBranding() {
  const auto key = co_await offlineCacheKey(kBrandingCache);
  std::exception_ptr failure;
  try {
    auto answer = co_await apiService.get("/api/tenant-config/branding/1/");
    auto branding = recordOf<TenantBranding>(answer);
    if (branding) co_await cacheOfflineData(key, answer.data, kCacheLifetime);
    co_return branding;
  } catch (...) {
    failure = std::current_exception();
  }
  if (isOfflineFailure(failure)) {
    if (auto copy = co_await getOfflineData(key, json::value_t::object)) {
      try {
        co_return TenantBranding::fromJson(*copy);
      } catch (const std::exception&) {
        // A copy that no longer reads is no copy: the failure stands.
      }
    }
  }
  fail(failure);
}

async::Task<std::optional<NotificationConfig>> TenantRepository::getNotificationConfig() {
  try {
    co_return recordOf<NotificationConfig>(co_await apiService.get("/api/tenant-config/notifications/"));
  } catch (...) {
    fail(std::current_exception());
  }
}

async::Task<std::optional<CurrencyConfiguration>> TenantRepository::getDefaultCurrency() {
  try {
    co_return recordOf<CurrencyConfiguration>(
        co_await apiService.get(ApiEndpoints::getUrl("/api/tenant-config/currencies/get-default/")));
  } catch (...) {
    fail(std::current_exception());
  }
}

async::Task<Tenant> TenantRepository::getTenantById(std::int64_t id) {
  try {
    ApiCall call;
    call.requiresTenant = false;
    auto answer = co_await apiService.get(ApiEndpoints::tenantDetail(std::to_string(id)), std::move(call));
    if (answer.status != 200) throw std::runtime_error("Failed to get business");
    if (!answer.data.is_object()) throw JsonReadError("the answer is not an object");
    co_return Tenant::fromJson(answer.data);
  } catch (...) {
    fail(std::current_exception());
  }
}

async::Task<std::vector<CurrencyConfiguration>> TenantRepository::getCurrencies() {
  try {
    auto answer = co_await apiService.get("/api/tenant-config/currencies/", listCall());
    co_return readRows<CurrencyConfiguration>(extractList(answer.data));
  } catch (...) {
  }
  co_return std::vector<CurrencyConfiguration>{};
}

async::Task<std::vector<TaxConfiguration>> TenantRepository::getTaxRates() {
  try {
    auto answer = co_await apiService.get("/api/tenant-config/tax-rates/", listCall());
    co_return readRows<TaxConfiguration>(extractList(answer.data));
  } catch (...) {
  }
  co_return std::vector<TaxConfiguration>{};
}

async::Task<std::vector<StoreLocation>> TenantRepository::cachedStores() {
  const auto key = co_await offlineCacheKey(kStoresCache);
  co_return readCachedRows<StoreLocation>(co_await getOfflineData(key, json::value_t::array));
}

async::Task<std::vector<StoreLocation>> TenantRepository::getStores() {
  if (!co_await isOnline()) co_return co_await cachedStores();
  std::exception_ptr failure;
  try {
    std::vector<StoreLocation> stores;
    json cacheRows = json::array();
    bool complete = true;
    for (int page = 1; page <= kStorePages; ++page) {
      ApiCall call;
      call.queryParameters = json::object();
      call.queryParameters["page"] = page;
      call.queryParameters["page_size"] = kStorePageSize;
      auto answer = co_await apiService.get("/api/tenant-config/stores/", std::move(call));
      if (answer.status != 200) {
        complete = false;
        break;
      }
      const json rows = extractList(answer.data);
      auto read = readRows<StoreLocation>(rows);
      for (const auto& store : read) {
        json row = store.toJson();
        if (store.defaultWarehouseName) row["default_warehouse_name"] = *store.defaultWarehouseName;
        if (store.defaultWarehouseCode) row["default_warehouse_code"] = *store.defaultWarehouseCode;
        cacheRows.push_back(std::move(row));
      }
      stores.insert(stores.end(), read.begin(), read.end());
      const bool hasNext = answer.data.is_object() && answer.data.contains("next") && !answer.data["next"].is_null();
      if (!hasNext && rows.size() < static_cast<std::size_t>(kStorePageSize)) break;
    }
    if (complete && !stores.empty()) {
      co_await cacheOfflineData(co_await offlineCacheKey(kStoresCache), std::move(cacheRows), kCacheLifetime);
    }
    co_return stores;
  } catch (...) {
    failure = std::current_exception();
  }
  isOfflineFailure(failure);
  co_return co_await cachedStores();
}

async::Task<std::vector<IntegrationConfig>> TenantRepository::cachedIntegrations() {
  const auto key = co_await offlineCacheKey(kIntegrationsCache);
  co_return readCachedRows<IntegrationConfig>(co_await getOfflineData(key, json::value_t::array));
}

async::Task<std::vector<IntegrationConfig>> TenantRepository::getIntegrations() {
  if (!co_await isOnline()) co_return co_await cachedIntegrations();
  std::exception_ptr failure;
  try {
    auto answer = co_await apiService.get("/api/tenant-config/integrations/");
    auto integrations = readRows<IntegrationConfig>(extractList(answer.data));
    if (!integrations.empty()) {
      json rows = json::array();
      for (const auto& integration : integrations) {
        json row = integration.toJson();
        row.erase("config");  // the outside service's credentials stay out of the copy
        rows.push_back(std::move(row));
      }
      co_await cacheOfflineData(co_await offlineCacheKey(kIntegrationsCache), std::move(rows), kCacheLifetime);
    }
    co_return integrations;
  } catch (...) {
    failure = std::current_exception();
  }
  isOfflineFailure(failure);
  co_return co_await cachedIntegrations();
}

async::Task<std::vector<PaymentMethodConfig>> TenantRepository::getPaymentMethods() {
  const auto key = co_await offlineCacheKey(kPaymentMethodsCache);
  std::exception_ptr failure;
  try {
    auto answer = co_await apiService.get("/api/tenant-config/payment-methods/", listCall());
    json rows = extractList(answer.data);
    auto methods = readRows<PaymentMethodConfig>(rows);
    co_await cacheOfflineData(key, std::move(rows));  // the offline store reports no failure
    co_return methods;
  } catch (...) {
    failure = std::current_exception();
  }
  bool offline = isOfflineFailure(failure);
  if (!offline) offline = !(co_await isOnline());
  if (offline) {
    co_return readCachedRows<PaymentMethodConfig>(co_await getOfflineData(key, json::value_t::array));
  }
  fail(failure);
}

async::Task<std::vector<BusinessModule>> TenantRepository::getBusinessModules(bool activeOnly) {
  const auto key = co_await offlineCacheKey(activeOnly ? kActiveModulesCache : kModulesCache);
  std::exception_ptr failure;
  try {
    auto answer = co_await apiService.get(activeOnly ? "/api/tenant-config/business-modules/active/"
                                                     : "/api/tenant-config/business-modules/",
                                          listCall());
    json rows = extractList(answer.data);
    auto modules = readRows<BusinessModule>(rows);
    if (!modules.empty()) co_await cacheOfflineData(key, std::move(rows), kCacheLifetime);
    co_return modules;
  } catch (...) {
    failure = std::current_exception();
  }
  if (isOfflineFailure(failure)) {
    auto modules = readCachedRows<BusinessModule>(co_await getOfflineData(key, json::value_t::array));
    if (!modules.empty()) co_return modules;
  }
  fail(failure);
}

async::Task<std::vector<BusinessModule>> TenantRepository::initializeBusinessModules() {
  try {
    auto answer = co_await apiService.post("/api/tenant-config/business-modules/initialize/");
    co_return readRows<BusinessModule>(extractList(answer.data));
  } catch (...) {
    fail(std::current_exception());
  }
}
