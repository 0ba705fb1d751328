#pragma once
// The one purchasing store of the program.

#include <memory>

#include "data/repositories/modules/purchases_repository.hpp"
#include "state/provider.hpp"

inline const state::Provider purchasesRepositoryProvider{[](state::Ref&) { return std::make_shared<PurchasesRepository>(); },
                                                         {.name = "purchasesRepository"}};
