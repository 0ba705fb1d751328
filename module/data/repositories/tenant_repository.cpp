/*
 * Reads and writes a business's settings, currencies, tax rates, stores, integrations, payment
 * methods and modules over the HTTP API, and keeps offline copies of several of them. A list read
 * unwraps the answer, turns its rows into records and, where a copy is kept, saves them; when the
 * request fails it turns to that copy or throws through `fail`. Writes mostly pass through
 * `write`, which checks the status, after which the answer is read as a record or, for the
 * settings, may be fetched again. C++ forbids `co_await` inside a catch handler, so reads with a
 * fallback store the exception in `failure` and do their awaiting after the block.
 */
#include "data/repositories/tenant_repository.hpp"

#include <stdexcept>

#include "async/log.hpp"
#include "core/config/api_endpoints.hpp"
#include "core/utils/json_fields.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/api_service.hpp"
#include "data/services/method_call.hpp"
#include "data/services/page_walk.hpp"
#include "data/services/shared_decisions.hpp"
#include "router/location.hpp"

using nlohmann::json;

namespace {

// With the page limit below, a walk covers at most 20 pages of 100, so 2,000 stores when the
// server keeps to the page size.
constexpr int kStorePageSize = 100;
constexpr int kStorePages = 20;

// The lists that use this are read in one request with no page walk, hence the large page size.
ApiCall listCall() {
  ApiCall call;
  call.queryParameters = json::object();
  call.queryParameters["page_size"] = 1000;
  return call;
}

// Where a list answer holds its rows: a list under one of these keys, or in an object under one of them.
constexpr std::initializer_list<const char*> kListKeys = {"results", "data", "modules", "active_modules", "business_modules",
                                                         "items", "records"};

// The rows of an answer as `extractList` reads them; none when it holds none.
json listIn(const json& answer) {
  // A bare array is already the list. Otherwise the search goes down through objects: for
  // `{"data": {"results": [r1, r2]}}` there is no top-level `results`, so the object under `data`
  // is searched in turn and gives r1 and r2.
  if (answer.is_array()) return answer;
  if (!answer.is_object()) return json::array();
  // The order of `kListKeys` decides between several candidates, so moving a key can change which
  // list is read.
  for (const char* key : kListKeys) {
    const auto found = answer.find(key);
    if (found == answer.end()) continue;
    // An array ends the search even when it is empty: `{"results": [], "items": [r1]}` gives no
    // rows. An object that yields nothing does not, and the later keys are still tried.
    if (found->is_array()) return *found;
    if (found->is_object()) {
      json inner = listIn(*found);
      if (!inner.empty()) return inner;
    }
  }
  return json::array();
}

// Every row must be an object that the record reads; anything else fails the whole read.
template <typename Record>
std::vector<Record> readRows(const json& rows) {
  // The records are built in a local vector, so when a row throws, the caller gets none of the
  // earlier rows either.
  std::vector<Record> records;
  for (const auto& row : rows) {
    if (!row.is_object()) throw JsonReadError("a row of the list is not an object");
    records.push_back(Record::fromJson(row));
  }
  return records;
}

// A list of `path` read into `rows`, or the failure that left it unknown.
template <typename Record>
async::Task<std::optional<std::string>> readListInto(ApiService& api, const char* path, std::vector<Record>& rows) {
  // `rows` is assigned once the whole list has been read, so a failure leaves it as the caller
  // passed it. The exception is turned into text here, which lets the caller return a result with
  // a failure in it instead of throwing.
  try {
    auto answer = co_await api.get(path, listCall());
    rows = readRows<Record>(TenantRepository::extractList(answer.data));
  } catch (...) {
    co_return async::describe(std::current_exception());
  }
  co_return std::nullopt;
}

// The rows of an offline copy: the objects that still read; others are skipped.
template <typename Record>
std::vector<Record> readCachedRows(const std::optional<json>& rows) {
  // A missing copy, one that is not an array and one with no readable row all give the same empty
  // vector.
  std::vector<Record> records;
  if (!rows || !rows->is_array()) return records;
  for (const auto& row : *rows) {
    if (!row.is_object()) continue;
    // The try is inside the loop so that one row that no longer reads costs that row alone and not
    // the whole copy.
    try {
      records.push_back(Record::fromJson(row));
    } catch (const std::exception&) {
    }
  }
  return records;
}

// A status other than 200 means there is no such record and gives an empty optional, while a 200
// whose body is not an object is a failure. A caller can therefore tell "none set" from "could not
// be read".
template <typename Record>
std::optional<Record> recordOf(const ApiResponse& answer) {
  if (answer.status != 200) return std::nullopt;
  if (!answer.data.is_object()) throw JsonReadError("the answer is not an object");
  return Record::fromJson(answer.data);
}

}  // namespace

// Callers end on this call with no `co_return` after it, so it must always throw; if it returned,
// their coroutines would run off the end without a value.
void TenantRepository::fail(std::exception_ptr failure) const { rethrowTyped(failure); }

