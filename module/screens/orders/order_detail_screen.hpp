#pragma once
// One sale at "/sales/orders/:id": who bought, when, how it was paid, what was sold and its details, with
// the actions its state allows: completing it (asked first when it is not paid in full), cancelling it (for
// a user with the right; the question names what was already paid), reprinting or previewing its receipt,
// sending the receipt link, raising an invoice and opening its customer. An order handed over by the list
// shows at once while the server's copy loads.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/models/pos/order.hpp"
#include "state/provider.hpp"
#include "ui/consumer_view.hpp"

// "/sales/orders/" and the id.
std::string orderRoute(std::int64_t orderId);

// The order as `OrderRepository::getOrder` reads it; released when no screen shows it.
extern const state::FutureProviderFamily<Order, std::int64_t> orderDetailProvider;

namespace order_detail {

enum class Action { markComplete, receipt, sendReceiptLink, invoice, openCustomer, cancelSale };

struct ActionFace {
  const char* label;
  bool primary;
  bool destructive;
  bool disabledWhileBusy;
};
ActionFace faceOf(Action action);

// The actions the order allows, in the bar's order; "Cancel sale" only with `mayCancel`.
std::vector<Action> actionsFor(const Order& order, bool mayCancel);

// "Dine in", "Takeaway", "Delivery", "Service".
std::string orderTypeLabel(OrderType type);
// The payment method's name, else the code in words ("On credit" for "credit"), else "-".
std::string paymentMethodLabel(const Order& order);
// "Paid", "Part paid", "Not paid", "Refunded".
std::string paymentStatusLabel(PaymentStatus status);
// "1 line", "0 lines", "3 lines".
std::string lineCountText(std::size_t lines);
// "d MMM yyyy, HH:mm" in local time; "-" for none.
std::string dateText(std::optional<Timestamp> at);
// What the total exceeds the paid amount by; 0 when paid in full or over.
double balanceDue(const Order& order);

}  // namespace order_detail

struct OrderDetailProps {
  std::int64_t orderId = 0;
  std::optional<Order> order = {};
};

class OrderDetailScreen final : public ui::ConsumerStatefulViewOf<OrderDetailProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  bool busy() const { return busy_; }

  async::Task<void> _updateStatus(Order order, std::string status);
  async::Task<void> _markComplete(Order order);
  async::Task<void> _cancel(Order order);
  async::Task<void> _generateInvoice(Order order);
  async::Task<void> _openReceipt(Order order);
  void _reload();

 private:
  ui::Node body(ui::BuildContext& context, const Order& order);
  ui::Node header(ui::BuildContext& context, const Order& order);
  ui::Node actionBar(const Order& order);
  void run(async::Task<void> task, const char* what);
  void sendReceiptLink(const Order& order);
  void openCustomer(const Order& order);
  async::Task<bool> ask(std::string title, std::string message, std::string keep, std::string confirm, bool destructive);

  bool busy_ = false;
};
