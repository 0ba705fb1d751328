#pragma once
// What the customer insights screens show: the repository, and the overview, segments, templates, groups,
// referrals and one customer's summary as read from the server. Each read is dropped once nothing watches
// it, so opening a screen again reads afresh; a business switch reads again too.
//
//   const auto& summary = ref.watch(crm_provider::customerCrmProvider(customerId));

#include <cstdint>
#include <memory>
#include <vector>

#include "core/utils/json.hpp"
#include "data/repositories/crm_segmentation_repository.hpp"
#include "providers/auth_provider.hpp"

namespace crm_provider {

inline const state::Provider crmSegmentationRepositoryProvider{
    [](state::Ref&) { return std::make_shared<CrmSegmentationRepository>(); }, {.name = "crmSegmentationRepository"}};

extern const state::FutureProvider<nlohmann::json> crmOverviewProvider;
extern const state::FutureProvider<std::vector<nlohmann::json>> crmSegmentsProvider;
extern const state::FutureProvider<std::vector<nlohmann::json>> crmTemplatesProvider;
extern const state::FutureProvider<std::vector<nlohmann::json>> crmGroupsProvider;
extern const state::FutureProvider<std::vector<nlohmann::json>> crmReferralsProvider;
extern const state::FutureProviderFamily<nlohmann::json, std::int64_t> customerCrmProvider;

}  // namespace crm_provider
