#pragma once
// The restaurant's floor as the server reports it: dining tables with their status and current order,
// the active kitchen orders, and the restaurant dashboard's figures.
//
// These readers share one set of conversions (`restaurant_values`), which differ from the check records':
// an integer field takes any JSON number truncated toward zero (4.9 reads 4), and a text that is not a
// whole number gives the field's fallback; an unreadable time is now.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/record_fields.hpp"

namespace restaurant_values {

// An integer unchanged; any other number truncated toward zero; a text parsed as a whole number;
// `fallback` for anything else.
std::int64_t toInt(const nlohmann::json& value, std::int64_t fallback = 0);
// A number, or a text parsed as a decimal number; 0 otherwise.
double toDouble(const nlohmann::json& value);
// An ISO 8601 text; the present time otherwise.
Timestamp toDateTime(const nlohmann::json& value);

}  // namespace restaurant_values

struct DiningTable {
  std::int64_t id = 0;
  std::string number = {};
  std::string name = {};
  std::string section = {};
  std::int64_t capacity = 2;
  std::string status = "available";  // also "occupied", "reserved", "cleaning"; others pass through
  std::optional<std::int64_t> currentOrderId = std::nullopt;
  std::optional<std::string> currentOrderNumber = std::nullopt;
  std::string orderUrl = {};  // where guests order at the table
  std::optional<std::int64_t> layoutCol = std::nullopt;
  std::optional<std::int64_t> layoutRow = std::nullopt;
  std::optional<std::int64_t> openCheckId = std::nullopt;
  std::optional<std::string> openCheckNumber = std::nullopt;

  static DiningTable fromJson(const nlohmann::json& json);

  // The name, or "Table " and the number when the name is empty.
  std::string displayName() const;

  bool isAvailable() const { return status == "available"; }
  bool isOccupied() const { return status == "occupied"; }
  bool isReserved() const { return status == "reserved"; }

  // What `copyWith` may change; what is not given stays.
  struct Changes {
    std::optional<std::string> section = std::nullopt;
    std::optional<std::string> status = std::nullopt;
    std::optional<std::int64_t> currentOrderId = std::nullopt;
    std::optional<std::string> currentOrderNumber = std::nullopt;
    std::optional<std::int64_t> layoutCol = std::nullopt;
    std::optional<std::int64_t> layoutRow = std::nullopt;
    // Both current order fields become absent, whatever was given for them.
    bool clearCurrentOrder = false;
  };
  DiningTable copyWith(Changes changes) const;

  bool operator==(const DiningTable&) const = default;
};

struct KitchenItem {
  std::int64_t productId = 0;
  std::string productName = {};
  std::int64_t quantity = 1;
  std::string notes = {};
  std::optional<nlohmann::json> modifiers = std::nullopt;  // the list as it came

  static KitchenItem fromJson(const nlohmann::json& json);
  bool operator==(const KitchenItem&) const = default;
};

struct KitchenOrder {
  std::int64_t id = 0;
  std::int64_t orderId = 0;
  std::string orderNumber = {};
  std::string tableNumber = {};
  std::string station = {};
  std::string status = {};
  std::optional<std::int64_t> elapsedSeconds = std::nullopt;
  std::vector<KitchenItem> items = {};

  static KitchenOrder fromJson(const nlohmann::json& json);
  bool operator==(const KitchenOrder&) const = default;
};

struct RestaurantDashboardDay {
  Timestamp date = {};
  double dineIn = 0;
  double takeaway = 0;
  bool operator==(const RestaurantDashboardDay&) const = default;
};

// The dashboard's figures, read by one list (restaurant_floor.cpp holds the readers); `C` marks those
// `copyWith` may change.
#define TAVRIN_RESTAURANT_DASHBOARD_FIELDS(F, C, R) \
  /* "cashier" narrows the dashboard to the cashier's sales */ \
  F(R, std::optional<std::string>, salesScope, std::nullopt, "sales_scope", field_read::strictOptText) \
  C(R, std::int64_t, tablesAvailable, 0, "tables_available", kDashboardCount) \
  C(R, std::int64_t, tablesOccupied, 0, "tables_occupied", kDashboardCount) \
  C(R, std::int64_t, tablesReserved, 0, "tables_reserved", kDashboardCount) \
  F(R, std::int64_t, activeKitchenTickets, 0, "active_kitchen_tickets", kDashboardCount) \
  F(R, std::int64_t, pendingReservations, 0, "pending_reservations", kDashboardCount) \
  C(R, std::int64_t, todayDineInOrders, 0, "today_dine_in_orders", kDashboardCount) \
  C(R, double, todayDineInRevenue, 0, "today_dine_in_revenue", kDashboardAmount) \
  C(R, std::int64_t, todayTakeawayOrders, 0, "today_takeaway_orders", kDashboardCount) \
  C(R, double, todayTakeawayRevenue, 0, "today_takeaway_revenue", kDashboardAmount) \
  F(R, std::vector<RestaurantDashboardDay>, daily, {}, "daily", dashboardDays) \
  F(R, std::vector<std::int64_t>, hourly, {}, "hourly", dashboardHours) /* orders per hour, in the server's order */
struct RestaurantDashboard {
  TAVRIN_RESTAURANT_DASHBOARD_FIELDS(TAVRIN_RECORD_MEMBER, TAVRIN_RECORD_MEMBER, RestaurantDashboard)

  // Throws `JsonReadError` when "sales_scope" is present but no text, or "daily" or "hourly" present but
  // no list; malformed numbers read 0 and malformed dates now.
  static RestaurantDashboard fromJson(const nlohmann::json& json);

  struct Changes {
    TAVRIN_RESTAURANT_DASHBOARD_FIELDS(TAVRIN_RECORD_SKIP, TAVRIN_RECORD_CHANGE, RestaurantDashboard)
  };
  RestaurantDashboard copyWith(Changes changes) const;

  bool operator==(const RestaurantDashboard&) const = default;
};
