#pragma once
// The shared request-for-quotation repository, the store of the business's requests, and their list.

#include <memory>

#include "data/repositories/modules/rfq_repository.hpp"
#include "data/repositories/modules/rfq_requests.hpp"
#include "state/provider.hpp"

inline const state::Provider rfqRepositoryProvider{[](state::Ref&) { return std::make_shared<RfqRepository>(); },
                                                   {.name = "rfqRepository"}};

inline const state::Provider rfqRequestStoreProvider{[](state::Ref&) { return std::make_shared<RfqRequestStore>(); },
                                                     {.name = "rfqRequestStore"}};

// The newest requests of the current business; built anew on a business switch and when invalidated.
extern const state::FutureProvider<RfqRequestList> requestForQuotationsProvider;
