/*
 * Lays this device's own work over what the server answers for the floor and the dashboard. Two
 * notifiers hold that work: overrides per table, and the sales whose writes still wait. The tables
 * load merges waiting checks and overrides into the server's list, then drops the overrides the
 * server confirms. The dashboard load first asks which sales still wait, then adds their sums, and
 * recounts the tables only while overrides exist. Both loads watch the notifiers they also change,
 * so the notifiers set a new state only when something differs; otherwise a load would keep
 * starting itself again.
 */
#include "providers/modules/restaurant_floor_providers.hpp"

#include <exception>
#include <memory>
#include <utility>

#include "async/log.hpp"
#include "data/services/offline_store_service.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/restaurant_providers.hpp"
#include "providers/modules/sync_provider.hpp"
#include "providers/refresh_on_changes.hpp"
#include "providers/tenant_read.hpp"

// ---- overrides ----

void RestaurantTableOverridesNotifier::put(std::int64_t tableId, RestaurantTableOverride entry) {
  // Changes go into a copy that is then set as a whole, so the state watchers hold is replaced,
  // not edited under them.
  RestaurantTableOverrides next = state();
  next[tableId] = std::move(entry);
  setState(std::move(next));
}

void RestaurantTableOverridesNotifier::markOccupied(std::int64_t tableId, std::int64_t orderId,
                                                    std::optional<std::string> orderNumber) {
  put(tableId, {.status = "occupied", .orderId = orderId, .orderNumber = std::move(orderNumber), .clearCurrentOrder = false});
}

void RestaurantTableOverridesNotifier::markCleaning(std::int64_t tableId) {
  put(tableId, {.status = "cleaning", .orderId = std::nullopt, .orderNumber = std::nullopt, .clearCurrentOrder = true});
}

void RestaurantTableOverridesNotifier::markAvailable(std::int64_t tableId) {
  put(tableId, {.status = "available", .orderId = std::nullopt, .orderNumber = std::nullopt, .clearCurrentOrder = true});
}

void RestaurantTableOverridesNotifier::clearTable(std::int64_t tableId) {
  // Without an override for the table nothing is set, so watchers do not load again for nothing.
  if (!state().contains(tableId)) return;
  RestaurantTableOverrides next = state();
  next.erase(tableId);
  setState(std::move(next));
}

void RestaurantTableOverridesNotifier::dropConfirmed(const std::vector<DiningTable>& serverTables) {
  RestaurantTableOverrides next = state();
  bool dropped = false;
  for (const DiningTable& table : serverTables) {
    const auto entry = next.find(table.id);
    // A table without an override, or whose status still differs from the server's, keeps what it
    // has.
    if (entry == next.end() || entry->second.status != table.status) continue;
    // Only an occupied override carries an order. Occupied by order 7 stays while the server
    // reports order 5 at that table, and goes once it reports 7; cleaning and available need the
    // status alone.
    if (entry->second.orderId && table.currentOrderId != entry->second.orderId) continue;
    next.erase(entry);
    dropped = true;
  }
  if (dropped) setState(std::move(next));
}

// ---- sales delta ----

void RestaurantSalesDeltaNotifier::publish() {
  // The sums are built afresh from the list each time, never subtracted from, so no rounding
  // remainder stays once the last sale goes and `isZero` holds again. Dine-in sales of 10 and 5.5
  // with a takeaway of 4 give 2 orders at 15.5 and 1 at 4.
  RestaurantSalesDelta delta;
  for (const Sale& sale : sales_) {
    if (sale.dineIn) {
      ++delta.dineInOrders;
      delta.dineInRevenue += sale.amount;
    } else {
      ++delta.takeawayOrders;
      delta.takeawayRevenue += sale.amount;
    }
  }
  if (delta != state()) setState(delta);
}

