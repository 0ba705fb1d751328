#pragma once
// The invoices state of the invoice screens and the sales figures. `InvoicesState` is held by
// `InvoicesNotifier`, either for the whole business (`invoicesProvider`, kept for the business) or for one
// customer (`sales_provider::customerInvoicesProvider`, released when no screen shows it); loads run one at
// a time, and refreshes asked for meanwhile collapse into one that runs with the newest filters. The figures
// come from `OrderRepository` (the server's, or computed on the device offline) and reload once per burst
// of change notices.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "data/repositories/order_repository.hpp"
#include "providers/modules/order_provider.hpp"
#include "providers/modules/sales_list_notifier.hpp"
#include "providers/paged_list_notifier.hpp"
#include "state/hashing.hpp"
#include "state/provider.hpp"

TAVRIN_SALES_LIST_STATE(InvoicesState, Invoice, invoices);

// The filters of a load; on a refresh they replace the stored ones.
struct InvoicesLoad {
  bool refresh = false;
  bool receivablesOnly = false;
  std::optional<std::string> status = {};
  std::optional<Timestamp> startDate = {};
  std::optional<Timestamp> endDate = {};
};

class InvoicesNotifier : public SalesListNotifier<InvoicesState, Invoice, InvoiceFilters> {
 public:
  static constexpr const char* kWatchedTypes = "order invoice payment pos_session";

  explicit InvoicesNotifier(std::shared_ptr<OrderRepository> repository,
                            std::optional<std::int64_t> customerId = std::nullopt);

  // Page 1 with the given filters (a refresh), or the next page with the stored ones.
  async::Task<void> loadInvoices(InvoicesLoad load = {});
  // Submits the invoice for e-invoicing under `key`; the answer replaces it in the list. None, with the
  // failure in `error` and in `lastWrite`, on failure.
  // None when it failed, with what became of it in `failed` when given.
  async::Task<std::optional<Invoice>> submitToMraEis(Invoice invoice, bool force, std::string key, WriteFailure* failed = nullptr);

  std::optional<std::int64_t> customerId() const { return filters_.customerId; }
};

inline const state::StateNotifierProvider invoicesProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      return std::make_shared<InvoicesNotifier>(ref.read(orderRepositoryProvider));
    },
    {.name = "invoices"}};

namespace sales_provider {

// One customer's invoices as the invoice screens list them (the customer area has its own provider of the
// same name in its namespace).
inline const state::StateNotifierProviderFamily<InvoicesNotifier, std::int64_t> customerInvoicesProvider{
    [](state::Ref& ref, std::int64_t customerId) {
      ref.watch(tenantEpochProvider);
      return std::make_shared<InvoicesNotifier>(ref.read(orderRepositoryProvider), customerId);
    },
    {.name = "salesCustomerInvoices", .autoDispose = true}};

}  // namespace sales_provider

// The period key of the sales hub.
struct SalesDashboardQuery {
  std::string period;
  std::optional<Timestamp> startDate = {};
  std::optional<Timestamp> endDate = {};

  bool operator==(const SalesDashboardQuery&) const = default;
};

inline std::size_t hashValue(const SalesDashboardQuery& query) {
  const auto count = [](const std::optional<Timestamp>& t) -> long long {
    return t ? static_cast<long long>(t->time_since_epoch().count()) : -1LL;
  };
  return state::hashOf(query.period, count(query.startDate), count(query.endDate));
}

extern const state::FutureProvider<nlohmann::json> dailySalesStatsProvider;
extern const state::FutureProvider<nlohmann::json> salesDashboardStatsProvider;
extern const state::FutureProviderFamily<nlohmann::json, SalesDashboardQuery> salesDashboardRangeProvider;
