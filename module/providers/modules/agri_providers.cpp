/*
 * Loads what the farm screens show by handing a query's resource and JSON parameters to the shared
 * repository and awaiting the answer. The loads first watch what they must reload on, then fetch
 * their data source with `read`, which adds no dependency of its own. The watches stand before the
 * first `co_await`, so the dependencies are in place while a load is still running. The change
 * counter ties writes to reads: a write moves it, and the values watching it load again.
 */
#include "providers/modules/agri_providers.hpp"

#include "data/services/connectivity_service.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/sync_provider.hpp"
#include "providers/product_providers.hpp"
#include "providers/tenant_config_provider.hpp"

namespace {

using json = nlohmann::json;

// What every cached farm value reloads on: the change counter, the connection and the replayed outbox.
void watchFarmChanges(state::Ref& ref) {
  ref.watch(agriChangesProvider);
  ref.watch(agriConnectionProvider);
  ref.watch(offlineSyncedProvider);
}

}  // namespace

const state::Provider<std::shared_ptr<AgriRepository>> agriRepositoryProvider{
    [](state::Ref&) { return std::make_shared<AgriRepository>(); }, {.name = "agriRepository"}};

// The loads use the number only as a signal and ignore its value: a step from 4 to 5 is enough to
// make the watchers load again.
const state::StateProvider<std::int64_t> agriChangesProvider{[](state::Ref&) { return std::int64_t{0}; },
                                                             {.name = "agriChanges"}};

const state::StreamProvider<bool> agriConnectionProvider{
    [](state::Ref) {
      async::Broadcast<bool> changes = ConnectivityService::instance().onConnectionChange();
      // The broadcast is captured by value, as the stream may run this after the builder has
      // returned. Only `onData` is passed on, so flags are all a listener receives from here.
      return async::Stream<bool>([changes](async::StreamHandlers<bool> handlers) mutable {
        return changes.listen([onData = std::move(handlers.onData)](const bool& online) { onData(online); });
      });
    },
    {.name = "agriConnection"}};

// The ref and the query come in by value because the coroutine outlives the call that starts it; a
// reference parameter could dangle after the first suspension.
const state::FutureProviderFamily<AgriPage, AgriQuery> agriPageProvider{
    [](state::Ref ref, AgriQuery query) -> async::Task<AgriPage> {
      watchFarmChanges(ref);
      ref.watch(tenantEpochProvider);
      auto repository = ref.read(agriRepositoryProvider);
      co_return co_await repository->page(query.resource, query.params);
    },
    {.name = "agriPage", .autoDispose = true}};

const state::FutureProviderFamily<json, AgriQuery> agriRowProvider{
    [](state::Ref ref, AgriQuery query) -> async::Task<json> {
      watchFarmChanges(ref);
      auto repository = ref.read(agriRepositoryProvider);
      // The record is loaded by id alone, so the query's other parameters play no part in the
      // result.
      const std::int64_t id = AgriRepository::idOf(query.params);
      co_return co_await repository->one(query.resource, id);
    },
    {.name = "agriRow", .autoDispose = true}};

const state::FutureProviderFamily<json, AgriQuery> agriAnalysisProvider{
    [](state::Ref ref, AgriQuery query) -> async::Task<json> {
      watchFarmChanges(ref);
      ref.watch(tenantEpochProvider);
      auto repository = ref.read(agriRepositoryProvider);
      co_return co_await repository->analysis(query.resource, query.params);
    },
    {.name = "agriAnalysis", .autoDispose = true}};

const state::FutureProvider<AgriSettings> agriSettingsProvider{
    [](state::Ref ref) -> async::Task<AgriSettings> {
      watchFarmChanges(ref);
      ref.watch(tenantEpochProvider);
      auto repository = ref.read(agriRepositoryProvider);
      co_return AgriSettings::fromJson(co_await repository->settings());
    },
    {.name = "agriSettings"}};

const state::FutureProviderFamily<AgriPage, AgriQuery> agriOptionsProvider{
    [](state::Ref ref, AgriQuery query) -> async::Task<AgriPage> {
      watchFarmChanges(ref);
      ref.watch(tenantEpochProvider);
      auto repository = ref.read(agriRepositoryProvider);
      // Parameters that are not an object are replaced by an empty one, since setting a text key
      // on a JSON array or number throws.
      json params = query.params.is_object() ? query.params : json::object();
      // Overrides a page size the query brought: 20 becomes 1000, while its other parameters stay.
      params["page_size"] = 1000;
      co_return co_await repository->page(query.resource, std::move(params));
    },
    {.name = "agriOptions", .autoDispose = true}};

const state::FutureProvider<std::vector<Product>> agriProductsProvider{
    [](state::Ref ref) -> async::Task<std::vector<Product>> {
      watchFarmChanges(ref);
      ref.watch(tenantEpochProvider);
      auto products = ref.read(productRepositoryProvider);
      co_return co_await products->getProducts(1000);
    },
    {.name = "agriProducts", .autoDispose = true}};

const state::FutureProvider<std::set<std::string>> agriPayMethodsProvider{
    [](state::Ref ref) -> async::Task<std::set<std::string>> {
      // The change counter and the outbox are not watched here, so a farm write does not reload
      // the payment methods.
      ref.watch(agriConnectionProvider);
      ref.watch(tenantEpochProvider);
      // The owning pointer keeps the notifier alive through the await below, even if the container
      // lets go of it meanwhile.
      auto config = std::static_pointer_cast<TenantConfigNotifier>(ref.read(tenantConfigProvider.notifier()).shared_from_this());
      std::set<std::string> types;
      try {
        for (const auto& method : co_await config->getPaymentMethods(true)) {
          // The set merges duplicates: two active methods of one type leave a single entry.
          if (method.isActive) types.insert(method.methodType);
        }
      } catch (const std::exception&) {
        // Every choice keeps its options.
        types.clear();
      }
      co_return types;
    },
    {.name = "agriPayMethods", .autoDispose = true}};
