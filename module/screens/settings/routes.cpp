// The business settings and its modules.

#include "screens/settings/business_modules_screen.hpp"
#include "screens/settings/settings_screen.hpp"
#include "screens/shared/route_table.hpp"

namespace pos_routes {

namespace {

void addSettingsRoutes(RouteTable& table) {
  table.page(67, "/settings/general", "settings", [](const State& s) {
    // The page opens on the tab named in the query and on tab 0 when the query gives no number, so
    // /settings/general?tab=5 goes straight to the branches.
    return screen<SettingsScreen>(M::settings, {arg("tab", queryNumber(s, "tab").value_or(0))});
  });
  table.page(68, "/settings/modules", "business-modules", screen<BusinessModulesScreen>(M::settings));
}

const RouteRegistration kSettingsRoutes{RouteShell::business, addSettingsRoutes};

}  // namespace

}  // namespace pos_routes
