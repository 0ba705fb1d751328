// The report library's pages, one per report category.

#include "app/routes/pos_route_table.hpp"
#include "screens/reports/reports_screen.hpp"

namespace pos_routes {

Describe reportLibrary(const char* category) {
  return byArgument<const char*>(ScreenModule::reports, screenName<ReportsScreen>(), "category")(category);
}

}  // namespace pos_routes
