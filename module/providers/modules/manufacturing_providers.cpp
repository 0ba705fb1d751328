/*
 * Defines the factory repository and the values read through it. Nearly all values watch the
 * repository's provider, so the tenant epoch reaches them through it; the scaled bill of materials
 * uses the production repository and watches the epoch itself. The reads are awaited directly and
 * subscribe to no change notices here, so after a write the screen relies on `refreshFactory`.
 */
#include "providers/modules/manufacturing_providers.hpp"

#include "providers/auth_provider.hpp"
#include "providers/modules/production_providers.hpp"

const state::Provider<std::shared_ptr<ManufacturingRepository>> manufacturingRepositoryProvider{
    [](state::Ref& ref) {
      // The only signal this repository follows; unlike the hotel one, it is not remade when the
      // outbox has been replayed.
      ref.watch(tenantEpochProvider);
      return std::make_shared<ManufacturingRepository>();
    },
    {.name = "manufacturingRepository"}};

const state::FutureProvider<FactoryOverview> factoryOverviewProvider{
    [](state::Ref ref) -> async::Task<FactoryOverview> {
      auto repository = ref.watch(manufacturingRepositoryProvider);
      co_return co_await repository->overview();
    },
    {.name = "factoryOverview", .autoDispose = true}};

const state::FutureProvider<MaterialPlan> materialPlanProvider{
    [](state::Ref ref) -> async::Task<MaterialPlan> {
      auto repository = ref.watch(manufacturingRepositoryProvider);
      co_return co_await repository->plan();
    },
    {.name = "factoryMaterialPlan", .autoDispose = true}};

const state::FutureProvider<FactorySettings> factorySettingsProvider{
    [](state::Ref ref) -> async::Task<FactorySettings> {
      auto repository = ref.watch(manufacturingRepositoryProvider);
      co_return co_await repository->settings();
    },
    {.name = "factorySettings", .autoDispose = true}};

// `refreshFactory` skips the workers, so a change to them needs its own invalidation.
const state::FutureProvider<std::vector<Worker>> workersProvider{
    [](state::Ref ref) -> async::Task<std::vector<Worker>> {
      auto repository = ref.watch(manufacturingRepositoryProvider);
      co_return co_await repository->workers();
    },
    {.name = "factoryWorkers", .autoDispose = true}};

// Each status is a separate list. Finishing an order can move it from one to another, which is why
// `refreshFactory` invalidates the whole family and not one key.
const state::FutureProviderFamily<std::vector<WorkOrder>, std::string> workOrdersProvider{
    [](state::Ref ref, std::string status) -> async::Task<std::vector<WorkOrder>> {
      auto repository = ref.watch(manufacturingRepositoryProvider);
      co_return co_await repository->workOrders(std::move(status));
    },
    {.name = "factoryWorkOrders", .autoDispose = true}};

const state::FutureProviderFamily<WorkOrder, std::int64_t> workOrderProvider{
    [](state::Ref ref, std::int64_t id) -> async::Task<WorkOrder> {
      auto repository = ref.watch(manufacturingRepositoryProvider);
      co_return co_await repository->workOrder(id);
    },
    {.name = "factoryWorkOrder", .autoDispose = true}};

// The quantity is a `double` compared exactly as part of the key: 2.5 and 2.50 share one entry,
// but 0.1 + 0.2 and 0.3 are two keys and two reads.
const state::FutureProviderFamily<std::vector<StandardInput>, StandardInputsKey> orderStandardInputsProvider{
    [](state::Ref ref, StandardInputsKey key) -> async::Task<std::vector<StandardInput>> {
      // Needed because the repository below is only read: without this watch a business switch
      // would leave the previous business's materials in place.
      ref.watch(tenantEpochProvider);
      auto repository = ref.read(productionRepositoryProvider);
      co_return co_await repository->standardInputs(key.first, key.second);
    },
    {.name = "factoryStandardInputs", .autoDispose = true}};
