/*
 * Makes the two restaurant repositories and the reads of checks, tabs, bar summary and settings
 * that run on the service one. Each read watches the service repository's provider, so a new
 * repository starts it again. Only the two check lists also listen for change notices.
 */
#include "providers/modules/restaurant_providers.hpp"

#include "providers/auth_provider.hpp"
#include "providers/modules/sync_provider.hpp"
#include "providers/refresh_on_changes.hpp"

// Watches nothing, so neither a business switch nor a sync replaces it; what loads through it has
// to watch the tenant epoch itself.
const state::Provider<std::shared_ptr<RestaurantRepository>> restaurantRepositoryProvider{
    [](state::Ref&) { return std::make_shared<RestaurantRepository>(); }, {.name = "restaurantRepository"}};

const state::Provider<std::shared_ptr<RestaurantServiceRepository>> restaurantServiceRepositoryProvider{
    [](state::Ref& ref) {
      // The watched values are not used: watching them is what has the repository, and the cache
      // in it, made anew.
      ref.watch(tenantEpochProvider);
      ref.watch(offlineSyncedProvider);
      return std::make_shared<RestaurantServiceRepository>();
    },
    {.name = "restaurantServiceRepository"}};

const state::FutureProviderFamily<ServiceCheck, std::int64_t> serviceCheckProvider{
    [](state::Ref ref, std::int64_t id) -> async::Task<ServiceCheck> {
      // The local shared pointer keeps this repository alive until the answer is in, even if a new
      // one replaces it meanwhile.
      auto repository = ref.watch(restaurantServiceRepositoryProvider);
      co_return co_await readAgainOnServerReturn(ref, repository->check(id));
    },
    {.name = "serviceCheck", .autoDispose = true}};

const state::FutureProvider<std::vector<ServiceCheck>> openChecksProvider{
    [](state::Ref ref) -> async::Task<std::vector<ServiceCheck>> {
      auto repository = ref.watch(restaurantServiceRepositoryProvider);
      refreshOnChanges(ref, "service_check");
      co_return co_await readAgainOnServerReturn(ref, repository->openChecks());
    },
    {.name = "openChecks", .autoDispose = true}};

const state::FutureProvider<std::vector<ServiceCheck>> openTabsProvider{
    [](state::Ref ref) -> async::Task<std::vector<ServiceCheck>> {
      auto repository = ref.watch(restaurantServiceRepositoryProvider);
      refreshOnChanges(ref, "service_check");
      // The same read as the open checks, narrowed to the type "tab".
      co_return co_await readAgainOnServerReturn(ref, repository->openChecks("tab"));
    },
    {.name = "openTabs", .autoDispose = true}};

const state::FutureProvider<BarSummary> barSummaryProvider{
    [](state::Ref ref) -> async::Task<BarSummary> {
      // No change notices are followed here, so a changed check alone does not load the summary
      // again.
      auto repository = ref.watch(restaurantServiceRepositoryProvider);
      co_return co_await readAgainOnServerReturn(ref, repository->barSummary());
    },
    {.name = "barSummary", .autoDispose = true}};

const state::FutureProvider<ServiceSettings> serviceSettingsProvider{
    [](state::Ref ref) -> async::Task<ServiceSettings> {
      auto repository = ref.watch(restaurantServiceRepositoryProvider);
      co_return co_await readAgainOnServerReturn(ref, repository->settings());
    },
    {.name = "serviceSettings"}};
