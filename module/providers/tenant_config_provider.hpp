#pragma once
// The current business's configuration as screens read it: `TenantConfigState` held by
// `TenantConfigNotifier` (`tenantConfigProvider`, replaced on every business switch and sign-out), the
// default currency, and whether the revenue authority's e-invoicing link is switched on.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/stream.hpp"
#include "async/task.hpp"
#include "data/repositories/tenant_repository.hpp"
#include "providers/auth_provider.hpp"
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
  std::optional<NotificationConfig> notificationConfig;
  std::optional<std::vector<IntegrationConfig>> integrations;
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
  // Loads the integrations when none are held yet.
  async::Task<void> ensureIntegrationsLoaded();

  static constexpr std::chrono::seconds kBusyPause{1};

 protected:
  void dispose() override { changes_.cancel(); }

 private:
  // The loading pattern; a failure gives T's empty value (absent, or an empty list).
  template <typename T, typename Store>
  async::Task<T> load(async::Task<T> (TenantRepository::*read)(), Store store);
  async::Task<void> refreshAfterSync();

  std::shared_ptr<TenantRepository> repository_;
  async::Subscription changes_;
};

// The EIS integration: the first with provider "mra_eis" of type "tax_authority", else the first with
// provider "mra_eis"; absent before the integrations are loaded.
std::optional<IntegrationConfig> mraEisIntegrationOf(const TenantConfigState& state);

inline const state::Provider tenantRepositoryProvider{
    [](state::Ref&) { return std::make_shared<TenantRepository>(); }, {.name = "tenantRepository"}};

inline const state::StateNotifierProvider tenantConfigProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      return std::make_shared<TenantConfigNotifier>(ref.read(tenantRepositoryProvider));
    },
    {.name = "tenantConfig"}};

inline const state::FutureProvider defaultCurrencyProvider{
    [](state::Ref ref) -> async::Task<std::optional<CurrencyConfiguration>> {
      ref.watch(tenantEpochProvider);
      auto repository = ref.read(tenantRepositoryProvider);
      co_return co_await repository->getDefaultCurrency();
    },
    {.name = "defaultCurrency"}};

inline const state::Provider mraEisIntegrationProvider{
    [](state::Ref& ref) { return mraEisIntegrationOf(ref.watch(tenantConfigProvider)); },
    {.name = "mraEisIntegration"}};

inline const state::Provider isMraEisIntegrationEnabledProvider{
    [](state::Ref& ref) {
      const auto& integration = ref.watch(mraEisIntegrationProvider);
      return integration.has_value() && integration->isEnabled;
    },
    {.name = "isMraEisIntegrationEnabled"}};

inline const state::Provider currentTenantBrandingProvider{
    [](state::Ref& ref) { return ref.watch(tenantConfigProvider).branding; }, {.name = "currentTenantBranding"}};
