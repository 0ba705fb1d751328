/*
 * Holds the configuration of the current business and shares it with the rest of the program
 * through providers. Reads go through `load`, which marks the state as loading, awaits the
 * repository and stores the answer; changes go through `write`, which also records the outcome and
 * reads the affected list again before it reports back. `TenantConfigState` is what both publish,
 * and several small providers derive their values from it. A sync event starts a reload of part of
 * it. After each wait the state is taken afresh, so that changes made meanwhile by another load or
 * write survive.
 */
#include "providers/tenant_config_provider.hpp"

#include <type_traits>

#include "async/log.hpp"
#include "core/utils/text.hpp"
#include "data/services/sync_service.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/load_states.hpp"
#include "providers/tenant_read.hpp"
#include "data/services/failure_text.hpp"

namespace {

// A function of this file's own rather than a lambda, whose code the compiler keeps in a group any file may
// hold: the start runs it, so the link keeps this file's read-only data (the providers' names the start
// copies) with the start's.
std::shared_ptr<TenantRepository> makeTenantRepository(state::Ref&) { return std::make_shared<TenantRepository>(); }

}  // namespace

// `constinit` makes the compiler refuse an initialiser that would have to run at program start, so
// other files' start-up code can use this provider whatever the order of initialisation.
constinit const state::Provider<std::shared_ptr<TenantRepository>> tenantRepositoryProvider{
    makeTenantRepository, {.name = "tenantRepository"}};

constinit const state::StateNotifierProvider<TenantConfigNotifier> tenantConfigProvider{
    [](state::Ref& ref) {
      // Watching the epoch makes a new notifier, with an empty state, whenever it changes, so one
      // business never sees another's configuration. The repository is only read: it is no reason
      // to rebuild.
      ref.watch(tenantEpochProvider);
      return std::make_shared<TenantConfigNotifier>(ref.read(tenantRepositoryProvider));
    },
    {.name = "tenantConfig"}};

// Names the repository's method directly, so this read does not pass through
// `TenantConfigNotifier::getDefaultCurrency` and its loading flag.
const state::FutureProvider<std::optional<CurrencyConfiguration>> defaultCurrencyProvider =
    tenantRead<tenantRepositoryProvider, &TenantRepository::getDefaultCurrency>({.name = "defaultCurrency"});

// None both while the integrations have not been read and when the list holds no match; a reader
// who must tell these apart has to look at `integrations` in the state.
constinit const state::Provider<std::optional<IntegrationConfig>> mraEisIntegrationProvider{
    [](state::Ref& ref) { return mraEisIntegrationOf(ref.watch(tenantConfigProvider)); },
    {.name = "mraEisIntegration"}};

constinit const state::Provider<bool> isMraEisIntegrationEnabledProvider{
    [](state::Ref& ref) {
      const auto& integration = ref.watch(mraEisIntegrationProvider);
      // An integration that is absent, or not loaded yet, counts as not enabled, so this can turn
      // from false to true once the list arrives.
      return integration.has_value() && integration->isEnabled;
    },
    {.name = "isMraEisIntegrationEnabled"}};

constinit const state::Provider<std::optional<TenantBranding>> currentTenantBrandingProvider{
    [](state::Ref& ref) { return ref.watch(tenantConfigProvider).branding; }, {.name = "currentTenantBranding"}};

// An unread list and an empty one both come out as an empty vector. The difference is kept in the
// state, where `paymentMethods` has no value until a read has succeeded.
constinit const state::Provider<std::vector<PaymentMethodConfig>> paymentMethodsListProvider{
    [](state::Ref& ref) { return ref.watch(tenantConfigProvider).paymentMethods.value_or(std::vector<PaymentMethodConfig>{}); },
    {.name = "paymentMethodsList"}};

constinit const state::Provider<std::vector<StoreLocation>> storesListProvider{
    [](state::Ref& ref) { return ref.watch(tenantConfigProvider).stores.value_or(std::vector<StoreLocation>{}); },
    {.name = "storesList"}};

const state::FutureProvider<std::optional<TaxConfiguration>> defaultTaxRateProvider =
    tenantRead<tenantRepositoryProvider, &TenantRepository::getDefaultTaxRate>({.name = "defaultTaxRate"});

const state::FutureProvider<std::vector<TaxConfiguration>> activeTaxRatesProvider =
    tenantRead<tenantRepositoryProvider, &TenantRepository::getActiveTaxRates>({.name = "activeTaxRates"});

