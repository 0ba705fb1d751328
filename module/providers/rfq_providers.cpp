/*
 * Binds repository methods to the providers that the screens watch, through the shared tenant read
 * helpers. The business's own list comes from the purchasing repository, the rest from the
 * request-for-quotation repository. The reads by id go through onOpen and are dropped when
 * unwatched, while the two lists do not ask for that.
 */
#include "providers/rfq_providers.hpp"

#include "providers/auth_provider.hpp"
#include "providers/tenant_read.hpp"

const state::FutureProvider<RfqRequestList> requestForQuotationsProvider{
    TenantRead<purchasesRepositoryProvider, &PurchasesRepository::getRequestForQuotationList, "", &currentSchemaProvider>{},
    {.name = "requestForQuotations"}};

namespace {

// A read of the request-for-quotation repository by id, dropped when no screen watches it.
template <auto read>
auto onOpen(const char* name) {
  return tenantReadOf<rfqRepositoryProvider, read>({.name = name, .autoDispose = true});
}

}  // namespace

// The type is taken from the header's declaration, so the result of onOpen must convert to it; a
// repository method with another result type fails to compile here.
decltype(rfqComparisonProvider) rfqComparisonProvider = onOpen<&RfqRepository::getComparison>("rfqComparison");
decltype(supplierQuotationDetailProvider) supplierQuotationDetailProvider =
    onOpen<&RfqRepository::getQuotation>("supplierQuotationDetail");
decltype(rfqMessagesProvider) rfqMessagesProvider = onOpen<&RfqRepository::getMessages>("rfqMessages");
decltype(currentSupplierRfqProvider) currentSupplierRfqProvider = onOpen<&RfqRepository::getMyRfq>("currentSupplierRfq");
decltype(currentSupplierQuotationProvider) currentSupplierQuotationProvider =
    onOpen<&RfqRepository::getMyQuotation>("currentSupplierQuotation");
decltype(currentSupplierRfqMessagesProvider) currentSupplierRfqMessagesProvider =
    onOpen<&RfqRepository::getMyMessages>("currentSupplierRfqMessages");

decltype(currentSupplierQuotationsProvider) currentSupplierQuotationsProvider =
    tenantRead<rfqRepositoryProvider, &RfqRepository::getMyQuotations>({.name = "currentSupplierQuotations"});
