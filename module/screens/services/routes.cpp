// The business services.

#include "screens/services/services_workspace_screen.hpp"
#include "screens/shared/route_table.hpp"

namespace pos_routes {

namespace {

void addServicesRoutes(RouteTable& table) {
  // The four paths share one screen and differ in the "tab" number handed to it:
  // "/services/schedule" opens tab 3. The numbers must match the order of that screen's tabs.
  auto tab = byArgument<int>(M::services, screenName<ServicesScreen>(), "tab");
  table.page(54, "/services/dashboard", "services-dashboard", tab(0));
  table.page(55, "/services/catalog", "services-catalog", tab(1));
  table.page(56, "/services/records", "services-records", tab(2));
  table.page(57, "/services/schedule", "services-schedule", tab(3));
}

const RouteRegistration kServicesRoutes{RouteShell::business, addServicesRoutes};

}  // namespace

}  // namespace pos_routes
