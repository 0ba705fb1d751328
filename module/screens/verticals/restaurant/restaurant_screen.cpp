/*
 * Maps a section number from the route to one of the restaurant's screens. The registration reads
 * the number from the request and passes it to the view as a prop; build then narrows it through
 * shownSection and picks the child. The section is the view's sole input, and a request that
 * carries none opens the dashboard.
 */
#include "screens/verticals/restaurant/restaurant_screen.hpp"

#include "screens/sales_operations/website_requests_screen.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/verticals/restaurant/floor_plan_screen.hpp"
#include "screens/verticals/restaurant/kitchen/kitchen_display_screen.hpp"
#include "screens/verticals/restaurant/menu/menu_recipes_screen.hpp"
#include "screens/verticals/restaurant/reservations_screen.hpp"
#include "screens/verticals/restaurant/restaurant_dashboard_screen.hpp"
#include "screens/verticals/restaurant/service_screen.hpp"

namespace {

// Dashboard, service, floor plan, kitchen display, bookings, menu and recipes.
constexpr int kRestaurantSectionCount = 6;

int requestedRestaurantSection(const ScreenRequest& request) {
  return static_cast<int>(request.id("section").value_or(0));
}

// The second callback negates sectionBuilt, so it yields false for whatever section is asked for,
// even one out of range.
const ScreenRegistration<RestaurantScreen> kRestaurantScreen{
    ScreenModule::restaurantMenu,
    [](const ScreenRequest& request) {
      return ui::view<RestaurantScreen>(RestaurantScreenProps{.section = requestedRestaurantSection(request)});
    },
    [](const ScreenRequest& request) { return !RestaurantScreen::sectionBuilt(requestedRestaurantSection(request)); }};

}  // namespace

// For example 5 stays 5, while 6 and -1 both become 0, so the final else in build is reached by 5
// alone.
int RestaurantScreen::shownSection(int section) { return section >= 1 && section < kRestaurantSectionCount ? section : 0; }

// Every section a number stands for has its screen.
bool RestaurantScreen::sectionBuilt(int) { return true; }

ui::Node RestaurantScreen::build(ui::BuildContext&) {
  const int shown = shownSection(props().section);
  ui::Node content;
  if (shown == 0) {
    content = ui::view<RestaurantDashboardScreen>(RestaurantDashboardScreenProps{});
  } else if (shown == 1) {
    content = ui::view<ServiceScreen>(ServiceScreenProps{});
  } else if (shown == 2) {
    content = ui::view<FloorPlanScreen>(FloorPlanScreenProps{});
  } else if (shown == 3) {
    content = ui::view<KitchenDisplayScreen>(KitchenDisplayScreenProps{.isBar = false});
  } else if (shown == 4) {
    content = ui::view<ReservationsScreen>(ReservationsScreenProps{});
  } else {
    content = ui::view<MenuRecipesScreen>(MenuRecipesScreenProps{});
  }
  // Bookings are wrapped here, after the choice, because the requests bar takes the finished
  // section as its child.
  if (shown == 4) return WithWebsiteRequests{.moduleKey = "restaurant", .child = std::move(content)};
  return content;
}
