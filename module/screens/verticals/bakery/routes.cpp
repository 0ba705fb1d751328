// The bakery. Its dashboard.

#include "screens/shared/route_table.hpp"
#include "screens/verticals/bakery/bakery_screen.hpp"

namespace pos_routes {

using M = ScreenModule;

namespace {

void addBakery(RouteTable& table) {
  table.page(205, "/verticals/bakery/dashboard", "vertical-bakery",
             withWebsiteRequests("bakery", screen(M::restaurantMenu, screenName<BakeryScreen>())));
}

const RouteRegistration kBakeryRoutes{RouteShell::business, addBakery};

}  // namespace

}  // namespace pos_routes
