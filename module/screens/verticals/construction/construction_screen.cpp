/*
 * Registers a builder for the construction module that carries the request's tab number in the
 * props to one screen, whose build turns that number into the dashboard, projects or billing page.
 */
#include "screens/verticals/construction/construction_screen.hpp"

#include "screens/shared/screen_registry.hpp"
#include "screens/verticals/construction/billing_screen.hpp"
#include "screens/verticals/construction/projects_screen.hpp"
#include "screens/verticals/construction/site_dashboard_screen.hpp"

namespace {

// A request without the id gets 0, the dashboard. The number passes on unchecked because shownTab
// settles it at build: 2 stays 2, while 7 or -1 becomes 0.
int requestedConstructionTab(const ScreenRequest& request) { return static_cast<int>(request.id("tab").value_or(0)); }

const ScreenRegistration<ConstructionScreen> kConstructionScreen{
    ScreenModule::construction,
    [](const ScreenRequest& request) { return ui::view<ConstructionScreen>(ConstructionScreenProps{.tab = requestedConstructionTab(request)}); }};

}  // namespace

int ConstructionScreen::shownTab(int tab) { return tab == 1 || tab == 2 ? tab : 0; }

ui::Node ConstructionScreen::build(ui::BuildContext&) {
  // Each page keeps its own state; the dashboard's website requests are put above it by its route.
  if (shownTab(props().tab) == 1) return ui::view<ProjectsScreen>(ProjectsScreenProps{});
  if (shownTab(props().tab) == 2) return ui::view<BillingScreen>(BillingScreenProps{});
  return ui::view<SiteDashboardScreen>(SiteDashboardScreenProps{});
}
