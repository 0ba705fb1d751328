#pragma once
// The platform console's shared repositories: one follow-ups client and one merchant payments client per
// provider container, made on first read and kept.
//
//   auto followUps = read(followUpsRepositoryProvider);

#include <memory>

#include "data/repositories/modules/follow_ups_repository.hpp"
#include "data/repositories/modules/merchant_payments_repository.hpp"
#include "state/provider.hpp"

inline const state::Provider followUpsRepositoryProvider{
    [](state::Ref&) { return std::make_shared<FollowUpsRepository>(); }, {.name = "followUpsRepository"}};
inline const state::Provider merchantPaymentsRepositoryProvider{
    [](state::Ref&) { return std::make_shared<MerchantPaymentsRepository>(); }, {.name = "merchantPaymentsRepository"}};