// `listIn` gives the same empty array for a list without rows and for an answer without a list, so
// the answer goes through `requireHeldList` first, with the same keys.
json TenantRepository::extractList(const json& answer) {
  requireHeldList(answer, kListKeys, true);
  return listIn(answer);
}

// No copy is kept of this configuration, unlike the branding, so a lost connection reaches the
// caller as a failure.
async::Task<std::optional<TenantConfiguration>> TenantRepository::getTenantConfig() {
  try {
    co_return recordOf<TenantConfiguration>(co_await apiService.get("/api/tenant-config/config/1/"));
  } catch (...) {
    fail(std::current_exception());
  }
}

// The cache key is taken before the request, so saving and falling back use the same one even if
// something changes while the request is under way.
async::Task<std::optional<TenantBranding>> TenantRepository::getTenantBranding() {
  const auto key = co_await offlineCacheKey(kBrandingCache);
  std::exception_ptr failure;
  try {
    auto answer = co_await apiService.get("/api/tenant-config/branding/1/");
    auto branding = recordOf<TenantBranding>(answer);
    // The answer's own JSON is saved, not the parsed record, so the fallback reads the same shape
    // with the same `fromJson`. It is saved after it has been parsed, and an answer without a
    // branding leaves the older copy alone.
    if (branding) co_await cacheOfflineData(key, answer.data, kCacheLifetime);
    co_return branding;
  } catch (...) {
    failure = std::current_exception();
  }
  // The copy may stand in for an offline failure alone; an error of another kind goes to the
  // caller instead of being hidden behind old branding.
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
    // The business is named by the id in the path, so the call is marked as not needing a current
    // tenant.
    call.requiresTenant = false;
    auto answer = co_await apiService.get(ApiEndpoints::tenantDetail(std::to_string(id)), std::move(call));
    // The return type has no empty value, so a status other than 200 has to be an exception here,
    // where `recordOf` would give an empty optional.
    if (answer.status != 200) throw std::runtime_error("Failed to get business");
    if (!answer.data.is_object()) throw JsonReadError("the answer is not an object");
    co_return Tenant::fromJson(answer.data);
  } catch (...) {
    fail(std::current_exception());
  }
}

// Drops the failure: an empty list can mean no currencies or a read that failed. Callers that must
// tell these apart use `readCurrencies`.
async::Task<std::vector<CurrencyConfiguration>> TenantRepository::getCurrencies() {
  CurrenciesRead read = co_await readCurrencies();
  co_return std::move(read.currencies);
}

// Does not throw for a failed request or a row that does not read; `failure` then holds the text
// and `currencies` stays empty.
async::Task<TenantRepository::CurrenciesRead> TenantRepository::readCurrencies() {
  CurrenciesRead read;
  read.failure = co_await readListInto(apiService, "/api/tenant-config/currencies/", read.currencies);
  co_return read;
}

// As with the currencies, the failure is dropped here and kept by `readTaxRates`.
async::Task<std::vector<TaxConfiguration>> TenantRepository::getTaxRates() {
  TaxRatesRead read = co_await readTaxRates();
  co_return std::move(read.rates);
}

async::Task<TenantRepository::TaxRatesRead> TenantRepository::readTaxRates() {
  TaxRatesRead read;
  read.failure = co_await readListInto(apiService, kTaxRatesPath, read.rates);
  co_return read;
}

// Gives an empty vector when there is no copy, so callers test for emptiness and decide themselves
// whether that is a failure.
async::Task<std::vector<StoreLocation>> TenantRepository::cachedStores() {
  const auto key = co_await offlineCacheKey(kStoresCache);
  co_return readCachedRows<StoreLocation>(co_await getOfflineData(key, json::value_t::array));
}

namespace {
constexpr const char* kStoresUnreachable = "Could not reach the Tavrin server. Check your connection and try again.";
}  // namespace

// Gives the stores without saying whether they came from the server or the copy, and without the
// failure; `readStores` returns that as well.
async::Task<std::vector<StoreLocation>> TenantRepository::getStores() {
  StoresRead read = co_await readStores();
  co_return std::move(read.stores);
}

