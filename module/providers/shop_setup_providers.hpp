#pragma once
// The shop's set-up checklist for the set-up screen and the dashboard's banner. Invalidating the progress
// reads it again from the server for everybody who watches it.

#include <memory>

#include "data/repositories/shop_setup_repository.hpp"
#include "providers/auth_provider.hpp"
#include "providers/tenant_read.hpp"
#include "state/provider.hpp"

inline const state::Provider shopSetupRepositoryProvider{
    [](state::Ref&) { return std::make_shared<ShopSetupRepository>(); }, {.name = "shopSetupRepository"}};

inline const state::FutureProvider<ShopSetupProgress> shopSetupProgressProvider{
    TenantRead<shopSetupRepositoryProvider, &ShopSetupRepository::load>{}, {.name = "shopSetupProgress", .autoDispose = true}};
