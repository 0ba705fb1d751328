#pragma once
// The current business's configuration as screens read it: `TenantConfigState` held by
// `TenantConfigNotifier` (`tenantConfigProvider`, replaced on every business switch and sign-out), the
// default currency, and whether the revenue authority's e-invoicing link is switched on.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/loop.hpp"
#include "async/stream.hpp"
#include "async/task.hpp"
#include "core/utils/write_key.hpp"
#include "data/repositories/tenant_repository.hpp"
#include "data/services/read_backs.hpp"
#include "providers/auth_provider.hpp"
#include "providers/last_write.hpp"
#include "providers/safe_state_notifier.hpp"
#include "state/provider.hpp"

struct TenantConfigState {
  bool isLoading = false;
  std::optional<std::string> error;
  std::optional<TenantConfiguration> config;
  std::optional<TenantBranding> branding;
  // Lists: absent until first loaded; empty when loaded and empty.
  std::optional<std::vector<TaxConfiguration>> taxRates;
  std::optional<std::vector<CurrencyConfiguration>> currencies;
  std::optional<std::vector<PaymentMethodConfig>> paymentMethods;
  std::optional<std::vector<StoreLocation>> stores;
  // Why the last stores read left the list unknown (no answer and no kept copy); none once a read gave
  // the stores, or when a list read before stands.
  std::optional<std::string> storesError;
  // Why the last currencies read failed (the list then stands empty); none once a read gave the list.
  std::optional<std::string> currenciesError;
  // Why the last payment methods read failed; none once a read gave the list.
  std::optional<std::string> paymentMethodsError;
  std::optional<NotificationConfig> notificationConfig;
  std::optional<std::vector<IntegrationConfig>> integrations;
  // What became of the last write: recorded, refused (not recorded), or unknown (its answer was lost; the
  // list it changed was read again). A dialog settles its key by it.
  WriteOutcome lastWrite = WriteOutcome::recorded;
  // Where the session's reads stood when the last write failed: the list it read again after that tells what
  // the server holds.
  ReadBacks::Stamp lastWriteFailedAt = 0;
};

class TenantConfigNotifier : public SafeStateNotifier<TenantConfigState> {
 public:
  static constexpr const char* kChangeTypes = "tenant_branding tenant_config business_module";

  // Reloads the configuration, branding and tax rates on every change notice of its types.
  explicit TenantConfigNotifier(std::shared_ptr<TenantRepository> repository);

  // Each sets `isLoading`, clears `error`, stores what it loaded and returns it; a failure goes to
  // `error` and gives absent or an empty list. None fails.
  async::Task<std::optional<TenantConfiguration>> getTenantConfig();
  async::Task<std::optional<TenantBranding>> getTenantBranding();
  async::Task<std::vector<TaxConfiguration>> getTaxRates();
  async::Task<std::vector<CurrencyConfiguration>> getCurrencies();
  async::Task<std::vector<StoreLocation>> getStores();
  async::Task<std::vector<IntegrationConfig>> getIntegrations();
  async::Task<std::optional<NotificationConfig>> getNotificationConfig();
  async::Task<std::optional<CurrencyConfiguration>> getDefaultCurrency();
  // `silent` touches neither `isLoading` nor `error`; a failure gives the methods already held.
  async::Task<std::vector<PaymentMethodConfig>> getPaymentMethods(bool silent = false);
  // Loads the integrations when none are held yet, straight from the repository (neither `isLoading` nor
  // `error` moves); a list loaded meanwhile stays, and a failure is dropped.
  async::Task<void> ensureIntegrationsLoaded();

  // The headquarters and the default store, through the loading pattern; a failure gives absent.
  async::Task<std::optional<StoreLocation>> getHeadquarters();
  async::Task<std::optional<StoreLocation>> getDefaultStore();