async::Task<TenantRepository::StoresRead> TenantRepository::readStores() {
  // Offline, no request is tried. A copy with stores counts as a good answer and carries no
  // failure; the message is set when the copy has nothing to show.
  if (!co_await isOnline()) {
    StoresRead read;
    read.stores = co_await cachedStores();
    if (read.stores.empty()) read.failure = kStoresUnreachable;
    co_return read;
  }
  std::exception_ptr failure;
  try {
    std::vector<StoreLocation> stores;
    json cacheRows = json::array();
    PageWalk walk{.path = kStoresPath, .pageSize = kStorePageSize,
                  .fullPage = PageWalk::FullPage::continues,
                  .maxPages = kStorePages};
    // Page bodies go through `extractList` too, so they may wrap their rows in the same ways as a
    // single answer.
    walk.readRows = [](const json& body) {
      const json rows = extractList(body);
      return std::vector<json>(rows.begin(), rows.end());
    };
    // The lambda fills two locals by reference. They live in this coroutine's frame, which stays
    // suspended at `walkPages` until the walk ends, so the references hold for that long.
    walk.onPage = [&stores, &cacheRows](WalkedPage page) -> async::Task<void> {
      // The whole page is read before anything is added, so a bad row adds none of its page to
      // `stores` or `cacheRows`.
      auto read = readRows<StoreLocation>(json(std::move(page.rows)));
      for (const auto& store : read) {
        json row = store.toJson();
        // The warehouse name and code are set on the row by hand, so the copy holds them whatever
        // `toJson` writes. `cacheStores` does the same, and the two must stay alike because they
        // save to the same cache.
        if (store.defaultWarehouseName) row["default_warehouse_name"] = *store.defaultWarehouseName;
        if (store.defaultWarehouseCode) row["default_warehouse_code"] = *store.defaultWarehouseCode;
        cacheRows.push_back(std::move(row));
      }
      stores.insert(stores.end(), read.begin(), read.end());
      co_return;
    };
    const WalkedPages pages = co_await walkPages(std::move(walk));
    // Stopping at the page limit counts as complete, so a business with more than 20 pages still
    // gets a copy. A walk that ended sooner without being complete, say after page 3, is returned
    // to the caller but not saved, so a partial list does not replace a fuller copy.
    const bool complete = pages.complete || pages.pages == kStorePages;
    if (complete && !stores.empty()) {
      // Key and save both take the scope the walk reports, not whatever is current by now, so the
      // stores are filed under the business they were read for.
      const std::string key = offlineCacheKeyIn(pages.scope, kStoresCache);
      co_await cacheOfflineDataIn(pages.scope, key, std::move(cacheRows), kCacheLifetime);
    }
    StoresRead read;
    read.stores = std::move(stores);
    co_return read;
  } catch (...) {
    failure = std::current_exception();
  }
  // The result is not looked at: whatever the failure was, the copy is tried next.
  isOfflineFailure(failure);
  StoresRead read;
  read.stores = co_await cachedStores();
  // The failure is reported when the copy has no stores; otherwise the caller gets the copied
  // stores with no sign of the failed request.
  if (read.stores.empty() && failure) read.failure = async::describe(failure);
  co_return read;
}

// These rows have no `config`, since `getIntegrations` removes it before saving.
// `IntegrationConfig::fromJson` has to accept a row without it, or the rows would be skipped and
// the copy would seem empty.
async::Task<std::vector<IntegrationConfig>> TenantRepository::cachedIntegrations() {
  const auto key = co_await offlineCacheKey(kIntegrationsCache);
  co_return readCachedRows<IntegrationConfig>(co_await getOfflineData(key, json::value_t::array));
}

async::Task<std::vector<IntegrationConfig>> TenantRepository::getIntegrations() {
  // Captured once, before the first request, and used for the call, the key and the save, so the
  // three agree on the business even if it is switched meanwhile.
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  if (!co_await isOnline()) co_return co_await cachedIntegrations();
  std::exception_ptr failure;
  try {
    ApiCall call{.scope = scope};
    auto answer = co_await apiService.get(kIntegrationsPath, std::move(call));
    auto integrations = readRows<IntegrationConfig>(extractList(answer.data));
    // An empty answer is returned but not saved, so an older copy stays in place.
    if (!integrations.empty()) {
      json rows = json::array();
      for (const auto& integration : integrations) {
        json row = integration.toJson();
        row.erase("config");  // the outside service's credentials stay out of the copy
        rows.push_back(std::move(row));
      }
      co_await cacheOfflineDataIn(scope, offlineCacheKeyIn(scope, kIntegrationsCache), std::move(rows), kCacheLifetime);
    }
    co_return integrations;
  } catch (...) {
    failure = std::current_exception();
  }
  isOfflineFailure(failure);
  // No failure leaves this method by way of the request: an empty result can mean no integrations,
  // or a failed read with no copy to use.
  co_return co_await cachedIntegrations();
}

async::Task<std::vector<PaymentMethodConfig>> TenantRepository::getPaymentMethods() {
  const auto key = co_await offlineCacheKey(kPaymentMethodsCache);
  std::exception_ptr failure;
  try {
    auto answer = co_await apiService.get(kPaymentMethodsPath, listCall());
    json rows = extractList(answer.data);
    // Reading the rows before saving them keeps a list that does not parse out of the copy.
    auto methods = readRows<PaymentMethodConfig>(rows);
    // Saved even when empty, so the fallback can also show that there are no methods. No lifetime
    // is passed, unlike the other copies kept here.
    co_await cacheOfflineData(key, std::move(rows));  // the offline store reports no failure
    co_return methods;
  } catch (...) {
    failure = std::current_exception();
  }
  bool offline = isOfflineFailure(failure);
  // A failure that is not itself classed as offline may still come from a lost connection, so the
  // device's state is asked as a second test. If that says offline too, the copy is returned even
  // when it is empty; if online, the failure goes out.
  if (!offline) offline = !(co_await isOnline());
  if (offline) {
    co_return readCachedRows<PaymentMethodConfig>(co_await getOfflineData(key, json::value_t::array));
  }
  fail(failure);
}

