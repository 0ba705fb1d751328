/*
 * Defines the bakery repository and its two lists, each list pairing the repository provider with
 * one of its read methods through `tenantRead`.
 */
#include "providers/modules/bakery_providers.hpp"

#include "providers/auth_provider.hpp"
#include "providers/tenant_read.hpp"

const state::Provider<std::shared_ptr<BakeryRepository>> bakeryRepositoryProvider{
    [](state::Ref&) { return std::make_shared<BakeryRepository>(); }, {.name = "bakeryRepository"}};

// `decltype` takes the type from the header's declaration, so the two cannot drift apart.
decltype(bakeryRecipesProvider) bakeryRecipesProvider =
    tenantRead<bakeryRepositoryProvider, &BakeryRepository::getRecipes>({.name = "bakeryRecipes", .autoDispose = true});

decltype(bakeryBatchesProvider) bakeryBatchesProvider =
    tenantRead<bakeryRepositoryProvider, &BakeryRepository::getBatches>({.name = "bakeryBatches", .autoDispose = true});
