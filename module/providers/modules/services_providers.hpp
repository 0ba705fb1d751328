#pragma once
// The business-services module's state: the repository, four values loaded once per business (the
// active catalogue, the whole catalogue, the categories and the dashboard figures; the last two also
// reload after change notices of services and service records), and two independent paged lists of
// service records, one for the records tab and one for the schedule tab. Every provider but the
// repository's is recomputed for each business; none is disposed when nobody watches it.
//
//   const ServiceRecordsState& records = watch(serviceRecordsProvider);
//   read(serviceRecordsProvider).setFilters(std::nullopt, std::string("completed"));

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/models/services/service_models.hpp"
#include "data/repositories/modules/services_repository.hpp"
#include "providers/auth_provider.hpp"
#include "providers/paged_list_notifier.hpp"
#include "state/provider.hpp"

inline const state::Provider servicesRepositoryProvider{
    [](state::Ref&) { return std::make_shared<ServicesRepository>(); }, {.name = "servicesRepository"}};

// One list of service records, page by page.
struct ServiceRecordsState {
  std::vector<ServiceRecord> records;
  bool isLoading = false;
  // The text of the last failed load; cleared when a load starts.
  std::optional<std::string> error;
  // The last page came back full.
  bool hasMore = true;
  // The page the next load that does not refresh asks for.
  int currentPage = 1;
  // As typed; trimmed only when sent.
  std::string search;
  // "all": no status filter.
  std::string status = "all";

  bool operator==(const ServiceRecordsState&) const = default;
};

// Loads pages of 20 through the repository it reads from its provider's reference at each load; the
// latest load wins (a filter change drops the answer of the load under way). A failure keeps the records
// and becomes `error`.
class ServiceRecordsNotifier : public PagedListNotifier<ServiceRecordsState, ServiceRecord> {
 public:
  // `plannedOnly`: the list holds the planned records only (the schedule), without filters.
  explicit ServiceRecordsNotifier(state::Ref ref, bool plannedOnly = false);

  // A new notifier whose first (refreshing) load has started.
  static std::shared_ptr<ServiceRecordsNotifier> start(state::Ref ref, bool plannedOnly = false);

  // Stores the filters given (the others stay), empties the list and reloads from page 1.
  void setFilters(std::optional<std::string> search = std::nullopt, std::optional<std::string> status = std::nullopt);

 protected:
  async::Task<std::vector<ServiceRecord>> fetchPage(int page, ServiceRecordsState filters) override;
  std::optional<std::string> loadFailureText(const ServiceRecordsState& next, const std::exception_ptr& failure) const override;

 private:
  state::Ref ref_;
  bool plannedOnly_ = false;
};

extern const state::FutureProvider<std::vector<BusinessService>> businessServicesProvider;
extern const state::FutureProvider<std::vector<BusinessService>> allBusinessServicesProvider;
extern const state::FutureProvider<std::vector<ServiceCategory>> serviceCategoriesProvider;
extern const state::FutureProvider<ServicesDashboardSummary> servicesDashboardProvider;

// The services and service records of the business whose local copy holds a change still waiting to be
// sent (a create, or an edit of one the server has): each shows it waits.
struct PendingServiceChanges {
  std::set<std::int64_t> services;
  std::set<std::int64_t> records;
};
extern const state::FutureProvider<PendingServiceChanges> pendingServiceChangesProvider;

inline const state::StateNotifierProvider serviceRecordsProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      return ServiceRecordsNotifier::start(ref);
    },
    {.name = "serviceRecords"}};

inline const state::StateNotifierProvider scheduledServiceRecordsProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      return ServiceRecordsNotifier::start(ref, true);
    },
    {.name = "scheduledServiceRecords"}};
