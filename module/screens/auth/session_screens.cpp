#include "screens/auth/session_screens.hpp"

#include "screens/shared/placeholder_page.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/auth/login_screen.hpp"
#include "screens/auth/tenant_selection_screen.hpp"
#include "screens/pos/widgets/business_switcher_screen.hpp"

namespace {

const ScreenRegistration<LoginScreen> kLoginScreen{ScreenModule::session, "LoginScreen"};
const ScreenRegistration<TenantSelectionScreen> kTenantSelectionScreen{ScreenModule::session, "TenantSelectionScreen"};
const ScreenRegistration<BusinessSwitcherScreen> kBusinessSwitcherScreen{ScreenModule::session, "BusinessSwitcherScreen"};

}  // namespace

ui::Node buildSessionScreen(const ScreenRequest& request) {
  if (const auto* build = findRegisteredScreen(request)) return (*build)(request);
  return placeholderPage(request);
}
