#pragma once
// The fixed-asset screens' state: the repository, the register for each status filter, its summary and
// the active categories.
//
// Every provider but the repository's is made anew for a new business or after a sign-out (the tenant
// epoch). They load when first read and keep their value until a screen invalidates them; the summary also
// loads again after a burst of "asset" change notices. Other modules may read the active assets through
// `assetsListProvider("active")`.
//
//   const auto& assets = watch(assetsListProvider("disposed"));
//   invalidate(assetsListProvider);  // every filter

#include <memory>
#include <string>
#include <vector>

#include "data/repositories/modules/assets_repository.hpp"
#include "state/provider.hpp"

inline const state::Provider assetsRepositoryProvider{
    [](state::Ref&) { return std::make_shared<AssetsRepository>(); }, {.name = "assetsRepository"}};

// Keyed by the status filter: "all", "active", "under_maintenance" or "disposed".
extern const state::FutureProviderFamily<std::vector<Asset>, std::string> assetsListProvider;
extern const state::FutureProvider<AssetSummary> assetsSummaryProvider;
extern const state::FutureProvider<std::vector<AssetCategory>> assetCategoriesProvider;

// Loads the register again wherever it shows: every filter of the list, the summary and the categories.
void refreshAssetRegister(state::Container& providers);
