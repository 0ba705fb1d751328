#include "screens/settings/platform_management/platform_management_screen.hpp"

#include "screens/settings/platform_management/platform_overview_screen.hpp"
#include "screens/shared/screen_registry.hpp"

namespace {

int requestedManagementPage(const ScreenRequest& request) {
  return PlatformManagementScreen::pageIndex(request.text("page").value_or(""));
}

const ScreenRegistration<PlatformManagementScreen> kPlatformManagementScreen{
    ScreenModule::platform,
    [](const ScreenRequest& request) {
      return ui::view<PlatformManagementScreen>(PlatformManagementProps{.page = requestedManagementPage(request)});
    },
    [](const ScreenRequest& request) { return !PlatformManagementScreen::pageBuilt(requestedManagementPage(request)); }};

}  // namespace

int PlatformManagementScreen::pageIndex(std::string_view word) {
  if (word == "users") return 1;
  if (word == "tenants") return 3;
  return 0;
}

bool PlatformManagementScreen::pageBuilt(int page) { return page != 1 && page != 3; }

ui::Node PlatformManagementScreen::build(ui::BuildContext&) {
  // The users and businesses pages are reached through the placeholder page until they are built (the
  // registration routes them there), so every index draws the overview here.
  return ui::view<PlatformOverviewScreen>();
}
