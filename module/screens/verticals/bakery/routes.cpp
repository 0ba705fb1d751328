// The bakery. Its dashboard.

#include "screens/shared/route_table.hpp"
#include "screens/verticals/bakery/bakery_screen.hpp"

namespace pos_routes {

namespace {

// Puts BakeryScreen on one dashboard page in the business shell, wrapped so that website requests
// for "bakery" come with it.
const RouteRegistration kBakeryRoutes{
    RouteShell::business,
    onePage(205, "/verticals/bakery/dashboard", "vertical-bakery",
            withWebsiteRequests("bakery", screen<BakeryScreen>(ScreenModule::restaurantMenu)))};

}  // namespace

}  // namespace pos_routes