async::Task<std::vector<BusinessModule>> TenantRepository::getBusinessModules(bool activeOnly) {
  // The active and the full list have separate keys; under one key, the last one read would be
  // given back offline for both.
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
    // A copy without a readable module does not count as an answer, since an empty list is not
    // saved above; the failure goes out instead.
    if (!modules.empty()) co_return modules;
  }
  fail(failure);
}

// Reads with `listIn` and not `extractList`, so an answer that holds no list gives an empty vector
// without passing the held-list check. Rows that are there must still read, or the call fails.
async::Task<std::vector<BusinessModule>> TenantRepository::initializeBusinessModules() {
  try {
    auto answer = co_await sendWrite(apiService, net::Method::post, "/api/tenant-config/business-modules/initialize/");
    // The write may answer without the modules it made: they are read with the list then.
    co_return readRows<BusinessModule>(listIn(answer.data));
  } catch (...) {
    rethrowOnlineOnly(std::current_exception());
  }
}

// ---- tax rates ----

async::Task<std::optional<TaxConfiguration>> TenantRepository::getDefaultTaxRate() {
  try {
    co_return recordOf<TaxConfiguration>(co_await apiService.get(ApiEndpoints::defaultTaxRate()));
  } catch (...) {
    fail(std::current_exception());
  }
}

async::Task<std::vector<TaxConfiguration>> TenantRepository::getActiveTaxRates() {
  const auto key = co_await offlineCacheKey(kActiveTaxRatesCache);
  std::exception_ptr failure;
  try {
    auto answer = co_await apiService.get(ApiEndpoints::activeTaxRates(), listCall());
    json rows = extractList(answer.data);
    auto rates = readRows<TaxConfiguration>(rows);
    // Saved even when empty. The fallback below asks whether a copy exists, not whether it has
    // rows, so a saved `[]` comes back as "no active taxes", while a missing copy lets the failure
    // out.
    co_await cacheOfflineData(key, std::move(rows), kCacheLifetime);
    co_return rates;
  } catch (...) {
    failure = std::current_exception();
  }
  isOfflineFailure(failure);
  // A form without the business's taxes must not look tax-free: the kept list, or the failure.
  if (auto copy = co_await getOfflineData(key, json::value_t::array)) {
    co_return readCachedRows<TaxConfiguration>(copy);
  }
  fail(failure);
}

// ---- stores ----

std::optional<StoreLocation> TenantRepository::chooseStore(const std::vector<StoreLocation>& stores) {
  // A store marked as headquarters wins wherever it stands; without one, the first in the list is
  // taken, so order matters. Of stores 4, 7 and 9 with 7 marked, the choice is 7; with none marked
  // it is 4.
  for (const auto& store : stores) {
    if (store.isHeadquarters) return store;
  }
  if (stores.empty()) return std::nullopt;
  return stores.front();
}

// Saves the given list as the whole store copy under the key `readStores` also uses. Nothing is
// merged here and an empty list would be saved as well, so callers do any merging or emptiness
// check first.
async::Task<void> TenantRepository::cacheStores(const std::vector<StoreLocation>& stores) {
  json rows = json::array();
  for (const auto& store : stores) {
    json row = store.toJson();
    if (store.defaultWarehouseName) row["default_warehouse_name"] = *store.defaultWarehouseName;
    if (store.defaultWarehouseCode) row["default_warehouse_code"] = *store.defaultWarehouseCode;
    rows.push_back(std::move(row));
  }
  co_await cacheOfflineData(co_await offlineCacheKey(kStoresCache), std::move(rows), kCacheLifetime);
}

