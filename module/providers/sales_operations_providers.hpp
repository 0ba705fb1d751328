#pragma once
// The sales operations desk's repository, as the till's payment panel reads a customer's deposit from it.

#include <memory>

#include "data/repositories/sales_operations_repository.hpp"
#include "state/provider.hpp"

inline const state::Provider salesOperationsRepositoryProvider{
    [](state::Ref&) { return std::make_shared<SalesOperationsRepository>(); }, {.name = "salesOperationsRepository"}};
