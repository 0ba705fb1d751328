/*
 * Turns the section number of a route request into one of three bar views. The registration copies
 * the number into BarScreenProps, and build() puts it through shownSection() first, so an unknown
 * number ends at the dashboard instead of matching no view.
 */
#include "screens/verticals/bar/bar_screen.hpp"

#include "screens/sales_operations/website_requests_screen.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/verticals/bar/bar_dashboard_screen.hpp"
#include "screens/verticals/bar/bar_tabs_screen.hpp"
#include "screens/verticals/restaurant/kitchen/kitchen_display_screen.hpp"

namespace {

// A request without a "section" id counts as 0, which is the dashboard.
int requestedBarSection(const ScreenRequest& request) { return static_cast<int>(request.id("section").value_or(0)); }

const ScreenRegistration<BarScreen> kBarScreen{
    ScreenModule::restaurantMenu,
    [](const ScreenRequest& request) { return ui::view<BarScreen>(BarScreenProps{.section = requestedBarSection(request)}); },
    [](const ScreenRequest& request) { return !BarScreen::sectionBuilt(requestedBarSection(request)); }};

}  // namespace

int BarScreen::shownSection(int section) { return section == 1 || section == 2 ? section : 0; }

bool BarScreen::sectionBuilt(int) { return true; }

ui::Node BarScreen::build(ui::BuildContext&) {
  const int shown = shownSection(props().section);
  // The bar has no display of its own: it reuses the kitchen's, switched by isBar.
  if (shown == 2) return ui::view<KitchenDisplayScreen>(KitchenDisplayScreenProps{.isBar = true});
  if (shown == 1) return ui::view<BarTabsScreen>(BarTabsScreenProps{});
  return WithWebsiteRequests{.moduleKey = "bar", .child = ui::view<BarDashboardScreen>(BarDashboardScreenProps{})};
}