async::Task<std::optional<StoreLocation>> TenantRepository::headquartersOrCached(bool activeOn404) {
  if (!co_await isOnline()) co_return chooseStore(co_await cachedStores());
  std::exception_ptr failure;
  try {
    auto answer = co_await apiService.get(ApiEndpoints::defaultStore());
    // A successful answer with another status means there is no such store; the copy is not asked.
    if (answer.status != 200) co_return std::nullopt;
    if (!answer.data.is_object()) throw JsonReadError("the answer is not an object");
    auto headquarters = StoreLocation::fromJson(answer.data);
    // The fresh record goes first and takes the place of its cached version, and the other cached
    // stores follow. With 3, 5 and 8 in the copy and 5 as the answer, 5, 3 and 8 are saved. Being
    // first also makes it the choice of `chooseStore` when no store is marked.
    std::vector<StoreLocation> stores{headquarters};
    for (auto& cached : co_await cachedStores()) {
      if (cached.id != headquarters.id) stores.push_back(std::move(cached));
    }
    co_await cacheStores(stores);
    co_return headquarters;
  } catch (...) {
    failure = std::current_exception();
  }
  if (activeOn404) {
    // An `exception_ptr` can be inspected only by throwing it again. The status is noted here and
    // acted on after the handlers, where awaiting is allowed; for other exceptions it stays empty,
    // which never equals 404.
    std::optional<int> status;
    try {
      std::rethrow_exception(failure);
    } catch (const ApiException& error) {
      status = error.status();
    } catch (...) {
    }
    // For a caller that wants a default store, a 404 says that none is set, so one is chosen from
    // the active stores.
    if (status == 404) co_return chooseStore(co_await getActiveStores());
  }
  isOfflineFailure(failure);
  auto cached = co_await cachedStores();
  // `chooseStore` would turn an empty copy into "no store", hiding that the request failed, so the
  // failure is thrown first.
  if (cached.empty()) fail(failure);
  co_return chooseStore(cached);
}

// A 404 is treated like other failures here: the copy is tried, then the failure goes out.
async::Task<std::optional<StoreLocation>> TenantRepository::getHeadquarters() {
  co_return co_await headquartersOrCached(false);
}

// Differs from `getHeadquarters` in the 404 case, where an active store is chosen instead.
async::Task<std::optional<StoreLocation>> TenantRepository::getDefaultStore() {
  co_return co_await headquartersOrCached(true);
}

async::Task<std::vector<StoreLocation>> TenantRepository::getActiveStores() {
  // The store copy is shared with `readStores` and can hold inactive stores, so it is filtered
  // before use. The server's own answer is returned as it came.
  auto activeOf = [](std::vector<StoreLocation> stores) {
    std::erase_if(stores, [](const StoreLocation& store) { return !store.isActive; });
    return stores;
  };
  if (!co_await isOnline()) co_return activeOf(co_await cachedStores());
  std::exception_ptr failure;
  try {
    auto answer = co_await apiService.get(ApiEndpoints::activeStores());
    auto stores = readRows<StoreLocation>(extractList(answer.data));
    // The check keeps an empty answer from wiping the shared store copy.
    if (!stores.empty()) co_await cacheStores(stores);
    co_return stores;
  } catch (...) {
    failure = std::current_exception();
  }
  isOfflineFailure(failure);
  // Does not throw when the copy is missing too; the caller gets an empty list.
  co_return activeOf(co_await cachedStores());
}

// ---- writes ----

namespace {

// Takes no account of the status, unlike `recordOf`, because `write` has already refused the ones
// that do not count as success.
template <typename Record>
Record readRecord(const ApiResponse& answer) {
  if (!answer.data.is_object()) throw JsonReadError("the answer is not an object");
  return Record::fromJson(answer.data);
}

// The settings `sent` was written to, as `Record`: the answer's object when it holds their id or any key
// written; an empty answer or an object of none of them (`{"detail": "Saved."}`) sends nothing of them back,
// so they are read again from `path` rather than kept as a record of blanks; another body, or a read again
// that holds no settings, leaves the write's outcome open.
template <typename Record>
async::Task<Record> writtenSettings(ApiService& api, const ApiResponse& answer, json sent, const char* path) {
  // `sent` serves as a set of keys, and its values do not matter. Something that is not an object,
  // such as an array, would throw when indexed by name, so it is replaced by an empty object.
  // Adding `id` lets an answer that gives back the id count as the settings.
  if (!sent.is_object()) sent = json::object();
  sent["id"] = nullptr;
  // A coroutine lambda reads its captures from the lambda object, so it is held in a named local
  // that outlives the await below; a temporary's captures could be gone when the coroutine
  // resumes.
  auto readAgain = [&api, &sent, path]() -> async::Task<nlohmann::ordered_json> {
    const ApiResponse again = co_await api.get(path);
    if (again.status != 200 || !holdsAnyKeyOf(again.data, sent)) throw AnsweredWithoutRecord(again.status);
    co_return again.data;
  };
  const nlohmann::ordered_json settings = co_await settingsOrReadAgain(answer, sent, readAgain);
  co_return Record::fromJson(settings);
}

// The keys a write of `body` sends: a map's own, or a form's part names (a logo's among them).
json writtenKeys(const RequestBody& body) {
  // A JSON body is returned whole, since callers look at its keys alone. For a form the part names
  // are set to null, so parts `logo` and `name` give `{"logo": null, "name": null}`. A body of
  // neither kind gives an empty object.
  if (body.json() != nullptr) return *body.json();
  json keys = json::object();
  if (body.form() != nullptr) {
    for (const net::Multipart::Part& part : body.form()->parts()) keys[part.name] = nullptr;
  }
  return keys;
}

// A path segment from a value (an ISO code, a module key), so that it can only ever name one segment.
std::string segment(std::string_view text) { return router::encodeComponent(text); }

}  // namespace

