#include "providers/tenant_config_provider.hpp"

#include "async/log.hpp"
#include "data/services/sync_service.hpp"

TenantConfigNotifier::TenantConfigNotifier(std::shared_ptr<TenantRepository> repository)
    : SafeStateNotifier(TenantConfigState{}), repository_(std::move(repository)) {
  changes_ = SyncService::instance().changesFor(kChangeTypes).listen([this](const RealtimeEvent&) {
    async::spawn(refreshAfterSync(), "reloading the business configuration");
  });
}

template <typename T, typename Store>
async::Task<T> TenantConfigNotifier::load(async::Task<T> (TenantRepository::*read)(), Store store) {
  auto self = shared_from_this();
  {
    auto next = state();
    next.isLoading = true;
    next.error.reset();
    setState(std::move(next));
  }
  std::exception_ptr failure;
  try {
    T result = co_await ((*repository_).*read)();
    auto next = state();
    next.isLoading = false;
    store(next, result);
    setState(std::move(next));
    co_return result;
  } catch (...) {
    failure = std::current_exception();
  }
  auto next = state();
  next.isLoading = false;
  next.error = async::describe(failure);
  setState(std::move(next));
  co_return T();
}

namespace {
// Keeps the field's value when the result is absent.
template <typename T>
void keepUnlessAbsent(std::optional<T>& field, const std::optional<T>& result) {
  if (result) field = result;
}
}  // namespace

async::Task<std::optional<TenantConfiguration>> TenantConfigNotifier::getTenantConfig() {
  auto apply = [](TenantConfigState& s, const auto& r) { keepUnlessAbsent(s.config, r); };
  co_return co_await load(&TenantRepository::getTenantConfig, apply);
}

async::Task<std::optional<TenantBranding>> TenantConfigNotifier::getTenantBranding() {
  auto apply = [](TenantConfigState& s, const auto& r) { keepUnlessAbsent(s.branding, r); };
  co_return co_await load(&TenantRepository::getTenantBranding, apply);
}

async::Task<std::optional<NotificationConfig>> TenantConfigNotifier::getNotificationConfig() {
  auto apply = [](TenantConfigState& s, const auto& r) { keepUnlessAbsent(s.notificationConfig, r); };
  co_return co_await load(&TenantRepository::getNotificationConfig, apply);
}

async::Task<std::optional<CurrencyConfiguration>> TenantConfigNotifier::getDefaultCurrency() {
  auto apply = [](TenantConfigState&, const auto&) {};
  co_return co_await load(&TenantRepository::getDefaultCurrency, apply);
}

async::Task<std::vector<TaxConfiguration>> TenantConfigNotifier::getTaxRates() {
  auto apply = [](TenantConfigState& s, const auto& r) { s.taxRates = r; };
  co_return co_await load(&TenantRepository::getTaxRates, apply);
}

async::Task<std::vector<CurrencyConfiguration>> TenantConfigNotifier::getCurrencies() {
  auto apply = [](TenantConfigState& s, const auto& r) { s.currencies = r; };
  co_return co_await load(&TenantRepository::getCurrencies, apply);
}

async::Task<std::vector<StoreLocation>> TenantConfigNotifier::getStores() {
  auto apply = [](TenantConfigState& s, const auto& r) { s.stores = r; };
  co_return co_await load(&TenantRepository::getStores, apply);
}

async::Task<std::vector<IntegrationConfig>> TenantConfigNotifier::getIntegrations() {
  auto apply = [](TenantConfigState& s, const auto& r) { s.integrations = r; };
  co_return co_await load(&TenantRepository::getIntegrations, apply);
}

async::Task<std::vector<PaymentMethodConfig>> TenantConfigNotifier::getPaymentMethods(bool silent) {
  auto self = shared_from_this();
  if (!silent) {
    auto next = state();
    next.isLoading = true;
    next.error.reset();
    setState(std::move(next));
  }
  std::exception_ptr failure;
  try {
    auto methods = co_await repository_->getPaymentMethods();
    if (mounted()) {
      auto next = state();
      next.paymentMethods = methods;
      if (!silent) next.isLoading = false;
      setState(std::move(next));
    }
    co_return methods;
  } catch (...) {
    failure = std::current_exception();
  }
  if (mounted() && !silent) {
    auto next = state();
    next.isLoading = false;
    next.error = async::describe(failure);
    setState(std::move(next));
  }
  if (mounted() && state().paymentMethods) co_return *state().paymentMethods;
  co_return std::vector<PaymentMethodConfig>{};
}

async::Task<void> TenantConfigNotifier::ensureIntegrationsLoaded() {
  if (state().integrations) co_return;
  co_await getIntegrations();
}

async::Task<void> TenantConfigNotifier::refreshAfterSync() {
  auto self = shared_from_this();
  if (state().isLoading) co_await async::sleep(kBusyPause);
  if (!mounted()) co_return;
  co_await getTenantConfig();
  if (!mounted()) co_return;
  co_await getTenantBranding();
  if (!mounted()) co_return;
  co_await getTaxRates();
}

std::optional<IntegrationConfig> mraEisIntegrationOf(const TenantConfigState& state) {
  if (!state.integrations) return std::nullopt;
  const IntegrationConfig* anyEis = nullptr;
  for (const auto& integration : *state.integrations) {
    if (integration.providerKey != "mra_eis") continue;
    if (integration.integrationType == "tax_authority") return integration;
    if (!anyEis) anyEis = &integration;
  }
  if (anyEis) return *anyEis;
  return std::nullopt;
}
