#pragma once
// The restaurant floor's reads below /api/verticals/restaurant/: the dining tables, the kitchen orders
// still under way, and the restaurant dashboard; the table bookings with their stage changes, and the
// table writes (added, changed, deleted, marked, arranged on the floor), which are sent at once or fail
// (restaurant_reservations.cpp, restaurant_table_writes.cpp).
//
// No copy of its own: the saved-reads cache of the API client serves the last answer of the same request
// while the server cannot be reached, and the offline prefetch reads the tables ahead. Failures of the API
// client pass on as they came; an answer of the wrong shape fails with `JsonReadError`.
//
//   RestaurantRepository restaurant;
//   for (const DiningTable& table : co_await restaurant.getTables()) ...

#include <cstdint>
#include <optional>
#include <string>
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
  static constexpr const char* kArrangeTablesPath = "/api/verticals/restaurant/tables/arrange/";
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
  // The id of the check the server opened for the guests; none when the answer names no whole number above 0.
  async::Task<std::optional<std::int64_t>> seatReservation(std::int64_t id);
  async::Task<void> cancelReservation(std::int64_t id);

  struct TableFields {
    std::int64_t capacity = 4;
    std::string name = {};
    std::string number = {};
    std::string section = {};
  };
  // One table's place on the floor plan, as the arrange call takes it.
  struct TablePlace {
    std::int64_t id = 0;
    std::string section = {};
    std::int64_t col = 0;
    std::int64_t row = 0;
    bool operator==(const TablePlace&) const = default;
  };
  // The table as the server answered.
  // A table made under `idempotencyKey` (the form's, so that a retry after a lost answer is the same table); an
  // answer that holds no table with the server's id may have been recorded (`AnsweredWithoutRecord`).
  async::Task<DiningTable> createTable(TableFields fields, std::optional<std::string> idempotencyKey = std::nullopt);
  async::Task<DiningTable> updateTable(std::int64_t id, TableFields fields);
  async::Task<void> deleteTable(std::int64_t id);
  async::Task<void> markTableCleaning(std::int64_t id);
  async::Task<void> markTableAvailable(std::int64_t id);
  // All places in one call; the answer is not read.
  async::Task<void> arrangeTables(std::vector<TablePlace> places);

  // A list answer: an object's non-null "data" first; then an object's "results", else its "items"
  // (missing or null: no list). Throws `JsonReadError` for anything but a list, or for an entry that is no object.
  static nlohmann::json _list(const nlohmann::json& answer);
  // An object answer: an object's non-null "data" first, which must then be an object.
  static nlohmann::json _object(const nlohmann::json& answer);
};
