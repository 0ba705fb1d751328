/*
 * Registers the factory workspace for route requests and shows one of its four pages by tab
 * number. The number goes from the request through the props to shownTab, which turns unknown
 * values into the dashboard before build picks the view.
 */
#include "screens/production/manufacturing/manufacturing_screen.hpp"

#include "screens/shared/screen_registry.hpp"
#include "screens/production/manufacturing/factory_dashboard_screen.hpp"
#include "screens/production/manufacturing/factory_products_screen.hpp"
#include "screens/production/manufacturing/planning_screen.hpp"
#include "screens/production/manufacturing/work_orders_screen.hpp"

namespace {

// A request without a tab gives 0. The range is not checked here; shownTab does that when the page
// is built.
int requestedManufacturingTab(const ScreenRequest& request) { return static_cast<int>(request.id("tab").value_or(0)); }

const ScreenRegistration<ManufacturingScreen> kManufacturingScreen{ScreenModule::production, [](const ScreenRequest& request) {
  return ui::view<ManufacturingScreen>(ManufacturingScreenProps{.tab = requestedManufacturingTab(request)});
}};

}  // namespace

int ManufacturingScreen::shownTab(int tab) { return tab >= 1 && tab <= 3 ? tab : 0; }

ui::Node ManufacturingScreen::build(ui::BuildContext&) {
  // Each page keeps its own state; the dashboard's website requests are put above it by its route.
  switch (shownTab(props().tab)) {
    // The case numbers follow the order of manufacturingNavItems(), so the two have to change
    // together.
    case 1:
      return ui::view<WorkOrdersScreen>(WorkOrdersScreenProps{});
    case 2:
      return ui::view<PlanningScreen>(PlanningScreenProps{});
    case 3:
      return ui::view<FactoryProductsScreen>(FactoryProductsScreenProps{});
    default:
      return ui::view<FactoryDashboardScreen>(FactoryDashboardScreenProps{});
  }
}
