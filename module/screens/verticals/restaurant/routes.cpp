// The restaurant and the bar, whose tabs are restaurant checks.

#include "screens/shared/route_table.hpp"
#include "screens/verticals/bar/bar_screen.hpp"
#include "screens/verticals/restaurant/check_screen.hpp"
#include "screens/verticals/restaurant/menu/recipe_details_screen.hpp"
#include "screens/verticals/restaurant/restaurant_screen.hpp"
#include "screens/verticals/restaurant/setup/restaurant_setup_screen.hpp"

namespace pos_routes {

namespace {

// Fills the table with the restaurant's and the bar's pages. Each helper result is a builder
// reused with different arguments: restaurant(2) passes 2 as "section", which RestaurantScreen's
// registration reads back under that same name, so the name and the numbers 0 to 5 must agree with
// that screen.
void addRestaurantAndBar(RouteTable& table) {
  auto restaurant = byArgument<int>(M::restaurantMenu, screenName<RestaurantScreen>(), "section");
  auto bar = byArgument<int>(M::restaurantMenu, screenName<BarScreen>(), "section");
  auto setup = byArgument<bool>(M::restaurantMenu, screenName<RestaurantSetupScreen>(), "isBar");
  // One builder serves both the restaurant's check page and the bar's tab page, each taking the
  // record from its route's id.
  auto check = recordOrZero(M::restaurantService, screenName<CheckScreen>(), "checkId");
  table.page(148, "/verticals/restaurant/dashboard", "vertical-restaurant", restaurant(0));
  table.page(149, "/verticals/restaurant/service", "vertical-restaurant-service", restaurant(1));
  // checkRoute builds this path by hand when a check is opened, so the two must change together.
  table.page(150, "/verticals/restaurant/checks/:id", "vertical-restaurant-check", check);
  table.page(151, "/verticals/restaurant/configuration", "vertical-restaurant-setup", setup(false));
  table.page(152, "/verticals/restaurant/floor-plan", "vertical-restaurant-floor-plan", restaurant(2));
  table.page(153, "/verticals/restaurant/kitchen", "vertical-restaurant-kitchen", restaurant(3));
  table.page(154, "/verticals/restaurant/reservations", "vertical-restaurant-reservations", restaurant(4));
  table.page(155, "/verticals/restaurant/menu", "vertical-restaurant-menu", restaurant(5));
  table.page(156, "/verticals/restaurant/menu/:id", "vertical-restaurant-recipe",
             recordOrZero(M::restaurantMenu, screenName<RecipeDetailsScreen>(), "recipeId"));
  // The requests bar is added to the bar's dashboard here in the route, whereas the restaurant
  // adds its own inside the screen, around bookings.
  table.page(169, "/verticals/bar/dashboard", "vertical-bar", withWebsiteRequests("bar", bar(0)));
  table.page(170, "/verticals/bar/tabs", "vertical-bar-tabs", bar(1));
  // A bar tab is a check.
  table.page(171, "/verticals/bar/tabs/:id", "vertical-bar-tab", check);
  table.page(172, "/verticals/bar/orders", "vertical-bar-orders", bar(2));
  table.page(186, "/verticals/bar/configuration", "vertical-bar-setup", setup(true));
}

// Constructing this namespace-scope object registers the function above, which nothing else here
// calls.
const RouteRegistration kRestaurantAndBarRoutes{RouteShell::business, addRestaurantAndBar};

}  // namespace

}  // namespace pos_routes