void RestaurantSalesDeltaNotifier::addSale(const std::string& orderType, double amount,
                                           std::optional<std::string> waitingKey) {
  if (orderType != "dine_in" && orderType != "takeaway") return;
  // No key means the server has the sale already; adding it here would count it twice.
  if (!waitingKey) return;
  sales_.push_back(Sale{.key = std::move(*waitingKey), .dineIn = orderType == "dine_in", .amount = amount});
  publish();
}

std::vector<std::string> RestaurantSalesDeltaNotifier::saleKeys() const {
  std::vector<std::string> keys;
  for (const Sale& sale : sales_) keys.push_back(sale.key);
  return keys;
}

void RestaurantSalesDeltaNotifier::keepWaiting(const std::set<std::string>& waitingKeys) {
  std::erase_if(sales_, [&waitingKeys](const Sale& sale) { return !waitingKeys.contains(sale.key); });
  publish();
}

// ---- what the loads lay over the server's answers ----

std::vector<DiningTable> withLocalTableChanges(std::vector<DiningTable> tables,
                                               const std::map<std::int64_t, std::string>& changedHere,
                                               const RestaurantTableOverrides& overrides) {
  // The order matters: a waiting check sets only the status, and an override is applied last and
  // wins. A table the server calls available, occupied by a waiting check and overridden as
  // cleaning, comes out as cleaning with its current order removed.
  for (DiningTable& table : tables) {
    if (const auto changed = changedHere.find(table.id); changed != changedHere.end()) table.status = changed->second;
    const auto entry = overrides.find(table.id);
    if (entry == overrides.end()) continue;
    const RestaurantTableOverride& override = entry->second;
    table = table.copyWith({.status = override.status,
                            .currentOrderId = override.orderId,
                            .currentOrderNumber = override.orderNumber,
                            .clearCurrentOrder = override.clearCurrentOrder});
  }
  return tables;
}

RestaurantDashboard withLocalFigures(RestaurantDashboard dashboard, const RestaurantSalesDelta& delta,
                                     const std::vector<DiningTable>* tables) {
  if (!delta.isZero()) {
    dashboard.todayDineInOrders += delta.dineInOrders;
    dashboard.todayDineInRevenue += delta.dineInRevenue;
    dashboard.todayTakeawayOrders += delta.takeawayOrders;
    dashboard.todayTakeawayRevenue += delta.takeawayRevenue;
  }
  if (!tables || tables->empty()) return dashboard;
  // The server's three counts are replaced, not added to, so they start from zero. A table in
  // another status, such as cleaning, counts in none: one available, one occupied and one cleaning
  // give 1, 1 and 0.
  dashboard.tablesAvailable = 0;
  dashboard.tablesOccupied = 0;
  dashboard.tablesReserved = 0;
  for (const DiningTable& table : *tables) {
    if (table.status == "available") ++dashboard.tablesAvailable;
    if (table.status == "occupied") ++dashboard.tablesOccupied;
    if (table.status == "reserved") ++dashboard.tablesReserved;
  }
  return dashboard;
}


const state::StateNotifierProvider<RestaurantTableOverridesNotifier> restaurantTableOverridesProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      return std::make_shared<RestaurantTableOverridesNotifier>();
    },
    {.name = "restaurantTableOverrides"}};

const state::StateNotifierProvider<RestaurantSalesDeltaNotifier> restaurantSalesDeltaProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      return std::make_shared<RestaurantSalesDeltaNotifier>();
    },
    {.name = "restaurantSalesDelta"}};

