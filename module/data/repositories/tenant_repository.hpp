#pragma once
// The business's configuration reads below /api/tenant-config/ (general settings, branding, currencies,
// tax rates, stores, payment methods, integrations, notification settings), its module list, and the
// business record under /api/tenants/.
//
// Stores, integrations and payment methods keep an offline copy scoped to the business. The integrations'
// copy leaves out each integration's `config`, which holds the outside service's credentials: a secret
// never enters a cache.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "net/request.hpp"
#include "data/models/tenant/business_module.hpp"
#include "data/models/tenant/currency_configuration.hpp"
#include "data/models/tenant/integration_config.hpp"
#include "data/models/tenant/notification_config.hpp"
#include "data/models/tenant/payment_method_config.hpp"
#include "data/models/tenant/store_location.hpp"
#include "data/models/tenant/tax_configuration.hpp"
#include "data/models/tenant/tenant.hpp"
#include "data/models/tenant/tenant_branding.hpp"
#include "data/models/tenant/tenant_configuration.hpp"
#include "data/repositories/base_repository.hpp"
#include "data/services/api_service.hpp"

class TenantRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  // The lists the settings pages read again after a write whose outcome is unknown.
  static constexpr const char* kStoresPath = "/api/tenant-config/stores/";
  static constexpr const char* kTaxRatesPath = "/api/tenant-config/tax-rates/";
  static constexpr const char* kIntegrationsPath = "/api/tenant-config/integrations/";
  static constexpr const char* kPaymentMethodsPath = "/api/tenant-config/payment-methods/";

  static constexpr const char* kStoresCache = "tenant_config.stores";
  static constexpr const char* kIntegrationsCache = "tenant_config.integrations";
  static constexpr const char* kPaymentMethodsCache = "tenant_config.payment_methods";
  // The last branding and module lists the server gave, so an offline start keeps the business's colours,
  // logo and navigation.
  static constexpr const char* kBrandingCache = "tenant_config.branding";
  static constexpr const char* kActiveModulesCache = "tenant_config.business_modules.active";
  static constexpr const char* kModulesCache = "tenant_config.business_modules";
  // The last active tax rates the server gave, so an offline form still knows the business's taxes.
  static constexpr const char* kActiveTaxRatesCache = "tenant_config.tax_rates.active";
  static constexpr std::chrono::seconds kCacheLifetime{2'592'000};

  // Single records: absent for a 2xx answer other than 200; failures thrown as their message.
  async::Task<std::optional<TenantConfiguration>> getTenantConfig();
  async::Task<std::optional<TenantBranding>> getTenantBranding();
  async::Task<std::optional<NotificationConfig>> getNotificationConfig();
  async::Task<std::optional<CurrencyConfiguration>> getDefaultCurrency();
  async::Task<Tenant> getTenantById(std::int64_t id);

  // The stores as `getStores` gives them, and the failure that left them unknown: the server could not be
  // read and no copy was kept, so the empty list stands for nothing.
  struct StoresRead {
    std::vector<StoreLocation> stores = {};
    std::optional<std::string> failure = {};
  };
  async::Task<StoresRead> readStores();
  // The currencies as `getCurrencies` gives them, and the failure that left the list unknown.
  struct CurrenciesRead {
    std::vector<CurrencyConfiguration> currencies = {};
    std::optional<std::string> failure = {};
  };
  async::Task<CurrenciesRead> readCurrencies();
  // The tax rates as `getTaxRates` gives them, and the failure that left the list unknown.
  struct TaxRatesRead {
    std::vector<TaxConfiguration> rates = {};
    std::optional<std::string> failure = {};
  };
  async::Task<TaxRatesRead> readTaxRates();

  // Lists: never fail (an empty list, or the offline copy).
  async::Task<std::vector<CurrencyConfiguration>> getCurrencies();
  async::Task<std::vector<TaxConfiguration>> getTaxRates();
  async::Task<std::vector<StoreLocation>> getStores();
  async::Task<std::vector<IntegrationConfig>> getIntegrations();
  // Fails only when the server was reached and refused while the device is online.
  async::Task<std::vector<PaymentMethodConfig>> getPaymentMethods();

  // Modules.
  async::Task<std::vector<BusinessModule>> getBusinessModules(bool activeOnly = false);
  async::Task<std::vector<BusinessModule>> initializeBusinessModules();

  // Tax rates: the default (absent for a 2xx answer other than 200; failures thrown), and the active ones,
  // kept for offline use: a failure serves the kept list, or is thrown when none is kept.
  async::Task<std::optional<TaxConfiguration>> getDefaultTaxRate();
  async::Task<std::vector<TaxConfiguration>> getActiveTaxRates();

  // Stores kept in the stores copy. The headquarters: offline the copy's; online the server's (absent for
  // a 2xx answer other than 200), put first in the copy; when the server cannot be reached, the copy's,
  // or the failure thrown when the copy is empty. The default store is the same, except that a 404 for the
  // headquarters reads the active stores instead. Active stores never fail.
  async::Task<std::optional<StoreLocation>> getHeadquarters();
  async::Task<std::optional<StoreLocation>> getDefaultStore();
  async::Task<std::vector<StoreLocation>> getActiveStores();
  // The first headquarters of the list, else its first store.
  static std::optional<StoreLocation> chooseStore(const std::vector<StoreLocation>& stores);

  // Writes. Each sends one request and accepts only its own statuses; any other 2xx status fails with the
  // operation's "Failed to ..." text. Failures are thrown as their message, keeping the request's status; a
  // lost answer leaves the device online. A write given `key` (its dialog's) goes under it, any other as a
  // decision named by its body.
  async::Task<TenantConfiguration> updateTenantConfig(nlohmann::json data, std::optional<std::string> key = std::nullopt);
  // A multipart form goes with the content type "multipart/form-data" (its boundary named on the wire).
  async::Task<TenantBranding> updateTenantBranding(RequestBody data);
  async::Task<NotificationConfig> updateNotificationConfig(nlohmann::json data);
  async::Task<void> testEmailConfig();
  async::Task<CurrencyConfiguration> createCurrency(nlohmann::json data, std::optional<std::string> key = std::nullopt);
  async::Task<CurrencyConfiguration> updateCurrency(std::string isoCode, nlohmann::json data, std::optional<std::string> key = std::nullopt);
  async::Task<void> setDefaultCurrency(std::string isoCode);
  async::Task<TaxConfiguration> createTaxRate(nlohmann::json data, std::optional<std::string> key = std::nullopt);
  async::Task<TaxConfiguration> updateTaxRate(std::int64_t id, nlohmann::json data, std::optional<std::string> key = std::nullopt);
  async::Task<void> setDefaultTaxRate(std::int64_t id);
  async::Task<StoreLocation> createStore(nlohmann::json data, std::optional<std::string> key = std::nullopt);
  async::Task<StoreLocation> updateStore(std::int64_t id, nlohmann::json data, std::optional<std::string> key = std::nullopt);
  async::Task<void> deleteStore(std::int64_t id);
  async::Task<void> setDefaultStore(std::int64_t id);
  async::Task<IntegrationConfig> createIntegration(nlohmann::json data, std::optional<std::string> key = std::nullopt);
  async::Task<IntegrationConfig> updateIntegration(std::int64_t id, nlohmann::json data, std::optional<std::string> key = std::nullopt);
  async::Task<nlohmann::json> testIntegration(std::int64_t id);
  async::Task<PaymentMethodConfig> createPaymentMethod(nlohmann::json data, std::optional<std::string> key = std::nullopt);
  async::Task<PaymentMethodConfig> updatePaymentMethod(std::int64_t id, nlohmann::json data, std::optional<std::string> key = std::nullopt);
  async::Task<void> deletePaymentMethod(std::int64_t id);
  async::Task<void> setDefaultPaymentMethod(std::int64_t id);
  // Any 2xx status; the module is the answer's non-empty "data" object, else the whole answer (an answer
  // that is no object reads as an empty one).
  async::Task<BusinessModule> setBusinessModuleEnabled(std::string moduleKey, bool enabled);
  // Sent without the business headers.
  async::Task<Tenant> updateTenantById(std::string tenantId, nlohmann::json data);

  // The rows of a list answer: a list; else the first of "results", "data", "modules", "active_modules",
  // "business_modules", "items", "records" holding a list (even empty), or an object whose own rows are
  // not empty. An answer that holds no list there throws `JsonReadError` (`requireHeldList`).
  static nlohmann::json extractList(const nlohmann::json& answer);

  // ---- the platform console (no business headers, but for the "business-announcements" feed) ----

  static constexpr const char* kUnreadCountInvalid = "Invalid platform notification unread count";

  // Feeds: "platform-announcements", "platform-insights", "platform-audit" and "business-announcements"
  // (the one that needs a business). `search` goes only when not empty.
  async::Task<nlohmann::json> getPlatformActivity(std::string feed, bool needsBusiness, std::int64_t offset,
                                                  std::string search);
  async::Task<nlohmann::json> getPlatformNotifications(std::int64_t offset = 0);
  // Fails with `kUnreadCountInvalid` (a JsonReadError) when the answer has no count of at least 0.
  async::Task<std::int64_t> getPlatformNotificationUnreadCount();
  async::Task<void> markPlatformNotificationsRead(std::string asOf);
  // Under `key` when given (the form's), else as a decision named by its content.
  async::Task<void> publishPlatformAnnouncement(std::string title, std::string message,
                                                std::optional<std::string> key = std::nullopt);
  async::Task<void> withdrawPlatformAnnouncement(std::int64_t announcementId);
  async::Task<nlohmann::json> getPlatformSummary();

  async::Task<std::vector<Tenant>> getAllTenants();
  async::Task<nlohmann::json> getTenantFullConfigById(std::string tenantId);
  async::Task<Tenant> deactivateTenant(std::string tenantId);
  async::Task<Tenant> reactivateTenant(std::string tenantId);
  // The server's message, or "Business permanently deleted.".
  async::Task<std::string> forceDeleteTenant(std::string tenantId, std::string typedSchemaName);
  // Under `key` (its page's), else under the shared key of the decision to send this body.
  async::Task<nlohmann::json> addDomainToTenant(std::string tenantId, std::string domain, bool isPrimary,
                                                std::optional<std::string> key = std::nullopt);
  async::Task<void> removeDomainFromTenant(std::string tenantId, std::string domain);
  async::Task<void> initializeTenantConfigsById(std::string tenantId);

  async::Task<std::vector<nlohmann::json>> getPlatformUsers();
  async::Task<std::vector<nlohmann::json>> getPlatformGroups();
  async::Task<nlohmann::json> deactivatePlatformUser(std::int64_t userId);
  async::Task<nlohmann::json> reactivatePlatformUser(std::int64_t userId);
  async::Task<nlohmann::json> updatePlatformUserGroups(std::int64_t userId, std::vector<std::int64_t> groupIds);
  // The server's message, or "Public user permanently deleted.".
  async::Task<std::string> forceDeletePlatformUser(std::int64_t userId, std::string typedEmail);

  async::Task<std::vector<nlohmann::json>> getPlatformPaymentMethods();
  // Under `key` (its page's), else under the shared key of the decision to send this body.
  async::Task<nlohmann::json> createPlatformPaymentMethod(nlohmann::json data, std::optional<std::string> key = std::nullopt);
  async::Task<nlohmann::json> updatePlatformPaymentMethod(std::int64_t id, nlohmann::json data);
  async::Task<nlohmann::json> setDefaultPlatformPaymentMethod(std::int64_t id);
  async::Task<nlohmann::json> activatePlatformPaymentMethod(std::int64_t id);
  async::Task<nlohmann::json> deactivatePlatformPaymentMethod(std::int64_t id);

  // Every row of a paged list, 100 a page, in the server's order, each identity once (see the source).
  async::Task<std::vector<nlohmann::json>> getAllMapPages(std::string path);
  // "id:42" from the first of id, uuid, schema_name, provider_key and email that is not blank; none
  // without one.
  static std::optional<std::string> rowIdentity(const nlohmann::json& row);
  static bool hasNextPage(const nlohmann::json& answer);
  static std::optional<std::int64_t> extractCount(const nlohmann::json& answer);

 private:
  [[noreturn]] void fail(std::exception_ptr failure) const;
  // One console request without business headers (unless `needsBusiness`): the answer's data once its
  // status is `accepted` or `alsoAccepted` (any 2xx when `accepted` is 0; another 2xx fails with
  // `failure`), every failure as its message. A write goes under `key` when given, else under the shared
  // key of its decision.
  async::Task<nlohmann::json> platformRequest(net::Method method, std::string path, nlohmann::json body,
                                              nlohmann::json query, std::string failure, int accepted = 0,
                                              int alsoAccepted = 0, bool needsBusiness = false,
                                              std::optional<std::string> key = std::nullopt);
  async::Task<std::vector<StoreLocation>> cachedStores();
  async::Task<void> cacheStores(const std::vector<StoreLocation>& stores);
  async::Task<std::optional<StoreLocation>> headquartersOrCached(bool activeOn404);
  // Sends one write; fails with `failText` unless the answer's status is `accepted` (or `alsoAccepted`).
  struct Write {
    net::Method method = net::Method::post;
    std::string path;
    RequestBody body = {};
    int accepted = 200;
    int alsoAccepted = 0;
    const char* failText = "";
    bool requiresTenant = true;
    std::optional<std::string> key = std::nullopt;
    // A create whose success must send back the record made: one without it (`{"detail": "Created."}`)
    // may have been recorded, and its key is kept for the press again.
    bool createsRecord = false;
  };
  async::Task<ApiResponse> write(Write request);
  async::Task<std::vector<IntegrationConfig>> cachedIntegrations();
};
