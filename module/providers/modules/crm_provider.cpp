/*
 * Reads the customer insights values from one repository that is kept across business switches.
 * The argument-less reads share a path: `readOf` makes the provider and `readAll` calls the chosen
 * method, while the customer summary has its own coroutine because it needs an id. Both get the
 * repository from `repositoryFor`, which ties them to the tenant epoch.
 */
#include "providers/modules/crm_provider.hpp"

#include <type_traits>
#include <utility>

#include "providers/refresh_on_changes.hpp"

namespace crm_provider {

namespace {

using json = nlohmann::json;
using Repository = CrmSegmentationRepository;

// The repository is only read, as it is not rebuilt; watching the epoch is what makes the calling
// value load again after a switch.
std::shared_ptr<Repository> repositoryFor(state::Ref& ref) {
  ref.watch(tenantEpochProvider);
  return ref.read(crmSegmentationRepositoryProvider);
}

// Takes methods without arguments only, as a pointer to member.
template <typename T>
async::Task<T> readAll(state::Ref ref, async::Task<T> (Repository::*read)()) {
  auto repository = repositoryFor(ref);
  co_return co_await readAgainOnServerReturn(ref, ((*repository).*read)());
}

// `T` is what the method's task yields: a method returning `async::Task<std::vector<json>>` gives
// a provider of `std::vector<json>`. As `read` is a template argument, the lambda needs no
// capture.
template <auto read, typename T = typename std::invoke_result_t<decltype(read), Repository&>::value_type>
state::FutureProvider<T> readOf(const char* name) {
  auto build = [](state::Ref ref) { return readAll(std::move(ref), read); };
  return {std::move(build), {.name = name, .autoDispose = true}};
}

async::Task<json> summaryOf(state::Ref ref, std::int64_t customerId) {
  auto repository = repositoryFor(ref);
  co_return co_await readAgainOnServerReturn(ref, repository->customerCrm(customerId));
}

}  // namespace

const state::FutureProvider<json> crmOverviewProvider = readOf<&Repository::overview>("crmOverview");
const state::FutureProvider<std::vector<json>> crmSegmentsProvider = readOf<&Repository::getSegments>("crmSegments");
const state::FutureProvider<std::vector<json>> crmTemplatesProvider = readOf<&Repository::templates>("crmTemplates");
const state::FutureProvider<std::vector<json>> crmGroupsProvider = readOf<&Repository::getGroups>("crmGroups");
const state::FutureProvider<std::vector<json>> crmReferralsProvider = readOf<&Repository::getReferrals>("crmReferrals");
const state::FutureProviderFamily<json, std::int64_t> customerCrmProvider{
    [](state::Ref ref, std::int64_t customerId) { return summaryOf(std::move(ref), customerId); },
    {.name = "customerCrm", .autoDispose = true}};

}  // namespace crm_provider
