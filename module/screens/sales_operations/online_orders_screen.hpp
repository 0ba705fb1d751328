#pragma once
// The orders customers place on the business's website (pickup, delivery, and table orders by QR code),
// moved by staff through their stages: received, preparing, ready, then done or cancelled. Two tabs, "To
// fulfil" (the open orders, read again every 10 seconds while the screen is shown, one read at a time)
// and "Completed". Marking an order done with money still due asks how it was paid. For a restaurant an
// order the kitchen marks ready, or a new preparation reminder, sounds the front alert once.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/loop.hpp"
#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "core/widgets/controller_listener.hpp"
#include "screens/verticals/restaurant/shared/restaurant_alerts.hpp"
#include "state/container.hpp"
#include "ui/consumer_view.hpp"
#include "ui/scrollbar.hpp"

namespace online_orders {

using Map = nlohmann::ordered_json;

// The value's text form; "" when the key is absent or null.
std::string _text(const Map& record, const char* key);
// The key's text as a decimal number; 0 when it does not parse.
double _num(const Map& record, const char* key);
// An ISO 8601 time in local time: "d MMM, HH:mm" with the day, else "HH:mm"; none when it does not parse.
std::optional<std::string> localTimeText(const std::string& iso, bool withDay);

struct NextStep {
  std::string icon;
  std::string label;
  std::string stage;
  bool operator==(const NextStep&) const = default;
};
// The button that moves the order on from its stage; none for "done", "cancelled" and unknown stages.
std::optional<NextStep> nextStep(const Map& order);
// Whether the red "Cancel" is offered: an active order with nothing paid.
bool mayCancel(const Map& order);
// "ready:<id>" for each kitchen-ready order, then "timer:<entry>" for each preparation reminder.
std::vector<std::string> alertEntries(const std::vector<Map>& openOrders);

}  // namespace online_orders

class OnlineOrdersScreen final : public ui::ConsumerStatefulView {
 public:
  using Map = online_orders::Map;
  static constexpr auto kPollEvery = std::chrono::seconds(10);

  void initState() override;
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

  // Reads both lists again.
  void _reload();
  // Moves the order to `stage`, asking first what the Part of the flow needs (the payment, a cancel).
  async::Task<void> _move(Map order, std::string stage);
  // How the balance was paid: "cash", "mobile_money", "card" or "bank_transfer"; none for "Not yet".
  async::Task<std::optional<std::string>> _askPayment(double balance);

  const std::set<std::int64_t>& busyOrders() const { return busy_; }

 private:
  ui::Node _list(ui::BuildContext& context, bool open);
  ui::Node topRow(ui::BuildContext& context);
  void poll();
  void openSettings();
  // The business whose alerts sound: a current business with the restaurant module on.
  std::optional<std::int64_t> alertBusiness();
  void heard(const std::vector<Map>& open);

  ui::TabController _tabs{2};
  ControllerListener<ui::TabController> tabListener_{_tabs, [this, alive = lifetime()] {
    if (alive) setState();
  }};
  async::ScopedTimer poll_;
  std::set<std::int64_t> busy_;
  RestaurantAlertBatch alerts_;
  state::ProviderSubscription openOrders_;
};
