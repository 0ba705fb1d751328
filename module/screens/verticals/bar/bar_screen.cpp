#include "screens/verticals/bar/bar_screen.hpp"

#include <array>
#include <string_view>

#include "screens/shared/placeholder_page.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/verticals/restaurant/kitchen/kitchen_display_screen.hpp"

namespace {

struct BarSection {
  std::string_view route;
  std::string_view screen;
};

constexpr std::array<BarSection, 3> kBarSections{{
    {"/verticals/bar/dashboard", "BarDashboardScreen"},
    {"/verticals/bar/tabs", "BarTabsScreen"},
    {"/verticals/bar/orders", "KitchenDisplayScreen"},
}};

int requestedBarSection(const ScreenRequest& request) { return static_cast<int>(request.id("section").value_or(0)); }

const ScreenRegistration<BarScreen> kBarScreen{
    ScreenModule::restaurantMenu,
    [](const ScreenRequest& request) { return ui::view<BarScreen>(BarScreenProps{.section = requestedBarSection(request)}); },
    [](const ScreenRequest& request) { return !BarScreen::sectionBuilt(requestedBarSection(request)); }};

}  // namespace

int BarScreen::shownSection(int section) { return section == 1 || section == 2 ? section : 0; }

bool BarScreen::sectionBuilt(int section) { return shownSection(section) == 2; }

ui::Node BarScreen::build(ui::BuildContext&) {
  const int shown = shownSection(props().section);
  if (shown == 2) return ui::view<KitchenDisplayScreen>(KitchenDisplayScreenProps{.isBar = true});
  const BarSection& section = kBarSections[static_cast<std::size_t>(shown)];
  return placeholderPage(ScreenRequest{.module = ScreenModule::restaurantMenu, .screen = section.screen,
                                       .route = std::string(section.route)});
}
