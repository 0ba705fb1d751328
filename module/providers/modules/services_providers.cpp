#include "providers/modules/services_providers.hpp"

#include <exception>
#include <utility>

#include "core/utils/text.hpp"
#include "providers/refresh_on_changes.hpp"

namespace {

constexpr std::size_t kRecordPageSize = 20;

template <typename T, typename Load>
async::Task<T> servicesLoad(state::Ref ref, const char* changeTypes, Load load) {
  ref.watch(tenantEpochProvider);
  if (changeTypes) refreshOnChanges(ref, changeTypes);
  auto repository = ref.read(servicesRepositoryProvider);
  co_return co_await load(*repository);
}

}  // namespace

ServiceRecordsState ServiceRecordsState::copyWith(Change change) const {
  ServiceRecordsState next = *this;
  if (change.records) next.records = std::move(*change.records);
  if (change.isLoading) next.isLoading = *change.isLoading;
  if (change.error) next.error = std::move(*change.error);
  if (change.hasMore) next.hasMore = *change.hasMore;
  if (change.currentPage) next.currentPage = *change.currentPage;
  if (change.search) next.search = std::move(*change.search);
  if (change.status) next.status = std::move(*change.status);
  return next;
}

std::shared_ptr<ServiceRecordsNotifier> ServiceRecordsNotifier::start(state::Ref ref, bool plannedOnly) {
  auto notifier = std::make_shared<ServiceRecordsNotifier>(std::move(ref), plannedOnly);
  async::spawn(notifier->load(true), "first service records load");
  return notifier;
}

async::Task<void> ServiceRecordsNotifier::load(bool refresh) {
  if (state().isLoading) co_return;
  if (!refresh && !state().hasMore) co_return;
  // A notifier replaced by its provider loads nothing more.
  if (!mounted() || !ref_.mounted()) co_return;
  auto self = std::static_pointer_cast<ServiceRecordsNotifier>(shared_from_this());
  auto repository = ref_.read(servicesRepositoryProvider);
  const int page = refresh ? 1 : state().currentPage;
  const std::uint64_t filters = filters_;
  setState(state().copyWith({.isLoading = true, .error = std::optional<std::string>()}));
  const std::string search = trimText(state().search);
  std::optional<std::string> searchSent = search.empty() ? std::nullopt : std::optional<std::string>(search);
  std::optional<std::string> statusSent = state().status == "all" ? std::nullopt : std::optional<std::string>(state().status);
  std::exception_ptr failure;
  std::vector<ServiceRecord> loaded;
  try {
    if (plannedOnly_) loaded = co_await repository->getPlannedServiceRecords(page);
    else loaded = co_await repository->getServiceRecords(page, std::move(searchSent), std::move(statusSent));
  } catch (...) {
    failure = std::current_exception();
  }
  if (filters != filters_) {
    // Asked for filters the list no longer shows: the new filters' first page instead.
    setState(state().copyWith({.isLoading = false}));
    co_await load(true);
    co_return;
  }
  if (failure) {
    setState(state().copyWith({.isLoading = false, .error = repository->handleError(failure)}));
    co_return;
  }
  const bool full = loaded.size() == kRecordPageSize;
  std::vector<ServiceRecord> records;
  if (refresh) {
    records = std::move(loaded);
  } else {
    records = state().records;
    records.insert(records.end(), std::make_move_iterator(loaded.begin()), std::make_move_iterator(loaded.end()));
  }
  setState(state().copyWith({.records = std::move(records), .isLoading = false, .hasMore = full, .currentPage = page + 1}));
}

void ServiceRecordsNotifier::setFilters(std::optional<std::string> search, std::optional<std::string> status) {
  ++filters_;
  setState(state().copyWith({.records = std::vector<ServiceRecord>{},
                             .hasMore = true,
                             .currentPage = 1,
                             .search = std::move(search),
                             .status = std::move(status)}));
  async::spawn(load(true), "service records load");
}

const state::FutureProvider<std::vector<BusinessService>> businessServicesProvider{
    [](state::Ref ref) {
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
