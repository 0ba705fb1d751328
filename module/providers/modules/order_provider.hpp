#pragma once
// The orders state of the sales screens: `OrdersState` held by `OrdersNotifier` (`ordersProvider`, kept for
// the business and replaced on every business switch), paged 20 at a time from `OrderRepository`, with the
// device's cached first page shown at once when the filters change; the till records its sales through it.
// A burst of change notices of orders, invoices and payments reloads the list once, and only after a screen
// loaded it. `sessionOrdersProvider` gives one cash session's orders on the device.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "data/repositories/order_repository.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/sales_list_notifier.hpp"
#include "providers/paged_list_notifier.hpp"
#include "state/provider.hpp"

TAVRIN_SALES_LIST_STATE(OrdersState, Order, orders);

// The filters of a load; on a refresh they replace the stored ones (an absent one as none).
struct OrdersLoad {
  bool refresh = true;
  std::optional<std::string> status = {};
  std::optional<Timestamp> startDate = {};
  std::optional<Timestamp> endDate = {};
  std::optional<std::int64_t> cashierId = {};
  std::optional<std::string> source = {};
  // Sent to the server (and applied to the device's copy offline) with the other filters.
  std::optional<std::string> search = {};
};

class OrdersNotifier : public SalesListNotifier<OrdersState, Order, OrderFilters> {
 public:
  static constexpr const char* kWatchedTypes = "order invoice payment";

  explicit OrdersNotifier(std::shared_ptr<OrderRepository> repository);

  // Page 1 with the given filters (a refresh), or the next page with the stored ones.
  async::Task<void> loadOrders(OrdersLoad load = {});
  async::Task<void> loadMoreOrders();
  // Records a sale; the new order goes first in the list once a screen has loaded it (before that the list
  // stays empty). None, with the failure in `error`, on failure.
  async::Task<std::optional<Order>> createOrder(CheckoutRequest request);
  // The status change (a decision), then a refresh. What became of this change: its failure, which also goes
  // in `error` (after an unknown outcome, that it may have been recorded). A failure that leaves the list
  // stale (`leavesPageStale`) refreshes it without holding the caller.
  async::Task<WriteFailure> updateOrderStatus(std::int64_t orderId, std::string status);
};

inline const state::Provider orderRepositoryProvider{[](state::Ref&) { return std::make_shared<OrderRepository>(); },
                                                     {.name = "orderRepository"}};

inline const state::StateNotifierProvider ordersProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      return std::make_shared<OrdersNotifier>(ref.read(orderRepositoryProvider));
    },
    {.name = "orders"}};

// One cash session's orders on the device, of the signed-in cashier (read, not watched) and those without a
// cashier; released when no screen shows them.
extern const state::FutureProviderFamily<std::vector<Order>, std::int64_t> sessionOrdersProvider;
