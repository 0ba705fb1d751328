#pragma once
// What the factory pages share: the quantity text, the route of a work order's page, the four pages'
// navigation, the status and priority colours as screen colours, the short date texts and the work order
// card that every list of orders shows.
//
//   ModulePageScaffold{.selectedIndex = 0, .navItems = manufacturingNavItems(), ...}
//   WorkOrderCard{.order = order, .readiness = plan.readiness.at(order.id())}

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/date_time.hpp"
#include "data/models/production/manufacturing_records.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "ui/ui.hpp"

// A whole number without decimals (12); any other with three decimals less their trailing zeros (2.5,
// 0.125); 2.0001 gives 2.
std::string qty(double value);

// "/verticals/manufacturing/work-orders/<id>".
std::string factoryWorkOrderRoute(std::int64_t orderId);

// Dashboard, Work orders, Planning, Products; none asks for a right.
const std::vector<ModuleNavItem>& manufacturingNavItems();

ui::Color factoryStatusColor(std::string_view status);
ui::Color factoryPriorityColor(std::string_view priority);

// "5 Mar"; "Tue 5 Mar"; "5 Mar 14:30" (local time, 24-hour clock).
std::string factoryDayMonth(Date date);
std::string factoryWeekdayDayMonth(Date date);
std::string factoryDayMonthTime(Timestamp instant);

// The card's detail line: the number, the lot, "due 5 Mar", and for a completed order "40 made, 2.5 rejected".
std::string workOrderDetailLine(const WorkOrder& order);
// Under the progress bar: the stage in hand ("1 of 3 · Mixing"); with none in hand "2 of 2 · All stages
// done - ready to finish" once every stage is done, else "0 of 3 · Not started" or "1 of 3 · Next: Baking".
std::string workOrderProgressLine(const WorkOrder& order);

// One work order in a list; a tap opens its page. With a readiness whose `ready` is false, an open order
// warns of what it is short of.
struct WorkOrderCard {
  ui::Key key = {};
  WorkOrder order = {};
  std::optional<WorkOrderReadiness> readiness = {};
  ui::Node build(ui::BuildContext& context) const;
};
