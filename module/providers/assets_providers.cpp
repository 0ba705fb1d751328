#include "providers/assets_providers.hpp"

#include "providers/auth_provider.hpp"
#include "providers/refresh_on_changes.hpp"

const state::FutureProviderFamily<std::vector<Asset>, std::string> assetsListProvider{
    [](state::Ref ref, std::string status) -> async::Task<std::vector<Asset>> {
      ref.watch(tenantEpochProvider);
      auto repository = ref.read(assetsRepositoryProvider);
      co_return co_await repository->getAssets(std::move(status));
    },
    {.name = "assetsList"}};

const state::FutureProvider<AssetSummary> assetsSummaryProvider{
    [](state::Ref ref) -> async::Task<AssetSummary> {
      ref.watch(tenantEpochProvider);
      refreshOnChanges(ref, "asset");
      auto repository = ref.read(assetsRepositoryProvider);
      co_return co_await repository->getSummary();
    },
    {.name = "assetsSummary"}};

const state::FutureProvider<std::vector<AssetCategory>> assetCategoriesProvider{
    [](state::Ref ref) -> async::Task<std::vector<AssetCategory>> {
      ref.watch(tenantEpochProvider);
      auto repository = ref.read(assetsRepositoryProvider);
      co_return co_await repository->getCategories();
    },
    {.name = "assetCategories"}};

void refreshAssetRegister(state::Container& providers) {
  providers.invalidate(assetsListProvider);
  providers.invalidate(assetsSummaryProvider);
  providers.invalidate(assetCategoriesProvider);
}
