// The health practice. Its dashboard.

#include "screens/shared/route_table.hpp"
#include "screens/verticals/health/health_screen.hpp"

namespace pos_routes {

using M = ScreenModule;

namespace {

void addHealth(RouteTable& table) {
  table.page(229, "/verticals/health/dashboard", "vertical-health", screen(M::services, screenName<HealthScreen>()));
}

const RouteRegistration kHealthRoutes{RouteShell::business, addHealth};

}  // namespace

}  // namespace pos_routes
