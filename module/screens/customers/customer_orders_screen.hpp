#pragma once
// One customer's sales orders at "/customers/:id/orders": who the customer is, how many orders they placed,
// what they spent and still owe, and each order with its lines, payment state and balance. Read-only; the
// orders are the first page of 200 the server (or, offline, the device) answers for the customer.

#include <cstdint>
#include <optional>
#include <vector>

#include "data/models/pos/order.hpp"
#include "state/provider.hpp"
#include "ui/consumer_view.hpp"

// The customer's orders, newest first; kept per customer until refreshed or the business changes.
extern const state::FutureProviderFamily<std::vector<Order>, std::int64_t> customerOrdersProvider;

struct CustomerOrderFigures {
  int orders = 0;
  double totalSpent = 0;  // cancelled and refunded orders left out
  double stillOwed = 0;   // per order, what the total exceeds the paid amount by
  bool operator==(const CustomerOrderFigures&) const = default;
};
CustomerOrderFigures customerOrderFigures(const std::vector<Order>& orders);
// What an order's card shows as its balance: the total less the paid amount when above half a cent and the
// order is not cancelled; none otherwise.
std::optional<double> customerOrderBalance(const Order& order);

struct CustomerOrdersScreenProps {
  std::int64_t customerId = 0;
};

class CustomerOrdersScreen final : public ui::ConsumerStatefulViewOf<CustomerOrdersScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  void refresh();
};
