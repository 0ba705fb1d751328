// Logistics. Its dashboard.

#include "screens/shared/route_table.hpp"
#include "screens/verticals/logistics/logistics_screen.hpp"

namespace pos_routes {

namespace {

// Places the dashboard in the business shell, with website requests for "logistics" around it,
// under the same module as the screen's registration.
const RouteRegistration kLogisticsRoutes{
    RouteShell::business,
    onePage(230, "/verticals/logistics/dashboard", "vertical-logistics",
            withWebsiteRequests("logistics", screen<LogisticsScreen>(ScreenModule::services)))};

}  // namespace

}  // namespace pos_routes
