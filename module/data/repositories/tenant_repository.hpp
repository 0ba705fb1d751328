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
#include <vector>

#include <nlohmann/json.hpp>

#include "async/task.hpp"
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

class TenantRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  static constexpr const char* kStoresCache = "tenant_config.stores";
  static constexpr const char* kIntegrationsCache = "tenant_config.integrations";
  static constexpr const char* kPaymentMethodsCache = "tenant_config.payment_methods";
  // The last branding and module lists the server gave, so an offline start keeps the business's colours,
  // logo and navigation.
  static constexpr const char* kBrandingCache = "tenant_config.branding";
  static constexpr const char* kActiveModulesCache = "tenant_config.business_modules.active";
  static constexpr const char* kModulesCache = "tenant_config.business_modules";
  static constexpr std::chrono::seconds kCacheLifetime{2'592'000};

  // Single records: absent for a 2xx answer other than 200; failures thrown as their message.
  async::Task<std::optional<TenantConfiguration>> getTenantConfig();
  async::Task<std::optional<TenantBranding>> getTenantBranding();
  async::Task<std::optional<NotificationConfig>> getNotificationConfig();
  async::Task<std::optional<CurrencyConfiguration>> getDefaultCurrency();
  async::Task<Tenant> getTenantById(std::int64_t id);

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

  // The rows of a list answer: a list; else the first of "results", "data", "modules", "active_modules",
  // "business_modules", "items", "records" holding a list (even empty), or an object whose own rows are
  // not empty.
  static nlohmann::json extractList(const nlohmann::json& answer);

 private:
  [[noreturn]] void fail(std::exception_ptr failure) const;
  async::Task<std::vector<StoreLocation>> cachedStores();
  async::Task<std::vector<IntegrationConfig>> cachedIntegrations();
};
