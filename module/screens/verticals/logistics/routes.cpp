// Logistics. Its dashboard.

#include "screens/shared/route_table.hpp"
#include "screens/verticals/logistics/logistics_screen.hpp"

namespace pos_routes {

using M = ScreenModule;

namespace {

void addLogistics(RouteTable& table) {
  table.page(230, "/verticals/logistics/dashboard", "vertical-logistics",
             withWebsiteRequests("logistics", screen(M::services, screenName<LogisticsScreen>())));
}

const RouteRegistration kLogisticsRoutes{RouteShell::business, addLogistics};

}  // namespace

}  // namespace pos_routes
