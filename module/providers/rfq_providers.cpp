#include "providers/rfq_providers.hpp"

#include "providers/auth_provider.hpp"

const state::FutureProvider<RfqRequestList> requestForQuotationsProvider{
    [](state::Ref ref) -> async::Task<RfqRequestList> {
      ref.watch(tenantEpochProvider);
      ref.watch(currentSchemaProvider);
      auto store = ref.read(purchasesRepositoryProvider);
      co_return co_await store->getRequestForQuotationList();
    },
    {.name = "requestForQuotations"}};
