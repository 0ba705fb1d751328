#pragma once
// The owner, grant and tax adjustments: the repository, and every entry of the current business (loaded
// again after a business switch or sign-out). Every change on the page invalidates the entries.
//
//   const auto& entries = watch(ownerTaxEntriesProvider);
//   invalidate(ownerTaxEntriesProvider);

#include <memory>
#include <vector>

#include "data/repositories/modules/owner_tax_repository.hpp"
#include "state/provider.hpp"

inline const state::Provider ownerTaxRepositoryProvider{
    [](state::Ref&) { return std::make_shared<OwnerTaxRepository>(); }, {.name = "ownerTaxRepository"}};

extern const state::FutureProvider<std::vector<OwnerTaxEntry>> ownerTaxEntriesProvider;
