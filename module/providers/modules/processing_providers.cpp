#include "providers/modules/processing_providers.hpp"

#include "providers/inventory_providers.hpp"

const state::FutureProvider<std::vector<SavedProcess>> savedProcessesProvider{
    [](state::Ref ref) -> async::Task<std::vector<SavedProcess>> {
      auto repository = ref.read(warehouseRepositoryProvider);
      co_return co_await repository->getProcesses();
    },
    {.name = "savedProcesses", .autoDispose = true}};
