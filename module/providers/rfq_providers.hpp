#pragma once
// The shared request-for-quotation repository and the list of the business's requests, which the
// purchasing store keeps (`purchasesRepositoryProvider`).

#include <memory>

#include "data/repositories/modules/rfq_repository.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "state/provider.hpp"

inline const state::Provider rfqRepositoryProvider{[](state::Ref&) { return std::make_shared<RfqRepository>(); },
                                                   {.name = "rfqRepository"}};

// The newest requests of the current business; built anew on a business switch and when invalidated.
extern const state::FutureProvider<RfqRequestList> requestForQuotationsProvider;
