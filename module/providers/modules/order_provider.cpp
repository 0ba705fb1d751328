#include "providers/modules/order_provider.hpp"

#include "data/services/write_outcome.hpp"
#include "providers/refresh_on_changes.hpp"

OrdersNotifier::OrdersNotifier(std::shared_ptr<OrderRepository> repository)
    : SalesListNotifier(&OrdersState::orders,
                        {.pageSize = kPageSize,
                         .cachedFirst = true,
                         .resetPagingOnRefresh = true,
                         .deferRefresh = true,
                         .newFiltersRestart = true},
                        std::move(repository),
                        {.page = &OrderRepository::getOrders,
                         .cachedPage = &OrderRepository::getCachedOrders,
                         // The device's first page is not searched: with a search the list waits for the
                         // searched answer.
                         .cachedPageServes = [](const OrderFilters& filters) { return !filters.search; },
                         .watchedTypes = kWatchedTypes,
                         .name = "orders",
                         .refreshName = "orders refresh after changes"}) {}

async::Task<void> OrdersNotifier::loadOrders(OrdersLoad request) {
  std::optional<OrderFilters> filters;
  if (request.refresh) {
    filters = OrderFilters{.search = request.search,
                           .startDate = request.startDate,
                           .endDate = request.endDate,
                           .status = request.status,
                           .cashierId = request.cashierId,
                           .source = request.source};
  }
  co_await loadUnder(std::move(filters));
}

async::Task<void> OrdersNotifier::loadMoreOrders() {
  OrdersLoad more{.refresh = false};
  co_await loadOrders(std::move(more));
}

async::Task<std::optional<Order>> OrdersNotifier::createOrder(CheckoutRequest request) {
  auto self = shared_from_this();
  auto sale = [this, &request] { return repository_->createOrder(std::move(request)); };
  const std::optional<Order> order = co_await listWrite<Order>(sale);
  if (!order) co_return std::nullopt;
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

async::Task<WriteFailure> OrdersNotifier::updateOrderStatus(std::int64_t orderId, std::string status) {
  auto self = shared_from_this();
  WriteFailure failed;
  try {
    co_await repository_->updateOrderStatus(orderId, std::move(status));
  } catch (const std::exception& error) {
    failed = writeFailureFrom(error);
    if (failed.outcome == WriteOutcome::unknown) failed.message = kMayHaveBeenRecorded;
  }
  if (failed.failure) {
    // Perhaps changed, or refused as the sale moved on: the list is read again to show what the server holds.
    if (failed.leavesPageStale()) async::spawn(refresh(), "orders after a failed status change");
    setState(state().copyWith({.error = *failed.message}));
    co_return failed;
  }
  co_await refresh();
  co_return failed;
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
