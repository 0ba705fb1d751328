// Production: the manufacturing workspace and its work orders, and the processing and packaging runs that move stock.

#include "screens/production/manufacturing/manufacturing_screen.hpp"
#include "screens/production/manufacturing/work_order_screen.hpp"
#include "screens/production/packaging/packaging_form_screen.hpp"
#include "screens/production/packaging/packaging_screen.hpp"
#include "screens/production/processing/processing_form_screen.hpp"
#include "screens/production/processing/processing_screen.hpp"
#include "screens/shared/route_table.hpp"

namespace pos_routes {

namespace {

// Adds the production pages to the table. The path given here has to match the one callers push:
// the saved processes page, for example, opens "/warehouse/processing/new" by that text.
void addProduction(RouteTable& table) {
  // A maker for the workspace pages: called with a number, it gives the same screen with that
  // value as its "tab" argument. The four pages below use 0 to 3, so the numbers must follow the
  // screen's own tab order.
  auto manufacturing = byArgument<int>(M::production, screenName<ManufacturingScreen>(), "tab");
  table.page(77, "/warehouse/packaging", "warehouse-packaging", screen<PackagingScreen>(M::production));
  table.page(79, "/warehouse/processing", "warehouse-processing", screen<ProcessingScreen>(M::production));
  table.page(80, "/warehouse/processing/new", "warehouse-processing-new", [](const State& s) {
    // Takes the saved process from the navigation state and hands it to the form, which is how
    // "Start" on a saved process reaches it.
    return screen<ProcessingFormScreen>(M::production, {arg("savedProcess", extraRecord<SavedProcess>(s))});
  });
  table.page(81, "/warehouse/packaging/new", "warehouse-packaging-new", screen<PackagingFormScreen>(M::production));
  // The bare workspace path has no page of its own and leads to the dashboard, tab 0.
  table.redirect(180, "/verticals/manufacturing", "", "/verticals/manufacturing/dashboard");
  table.page(181, "/verticals/manufacturing/dashboard", "vertical-manufacturing",
             withWebsiteRequests("manufacturing", manufacturing(0)));
  table.page(182, "/verticals/manufacturing/work-orders", "vertical-manufacturing-work-orders", manufacturing(1));
  table.page(183, "/verticals/manufacturing/work-orders/:id", "vertical-manufacturing-work-order",
             recordOrZero(M::production, screenName<WorkOrderScreen>(), "workOrderId"));
  table.page(184, "/verticals/manufacturing/planning", "vertical-manufacturing-planning", manufacturing(2));
  table.page(185, "/verticals/manufacturing/products", "vertical-manufacturing-products", manufacturing(3));
}

// Hands addProduction over as a function together with the business shell; nothing in this
// namespace calls it directly.
const RouteRegistration kProductionRoutes{RouteShell::business, addProduction};

}  // namespace

}  // namespace pos_routes
