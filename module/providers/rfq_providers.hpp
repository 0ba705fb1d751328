#pragma once
// The shared request-for-quotation repository and the list of the business's requests, which the
// purchasing store keeps (`purchasesRepositoryProvider`).

#include <cstdint>
#include <memory>
#include <vector>

#include "data/repositories/modules/rfq_repository.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "state/provider.hpp"

inline const state::Provider rfqRepositoryProvider{[](state::Ref&) { return std::make_shared<RfqRepository>(); },
                                                   {.name = "rfqRepository"}};

// The newest requests of the current business; built anew on a business switch and when invalidated.
extern const state::FutureProvider<RfqRequestList> requestForQuotationsProvider;

// Read from the server each time a screen opens them: dropped when the last watcher leaves.
extern const state::FutureProviderFamily<RfqComparison, std::int64_t> rfqComparisonProvider;
extern const state::FutureProviderFamily<SupplierQuotation, std::int64_t> supplierQuotationDetailProvider;
extern const state::FutureProviderFamily<std::vector<RfqMessage>, std::int64_t> rfqMessagesProvider;

// The signed-in supplier's own requests, quotations and conversations (supplier portal).
extern const state::FutureProviderFamily<SupplierRfqInvite, std::int64_t> currentSupplierRfqProvider;
extern const state::FutureProvider<std::vector<SupplierQuotation>> currentSupplierQuotationsProvider;
extern const state::FutureProviderFamily<SupplierQuotation, std::int64_t> currentSupplierQuotationProvider;
extern const state::FutureProviderFamily<std::vector<RfqMessage>, std::int64_t> currentSupplierRfqMessagesProvider;
