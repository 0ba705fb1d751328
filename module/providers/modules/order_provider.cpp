#include "providers/modules/order_provider.hpp"

#include "async/log.hpp"
#include "data/services/sync_service.hpp"
#include "providers/modules/paged_list_state.hpp"
#include "providers/refresh_on_changes.hpp"

OrdersState OrdersState::copyWith(Change change) const {
  return paged_list::copyWith(*this, std::move(change), &OrdersState::orders, &Change::orders);
}

OrdersNotifier::OrdersNotifier(std::shared_ptr<OrderRepository> repository)
    : SafeStateNotifier(OrdersState{}), repository_(std::move(repository)) {
  // The subscription ends with the holder (dispose or destruction), so `this` is alive in the callback.
  _changesSubscription = SyncService::instance().changesFor(kWatchedTypes).listen([this](const RealtimeEvent&) {
    if (!_loadRequested || !mounted()) return;
    notices_.call([this] { async::spawn(_refreshAfterSync(), "orders refresh after changes"); });
  });
}

OrdersNotifier::~OrdersNotifier() {
  _changesSubscription.cancel();
  notices_.cancel();
}

void OrdersNotifier::dispose() {
  _changesSubscription.cancel();
  notices_.cancel();
}

OrderFilters OrdersNotifier::storedFilters() const {
  return OrderFilters{.search = search_, .startDate = startDate_, .endDate = endDate_, .status = status_, .cashierId = cashierId_,
                      .source = source_};
}

async::Task<void> OrdersNotifier::loadOrders(OrdersLoad load) {
  auto self = shared_from_this();
  bool filtersChanged = false;
  if (load.refresh) {
    filtersChanged = load.status != status_ || load.startDate != startDate_ || load.endDate != endDate_ ||
                     load.source != source_ || load.cashierId != cashierId_ || load.search != search_;
    status_ = load.status;
    startDate_ = load.startDate;
    endDate_ = load.endDate;
    source_ = load.source;
    cashierId_ = load.cashierId;
    search_ = load.search;
  }
  if (!filtersChanged && (state().isLoading || state().isLoadingMore)) {
    if (load.refresh) _pendingRefresh = true;
    co_return;
  }
  if (!load.refresh && !state().hasMore) co_return;

  const int generation = ++_loadGeneration;
  const int page = load.refresh ? 1 : state().currentPage;
  if (filtersChanged) _pendingRefresh = false;
  _loadRequested = true;
  const OrderFilters filters = storedFilters();

  if (load.refresh) {
    const bool keepRows = !state().orders.empty() && !filtersChanged;
    std::vector<Order> rows = keepRows ? state().orders : std::vector<Order>{};
    setState(state().copyWith({.orders = std::move(rows),
                               .isLoading = true,
                               .isLoadingMore = false,
                               .hasMore = true,
                               .currentPage = 1,
                               .clearError = true}));
    // The device's first page is not searched: with a search the list waits for the searched answer.
    if (!keepRows && !filters.search) {
      std::vector<Order> cached;
      try {
        cached = co_await repository_->getCachedOrders(filters);
      } catch (const std::exception& error) {
        async::logDebug("orders: the cached first page could not be read: {}", error.what());
      }
      if (!mounted() || superseded(generation)) co_return;
      if (!cached.empty()) setState(state().copyWith({.orders = std::move(cached)}));
    }
  } else {
    setState(state().copyWith({.isLoadingMore = true, .clearError = true}));
  }
  if (!mounted() || superseded(generation)) co_return;

  std::optional<std::string> failure;
  std::vector<Order> answer;
  try {
    answer = co_await repository_->getOrders(kPageSize, page, filters);
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (!mounted() || superseded(generation)) co_return;
  const bool full = answer.size() >= static_cast<std::size_t>(kPageSize);
  setState(state().copyWith(paged_list::pageAnswered(state(), &OrdersState::orders, &OrdersState::Change::orders, std::move(failure),
                                                     std::move(answer), load.refresh, full, page)));
  if (_pendingRefresh && mounted()) {
    _pendingRefresh = false;
    async::spawn(refresh(), "orders pending refresh");
  }
}

async::Task<void> OrdersNotifier::loadMoreOrders() {
  OrdersLoad more{.refresh = false};
  co_await loadOrders(std::move(more));
}

async::Task<void> OrdersNotifier::refresh() {
  OrdersLoad again{.refresh = true, .status = status_, .startDate = startDate_, .endDate = endDate_,
                   .cashierId = cashierId_, .source = source_, .search = search_};
  co_await loadOrders(std::move(again));
}

async::Task<void> OrdersNotifier::_refreshAfterSync() {
  auto self = shared_from_this();
  if (state().isLoading || state().isLoadingMore) co_await async::sleep(kBusyDelay);
  if (mounted()) co_await refresh();
}

async::Task<std::optional<Order>> OrdersNotifier::createOrder(CheckoutRequest request) {
  auto self = shared_from_this();
  setState(state().copyWith({.isLoading = true, .clearError = true}));
  std::optional<std::string> failure;
  std::optional<Order> order;
  try {
    order = co_await repository_->createOrder(std::move(request));
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (failure) {
    setState(state().copyWith({.isLoading = false, .error = failure}));
    co_return std::nullopt;
  }
  // The sale goes first in the list a screen has loaded. A till that never showed the list keeps none, so
  // its sales do not pile up in memory and no sale pays for copying the ones before it.
  if (!_loadRequested) {
    setState(state().copyWith({.isLoading = false}));
    co_return order;
  }
  std::vector<Order> rows;
  rows.reserve(state().orders.size() + 1);
  rows.push_back(*order);
  for (const auto& listed : state().orders) {
    if (listed.id != order->id) rows.push_back(listed);
  }
  setState(state().copyWith({.orders = std::move(rows), .isLoading = false}));
  co_return order;
}

async::Task<bool> OrdersNotifier::updateOrderStatus(std::int64_t orderId, std::string status) {
  auto self = shared_from_this();
  std::optional<std::string> failure;
  try {
    co_await repository_->updateOrderStatus(orderId, std::move(status));
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (failure) {
    setState(state().copyWith({.error = failure}));
    co_return false;
  }
  co_await refresh();
  co_return true;
}

const state::FutureProviderFamily<std::vector<Order>, std::int64_t> sessionOrdersProvider{
    [](state::Ref ref, std::int64_t sessionId) -> async::Task<std::vector<Order>> {
      ref.watch(tenantEpochProvider);
      refreshOnChanges(ref, "order invoice payment pos_session");
      auto repository = ref.read(orderRepositoryProvider);
      const auto& user = ref.read(authProvider).user;
      std::optional<std::int64_t> cashierId;
      if (user) cashierId = user->id;
      co_return co_await repository->getSessionOrders(cashierId, sessionId);
    },
    {.name = "sessionOrders", .autoDispose = true}};
