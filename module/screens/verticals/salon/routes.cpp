// The salon. Its dashboard.

#include "screens/shared/route_table.hpp"
#include "screens/verticals/salon/salon_screen.hpp"

namespace pos_routes {

using M = ScreenModule;

namespace {

void addSalon(RouteTable& table) {
  table.page(187, "/verticals/salon/dashboard", "vertical-salon", screen(M::services, screenName<SalonScreen>()));
}

const RouteRegistration kSalonRoutes{RouteShell::business, addSalon};

}  // namespace

}  // namespace pos_routes
