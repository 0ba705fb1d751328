#pragma once
// What the floor and the restaurant dashboard watch: the dining tables, the dashboard figures and the
// kitchen orders under way, each loaded through `RestaurantRepository`, and two holders of this device's own
// work that the server may not know yet: table overrides (a table the till or the floor just took or
// freed) and the sales this device made that still wait to reach the server.
//
// All of them start again, empty, on a business switch or a sign-out (they watch the tenant epoch).
//
//   const auto& tables = watch(restaurantTablesProvider);
//   read(restaurantTableOverridesProvider.notifier()).markOccupied(tableId, order.id, order.orderNumber);

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/models/restaurant/restaurant_floor.hpp"
#include "state/provider.hpp"
#include "state/state_notifier.hpp"

struct RestaurantTableOverride {
  std::string status;  // "occupied", "cleaning" or "available"
  std::optional<std::int64_t> orderId = std::nullopt;
  std::optional<std::string> orderNumber = std::nullopt;
  // The table's current order is removed when the override is laid over it.
  bool clearCurrentOrder = false;
  bool operator==(const RestaurantTableOverride&) const = default;
};

// Table id → override.
using RestaurantTableOverrides = std::map<std::int64_t, RestaurantTableOverride>;

class RestaurantTableOverridesNotifier : public state::SafeStateNotifier<RestaurantTableOverrides> {
 public:
  RestaurantTableOverridesNotifier() : SafeStateNotifier(RestaurantTableOverrides{}) {}

  // Each replaces any earlier override of the table.
  void markOccupied(std::int64_t tableId, std::int64_t orderId, std::optional<std::string> orderNumber);
  void markCleaning(std::int64_t tableId);
  void markAvailable(std::int64_t tableId);
  void clearTable(std::int64_t tableId);
  // Drops the overrides the server's tables now agree with (the same status, and for an occupied table
  // the same order), so that later changes from other devices show. Tells watchers only when one went.
  void dropConfirmed(const std::vector<DiningTable>& serverTables);

 private:
  void put(std::int64_t tableId, RestaurantTableOverride entry);
};

struct RestaurantSalesDelta {
  std::int64_t dineInOrders = 0;
  double dineInRevenue = 0;
  std::int64_t takeawayOrders = 0;
  double takeawayRevenue = 0;

  bool isZero() const { return dineInOrders == 0 && dineInRevenue == 0 && takeawayOrders == 0 && takeawayRevenue == 0; }
  bool operator==(const RestaurantSalesDelta&) const = default;
};

// The dine-in and takeaway sales of this device that still wait in a queue, summed. A sale the server
// already has adds nothing: its dashboard counts it.
class RestaurantSalesDeltaNotifier : public state::SafeStateNotifier<RestaurantSalesDelta> {
 public:
  RestaurantSalesDeltaNotifier() : SafeStateNotifier(RestaurantSalesDelta{}) {}

  // A sale of "dine_in" or "takeaway"; `waitingKey` is the key of its queued write (the checkout key),
  // none when it reached the server at once. Any other order type changes nothing.
  void addSale(const std::string& orderType, double amount, std::optional<std::string> waitingKey);
  // The keys of the sales' queued writes, to be asked whether they still wait (`writeWaitsOnDevice`).
  std::vector<std::string> saleKeys() const;
  // Keeps only the sales whose queued writes are among `waitingKeys`.
  void keepWaiting(const std::set<std::string>& waitingKeys);
  bool hasWaitingSales() const { return !sales_.empty(); }

 private:
  struct Sale {
    std::string key;
    bool dineIn;
    double amount;
  };
  void publish();
  std::vector<Sale> sales_;
};

// The server's tables with this device's waiting checks (occupied, or cleaning once paid) and then the
// overrides laid over them.
std::vector<DiningTable> withLocalTableChanges(std::vector<DiningTable> tables,
                                               const std::map<std::int64_t, std::string>& changedHere,
                                               const RestaurantTableOverrides& overrides);
// The server's dashboard with the waiting sales added and, when `tables` is given (overrides exist), the
// table counts taken from it; an empty list leaves them.
RestaurantDashboard withLocalFigures(RestaurantDashboard dashboard, const RestaurantSalesDelta& delta,
                                     const std::vector<DiningTable>* tables);

extern const state::StateNotifierProvider<RestaurantTableOverridesNotifier> restaurantTableOverridesProvider;
extern const state::StateNotifierProvider<RestaurantSalesDeltaNotifier> restaurantSalesDeltaProvider;
extern const state::FutureProvider<std::vector<DiningTable>> restaurantTablesProvider;
extern const state::FutureProvider<RestaurantDashboard> restaurantDashboardProvider;
extern const state::FutureProvider<std::vector<KitchenOrder>> restaurantKitchenOrdersProvider;
