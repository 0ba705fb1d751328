/*
 * Binds the asset repository's reads to providers through the shared tenant-read helpers; the list
 * is a family built with tenantReadOf, the other two are single reads. refreshAssetRegister
 * invalidates the three together, so that totals and categories do not lag behind the list.
 */
#include "providers/assets_providers.hpp"

#include "providers/auth_provider.hpp"
#include "providers/refresh_on_changes.hpp"
#include "providers/tenant_read.hpp"

decltype(assetsListProvider) assetsListProvider =
    tenantReadOf<assetsRepositoryProvider, &AssetsRepository::getAssets>({.name = "assetsList"});

decltype(assetsSummaryProvider) assetsSummaryProvider =
    tenantRead<assetsRepositoryProvider, &AssetsRepository::getSummary, "asset">({.name = "assetsSummary"});

decltype(assetCategoriesProvider) assetCategoriesProvider =
    tenantRead<assetsRepositoryProvider, &AssetsRepository::getCategories>({.name = "assetCategories"});

void refreshAssetRegister(state::Container& providers) {
  providers.invalidate(assetsListProvider);
  providers.invalidate(assetsSummaryProvider);
  providers.invalidate(assetCategoriesProvider);
}
