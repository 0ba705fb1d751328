#pragma once
// The shared request-for-quotation repository.

#include <memory>

#include "data/repositories/modules/rfq_repository.hpp"
#include "state/provider.hpp"

inline const state::Provider rfqRepositoryProvider{[](state::Ref&) { return std::make_shared<RfqRepository>(); },
                                                   {.name = "rfqRepository"}};