async::Task<ApiResponse> TenantRepository::write(Write request) {
  // Under the caller's key (a dialog's, tied to what it holds), else as a decision: a press again with the
  // same content (a logo: the same image) is a retry of it. Never queued, so a lost answer leaves the device
  // online and a press again goes out as a retry.
  try {
    ApiCall call;
    call.requiresTenant = request.requiresTenant;
    // The form has to be looked for here, before the body is moved into the send below.
    if (request.body.form()) call.options.headers.set("Content-Type", "multipart/form-data");
    ApiResponse answer;
    if (request.method == net::Method::delete_) {
      // A record gone already, or gone once its answer was lost, counts as deleted (`sendDeleteReadBack`).
      answer = co_await sendDeleteReadBack(apiService, request.path, std::move(request.body), std::move(request.key), std::move(call));
    } else {
      answer = co_await sendDecided(apiService, request.method, request.path, std::move(request.body), std::move(request.key),
                                    std::move(call), std::move(request.check));
    }
    // An `alsoAccepted` of 0 stands for no second status. With 200 and 201 set, as for a new
    // currency, 201 passes and 202 throws `failText`. That exception starts inside the try, so it
    // also leaves through `rethrowOnlineOnly`.
    if (answer.status != request.accepted && (request.alsoAccepted == 0 || answer.status != request.alsoAccepted)) {
      throw std::runtime_error(request.failText);
    }
    co_return answer;
  } catch (...) {
    rethrowOnlineOnly(std::current_exception());
  }
}

async::Task<TenantConfiguration> TenantRepository::updateTenantConfig(json data, std::optional<std::string> key) {
  // Copied before `data` is moved into the request, because the keys are needed again to judge the
  // answer.
  const json sent = data;
  Write request{.method = net::Method::patch, .path = "/api/tenant-config/config/1/", .body = std::move(data),
                .failText = "Failed to update business config", .key = std::move(key)};
  const auto answer = co_await write(std::move(request));
  // Covers the reading of the answer and the possible second read; errors of the write itself have
  // already been rethrown by `write`.
  try {
    co_return co_await writtenSettings<TenantConfiguration>(apiService, answer, sent, "/api/tenant-config/config/1/");
  } catch (...) {
    fail(std::current_exception());
  }
}

async::Task<TenantBranding> TenantRepository::updateTenantBranding(RequestBody data) {
  // The part names must be taken before the body is moved. A logo upload thus counts as answered
  // when its key comes back, though its bytes are not compared.
  const json sent = writtenKeys(data);
  Write request{.method = net::Method::patch, .path = "/api/tenant-config/branding/1/", .body = std::move(data),
                .failText = "Failed to update business branding"};
  const auto answer = co_await write(std::move(request));
  try {
    co_return co_await writtenSettings<TenantBranding>(apiService, answer, sent, "/api/tenant-config/branding/1/");
  } catch (...) {
    fail(std::current_exception());
  }
}

// Takes no key from the caller, so a repeated press is matched by its content, as described in
// `write`.
async::Task<NotificationConfig> TenantRepository::updateNotificationConfig(json data) {
  const json sent = data;
  Write request{.method = net::Method::patch, .path = "/api/tenant-config/notifications/", .body = std::move(data),
                .failText = "Failed to update notification config"};
  const auto answer = co_await write(std::move(request));
  try {
    co_return co_await writtenSettings<NotificationConfig>(apiService, answer, sent, "/api/tenant-config/notifications/");
  } catch (...) {
    fail(std::current_exception());
  }
}

// The answer's body is not looked at: returning without an exception is the sign of success.
async::Task<void> TenantRepository::testEmailConfig() {
  Write request{.path = "/api/tenant-config/notifications/test_email/", .failText = "Failed to send test email"};
  co_await write(std::move(request));
}

namespace {
// The check of a create whose success must be the record it made, with the server's id
// (`createdRecordBody`): one without it (`{"detail": "Created."}`, none) may have been recorded.
void answeredRecord(const ApiResponse& answer) { createdRecordBody(json(answer.data), answer.status); }

// The same for a currency, which the server also names by its code.
void answeredCurrency(const ApiResponse& answer) {
  // A currency may be confirmed by its code alone: `{"iso_code": "EUR"}` passes without an id. A
  // code that is missing, empty or not a string falls through to the id check that other records
  // get.
  const json body = createdBody(json(answer.data), answer.status);
  const auto code = body.find("iso_code");
  if (code != body.end() && code->is_string() && !code->get_ref<const std::string&>().empty()) return;
  createdRecordBody(body, answer.status);
}

// Reads the answer of a write as its record, failing the way the repository fails.
template <typename Record, typename Fail>
Record recordOrFail(const ApiResponse& answer, Fail fail) {
  // The callable lets this free function fail through the repository's own `fail`.
  try {
    return readRecord<Record>(answer);
  } catch (...) {
    fail(std::current_exception());
    // Keeps the exception going if `fail` were ever to return, since there is no record to give
    // back.
    throw;
  }
}
}  // namespace

