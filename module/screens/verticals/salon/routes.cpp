// The salon. Its dashboard.

#include "screens/shared/route_table.hpp"
#include "screens/verticals/salon/salon_screen.hpp"

namespace pos_routes {

namespace {

const RouteRegistration kSalonRoutes{
    RouteShell::business,
    onePage(187, "/verticals/salon/dashboard", "vertical-salon",
            screen<SalonScreen>(ScreenModule::services))};

}  // namespace

}  // namespace pos_routes
