/*
 * Streams the packaging runs in two steps: a spawned coroutine adds the cached list, then the
 * fetched one, to a controller whose stream the provider hands out at once.
 */
#include "providers/packaging_providers.hpp"

#include <memory>

#include "async/log.hpp"
#include "providers/auth_provider.hpp"
#include "providers/inventory_providers.hpp"

namespace {

using Out = async::StreamController<PackagingRunList>;

async::Task<void> emitPackagingRuns(std::shared_ptr<WarehouseRepository> repository, std::shared_ptr<Out> out) {
  std::vector<PackagingRun> cached;
  try {
    cached = co_await repository->getCachedPackagingRuns();
  } catch (const std::exception& error) {
    async::logDebug("The saved packaging runs could not be read: {}", error.what());
  }
  if (!cached.empty()) out->add(PackagingRunList{.runs = cached});
  try {
    auto fetched = co_await repository->getPackagingRuns();
    out->add(std::move(fetched));
  } catch (...) {
    // Once cached runs were emitted, a failed fetch is swallowed and listeners keep that list.
    if (cached.empty()) out->addError(std::current_exception());
  }
  out->close();
}

}  // namespace

const state::StreamProvider<PackagingRunList> packagingRunsProvider{
    [](state::Ref ref) {
      // A change of either watched value builds a new controller and starts both reads over.
      ref.watch(tenantEpochProvider);
      ref.watch(currentSchemaProvider);
      auto out = std::make_shared<Out>();
      async::spawn(emitPackagingRuns(ref.read(warehouseRepositoryProvider), out), "packaging runs");
      return out->stream();
    },
    {.name = "packagingRuns", .autoDispose = true}};