// Accepts 200 as well as 201, and uses the currency check because the answer may name the new
// currency by its code without an id.
async::Task<CurrencyConfiguration> TenantRepository::createCurrency(json data, std::optional<std::string> key) {
  Write request{.path = "/api/tenant-config/currencies/", .body = std::move(data), .accepted = 200,
                .alsoAccepted = 201, .failText = "Failed to create currency", .key = std::move(key), .check = answeredCurrency};
  const auto answer = co_await write(std::move(request));
  co_return recordOrFail<CurrencyConfiguration>(answer, [this](std::exception_ptr e) { fail(e); });
}

// The code comes from the caller as text, so it is encoded with `segment`; a slash in it would
// otherwise point the request at another path. The answer must carry the currency, as there is no
// second read here like the one for the settings.
async::Task<CurrencyConfiguration> TenantRepository::updateCurrency(std::string isoCode, json data, std::optional<std::string> key) {
  Write request{.method = net::Method::patch, .path = ApiEndpoints::currencyDetail(segment(isoCode)),
                .body = std::move(data), .failText = "Failed to update currency", .key = std::move(key)};
  const auto answer = co_await write(std::move(request));
  co_return recordOrFail<CurrencyConfiguration>(answer, [this](std::exception_ptr e) { fail(e); });
}

// Gives nothing back, so a caller that holds a currency list has to read it again to see which one
// is now the default.
async::Task<void> TenantRepository::setDefaultCurrency(std::string isoCode) {
  Write request{.path = ApiEndpoints::setDefaultCurrency(segment(isoCode)), .failText = "Failed to set default currency"};
  co_await write(std::move(request));
}

// `answeredRecord` is handed along with the request, so a success that carries no id is not simply
// taken as a created tax rate.
async::Task<TaxConfiguration> TenantRepository::createTaxRate(json data, std::optional<std::string> key) {
  Write request{.path = kTaxRatesPath, .body = std::move(data), .accepted = 200,
                .alsoAccepted = 201, .failText = "Failed to create tax rate", .key = std::move(key), .check = answeredRecord};
  const auto answer = co_await write(std::move(request));
  co_return recordOrFail<TaxConfiguration>(answer, [this](std::exception_ptr e) { fail(e); });
}

async::Task<TaxConfiguration> TenantRepository::updateTaxRate(std::int64_t id, json data, std::optional<std::string> key) {
  Write request{.method = net::Method::patch, .path = ApiEndpoints::taxRateDetail(id), .body = std::move(data),
                .failText = "Failed to update tax rate", .key = std::move(key)};
  const auto answer = co_await write(std::move(request));
  co_return recordOrFail<TaxConfiguration>(answer, [this](std::exception_ptr e) { fail(e); });
}

async::Task<void> TenantRepository::setDefaultTaxRate(std::int64_t id) {
  Write request{.path = ApiEndpoints::setDefaultTaxRate(id), .failText = "Failed to set default tax rate"};
  co_await write(std::move(request));
}

// Accepts 201 alone, unlike the currency and tax rate creates. The store writes do not touch the
// offline copy, which shows the change after a later read saves it.
async::Task<StoreLocation> TenantRepository::createStore(json data, std::optional<std::string> key) {
  Write request{.path = kStoresPath, .body = std::move(data), .accepted = 201,
                .failText = "Failed to create store", .key = std::move(key), .check = answeredRecord};
  const auto answer = co_await write(std::move(request));
  co_return recordOrFail<StoreLocation>(answer, [this](std::exception_ptr e) { fail(e); });
}

async::Task<StoreLocation> TenantRepository::updateStore(std::int64_t id, json data, std::optional<std::string> key) {
  Write request{.method = net::Method::patch, .path = ApiEndpoints::storeDetail(id), .body = std::move(data),
                .failText = "Failed to update store", .key = std::move(key)};
  const auto answer = co_await write(std::move(request));
  co_return recordOrFail<StoreLocation>(answer, [this](std::exception_ptr e) { fail(e); });
}

async::Task<void> TenantRepository::deleteStore(std::int64_t id) {
  Write request{.method = net::Method::delete_, .path = ApiEndpoints::storeDetail(id), .accepted = 204,
                .failText = "Failed to delete store"};
  co_await write(std::move(request));
}

async::Task<void> TenantRepository::setDefaultStore(std::int64_t id) {
  Write request{.path = ApiEndpoints::setDefaultStore(id), .failText = "Failed to set default store"};
  co_await write(std::move(request));
}

