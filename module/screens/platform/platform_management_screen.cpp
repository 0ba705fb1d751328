/*
 * Registers one screen for the platform routes and picks the users, businesses or overview page
 * from the route's page word, which pageIndex() turns into the number that build() switches on.
 */
#include "screens/platform/platform_management_screen.hpp"

#include "screens/platform/platform_overview_screen.hpp"
#include "screens/platform/platform_tenants_screen.hpp"
#include "screens/platform/platform_users_screen.hpp"
#include "screens/shared/screen_registry.hpp"

namespace {

int requestedManagementPage(const ScreenRequest& request) {
  return PlatformManagementScreen::pageIndex(request.text("page").value_or(""));
}

const ScreenRegistration<PlatformManagementScreen> kPlatformManagementScreen{
    ScreenModule::platform,
    [](const ScreenRequest& request) {
      return ui::view<PlatformManagementScreen>(PlatformManagementProps{.page = requestedManagementPage(request)});
    }};

}  // namespace

int PlatformManagementScreen::pageIndex(std::string_view word) {
  // build() tests the same numbers, so the two have to change together. A route without a page
  // word falls through to 0.
  if (word == "users") return 1;
  if (word == "tenants") return 3;
  return 0;
}

ui::Node PlatformManagementScreen::build(ui::BuildContext&) {
  if (props().page == 1) return ui::view<PlatformUsersScreen>();
  if (props().page == 3) return ui::view<PlatformTenantsScreen>();
  return ui::view<PlatformOverviewScreen>();
}
