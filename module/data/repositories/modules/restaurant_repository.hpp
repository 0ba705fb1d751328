#pragma once
// The restaurant floor's reads below /api/verticals/restaurant/: the dining tables, the kitchen orders
// still under way, and the restaurant dashboard.
//
// No copy of its own: the saved-reads cache of the API client serves the last answer of the same request
// while the server cannot be reached, and the offline prefetch reads the tables ahead. Failures of the API
// client pass on as they came; an answer of the wrong shape fails with `JsonReadError`.
//
//   RestaurantRepository restaurant;
//   for (const DiningTable& table : co_await restaurant.getTables()) ...

#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/restaurant/restaurant_floor.hpp"
#include "data/repositories/base_repository.hpp"

class RestaurantRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  static constexpr const char* kTablesPath = "/api/verticals/restaurant/tables/";
  static constexpr const char* kKitchenOrdersPath = "/api/verticals/restaurant/kitchen-orders/";
  static constexpr const char* kDashboardPath = "/api/verticals/restaurant/dashboard/";
  // The kitchen order statuses that are still under way.
  static constexpr const char* kActiveStatuses = "new,acknowledged,preparing,ready";

  // In the server's order.
  async::Task<std::vector<DiningTable>> getTables();
  async::Task<std::vector<KitchenOrder>> getActiveKitchenOrders();
  async::Task<RestaurantDashboard> getDashboard();

  // A list answer: an object's non-null "data" first; then an object's "results", else its "items"
  // (missing: none). Throws `JsonReadError` for anything but a list, or for an entry that is no object.
  static nlohmann::json _list(const nlohmann::json& answer);
  // An object answer: an object's non-null "data" first, which must then be an object.
  static nlohmann::json _object(const nlohmann::json& answer);
};