async::Task<IntegrationConfig> TenantRepository::createIntegration(json data, std::optional<std::string> key) {
  Write request{.path = kIntegrationsPath, .body = std::move(data), .accepted = 200,
                .alsoAccepted = 201, .failText = "Failed to create integration", .key = std::move(key), .check = answeredRecord};
  const auto answer = co_await write(std::move(request));
  co_return recordOrFail<IntegrationConfig>(answer, [this](std::exception_ptr e) { fail(e); });
}

async::Task<IntegrationConfig> TenantRepository::updateIntegration(std::int64_t id, json data, std::optional<std::string> key) {
  Write request{.method = net::Method::patch, .path = ApiEndpoints::integrationDetail(id), .body = std::move(data),
                .failText = "Failed to update integration", .key = std::move(key)};
  const auto answer = co_await write(std::move(request));
  co_return recordOrFail<IntegrationConfig>(answer, [this](std::exception_ptr e) { fail(e); });
}

// Returns the body as it came, with no check of its shape, so the caller must be ready for
// something other than an object.
async::Task<json> TenantRepository::testIntegration(std::int64_t id) {
  Write request{.path = ApiEndpoints::testIntegration(id), .failText = "Failed to test integration"};
  const auto answer = co_await write(std::move(request));
  co_return json(answer.data);
}

// Like a new store, this needs a 201. The saved payment methods stay as they were until
// `getPaymentMethods` next succeeds.
async::Task<PaymentMethodConfig> TenantRepository::createPaymentMethod(json data, std::optional<std::string> key) {
  Write request{.path = kPaymentMethodsPath, .body = std::move(data), .accepted = 201,
                .failText = "Failed to create payment method", .key = std::move(key), .check = answeredRecord};
  const auto answer = co_await write(std::move(request));
  co_return recordOrFail<PaymentMethodConfig>(answer, [this](std::exception_ptr e) { fail(e); });
}

async::Task<PaymentMethodConfig> TenantRepository::updatePaymentMethod(std::int64_t id, json data, std::optional<std::string> key) {
  Write request{.method = net::Method::patch, .path = ApiEndpoints::paymentMethodDetail(id), .body = std::move(data),
                .failText = "Failed to update payment method", .key = std::move(key)};
  const auto answer = co_await write(std::move(request));
  co_return recordOrFail<PaymentMethodConfig>(answer, [this](std::exception_ptr e) { fail(e); });
}

async::Task<void> TenantRepository::deletePaymentMethod(std::int64_t id) {
  Write request{.method = net::Method::delete_, .path = ApiEndpoints::paymentMethodDetail(id), .accepted = 204,
                .failText = "Failed to delete payment method"};
  co_await write(std::move(request));
}

async::Task<void> TenantRepository::setDefaultPaymentMethod(std::int64_t id) {
  Write request{.path = ApiEndpoints::setDefaultPaymentMethod(id), .failText = "Failed to set default payment method"};
  co_await write(std::move(request));
}

// Uses `sendWrite` directly, not `write`, so no accepted status is compared: an answer without a
// body is a normal outcome and leads to the second read.
async::Task<BusinessModule> TenantRepository::setBusinessModuleEnabled(std::string moduleKey, bool enabled) {
  const std::string path = "/api/tenant-config/business-modules/" + segment(moduleKey) + (enabled ? "/enable/" : "/disable/");
  try {
    auto answer = co_await sendWrite(apiService, net::Method::post, path);
    // Switched without the module sent back (a 204, an empty 200): it is read again from the modules.
    auto readAgain = [this, moduleKey]() -> async::Task<BusinessModule> {
      co_return listedOrUnknown(co_await getBusinessModules(), [&moduleKey](const BusinessModule& module) { return module.key == moduleKey; });
    };
    json body(answer.data);
    if (body.is_object()) {
      // The module may be wrapped: `{"data": {"key": "k1"}}` becomes `{"key": "k1"}`, while an
      // empty or non-object `data` leaves the body as it is. The inner object is copied before the
      // assignment because `data` points into `body`, which is being replaced.
      if (const auto data = body.find("data"); data != body.end() && data->is_object() && !data->empty()) body = json(*data);
    }
    co_return co_await recordOrReadAgain<BusinessModule>(std::move(body), readAgain);
  } catch (...) {
    rethrowOnlineOnly(std::current_exception());
  }
}

// The id is text here, where `getTenantById` takes a number, so it is encoded as a path segment.
// As in that read, the path names the business and no current tenant is required.
async::Task<Tenant> TenantRepository::updateTenantById(std::string tenantId, json data) {
  Write request{.method = net::Method::patch, .path = ApiEndpoints::tenantDetail(segment(tenantId)),
                .body = std::move(data), .failText = "Failed to update business", .requiresTenant = false};
  const auto answer = co_await write(std::move(request));
  co_return recordOrFail<Tenant>(answer, [this](std::exception_ptr e) { fail(e); });
}
