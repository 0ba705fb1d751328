#include "providers/rfq_providers.hpp"

#include <type_traits>

#include "providers/auth_provider.hpp"

const state::FutureProvider<RfqRequestList> requestForQuotationsProvider{
    [](state::Ref ref) -> async::Task<RfqRequestList> {
      ref.watch(tenantEpochProvider);
      ref.watch(currentSchemaProvider);
      auto store = ref.read(purchasesRepositoryProvider);
      co_return co_await store->getRequestForQuotationList();
    },
    {.name = "requestForQuotations"}};

namespace {

using Id = std::int64_t;

// A read of the request-for-quotation repository, dropped when no screen watches it.
template <auto read, typename T = typename std::invoke_result_t<decltype(read), RfqRepository&, Id>::value_type>
state::FutureProviderFamily<T, Id> onOpen(const char* name) {
  auto build = [](state::Ref ref, Id id) -> async::Task<T> {
    ref.watch(tenantEpochProvider);
    auto repository = ref.read(rfqRepositoryProvider);
    co_return co_await ((*repository).*read)(id);
  };
  return {std::move(build), {.name = name, .autoDispose = true}};
}

}  // namespace

decltype(rfqComparisonProvider) rfqComparisonProvider = onOpen<&RfqRepository::getComparison>("rfqComparison");
decltype(supplierQuotationDetailProvider) supplierQuotationDetailProvider =
    onOpen<&RfqRepository::getQuotation>("supplierQuotationDetail");
decltype(rfqMessagesProvider) rfqMessagesProvider = onOpen<&RfqRepository::getMessages>("rfqMessages");
decltype(currentSupplierRfqProvider) currentSupplierRfqProvider = onOpen<&RfqRepository::getMyRfq>("currentSupplierRfq");
decltype(currentSupplierQuotationProvider) currentSupplierQuotationProvider =
    onOpen<&RfqRepository::getMyQuotation>("currentSupplierQuotation");
decltype(currentSupplierRfqMessagesProvider) currentSupplierRfqMessagesProvider =
    onOpen<&RfqRepository::getMyMessages>("currentSupplierRfqMessages");

const state::FutureProvider<std::vector<SupplierQuotation>> currentSupplierQuotationsProvider{
    [](state::Ref ref) -> async::Task<std::vector<SupplierQuotation>> {
      ref.watch(tenantEpochProvider);
      auto repository = ref.read(rfqRepositoryProvider);
      co_return co_await repository->getMyQuotations();
    },
    {.name = "currentSupplierQuotations"}};
