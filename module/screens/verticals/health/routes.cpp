// The health practice. Its dashboard.

#include "screens/shared/route_table.hpp"
#include "screens/verticals/health/health_screen.hpp"

namespace pos_routes {

namespace {

const RouteRegistration kHealthRoutes{
    RouteShell::business,
    onePage(229, "/verticals/health/dashboard", "vertical-health",
            screen<HealthScreen>(ScreenModule::services))};

}  // namespace

}  // namespace pos_routes
