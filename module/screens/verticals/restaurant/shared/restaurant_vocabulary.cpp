/*
 * Turns restaurant and bar data into display text and supplies the two sections' navigation lists.
 * The text functions keep no state; the only clock reading is in the short `tabAge`, which hands
 * the current time to the one that calculates. The navigation lists are built on first use and
 * shared by reference after that.
 */
#include "screens/verticals/restaurant/shared/restaurant_vocabulary.hpp"

#include "core/utils/text.hpp"
#include "data/services/local_time.hpp"

// The match is exact and case-sensitive, so "Occupied" or " occupied" falls through and is
// returned unchanged.
std::string tableStatusLabel(std::string_view status) {
  if (status == "available") return "Available";
  if (status == "occupied") return "Occupied";
  if (status == "reserved") return "Reserved";
  if (status == "cleaning") return "Cleaning";
  if (status.empty()) return "Unknown";
  return std::string(status);
}

// Seconds are dropped, not rounded: 59 minutes 59 seconds gives "59m", and exactly 60 minutes
// gives "1h 0m". Hours don't roll into days, so 1,500 minutes gives "25h 0m".
std::string tabAge(std::optional<Timestamp> openedAt, Timestamp now) {
  if (!openedAt) return {};
  // duration_cast truncates towards zero.
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(now - *openedAt).count();
  if (minutes < 60) return std::to_string(minutes) + "m";
  return std::to_string(minutes / 60) + "h " + std::to_string(minutes % 60) + "m";
}

std::string tabAge(std::optional<Timestamp> openedAt) { return tabAge(openedAt, wallClockNow()); }

namespace restaurant_tables {

// The result starts with its own separator, so it can be appended straight to a table's name. A
// number that is blank after trimming counts as absent and falls back to the id.
std::string _orderLabel(const DiningTable& table) {
  if (table.currentOrderNumber) {
    const std::string number = trimText(*table.currentOrderNumber);
    if (!number.empty()) return " · Order " + number;
  }
  if (table.currentOrderId) return " · Order #" + std::to_string(*table.currentOrderId);
  return {};
}

}  // namespace restaurant_tables

// Order matters: pages pass their position as `selectedIndex`, so Kitchen is 3, and inserting an
// entry shifts those after it.
const std::vector<ModuleNavItem>& restaurantNavItems() {
  static const std::vector<ModuleNavItem> items{
      {.label = "Dashboard", .route = "/verticals/restaurant/dashboard", .icon = "dashboard",
       .permissions = {"view_reports", "create_order"}},
      {.label = "Service", .route = "/verticals/restaurant/service", .icon = "room_service"},
      {.label = "Floor", .route = "/verticals/restaurant/floor-plan", .icon = "table_restaurant"},
      {.label = "Kitchen", .route = "/verticals/restaurant/kitchen", .icon = "soup_kitchen"},
      {.label = "Bookings", .route = "/verticals/restaurant/reservations", .icon = "event_seat"},
      {.label = "Menu", .route = "/verticals/restaurant/menu", .icon = "menu_book"},
  };
  return items;
}

const std::vector<ModuleNavItem>& barNavItems() {
  static const std::vector<ModuleNavItem> items{
      {.label = "Dashboard", .route = "/verticals/bar/dashboard", .icon = "dashboard",
       .permissions = {"view_reports", "create_order"}},
      {.label = "Tabs", .route = "/verticals/bar/tabs", .icon = "receipt"},
      {.label = "Bar orders", .route = "/verticals/bar/orders", .icon = "local_bar"},
  };
  return items;
}

// The prefix must stay in step with the Tabs route above; check 42 gives "/verticals/bar/tabs/42".
std::string barTabRoute(std::int64_t checkId) { return "/verticals/bar/tabs/" + std::to_string(checkId); }
