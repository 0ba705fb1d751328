/*
 * Offers the saved processes as a single read and the processing runs as a stream that gives the
 * cached runs first and the fetched ones after. A spawned coroutine feeds that stream through a
 * shared controller and closes it once the fetch has ended, well or badly.
 */
#include "providers/modules/processing_providers.hpp"

#include <memory>

#include "async/log.hpp"
#include "async/stream.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/refresh_on_changes.hpp"

const state::FutureProvider<std::vector<SavedProcess>> savedProcessesProvider{
    [](state::Ref ref) -> async::Task<std::vector<SavedProcess>> {
      auto repository = ref.read(warehouseRepositoryProvider);
      co_return co_await readAgainOnServerReturn(ref, repository->getProcesses());
    },
    {.name = "savedProcesses", .autoDispose = true}};

namespace {

using RunsOut = async::StreamController<std::vector<ProcessingRun>>;

async::Task<void> emitProcessingRuns(state::Ref ref, std::shared_ptr<WarehouseRepository> repository,
                                     std::shared_ptr<RunsOut> out) {
  std::vector<ProcessingRun> cached;
  try {
    cached = co_await repository->getCachedProcessingRuns();
  } catch (const std::exception& error) {
    async::logDebug("The cached processing runs could not be read: {}", error.what());
  }
  // An empty cache is not sent, so watchers do not see an empty list before the server has
  // answered.
  if (!cached.empty()) out->add(cached);
  try {
    auto fetched = co_await repository->getProcessingRuns();
    out->add(std::move(fetched));
  } catch (...) {
    // Once cached runs were sent, a failed fetch is dropped and they stay the last value.
    if (cached.empty()) {
      readAgainOnServerReturnAfter(ref, std::current_exception());
      out->addError(std::current_exception());
    }
  }
  out->close();
}

}  // namespace

const state::StreamProvider<std::vector<ProcessingRun>> processingRunsProvider{
    [](state::Ref ref) {
      auto out = std::make_shared<RunsOut>();
      async::spawn(emitProcessingRuns(ref, ref.read(warehouseRepositoryProvider), out), "processing runs");
      return out->stream();
    },
    {.name = "processingRuns", .autoDispose = true}};
