#include "providers/modules/sales_provider.hpp"

#include "async/log.hpp"
#include "data/services/sync_service.hpp"
#include "providers/modules/paged_list_state.hpp"
#include "providers/refresh_on_changes.hpp"

InvoicesState InvoicesState::copyWith(Change change) const {
  return paged_list::copyWith(*this, std::move(change), &InvoicesState::invoices, &Change::invoices);
}

InvoicesNotifier::InvoicesNotifier(std::shared_ptr<OrderRepository> repository, std::optional<std::int64_t> customerId)
    : SafeStateNotifier(InvoicesState{}), repository_(std::move(repository)), customerId_(customerId) {
  // The subscription ends with the holder (dispose or destruction), so `this` is alive in the callback.
  _changesSubscription = SyncService::instance().changesFor(kWatchedTypes).listen([this](const RealtimeEvent&) {
    if (!_loadRequested || !mounted()) return;
    notices_.call([this] { async::spawn(_refreshAfterSync(), "invoices refresh after changes"); });
  });
}

InvoicesNotifier::~InvoicesNotifier() {
  _changesSubscription.cancel();
  notices_.cancel();
}

void InvoicesNotifier::dispose() {
  _changesSubscription.cancel();
  notices_.cancel();
}

async::Task<void> InvoicesNotifier::loadInvoices(InvoicesLoad load) {
  auto self = shared_from_this();
  bool filtersChanged = false;
  if (load.refresh) {
    filtersChanged = load.receivablesOnly != receivablesOnly_ || load.status != status_ ||
                     load.startDate != startDate_ || load.endDate != endDate_;
    receivablesOnly_ = load.receivablesOnly;
    status_ = load.status;
    startDate_ = load.startDate;
    endDate_ = load.endDate;
  }
  // One load at a time: a refresh asked for meanwhile runs after it, with the newest stored filters.
  if (state().isLoading || state().isLoadingMore) {
    if (load.refresh) _pendingRefresh = true;
    co_return;
  }
  if (!load.refresh && !state().hasMore) co_return;

  const int page = load.refresh ? 1 : state().currentPage;
  _loadRequested = true;
  const InvoiceFilters filters{.status = status_,
                               .startDate = startDate_,
                               .endDate = endDate_,
                               .receivablesOnly = receivablesOnly_,
                               .customerId = customerId_};

  if (load.refresh) {
    const bool keepRows = !state().invoices.empty() && !filtersChanged;
    std::vector<Invoice> rows = keepRows ? state().invoices : std::vector<Invoice>{};
    setState(state().copyWith({.invoices = std::move(rows),
                               .isLoading = true,
                               .isLoadingMore = false,
                               .hasMore = true,
                               .currentPage = 1,
                               .clearError = true}));
    // A customer's invoices never come from the device's copy.
    if (!keepRows && !customerId_) {
      std::vector<Invoice> cached;
      try {
        cached = co_await repository_->getCachedInvoices(filters);
      } catch (const std::exception& error) {
        async::logDebug("invoices: the cached first page could not be read: {}", error.what());
      }
      if (!cached.empty()) setState(state().copyWith({.invoices = std::move(cached)}));
    }
  } else {
    setState(state().copyWith({.isLoadingMore = true, .clearError = true}));
  }

  std::optional<std::string> failure;
  std::vector<Invoice> answer;
  try {
    answer = co_await repository_->getInvoices(kPageSize, page, filters);
  } catch (const std::exception& error) {
    failure = error.what();
  }
  const bool full = answer.size() == static_cast<std::size_t>(kPageSize);
  setState(state().copyWith(paged_list::pageAnswered(state(), &InvoicesState::invoices, &InvoicesState::Change::invoices, std::move(failure),
                                                     std::move(answer), load.refresh, full, page)));
  if (_pendingRefresh && mounted()) {
    _pendingRefresh = false;
    async::spawn(refresh(), "invoices pending refresh");
  }
}

async::Task<void> InvoicesNotifier::refresh() {
  InvoicesLoad again{.refresh = true,
                     .receivablesOnly = receivablesOnly_,
                     .status = status_,
                     .startDate = startDate_,
                     .endDate = endDate_};
  co_await loadInvoices(std::move(again));
}

async::Task<void> InvoicesNotifier::_refreshAfterSync() {
  auto self = shared_from_this();
  if (state().isLoading || state().isLoadingMore) co_await async::sleep(OrdersNotifier::kBusyDelay);
  if (mounted()) co_await refresh();
}

async::Task<std::optional<Invoice>> InvoicesNotifier::submitToMraEis(Invoice invoice, bool force) {
  auto self = shared_from_this();
  setState(state().copyWith({.isLoading = true, .clearError = true}));
  std::optional<std::string> failure;
  std::optional<Invoice> submitted;
  try {
    submitted = co_await repository_->submitInvoiceToMraEis(invoice.id, force);
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (failure) {
    setState(state().copyWith({.isLoading = false, .error = failure}));
    co_return std::nullopt;
  }
  std::vector<Invoice> rows = state().invoices;
  for (auto& listed : rows) {
    if (listed.id == submitted->id) listed = *submitted;
  }
  setState(state().copyWith({.invoices = std::move(rows), .isLoading = false, .clearError = true}));
  co_return submitted;
}

const state::FutureProvider<nlohmann::json> dailySalesStatsProvider{
    [](state::Ref ref) -> async::Task<nlohmann::json> {
      ref.watch(tenantEpochProvider);
      refreshOnChanges(ref, "order invoice payment");
      auto repository = ref.read(orderRepositoryProvider);
      co_return co_await repository->getDailyStats();
    },
    {.name = "dailySalesStats"}};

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
      if (!query.period.empty()) period = query.period;
      co_return co_await repository->getSalesDashboardStats(period, query.startDate, query.endDate);
    },
    {.name = "salesDashboardRange"}};
