#include "providers/modules/order_provider.hpp"

#include "async/log.hpp"
#include "data/services/sync_service.hpp"
#include "providers/refresh_on_changes.hpp"

OrdersState OrdersState::copyWith(Change change) const {
  return pagedStateWith(*this, std::move(change), &OrdersState::orders, &Change::orders);
}

OrdersNotifier::OrdersNotifier(std::shared_ptr<OrderRepository> repository)
    : PagedListNotifier(&OrdersState::orders, {.pageSize = kPageSize,
                                               .cachedFirst = true,
                                               .resetPagingOnRefresh = true,
                                               .deferRefresh = true,
                                               .newFiltersRestart = true}),
      repository_(std::move(repository)) {
  // The subscription ends with the holder (dispose or destruction), so `this` is alive in the callback.
  _changesSubscription = SyncService::instance().changesFor(kWatchedTypes).listen([this](const RealtimeEvent&) {
    if (loadCounter() == 0 || !mounted()) return;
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

async::Task<void> OrdersNotifier::loadOrders(OrdersLoad request) {
  auto self = shared_from_this();
  bool filtersChanged = false;
  if (request.refresh) {
    filtersChanged = request.status != status_ || request.startDate != startDate_ || request.endDate != endDate_ ||
                     request.source != source_ || request.cashierId != cashierId_ || request.search != search_;
    status_ = request.status;
    startDate_ = request.startDate;
    endDate_ = request.endDate;
    source_ = request.source;
    cashierId_ = request.cashierId;
    search_ = request.search;
  }
  co_await load(request.refresh, filtersChanged);
}

async::Task<std::vector<Order>> OrdersNotifier::fetchPage(int page, OrdersState) {
  const OrderFilters filters = storedFilters();
  co_return co_await repository_->getOrders(kPageSize, page, filters);
}

async::Task<std::vector<Order>> OrdersNotifier::fetchCachedPage(int page, OrdersState) {
  // The device's first page is not searched: with a search the list waits for the searched answer.
  if (page > 1 || search_) co_return std::vector<Order>{};
  const OrderFilters filters = storedFilters();
  async::Task<std::vector<Order>> read = repository_->getCachedOrders(filters);
  co_return co_await cachedPageOrNone(std::move(read), "orders");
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
  if (busy()) co_await async::sleep(kBusyDelay);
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
  if (loadCounter() == 0) {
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
