/*
 * Keeps the invoice list and loads the sales figures, both through `OrderRepository`. The notifier
 * hands its page readers and options to `SalesListNotifier`; its loads then go through
 * `loadUnder`, while an e-invoicing submission goes through `listWrite` and puts the answered row
 * into the state. The dashboard figures keep nothing between runs and are asked for anew when the
 * tenant epoch or a watched record type changes.
 */
#include "providers/modules/sales_provider.hpp"

#include "data/services/write_outcome.hpp"
#include "providers/refresh_on_changes.hpp"
#include "providers/tenant_read.hpp"

// The customer id sits in the initial filters. With none, `cachedPageServes` answers true and the
// cached page may be used; with customer 7 it answers false.
InvoicesNotifier::InvoicesNotifier(std::shared_ptr<OrderRepository> repository, std::optional<std::int64_t> customerId)
    : SalesListNotifier(&InvoicesState::invoices,
                        {.pageSize = kPageSize, .cachedFirst = true, .resetPagingOnRefresh = true, .deferRefresh = true},
                        std::move(repository),
                        {.page = &OrderRepository::getInvoices,
                         .cachedPage = &OrderRepository::getCachedInvoices,
                         // A customer's invoices never come from the device's copy.
                         .cachedPageServes = [](const InvoiceFilters& filters) { return !filters.customerId; },
                         .watchedTypes = kWatchedTypes,
                         .name = "invoices",
                         .refreshName = "invoices refresh after changes"},
                        InvoiceFilters{.customerId = customerId}) {}

async::Task<void> InvoicesNotifier::loadInvoices(InvoicesLoad request) {
  std::optional<InvoiceFilters> filters;
  // Without `refresh` the other fields of the request are ignored. With it, a field left out
  // clears that filter, but the customer is carried over: for customer 7, a refresh with status
  // "paid" asks for the paid invoices of 7, not of the whole business.
  if (request.refresh) {
    filters = InvoiceFilters{.status = request.status,
                             .startDate = request.startDate,
                             .endDate = request.endDate,
                             .receivablesOnly = request.receivablesOnly,
                             .customerId = filters_.customerId};
  }
  // One load at a time: a refresh asked for meanwhile runs after it, with the newest stored filters.
  co_await loadUnder(std::move(filters));
}

async::Task<std::optional<Invoice>> InvoicesNotifier::submitToMraEis(Invoice invoice, bool force, std::string key,
                                                                     WriteFailure* failed) {
  // Keeps the notifier alive while the submission is awaited, since the lambda below uses `this`.
  auto self = shared_from_this();
  // Captures `invoice` and `key` by reference, which holds because both live in this coroutine's
  // frame until the await ends. The key is moved out, so the lambda is good for one call.
  auto submission = [this, &invoice, force, &key] {
    return repository_->submitInvoiceToMraEis(invoice.id, force, std::move(key));
  };
  const std::optional<Invoice> submitted = co_await listWrite<Invoice>(submission, failed);
  if (!submitted) co_return std::nullopt;
  // Copied after the await, so changes made to the list meanwhile are kept. With rows 4, 9 and 12
  // and an answer for 9, only the middle row is replaced; an invoice not listed is not added.
  std::vector<Invoice> rows = state().invoices;
  for (auto& listed : rows) {
    if (listed.id == submitted->id) listed = *submitted;
  }
  setState(state().copyWith({.invoices = std::move(rows), .isLoading = false, .clearError = true}));
  co_return submitted;
}

decltype(dailySalesStatsProvider) dailySalesStatsProvider =
    tenantRead<orderRepositoryProvider, &OrderRepository::getDailyStats, "order invoice payment">(
        {.name = "dailySalesStats"});

const state::FutureProvider<nlohmann::json> salesDashboardStatsProvider{
    [](state::Ref ref) -> async::Task<nlohmann::json> {
      ref.watch(tenantEpochProvider);
      refreshOnChanges(ref, "order invoice payment pos_session");
      auto repository = ref.read(orderRepositoryProvider);
      co_return co_await repository->getSalesDashboardStats();
    },
    {.name = "salesDashboardStats"}};

const state::FutureProviderFamily<nlohmann::json, SalesDashboardQuery> salesDashboardRangeProvider{
    [](state::Ref ref, SalesDashboardQuery query) -> async::Task<nlohmann::json> {
      ref.watch(tenantEpochProvider);
      refreshOnChanges(ref, "order invoice payment pos_session");
      auto repository = ref.read(orderRepositoryProvider);
      std::optional<std::string> period;
      // An empty period is passed on as none, so a query with only dates sends just the dates.
      if (!query.period.empty()) period = query.period;
      co_return co_await repository->getSalesDashboardStats(period, query.startDate, query.endDate);
    },
    {.name = "salesDashboardRange"}};
