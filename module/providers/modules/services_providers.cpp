/*
 * Loads the services catalogue, categories, dashboard figures and service records. Most single
 * values go through `servicesLoad`, which ties them to the tenant epoch and, where types are
 * given, to change notices; the pending changes are read through `pull::unsyncedIds` instead. The
 * record lists are notifiers: a filter change is stored in the state first, then a load passes
 * that state to `fetchPage`, which turns it into repository arguments.
 */
#include "providers/modules/services_providers.hpp"

#include <exception>
#include <utility>

#include "core/utils/text.hpp"
#include "providers/refresh_on_changes.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/sync_pull.hpp"

namespace {

constexpr int kRecordPageSize = 20;

// A null `changeTypes` means no reload on change notices. The dependencies are registered before
// the first await, and the local `repository` and the by-value `load` stay in the coroutine frame
// until the answer is in.
template <typename T, typename Load>
async::Task<T> servicesLoad(state::Ref ref, const char* changeTypes, Load load) {
  ref.watch(tenantEpochProvider);
  if (changeTypes) refreshOnChanges(ref, changeTypes);
  auto repository = ref.read(servicesRepositoryProvider);
  co_return co_await load(*repository);
}

}  // namespace

ServiceRecordsNotifier::ServiceRecordsNotifier(state::Ref ref, bool plannedOnly)
    : PagedListNotifier(&ServiceRecordsState::records, {.pageSize = kRecordPageSize}), ref_(std::move(ref)), plannedOnly_(plannedOnly) {}

// The first load starts here and not in the constructor, because `shared_from_this` works only
// once a `shared_ptr` owns the object. The notifier is returned without waiting for that load.
std::shared_ptr<ServiceRecordsNotifier> ServiceRecordsNotifier::start(state::Ref ref, bool plannedOnly) {
  auto notifier = std::make_shared<ServiceRecordsNotifier>(std::move(ref), plannedOnly);
  async::spawn(notifier->load(true), "first service records load");
  return notifier;
}

async::Task<std::vector<ServiceRecord>> ServiceRecordsNotifier::fetchPage(int page, ServiceRecordsState filters) {
  // A notifier replaced by its provider loads nothing more (its answer is dropped as it is no longer mounted).
  if (!ref_.mounted()) co_return std::vector<ServiceRecord>{};
  auto repository = ref_.read(servicesRepositoryProvider);
  // The schedule list leaves here, so a search or status stored in its state has no effect on what
  // is asked for.
  if (plannedOnly_) co_return co_await repository->getPlannedServiceRecords(page);
  // A search of " wash " with status "all" is sent as "wash" and no status. A search of blanks
  // only is sent as none, while the state keeps the text as typed.
  const std::string search = trimText(filters.search);
  std::optional<std::string> searchSent = search.empty() ? std::nullopt : std::optional<std::string>(search);
  std::optional<std::string> statusSent = filters.status == "all" ? std::nullopt : std::optional<std::string>(filters.status);
  co_return co_await repository->getServiceRecords(page, std::move(searchSent), std::move(statusSent));
}

std::optional<std::string> ServiceRecordsNotifier::loadFailureText(const ServiceRecordsState&, const std::exception_ptr& failure) const {
  // Once the provider has dropped this notifier its reference is not read any more, so the text is
  // made without the repository.
  if (!ref_.mounted()) return failureText(failure);
  return ref_.read(servicesRepositoryProvider)->handleError(failure);
}

// None keeps a filter; clearing one takes a value, "" for the search or "all" for the status. With
// "wash" stored, passing only "completed" searches "wash" among the completed records. The state
// is set before the load starts, so that the load sees the new filters, and the call returns
// before the answer arrives.
void ServiceRecordsNotifier::setFilters(std::optional<std::string> search, std::optional<std::string> status) {
  ServiceRecordsState next = state();
  next.records.clear();
  next.hasMore = true;
  next.currentPage = 1;
  if (search) next.search = std::move(*search);
  if (status) next.status = std::move(*status);
  setState(std::move(next));
  async::spawn(load(true), "service records load");
}

const state::FutureProvider<std::vector<BusinessService>> businessServicesProvider{
    [](state::Ref ref) {
      // `true` asks for the active services only; `allBusinessServicesProvider` leaves it out and
      // gets the whole catalogue.
      return servicesLoad<std::vector<BusinessService>>(std::move(ref), nullptr,
                                                        [](ServicesRepository& r) { return r.getServices(true); });
    },
    {.name = "businessServices"}};

const state::FutureProvider<std::vector<BusinessService>> allBusinessServicesProvider{
    [](state::Ref ref) {
      return servicesLoad<std::vector<BusinessService>>(std::move(ref), nullptr,
                                                        [](ServicesRepository& r) { return r.getServices(); });
    },
    {.name = "allBusinessServices"}};

const state::FutureProvider<PendingServiceChanges> pendingServiceChangesProvider{
    [](state::Ref ref) -> async::Task<PendingServiceChanges> {
      ref.watch(tenantEpochProvider);
      PendingServiceChanges pending;
      // The two tables are read one after the other, so the value appears only when both are in.
      // No change types are registered here, so a change notice alone does not recompute it.
      pending.services = co_await pull::unsyncedIds(pull::UnsyncedTable::businessServices);
      pending.records = co_await pull::unsyncedIds(pull::UnsyncedTable::serviceRecords);
      co_return pending;
    },
    {.name = "pendingServiceChanges"}};

const state::FutureProvider<std::vector<ServiceCategory>> serviceCategoriesProvider{
    [](state::Ref ref) {
      return servicesLoad<std::vector<ServiceCategory>>(std::move(ref), "service service_record",
                                                        [](ServicesRepository& r) { return r.getServiceCategories(); });
    },
    {.name = "serviceCategories"}};

const state::FutureProvider<ServicesDashboardSummary> servicesDashboardProvider{
    [](state::Ref ref) {
      return servicesLoad<ServicesDashboardSummary>(std::move(ref), "service service_record",
                                                    [](ServicesRepository& r) { return r.getDashboardSummary(); });
    },
    {.name = "servicesDashboard"}};