  // Writes. Each sets `isLoading` and clears `error`; on success it reloads the list it changed (a failed
  // reload leaves its message in `error` and still counts as success) and stores the returned record;
  // on failure `error` holds the message and the result is false or absent, and `lastWrite` what became of
  // it. None fails. One given `key` (its dialog's) goes under it.
  async::Task<bool> updateTenantConfig(nlohmann::json data, std::optional<std::string> key = std::nullopt);
  async::Task<bool> updateTenantBranding(RequestBody data);
  async::Task<bool> updateNotificationConfig(nlohmann::json data);
  async::Task<bool> testEmailConfig();
  async::Task<std::optional<CurrencyConfiguration>> createCurrency(nlohmann::json data, std::optional<std::string> key = std::nullopt);
  async::Task<bool> updateCurrency(std::string isoCode, nlohmann::json data, std::optional<std::string> key = std::nullopt);
  async::Task<bool> setDefaultCurrency(std::string isoCode);
  async::Task<std::optional<TaxConfiguration>> createTaxRate(nlohmann::json data, std::optional<std::string> key = std::nullopt);
  async::Task<bool> updateTaxRate(std::int64_t id, nlohmann::json data, std::optional<std::string> key = std::nullopt);
  async::Task<bool> setDefaultTaxRate(std::int64_t id);
  async::Task<std::optional<StoreLocation>> createStore(nlohmann::json data, std::optional<std::string> key = std::nullopt);
  async::Task<bool> updateStore(std::int64_t id, nlohmann::json data, std::optional<std::string> key = std::nullopt);
  async::Task<bool> deleteStore(std::int64_t id);
  async::Task<bool> setDefaultStore(std::int64_t id);
  async::Task<std::optional<IntegrationConfig>> createIntegration(nlohmann::json data, std::optional<std::string> key = std::nullopt);
  async::Task<bool> updateIntegration(std::int64_t id, nlohmann::json data, std::optional<std::string> key = std::nullopt);
  async::Task<std::optional<nlohmann::json>> testIntegration(std::int64_t id);
  async::Task<std::optional<PaymentMethodConfig>> createPaymentMethod(nlohmann::json data, std::optional<std::string> key = std::nullopt);
  async::Task<bool> updatePaymentMethod(std::int64_t id, nlohmann::json data, std::optional<std::string> key = std::nullopt);
  async::Task<bool> deletePaymentMethod(std::int64_t id);
  async::Task<bool> setDefaultPaymentMethod(std::int64_t id);

  // What became of the write a dialog just awaited (`done`: it succeeded); the dialog settles its key by it.
  WriteOutcome outcomeOf(bool done) const { return done ? WriteOutcome::recorded : state().lastWrite; }
  // The message a failed write shows: the one its failure left, else `fallback`. Loads that ended since
  // do not change it.
  std::string failureOr(std::string fallback) const;

  static constexpr std::chrono::seconds kBusyPause{1};

 protected:
  void dispose() override {
    changes_.cancel();
    busyPause_.cancel();
  }

 private:
  // The loading pattern; a failure gives T's empty value (absent, or an empty list).
  template <typename T, typename Store>
  async::Task<T> load(async::Task<T> (TenantRepository::*read)(), Store store);
  async::Task<void> refreshAfterSync();
  async::Task<void> reloadAfterSync();

  enum class Reload { none, currencies, taxRates, stores, integrations, paymentMethods };
  // The write protocol: `call` runs after `isLoading` is set; on success `reload` runs, then `store` puts
  // the result into the state. Absent on failure.
  template <typename R>
  async::Task<std::optional<R>> write(std::function<async::Task<R>()> call, Reload reload,
                                      std::function<void(TenantConfigState&, const R&)> store = {});
  async::Task<void> reloadList(Reload reload);

  std::shared_ptr<TenantRepository> repository_;
  LastWrite lastWrite_;
  async::Subscription changes_;
  // The pause before a reload asked for while a load runs: a timer the notifier owns rather than a
  // sleeping coroutine, which would keep the notifier alive past its disposal and the loop.
  async::ScopedTimer busyPause_;
};

// The EIS integration of a list: the first with provider "mra_eis" of type "tax_authority", else the first
// with provider "mra_eis"; none otherwise.
std::optional<IntegrationConfig> mraEisIntegrationIn(const std::vector<IntegrationConfig>& integrations);
// The same of the loaded integrations; absent before they are loaded.
std::optional<IntegrationConfig> mraEisIntegrationOf(const TenantConfigState& state);

// Defined once, in tenant_config_provider.cpp (no other file's load-time code reads them): each file
// including this header would otherwise carry its own start-up code to guard and register them.
extern const state::Provider<std::shared_ptr<TenantRepository>> tenantRepositoryProvider;
extern const state::StateNotifierProvider<TenantConfigNotifier> tenantConfigProvider;
extern const state::FutureProvider<std::optional<CurrencyConfiguration>> defaultCurrencyProvider;
extern const state::Provider<std::optional<IntegrationConfig>> mraEisIntegrationProvider;
extern const state::Provider<bool> isMraEisIntegrationEnabledProvider;
extern const state::Provider<std::optional<TenantBranding>> currentTenantBrandingProvider;

// The lists of the configuration state; empty until loaded.
extern const state::Provider<std::vector<PaymentMethodConfig>> paymentMethodsListProvider;
extern const state::Provider<std::vector<StoreLocation>> storesListProvider;

// Reads of the current business, again on every business switch or when invalidated.
extern const state::FutureProvider<std::optional<TaxConfiguration>> defaultTaxRateProvider;

// The active tax rates; offline the last list the server gave, or an error when none was kept.
extern const state::FutureProvider<std::vector<TaxConfiguration>> activeTaxRatesProvider;

extern const state::FutureProvider<std::optional<StoreLocation>> headquartersProvider;
extern const state::FutureProvider<std::optional<StoreLocation>> defaultStoreProvider;

// Every module of the current business (switched on or not); an empty list without a business. A business
// without modules has them set up by the server once, then they are read again.
async::Task<std::vector<BusinessModule>> loadBusinessModules(std::shared_ptr<TenantRepository> repository);

extern const state::FutureProvider<std::vector<BusinessModule>> businessModulesProvider;
