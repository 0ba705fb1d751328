#include "providers/owner_tax_providers.hpp"

#include "providers/auth_provider.hpp"

const state::FutureProvider<std::vector<OwnerTaxEntry>> ownerTaxEntriesProvider{
    [](state::Ref ref) -> async::Task<std::vector<OwnerTaxEntry>> {
      ref.watch(tenantEpochProvider);
      auto repository = ref.read(ownerTaxRepositoryProvider);
      co_return co_await repository->getEntries();
    },
    {.name = "ownerTaxEntries"}};
