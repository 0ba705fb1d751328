#pragma once
// The words the restaurant and bar screens use for a dining table's status, the order seated at a table
// and how long a check or tab has been open; and the two section navigations with the route of one bar tab.
//
//   ModulePageScaffold{.selectedIndex = 3, .navItems = restaurantNavItems(), ...}
//   push(barTabRoute(check.id));

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/date_time.hpp"
#include "data/models/restaurant/restaurant_floor.hpp"
#include "screens/shared/module_page_kit.hpp"

// "Available", "Occupied", "Reserved", "Cleaning"; another status as it came; "Unknown" for "".
std::string tableStatusLabel(std::string_view status);

// The whole minutes since `openedAt`: "45m", or "2h 15m" from an hour on; "" without a time.
std::string tabAge(std::optional<Timestamp> openedAt, Timestamp now);
std::string tabAge(std::optional<Timestamp> openedAt);

namespace restaurant_tables {

// " · Order " and the trimmed order number; else " · Order #" and the order id; else "".
std::string _orderLabel(const DiningTable& table);

}  // namespace restaurant_tables

// Dashboard, Service, Floor, Kitchen, Bookings, Menu.
const std::vector<ModuleNavItem>& restaurantNavItems();
// Dashboard, Tabs, Bar orders.
const std::vector<ModuleNavItem>& barNavItems();
// "/verticals/bar/tabs/" and the check's id.
std::string barTabRoute(std::int64_t checkId);
