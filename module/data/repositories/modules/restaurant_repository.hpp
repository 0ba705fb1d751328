#pragma once
// The restaurant floor's reads below /api/verticals/restaurant/: the dining tables, the kitchen orders
// still under way, and the restaurant dashboard; and the table bookings with their stage changes, which
// are sent at once or fail (restaurant_reservations.cpp).
//
// No copy of its own: the saved-reads cache of the API client serves the last answer of the same request
// while the server cannot be reached, and the offline prefetch reads the tables ahead. Failures of the API
// client pass on as they came; an answer of the wrong shape fails with `JsonReadError`.
//
//   RestaurantRepository restaurant;
//   for (const DiningTable& table : co_await restaurant.getTables()) ...

#include <cstdint>
#include <optional>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/restaurant/restaurant_floor.hpp"
#include "data/models/restaurant/table_reservation.hpp"
#include "data/repositories/base_repository.hpp"

class RestaurantRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  static constexpr const char* kTablesPath = "/api/verticals/restaurant/tables/";
  static constexpr const char* kKitchenOrdersPath = "/api/verticals/restaurant/kitchen-orders/";
  static constexpr const char* kDashboardPath = "/api/verticals/restaurant/dashboard/";
  static constexpr const char* kReservationsPath = "/api/verticals/restaurant/reservations/";
  // The kitchen order statuses that are still under way.
  static constexpr const char* kActiveStatuses = "new,acknowledged,preparing,ready";

  // In the server's order.
  async::Task<std::vector<DiningTable>> getTables();
  async::Task<std::vector<KitchenOrder>> getActiveKitchenOrders();
  async::Task<RestaurantDashboard> getDashboard();

  // In the server's order; an answer without a list gives none.
  async::Task<std::vector<TableReservation>> getReservations();
  async::Task<TableReservation> createReservation(TableReservation booking);
  async::Task<void> confirmReservation(std::int64_t id);
  // The id of the check the server opened for the guests; none when the answer names no whole number.
  async::Task<std::optional<std::int64_t>> seatReservation(std::int64_t id);
  async::Task<void> cancelReservation(std::int64_t id);

  // A list answer: an object's non-null "data" first; then an object's "results", else its "items"
  // (missing: none). Throws `JsonReadError` for anything but a list, or for an entry that is no object.
  static nlohmann::json _list(const nlohmann::json& answer);
  // An object answer: an object's non-null "data" first, which must then be an object.
  static nlohmann::json _object(const nlohmann::json& answer);
};