// The lambda is a coroutine, so it takes `ref` by value: the copy lives in the coroutine's frame
// and is still there after a suspension.
constinit const state::FutureProvider<std::optional<StoreLocation>> headquartersProvider{
    [](state::Ref ref) -> async::Task<std::optional<StoreLocation>> {
      ref.watch(tenantEpochProvider);
      // Only the notifier is read, its state is not watched. The call below changes that state
      // through `load` (loading, then done), and watching it would run this provider again on each
      // of its own changes.
      TenantConfigNotifier& holder = ref.read(tenantConfigProvider.notifier());
      co_return co_await holder.getHeadquarters();
    },
    {.name = "headquarters"}};

// Built like `headquartersProvider`: it runs again for a new epoch, not for changes of the
// configuration state, so a store made default by a write does not by itself refresh it.
constinit const state::FutureProvider<std::optional<StoreLocation>> defaultStoreProvider{
    [](state::Ref ref) -> async::Task<std::optional<StoreLocation>> {
      ref.watch(tenantEpochProvider);
      TenantConfigNotifier& holder = ref.read(tenantConfigProvider.notifier());
      co_return co_await holder.getDefaultStore();
    },
    {.name = "defaultStore"}};

constinit const state::FutureProvider<std::vector<BusinessModule>> businessModulesProvider{
    [](state::Ref ref) -> async::Task<std::vector<BusinessModule>> {
      ref.watch(tenantEpochProvider);
      // Watched, not read, so that signing in to a business after this gave an empty list runs it
      // again. Without a business the repository is not asked at all.
      const bool hasBusiness = ref.watch(authProvider).currentTenant.has_value();
      if (!hasBusiness) co_return std::vector<BusinessModule>{};
      co_return co_await loadBusinessModules(ref.read(tenantRepositoryProvider));
    },
    {.name = "businessModules"}};

// The notifier must be owned by a `shared_ptr`, as the provider's `make_shared` does, because its
// methods call `shared_from_this()`. The listener captures a bare `this`, so the subscription kept
// in `changes_` must not outlast the object.
TenantConfigNotifier::TenantConfigNotifier(std::shared_ptr<TenantRepository> repository)
    : SafeStateNotifier(TenantConfigState{}), repository_(std::move(repository)) {
  changes_ = SyncService::instance().changesFor(kChangeTypes).listen([this](const RealtimeEvent&) {
    async::spawn(refreshAfterSync(), "reloading the business configuration");
  });
}

// The shared path of the reads. `read` names the repository method, and `store` puts its result
// into a copy of the state. An exception ends up in the state, and the caller gets an empty `T`,
// so an empty result alone does not tell a failure from a read that found nothing.
template <typename T, typename Store>
async::Task<T> TenantConfigNotifier::load(async::Task<T> (TenantRepository::*read)(), Store store) {
  // Keeps the notifier alive until the read is over, even when the provider drops it while the
  // request is under way.
  auto self = shared_from_this();
  setState(loadingState(state()));
  std::exception_ptr failure;
  try {
    T result = co_await ((*repository_).*read)();
    // The state is copied after the wait, not before. If another read stored the stores while this
    // one waited for the tax rates, a copy taken earlier would put the old stores back.
    auto next = state();
    next.isLoading = false;
    store(next, result);
    setState(std::move(next));
    co_return result;
  } catch (...) {
    failure = std::current_exception();
  }
  setState(failedState(state(), failureText(failure)));
  co_return T();
}