const state::FutureProvider<std::vector<DiningTable>> restaurantTablesProvider{
    [](state::Ref ref) -> async::Task<std::vector<DiningTable>> {
      ref.watch(tenantEpochProvider);
      ref.watch(offlineSyncedProvider);
      refreshOnChanges(ref, "dining_table service_check");
      const RestaurantTableOverrides overrides = ref.watch(restaurantTableOverridesProvider);
      // The shared pointer keeps the notifier alive across the awaits below, even if its provider
      // makes a new one meanwhile.
      auto overridesHolder = std::static_pointer_cast<RestaurantTableOverridesNotifier>(
          ref.read(restaurantTableOverridesProvider.notifier()).shared_from_this());
      auto floor = ref.read(restaurantRepositoryProvider);
      auto service = ref.read(restaurantServiceRepositoryProvider);

      std::vector<DiningTable> tables = co_await readAgainOnServerReturn(ref, floor->getTables());
      std::map<std::int64_t, std::string> changedHere;
      try {
        // A failure here costs only the waiting checks' statuses: the map stays empty and the
        // server's tables are still shown with the overrides.
        changedHere = co_await service->tablesChangedHere();
      } catch (const std::exception& error) {
        async::logDebug("the tables of this device's waiting checks could not be read: {}", error.what());
      }
      // `tables` is passed as a copy because the server's own list is needed again below. Checking
      // the overrides against `shown` would match each with itself and drop them all at once.
      std::vector<DiningTable> shown = withLocalTableChanges(tables, changedHere, overrides);
      // The overrides the server now agrees with go (the list reloads once more, to the same result).
      overridesHolder->dropConfirmed(tables);
      co_return shown;
    },
    {.name = "restaurantTables"}};

const state::FutureProvider<RestaurantDashboard> restaurantDashboardProvider{
    [](state::Ref ref) -> async::Task<RestaurantDashboard> {
      ref.watch(tenantEpochProvider);
      refreshOnChanges(ref, "dining_table kitchen_order service_check order");
      const bool overridden = !ref.watch(restaurantTableOverridesProvider).empty();
      // The value is not used here; watching it makes a new waiting sale load the dashboard again.
      // The figures are read from the holder later, after the sales have been checked.
      ref.watch(restaurantSalesDeltaProvider);
      auto deltaHolder = std::static_pointer_cast<RestaurantSalesDeltaNotifier>(
          ref.read(restaurantSalesDeltaProvider.notifier()).shared_from_this());
      auto floor = ref.read(restaurantRepositoryProvider);
      std::optional<decltype(ref.watch(restaurantTablesProvider.future()))> tablesLoad;
      // The table list is watched only while there are overrides; without them the server's own
      // table counts are used.
      if (overridden) tablesLoad.emplace(ref.watch(restaurantTablesProvider.future()));

      RestaurantDashboard dashboard = co_await readAgainOnServerReturn(ref, floor->getDashboard());
      RestaurantSalesDeltaNotifier& delta = *deltaHolder;
      // Only the sales still waiting add to the server's figures; those it has by now count there.
      if (delta.hasWaitingSales()) {
        try {
          std::set<std::string> waiting;
          for (const std::string& key : delta.saleKeys()) {
            if (co_await writeWaitsOnDevice(key)) waiting.insert(key);
          }
          // Reached only when every key got its answer. If one question throws, no sale is dropped
          // and all go on counting as waiting.
          delta.keepWaiting(waiting);
        } catch (const std::exception& error) {
          async::logDebug("the waiting sales could not be read: {}", error.what());
        }
      }
      // The state is read after `keepWaiting`, so a sale found to have left the queue is no longer
      // added to the server's figures.
      if (!tablesLoad) co_return withLocalFigures(std::move(dashboard), delta.state(), nullptr);
      std::vector<DiningTable> tables;
      try {
        // When this throws, `tables` stays empty, which `withLocalFigures` treats like no list.
        tables = co_await std::move(*tablesLoad);
      } catch (const std::exception&) {
        // Counted as no list: the server's table counts stand.
      }
      co_return withLocalFigures(std::move(dashboard), delta.state(), &tables);
    },
    {.name = "restaurantDashboard"}};

// `decltype` repeats the type declared in the header, const included. The last template argument
// names the change type that loads the kitchen orders again.
decltype(restaurantKitchenOrdersProvider) restaurantKitchenOrdersProvider =
    tenantRead<restaurantRepositoryProvider, &RestaurantRepository::getActiveKitchenOrders, "kitchen_order">(
        {.name = "restaurantKitchenOrders"});
