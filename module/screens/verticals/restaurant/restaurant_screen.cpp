#include "screens/verticals/restaurant/restaurant_screen.hpp"

#include <array>

#include "screens/sales_operations/website_requests_screen.hpp"
#include "screens/shared/placeholder_page.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/verticals/restaurant/floor_plan_screen.hpp"
#include "screens/verticals/restaurant/kitchen/kitchen_display_screen.hpp"
#include "screens/verticals/restaurant/menu/menu_recipes_screen.hpp"
#include "screens/verticals/restaurant/reservations_screen.hpp"
#include "screens/verticals/restaurant/restaurant_dashboard_screen.hpp"
#include "screens/verticals/restaurant/service_screen.hpp"

namespace {

struct RestaurantSection {
  std::string_view route;
  std::string_view screen;
};

constexpr std::array<RestaurantSection, 6> kRestaurantSections{{
    {"/verticals/restaurant/dashboard", "RestaurantDashboardScreen"},
    {"/verticals/restaurant/service", "ServiceScreen"},
    {"/verticals/restaurant/floor-plan", "FloorPlanScreen"},
    {"/verticals/restaurant/kitchen", "KitchenDisplayScreen"},
    {"/verticals/restaurant/reservations", "ReservationsScreen"},
    {"/verticals/restaurant/menu", "MenuRecipesScreen"},
}};

int requestedRestaurantSection(const ScreenRequest& request) {
  return static_cast<int>(request.id("section").value_or(0));
}

const ScreenRegistration<RestaurantScreen> kRestaurantScreen{
    ScreenModule::restaurantMenu,
    [](const ScreenRequest& request) {
      return ui::view<RestaurantScreen>(RestaurantScreenProps{.section = requestedRestaurantSection(request)});
    },
    [](const ScreenRequest& request) { return !RestaurantScreen::sectionBuilt(requestedRestaurantSection(request)); }};

}  // namespace

int RestaurantScreen::shownSection(int section) {
  return section >= 1 && section < static_cast<int>(kRestaurantSections.size()) ? section : 0;
}

bool RestaurantScreen::sectionBuilt(int section) {
  const int shown = shownSection(section);
  return shown >= 0 && shown <= 5;
}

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
  } else if (shown == 5) {
    content = ui::view<MenuRecipesScreen>(MenuRecipesScreenProps{});
  } else {
    const RestaurantSection& section = kRestaurantSections[static_cast<std::size_t>(shown)];
    content = placeholderPage(ScreenRequest{.module = ScreenModule::restaurantMenu, .screen = section.screen,
                                            .route = std::string(section.route)});
  }
  if (shown == 4) return WithWebsiteRequests{.moduleKey = "restaurant", .child = std::move(content)};
  return content;
}