namespace {
// Keeps the field's value when the result is absent.
template <typename T>
void keepUnlessAbsent(std::optional<T>& field, const std::optional<T>& result) {
  // An absent result never clears the field: with branding A held and a read that gives none, A
  // stays.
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
  // The result goes to the caller alone. The state still passes through loading and done, and
  // takes the error if the read throws.
  auto apply = [](TenantConfigState&, const auto&) {};
  co_return co_await load(&TenantRepository::getDefaultCurrency, apply);
}

async::Task<std::vector<TaxConfiguration>> TenantConfigNotifier::getTaxRates() {
  // A read that failed leaves the list as it was: unknown, or the one read before.
  auto apply = [](TenantConfigState& s, const TenantRepository::TaxRatesRead& r) {
    // There are two ways to fail here. One reported in `r.failure` skips this assignment and
    // raises no error in the state; one that is thrown never reaches this function and is recorded
    // by `load`.
    if (!r.failure) s.taxRates = r.rates;
  };
  auto read = co_await load(&TenantRepository::readTaxRates, apply);
  co_return std::move(read.rates);
}

async::Task<std::vector<CurrencyConfiguration>> TenantConfigNotifier::getCurrencies() {
  auto apply = [](TenantConfigState& s, const TenantRepository::CurrenciesRead& r) {
    // Unlike the tax rates, the list is replaced even when the read reports a failure, and
    // `currenciesError` says why. A later read without a failure clears that text, since
    // `r.failure` is then empty.
    s.currencies = r.currencies;
    s.currenciesError = r.failure;
  };
  auto read = co_await load(&TenantRepository::readCurrencies, apply);
  co_return std::move(read.currencies);
}

async::Task<std::vector<StoreLocation>> TenantConfigNotifier::getStores() {
  // A read that learnt nothing keeps the list read before, if any; otherwise it says why the list is empty.
  auto apply = [](TenantConfigState& s, const TenantRepository::StoresRead& r) {
    // With three stores held and a failed read, the three stay and `storesError` is not touched.
    // With none held, or an empty list, the read's own list and its failure are stored.
    if (r.failure && s.stores && !s.stores->empty()) return;
    s.stores = r.stores;
    s.storesError = r.failure;
  };
  auto read = co_await load(&TenantRepository::readStores, apply);
  // The caller gets what this read brought, which may differ from the list kept in the state after
  // a failure.
  co_return std::move(read.stores);
}

async::Task<std::vector<IntegrationConfig>> TenantConfigNotifier::getIntegrations() {
  // Even an empty answer gives `integrations` a value, which marks them as loaded for
  // `ensureIntegrationsLoaded`.
  auto apply = [](TenantConfigState& s, const auto& r) { s.integrations = r; };
  co_return co_await load(&TenantRepository::getIntegrations, apply);
}

// Does not use `load`, because a silent read must leave `isLoading` and the general `error` alone.
// Silent or not, a failure is put in `paymentMethodsError`, and the next success clears it.
async::Task<std::vector<PaymentMethodConfig>> TenantConfigNotifier::getPaymentMethods(bool silent) {
  auto self = shared_from_this();
  if (!silent) {
    setState(loadingState(state()));
  }
  std::exception_ptr failure;
  try {
    auto methods = co_await repository_->getPaymentMethods();
    if (mounted()) {
      auto next = state();
      next.paymentMethods = methods;
      next.paymentMethodsError.reset();
      if (!silent) next.isLoading = false;
      setState(std::move(next));
    }
    co_return methods;
  } catch (...) {
    failure = std::current_exception();
  }
  if (mounted()) {
    auto next = state();
    next.paymentMethodsError = failureText(failure);
    if (!silent) {
      next.isLoading = false;
      // The general `error` is set only for a read that also showed itself as loading; a silent
      // one leaves its trace in `paymentMethodsError` alone.
      next.error = next.paymentMethodsError;
    }
    setState(std::move(next));
  }
  // After a failure the caller gets the list read before, if there is one, whereas the reads built
  // on `load` give an empty result.
  if (mounted() && state().paymentMethods) co_return *state().paymentMethods;
  co_return std::vector<PaymentMethodConfig>{};
}

// Reads the integrations once, without touching `isLoading` or `error`. A failure is only logged
// and leaves `integrations` without a value, so the next call tries again.
async::Task<void> TenantConfigNotifier::ensureIntegrationsLoaded() {
  if (state().integrations) co_return;
  auto self = shared_from_this();
  try {
    auto integrations = co_await repository_->getIntegrations();
    // Checked a second time because the wait lets other work run: a `getIntegrations` that
    // finished in between holds the list already, and this older request must not overwrite it.
    if (state().integrations) co_return;  // loaded meanwhile by another path
    auto next = state();
    next.integrations = std::move(integrations);
    setState(std::move(next));
  } catch (...) {
    async::logWarning("Loading the integrations: {}", async::describe(std::current_exception()));
  }
}

async::Task<std::optional<StoreLocation>> TenantConfigNotifier::getHeadquarters() {
  auto apply = [](TenantConfigState&, const auto&) {};
  co_return co_await load(&TenantRepository::getHeadquarters, apply);
}

async::Task<std::optional<StoreLocation>> TenantConfigNotifier::getDefaultStore() {
  auto apply = [](TenantConfigState&, const auto&) {};
  co_return co_await load(&TenantRepository::getDefaultStore, apply);
}

// ---- writes ----

async::Task<void> TenantConfigNotifier::reloadList(Reload reload) {
  // The reads awaited here keep a repository failure in the state instead of throwing it, so a
  // failed reload does not turn a finished write into a failed one.
  switch (reload) {
    case Reload::none: break;
    case Reload::currencies: co_await getCurrencies(); break;
    case Reload::taxRates: co_await getTaxRates(); break;
    case Reload::stores: co_await getStores(); break;
    case Reload::integrations: co_await getIntegrations(); break;
    case Reload::paymentMethods: co_await getPaymentMethods(); break;
  }
}

// The shared path of the changes: it runs `call`, reads the list named by `reload` again, then
// publishes the outcome. It gives the result, or none after a failure. `store` is for answers that
// go straight into the state, and runs after the reload.
template <typename R>
async::Task<std::optional<R>> TenantConfigNotifier::write(std::function<async::Task<R>()> call, Reload reload,
                                                          std::function<void(TenantConfigState&, const R&)> store) {
  auto self = shared_from_this();
  setState(loadingState(state()));
  lastWrite_.begin();
  std::optional<R> result;
  // The exception is carried out of the handler because the language forbids `co_await` inside a
  // `catch` block, and the failure path may have to await a reload.
  std::exception_ptr failure;
  try {
    result = co_await call();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // Perhaps done (no answer came): the list shows what the server holds, and the write is not called failed.
    // Refused because the record moved on meanwhile (a 409), the list is read again too.
    const ReadBacks::Stamp failedAt = ReadBacks::instance().stamp();
    // Runs before the error is stored, since the reload sets the loading flag and error itself and
    // would otherwise disturb what is recorded below. `failedAt` is taken before it, so it marks
    // the failure and not the end of the reload.
    if (failureLeavesPageStale(failure)) co_await reloadList(reload);
    auto next = state();
    next.isLoading = false;
    lastWrite_.fail(failure, writeFailureText(failure));
    next.error = lastWrite_.error();
    next.lastWrite = lastWrite_.outcome();
    next.lastWriteFailedAt = failedAt;
    setState(std::move(next));
    co_return std::nullopt;
  }
  co_await reloadList(reload);
  // Taken after the reload, so the copy contains the fresh list; a copy from before it would undo
  // the reload when published.
  auto next = state();
  next.isLoading = false;
  next.lastWrite = WriteOutcome::recorded;
  if (store) store(next, *result);
  setState(std::move(next));
  co_return result;
}

namespace {

// The repository's `method` with `args`, as the write protocol calls it; a write without a result gives
// true.
template <typename R, typename... Params, typename... Args>
auto bound(std::shared_ptr<TenantRepository> repository, async::Task<R> (TenantRepository::*method)(Params...),
           Args... args) {
  // `write` needs a result to tell success from failure, and `std::optional<void>` does not exist,
  // so a method returning nothing is wrapped in one that gives true.
  if constexpr (std::is_void_v<R>) {
    return std::function<async::Task<bool>()>([repository, method, args...]() -> async::Task<bool> {
      co_await ((*repository).*method)(args...);
      co_return true;
    });
  } else {
    // The closure owns the repository pointer and the arguments, and `write` keeps it as a
    // parameter in its coroutine frame, so both last until the call is done. The exact
    // `std::function` type is spelled out so that `write` can deduce `R` from it.
    return std::function<async::Task<R>()>([repository, method, args...] { return ((*repository).*method)(args...); });
  }
}

template <typename R>
async::Task<bool> succeeded(async::Task<std::optional<R>> written) {
  // Tests whether there is a result, not what it says: a `bool` result of false would still count
  // as succeeded.
  const std::optional<R> result = co_await written;
  co_return result.has_value();
}

}  // namespace

async::Task<bool> TenantConfigNotifier::updateTenantConfig(nlohmann::json data, std::optional<std::string> key) {
  // The full `std::function` type is needed: `write` deduces `R` from this argument too, and a
  // bare lambda would make the deduction fail.
  std::function<void(TenantConfigState&, const TenantConfiguration&)> store = [](TenantConfigState& s, const TenantConfiguration& r) { s.config = r; };
  // `Reload::none`, because the answer is the new configuration itself and `store` puts it in the
  // state without a second request.
  return succeeded(write(bound(repository_, &TenantRepository::updateTenantConfig, std::move(data), std::move(key)), Reload::none, std::move(store)));
}

async::Task<bool> TenantConfigNotifier::updateTenantBranding(RequestBody data) {
  std::function<void(TenantConfigState&, const TenantBranding&)> store = [](TenantConfigState& s, const TenantBranding& r) { s.branding = r; };
  return succeeded(write(bound(repository_, &TenantRepository::updateTenantBranding, std::move(data)), Reload::none, std::move(store)));
}

async::Task<bool> TenantConfigNotifier::updateNotificationConfig(nlohmann::json data) {
  std::function<void(TenantConfigState&, const NotificationConfig&)> store = [](TenantConfigState& s, const NotificationConfig& r) { s.notificationConfig = r; };
  return succeeded(write(bound(repository_, &TenantRepository::updateNotificationConfig, std::move(data)), Reload::none, std::move(store)));
}

async::Task<bool> TenantConfigNotifier::testEmailConfig() {
  // Changes nothing that is held, so there is neither a reload nor a `store`; only the loading
  // flag and the recorded outcome move.
  return succeeded(write(bound(repository_, &TenantRepository::testEmailConfig), Reload::none));
}

async::Task<std::optional<CurrencyConfiguration>> TenantConfigNotifier::createCurrency(nlohmann::json data, std::optional<std::string> key) {
  // Gives the created record to the caller, while the state gets it through the reloaded list. The
  // reload is over before the task completes.
  return write(bound(repository_, &TenantRepository::createCurrency, std::move(data), std::move(key)), Reload::currencies);
}

async::Task<bool> TenantConfigNotifier::updateCurrency(std::string isoCode, nlohmann::json data, std::optional<std::string> key) {
  return succeeded(write(bound(repository_, &TenantRepository::updateCurrency, std::move(isoCode), std::move(data), std::move(key)), Reload::currencies));
}

async::Task<bool> TenantConfigNotifier::setDefaultCurrency(std::string isoCode) {
  return succeeded(write(bound(repository_, &TenantRepository::setDefaultCurrency, std::move(isoCode)), Reload::currencies));
}

async::Task<std::optional<TaxConfiguration>> TenantConfigNotifier::createTaxRate(nlohmann::json data, std::optional<std::string> key) {
  return write(bound(repository_, &TenantRepository::createTaxRate, std::move(data), std::move(key)), Reload::taxRates);
}

async::Task<bool> TenantConfigNotifier::updateTaxRate(std::int64_t id, nlohmann::json data, std::optional<std::string> key) {
  return succeeded(write(bound(repository_, &TenantRepository::updateTaxRate, id, std::move(data), std::move(key)), Reload::taxRates));
}

async::Task<bool> TenantConfigNotifier::setDefaultTaxRate(std::int64_t id) {
  return succeeded(write(bound(repository_, &TenantRepository::setDefaultTaxRate, id), Reload::taxRates));
}

async::Task<std::optional<StoreLocation>> TenantConfigNotifier::createStore(nlohmann::json data, std::optional<std::string> key) {
  return write(bound(repository_, &TenantRepository::createStore, std::move(data), std::move(key)), Reload::stores);
}

async::Task<bool> TenantConfigNotifier::updateStore(std::int64_t id, nlohmann::json data, std::optional<std::string> key) {
  return succeeded(write(bound(repository_, &TenantRepository::updateStore, id, std::move(data), std::move(key)), Reload::stores));
}

async::Task<bool> TenantConfigNotifier::deleteStore(std::int64_t id) {
  // The store is not taken out of the list here. It disappears when the reload succeeds; if that
  // read fails, a list that was not empty stays as it was, with the store still in it.
  return succeeded(write(bound(repository_, &TenantRepository::deleteStore, id), Reload::stores));
}

async::Task<bool> TenantConfigNotifier::setDefaultStore(std::int64_t id) {
  return succeeded(write(bound(repository_, &TenantRepository::setDefaultStore, id), Reload::stores));
}

async::Task<std::optional<IntegrationConfig>> TenantConfigNotifier::createIntegration(nlohmann::json data, std::optional<std::string> key) {
  return write(bound(repository_, &TenantRepository::createIntegration, std::move(data), std::move(key)), Reload::integrations);
}

async::Task<bool> TenantConfigNotifier::updateIntegration(std::int64_t id, nlohmann::json data, std::optional<std::string> key) {
  return succeeded(write(bound(repository_, &TenantRepository::updateIntegration, id, std::move(data), std::move(key)), Reload::integrations));
}

async::Task<std::optional<nlohmann::json>> TenantConfigNotifier::testIntegration(std::int64_t id) {
  // The answer of the test is for the caller only and is not kept in the state.
  return write(bound(repository_, &TenantRepository::testIntegration, id), Reload::none);
}

async::Task<std::optional<PaymentMethodConfig>> TenantConfigNotifier::createPaymentMethod(nlohmann::json data, std::optional<std::string> key) {
  return write(bound(repository_, &TenantRepository::createPaymentMethod, std::move(data), std::move(key)), Reload::paymentMethods);
}

async::Task<bool> TenantConfigNotifier::updatePaymentMethod(std::int64_t id, nlohmann::json data, std::optional<std::string> key) {
  return succeeded(write(bound(repository_, &TenantRepository::updatePaymentMethod, id, std::move(data), std::move(key)), Reload::paymentMethods));
}

async::Task<bool> TenantConfigNotifier::deletePaymentMethod(std::int64_t id) {
  return succeeded(write(bound(repository_, &TenantRepository::deletePaymentMethod, id), Reload::paymentMethods));
}

async::Task<bool> TenantConfigNotifier::setDefaultPaymentMethod(std::int64_t id) {
  return succeeded(write(bound(repository_, &TenantRepository::setDefaultPaymentMethod, id), Reload::paymentMethods));
}

// Makes up to three requests: read, initialise when the read is empty, and read once more when the
// initialising answer is empty too. Exceptions pass through to the caller, and the result may
// still be empty.
async::Task<std::vector<BusinessModule>> loadBusinessModules(std::shared_ptr<TenantRepository> repository) {
  auto modules = co_await repository->getBusinessModules(false);
  if (!modules.empty()) co_return modules;
  auto initialized = co_await repository->initializeBusinessModules();
  if (!initialized.empty()) co_return initialized;
  co_return co_await repository->getBusinessModules(false);
}

async::Task<void> TenantConfigNotifier::refreshAfterSync() {
  if (state().isLoading) {
    // The timer holds only a weak pointer, so a waiting reload does not keep a notifier alive that
    // a business switch has replaced. The cast is needed because `shared_from_this()` returns a
    // pointer to a base type.
    const std::weak_ptr<TenantConfigNotifier> weak =
        std::static_pointer_cast<TenantConfigNotifier>(shared_from_this());
    busyPause_ = async::Loop::current().startTimer(kBusyPause, [weak] {
      const auto self = weak.lock();
      // Calls `reloadAfterSync`, not `refreshAfterSync`, so a reload is put off once at most:
      // after the pause it runs even if something is loading again.
      if (self && self->mounted()) async::spawn(self->reloadAfterSync(), "reloading the business configuration");
    });
    co_return;
  }
  co_await reloadAfterSync();
}

// Reads one after the other, and a failed read does not stop the next, as `load` keeps its failure
// in the state. The `mounted()` checks end the chain when the notifier was dropped during a wait,
// sparing the remaining requests.
async::Task<void> TenantConfigNotifier::reloadAfterSync() {
  auto self = shared_from_this();
  co_await getTenantConfig();
  if (!mounted()) co_return;
  co_await getTenantBranding();
  if (!mounted()) co_return;
  co_await getTaxRates();
}

std::optional<IntegrationConfig> mraEisIntegrationIn(const std::vector<IntegrationConfig>& integrations) {
  const IntegrationConfig* anyEis = nullptr;
  for (const auto& integration : integrations) {
    if (integration.providerKey != "mra_eis") continue;
    // A `tax_authority` entry wins wherever it stands. With two `mra_eis` entries, the first of
    // another type and the second a `tax_authority`, the second is returned; without the second,
    // the first is.
    if (integration.integrationType == "tax_authority") return integration;
    // Keeps the first match only. The pointer leads into `integrations`, which outlives it, and
    // the entry is copied on return.
    if (!anyEis) anyEis = &integration;
  }
  if (anyEis) return *anyEis;
  return std::nullopt;
}

std::optional<IntegrationConfig> mraEisIntegrationOf(const TenantConfigState& state) {
  if (!state.integrations) return std::nullopt;
  return mraEisIntegrationIn(*state.integrations);
}

// Gives the text recorded by the latest write, so it belongs right after awaiting that write: a
// later one records its own. A text that is missing or only blanks gives `fallback`; any other is
// returned untrimmed.
std::string TenantConfigNotifier::failureOr(std::string fallback) const {
  const std::optional<std::string>& recorded = lastWrite_.error();
  return recorded && !trimView(*recorded).empty() ? *recorded : fallback;
}
